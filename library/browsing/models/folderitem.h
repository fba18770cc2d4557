#ifndef FOLDERITEM_H
#define FOLDERITEM_H

#include <QList>
#include <QVariant>

// One node of a folder tree: of FolderModel's own tree, or of a filtered tree that the folder
// search builds. Owns its children (kept in natural name order by addChildSorted); `parent` and
// `modelItem` are not owned. Value positions are FolderModel::Columns.
class FolderItem
{
public:
    explicit FolderItem(const QList<QVariant> &values = {}, FolderItem *parent = nullptr);
    ~FolderItem();
    FolderItem(const FolderItem &) = delete;
    FolderItem &operator=(const FolderItem &) = delete;

    // Inserts after the last child whose name does not sort after the child's; sets its parent.
    void addChildSorted(FolderItem *child);
    // Takes the pointer out; the child is not destroyed.
    void removeChild(FolderItem *child);
    // Position among the parent's children; 0 without a parent, -1 when not found.
    int row() const;
    QVariant value(int column) const { return values.value(column); }
    QString name() const { return values.value(0).toString(); }
    // Where addChildSorted would put a child named `name`.
    int sortedPosition(const QString &name) const;

    FolderItem *parent = nullptr;
    qulonglong id = 0;
    QList<QVariant> values;
    QList<FolderItem *> children;
    FolderItem *modelItem = nullptr;
};

#endif
