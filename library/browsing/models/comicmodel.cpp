/*
 * Presents the comics of one source, such as a folder, a label or a search result, as a flat item
 * model over rows of the library database. A load replaces the rows inside a model reset; reload
 * either merges fresh rows into the shown ones or loads again, depending on the source. Edits that
 * touch both sides write the database first and the rows only once that succeeded. Operations open
 * a short-lived connection of their own, except that clearComicRating uses the long-lived one
 * between startTransaction and finishTransaction.
 */
#include "comicmodel.h"

#include "comicdragdata.h"
#include "comicitem.h"
#include "databasemanagement.h"
#include "dbhelper.h"
#include "foldermodel.h"
#include "libraryconnection.h"
#include "naturalorder.h"
#include "qslog.h"
#include "zimbrelutils.h"

#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLocale>
#include <QMimeData>
#include <QSqlError>
#include <QSet>
#include <QSqlRecord>
#include <QUrlQuery>

#include <QCollatorSortKey>

#include <algorithm>
#include <vector>

namespace {

// The order of these columns is a contract: values are stored by position and read back through
// the Columns numbers, and ComicItem::comicId takes value 4, which is c.id here. Moving a column
// means changing both. The aliases c and ci are used by the joins and conditions appended to this
// text.
const QString selectHead = QStringLiteral(
    "SELECT ci.number,ci.title,c.fileName,ci.numPages,c.id,c.parentId,c.path,ci.hash,ci.read,ci.currentPage,"
    "ci.rating,ci.hasBeenOpened,ci.date,ci.added,ci.type,ci.lastTimeOpened,ci.series,ci.volume,ci.storyArc "
    "FROM comic c INNER JOIN comic_info ci ON (c.comicInfoId = ci.id)");

constexpr int storedColumns = 19;

// Expects a query that has been executed and not yet stepped; the caller owns the items returned.
// The loop also ends when a step fails, so the list can be shorter than the result, which is why
// queryFolderComics asks for lastError afterwards.
QList<ComicItem *> itemsFromQuery(QSqlQuery &query)
{
    QList<ComicItem *> items;
    const int columns = query.record().count();
    while (query.next()) {
        QList<QVariant> values;
        values.reserve(columns);
        for (int i = 0; i < columns; ++i)
            values.append(query.value(i));
        items.append(new ComicItem(values));
    }
    return items;
}

bool isRightAligned(int column)
{
    return column == ComicModel::Number || column == ComicModel::NumPages || column == ComicModel::CurrentPage
        || column == ComicModel::SizeColumn;
}

QVariant alignment(int column)
{
    return isRightAligned(column) ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                  : QVariant(int(Qt::AlignLeft | Qt::AlignVCenter));
}

// "d/m/y" as the user's short date; anything else as stored.
QString localizedDate(const QVariant &stored)
{
    const QString text = stored.toString();
    const QStringList parts = text.split(QLatin1Char('/'));
    // "1/3/2004" is read as 1 March 2004. "3/2004" has two parts and "//2004" has empty ones, so
    // both are shown as stored.
    if (parts.size() != 3 || std::any_of(parts.cbegin(), parts.cend(), [](const QString &p) { return p.isEmpty(); }))
        return text;
    bool dayOk = false, monthOk = false, yearOk = false;
    const int day = parts[0].toInt(&dayOk);
    const int month = parts[1].toInt(&monthOk);
    const int year = parts[2].toInt(&yearOk);
    const QDate date(year, month, day);
    // A part that is no number, or a day the calendar lacks such as "31/2/2004", also leaves the
    // stored text.
    if (!dayOk || !monthOk || !yearOk || !date.isValid())
        return text;
    return QLocale().toString(date, QLocale::ShortFormat);
}

QString sizeText(const QVariant &hash)
{
    // The file size in bytes is read from what follows the first 40 characters of the hash. If
    // "1536" follows, one division gives 1.5 and the text "1.50 KB". A hash with nothing after
    // them gives "0.00 B".
    double size = double(hash.toString().mid(40).toULongLong());
    static const char *const units[] = { "B", "KB", "MB", "GB", "TB" };
    int unit = 0;
    // Stopping at unit 4 keeps the index inside the five names; larger sizes stay in TB.
    while (size >= 1024.0 && unit < 4) {
        size /= 1024.0;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(size, 0, 'f', 2).arg(QLatin1String(units[unit]));
}

// Reaching the last page counts as read even when the read flag is not set. The read column and
// readMarks both ask this, so the table and the cover marks agree.
bool readByPages(const ComicItem *item)
{
    return item->data(ComicModel::CurrentPage).toInt() == item->data(ComicModel::NumPages).toInt();
}

// An empty text for a suffix without a picture of its own, such as "arj", makes headerData show no
// icon.
QString suffixIcon(const QString &fileName)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == QLatin1String("cbr"))
        return QStringLiteral(":/images/comicRar.png");
    if (suffix == QLatin1String("cbz"))
        return QStringLiteral(":/images/comicZip.png");
    if (suffix == QLatin1String("epub"))
        return QStringLiteral(":/images/comicZip.png");
    if (suffix == QLatin1String("pdf"))
        return QStringLiteral(":/images/pdf.png");
    if (suffix == QLatin1String("tar"))
        return QStringLiteral(":/images/tar.png");
    if (suffix == QLatin1String("zip"))
        return QStringLiteral(":/images/zip.png");
    if (suffix == QLatin1String("rar"))
        return QStringLiteral(":/images/rar.png");
    if (suffix == QLatin1String("7z"))
        return QStringLiteral(":/images/7z.png");
    if (suffix == QLatin1String("cb7"))
        return QStringLiteral(":/images/comic7z.png");
    if (suffix == QLatin1String("cbt"))
        return QStringLiteral(":/images/comicTar.png");
    return {};
}

// Descending order, to match the ORDER BY ... DESC of the recent and reading queries; mergeItems
// needs its comparison to agree with the order in which the new rows arrive.
bool laterFirst(const ComicItem *a, const ComicItem *b, int column)
{
    return a->data(column).toLongLong() > b->data(column).toLongLong();
}

// The order of defaultFolderContentSortFunction, with each text's collation key made once
// instead of at every comparison (a large folder compares each name many times).
void sortByNumberThenFileName(QList<ComicItem *> &items)
{
    struct Keyed {
        ComicItem *item;
        bool numbered;
        QCollatorSortKey number;
        QCollatorSortKey name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (ComicItem *item : std::as_const(items)) {
        const QVariant number = item->data(ComicModel::Number);
        // The numbered flag is kept apart from the key, because a null number gets the key of an
        // empty text and could not be told from an empty number by the key alone.
        keyed.push_back({ item, !number.isNull(), naturalCollator.sortKey(number.isNull() ? QString() : number.toString()),
                          naturalCollator.sortKey(item->data(ComicModel::FileName).toString()) });
    }
    // Numbered comics come before unnumbered ones. Two numbered comics are compared by number
    // alone and two unnumbered ones by file name, so number 3 stands before an unnumbered "a.cbz"
    // whatever its own file is called.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) {
        if (!a.numbered && !b.numbered)
            return a.name.compare(b.name) < 0;
        if (a.numbered != b.numbered)
            return a.numbered;
        return a.number.compare(b.number) < 0;
    });
    // Only pointers change places; no item is copied or freed, so ownership stays with the list.
    for (qsizetype i = 0; i < items.size(); ++i)
        items[i] = keyed[size_t(i)].item;
}

} // namespace

