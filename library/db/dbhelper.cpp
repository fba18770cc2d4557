/*
 * Translates between the library's SQLite tables and the Folder, ComicDB and ComicInfo objects. A
 * comic is spread over two tables: its comic row points through comicInfoId to a comic_info row
 * that is looked up by hash, so several comics can share metadata. Folder rows are converted by
 * fillFolderFromRecord, metadata rows by ComicInfoColumns, which finds the column positions once
 * and reuses them. Methods that touch the database work on the caller's connection, and only
 * updateComicsInfo opens its own and runs a transaction. A row that is not found gives a mostly
 * default object rather than an error.
 */
#include "dbhelper.h"

#include "databasemanagement.h"
#include "naturalorder.h"
#include "qslog.h"
#include "search/searchfunctions.h"

#include <QDateTime>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

namespace {

// A value that does not convert to a number falls back to Comic. A number is cast as it stands.
Zimbrel::FileType fileTypeFromVariant(const QVariant &value)
{
    bool ok = false;
    const int type = value.toInt(&ok);
    return ok ? static_cast<Zimbrel::FileType>(type) : Zimbrel::FileType::Comic;
}

// Expects a record of SELECT * on folder. QSqlRecord::value gives an invalid variant for a missing
// column, which ends up here as 0, false or an empty string.
void fillFolderFromRecord(Folder &folder, const QSqlRecord &record)
{
    folder.id = record.value(QStringLiteral("id")).toULongLong();
    folder.parentId = record.value(QStringLiteral("parentId")).toULongLong();
    folder.name = record.value(QStringLiteral("name")).toString();
    folder.path = record.value(QStringLiteral("path")).toString();
    folder.knownId = true;
    folder.finished = record.value(QStringLiteral("finished")).toBool();
    folder.completed = record.value(QStringLiteral("completed")).toBool();
    // NULL keeps the object's own default instead of turning into 0, which would read as a folder
    // known to be empty.
    const QVariant numChildren = record.value(QStringLiteral("numChildren"));
    if (!numChildren.isNull())
        folder.numChildren = numChildren.toInt();
    folder.firstChildHash = record.value(QStringLiteral("firstChildHash")).toString();
    folder.customImage = record.value(QStringLiteral("customImage")).toString();
    folder.type = fileTypeFromVariant(record.value(QStringLiteral("type")));
    folder.added = record.value(QStringLiteral("added")).toLongLong();
    folder.updated = record.value(QStringLiteral("updated")).toLongLong();
}

// A row of a folder listing of `parentId`.
Folder listedFolder(const QSqlRecord &record, qulonglong parentId)
{
    Folder folder(record.value(QStringLiteral("id")).toULongLong(), parentId,
        record.value(QStringLiteral("name")).toString(), record.value(QStringLiteral("path")).toString());
    fillFolderFromRecord(folder, record);
    // Set again because fillFolderFromRecord has just overwritten it with the record's value.
    folder.parentId = parentId;
    folder.knownParent = true;
    return folder;
}

// A text column as the driver reads it: the connection's own conversion to UTF-16, or, for the
// ASCII texts nearly every name and hash is, the same characters taken as they are.
QString columnText(sqlite3_stmt *statement, int column)
{
    const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    if (!utf8)
        return QString();
    // The byte count belongs to the UTF-8 form and must be read before sqlite3_column_text16
    // below, which converts the value and makes the utf8 pointer invalid.
    const int size = sqlite3_column_bytes(statement, column);
    // Bytes below 0x80 mean the same in UTF-8 and Latin-1, so "cover01.cbz" is taken directly as
    // 11 characters. A single "é", two bytes above that limit, sends the whole text through the
    // UTF-16 conversion. An empty text passes this test and gives an empty string, while NULL gave
    // a null one above.
    if (std::all_of(utf8, utf8 + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(utf8, size);
    const void *text = sqlite3_column_text16(statement, column);
    if (!text)
        return QString();
    return QString(
        static_cast<const QChar *>(text), sqlite3_column_bytes16(statement, column) / int(sizeof(QChar)));
}

// A column as the driver's variant of it: integers as 64-bit numbers, reals as doubles, NULL as a
// null value, blobs as bytes, text as text.
QVariant columnValue(sqlite3_stmt *statement, int column)
{
    // Goes by the type of this row's value, which in SQLite can differ from the declared column
    // type. It has to be asked before the text calls, because a conversion leaves its result
    // undefined.
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(statement, column));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
            sqlite3_column_bytes(statement, column)));
    default:
        return QVariant(columnText(statement, column));
    }
}

} // namespace

