#ifndef ADDLABELDIALOG_H
#define ADDLABELDIALOG_H

#include "themable.h"

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

// Asks for the name and colour of a new label. The caller reads nameEdit's text and
// colorList's current row (0 red .. 11 dark) after acceptance.
class AddLabelDialog : public QDialog, protected Themable
{
    Q_OBJECT
public:
    // The colour names in list order; untranslated they key the theme's label icons.
    static const QStringList colorNames;

    explicit AddLabelDialog(QWidget *parent = nullptr);

    QLineEdit *nameEdit;
    QListWidget *colorList;
    QPushButton *acceptButton;
    QPushButton *cancelButton;

public slots:
    // Starts from an empty name, "red" current and accept disabled, then runs modally.
    int exec() override;

protected slots:
    void validateName(const QString &name);

protected:
    void restyle(const Theme &theme) override;
};

#endif