// The file name is passed where the compared function takes a title. reload merges with this order
// what sortByNumberThenFileName sorted, so the two must be changed together.
const ComicItemLessThan defaultFolderContentSortFunction = [](const ComicItem *a, const ComicItem *b) {
    return numberThenTitleLessThan(a->data(ComicModel::Number), a->data(ComicModel::FileName).toString(),
                                   b->data(ComicModel::Number), b->data(ComicModel::FileName).toString());
};

ComicModel::ComicModel(QObject *parent)
    : QAbstractItemModel(parent)
{
}

// A transaction still open here is rolled back, not committed. The inner braces end the
// QSqlDatabase handle before removeDatabase, which requires that no handle to the connection is
// left; the false argument fetches the connection without trying to open it.
ComicModel::~ComicModel()
{
    if (!m_transactionConnection.isEmpty()) {
        {
            QSqlDatabase db = QSqlDatabase::database(m_transactionConnection, false);
            db.rollback();
        }
        QSqlDatabase::removeDatabase(m_transactionConnection);
    }
    qDeleteAll(m_items);
}

// ---- Item-model interface ---------------------------------------------------------------------

QModelIndex ComicModel::index(int row, int column, const QModelIndex &parent) const
{
    // hasIndex also turns away a valid parent, since rowCount is 0 below a row.
    if (!hasIndex(row, column, parent))
        return {};
    return createIndex(row, column, m_items.at(row));
}

QModelIndex ComicModel::parent(const QModelIndex &) const
{
    return {};
}

int ComicModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int ComicModel::columnCount(const QModelIndex &) const
{
    // One more column than the values hold: the size, which data computes from the hash. A row of
    // the 19 selected values therefore gives 20 columns, and a model without rows gives none.
    return m_items.isEmpty() ? 0 : m_items.first()->columnCount() + 1;
}

// Finds the item by row number and not through the pointer inside the index, so an index left over
// from before a reset is not followed to a deleted item. It may then name another comic, however.
// An index of a different model, such as a proxy's, gives null.
ComicItem *ComicModel::itemAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.model() != this || index.row() < 0 || index.row() >= m_items.size())
        return nullptr;
    return m_items.at(index.row());
}

// Display text depends on the column; the roles further down describe the whole row and ignore the
// column. The display switch returns in each of its branches, so nothing falls through from it to
// the role switch.
QVariant ComicModel::data(const QModelIndex &index, int role) const
{
    const ComicItem *item = itemAt(index);
    if (!item || index.column() < 0 || role == Qt::DecorationRole)
        return {};
    const int column = index.column();

    if (role == Qt::TextAlignmentRole)
        return alignment(column);

    if (role == Qt::DisplayRole) {
        switch (column) {
        case Hash:
            return item->data(Hash).toString();
        case ReadColumn:
            // Either sign is enough: the stored flag, or a current page equal to the page count.
            return (readByPages(item) || item->data(ReadColumn).toBool()) ? tr("yes") : tr("no");
        case CurrentPage:
            // An unopened comic shows a dash in place of its stored page; CurrentPageRole still
            // gives the number.
            return item->data(HasBeenOpened).toBool() ? item->data(CurrentPage) : QVariant(QStringLiteral("-"));
        case Rating:
            // No text for the rating; its number is given by RatingRole.
            return {};
        case PublicationDate:
            return localizedDate(item->data(PublicationDate));
        case SizeColumn:
            return sizeText(item->data(Hash));
        default:
            return item->data(column);
        }
    }

    switch (role) {
    case NumberRole:
        return item->data(Number);
    case TitleRole:
        // Only a null title falls back to the file name; an empty title that is not null is
        // returned as it is.
        return item->data(Title).isNull() ? item->data(FileName) : item->data(Title);
    case FileNameRole:
        return item->data(FileName);
    case NumPagesRole:
        return item->data(NumPages);
    case IdRole:
        return item->data(Id);
    case ParentIdRole:
    case PathRole:
        return {};
    case HashRole:
        return item->data(Hash);
    case ReadColumnRole:
        return item->data(ReadColumn).toBool();
    case CurrentPageRole:
        return item->data(CurrentPage);
    case RatingRole:
        return item->data(Rating);
    case HasBeenOpenedRole:
        return item->data(HasBeenOpened);
    case CoverPathRole: {
        QUrl url = getCoverUrlPathForComicHash(item->data(Hash).toString());
        // The cover path comes from the hash, so a replaced cover keeps its path. After the first
        // markCoverChanged the address ends in "?revision=1", and an image cache keyed by address
        // sees a new one. Revision 0 means no change was reported, and the address stays plain.
        const qint64 revision = m_coverRevisions.value(item->comicId(), 0);
        if (revision != 0)
            url.setQuery(QStringLiteral("revision=%1").arg(revision));
        return url;
    }
    case PublicationDateRole:
        return localizedDate(item->data(PublicationDate));
    // Number 3 with the title "Dawn" gives "#3 Dawn"; without a number the text starts at the
    // title or, when that is null, at the file name.
    case ReadableTitleRole: {
        QString text;
        if (!item->data(Number).isNull())
            text = QStringLiteral("#") + item->data(Number).toString() + QLatin1Char(' ');
        return text + (item->data(Title).isNull() ? item->data(FileName) : item->data(Title)).toString();
    }
    case AddedRole:
        return item->data(AddedDate);
    case TypeRole:
        return item->data(Type);
    case ShowRecentRole:
        // This role and the next give the same answer for each row; they are settings of the
        // model, not of the comic.
        return m_showRecent;
    case RecentRangeRole:
        // Days turned into seconds, the unit in which queryRecentComics compares the added date: 7
        // days give 604800. The cast comes first, so the product is computed in 64 bits.
        return qint64(m_recentDays) * 86400;
    case SizeRole:
        return sizeText(item->data(Hash));
    case SeriesRole:
        return item->data(Series);
    case VolumeRole:
        return item->data(Volume);
    case StoryArcRole:
        return item->data(StoryArc);
    default:
        return {};
    }
}