// Column positions of a metadata row, looked up once per result set instead of once per value.
DBHelper::ComicInfoColumns::ComicInfoColumns(const QSqlRecord &record, const QString &idColumnName)
{
    const auto at = [&record](const char *name) { return record.indexOf(QLatin1String(name)); };
    hash = at("hash");
    // The caller names the id column because it differs by query. A plain comic_info row uses
    // "id", but in a join with comic that name finds the comic's id, and "comicInfoId" has to be
    // used.
    id = record.indexOf(idColumnName);
    readFlag = at("read");
    edited = at("edited");
    hasBeenOpened = at("hasBeenOpened");
    currentPage = at("currentPage");
    bookmark1 = at("bookmark1");
    bookmark2 = at("bookmark2");
    bookmark3 = at("bookmark3");
    brightness = at("brightness");
    contrast = at("contrast");
    gamma = at("gamma");
    rating = at("rating");
    for (int i = 0; i < kNullableCount; ++i)
        nullable[i] = at(kNullableNames[i]);
}

// The query must stand on a row and have the same columns as the record given to the constructor,
// since the stored positions are not checked again.
ComicInfo DBHelper::ComicInfoColumns::read(const QSqlQuery &query) const
{
    // A column missing from the result set reads as a null value, as QSqlRecord::value does.
    const auto value = [&query](int index) { return index < 0 ? QVariant() : query.value(index); };

    ComicInfo info;
    info.hash = value(hash).toString();
    info.id = value(id).toULongLong();
    info.read = value(readFlag).toBool();
    info.edited = value(edited).toBool();
    info.hasBeenOpened = value(hasBeenOpened).toBool();
    info.currentPage = value(currentPage).toInt();
    info.bookmark1 = value(bookmark1).toInt();
    info.bookmark2 = value(bookmark2).toInt();
    info.bookmark3 = value(bookmark3).toInt();
    info.brightness = value(brightness).toInt();
    info.contrast = value(contrast).toInt();
    info.gamma = value(gamma).toInt();
    info.rating = value(rating).toInt();

    // Entry i receives the column kNullableNames[i], for example info.number and "number" at index
    // 3. Both lists need the same order and length: an entry added to just one of them shifts all
    // later fields into wrong columns. The fields stay variants, so NULL remains distinguishable
    // from 0 or an empty text.
    QVariant *const fields[kNullableCount] = {
        &info.title, &info.numPages, &info.coverPage, &info.number, &info.isBis, &info.count, &info.volume,
        &info.storyArc, &info.arcNumber, &info.arcCount, &info.genere, &info.writer, &info.penciller, &info.inker,
        &info.colorist, &info.letterer, &info.coverArtist, &info.date, &info.publisher, &info.format, &info.color,
        &info.ageRating, &info.synopsis, &info.characters, &info.notes, &info.comicVineID, &info.lastTimeOpened,
        &info.coverSizeRatio, &info.originalCoverSize, &info.added, &info.type, &info.editor, &info.imprint,
        &info.teams, &info.locations, &info.series, &info.alternateSeries, &info.alternateNumber,
        &info.alternateCount, &info.languageISO, &info.seriesGroup, &info.mainCharacterOrTeam, &info.review,
        &info.tags, &info.imageFiltersJson, &info.lastTimeImageFiltersSet, &info.lastTimeCoverSet,
        &info.usesExternalCover, &info.lastTimeMetadataSet,
    };
    for (int i = 0; i < kNullableCount; ++i)
        *fields[i] = value(nullable[i]);
    // The exception among these fields: NULL becomes a plain false.
    info.usesExternalCover = info.usesExternalCover.toBool();

    // Set without looking at the values, so read() may be called only after a row was fetched.
    // loadComicByHash and insertComic decide by this flag whether metadata has to be created.
    info.existOnDb = true;
    return info;
}

// Order and count must match the fields array in read(). The names are those of the table,
// including the spelling "genere", which the UPDATE statement in updateComicInfo uses as well.
const char *const DBHelper::ComicInfoColumns::kNullableNames[DBHelper::ComicInfoColumns::kNullableCount] = {
    "title", "numPages", "coverPage", "number", "isBis", "count", "volume", "storyArc", "arcNumber", "arcCount",
    "genere", "writer", "penciller", "inker", "colorist", "letterer", "coverArtist", "date", "publisher", "format",
    "color", "ageRating", "synopsis", "characters", "notes", "comicVineID", "lastTimeOpened", "coverSizeRatio",
    "originalCoverSize", "added", "type", "editor", "imprint", "teams", "locations", "series", "alternateSeries",
    "alternateNumber", "alternateCount", "languageISO", "seriesGroup", "mainCharacterOrTeam", "review", "tags",
    "imageFiltersJson", "lastTimeImageFiltersSet", "lastTimeCoverSet", "usesExternalCover", "lastTimeMetadataSet",
};

