/*
 * Presents two source models as one flat list: folder rows first, then optional empty spacer rows,
 * then comic rows. It keeps no rows of its own. Counts, row positions and data are worked out from
 * the sources on each call, so both sources and the layout settings decide what a view row means.
 * Setting a source rebuilds the signal connections, and source changes are then passed on either
 * as matching row operations or as a full reset. A begin call made before a source change has to
 * be closed by its own end call afterwards, and m_forwardingRows carries that fact from one
 * handler to the other.
 */
#include "gridcontentmodel.h"

#include <QHash>

namespace {

// Roles of the comic model and the folder model read by the grid.
namespace ComicRoles {
// These numbers go straight into the comic model's data(), so they have to match the roles it
// answers to. They overlap with the folder numbers: 261 is Id here but Name in FolderRoles, so a
// source role means something only together with the model it is sent to.
constexpr int Number = 257;
constexpr int Title = 258;
constexpr int FileName = 259;
constexpr int NumPages = 260;
constexpr int Id = 261;
constexpr int ReadColumn = 265;
constexpr int CurrentPage = 266;
constexpr int Rating = 267;
constexpr int HasBeenOpened = 268;
constexpr int CoverPath = 269;
constexpr int AddedDate = 272;
constexpr int Type = 273;
constexpr int ShowRecent = 274;
constexpr int RecentRange = 275;
}

namespace FolderRoles {
constexpr int IsFinished = 257;
constexpr int Id = 259;
constexpr int CoverPath = 260;
constexpr int Name = 261;
constexpr int Type = 263;
constexpr int Added = 264;
constexpr int Updated = 265;
constexpr int ShowRecent = 266;
constexpr int RecentRange = 267;
}

// Translates a grid role for a comic row. Roles that comics do not supply, such as UpdatedRole and
// IsFinishedRole, give -1, which data() turns into an invalid QVariant.
int comicSourceRole(int role)
{
    switch (role) {
    case GridContentModel::NumberRole: return ComicRoles::Number;
    case GridContentModel::TitleRole: return ComicRoles::Title;
    case GridContentModel::FileNameRole: return ComicRoles::FileName;
    case GridContentModel::NumPagesRole: return ComicRoles::NumPages;
    case GridContentModel::IdRole: return ComicRoles::Id;
    case GridContentModel::ReadColumnRole: return ComicRoles::ReadColumn;
    case GridContentModel::CurrentPageRole: return ComicRoles::CurrentPage;
    case GridContentModel::RatingRole: return ComicRoles::Rating;
    case GridContentModel::HasBeenOpenedRole: return ComicRoles::HasBeenOpened;
    case GridContentModel::CoverPathRole: return ComicRoles::CoverPath;
    case GridContentModel::AddedDateRole: return ComicRoles::AddedDate;
    case GridContentModel::TypeRole: return ComicRoles::Type;
    case GridContentModel::ShowRecentRole: return ComicRoles::ShowRecent;
    case GridContentModel::RecentRangeRole: return ComicRoles::RecentRange;
    default: return -1;
    }
}

// Translates a grid role for a folder row. A folder has one name, so TitleRole and FileNameRole
// both read it; comic-only roles such as RatingRole give -1.
int folderSourceRole(int role)
{
    switch (role) {
    case GridContentModel::TitleRole:
    case GridContentModel::FileNameRole: return FolderRoles::Name;
    case GridContentModel::IdRole: return FolderRoles::Id;
    case GridContentModel::CoverPathRole: return FolderRoles::CoverPath;
    case GridContentModel::AddedDateRole: return FolderRoles::Added;
    case GridContentModel::TypeRole: return FolderRoles::Type;
    case GridContentModel::ShowRecentRole: return FolderRoles::ShowRecent;
    case GridContentModel::RecentRangeRole: return FolderRoles::RecentRange;
    case GridContentModel::UpdatedRole: return FolderRoles::Updated;
    case GridContentModel::IsFinishedRole: return FolderRoles::IsFinished;
    default: return -1;
    }
}

// True when `index` is `ancestor` or lies below it.
bool isWithin(QModelIndex index, const QModelIndex &parent, int first, int last)
{
    // Climbs from the index to the top level and tests each step against rows first to last under
    // the given parent. With rows 2 to 4 going, an index at row 3 under that parent matches at
    // once, and a child of row 3 matches one step later. An invalid index matches nothing.
    while (index.isValid()) {
        if (index.parent() == parent && index.row() >= first && index.row() <= last)
            return true;
        index = index.parent();
    }
    return false;
}

}