QVariant ComicModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::TextAlignmentRole)
            return alignment(section);
        if (role != Qt::DisplayRole)
            return {};
        switch (section) {
        case Number:
            return QStringLiteral("#");
        case Title:
            return tr("Title");
        case FileName:
            return tr("File Name");
        case NumPages:
            return tr("Pages");
        case ReadColumn:
            return tr("Read");
        case CurrentPage:
            return tr("Current Page");
        case Rating:
            return tr("Rating");
        case PublicationDate:
            return tr("Publication Date");
        case Series:
            return tr("Series");
        case Volume:
            return tr("Volume");
        case StoryArc:
            return tr("Story Arc");
        case SizeColumn:
            return tr("Size");
        default:
            return {};
        }
    }
    // Reached for the vertical header only, where the section is a row number: the icon follows
    // the suffix of that row's file.
    if (role == Qt::DecorationRole && section >= 0 && section < m_items.size()) {
        const QString icon = suffixIcon(m_items.at(section)->data(FileName).toString());
        if (!icon.isEmpty())
            return QIcon(icon);
    }
    return {};
}

Qt::ItemFlags ComicModel::flags(const QModelIndex &index) const
{
    if (!itemAt(index))
        return Qt::NoItemFlags;
    // The rating cell can be edited but carries no drag flag, so a drag cannot begin on it; the
    // other cells are the reverse.
    if (index.column() == Rating)
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled;
}

// Delegates refer to roles by these texts, so renaming one breaks them without any compile error.
QHash<int, QByteArray> ComicModel::roleNames() const
{
    return {
        { NumberRole, "number" },
        { TitleRole, "title" },
        { FileNameRole, "file_name" },
        { NumPagesRole, "num_pages" },
        { IdRole, "id" },
        { ParentIdRole, "parent_id" },
        { PathRole, "path" },
        { HashRole, "hash" },
        { ReadColumnRole, "read_column" },
        { CurrentPageRole, "current_page" },
        { RatingRole, "rating" },
        { HasBeenOpenedRole, "has_been_opened" },
        { CoverPathRole, "cover_path" },
        { PublicationDateRole, "date" },
        { ReadableTitleRole, "readable_title" },
        { AddedRole, "added_date" },
        { TypeRole, "type" },
        { ShowRecentRole, "show_recent" },
        { RecentRangeRole, "recent_range" },
        { SizeRole, "size" },
        { SeriesRole, "series" },
        { VolumeRole, "volume" },
        { StoryArcRole, "story_arc" },
    };
}

QUrl ComicModel::getCoverUrlPathForComicHash(const QString &hash) const
{
    return QUrl::fromLocalFile(comicCoverPathInDataFolder(m_libraryDataPath, hash));
}

// ---- Sources ------------------------------------------------------------------------------------

QList<ComicItem *> ComicModel::runSourceQuery(const QString &tail,
                                              const QList<QPair<QString, QVariant>> &bindings) const
{
    // Declared before the query, so that the query is destroyed first and no longer uses the
    // connection when that goes away. A connection or query that fails gives an empty list, the
    // same answer as a source without comics.
    LibraryConnection connection(m_libraryDataPath);
    if (!connection.isOpen())
        return {};
    QSqlQuery query(connection.db());
    query.setForwardOnly(true);
    query.prepare(selectHead + QLatin1Char(' ') + tail);
    for (const auto &binding : bindings)
        query.bindValue(binding.first, binding.second);
    if (!query.exec())
        return {};
    return itemsFromQuery(query);
}

// Common frame of the loads except loadReadingList and setModelData. The old rows are freed inside
// the reset, and the query runs only after the library path is set, because runSourceQuery reads
// it from the member. The callback is used before this returns, which is what lets the callers
// capture by reference.
void ComicModel::resetWith(Mode mode, qulonglong sourceId, bool resorting, const QString &libraryDataPath,
                           const std::function<QList<ComicItem *>()> &query)
{
    m_enableResorting = resorting;
    m_mode = mode;
    m_sourceId = sourceId;
    beginResetModel();
    qDeleteAll(m_items);
    m_items.clear();
    m_libraryDataPath = libraryDataPath;
    replaceItems(query());
    endResetModel();
}

QList<ComicItem *> ComicModel::queryFolderComics(qulonglong folderId, const QString &libraryDataPath, bool *failed)
{
    QList<ComicItem *> items;
    // Failure is assumed first and taken back only after a complete read, so no early return has
    // to report it. The pointer may be null.
    if (failed)
        *failed = true;
    {
        LibraryConnection connection(libraryDataPath);
        if (!connection.isOpen())
            return {};
        QSqlQuery query(connection.db());
        query.setForwardOnly(true);
        query.prepare(selectHead + QStringLiteral(" WHERE c.parentId = :parentId"));
        query.bindValue(QStringLiteral(":parentId"), folderId);
        if (!query.exec()) {
            QLOG_ERROR() << "The comics of folder" << folderId << "could not be read:" << query.lastError().text();
            return {};
        }
        items = itemsFromQuery(query);
        // A step that failed part way leaves the rows read so far.
        if (query.lastError().isValid()) {
            QLOG_ERROR() << "The comics of folder" << folderId << "could not be read:" << query.lastError().text();
            qDeleteAll(items);
            return {};
        }
    }
    if (failed)
        *failed = false;
    // The query has no ORDER BY; the order is made here, after the inner block has released the
    // connection.
    sortByNumberThenFileName(items);
    return items;
}

QList<ComicItem *> ComicModel::queryRecentComics(const QString &libraryDataPath) const
{
    // The added date is compared in seconds since the epoch. With m_recentDays at 7 the limit is
    // this moment a week ago, and a comic added exactly then is left out because the comparison is
    // strict.
    const qint64 limit = QDateTime::currentDateTime().addDays(-m_recentDays).toSecsSinceEpoch();
    LibraryConnection connection(libraryDataPath);
    if (!connection.isOpen())
        return {};
    QSqlQuery query(connection.db());
    query.setForwardOnly(true);
    query.prepare(selectHead + QStringLiteral(" WHERE ci.added > :limit ORDER BY ci.added DESC"));
    query.bindValue(QStringLiteral(":limit"), limit);
    if (!query.exec())
        return {};
    return itemsFromQuery(query);
}

QList<ComicItem *> ComicModel::queryReading(const QString &libraryDataPath) const
{
    LibraryConnection connection(libraryDataPath);
    if (!connection.isOpen())
        return {};
    QSqlQuery query(connection.db());
    query.setForwardOnly(true);
    // Opened and not flagged as read, the last opened first. reload merges this result with
    // laterFirst on LastTimeOpened, so the two orders have to stay alike.
    if (!query.exec(selectHead
                    + QStringLiteral(" WHERE ci.hasBeenOpened = 1 AND ci.read = 0 ORDER BY ci.lastTimeOpened DESC")))
        return {};
    return itemsFromQuery(query);
}

