// Per-library access for the servers: each call opens the library named by its registry id on the
// calling thread and removes that connection before it returns.
#include "dbhelper.h"

#include "databasemanagement.h"
#include "naturalorder.h"
#include "qslog.h"
#include "zimbrellibraries.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlRecord>

#include <limits>
#include <optional>

namespace {

// Owns the calling thread's connection to one library for the length of a call. Declare every
// query after it, so that the queries are gone before the connection is removed.
class LibraryConnection
{
public:
    // The delegated-to constructor. With an empty path, db stays a default QSqlDatabase whose
    // isOpen() is false, so the callers' isOpen() check covers an unknown library and a failed
    // open alike.
    explicit LibraryConnection(const QString &libraryPath)
        : path(libraryPath)
    {
        // An unknown library must not fall back to a folder relative to the working directory.
        if (!libraryPath.isEmpty())
            db = DataBaseManagement::loadDatabase(libraryDataFolderPath(libraryPath));
    }
    // Looks the path up in the registry and hands it on, so an id for which getPath gives an empty
    // string ends as a closed connection, not as an error.
    explicit LibraryConnection(int libraryId)
        : LibraryConnection(ZimbrelLibraries().getPath(libraryId))
    {
    }
    // Runs on each way out of a call, including the early returns taken when the library did not
    // open.
    ~LibraryConnection() { DataBaseManagement::removeConnection(db); }
    // A copy would remove the same connection a second time when it is destroyed.
    LibraryConnection(const LibraryConnection &) = delete;
    LibraryConnection &operator=(const LibraryConnection &) = delete;

    // The path as the registry holds it, not the data folder derived from it for opening;
    // getLibraryInfo reports this value to its caller.
    QString path;
    QSqlDatabase db;
};

// Scans the registry and takes the first entry with this uuid. Without a match the result is an
// empty string, which LibraryConnection turns into a closed database.
QString libraryPathForUuid(const QUuid &uuid)
{
    // A named object, so that it lives for the whole loop even if getLibraries() refers into it.
    const ZimbrelLibraries libraries;
    for (const LibraryEntry &entry : libraries.getLibraries()) {
        if (entry.uuid == uuid)
            return entry.path;
    }
    return {};
}

// The order is a contract with shortComicFromQuery, which reads by position 0 to 9. Statements
// using it must name the tables c and ci, and may add columns of their own only after the last
// one.
const QString kShortComicColumns = QStringLiteral(
    "c.id, c.parentId, c.fileName, ci.title, ci.currentPage, ci.numPages, ci.hash, ci.read, ci.coverSizeRatio, ci.number");

// A comic of a list as the servers show it: only the fields a list line needs.
ComicDB shortComicFromQuery(const QSqlQuery &query)
{
    // The query must already stand on a row, and its first ten columns must be those of
    // kShortComicColumns, in that order.
    ComicDB comic;
    comic.id = query.value(0).toULongLong();
    comic.parentId = query.value(1).toULongLong();
    comic.name = query.value(2).toString();
    // A NULL title stays a null variant, so a comic without a title can be told from one whose
    // title is an empty text.
    const QVariant title = query.value(3);
    comic.info.title = title.isNull() ? QVariant() : QVariant(title.toString());
    comic.info.currentPage = query.value(4).toInt();
    // Converting NULL directly would give 0, which looks like a known page count.
    const QVariant numPages = query.value(5);
    comic.info.numPages = numPages.isNull() ? QVariant() : QVariant(numPages.toInt());
    comic.info.hash = query.value(6).toString();
    comic.info.read = query.value(7).toBool();
    const QVariant ratio = query.value(8);
    comic.info.coverSizeRatio = ratio.isNull() ? QVariant() : QVariant(ratio.toDouble());
    comic.info.number = query.value(9);
    return comic;
}

// Runs one prepared statement and collects its rows in the order the statement gives. With a
// parentId, each comic carries that id in place of its folder's, so comics shown in a list point
// back to the list. A failed query gives an empty list, just as a list without comics does.
QList<ComicDB> shortComics(QSqlDatabase &db, const QString &statement, const QString &keyName, const QVariant &key,
                           const std::optional<qulonglong> &parentId)
{
    QList<ComicDB> list;
    QSqlQuery query(db);
    // Must be set before the statement is executed. The rows are read once from first to last, so
    // the driver need not keep them for going back.
    query.setForwardOnly(true);
    query.prepare(statement);
    // getReading has no placeholder in its statement and passes an empty name.
    if (!keyName.isEmpty())
        query.bindValue(keyName, key);
    // A statement that failed to prepare fails here too, so this one check covers both.
    if (!query.exec())
        return list;
    while (query.next()) {
        ComicDB comic = shortComicFromQuery(query);
        if (parentId)
            comic.parentId = *parentId;
        list.append(comic);
    }
    return list;
}

// Turns a stored or received time into a number that can be compared. A missing or unreadable
// value becomes 0 and so counts as older than any real time.
quint64 timestamp(const QVariant &value)
{
    bool ok = false;
    const quint64 number = value.toULongLong(&ok);
    return ok ? number : 0;
}

} // namespace