// For an unknown id or a failed query the folder keeps the requested id and parentId 0, so the id
// alone does not show that it exists. insertComic relies on that 0 to end its way up the tree.
Folder DBHelper::loadFolder(qulonglong folderId, QSqlDatabase &db)
{
    Folder folder;
    folder.id = folderId;
    folder.parentId = 0;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT * FROM folder WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), folderId);
    if (query.exec())
        readFolderFromQuery(folder, query);
    return folder;
}

// Takes the first match. If there is none, only parentId is filled in.
Folder DBHelper::loadFolderByName(const QString &name, qulonglong parentId, QSqlDatabase &db)
{
    Folder folder;
    folder.parentId = parentId;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT * FROM folder WHERE parentId = :parentId AND name = :name"));
    query.bindValue(QStringLiteral(":parentId"), parentId);
    query.bindValue(QStringLiteral(":name"), name);
    if (query.exec())
        readFolderFromQuery(folder, query);
    return folder;
}

// Moves the query on to its next row itself, so it is meant for one that was just executed.
// Without a row the folder is left as the caller prepared it.
void DBHelper::readFolderFromQuery(Folder &folder, QSqlQuery &query)
{
    if (query.next())
        fillFolderFromRecord(folder, query.record());
}

// The folders are created with new and handed to the caller, who has to delete them. Id 1 is the
// root and is never listed as a child. A failed query gives an empty list.
QList<LibraryItem *> DBHelper::getFoldersFromParent(qulonglong parentId, QSqlDatabase &db, bool sorted)
{
    QList<LibraryItem *> list;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT * FROM folder WHERE parentId = :parentId AND id <> 1"));
    query.bindValue(QStringLiteral(":parentId"), parentId);
    if (!query.exec())
        return list;

    while (query.next()) {
        auto *folder = new Folder(listedFolder(query.record(), parentId));
        if (!sorted) {
            list.append(folder);
            continue;
        }
        // After the last folder whose name is not greater: ascending, equal names keep their order.
        auto position = std::upper_bound(list.begin(), list.end(), folder,
                                         [](const LibraryItem *a, const LibraryItem *b) {
                                             return naturalLessThan(a->name, b->name);
                                         });
        // upper_bound points behind equal names: a second "B" added to A, B, C goes to index 2,
        // right after the first.
        list.insert(position, folder);
    }
    return list;
}

// Reads the whole tree with one query instead of one per folder. A folder without subfolders has
// no entry in the result, so a lookup must allow for a missing key.
QHash<qulonglong, QList<Folder>> DBHelper::getFoldersByParent(QSqlDatabase &db)
{
    QHash<qulonglong, QList<Folder>> folders;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    // In id order, the order in which a listing of one parent returns its rows.
    if (!query.exec(QStringLiteral("SELECT * FROM folder WHERE id <> 1 ORDER BY id")))
        return folders;
    while (query.next()) {
        const QSqlRecord record = query.record();
        const qulonglong parentId = record.value(QStringLiteral("parentId")).toULongLong();
        folders[parentId].append(listedFolder(record, parentId));
    }
    // The rows arrive in id order and the sort is stable, so folders with equal names stay in id
    // order.
    for (QList<Folder> &list : folders) {
        std::stable_sort(list.begin(), list.end(),
            [](const Folder &a, const Folder &b) { return naturalLessThan(a.name, b.name); });
    }
    return folders;
}

// Walks the tree with a stack, so a folder comes before its descendants and the last child is
// visited first. If 5 has the children 6 and 7, and 7 has the child 8, the result is 5, 7, 8, 6.
// The topId is part of the result even when the map does not know it.
QList<qulonglong> DBHelper::folderSubtree(const QHash<qulonglong, QList<Folder>> &folders, qulonglong topId)
{
    QList<qulonglong> ids;
    QSet<qulonglong> seen;
    QList<qulonglong> pending { topId };
    while (!pending.isEmpty()) {
        const qulonglong id = pending.takeLast();
        // A damaged tree whose parents loop must not make this endless.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        ids.append(id);
        if (const auto children = folders.constFind(id); children != folders.cend()) {
            for (const Folder &child : *children)
                pending.append(child.id);
        }
    }
    return ids;
}