GridContentModel::GridContentModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

GridContentModel::~GridContentModel()
{
    // The handlers read this object's members, and QObject's own destructor would cut the
    // connections only after those members are gone.
    disconnectSources();
}

// Tells the views to drop everything they know about the rows. It is the fallback for source
// changes that cannot be expressed as one insert, remove or move.
void GridContentModel::reset()
{
    beginResetModel();
    endResetModel();
}

void GridContentModel::setComicModel(QAbstractItemModel *model)
{
    if (model == m_comics)
        return;
    // The swap happens between begin and end because the row counts depend on the pointer: views
    // must still see the old rows when the reset is announced.
    beginResetModel();
    m_comics = model;
    endResetModel();
    reconnectSources();
}

// Unlike the other setters this one has no early return, so it resets even for an unchanged
// source. When root is true the parent is ignored and the model's top-level rows are shown.
void GridContentModel::setFolderSource(QAbstractItemModel *model, const QModelIndex &parent, bool root)
{
    beginResetModel();
    m_folders = model;
    // A persistent index follows the shown folder when its siblings are inserted, removed or
    // moved, and turns invalid when the folder itself is removed.
    m_folderParent = QPersistentModelIndex(parent);
    m_root = root;
    endResetModel();
    reconnectSources();
}

void GridContentModel::setMixFoldersAndComics(bool mix)
{
    if (mix == m_mix)
        return;
    beginResetModel();
    m_mix = mix;
    endResetModel();
}

void GridContentModel::setStartComicsOnNewRow(bool startOnNewRow)
{
    if (startOnNewRow == m_startOnNewRow)
        return;
    beginResetModel();
    m_startOnNewRow = startOnNewRow;
    endResetModel();
}

void GridContentModel::setColumnCount(int columns)
{
    // The count is a divisor in spacerRowCount(), so zero and negative values are raised to 1,
    // which also means no spacers.
    columns = columns < 2 ? 1 : columns;
    if (columns == m_columns)
        return;
    const int spacersBefore = spacerRowCount();
    const int oldColumns = m_columns;
    m_columns = columns;
    const int spacersAfter = spacerRowCount();
    // The new count stays stored here without a reset, since no row changes its place. With 6
    // folders, going from 2 to 3 columns needs no spacers either way.
    if (spacersBefore == spacersAfter)
        return;
    // The layout changes under the grid's feet: announce it with the old count in place.
    m_columns = oldColumns;
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

int GridContentModel::rawFolderCount() const
{
    if (!m_folders)
        return 0;
    if (m_root)
        return m_folders->rowCount(QModelIndex());
    // An invalid parent must give 0 here: passed on to rowCount() it would mean the top level, and
    // the root's folders would appear in place of those of a folder that is gone.
    return m_folderParent.isValid() ? m_folders->rowCount(m_folderParent) : 0;
}

int GridContentModel::folderRowCount() const
{
    // Without mixing, a single comic is enough to hide all folders; they show only while the comic
    // list is empty.
    if (!m_mix && comicRowCount() > 0)
        return 0;
    return rawFolderCount();
}

int GridContentModel::comicRowCount() const
{
    return m_comics ? m_comics->rowCount() : 0;
}

// Number of empty tiles that fill up the last folder row so that the first comic starts a new one.
// They are needed only when mixing is on and both kinds of row are present.
int GridContentModel::spacerRowCount() const
{
    if (!m_mix || !m_startOnNewRow)
        return 0;
    const int folders = folderRowCount();
    if (folders == 0 || comicRowCount() == 0)
        return 0;
    // With 5 columns and 7 folders the last row holds 2, so 5 - 2 = 3 spacers follow. With 10
    // folders the inner result is 5, and the outer modulo turns it into 0 instead of a whole empty
    // row.
    return (m_columns - folders % m_columns) % m_columns;
}

bool GridContentModel::isSpacerRow(int viewRow) const
{
    const int folders = folderRowCount();
    return viewRow >= folders && viewRow < folders + spacerRowCount();
}

// Shifts a comic row past the folders and spacers: with 7 folders and 3 spacers, comic row 0 is
// view row 10. Negative rows give -1, but there is no upper check, so the caller must pass a row
// that exists.
int GridContentModel::viewRowForComicRow(int comicRow) const
{
    if (comicRow < 0)
        return -1;
    return comicRow + spacerRowCount() + folderRowCount();
}

// Inverse of viewRowForComicRow(), with both ends checked: folder rows, spacer rows and rows past
// the end give -1.
int GridContentModel::comicRowForViewRow(int viewRow) const
{
    const int first = folderRowCount() + spacerRowCount();
    if (viewRow < first || viewRow >= first + comicRowCount())
        return -1;
    return viewRow - first;
}

QModelIndex GridContentModel::folderIndexForViewRow(int viewRow) const
{
    if (!m_folders || viewRow < 0 || viewRow >= folderRowCount())
        return {};
    // Folders come first in the list, so the view row is also the row under the shown parent.
    return m_folders->index(viewRow, 0, m_root ? QModelIndex() : QModelIndex(m_folderParent));
}

QUrl GridContentModel::comicCoverUrlForHash(const QString &hash) const
{
    if (!m_comics)
        return {};
    QUrl url;
    // The comic model knows its library's cover folder; ask it by name so any model with
    // that invokable can stand behind the grid.
    QMetaObject::invokeMethod(m_comics.data(), "getCoverUrlPathForComicHash", Qt::DirectConnection,
        Q_RETURN_ARG(QUrl, url), Q_ARG(QString, hash));
    return url;
}

int GridContentModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children; without this, each item would seem to contain the whole list again.
    if (parent.isValid())
        return 0;
    return folderRowCount() + spacerRowCount() + comicRowCount();
}