// An empty list can mean that the library did not open as well as that the folder has no
// subfolders. The items are returned as raw pointers and nothing here deletes them, so they are
// the caller's to release.
QList<LibraryItem *> DBHelper::getSubfolders(int libraryId, qulonglong folderId)
{
    LibraryConnection library(libraryId);
    if (!library.db.isOpen())
        return {};
    return getFoldersFromParent(folderId, library.db, false);
}

// The counterpart of getSubfolders for comics, with the same meaning of an empty list and the same
// raw pointers handed to the caller.
QList<LibraryItem *> DBHelper::getFolderComics(int libraryId, qulonglong folderId)
{
    LibraryConnection library(libraryId);
    if (!library.db.isOpen())
        return {};
    return getComicsFromParent(folderId, library.db, false);
}

Folder DBHelper::getFolder(int libraryId, qulonglong folderId)
{
    LibraryConnection library(libraryId);
    if (!library.db.isOpen())
        return {};
    Folder folder;
    QSqlQuery query(library.db);
    query.prepare(QStringLiteral("SELECT * FROM folder WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), folderId);
    // A failed query leaves the folder as default-constructed, and that is what the caller
    // receives.
    if (query.exec())
        readFolderFromQuery(folder, query);
    // Copied after the read, so that both flags agree in the result whether or not the query
    // succeeded.
    folder.knownParent = folder.knownId;
    return folder;
}

ComicDB DBHelper::getComic(int libraryId, qulonglong comicId)
{
    LibraryConnection library(libraryId);
    // Unlike the other getters this one does not return a bare default: the requested id is kept,
    // so the caller can still match the answer to its question.
    if (!library.db.isOpen()) {
        ComicDB missing;
        missing.id = comicId;
        return missing;
    }
    // loadComic needs somewhere to report whether the row exists. The flag is not passed on, so
    // callers get whatever comic loadComic returns.
    bool found = false;
    return loadComic(comicId, library.db, found);
}

// Takes the id of the folder, not of a comic, so the comic whose siblings are wanted is not left
// out here. The order comes from getSortedComicsFromParent.
QList<ComicDB> DBHelper::getSiblings(int libraryId, qulonglong folderId)
{
    LibraryConnection library(libraryId);
    if (!library.db.isOpen())
        return {};
    return getSortedComicsFromParent(folderId, library.db);
}

// The name comes from the registry, so no library database is opened for it.
QString DBHelper::getLibraryName(int libraryId)
{
    return ZimbrelLibraries().getName(libraryId);
}

QList<ComicDB> DBHelper::getLabelComics(int libraryId, qulonglong labelId)
{
    LibraryConnection library(libraryId);
    if (!library.db.isOpen())
        return {};
    // labelId goes in twice: first as the key bound to the statement, then as the parent id each
    // returned comic will carry. The inner join leaves out comics that have no comic_info row.
    return shortComics(library.db,
                       QStringLiteral("SELECT ") + kShortComicColumns
                           + QStringLiteral(" FROM comic c INNER JOIN comic_info ci ON (c.comicInfoId = ci.id) "
                                            "INNER JOIN comic_label cl ON (c.id = cl.comic_id) "
                                            "WHERE cl.label_id = :label_id ORDER BY cl.ordering"),
                       QStringLiteral(":label_id"), labelId, labelId);
}

QList<ComicDB> DBHelper::getFavorites(int libraryId)
{
    LibraryConnection library(libraryId);
    if (!library.db.isOpen())
        return {};
    // The favourites are the default reading list with id 1, the same number that the insert and
    // ordering functions for favourites use. It also becomes the parent id of each comic.
    return shortComics(library.db,
                       QStringLiteral("SELECT ") + kShortComicColumns
                           + QStringLiteral(" FROM comic c INNER JOIN comic_info ci ON (c.comicInfoId = ci.id) "
                                            "INNER JOIN comic_default_reading_list cdrl ON (c.id = cdrl.comic_id) "
                                            "WHERE cdrl.default_reading_list_id = :list_id ORDER BY cdrl.ordering"),
                       QStringLiteral(":list_id"), 1, qulonglong(1));
}

QList<ComicDB> DBHelper::getReading(int libraryId)
{
    LibraryConnection library(libraryId);
    if (!library.db.isOpen())
        return {};
    // Selects comics that were opened but not finished, latest first. updateReadingProgress writes
    // the three columns used here, so saving progress moves a comic to the front, and marking it
    // read takes it out. No parent id is given, so the comics keep their folder's.
    return shortComics(library.db,
                       QStringLiteral("SELECT ") + kShortComicColumns
                           + QStringLiteral(" FROM comic c INNER JOIN comic_info ci ON (c.comicInfoId = ci.id) "
                                            "WHERE ci.hasBeenOpened = 1 AND ci.read = 0 "
                                            "ORDER BY ci.lastTimeOpened DESC"),
                       {}, {}, std::nullopt);
}

namespace {

// Reads id, name and ordering of every row of `sql`, inserting each summary before the first one
// for which `insertBefore(existing, summary)` holds.
template<typename InsertBefore>
QList<ListSummary> readListSummaries(int libraryId, const QString &sql, InsertBefore insertBefore)
{
    LibraryConnection library(libraryId);
    if (!library.db.isOpen())
        return {};
    QList<ListSummary> list;
    QSqlQuery query(library.db);
    query.setForwardOnly(true);
    if (!query.exec(sql))
        return list;
    // The statements select all columns, so positions are looked up by name, once for the whole
    // result instead of once for each row.
    const QSqlRecord record = query.record();
    const int idIndex = record.indexOf(QStringLiteral("id"));
    const int nameIndex = record.indexOf(QStringLiteral("name"));
    const int orderingIndex = record.indexOf(QStringLiteral("ordering"));
    while (query.next()) {
        // The braces fill the members in declaration order, so the name has to come first, then
        // the id, then the ordering.
        ListSummary summary { query.value(nameIndex).toString(), query.value(idIndex).toLongLong(),
                              query.value(orderingIndex).toInt() };
        // Insertion sort over the summaries gathered so far. If the predicate holds for none of
        // them, or the list is still empty, find_if gives end() and the summary is appended. The
        // scan is linear for each row, which suits short lists.
        auto position = std::find_if(list.begin(), list.end(),
                                     [&](const ListSummary &other) { return insertBefore(other, summary); });
        list.insert(position, summary);
    }
    return list;
}

} // namespace

// Returns the top-level lists only, those with a NULL parent. SQL compares names character by
// character, so "List 10" sorts below "List 2"; the insertion step puts the rows into the order of
// naturalLessThan instead.
QList<ListSummary> DBHelper::getReadingLists(int libraryId)
{
    // Before the first summary whose name is not less than this one.
    return readListSummaries(libraryId,
                             QStringLiteral("SELECT * FROM reading_list WHERE parentId IS NULL ORDER BY name DESC"),
                             [](const ListSummary &other, const ListSummary &summary) {
                                 // Equal names also satisfy this, so of two lists with the same
                                 // name the row read later ends up in front.
                                 return !naturalLessThan(other.name, summary.name);
                             });
}

// Sorts by ordering first and by name within one ordering. If rows "Box 10" and "Box 2" arrive
// with the same ordering and naturalLessThan puts "Box 2" first, "Box 2" is inserted before the
// row already there.
QList<ListSummary> DBHelper::getLabels(int libraryId)
{
    return readListSummaries(libraryId, QStringLiteral("SELECT * FROM label ORDER BY ordering,name"),
                             [](const ListSummary &other, const ListSummary &summary) {
                                 // Summaries with a lower ordering are passed over and the first
                                 // with a higher one stops the search, so names are compared only
                                 // between equals.
                                 if (other.ordering != summary.ordering)
                                     return other.ordering >= summary.ordering;
                                 return !naturalLessThan(other.name, summary.name);
                             });
}

// Joins the comics of a reading list with those of its direct sublists. Deeper levels are not
// followed, and a comic that belongs to both the list and a sublist appears once for each.
QList<ComicDB> DBHelper::getReadingListFullContent(int libraryId, qulonglong readingListId, bool fullInfo)
{
    LibraryConnection library(libraryId);
    if (!library.db.isOpen())
        return {};
    QList<ComicDB> list;

    // The list itself comes first, so its own comics precede those of the sublists, which follow
    // in their stored order.
    QList<qulonglong> listIds { readingListId };
    {
        QSqlQuery sublists(library.db);
        sublists.prepare(QStringLiteral("SELECT id FROM reading_list WHERE parentId = :parentId ORDER BY ordering ASC"));
        sublists.bindValue(QStringLiteral(":parentId"), readingListId);
        // If the sublists cannot be read, the result still holds the list's own comics.
        if (sublists.exec()) {
            while (sublists.next())
                listIds.append(sublists.value(0).toULongLong());
        }
    }

    // Shared by both statements below. It begins with a space because it is appended directly to a
    // column list.
    const QString joins = QStringLiteral(" FROM comic c INNER JOIN comic_info ci ON (c.comicInfoId = ci.id) "
                                         "INNER JOIN comic_reading_list crl ON (c.id = crl.comic_id) "
                                         "WHERE crl.reading_list_id = :reading_list_id ORDER BY crl.ordering");
    for (qulonglong listId : std::as_const(listIds)) {
        if (!fullInfo) {
            QSqlQuery query(library.db);
            query.setForwardOnly(true);
            // The path comes after the ten short columns, which gives it position 10 in the read
            // below.
            query.prepare(QStringLiteral("SELECT ") + kShortComicColumns + QStringLiteral(", c.path") + joins);
            query.bindValue(QStringLiteral(":reading_list_id"), listId);
            // A list whose query fails is skipped; the others still contribute their comics.
            if (!query.exec())
                continue;
            while (query.next()) {
                ComicDB comic = shortComicFromQuery(query);
                comic.path = query.value(10).toString();
                list.append(comic);
            }
            continue;
        }
        QSqlQuery query(library.db);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT c.*, ci.*") + joins);
        query.bindValue(QStringLiteral(":reading_list_id"), listId);
        if (!query.exec())
            continue;
        const QSqlRecord record = query.record();
        const int idIndex = record.indexOf(QStringLiteral("id")); // the comic's: its columns come first
        const int parentIndex = record.indexOf(QStringLiteral("parentId"));
        const int nameIndex = record.indexOf(QStringLiteral("fileName"));
        const int pathIndex = record.indexOf(QStringLiteral("path"));
        // Both tables have an id column, and a search for "id" finds the comic's. comicInfoId
        // equals ci.id through the join, so it names the information row without that ambiguity.
        const ComicInfoColumns columns(record, QStringLiteral("comicInfoId"));
        while (query.next()) {
            ComicDB comic;
            comic.id = query.value(idIndex).toULongLong();
            comic.parentId = query.value(parentIndex).toULongLong();
            comic.name = query.value(nameIndex).toString();
            comic.path = query.value(pathIndex).toString();
            comic.info = columns.read(query);
            list.append(comic);
        }
    }
    return list;
}

// Reports failure for an id out of range, a library that does not open, and whatever
// updateComicInfo itself rejects. info is passed on by non-const reference, so the callee is able
// to change it.
bool DBHelper::updateComicInfoInLibrary(qulonglong libraryId, ComicInfo &info)
{
    // Checked before the cast, which would otherwise wrap: 4294967297 would become 1 and the write
    // would go to another library.
    if (libraryId > qulonglong(std::numeric_limits<int>::max()))
        return false;
    LibraryConnection library(static_cast<int>(libraryId));
    if (!library.db.isOpen())
        return false;
    return updateComicInfo(info, library.db);
}

// Writes only the fields that reading changes, for the comic_info row with info.id. That is the id
// of the information row, not of the comic.
bool DBHelper::updateReadingProgress(const ComicInfo &info, QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE comic_info SET read = :read, currentPage = :currentPage, "
                                 "hasBeenOpened = :hasBeenOpened, rating = :rating, lastTimeOpened = :lastTimeOpened "
                                 "WHERE id = :id"));
    query.bindValue(QStringLiteral(":read"), info.read ? 1 : 0);
    query.bindValue(QStringLiteral(":currentPage"), info.currentPage);
    query.bindValue(QStringLiteral(":hasBeenOpened"), info.hasBeenOpened ? 1 : 0);
    query.bindValue(QStringLiteral(":rating"), info.rating);
    // The time of this call is stored, in seconds; info.lastTimeOpened is not used.
    query.bindValue(QStringLiteral(":lastTimeOpened"), QDateTime::currentSecsSinceEpoch());
    query.bindValue(QStringLiteral(":id"), info.id);
    // An UPDATE that matches no row still executes successfully, so the row count is needed to
    // notice an unknown id. In that case the logged error text is empty.
    if (!query.exec() || query.numRowsAffected() < 1) {
        QLOG_ERROR() << "updateReadingProgress: nothing written for comic information" << info.id
                     << query.lastError().text();
        return false;
    }
    return true;
}