// An empty folderIds means no filter, so all comics are returned, not none. Within each parent
// they are in id order. The inner join leaves out a comic whose comic_info row is missing.
QHash<qulonglong, QList<ListedComic>> DBHelper::getListedComicsByParent(
    QSqlDatabase &db, const QList<qulonglong> &folderIds, bool withAdded)
{
    QHash<qulonglong, QList<ListedComic>> comics;
    QString where;
    if (!folderIds.isEmpty()) {
        // Folder ids, written as numbers.
        QStringList ids;
        // The ids 4 and 9 give " WHERE c.parentId IN (4,9)". Being part of the text, they do not
        // count towards SQLite's limit on bound parameters.
        ids.reserve(folderIds.size());
        for (const qulonglong id : folderIds)
            ids.append(QString::number(id));
        where = QStringLiteral(" WHERE c.parentId IN (%1)").arg(ids.join(QLatin1Char(',')));
    }
    // Read on the driver's own connection, row by row: the driver would turn every value of every
    // row into a variant of a cached row first, most of what an unchanged library update costs.
    sqlite3 *connection = SearchFunctions::connectionHandle(db);
    if (!connection)
        return comics;
    const QByteArray sql
        = QStringLiteral("SELECT c.id, c.parentId, c.fileName, c.comicInfoId, ci.hash%1 "
                         "FROM comic c INNER JOIN comic_info ci ON (c.comicInfoId = ci.id)%2 ORDER BY c.id")
              .arg(withAdded ? QStringLiteral(", ci.added") : QString(), where)
              .toUtf8();
    sqlite3_stmt *statement = nullptr;
    // On an error SQLite sets the statement to null, and finalizing null does nothing.
    if (sqlite3_prepare_v2(connection, sql.constData(), int(sql.size()), &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return comics;
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // The numbers follow the SELECT list: 0 id, 1 parentId, 2 fileName, 3 comicInfoId, 4 hash.
        // Column 5 exists only with withAdded and must not be read otherwise.
        comics[qulonglong(sqlite3_column_int64(statement, 1))].append(
            { qulonglong(sqlite3_column_int64(statement, 0)), columnText(statement, 2),
                qulonglong(sqlite3_column_int64(statement, 3)), columnText(statement, 4),
                withAdded ? columnValue(statement, 5) : QVariant() });
    }
    // This statement is outside the driver's care. Left open, it could hold a read lock and keep
    // the connection from closing.
    sqlite3_finalize(statement);
    return comics;
}

// Works in two passes: the first collects the comics with their hashes, the second replaces each
// info with the full metadata found by that hash. The comics are created with new and belong to
// the caller.
QList<LibraryItem *> DBHelper::getComicsFromParent(qulonglong parentId, QSqlDatabase &db, bool sorted)
{
    QList<LibraryItem *> list;
    {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(QStringLiteral("SELECT c.id, c.parentId, c.fileName, c.path, ci.hash "
                                     "FROM comic c INNER JOIN comic_info ci ON (c.comicInfoId = ci.id) "
                                     "WHERE c.parentId = :parentId"));
        query.bindValue(QStringLiteral(":parentId"), parentId);
        if (!query.exec())
            return list;
        while (query.next()) {
            auto *comic = new ComicDB;
            comic->id = query.value(0).toULongLong();
            comic->parentId = query.value(1).toULongLong();
            comic->name = query.value(2).toString();
            comic->path = query.value(3).toString();
            comic->info.hash = query.value(4).toString();
            list.append(comic);
        }
    }
    {
        // Still one metadata query per comic, but prepared once.
        QSqlQuery info(db);
        info.setForwardOnly(true);
        info.prepare(QStringLiteral("SELECT * FROM comic_info WHERE hash = :hash"));
        // Filled at the first row found, as the columns are taken from an executed query. The
        // later executions of the same statement return the same columns.
        std::optional<ComicInfoColumns> columns;
        for (LibraryItem *item : std::as_const(list)) {
            auto *comic = static_cast<ComicDB *>(item);
            info.bindValue(QStringLiteral(":hash"), comic->info.hash);
            if (!info.exec() || !info.next()) {
                // Resets everything, including the hash from the first pass, so no half filled
                // metadata remains.
                comic->info = ComicInfo();
                continue;
            }
            if (!columns)
                columns.emplace(info.record(), QStringLiteral("id"));
            comic->info = columns->read(info);
            // Ends this execution but keeps the statement prepared for the next hash.
            info.finish();
        }
    }
    if (sorted) {
        // Compares names by the rules of the user's locale, without the comic's number that
        // getSortedComicsFromParent takes into account. Equal names have no fixed order.
        std::sort(list.begin(), list.end(), [](const LibraryItem *a, const LibraryItem *b) {
            return QString::localeAwareCompare(a->name, b->name) < 0;
        });
    }
    return list;
}

// Fetches comics and metadata with a single join and returns them by value, so nothing has to be
// deleted by the caller.
QList<ComicDB> DBHelper::getSortedComicsFromParent(qulonglong parentId, QSqlDatabase &db)
{
    QList<ComicDB> list;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT * FROM comic c INNER JOIN comic_info ci ON (c.comicInfoId = ci.id) "
                                 "WHERE c.parentId = :parentId"));
    query.bindValue(QStringLiteral(":parentId"), parentId);
    if (!query.exec())
        return list;

    // The columns are known as soon as the query was executed, so the positions are looked up once
    // before the first row.
    const QSqlRecord record = query.record();
    const int idIndex = record.indexOf(QStringLiteral("id")); // the comic's: comic comes first in the join
    const int nameIndex = record.indexOf(QStringLiteral("fileName"));
    const int pathIndex = record.indexOf(QStringLiteral("path"));
    // The "id" of this join is the comic's, so the id of the metadata is taken from the comic's
    // reference to it.
    const ComicInfoColumns columns(record, QStringLiteral("comicInfoId"));
    while (query.next()) {
        ComicDB comic;
        comic.id = query.value(idIndex).toULongLong();
        comic.parentId = parentId;
        comic.name = query.value(nameIndex).toString();
        comic.path = query.value(pathIndex).toString();
        comic.info = columns.read(query);
        list.append(comic);
    }

    std::sort(list.begin(), list.end(), [](const ComicDB &a, const ComicDB &b) {
        return numberThenTitleLessThan(a.info.number, a.name, b.info.number, b.name);
    });
    return list;
}