// Gathers the comics of the list itself and then those of its direct sublists, in the sublists'
// order; lists nested deeper are not visited. A comic that belongs to two of these lists appears
// twice. hasChildren is left untouched when the connection cannot be opened, so the caller must
// initialise it.
QList<ComicItem *> ComicModel::queryReadingList(qulonglong readingListId, bool *hasChildren) const
{
    QList<ComicItem *> items;
    LibraryConnection connection(m_libraryDataPath);
    if (!connection.isOpen())
        return {};
    QList<qulonglong> ids { readingListId };
    {
        QSqlQuery children(connection.db());
        children.prepare(QStringLiteral("SELECT id FROM reading_list WHERE parentId = :parentId ORDER BY ordering ASC"));
        children.bindValue(QStringLiteral(":parentId"), readingListId);
        // When the sublists cannot be read, the list is treated as having none.
        if (children.exec()) {
            while (children.next())
                ids.append(children.value(0).toULongLong());
        }
    }
    *hasChildren = ids.size() > 1;
    QSqlQuery query(connection.db());
    query.setForwardOnly(true);
    query.prepare(selectHead
                  + QStringLiteral(" INNER JOIN comic_reading_list crl ON (c.id == crl.comic_id) "
                                   "WHERE crl.reading_list_id = :parentReadingList ORDER BY crl.ordering"));
    // The statement is prepared once and only its list id changes. A list whose query fails adds
    // nothing, and the others are still read.
    for (qulonglong id : std::as_const(ids)) {
        query.bindValue(QStringLiteral(":parentReadingList"), id);
        if (query.exec())
            items.append(itemsFromQuery(query));
    }
    return items;
}

void ComicModel::loadFolder(qulonglong folderId, const QString &libraryDataPath)
{
    // The flag member remembers whether an empty folder view comes from a failed read or from a
    // folder without comics.
    resetWith(Folder, folderId, false, libraryDataPath,
              [&] { return queryFolderComics(folderId, libraryDataPath, &m_folderReadFailed); });
}

void ComicModel::loadFavorites(const QString &libraryDataPath)
{
    resetWith(Favorites, noSourceId, true, libraryDataPath, [&] {
        // Favourites are the default reading list with id 1; isInFavorites and
        // deleteComicsFromFavorites use the same number.
        return runSourceQuery(QStringLiteral("INNER JOIN comic_default_reading_list cdrl ON (c.id == cdrl.comic_id) "
                                             "WHERE cdrl.default_reading_list_id = :parentDefaultListId "
                                             "ORDER BY cdrl.ordering"),
                              { { QStringLiteral(":parentDefaultListId"), 1 } });
    });
}

void ComicModel::loadContinueReading(const QString &libraryDataPath)
{
    resetWith(Reading, noSourceId, false, libraryDataPath, [&] { return queryReading(libraryDataPath); });
}

void ComicModel::loadRecent(const QString &libraryDataPath)
{
    resetWith(Recent, noSourceId, false, libraryDataPath, [&] { return queryRecentComics(libraryDataPath); });
}

void ComicModel::loadLabel(qulonglong labelId, const QString &libraryDataPath)
{
    resetWith(Label, labelId, true, libraryDataPath, [&] {
        return runSourceQuery(QStringLiteral("INNER JOIN comic_label cl ON (c.id == cl.comic_id) "
                                             "WHERE cl.label_id = :parentLabelId ORDER BY cl.ordering"),
                              { { QStringLiteral(":parentLabelId"), labelId } });
    });
}

void ComicModel::loadReadingList(qulonglong readingListId, const QString &libraryDataPath)
{
    // Does the steps of resetWith by hand, because whether the rows may be reordered is known only
    // after the query has run.
    m_mode = ReadingList;
    m_sourceId = readingListId;
    beginResetModel();
    qDeleteAll(m_items);
    m_items.clear();
    m_libraryDataPath = libraryDataPath;
    bool hasChildren = false;
    replaceItems(queryReadingList(readingListId, &hasChildren));
    // With sublists the rows come from several lists, while writeOrdering stores one order for one
    // list id, so dropping to reorder is allowed only for a list without them.
    m_enableResorting = !hasChildren;
    endResetModel();
}

// Takes ownership of the new list and frees the shown items that are not in it. No model signals
// are sent from here, so the call belongs between beginResetModel and endResetModel.
void ComicModel::replaceItems(const QList<ComicItem *> &items)
{
    // An item handed back in the new list stays alive.
    const QSet<ComicItem *> kept(items.cbegin(), items.cend());
    for (ComicItem *item : std::as_const(m_items)) {
        if (!kept.contains(item))
            delete item;
    }
    m_items = items;
}

// Folder, reading and recent rows can be ordered by values they carry, so they are merged and
// views keep their selection. Favourites, labels and reading lists have a stored order that the
// rows do not hold, hence the full load. Search results stay as they are, since no query is kept
// for them.
void ComicModel::reload()
{
    switch (m_mode) {
    case Folder:
    {
        // An unreadable database is no reason to take the shown comics away.
        bool failed = false;
        QList<ComicItem *> items = queryFolderComics(m_sourceId, m_libraryDataPath, &failed);
        if (!failed)
            mergeItems(items, defaultFolderContentSortFunction);
        break;
    }
    case Favorites:
        loadFavorites(m_libraryDataPath);
        break;
    case Reading:
        mergeItems(queryReading(m_libraryDataPath),
                   [](const ComicItem *a, const ComicItem *b) { return laterFirst(a, b, LastTimeOpened); });
        break;
    case Recent:
        mergeItems(queryRecentComics(m_libraryDataPath),
                   [](const ComicItem *a, const ComicItem *b) { return laterFirst(a, b, AddedDate); });
        break;
    case Label:
        loadLabel(m_sourceId, m_libraryDataPath);
        break;
    case ReadingList:
        loadReadingList(m_sourceId, m_libraryDataPath);
        break;
    case SearchResult:
        break;
    }
}

// Turns the shown rows into the new ones with the fewest model signals the walk can find. Both
// lists must be in the order of lessThan. Showing 1, 2, 4 and receiving 1, 3, 4: 1 matches, 2
// sorts before 3 and is removed, 3 is inserted before 4, and 4 matches. The new items are taken
// over: inserted, or deleted after their values were copied.
void ComicModel::mergeItems(const QList<ComicItem *> &newItems, const ComicItemLessThan &lessThan)
{
    int i = 0;
    qsizetype j = 0;
    while (j < newItems.size() && i < m_items.size()) {
        ComicItem *current = m_items.at(i);
        ComicItem *fresh = newItems.at(j);
        // Identity is the comic id, not the values. A comic whose place changed finds no match at
        // its old row and becomes one removal and one insertion.
        if (current->comicId() == fresh->comicId()) {
            if (current->values() != fresh->values()) {
                current->setValues(fresh->values());
                // The whole row: any column may show the change.
                emit dataChanged(index(i, 0), index(i, columnCount() - 1));
            }
            // The shown item stays and the new one goes, so pointers to the shown item remain
            // valid.
            delete fresh;
            ++i;
            ++j;
        } else if (lessThan(current, fresh)) {
            beginRemoveRows({}, i, i);
            // i stays put, because the next row has moved up into this place.
            delete m_items.takeAt(i);
            endRemoveRows();
        } else {
            beginInsertRows({}, i, i);
            m_items.insert(i, fresh);
            endInsertRows();
            ++i;
            ++j;
        }
    }
    // Only one of the two lists can have rows left.
    for (int row = int(m_items.size()) - 1; row >= i; --row) {
        beginRemoveRows({}, row, row);
        delete m_items.takeAt(row);
        endRemoveRows();
    }
    for (; j < newItems.size(); ++j) {
        const int row = int(m_items.size());
        beginInsertRows({}, row, row);
        m_items.append(newItems.at(j));
        endInsertRows();
    }
}