bool DBHelper::updateProgress(int libraryId, const ComicInfo &info)
{
    LibraryConnection library(libraryId);
    if (!library.db.isOpen())
        return false;
    bool found = false;
    // Here info.id is a comic's id. The loaded comic.info carries the id of the information row,
    // which is why the update below is given comic.info and not info.
    ComicDB comic = loadComic(info.id, library.db, found);
    if (!found)
        return false;
    // Only the page is taken from the caller. Rating and the rest come from the stored row, so
    // updateReadingProgress writes them back unchanged.
    comic.info.currentPage = info.currentPage;
    if (info.currentPage > 0)
        comic.info.hasBeenOpened = true;
    // Page 20 of 20 sets read, while page 19 leaves it as stored, so going back never clears it.
    // The null test matters because an unknown page count converts to 0 and would match page 0.
    if (!comic.info.numPages.isNull() && info.currentPage == comic.info.numPages.toInt())
        comic.info.read = true;
    return updateReadingProgress(comic.info, library.db);
}

// Marks a comic as opened without moving its page: only the id is used from info. The shared
// update also renews lastTimeOpened, which brings an unfinished comic to the front of getReading.
bool DBHelper::setComicAsReading(int libraryId, const ComicInfo &info)
{
    LibraryConnection library(libraryId);
    if (!library.db.isOpen())
        return false;
    bool found = false;
    ComicDB comic = loadComic(info.id, library.db, found);
    if (!found)
        return false;
    comic.info.hasBeenOpened = true;
    // A comic already stored at its last page becomes read, so it does not show up in getReading.
    if (!comic.info.numPages.isNull() && comic.info.currentPage == comic.info.numPages.toInt())
        comic.info.read = true;
    return updateReadingProgress(comic.info, library.db);
}

