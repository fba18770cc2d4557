/*
 * Gives the view a key-capturing line edit for a cell and carries its text both ways. The editor
 * starts with the cell's display text; when it reports editingFinished, closeShortcutEditor has
 * the view store the text through setModelData and then close the editor.
 */
#include "editshortcutitemdelegate.h"

#include "keysequencelineedit.h"

#include <QEvent>

EditShortcutItemDelegate::EditShortcutItemDelegate(QObject *parent)
    : QItemDelegate(parent)
{
}

QWidget *EditShortcutItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                                const QModelIndex &index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    auto *editor = new KeySequenceLineEdit(parent);
    connect(editor, &QLineEdit::editingFinished, this, &EditShortcutItemDelegate::closeShortcutEditor);
    return editor;
}

void EditShortcutItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *line = qobject_cast<KeySequenceLineEdit *>(editor))
        line->setText(index.data(Qt::DisplayRole).toString());
}

void EditShortcutItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                            const QModelIndex &index) const
{
    if (auto *line = qobject_cast<KeySequenceLineEdit *>(editor))
        model->setData(index, line->text(), Qt::EditRole);
}

void EditShortcutItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                                    const QModelIndex &index) const
{
    Q_UNUSED(index)
    editor->setGeometry(option.rect);
}

void EditShortcutItemDelegate::closeShortcutEditor()
{
    // sender() is set only during a signal's delivery, so a direct call ends here.
    auto *editor = qobject_cast<QWidget *>(sender());
    if (!editor)
        return;
    // Committing comes first because closing lets the view dispose of the editor, and its text
    // with it.
    emit commitData(editor);
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

bool EditShortcutItemDelegate::eventFilter(QObject *object, QEvent *event)
{
    // The base filter would use Tab, Return and Escape to move on, commit or cancel; returning
    // false lets the editor capture them.
    if (event->type() == QEvent::KeyPress)
        return false;
    return QItemDelegate::eventFilter(object, event);
}
