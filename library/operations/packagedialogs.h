/*
 * Declares four dialogs built alike, with path editors, buttons for choosing a path, an accept
 * button and a progress bar or status label, plus the worker thread behind one of them. The two
 * library dialogs pass their work out through signals carrying paths, so whoever connects to
 * exportPath or unpackCLC does the packing. The two comics-information dialogs instead hold a
 * database path in a public field, which has to be set before the work starts. Importer takes its
 * input and gives its result through plain fields, so its thread must be started and finished in
 * step with them.
 */
#ifndef PACKAGEDIALOGS_H
#define PACKAGEDIALOGS_H

#include "dialogaskers.h"
#include "themable.h"
#include "zimbrellibraries.h"

#include <QDialog>
#include <QThread>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// The dialogs that move library data in and out: covers packages (packed and unpacked by the
// library management coordinator) and comics-information files (written and merged here).
// Each is made once by the window and reused, so closing resets its fields. GUI thread only.

class ExportLibraryDialog : public QDialog, public Themable
{
    Q_OBJECT
public:
    explicit ExportLibraryDialog(QWidget *parent = nullptr);
    void setAskers(const DialogAskers &askers) { m_askers = askers.completed(); }

signals:
    void exportPath(const QString &path);

public slots:
    void exportLibrary();
    void findPath();
    // Hides QWidget::close(), which is not virtual, so a call through a QWidget or QDialog pointer
    // does not come here.
    void close();

protected:
    void restyle(const Theme &theme) override;

private:
    DialogAskers m_askers;
    QLabel *m_image = nullptr;
    QLineEdit *m_path = nullptr;
    QPushButton *m_find = nullptr;
    QPushButton *m_accept = nullptr;
    QProgressBar *m_busy = nullptr;
};

class ImportLibraryDialog : public QDialog, public Themable
{
    Q_OBJECT
public:
    explicit ImportLibraryDialog(QWidget *parent = nullptr);
    void setAskers(const DialogAskers &askers) { m_askers = askers.completed(); }

signals:
    void unpackCLC(const QString &clc, const QString &targetFolder, const QString &name);
    void libraryExists(const QString &name);

public slots:
    void add();
    void findPath();
    void findDestination();
    void close();
    void nameEntered();
    void open(const ZimbrelLibraries &libs);

protected:
    // Qt also calls this when the window system closes the dialog, a route that bypasses the
    // close() slot.
    void closeEvent(QCloseEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    void enableWhenComplete();

    DialogAskers m_askers;
    ZimbrelLibraries m_libraries;
    QLabel *m_image = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_package = nullptr;
    QLineEdit *m_destination = nullptr;
    QPushButton *m_findPackage = nullptr;
    QPushButton *m_findDestination = nullptr;
    QPushButton *m_accept = nullptr;
    QProgressBar *m_busy = nullptr;
};

class ExportComicsInfoDialog : public QDialog, public Themable
{
    Q_OBJECT
public:
    explicit ExportComicsInfoDialog(QWidget *parent = nullptr);
    void setAskers(const DialogAskers &askers) { m_askers = askers.completed(); }

    // A plain field with no change signal, so it has to hold the right path by the time
    // exportComicsInfo() runs.
    QString sourceDatabasePath;

public slots:
    void findPath();
    void exportComicsInfo();
    void close();

protected:
    void restyle(const Theme &theme) override;

private:
    DialogAskers m_askers;
    QLabel *m_image = nullptr;
    QLineEdit *m_path = nullptr;
    QPushButton *m_find = nullptr;
    QPushButton *m_accept = nullptr;
    QLabel *m_status = nullptr;
};

// Merges a comics-information file into a library database on its own thread.
class Importer : public QThread
{
    Q_OBJECT
public:
    // Set source and dest before start() and leave them until `finished`, because no lock guards
    // them against run().
    QString source;
    QString dest;
    // Read after `finished`, on the thread that started it.
    bool succeeded = false;
    QString error;

protected:
    void run() override;
};

class ImportComicsInfoDialog : public QDialog, public Themable
{
    Q_OBJECT
public:
    explicit ImportComicsInfoDialog(QWidget *parent = nullptr);
    ~ImportComicsInfoDialog() override;
    void setAskers(const DialogAskers &askers) { m_askers = askers.completed(); }

    QString destinationDatabasePath;

public slots:
    void findPath();
    void import();
    void close();

protected:
    void restyle(const Theme &theme) override;

private:
    void importFinished(Importer *importer);

    DialogAskers m_askers;
    QLabel *m_image = nullptr;
    QLineEdit *m_path = nullptr;
    QPushButton *m_find = nullptr;
    QPushButton *m_accept = nullptr;
    QProgressBar *m_busy = nullptr;
    // A list, because it can track more than one import at a time. A QThread must not be destroyed
    // while it still runs.
    QList<Importer *> m_running;
};

#endif