bool DBHelper::updateImageFilters(int libraryId, const ComicInfo &info)
{
    LibraryConnection library(libraryId);
    if (!library.db.isOpen())
        return false;
    bool found = false;
    const ComicDB comic = loadComic(info.id, library.db, found);
    if (!found)
        return false;
    const quint64 stored = timestamp(comic.info.lastTimeImageFiltersSet);
    const quint64 given = timestamp(info.lastTimeImageFiltersSet);
    // The newest filters win. With 100 stored, a given 100 or 90 writes nothing and still counts
    // as success, since the database is already up to date. A missing given time is 0 and
    // therefore never overwrites.
    if (stored >= given)
        return true;

    QSqlQuery query(library.db);
    query.prepare(QStringLiteral("UPDATE comic_info SET lastTimeImageFiltersSet = :lastTimeImageFiltersSet, "
                                 "imageFiltersJson = :imageFiltersJson WHERE id = :id"));
    query.bindValue(QStringLiteral(":lastTimeImageFiltersSet"), given);
    query.bindValue(QStringLiteral(":imageFiltersJson"), info.imageFiltersJson);
    // The id of the information row from the loaded comic; info.id is the comic's and would
    // address a different row.
    query.bindValue(QStringLiteral(":id"), comic.info.id);
    if (!query.exec() || query.numRowsAffected() < 1) {
        QLOG_ERROR() << "Error updating image filters for comic ID:" << info.id << query.lastError().databaseText()
                     << query.lastError().text();
        return false;
    }
    return true;
}

