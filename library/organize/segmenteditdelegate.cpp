/*
 * Keeps the extension out of the user's hands: loading the editor strips what the model reports as
 * the extension, and committing cleans the typed name and appends it again. Only the first column
 * can be edited, and editors other than a line edit get the default handling.
 */
#include "segmenteditdelegate.h"

#include "organizefilesdialog.h"
#include "organizepattern.h"

#include <QLineEdit>

QWidget *SegmentEditDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (index.column() != 0)
        return nullptr;
    return QStyledItemDelegate::createEditor(parent, option, index);
}

void SegmentEditDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    QString text = index.data(Qt::EditRole).toString();
    const QString extension = index.data(OrganizeFilesDialog::ExtensionRole).toString();
    // The match is exact, letter case included; otherwise the full text is shown.
    if (!extension.isEmpty() && text.endsWith(extension))
        text.chop(extension.size());
    line->setText(text);
}

void SegmentEditDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    const QString name = OrganizeFiles::sanitizeSegment(line->text());
    // A name that cleans to nothing is dropped, and the model keeps the old one.
    if (name.isEmpty())
        return;
    model->setData(index, name + index.data(OrganizeFilesDialog::ExtensionRole).toString(), Qt::EditRole);
}
