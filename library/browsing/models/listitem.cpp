/*
 * Gives list items their icon, id and name by reading fixed positions in the values list, and
 * keeps reading lists in a sorted parent-child tree. The readers check the length of values before
 * indexing it, so a short list yields 0, an empty name or a null icon, and the setters leave it
 * unchanged. addChildSorted() takes the place from sortedPosition(), which compares names or
 * orderings, so these must be set before a child is added.
 */
#include "listitem.h"

#include "naturalorder.h"
#include "qslog.h"
#include "readinglistmodel.h"
#include "thememanager.h"

#include <QFileIconProvider>

namespace {

const Theme &currentTheme()
{
    return ThemeManager::instance()->currentTheme();
}

} // namespace

ListItem::ListItem(const QList<QVariant> &values)
    : values(values)
{
}

// ---- Special lists ------------------------------------------------------------------------------

QIcon SpecialListItem::icon() const
{
    if (values.size() >= 2) {
        const auto &icons = currentTheme().readingListIcons;
        switch (values.at(1).toInt()) {
        case ReadingListModel::ReadingSpecialList:
            return icons.currentlyReadingIcon;
        case ReadingListModel::FavoritesSpecialList:
            return icons.favoritesIcon;
        case ReadingListModel::RecentSpecialList:
            return icons.listIcon;
        default:
            break;
        }
    }
    QLOG_WARN() << "Icon for SpecialListItem not available";
    return {};
}

qulonglong SpecialListItem::id() const
{
    return values.size() >= 2 ? qulonglong(values.at(1).toInt()) : 0;
}

// ---- Labels -------------------------------------------------------------------------------------

QIcon LabelItem::icon() const
{
    if (values.size() >= 2) {
        const auto &icons = currentTheme().readingListIcons.labelIcons;
        // The lookup uses the colour name in lower case, so "Red" and "red" find the same icon.
        const auto found = icons.constFind(values.at(1).toString().toLower());
        if (found != icons.cend())
            return *found;
    }
    QLOG_WARN() << "Icon for label item not available";
    return {};
}

qulonglong LabelItem::id() const
{
    if (values.size() >= 3)
        return values.at(2).toULongLong();
    QLOG_WARN() << "Id for Label item not available";
    return 0;
}

int LabelItem::colorId() const
{
    if (values.size() >= 4)
        return values.at(3).toInt();
    QLOG_WARN() << "Label color for label item not available";
    return 0;
}

QString LabelItem::name() const
{
    if (!values.isEmpty())
        return values.at(0).toString();
    QLOG_WARN() << "Name for label item not available";
    return {};
}

void LabelItem::setName(const QString &name)
{
    if (!values.isEmpty())
        values[0] = name;
}

// ---- Reading lists ------------------------------------------------------------------------------

ReadingListItem::ReadingListItem(const QList<QVariant> &values, ReadingListItem *parent)
    : ListItem(values)
    , parent(parent)
{
}

ReadingListItem::~ReadingListItem()
{
    qDeleteAll(children);
}

QIcon ReadingListItem::icon() const
{
    const Theme &theme = currentTheme();
    // A list directly under the root (id 0), or without a parent, gets the list icon; a sublist
    // gets a folder icon, from the system or from the theme.
    if (!parent || parent->id() == 0)
        return theme.readingListIcons.readingListIcon;
    if (theme.sidebarIcons.useSystemFolderIcons)
        return QFileIconProvider().icon(QFileIconProvider::Folder);
    return theme.navigationTree.folderIcon;
}

qulonglong ReadingListItem::id() const
{
    return values.size() >= 2 ? values.at(1).toULongLong() : 0;
}

int ReadingListItem::ordering() const
{
    // The ordering is the fifth value; an item built with fewer, such as the model's root with its
    // four, reads as 0.
    if (values.size() >= 5)
        return values.at(4).toInt();
    QLOG_WARN() << "Ordering for Item not available";
    return 0;
}

void ReadingListItem::setOrdering(int ordering)
{
    if (values.size() >= 5)
        values[4] = ordering;
}

QString ReadingListItem::name() const
{
    if (!values.isEmpty())
        return values.at(0).toString();
    QLOG_WARN() << "Name for reading list item not available";
    return {};
}

void ReadingListItem::setName(const QString &name)
{
    if (!values.isEmpty())
        values[0] = name;
}

int ReadingListItem::sortedPosition(const ReadingListItem *child) const
{
    // Stops at the first sibling that does not sort before child: with orderings 0, 1, 3 a child
    // of ordering 2 gets position 2, and so does one of ordering 3, ahead of its equal. A child
    // already in the list is not compared with itself but still counts in the index.
    for (int i = 0; i < children.size(); ++i) {
        const ReadingListItem *existing = children.at(i);
        if (existing == child)
            continue;
        if (id() == 0) {
            if (naturalCollator.compare(existing->name(), child->name()) >= 0)
                return i;
        } else if (existing->ordering() >= child->ordering()) {
            return i;
        }
    }
    return int(children.size());
}

void ReadingListItem::addChildSorted(ReadingListItem *child)
{
    child->parent = this;
    children.insert(sortedPosition(child), child);
}

void ReadingListItem::removeChild(ReadingListItem *child)
{
    // Only unlinks the pointer: the caller has to delete the child, whose parent pointer stays as
    // it was.
    children.removeOne(child);
}

int ReadingListItem::row() const
{
    // Position among the siblings only; for a top-level list the model adds the rows above it.
    return parent ? int(parent->children.indexOf(const_cast<ReadingListItem *>(this))) : 0;
}
