#ifndef OPERATIONASKERS_H
#define OPERATIONASKERS_H

#include "dialogaskers.h"

#include <QList>
#include <QMessageBox>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

// The boxes and choosers through which the library operations talk to the user, each a
// replaceable function so that tests answer them without a modal window. An empty member
// falls back to the real dialog. Plain value; GUI thread only.
struct OperationAskers {
    using Buttons = QMessageBox::StandardButtons;
    using Button = QMessageBox::StandardButton;
    // A button of a custom question: a text and role of our own, or one of the box's standard
    // buttons (translated by Qt) when `standard` is set; a standard button given a text shows
    // that text.
    struct CustomButton {
        QString text;
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
        QMessageBox::StandardButton standard = QMessageBox::NoButton;
    };
    using CustomButtons = QList<CustomButton>;

    // (parent, icon, title, text, buttons, default button, detailed text) -> the button chosen;
    // NoButton when the box was closed some other way. A box with only Ok is a plain message.
    using Question = std::function<Button(QWidget *, QMessageBox::Icon, const QString &, const QString &, Buttons,
                                          Button, const QString &)>;
    // (parent, icon, title, text, buttons) -> the index of the button chosen in `buttons`, or -1
    // for a box closed some other way.
    using CustomQuestion =
        std::function<int(QWidget *, QMessageBox::Icon, const QString &, const QString &, const CustomButtons &)>;

    // (parent, title, label, initial text) -> the text entered, or nothing when cancelled.
    using TextQuestion =
        std::function<std::optional<QString>(QWidget *, const QString &, const QString &, const QString &)>;

    // (parent, title, rich text) -> nothing: the library information box, the one box whose
    // text is markup of our own (with the library's path escaped into it).
    using Information = std::function<void(QWidget *, const QString &, const QString &)>;

    DialogAskers files;
    // The texts of these boxes carry names of comics, folders and files and errors of the system:
    // they are shown as plain text.
    Question question;
    CustomQuestion customQuestion;
    TextQuestion textQuestion;
    Information libraryInformation;

    // Every member set: the given one, else the real dialog.
    OperationAskers completed() const;

    // Shorthands over `question`.
    void inform(QWidget *parent, const QString &title, const QString &text, const QString &details = {}) const;
    void warn(QWidget *parent, const QString &title, const QString &text) const;
    void fail(QWidget *parent, const QString &title, const QString &text) const;
};

#endif