// Takes over the list object as well as its items; a null list simply empties the model. The
// result count is sent after the reset has ended, when receivers already see the new rows.
void ComicModel::setModelData(QList<ComicItem *> *data, const QString &databasePath)
{
    m_enableResorting = false;
    m_mode = SearchResult;
    m_sourceId = noSourceId;
    m_libraryDataPath = databasePath;
    beginResetModel();
    qDeleteAll(m_items);
    m_items.clear();
    if (data)
        m_items = *data;
    endResetModel();
    emit searchNumResults(int(m_items.size()));
    delete data;
}

// ---- Lookups ------------------------------------------------------------------------------------

ComicDB ComicModel::comicAt(const QModelIndex &index) const
{
    const ComicItem *item = itemAt(index);
    if (!item)
        return {};
    LibraryConnection connection(m_libraryDataPath);
    return DBHelper::loadComic(item->comicId(), connection.db());
}

// complete becomes true only when the connection opened and each comic asked for was found.
// Invalid indexes are skipped and do not count against it. A comic that was not found still adds
// an entry, so callers that need real data must look at complete.
QList<ComicDB> ComicModel::comicsAt(const QModelIndexList &indexes, bool *complete) const
{
    QList<ComicDB> comics;
    LibraryConnection connection(m_libraryDataPath);
    bool all = connection.isOpen();
    for (const QModelIndex &index : indexes) {
        if (const ComicItem *item = itemAt(index)) {
            bool found = false;
            comics.append(DBHelper::loadComic(item->comicId(), connection.db(), &found));
            all = all && found;
        }
    }
    if (complete)
        *complete = all;
    return comics;
}

QList<ComicDB> ComicModel::allComics(bool *complete) const
{
    QList<ComicDB> comics;
    LibraryConnection connection(m_libraryDataPath);
    bool all = connection.isOpen();
    // One transaction around the reads, so that the comics are all taken from the same state of
    // the database and no other writer's change falls between two of them. Nothing is written; the
    // commit only ends it.
    connection.db().transaction();
    for (const ComicItem *item : std::as_const(m_items)) {
        bool found = false;
        comics.append(DBHelper::loadComic(item->comicId(), connection.db(), &found));
        all = all && found;
    }
    connection.db().commit();
    if (complete)
        *complete = all;
    return comics;
}

QModelIndex ComicModel::indexForComicId(qulonglong comicId) const
{
    for (int row = 0; row < m_items.size(); ++row) {
        if (m_items.at(row)->comicId() == comicId)
            return index(row, 0);
    }
    return {};
}

// An id that is not shown gives an invalid index in its place, so the result lines up with the
// ids. comicsAt later skips such entries.
QModelIndexList ComicModel::indexesForComicIds(const QList<qulonglong> &comicIds) const
{
    QModelIndexList indexes;
    indexes.reserve(comicIds.size());
    for (qulonglong id : comicIds)
        indexes.append(indexForComicId(id));
    return indexes;
}

// One mark per row, in row order. Read is tested first, so a comic both opened and finished is
// marked as read.
QList<Zimbrel::ZimbrelComicReadStatus> ComicModel::readMarks() const
{
    QList<Zimbrel::ZimbrelComicReadStatus> marks;
    marks.reserve(m_items.size());
    for (const ComicItem *item : std::as_const(m_items)) {
        if (item->data(ReadColumn).toBool() || readByPages(item))
            marks.append(Zimbrel::Read);
        else if (item->data(HasBeenOpened).toBool())
            marks.append(Zimbrel::Opened);
        else
            marks.append(Zimbrel::Unread);
    }
    return marks;
}

QStringList ComicModel::coverPaths(const QString &libraryPath) const
{
    QStringList paths;
    paths.reserve(m_items.size());
    // One folder for every row: a big folder asks for thousands of paths at each show.
    const QDir covers(libraryCoversFolderPath(libraryPath));
    for (const ComicItem *item : std::as_const(m_items))
        paths.append(covers.filePath(item->data(Hash).toString() + QStringLiteral(".jpg")));
    return paths;
}

bool ComicModel::isInFavorites(const QModelIndex &index) const
{
    const ComicItem *item = itemAt(index);
    if (!item)
        return false;
    LibraryConnection connection(m_libraryDataPath);
    QSqlQuery query(connection.db());
    query.prepare(QStringLiteral("SELECT * FROM comic_default_reading_list cl WHERE cl.comic_id = :comic_id "
                                 "AND cl.default_reading_list_id = 1"));
    query.bindValue(QStringLiteral(":comic_id"), item->comicId());
    // A query that fails also answers false.
    return query.exec() && query.next();
}

// ---- Edits --------------------------------------------------------------------------------------

QList<int> ComicModel::validRows(const QModelIndexList &indexes) const
{
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (itemAt(index))
            rows.append(index.row());
    }
    // A selected table row brings one index per column, so rows repeat: 4, 4, 2 becomes 2, 4. The
    // ascending order is relied on by emitChangedRows to find runs and by removeComicRows to
    // delete from the end.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Sends one signal per run of neighbouring rows: 2, 3, 4, 7 gives one for 2 to 4 and one for 7.
// The rows must be ascending and free of repeats, as validRows returns them.
void ComicModel::emitChangedRows(const QList<int> &rows, int firstColumn, int lastColumn, const QList<int> &roles)
{
    qsizetype start = 0;
    while (start < rows.size()) {
        qsizetype end = start;
        while (end + 1 < rows.size() && rows.at(end + 1) == rows.at(end) + 1)
            ++end;
        emit dataChanged(index(rows.at(start), firstColumn), index(rows.at(end), lastColumn), roles);
        start = end + 1;
    }
}

// Loads, changes and stores the comics of the given rows in one transaction; the first failure
// returns before the commit. A callback that returns false skips its comic without failing the
// rest. The model rows are not touched, so the caller updates them after a true result.
bool ComicModel::writeComics(const QList<int> &rows, const std::function<bool(ComicDB &)> &change)
{
    m_lastWriteError.clear();
    LibraryConnection connection(m_libraryDataPath);
    // Prefers the given reason, then the connection's last error, then a fixed sentence, so
    // m_lastWriteError is not empty after a failure. It returns false so that callers can return
    // its result directly.
    const auto fail = [this, &connection](const QString &reason) {
        m_lastWriteError = reason.isEmpty() ? connection.db().lastError().text() : reason;
        if (m_lastWriteError.isEmpty())
            m_lastWriteError = QStringLiteral("The library database refused the change");
        return false;
    };
    QString error;
    if (!connection.begin(&error))
        return fail(error);
    for (int row : rows) {
        bool found = false;
        ComicDB comic = DBHelper::loadComic(m_items.at(row)->comicId(), connection.db(), &found);
        if (!found)
            return fail(QStringLiteral("The comic could not be read from the library database"));
        if (!change(comic))
            continue;
        if (!DBHelper::updateComicInfo(comic.info, connection.db(), &error))
            return fail(error);
    }
    // fail gives false, so the whole expression is true only when the commit succeeded.
    return connection.commit() || fail({});
}