QVariantMap DBHelper::getLibraryInfo(const QUuid &libraryUuid)
{
    QVariantMap result;
    // For an unknown uuid the path is empty and the database closed, so the map still has all its
    // keys, with an empty path and null counts.
    LibraryConnection library(libraryPathForUuid(libraryUuid));
    result.insert(QStringLiteral("path"), library.path);

    // A null variant means that the count could not be made, which keeps it distinct from a real
    // 0.
    const auto count = [&library](const QString &statement) -> QVariant {
        if (!library.db.isOpen())
            return {};
        QSqlQuery query(library.db);
        if (query.exec(statement) && query.next())
            return query.value(0).toLongLong();
        return {};
    };
    // The row with id 1 is not counted, so a library whose folder table holds just that row
    // reports 0.
    result.insert(QStringLiteral("folderCount"), count(QStringLiteral("SELECT count(*) FROM folder WHERE id <> 1")));
    result.insert(QStringLiteral("comicCount"), count(QStringLiteral("SELECT count(*) FROM comic")));
    result.insert(QStringLiteral("readComicCount"),
                  count(QStringLiteral("SELECT count(*) FROM comic c INNER JOIN comic_info ci "
                                       "ON (c.comicInfoId = ci.id) WHERE ci.read = 1")));
    return result;
}

QString DBHelper::getLibraryInfoHtml(const QUuid &libraryUuid)
{
    // Counts that could not be made are null variants, and toString() makes them empty text: the
    // heading then stands without a number.
    const QVariantMap info = getLibraryInfo(libraryUuid);
    QString html;
    // The path is the user's folder name: text in the markup, never markup itself.
    html += QStringLiteral("<b>Library path</b>:<br/>") + info.value(QStringLiteral("path")).toString().toHtmlEscaped()
        + QStringLiteral("<br/><br/>");
    html += QStringLiteral("<b>Number of folders</b>:<br/>") + info.value(QStringLiteral("folderCount")).toString()
        + QStringLiteral("<br/><br/>");
    html += QStringLiteral("<b>Number of comics</b>:<br/>") + info.value(QStringLiteral("comicCount")).toString()
        + QStringLiteral("<br/><br/>");
    html += QStringLiteral("<b>Number of read comics</b>:<br/>")
        + info.value(QStringLiteral("readComicCount")).toString() + QStringLiteral("<br/><br/>");
    return html;
}