// Found turns true only at the very end. When the comic does not exist, the returned object
// carries just the requested id.
ComicDB DBHelper::loadComic(qulonglong comicId, QSqlDatabase &db, bool &found)
{
    ComicDB comic;
    comic.id = comicId;
    found = false;
    QString hash;
    {
        // The block ends this query before loadComicInfo starts its own on the same connection.
        QSqlQuery query(db);
        query.prepare(QStringLiteral("SELECT c.id, c.parentId, c.fileName, c.path, ci.hash "
                                     "FROM comic c INNER JOIN comic_info ci ON (c.comicInfoId = ci.id) "
                                     "WHERE c.id = :id"));
        query.bindValue(QStringLiteral(":id"), comicId);
        if (!query.exec() || !query.next())
            return comic;
        comic.parentId = query.value(1).toULongLong();
        comic.name = query.value(2).toString();
        comic.path = query.value(3).toString();
        hash = query.value(4).toString();
    }
    comic.info = loadComicInfo(hash, db);
    found = true;
    return comic;
}

ComicDB DBHelper::loadComic(qulonglong comicId, QSqlDatabase &db, bool *found)
{
    bool exists = false;
    // Passing the bool itself selects the overload with the reference. Passing its address would
    // make this function call itself without end.
    ComicDB comic = loadComic(comicId, db, exists);
    if (found)
        *found = exists;
    return comic;
}

ComicDB DBHelper::loadComicByHash(const QString &fileName, const QString &path, const QString &hash, QSqlDatabase &db)
{
    return ComicInfoReader(db).loadComicByHash(fileName, path, hash);
}

// Prepares the statement anew on each call. For many hashes, keep one ComicInfoReader and ask it
// repeatedly.
ComicInfo DBHelper::loadComicInfo(const QString &hash, QSqlDatabase &db)
{
    return ComicInfoReader(db).loadComicInfo(hash);
}

// The statement is prepared once and serves the whole life of the reader, so the connection has to
// stay open for that long.
DBHelper::ComicInfoReader::ComicInfoReader(QSqlDatabase &db)
    : m_query(db)
{
    m_query.setForwardOnly(true);
    m_query.prepare(QStringLiteral("SELECT * FROM comic_info WHERE hash = :hash"));
}

// An unknown hash or a failed query gives a default ComicInfo, which callers recognise by
// existOnDb.
ComicInfo DBHelper::ComicInfoReader::loadComicInfo(const QString &hash)
{
    ComicInfo info;
    m_query.bindValue(QStringLiteral(":hash"), hash);
    if (m_query.exec() && m_query.next()) {
        // Every execution returns the same columns.
        if (!m_columns)
            m_columns.emplace(m_query.record(), QStringLiteral("id"));
        info = m_columns->read(m_query);
    }
    // Resets the statement so that it does not keep a read lock between calls. The preparation and
    // the stored column positions remain.
    m_query.finish();
    return info;
}

// Does not look at the comic table: name and path are taken over from the arguments, and id and
// parentId are not set. For an unknown hash it starts new metadata with that hash and cover page
// 1, which insertComic then stores because existOnDb is false.
ComicDB DBHelper::ComicInfoReader::loadComicByHash(
    const QString &fileName, const QString &path, const QString &hash)
{
    ComicDB comic;
    comic.name = fileName;
    comic.path = path;
    comic.info = loadComicInfo(hash);
    comic.infoExisted = comic.info.existOnDb;
    if (!comic.info.existOnDb) {
        comic.info.hash = hash;
        comic.info.coverPage = 1;
    }
    return comic;
}

// Looks up all column positions on each call, which suits a single row. For a loop, build
// ComicInfoColumns once and call read() per row. The query must already stand on a row.
ComicInfo DBHelper::getComicInfoFromQuery(QSqlQuery &query, const QString &idColumnName)
{
    return ComicInfoColumns(query.record(), idColumnName).read(query);
}