QList<Zimbrel::ZimbrelComicReadStatus> ComicModel::markComicsRead(const QModelIndexList &indexes,
                                                                 Zimbrel::ZimbrelComicReadStatus status)
{
    const QList<int> rows = validRows(indexes);
    const bool written = writeComics(rows, [status](ComicDB &comic) {
        if (status == Zimbrel::Read) {
            comic.info.read = true;
            return true;
        }
        if (status == Zimbrel::Unread) {
            // Unread also forgets the progress: not opened, back at page 1 and no last opening
            // time. Read sets the flag alone and keeps the page.
            comic.info.read = false;
            comic.info.hasBeenOpened = false;
            comic.info.currentPage = 1;
            comic.info.lastTimeOpened = QVariant();
            return true;
        }
        // Any other status, such as Opened, changes nothing and writes nothing.
        return false;
    });
    if (!written) {
        QLOG_ERROR() << "markComicsRead: the library database refused the change";
        // The rows are still as they were, so these are the marks from before the call.
        return readMarks();
    }
    for (int row : rows) {
        ComicItem *item = m_items.at(row);
        if (status == Zimbrel::Read) {
            item->setData(ReadColumn, true);
        } else if (status == Zimbrel::Unread) {
            item->setData(ReadColumn, false);
            item->setData(CurrentPage, 1);
            item->setData(HasBeenOpened, false);
        }
    }
    // The range runs over neighbouring columns from the read flag to the opened flag; the rating
    // lies between them and is covered although it did not change.
    emitChangedRows(rows, ReadColumn, HasBeenOpened, { ReadColumnRole, CurrentPageRole, HasBeenOpenedRole });
    return readMarks();
}

bool ComicModel::changeComicsType(const QModelIndexList &indexes, Zimbrel::FileType type)
{
    const QList<int> rows = validRows(indexes);
    if (!writeComics(rows, [type](ComicDB &comic) {
            comic.info.type = QVariant::fromValue(type);
            return true;
        })) {
        QLOG_ERROR() << "changeComicsType: the library database refused the change";
        return false;
    }
    // The row keeps the plain number, while the comic record above gets the enum value.
    for (int row : rows)
        m_items.at(row)->setData(Type, static_cast<int>(type));
    emitChangedRows(rows, Type, Type, { TypeRole });
    return true;
}

qulonglong ComicModel::renumberComics(const QModelIndexList &indexes, int firstNumber)
{
    // Not validRows, because its sorting would lose the order of the indexes, which decides the
    // numbers: rows 5 and 2 from number 10 give 10 to row 5 and 11 to row 2. Pass one index per
    // row; a repeated row uses up a number and keeps its last one.
    QList<int> rows;
    for (const QModelIndex &index : indexes) {
        if (itemAt(index))
            rows.append(index.row());
    }
    if (rows.isEmpty())
        return 0;
    const qulonglong firstId = m_items.at(rows.first())->comicId();
    QHash<qulonglong, int> numbers;
    for (int k = 0; k < rows.size(); ++k)
        numbers.insert(m_items.at(rows.at(k))->comicId(), firstNumber + k);
    if (!writeComics(rows, [&numbers](ComicDB &comic) {
            // Looked up by id, since the callback gets the comic and not its place in the list.
            comic.info.number = numbers.value(comic.id);
            comic.info.edited = true;
            return true;
        })) {
        QLOG_ERROR() << "renumberComics: the library database refused the change";
    }
    // The id is returned after a failed write too, so it is no sign of success; m_lastWriteError
    // tells the difference. The shown rows keep their old numbers until the next load or reload.
    return firstId;
}

// Copies progress that is already known into the shown row and writes nothing to the database. The
// comic counts as opened whatever its own flag says. A comic that is not shown is ignored.
void ComicModel::refreshComicItem(const ComicDB &comic)
{
    const QModelIndex found = indexForComicId(comic.id);
    if (!found.isValid())
        return;
    ComicItem *item = m_items.at(found.row());
    item->setData(ReadColumn, comic.info.read);
    item->setData(CurrentPage, comic.info.currentPage);
    item->setData(HasBeenOpened, true);
    emit dataChanged(index(found.row(), ReadColumn), index(found.row(), HasBeenOpened),
                     { ReadColumnRole, CurrentPageRole, HasBeenOpenedRole });
}

void ComicModel::updateRating(int rating, const QModelIndex &mi)
{
    if (!itemAt(mi))
        return;
    if (!writeComics({ mi.row() }, [rating](ComicDB &comic) {
            comic.info.rating = rating;
            return true;
        })) {
        QLOG_ERROR() << "updateRating: the library database refused the change";
        return;
    }
    // Reached only after the commit, so the view does not show a rating the database refused.
    m_items.at(mi.row())->setData(Rating, rating);
    emit dataChanged(mi, mi);
}

bool ComicModel::clearComicRating(const QModelIndex &index)
{
    ComicItem *item = itemAt(index);
    if (!item)
        return false;
    bool written = false;
    if (!m_transactionConnection.isEmpty()) {
        // Inside an open transaction: a connection of its own would wait for that transaction's
        // write lock until it gives up.
        QSqlDatabase db = QSqlDatabase::database(m_transactionConnection, false);
        bool found = false;
        ComicDB comic = DBHelper::loadComic(item->comicId(), db, &found);
        comic.info.rating = 0;
        // The record is stored only if it was really loaded. In this branch the change becomes
        // final when finishTransaction commits.
        written = found && DBHelper::updateComicInfo(comic.info, db);
    } else {
        written = writeComics({ index.row() }, [](ComicDB &comic) {
            comic.info.rating = 0;
            return true;
        });
    }
    if (!written) {
        QLOG_ERROR() << "clearComicRating: the library database refused the change";
        return false;
    }
    m_items.at(index.row())->setData(Rating, 0);
    emit dataChanged(index, index);
    return true;
}

void ComicModel::markCoverChanged(const ComicDB &comic)
{
    const QModelIndex found = indexForComicId(comic.id);
    if (!found.isValid())
        return;
    // A missing entry starts at 0, so the first change gives revision 1, which data adds to the
    // cover address. The counter is kept by comic id and so outlives a reload of the rows.
    ++m_coverRevisions[comic.id];
    emit dataChanged(index(found.row(), 0), index(found.row(), columnCount() - 1), { CoverPathRole });
}

