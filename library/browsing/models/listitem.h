#ifndef LISTITEM_H
#define LISTITEM_H

#include <QIcon>
#include <QList>
#include <QVariant>

// The items of ReadingListModel: the special lists, labels, reading lists (with their sublists)
// and the two separators. Icons come from the current theme at each call. Plain classes; the
// model owns them.
class ListItem
{
public:
    explicit ListItem(const QList<QVariant> &values = {});
    virtual ~ListItem() = default;
    ListItem(const ListItem &) = delete;
    ListItem &operator=(const ListItem &) = delete;

    virtual QIcon icon() const = 0;
    virtual qulonglong id() const { return 0; }

    QList<QVariant> values;
};

// name, list type (ReadingListModel::TypeSpecialList as int)
class SpecialListItem : public ListItem
{
public:
    using ListItem::ListItem;
    QIcon icon() const override;
    qulonglong id() const override;
};

// name, colour name, label id, colour number
class LabelItem : public ListItem
{
public:
    using ListItem::ListItem;
    QIcon icon() const override;
    qulonglong id() const override;
    int colorId() const;
    QString name() const;
    void setName(const QString &name);
};

// name, list id, finished, completed, ordering. Owns its children (the sublists).
class ReadingListItem : public ListItem
{
public:
    explicit ReadingListItem(const QList<QVariant> &values = {}, ReadingListItem *parent = nullptr);
    ~ReadingListItem() override;

    QIcon icon() const override;
    qulonglong id() const override;
    int ordering() const;
    void setOrdering(int ordering);
    QString name() const;
    void setName(const QString &name);
    // Under the top (id 0) by name; under a list by ordering.
    void addChildSorted(ReadingListItem *child);
    // Where addChildSorted would put `child`.
    int sortedPosition(const ReadingListItem *child) const;
    void removeChild(ReadingListItem *child);
    int row() const;

    ReadingListItem *parent = nullptr;
    QList<ReadingListItem *> children;
};

class ReadingListSeparatorItem : public ListItem
{
public:
    QIcon icon() const override { return {}; }
};

#endif
