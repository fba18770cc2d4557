#include "operationaskers.h"

#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>

#include <algorithm>

namespace {
// What a title bar's icon and buttons take beside the title, on common desktops.
constexpr int kTitleBarButtonsWidth = 160;
}

OperationAskers OperationAskers::completed() const
{
    OperationAskers askers = *this;
    askers.files = files.completed();
    if (!askers.question)
        askers.question = [](QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                             Buttons buttons, Button defaultButton, const QString &details) {
            QMessageBox box(icon, title, text, buttons, parent);
            box.setTextFormat(Qt::PlainText);
            box.setDefaultButton(defaultButton);
            if (!details.isEmpty())
                box.setDetailedText(details);
            box.setWindowModality(Qt::WindowModal);
            return Button(box.exec());
        };
    if (!askers.customQuestion)
        askers.customQuestion = [](QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                                   const CustomButtons &buttons) {
            QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
            box.setTextFormat(Qt::PlainText);
            QList<QAbstractButton *> added;
            for (const CustomButton &button : buttons) {
                // A text of our own always shows: a standard button only lends its role.
                if (button.standard == QMessageBox::NoButton) {
                    added << box.addButton(button.text, button.role);
                    continue;
                }
                QPushButton *standard = box.addButton(button.standard);
                if (!button.text.isEmpty())
                    standard->setText(button.text);
                added << standard;
            }
            box.setWindowModality(Qt::WindowModal);
            box.exec();
            return int(added.indexOf(box.clickedButton()));
        };
    if (!askers.textQuestion)
        askers.textQuestion = [](QWidget *parent, const QString &title, const QString &label,
                                 const QString &text) -> std::optional<QString> {
            QInputDialog dialog(parent);
            dialog.setWindowTitle(title);
            dialog.setLabelText(label);
            dialog.setTextValue(text);
            // The box is only as wide as its short label; the title bar would elide the title,
            // which says what the name is for. Leave room for it and the title bar's buttons.
            // Its layout sets its minimum size, so the width is given by a resize.
            const QSize hint = dialog.sizeHint();
            dialog.resize(std::max(hint.width(), dialog.fontMetrics().horizontalAdvance(title) + kTitleBarButtonsWidth),
                hint.height());
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            return dialog.textValue();
        };
    if (!askers.libraryInformation)
        askers.libraryInformation = [](QWidget *parent, const QString &title, const QString &html) {
            QMessageBox box(QMessageBox::NoIcon, title, html, QMessageBox::Close, parent);
            box.setTextFormat(Qt::RichText);
            box.setDefaultButton(QMessageBox::Close);
            // At least 420 pixels wide, so that a library's path keeps to a few lines.
            if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
                grid->addItem(new QSpacerItem(420, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0,
                              1, grid->columnCount());
            box.exec();
        };
    return askers;
}

void OperationAskers::inform(QWidget *parent, const QString &title, const QString &text, const QString &details) const
{
    question(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok, details);
}

void OperationAskers::warn(QWidget *parent, const QString &title, const QString &text) const
{
    question(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok, {});
}

void OperationAskers::fail(QWidget *parent, const QString &title, const QString &text) const
{
    question(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok, {});
}