// Returns the new id, or 0 on failure, and does not store it in the folder, so the caller has to
// do that. The added time is written to the object as well. Columns not named here get the
// defaults of the table.
qulonglong DBHelper::insertFolder(Folder &folder, QSqlDatabase &db)
{
    folder.added = QDateTime::currentSecsSinceEpoch();
    QSqlQuery query(db);
    query.prepare(QStringLiteral("INSERT INTO folder (parentId, name, path, added, type) "
                                 "VALUES (:parentId, :name, :path, :added, :type)"));
    query.bindValue(QStringLiteral(":parentId"), folder.parentId);
    query.bindValue(QStringLiteral(":name"), folder.name);
    query.bindValue(QStringLiteral(":path"), folder.path);
    query.bindValue(QStringLiteral(":added"), folder.added);
    query.bindValue(QStringLiteral(":type"), static_cast<int>(folder.type));
    if (!query.exec())
        return 0;
    return query.lastInsertId().toULongLong();
}

qulonglong DBHelper::insertComic(ComicDB &comic, QSqlDatabase &db, bool writeAllInfo)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    if (comic.info.existOnDb) {
        comic.infoExisted = true;
    } else {
        QSqlQuery info(db);
        info.prepare(QStringLiteral("INSERT INTO comic_info (hash, numPages, coverSizeRatio, originalCoverSize, added, type) "
                                    "VALUES (:hash, :numPages, :coverSizeRatio, :originalCoverSize, :added, :type)"));
        info.bindValue(QStringLiteral(":hash"), comic.info.hash);
        info.bindValue(QStringLiteral(":numPages"), comic.info.numPages);
        info.bindValue(QStringLiteral(":coverSizeRatio"), comic.info.coverSizeRatio);
        info.bindValue(QStringLiteral(":originalCoverSize"), comic.info.originalCoverSize);
        info.bindValue(QStringLiteral(":added"), now);
        info.bindValue(QStringLiteral(":type"), comic.info.type.toInt());
        // The id must be set before the calls below: updateComicInfo finds its row by it, and the
        // comic row refers to it.
        comic.info.id = info.exec() ? info.lastInsertId().toULongLong() : 0;
        // Also needed in the object, because updateComicInfo writes the added column from there
        // and would otherwise replace the time just stored.
        comic.info.added = now;
        comic.infoExisted = false;
        // The INSERT covers six columns. Everything else the caller has set, such as the title or
        // the cover page, is stored only with writeAllInfo.
        if (writeAllInfo)
            updateComicInfo(comic.info, db);
    }

    qulonglong comicId = 0;
    {
        QSqlQuery insert(db);
        insert.prepare(QStringLiteral("INSERT INTO comic (parentId, comicInfoId, fileName, path) "
                                      "VALUES (:parentId, :comicInfoId, :fileName, :path)"));
        insert.bindValue(QStringLiteral(":parentId"), comic.parentId);
        insert.bindValue(QStringLiteral(":comicInfoId"), comic.info.id);
        insert.bindValue(QStringLiteral(":fileName"), comic.name);
        insert.bindValue(QStringLiteral(":path"), comic.path);
        if (insert.exec())
            comicId = insert.lastInsertId().toULongLong();
    }

    // The root is never stamped. A damaged tree whose parents loop must not hang the scanner.
    QSet<qulonglong> visited;
    QSqlQuery stamp(db);
    stamp.prepare(QStringLiteral("UPDATE folder SET updated = :updated WHERE id = :id"));
    // Climbs from the comic's folder to the root. For a comic in folder 12, whose parent is 5,
    // whose parent is 1, it stamps 12 and 5 and stops at 1. A folder that cannot be loaded reports
    // parent 0, which ends the loop too.
    for (qulonglong folderId = comic.parentId; folderId != 1 && folderId != 0 && !visited.contains(folderId);) {
        visited.insert(folderId);
        stamp.bindValue(QStringLiteral(":updated"), now);
        stamp.bindValue(QStringLiteral(":id"), folderId);
        stamp.exec();
        folderId = loadFolder(folderId, db).parentId;
    }

    return comicId;
}

