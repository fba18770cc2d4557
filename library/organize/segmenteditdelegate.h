#ifndef SEGMENTEDITDELEGATE_H
#define SEGMENTEDITDELEGATE_H

#include <QStyledItemDelegate>

// Edits one folder or file name of the organize preview in place. A file's extension is neither
// shown nor lost: the editor holds the name without it and the commit puts it back. GUI thread.
class SegmentEditDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
};

#endif
