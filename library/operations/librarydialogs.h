/*
 * Declares the create, add and rename dialogs, whose requests leave as signals and whose messages
 * go through the askers set with setAskers(). Their close() functions, and open() of the create
 * dialog, hide the base functions of the same name instead of overriding them, so the static type
 * of the pointer decides which one runs.
 */
#ifndef LIBRARYDIALOGS_H
#define LIBRARYDIALOGS_H

#include "dialogaskers.h"
#include "themable.h"
#include "zimbrellibraries.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The three small dialogs that name libraries. They only collect and check input and emit
// signals; the library management coordinator does the work. Each is made once by the
// window and reused, so closing resets its fields. GUI thread only.

class CreateLibraryDialog : public QDialog, public Themable
{
    Q_OBJECT
public:
    explicit CreateLibraryDialog(QWidget *parent = nullptr);
    void setAskers(const DialogAskers &askers) { m_askers = askers.completed(); }

signals:
    // `source` is the cleaned comics folder and `target` the metadata folder inside it.
    void createLibrary(const QString &source, const QString &target, const QString &name);
    void cancelCreate();
    // Sent in place of createLibrary when the name is already taken.
    void libraryExists(const QString &name);

public slots:
    void create();
    void findPath();
    void close();
    void setDataAndStart(const QString &name, const QString &path);
    void nameSetted(const QString &text);
    void pathSetted(const QString &text);
    void open(const ZimbrelLibraries &libraries);

protected:
    void restyle(const Theme &theme) override;

private:
    DialogAskers m_askers;
    // Replaced by open() and used by create() to find duplicate names; setDataAndStart() takes the
    // name being made again out of it.
    ZimbrelLibraries m_libraries;
    QLabel *m_image = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_path = nullptr;
    QPushButton *m_find = nullptr;
    QPushButton *m_accept = nullptr;
};

class AddLibraryDialog : public QDialog, public Themable
{
    Q_OBJECT
public:
    explicit AddLibraryDialog(QWidget *parent = nullptr);
    void setAskers(const DialogAskers &askers) { m_askers = askers.completed(); }

signals:
    // `target` is the chosen folder, cleaned, and not the metadata folder as in createLibrary.
    void addLibrary(const QString &target, const QString &name);

public slots:
    void add();
    void findPath();
    void close();
    void nameSetted(const QString &text);
    void pathSetted(const QString &text);

protected:
    void restyle(const Theme &theme) override;

private:
    DialogAskers m_askers;
    QLabel *m_image = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_path = nullptr;
    QPushButton *m_find = nullptr;
    QPushButton *m_accept = nullptr;
};

class RenameLibraryDialog : public QDialog, public Themable
{
    Q_OBJECT
public:
    explicit RenameLibraryDialog(QWidget *parent = nullptr);
    void setAskers(const DialogAskers &askers) { m_askers = askers.completed(); }

signals:
    // Carries the new name alone; the receiver works out which library is current.
    void renameLibrary(const QString &newName);

public slots:
    void rename();
    void close();
    void nameSetted(const QString &name);

protected:
    void restyle(const Theme &theme) override;

private:
    DialogAskers m_askers;
    QLabel *m_image = nullptr;
    QLineEdit *m_name = nullptr;
    QPushButton *m_accept = nullptr;
};

#endif