// Overwrites all the listed columns from the object, so pass a folder that was loaded completely,
// or the unset fields replace stored values. An id without a row gives false.
bool DBHelper::updateFolder(const Folder &folder, QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("UPDATE folder SET parentId = :parentId, name = :name, path = :path, "
                                 "finished = :finished, completed = :completed, numChildren = :numChildren, "
                                 "firstChildHash = :firstChildHash, customImage = :customImage, type = :type, "
                                 "added = :added, updated = :updated WHERE id = :id"));
    query.bindValue(QStringLiteral(":parentId"), folder.parentId);
    query.bindValue(QStringLiteral(":name"), folder.name);
    query.bindValue(QStringLiteral(":path"), folder.path);
    query.bindValue(QStringLiteral(":finished"), folder.finished ? 1 : 0);
    query.bindValue(QStringLiteral(":completed"), folder.completed ? 1 : 0);
    query.bindValue(QStringLiteral(":numChildren"), folder.numChildren);
    query.bindValue(QStringLiteral(":firstChildHash"), folder.firstChildHash);
    query.bindValue(QStringLiteral(":customImage"), folder.customImage);
    query.bindValue(QStringLiteral(":type"), static_cast<int>(folder.type));
    query.bindValue(QStringLiteral(":added"), folder.added);
    query.bindValue(QStringLiteral(":updated"), folder.updated);
    query.bindValue(QStringLiteral(":id"), folder.id);
    return query.exec() && query.numRowsAffected() > 0;
}

// A null pointer gives false without an error being logged.
bool DBHelper::updateComicInfo(ComicInfo *info, QSqlDatabase &db)
{
    return info && updateComicInfo(*info, db);
}

// Writes the metadata columns except hash, which stays as inserted. As in updateFolder, the object
// has to be loaded completely first. The row is chosen by info.id alone.
bool DBHelper::updateComicInfo(ComicInfo &info, QSqlDatabase &db, QString *error)
{
    // The flag is only raised here, never taken back: with 24 pages, current page 24 marks the
    // comic as read, and paging back later leaves it so. The change is also visible in the
    // caller's object.
    if (!info.read)
        info.read = info.numPages.toInt() == info.currentPage;

    QSqlQuery query(db);
    // Preparing reads the schema: a database another program holds refuses already here.
    const bool prepared = query.prepare(QStringLiteral(
        "UPDATE comic_info SET "
        "title = :title, coverPage = :coverPage, numPages = :numPages, number = :number, isBis = :isBis, "
        "count = :count, volume = :volume, storyArc = :storyArc, arcNumber = :arcNumber, arcCount = :arcCount, "
        "genere = :genere, writer = :writer, penciller = :penciller, inker = :inker, colorist = :colorist, "
        "letterer = :letterer, coverArtist = :coverArtist, date = :date, publisher = :publisher, format = :format, "
        "color = :color, ageRating = :ageRating, synopsis = :synopsis, characters = :characters, notes = :notes, "
        "read = :read, edited = :edited, hasBeenOpened = :hasBeenOpened, currentPage = :currentPage, "
        "bookmark1 = :bookmark1, bookmark2 = :bookmark2, bookmark3 = :bookmark3, brightness = :brightness, "
        "contrast = :contrast, gamma = :gamma, rating = :rating, comicVineID = :comicVineID, "
        "lastTimeOpened = :lastTimeOpened, coverSizeRatio = :coverSizeRatio, originalCoverSize = :originalCoverSize, "
        "added = :added, type = :type, editor = :editor, imprint = :imprint, teams = :teams, locations = :locations, "
        "series = :series, alternateSeries = :alternateSeries, alternateNumber = :alternateNumber, "
        "alternateCount = :alternateCount, languageISO = :languageISO, seriesGroup = :seriesGroup, "
        "mainCharacterOrTeam = :mainCharacterOrTeam, review = :review, tags = :tags, "
        "imageFiltersJson = :imageFiltersJson, lastTimeImageFiltersSet = :lastTimeImageFiltersSet, "
        "lastTimeCoverSet = :lastTimeCoverSet, usesExternalCover = :usesExternalCover, "
        "lastTimeMetadataSet = :lastTimeMetadataSet "
        "WHERE id = :id"));

    // Turns "title" into ":title". A new column needs both its placeholder in the statement above
    // and a bind line here with the same name.
    const auto bind = [&query](const char *name, const QVariant &value) {
        query.bindValue(QLatin1Char(':') + QLatin1String(name), value);
    };
    bind("title", info.title);
    bind("coverPage", info.coverPage);
    bind("numPages", info.numPages);
    bind("number", info.number);
    bind("isBis", info.isBis);
    bind("count", info.count);
    bind("volume", info.volume);
    bind("storyArc", info.storyArc);
    bind("arcNumber", info.arcNumber);
    bind("arcCount", info.arcCount);
    bind("genere", info.genere);
    bind("writer", info.writer);
    bind("penciller", info.penciller);
    bind("inker", info.inker);
    bind("colorist", info.colorist);
    bind("letterer", info.letterer);
    bind("coverArtist", info.coverArtist);
    bind("date", info.date);
    bind("publisher", info.publisher);
    bind("format", info.format);
    bind("color", info.color);
    bind("ageRating", info.ageRating);
    bind("synopsis", info.synopsis);
    bind("characters", info.characters);
    bind("notes", info.notes);
    bind("read", info.read ? 1 : 0);
    bind("edited", info.edited ? 1 : 0);
    // Being beyond page 1 counts as opened even when the flag is not set: page 2 stores 1. Unlike
    // read, the object itself is not changed.
    bind("hasBeenOpened", (info.hasBeenOpened || info.currentPage > 1) ? 1 : 0);
    bind("currentPage", info.currentPage);
    bind("bookmark1", info.bookmark1);
    bind("bookmark2", info.bookmark2);
    bind("bookmark3", info.bookmark3);
    bind("brightness", info.brightness);
    bind("contrast", info.contrast);
    bind("gamma", info.gamma);
    bind("rating", info.rating);
    bind("comicVineID", info.comicVineID);
    bind("lastTimeOpened", info.lastTimeOpened);
    bind("coverSizeRatio", info.coverSizeRatio);
    bind("originalCoverSize", info.originalCoverSize);
    bind("added", info.added);
    bind("type", info.type.toInt());
    bind("editor", info.editor);
    bind("imprint", info.imprint);
    bind("teams", info.teams);
    bind("locations", info.locations);
    bind("series", info.series);
    bind("alternateSeries", info.alternateSeries);
    bind("alternateNumber", info.alternateNumber);
    bind("alternateCount", info.alternateCount);
    bind("languageISO", info.languageISO);
    bind("seriesGroup", info.seriesGroup);
    bind("mainCharacterOrTeam", info.mainCharacterOrTeam);
    bind("review", info.review);
    bind("tags", info.tags);
    bind("imageFiltersJson", info.imageFiltersJson);
    bind("lastTimeImageFiltersSet", info.lastTimeImageFiltersSet);
    bind("lastTimeCoverSet", info.lastTimeCoverSet);
    bind("usesExternalCover", info.usesExternalCover);
    bind("lastTimeMetadataSet", info.lastTimeMetadataSet);
    bind("id", info.id);

    // An id that names no row (0 for a comic that was never read) writes nothing: a failure.
    if (!prepared || !query.exec()) {
        if (error)
            *error = query.lastError().text();
        QLOG_ERROR() << "updateComicInfo: the update of comic information" << info.id
                     << "failed:" << query.lastError().text();
        return false;
    }
    // SQLite counts the rows that matched, even if no value changed, so saving the same data again
    // still passes and 0 means the id does not exist.
    if (query.numRowsAffected() < 1) {
        if (error)
            *error = QStringLiteral("No comic information with id %1").arg(info.id);
        QLOG_ERROR() << "updateComicInfo: no comic information with id" << info.id;
        return false;
    }
    return true;
}

