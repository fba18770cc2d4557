/*
 * Supplies the real Qt dialogs for questions that have no replacement function. Each default runs
 * its dialog modally and returns once the user has answered, turning a cancelled number or colour
 * into an empty optional and a cancelled path into an empty string.
 */
#include "dialogaskers.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

DialogAskers DialogAskers::completed() const
{
    // Works on a copy, so the original keeps its empty members. Completing an already complete set
    // changes nothing, so it may be done repeatedly.
    DialogAskers askers = *this;
    if (!askers.openFile)
        askers.openFile = [](QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
            return QFileDialog::getOpenFileName(parent, caption, dir, filter);
        };
    if (!askers.saveFile)
        askers.saveFile = [](QWidget *parent, const QString &caption, const QString &dir, const QString &filter) {
            return QFileDialog::getSaveFileName(parent, caption, dir, filter);
        };
    if (!askers.openDirectory)
        askers.openDirectory = [](QWidget *parent, const QString &caption, const QString &dir, const QString &) {
            // The unnamed filter parameter is there only to fit FileAsker.
            return QFileDialog::getExistingDirectory(parent, caption, dir, QFileDialog::ShowDirsOnly);
        };
    if (!askers.message)
        askers.message = [](QWidget *parent, MessageKind kind, const QString &title, const QString &text) {
            // Texts carry names of comics and answers of services: never read as markup.
            QMessageBox box(kind == MessageKind::Critical ? QMessageBox::Critical : QMessageBox::Warning, title, text,
                            QMessageBox::Ok, parent);
            box.setTextFormat(Qt::PlainText);
            box.exec();
        };
    if (!askers.askInt)
        askers.askInt = [](QWidget *parent, const QString &title, const QString &label, int value, int minimum,
                           int maximum, int step) -> std::optional<int> {
            // A cancelled dialog still returns a number, so only ok tells it from an accepted one.
            bool ok = false;
            const int result = QInputDialog::getInt(parent, title, label, value, minimum, maximum, step, &ok);
            if (!ok)
                return std::nullopt;
            return result;
        };
    if (!askers.askDouble)
        askers.askDouble = [](QWidget *parent, const QString &title, const QString &label, double value,
                              double minimum, double maximum, int decimals, double step) -> std::optional<double> {
            bool ok = false;
            // The step comes after ok and the window flags, so default flags are passed to reach
            // it.
            const double result = QInputDialog::getDouble(parent, title, label, value, minimum, maximum, decimals,
                                                          &ok, Qt::WindowFlags(), step);
            if (!ok)
                return std::nullopt;
            return result;
        };
    if (!askers.askColor)
        askers.askColor = [](QWidget *parent, const QString &title, const QColor &initial,
                             const std::function<void(const QColor &)> &tried) -> std::optional<QColor> {
            QColorDialog dialog(initial, parent);
            dialog.setWindowTitle(title);
            dialog.setOption(QColorDialog::ShowAlphaChannel, true);
            // Connecting an empty function would throw at the first colour change.
            if (tried)
                QObject::connect(&dialog, &QColorDialog::currentColorChanged, &dialog, tried);
            // Colours already passed to tried are not taken back on cancel; a caller that applied
            // them must restore the initial one.
            if (dialog.exec() != QDialog::Accepted)
                return std::nullopt;
            return dialog.selectedColor();
        };
    return askers;
}