// Does nothing when a transaction is already open. On any failure the member name stays empty,
// which clearComicRating and finishTransaction read as no transaction.
void ComicModel::startTransaction()
{
    if (!m_transactionConnection.isEmpty())
        return;
    // A name of its own: the other operations open and remove the thread's usual connection
    // to this library while the transaction is still open.
    const QString name = DataBaseManagement::connectionName(QDir(m_libraryDataPath).filePath(
                             QString::fromLatin1(DataBaseManagement::kDatabaseFileName)))
        + QStringLiteral("-comicmodel-transaction");
    {
        LibraryConnection source(m_libraryDataPath);
        if (!source.isOpen())
            return;
        // The clone takes over the settings of the usual connection but not its open state, hence
        // the open call below.
        QSqlDatabase db = QSqlDatabase::cloneDatabase(source.db(), name);
        if (!db.open()) {
            // The handle has to let go of the connection before removeDatabase, here and in the
            // failure branch below.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return;
        }
        // SQLite keeps this setting per connection, so the clone does not inherit it, and ignores
        // a change to it inside a transaction, so it has to come before the begin.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        if (!DataBaseManagement::beginWriteTransaction(db)) {
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name);
            return;
        }
    }
    // Set last, so that a name in the member means the transaction has really begun.
    m_transactionConnection = name;
}

void ComicModel::finishTransaction()
{
    if (m_transactionConnection.isEmpty())
        return;
    bool committed = false;
    {
        QSqlDatabase db = QSqlDatabase::database(m_transactionConnection, false);
        // The result is kept beyond the block, because the connection must be removed and the
        // member cleared before reload opens connections again.
        committed = db.commit();
        if (!committed) {
            QLOG_ERROR() << "finishTransaction: the deletions could not be committed" << db.lastError().text();
            db.rollback();
        }
    }
    QSqlDatabase::removeDatabase(m_transactionConnection);
    m_transactionConnection.clear();
    // The rows are gone but the comics are not: show what the database holds.
    if (!committed)
        reload();
}

// Deletes all the comics or reports failure: the first refused deletion returns before the commit.
// An empty list succeeds without opening the database. The rows of a model are not changed here.
bool ComicModel::deleteComicsFromLibrary(const QList<qulonglong> &comicIds, const QString &libraryDataPath)
{
    if (comicIds.isEmpty())
        return true;
    LibraryConnection connection(libraryDataPath);
    if (!connection.begin())
        return false;
    {
        QSqlQuery query(connection.db());
        query.prepare(QStringLiteral("DELETE FROM comic WHERE id = :id"));
        for (const qulonglong id : comicIds) {
            query.bindValue(QStringLiteral(":id"), id);
            if (!query.exec()) {
                QLOG_ERROR() << "deleteComicsFromLibrary: the comic could not be deleted" << id
                             << query.lastError().text();
                return false;
            }
        }
    }
    return connection.commit();
}

void ComicModel::addComicsToFavorites(const QList<qulonglong> &comicIds)
{
    // Going through the indexes means that only comics shown in this model are added; other ids
    // are dropped on the way.
    addIndexesToFavorites(indexesForComicIds(comicIds));
}

void ComicModel::addIndexesToFavorites(const QModelIndexList &indexes)
{
    const QList<ComicDB> comics = comicsAt(indexes);
    if (comics.isEmpty())
        return;
    bool ok = false;
    {
        // The block closes the connection before favoritesChanged is sent, as receivers may open
        // the library themselves.
        LibraryConnection connection(m_libraryDataPath);
        ok = connection.isOpen() && DBHelper::insertComicsInFavorites(comics, connection.db());
    }
    if (!ok) {
        QLOG_ERROR() << "addIndexesToFavorites: the library database refused the change";
        return;
    }
    QList<qulonglong> ids;
    for (const ComicDB &comic : comics)
        ids.append(comic.id);
    emit favoritesChanged(ids);
}

void ComicModel::addComicsToLabel(const QList<qulonglong> &comicIds, qulonglong labelId)
{
    addIndexesToLabel(indexesForComicIds(comicIds), labelId);
}

void ComicModel::addIndexesToLabel(const QModelIndexList &indexes, qulonglong labelId)
{
    const QList<ComicDB> comics = comicsAt(indexes);
    if (comics.isEmpty())
        return;
    LibraryConnection connection(m_libraryDataPath);
    // A refusal is only logged; the caller is not told.
    if (!connection.isOpen() || !DBHelper::insertComicsInLabel(comics, labelId, connection.db()))
        QLOG_ERROR() << "addIndexesToLabel: the library database refused the change";
}

void ComicModel::addComicsToReadingList(const QList<qulonglong> &comicIds, qulonglong readingListId)
{
    const QList<ComicDB> comics = comicsAt(indexesForComicIds(comicIds));
    if (comics.isEmpty())
        return;
    LibraryConnection connection(m_libraryDataPath);
    if (!connection.isOpen() || !DBHelper::insertComicsInReadingList(comics, readingListId, connection.db()))
        QLOG_ERROR() << "addComicsToReadingList: the library database refused the change";
}

void ComicModel::deleteComicsFromFavorites(const QModelIndexList &indexes)
{
    const QList<int> rows = validRows(indexes);
    // The ids are collected up front, because the signal needs them and the rows may be gone by
    // the end.
    QList<qulonglong> ids;
    for (int row : rows)
        ids.append(m_items.at(row)->comicId());
    if (ids.isEmpty())
        return;
    bool ok = false;
    {
        LibraryConnection connection(m_libraryDataPath);
        if (connection.begin()) {
            QLOG_DEBUG() << "deleteComicsFromFavorites----------------------------------";
            ok = true;
            {
                QSqlQuery query(connection.db());
                query.prepare(QStringLiteral("DELETE FROM comic_default_reading_list WHERE comic_id = :comic_id "
                                             "AND default_reading_list_id = 1"));
                for (qulonglong id : std::as_const(ids)) {
                    query.bindValue(QStringLiteral(":comic_id"), id);
                    if (!query.exec()) {
                        ok = false;
                        break;
                    }
                }
            }
            // One refused deletion skips the commit for the whole selection.
            ok = ok && connection.commit();
        }
    }
    if (!ok) {
        QLOG_ERROR() << "deleteComicsFromFavorites: the library database refused the change";
        return;
    }
    emit favoritesChanged(ids);
    // Elsewhere the comics remain part of the shown source, so their rows stay.
    if (m_mode == Favorites)
        removeComicRows(indexes);
}