QVariant GridContentModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.column() != 0)
        return {};
    const int row = index.row();
    // The three counts are taken once and used for the whole lookup, so the range check and the
    // choice of section agree with each other.
    const int folders = folderRowCount();
    const int spacers = spacerRowCount();
    const int comics = comicRowCount();
    if (row < 0 || row >= folders + spacers + comics)
        return {};
    if (row < folders) {
        if (role == ItemKindRole)
            return int(FolderItem);
        // The row within the item's own source, so the document can address a comic or folder
        // without knowing the offsets. Spacers have no source and report -1.
        if (role == SourceIndexRole)
            return row;
        const int sourceRole = folderSourceRole(role);
        if (sourceRole < 0)
            return {};
        return folderIndexForViewRow(row).data(sourceRole);
    }
    if (row < folders + spacers) {
        if (role == ItemKindRole)
            return int(SpacerItem);
        if (role == SourceIndexRole)
            return -1;
        return {};
    }
    const int comicRow = row - folders - spacers;
    if (role == ItemKindRole)
        return int(ComicItem);
    if (role == SourceIndexRole)
        return comicRow;
    const int sourceRole = comicSourceRole(role);
    if (sourceRole < 0 || !m_comics)
        return {};
    return m_comics->index(comicRow, 0).data(sourceRole);
}

// These names are what QML delegates bind to, so renaming one breaks the bindings that use it.
QHash<int, QByteArray> GridContentModel::roleNames() const
{
    static const QHash<int, QByteArray> names {
        { ItemKindRole, "item_kind" },
        { SourceIndexRole, "source_index" },
        { NumberRole, "number" },
        { TitleRole, "title" },
        { FileNameRole, "file_name" },
        { NumPagesRole, "num_pages" },
        { IdRole, "id" },
        { ReadColumnRole, "read_column" },
        { CurrentPageRole, "current_page" },
        { RatingRole, "rating" },
        { HasBeenOpenedRole, "has_been_opened" },
        { CoverPathRole, "cover_path" },
        { AddedDateRole, "added_date" },
        { TypeRole, "type" },
        { ShowRecentRole, "show_recent" },
        { RecentRangeRole, "recent_range" },
        { UpdatedRole, "updated" },
        { IsFinishedRole, "is_finished" },
    };
    return names;
}

bool GridContentModel::isFolderParent(const QModelIndex &parent) const
{
    if (m_root)
        return !parent.isValid();
    // The validity check matters because an invalid stored index equals the invalid parent of
    // top-level rows, and their changes would then be taken for changes in the shown folder.
    return m_folderParent.isValid() && parent == QModelIndex(m_folderParent);
}

void GridContentModel::disconnectSources()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_forwardingRows = false;
}

