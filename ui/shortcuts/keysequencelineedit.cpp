/*
 * Turns key presses into the text of a key combination. The event override takes keys before
 * shortcut and focus handling can, keyPressEvent builds the sequence and replaces the whole text,
 * and two buttons at the left edge clear the field or finish the edit. Return is captured like
 * other keys, so it does not finish the edit.
 */
#include "keysequencelineedit.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QStyle>
#include <QToolButton>

namespace {

QToolButton *makeButton(QWidget *parent, const QString &iconPath)
{
    auto *button = new QToolButton(parent);
    button->setIcon(QIcon(iconPath));
    button->setIconSize(QSize(15, 15));
    // Without its own cursor the button would show the line edit's text cursor.
    button->setCursor(Qt::ArrowCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"));
    return button;
}

}

KeySequenceLineEdit::KeySequenceLineEdit(QWidget *parent)
    : QLineEdit(parent)
    , clearButton(makeButton(this, QStringLiteral(":/images/shortcuts/clear_shortcut.svg")))
    , acceptButton(makeButton(this, QStringLiteral(":/images/shortcuts/accept_shortcut.svg")))
{
    setAlignment(Qt::AlignRight);
    connect(clearButton, &QToolButton::clicked, this, &QLineEdit::clear);
    // Signal to signal: a click emits the line edit's own editingFinished, which the delegate
    // listens for.
    connect(acceptButton, &QToolButton::clicked, this, &QLineEdit::editingFinished);
}

bool KeySequenceLineEdit::event(QEvent *event)
{
    // Tab would move the focus and a key that is some action's shortcut would trigger it;
    // both must be captured like any other key.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        keyPressEvent(static_cast<QKeyEvent *>(event));
        return true;
    }
    return QLineEdit::event(event);
}

void KeySequenceLineEdit::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // A modifier pressed alone is not a combination yet; the text stays as it was until another
    // key arrives.
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt) {
        event->accept();
        return;
    }

    const Qt::KeyboardModifiers held = event->modifiers();
    int modifiers = 0;
    if (held & Qt::ControlModifier)
        modifiers |= Qt::CTRL;
    if (held & Qt::AltModifier)
        modifiers |= Qt::ALT;
    if (held & Qt::MetaModifier)
        modifiers |= Qt::META;
    if (held & Qt::ShiftModifier) {
        // A printable symbol already shows Shift in its character ("+" rather than
        // Shift+=); letters, digits, blanks and non-printable keys keep it.
        const QString text = event->text();
        const QChar first = text.isEmpty() ? QChar() : text.at(0);
        // Shift+1 giving "!" is stored as "!" without Shift, while Shift+A has a letter and
        // Shift+F5 has no text, so both keep it. Ctrl+Shift+A may deliver a control character,
        // which is not printable and keeps Shift too.
        if (text.isEmpty() || !first.isPrint() || first.isLetterOrNumber() || first.isSpace())
            modifiers |= Qt::SHIFT;
    }

    setText(QKeySequence(modifiers | key).toString(QKeySequence::NativeText));
    event->accept();
}

void KeySequenceLineEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutLeftMargin);
    const int width = clearButton->sizeHint().width();
    // Centres a strip 19 pixels high: a field of height 25 gives y = 3.
    const int y = (height() - 19) / 2;
    clearButton->move(margin, y);
    acceptButton->move(margin + width, y);
}