void ComicModel::deleteComicsFromReading(const QModelIndexList &indexes)
{
    const QList<int> rows = validRows(indexes);
    if (rows.isEmpty())
        return;
    bool ok = false;
    {
        LibraryConnection connection(m_libraryDataPath);
        if (connection.begin()) {
            QLOG_DEBUG() << "deleteComicsFromReading----------------------------------";
            ok = true;
            for (int row : rows) {
                bool found = false;
                ComicDB comic = DBHelper::loadComic(m_items.at(row)->comicId(), connection.db(), &found);
                // Page 1, the first page: at page 0 a comic without a page count would compare
                // as read to its end.
                comic.info.hasBeenOpened = false;
                comic.info.currentPage = 1;
                // found is tested after the fields were set, which does no harm because only the
                // local copy was changed until then. The read flag is left as it is.
                if (!found || !DBHelper::updateComicInfo(comic.info, connection.db())) {
                    ok = false;
                    break;
                }
            }
            ok = ok && connection.commit();
        }
    }
    if (!ok) {
        QLOG_ERROR() << "deleteComicsFromReading: the library database refused the change";
        return;
    }
    if (m_mode == Reading)
        removeComicRows(indexes);
}

// Removes rows from the model only; the database must already have been changed. Working from the
// last row up keeps the remaining row numbers right. isEmpty tells listeners when the last row has
// gone.
void ComicModel::removeComicRows(const QModelIndexList &indexes)
{
    const QList<int> rows = validRows(indexes);
    if (rows.isEmpty())
        return;
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        beginRemoveRows({}, *it, *it);
        delete m_items.takeAt(*it);
        endRemoveRows();
    }
    if (m_items.isEmpty())
        emit isEmpty();
}

// ---- Drag and drop ------------------------------------------------------------------------------

QStringList ComicModel::mimeTypes() const
{
    QLOG_DEBUG() << "mimeTypes";
    return { QString::fromLatin1(comicsIdsMimeType) };
}

QMimeData *ComicModel::mimeData(const QModelIndexList &indexes) const
{
    QList<qulonglong> ids;
    for (const QModelIndex &index : indexes) {
        // One id per index, so dragging a whole table row repeats its id; dropMimeData removes the
        // repeats.
        const qulonglong id = data(index, IdRole).toULongLong();
        QLOG_DEBUG() << "dragging : " << id;
        ids.append(id);
    }
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << ids;
    auto *mime = new QMimeData();
    mime->setData(QString::fromLatin1(comicsIdsMimeType), bytes);
    return mime;
}

bool ComicModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int, const QModelIndex &) const
{
    // Drops are accepted only for sources with a stored order. Position and action are not looked
    // at; dropMimeData checks the position itself.
    return m_enableResorting && data && data->hasFormat(QString::fromLatin1(comicsIdsMimeType));
}

// Takes the ids of all rows in their final order, not only the moved ones. Sources without an
// order of their own answer false, which makes dropMimeData give up.
bool ComicModel::writeOrdering(const QList<qulonglong> &ids) const
{
    LibraryConnection connection(m_libraryDataPath);
    if (!connection.isOpen())
        return false;
    switch (m_mode) {
    case Favorites:
        return DBHelper::setFavoritesOrdering(ids, connection.db());
    case Label:
        return DBHelper::setLabelComicsOrdering(m_sourceId, ids, connection.db());
    case ReadingList:
        return DBHelper::setReadingListComicsOrdering(m_sourceId, ids, connection.db());
    default:
        return false;
    }
}

bool ComicModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                              const QModelIndex &parent)
{
    QLOG_TRACE() << ">>>>>>>>>>>>>>dropMimeData ComicModel<<<<<<<<<<<<<<<<<" << parent << row << "," << column;
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    // A drag of whole table rows carries each id once per column.
    QList<qulonglong> ids;
    for (qulonglong id : comicIdsFromMimeData(data)) {
        if (!ids.contains(id))
            ids.append(id);
    }
    if (ids.isEmpty())
        return false;

    const int count = int(m_items.size());
    // A row of -1, which Qt passes when the drop is not between two rows, means the end of the
    // list. destination is the gap before that row, so the row count is allowed.
    const int destination = (row < 0 || row > count) ? count : row;

    // Everything is checked, and the new order stored, before the first row moves.
    QList<int> collected;
    for (qulonglong id : ids) {
        for (int r = 0; r < count; ++r) {
            if (m_items.at(r)->comicId() == id && !collected.contains(r)) {
                collected.append(r);
                break;
            }
        }
    }
    // An id that is not in the model, for instance from another window, refuses the whole drop.
    if (collected.size() < ids.size())
        return false;
    QList<int> sortedCollected = collected;
    std::sort(sortedCollected.begin(), sortedCollected.end());
    // A gap directly before one of the dragged rows is refused as well.
    if (sortedCollected.contains(destination))
        return false;

    // Plan the moves on a copy: the dragged rows end up together at the drop position in the
    // order of the data. Each planned move is one that beginMoveRows accepts.
    struct Move {
        int from;
        int to;
    };
    QList<Move> moves;
    QList<int> plan; // old row numbers in their current order
    for (int r = 0; r < count; ++r)
        plan.append(r);
    // Dragging B and E of A B C D E to gap 3: B moves from 1 to 3 and the plan is 0, 2, 1, 3, 4; E
    // then moves from 4 to 3, giving 0, 2, 1, 4, 3, or A C B E D.
    int target = destination;
    for (int oldRow : std::as_const(collected)) {
        const int i = int(plan.indexOf(oldRow));
        if (i != target) {
            // A row that already ends at the gap needs no move, and beginMoveRows would refuse
            // one.
            if (i + 1 != target) {
                moves.append({ i, target });
                // The target is counted before the row is taken out. Once a row from above is
                // gone, the later places drop by one, hence target - 1.
                plan.move(i, i > target ? target : target - 1);
            }
            // A row from below fills the gap's place, so the next one goes after it. A row from
            // above leaves the gap at the same number.
            if (target < i)
                ++target;
        }
    }
    // The old rows in their new order, as the rows will stand: the dragged ones in the order
    // of the data, which is not always ascending.
    QLOG_TRACE() << "resorted" << plan;
    QList<qulonglong> orderedIds;
    for (int oldRow : std::as_const(plan))
        orderedIds.append(m_items.at(oldRow)->comicId());
    if (!writeOrdering(orderedIds)) {
        QLOG_ERROR() << "dropMimeData: the new order could not be stored";
        return false;
    }

    for (const Move &move : std::as_const(moves)) {
        const bool accepted = beginMoveRows({}, move.from, move.from, {}, move.to);
        Q_ASSERT(accepted);
        if (!accepted)
            return false;
        // The same conversion as in the plan, so the items end in the order that was stored.
        m_items.move(move.from, move.from > move.to ? move.to : move.to - 1);
        endMoveRows();
    }

    // Entry k of the plan is the old number of the row that now stands at k.
    emit resortedIndexes(plan);
    const int lowest = sortedCollected.first();
    // Row 1 dropped at gap 3 ends at 2, because its own place closed behind it; row 4 dropped at
    // gap 1 ends at 1.
    const int selected = lowest < destination ? std::max(destination - 1, 0) : std::max(destination, 0);
    emit newSelectedIndex(index(selected, 0));
    return true;
}