// All or nothing: the first comic that fails stops the loop and the whole transaction is rolled
// back, with its reason in error. An empty list commits an empty transaction and returns true.
bool DBHelper::updateComicsInfo(QList<ComicDB> &comics, const QString &libraryDataFolder, QString *error)
{
    bool ok = false;
    {
        QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolder);
        if (!db.isValid()) {
            if (error)
                *error = QStringLiteral("The library database could not be opened");
        } else if (!DataBaseManagement::beginWriteTransaction(db)) {
            if (error)
                *error = db.lastError().text();
        } else {
            ok = true;
            for (const ComicDB &comic : std::as_const(comics)) {
                // Works on a copy because updateComicInfo may set the read flag, so the caller's
                // list stays unchanged.
                ComicInfo info = comic.info;
                if (!updateComicInfo(info, db, error)) {
                    ok = false;
                    break;
                }
            }
            // A commit that fails can leave the transaction open, so it leads to the rollback as
            // well. Its error text is fetched before that, since the rollback could replace it.
            if (ok && !db.commit()) {
                ok = false;
                if (error)
                    *error = db.lastError().text();
            }
            if (!ok)
                db.rollback();
        }
        // Reached on every path, including a database that did not open or a transaction that did
        // not start.
        DataBaseManagement::removeConnection(db);
    }
    return ok;
}

// Chooses the table by isDir(), which matters because folders and comics are numbered separately
// and the same id can exist in both. The item object itself is not deleted, and a null item is
// ignored.
void DBHelper::removeFromDB(LibraryItem *item, QSqlDatabase &db)
{
    if (!item)
        return;
    if (item->isDir())
        removeFolderFromDB(item, db);
    else
        removeComicFromDB(item, db);
}

// The statement names only the folder's own row. Subfolders and comics inside it are not addressed
// here.
void DBHelper::removeFolderFromDB(LibraryItem *item, QSqlDatabase &db)
{
    if (!item)
        return;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM folder WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), item->id);
    query.exec();
}

// Deletes the comic row alone. The statement does not touch comic_info, whose row other comics
// with the same hash may still use.
void DBHelper::removeComicFromDB(LibraryItem *item, QSqlDatabase &db)
{
    if (!item)
        return;
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM comic WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), item->id);
    query.exec();
}
