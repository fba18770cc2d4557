#include "zimbrelfieldplaintextedit.h"

#include <QAction>
#include <QFocusEvent>

ZimbrelFieldPlainTextEdit::ZimbrelFieldPlainTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setPlainText(tr("Click to overwrite"));
    document()->setModified(false);
    restoreAction = new QAction(tr("Restore to default"), this);
    addAction(restoreAction);
}

void ZimbrelFieldPlainTextEdit::clear()
{
    QPlainTextEdit::clear();
    setPlainText(tr("Click to overwrite"));
    document()->setModified(false);
}

void ZimbrelFieldPlainTextEdit::focusInEvent(QFocusEvent *event)
{
    if (event->reason() == Qt::MouseFocusReason || event->reason() == Qt::TabFocusReason) {
        // Replacing the text resets the document's modified flag, so mark it afterwards.
        if (toPlainText() == tr("Click to overwrite"))
            setPlainText(QString());
        document()->setModified(true);
    }
    QPlainTextEdit::focusInEvent(event);
}

void ZimbrelFieldPlainTextEdit::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
}
