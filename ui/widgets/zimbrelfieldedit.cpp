/*
 * Uses the line edit's modified flag to record that the user clicked into the field, even if
 * nothing was typed. Focus gained by keyboard leaves the flag alone.
 */
#include "zimbrelfieldedit.h"

#include <QAction>
#include <QFocusEvent>

ZimbrelFieldEdit::ZimbrelFieldEdit(QWidget *parent)
    : QLineEdit(parent)
{
    setPlaceholderText(tr("Click to overwrite"));
    setModified(false);
    restoreAction = new QAction(tr("Restore to default"), this);
    addAction(restoreAction);
}

void ZimbrelFieldEdit::clear()
{
    setPlaceholderText(tr("Click to overwrite"));
    QLineEdit::clear();
    // Reset last, so that emptying the text does not itself count as an edit.
    setModified(false);
}

void ZimbrelFieldEdit::focusInEvent(QFocusEvent *event)
{
    if (event->reason() == Qt::MouseFocusReason) {
        setModified(true);
        setPlaceholderText(QString());
    }
    QLineEdit::focusInEvent(event);
}