// Connects the handlers for both sources anew. The "about to" handlers run while the source still
// has its old rows, so the offsets they compute are the old ones, as the begin calls require.
void GridContentModel::reconnectSources()
{
    disconnectSources();

    if (QAbstractItemModel *folders = m_folders) {
        // Folder rows move with the folder source only while they do not decide how many
        // spacers there are, i.e. without comics or in the plain layout.
        auto forwardable = [this] { return comicRowCount() == 0 || plainLayout(); };
        // With comics and without mixing the grid shows no folders at all.
        auto hidden = [this] { return !m_mix && comicRowCount() > 0; };
        // Closes a change that was announced beforehand, or resets if it was not. Hidden folders
        // contribute no rows, so their changes need neither. The end functions are protected in
        // the base class, which is why callers name them through GridContentModel.
        auto endOrReset = [this, hidden](auto end) {
            if (m_forwardingRows) {
                m_forwardingRows = false;
                (this->*end)();
            } else if (!hidden()) {
                reset();
            }
        };

        // The flag is shared by both sources, so a reset of one inside a reset of the other opens
        // only one reset here. The first modelReset to arrive closes it, and the second finds the
        // flag cleared and does a complete reset of its own.
        m_connections << connect(folders, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            if (!m_forwardingRows) {
                m_forwardingRows = true;
                beginResetModel();
            }
        });
        m_connections << connect(folders, &QAbstractItemModel::modelReset, this, [this] {
            if (m_forwardingRows) {
                m_forwardingRows = false;
                endResetModel();
            } else {
                reset();
            }
        });
        m_connections << connect(folders, &QAbstractItemModel::layoutChanged, this, [this] { reset(); });
        m_connections << connect(folders, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this, forwardable](const QModelIndex &parent, int first, int last) {
                if (!isFolderParent(parent) || !forwardable())
                    return;
                m_forwardingRows = true;
                beginInsertRows({}, first, last);
            });
        m_connections << connect(folders, &QAbstractItemModel::rowsInserted, this,
            [this, endOrReset](const QModelIndex &parent) {
                if (isFolderParent(parent))
                    endOrReset(&GridContentModel::endInsertRows);
            });
        m_connections << connect(folders, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this, forwardable](const QModelIndex &parent, int first, int last) {
                // This has to come before the isFolderParent() test: the rows being removed are
                // the shown folder or one of its ancestors, so their parent is not the shown
                // folder and the test would ignore them.
                if (!m_root && m_folderParent.isValid() && isWithin(m_folderParent, parent, first, last)) {
                    // The shown folder itself goes: its rows go with it.
                    m_forwardingRows = true;
                    // Needed because rowsRemoved reports the parent of the removed rows, which
                    // isFolderParent() does not recognise; without this mark the open reset would
                    // never be closed.
                    m_removingParent = true;
                    beginResetModel();
                    return;
                }
                if (!isFolderParent(parent) || !forwardable())
                    return;
                m_forwardingRows = true;
                beginRemoveRows({}, first, last);
            });
        m_connections << connect(folders, &QAbstractItemModel::rowsRemoved, this,
            [this, endOrReset](const QModelIndex &parent) {
                if (m_removingParent) {
                    m_removingParent = false;
                    m_forwardingRows = false;
                    endResetModel();
                    return;
                }
                if (isFolderParent(parent))
                    endOrReset(&GridContentModel::endRemoveRows);
            });
        // A rename moves the folder to its new place in name order.
        m_connections << connect(folders, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this, forwardable](const QModelIndex &source, int start, int end, const QModelIndex &destination,
                int row) {
                // A move that touches the shown folder on neither side is ignored. If the shown
                // folder itself moves, the persistent index follows it and its children keep their
                // rows.
                const bool from = isFolderParent(source);
                const bool to = isFolderParent(destination);
                if ((!from && !to) || !forwardable())
                    return;
                if (from && to) {
                    // The destination row is counted before the move in both models, so it passes
                    // through unchanged. beginMoveRows() returns false when nothing would move,
                    // and then endMoveRows() must not be called.
                    m_forwardingRows = beginMoveRows({}, start, end, {}, row);
                    m_moveKind = MoveWithin;
                } else if (from) {
                    beginRemoveRows({}, start, end);
                    m_forwardingRows = true;
                    m_moveKind = MoveOut;
                } else {
                    // Only the destination is shown, so the rows arrive as new ones. Source rows 2
                    // to 4 moved to row 6 become rows 6 to 8, as 6 + 4 - 2 = 8.
                    beginInsertRows({}, row, row + end - start);
                    m_forwardingRows = true;
                    m_moveKind = MoveIn;
                }
            });
        m_connections << connect(folders, &QAbstractItemModel::rowsMoved, this,
            [this, hidden](const QModelIndex &source, int, int, const QModelIndex &destination) {
                if (!isFolderParent(source) && !isFolderParent(destination))
                    return;
                if (!m_forwardingRows) {
                    if (!hidden())
                        reset();
                    return;
                }
                m_forwardingRows = false;
                // The end call has to match the begin call chosen before the move, so the kind is
                // read before it is put back to its default.
                const MoveKind kind = m_moveKind;
                m_moveKind = MoveWithin;
                if (kind == MoveOut)
                    endRemoveRows();
                else if (kind == MoveIn)
                    endInsertRows();
                else
                    endMoveRows();
            });
        m_connections << connect(folders, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                // While comics hide the folders the count is 0, and passing the change on would
                // refresh comic tiles at the same row numbers.
                if (folderRowCount() == 0 || !isFolderParent(topLeft.parent())
                    || !isFolderParent(bottomRight.parent()))
                    return;
                // The role list is left empty, which means any role may have changed: the source's
                // list would use its own role numbers, not those of this model.
                emit dataChanged(index(topLeft.row()), index(bottomRight.row()), {});
            });
    }

    if (QAbstractItemModel *comics = m_comics) {
        m_connections << connect(comics, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            if (!m_forwardingRows) {
                m_forwardingRows = true;
                beginResetModel();
            }
        });
        m_connections << connect(comics, &QAbstractItemModel::modelReset, this, [this] {
            if (m_forwardingRows) {
                m_forwardingRows = false;
                endResetModel();
            } else {
                reset();
            }
        });
        m_connections << connect(comics, &QAbstractItemModel::layoutChanged, this, [this] { reset(); });
        m_connections << connect(comics, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (parent.isValid() || !plainLayout())
                    return;
                // The offset counts folders but no spacers, so this path relies on plainLayout()
                // ruling spacers out. With 7 folders, new comics at rows 0 to 1 are announced as
                // rows 7 to 8.
                const int folders = folderRowCount();
                m_forwardingRows = true;
                beginInsertRows({}, folders + first, folders + last);
            });
        m_connections << connect(comics, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent) {
            if (parent.isValid())
                return;
            if (m_forwardingRows) {
                m_forwardingRows = false;
                endInsertRows();
            } else {
                // The insert was not announced in advance, as it may change the spacers or the
                // visible folders along with the comics, so everything is read again.
                reset();
            }
        });
        m_connections << connect(comics, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (parent.isValid() || !plainLayout())
                    return;
                const int folders = folderRowCount();
                m_forwardingRows = true;
                beginRemoveRows({}, folders + first, folders + last);
            });
        m_connections << connect(comics, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &parent) {
            if (parent.isValid())
                return;
            if (m_forwardingRows) {
                m_forwardingRows = false;
                endRemoveRows();
            } else {
                reset();
            }
        });
        m_connections << connect(comics, &QAbstractItemModel::rowsAboutToBeMoved, this,
            [this](const QModelIndex &source, int start, int end, const QModelIndex &destination, int row) {
                if (source.isValid() || destination.isValid() || !plainLayout())
                    return;
                const int folders = folderRowCount();
                // All three positions get the same offset: with 7 folders, moving comic 0 before
                // comic 3 becomes row 7 before row 10. If beginMoveRows() refuses, the flag stays
                // false and rowsMoved resets instead.
                m_forwardingRows = beginMoveRows({}, folders + start, folders + end, {}, folders + row);
            });
        m_connections << connect(comics, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex &source, int, int, const QModelIndex &destination) {
                if (source.isValid() || destination.isValid())
                    return;
                if (m_forwardingRows) {
                    m_forwardingRows = false;
                    endMoveRows();
                } else {
                    reset();
                }
            });
        m_connections << connect(comics, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                if (topLeft.parent().isValid() || bottomRight.parent().isValid())
                    return;
                // Changed data moves no rows, so this works in each layout: viewRowForComicRow()
                // adds the spacers as well as the folders.
                emit dataChanged(index(viewRowForComicRow(topLeft.row())),
                    index(viewRowForComicRow(bottomRight.row())), {});
            });
    }
}
