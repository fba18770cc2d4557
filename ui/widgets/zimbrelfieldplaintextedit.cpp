/*
 * Uses the document's modified flag to record that the field was entered by click or Tab, even if
 * nothing was typed. clear() undoes this by emptying the text and restoring the placeholder and
 * flag.
 */
#include "zimbrelfieldplaintextedit.h"

#include <QAction>
#include <QFocusEvent>

ZimbrelFieldPlainTextEdit::ZimbrelFieldPlainTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    // A placeholder, never text: what the user types is all the field holds.
    setPlaceholderText(tr("Click to overwrite"));
    document()->setModified(false);
    restoreAction = new QAction(tr("Restore to default"), this);
    addAction(restoreAction);
}

void ZimbrelFieldPlainTextEdit::clear()
{
    QPlainTextEdit::clear();
    setPlaceholderText(tr("Click to overwrite"));
    document()->setModified(false);
}

void ZimbrelFieldPlainTextEdit::focusInEvent(QFocusEvent *event)
{
    // Other reasons, such as the window being activated again, must not mark the field as touched.
    if (event->reason() == Qt::MouseFocusReason || event->reason() == Qt::TabFocusReason) {
        setPlaceholderText(QString());
        document()->setModified(true);
    }
    QPlainTextEdit::focusInEvent(event);
}

void ZimbrelFieldPlainTextEdit::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
}
