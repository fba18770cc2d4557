#ifndef NOLIBRARIESWIDGET_H
#define NOLIBRARIESWIDGET_H

#include "themable.h"

#include <QWidget>

class QLabel;
class QPushButton;

// The page shown while no library is registered: invites the user to create a library or
// to add an existing one, and only says which one was chosen.
class NoLibrariesWidget : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit NoLibrariesWidget(QWidget *parent = nullptr);

    QLabel *iconLabel;
    QLabel *titleLabel;
    QLabel *descriptionLabel;
    QLabel *lineLabel;
    QPushButton *createButton;
    QPushButton *addButton;

signals:
    void createNewLibrary();
    void addExistingLibrary();

protected:
    void restyle(const Theme &theme) override;
};

#endif
