/*
 * Copies comic metadata out of a library into a separate SQLite file and merges such a file back
 * into a library. Export attaches the source database to a new working file, copies the chosen
 * rows and renames the result over the destination. Import matches rows by hash, updating known
 * comics and inserting the others in one write transaction, and has changed covers made again
 * after the commit. Statements and bound values meet by column name, and a failure is reported
 * through setError() and a false result.
 */
#include "databasemanagement.h"

#include "qslog.h"
#include "zimbrelconstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUuid>

#include <cstdio>

namespace {

// The comic_info columns an exchange row may carry, in the order they are bound.
const QStringList &boundFieldNames()
{
    // "hash" supplies the key of the update's WHERE clause. The "id" column is left out because
    // each database numbers its own rows.
    static const QStringList names {
        "title", "coverPage", "numPages", "number", "isBis", "count", "volume", "storyArc", "arcNumber",
        "arcCount", "genere", "writer", "penciller", "inker", "colorist", "letterer", "coverArtist", "date",
        "publisher", "format", "color", "ageRating", "synopsis", "characters", "notes", "read", "edited",
        "hasBeenOpened", "currentPage", "bookmark1", "bookmark2", "bookmark3", "brightness", "contrast", "gamma",
        "rating", "comicVineID", "lastTimeOpened", "imageFiltersJson", "lastTimeImageFiltersSet",
        "lastTimeCoverSet", "usesExternalCover", "lastTimeMetadataSet", "coverSizeRatio", "originalCoverSize",
        "added", "type", "editor", "imprint", "teams", "locations", "series", "alternateSeries",
        "alternateNumber", "alternateCount", "languageISO", "seriesGroup", "mainCharacterOrTeam", "review",
        "tags", "hash",
    };
    return names;
}

// A column added to comicInfoColumnNames() enters the update and the insert by itself, but its
// value reaches them only if boundFieldNames() lists it too.
QStringList columnsExcept(const QStringList &excluded)
{
    QStringList result;
    for (const QString &column : DataBaseManagement::comicInfoColumnNames()) {
        if (!excluded.contains(column))
            result << column;
    }
    return result;
}

// For the columns title and number this gives "SET title = :title,number = :number WHERE hash =
// :hash". The hash is the key and is not assigned; the other excluded columns keep the library's
// own values.
QString updateStatement()
{
    QStringList assignments;
    for (const QString &column : columnsExcept({ "id", "hash", "coverSizeRatio", "originalCoverSize", "manga" }))
        assignments << column + " = :" + column;
    return "UPDATE comic_info SET " + assignments.join(",") + " WHERE hash = :hash";
}

QString insertStatement()
{
    // The reading state of a comic the library does not know yet starts at its defaults.
    const QStringList columns = columnsExcept({ "id", "hasBeenOpened", "rating", "currentPage", "bookmark1",
                                                "bookmark2", "bookmark3", "brightness", "contrast", "gamma",
                                                "manga" });
    // The first ":" stands before the join and the rest come from its separator: title and hash
    // give "(title,hash) VALUES (:title,:hash)".
    return "INSERT INTO comic_info (" + columns.join(",") + ") VALUES (:" + columns.join(",:") + ")";
}

// The message is logged in any case; `error` may be null when the caller does not want the text.
void setError(QString *error, const QString &text)
{
    QLOG_ERROR() << text;
    if (error)
        *error = text;
}

// Export refuses a destination with this ending; import demands it and cuts it off to find the
// library's root.
const QString liveDatabaseEnding = QStringLiteral("/.zimbrellibrary/library.zdb");

} // namespace

// A column that is absent or null binds nothing, so a file with fewer columns can still be read.
// SQLite treats a parameter without a value as NULL.
void DataBaseManagement::bindValueIfNotNull(const QSqlRecord &record, const QString &name, QSqlQuery &query)
{
    const int index = record.indexOf(name);
    if (index >= 0 && !record.isNull(index))
        query.bindValue(":" + name, record.value(index));
}

// Serves both the update and the insert; QSqlQuery ignores a value whose placeholder is not in the
// statement.
void DataBaseManagement::bindComicInfoFields(const QSqlRecord &record, QSqlQuery &query)
{
    for (const QString &name : boundFieldNames())
        bindValueIfNotNull(record, name, query);
}

bool DataBaseManagement::exportComicsInfo(const QString &sourceDatabaseFile, const QString &destinationFile,
                                          QString *error)
{
    if (!QFileInfo(sourceDatabaseFile).isFile()) {
        // ATTACH would create an empty database in its place.
        setError(error, "exportComicsInfo: failed to attach source database " + sourceDatabaseFile
                            + ": the file does not exist");
        return false;
    }

    // The finished file replaces the destination: never let that be a library's live database,
    // least of all the one being read.
    const QFileInfo destinationInfo(destinationFile);
    // Empty while the destination does not exist, hence the separate check on the cleaned path.
    // When it does exist, the canonical path also sees through symbolic links that lead to the
    // source.
    const QString canonicalDestination = destinationInfo.canonicalFilePath();
    if (QDir::cleanPath(destinationInfo.absoluteFilePath()).endsWith(liveDatabaseEnding)
        || (!canonicalDestination.isEmpty()
            && canonicalDestination == QFileInfo(sourceDatabaseFile).canonicalFilePath())) {
        setError(error, "exportComicsInfo: the destination " + destinationFile
                            + " is a library database and is not replaced");
        return false;
    }

    // Built beside the destination and renamed over it when complete, so a failed export leaves
    // any earlier file as it was.
    const QString working = destinationFile + ".export-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString name = connectionName(working);
    bool ok = true;
    {
        // The connection is confined to this block: `db` and its queries must be gone before
        // removeDatabase(), or Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(working);
        if (!db.open()) {
            setError(error, "exportComicsInfo: failed to create export database " + destinationFile + ": "
                                + db.lastError().text());
            ok = false;
        }
        // Once a step has failed, the later calls do nothing, so the steps can stand in a plain
        // row and the first message is the one kept. Each query ends with its call, leaving no
        // open statement to block DETACH or close().
        auto run = [&](const QString &statement, const QString &message, const QVariant &value = {}) {
            if (!ok)
                return;
            QSqlQuery query(db);
            const bool prepared = query.prepare(statement);
            if (prepared && value.isValid())
                query.bindValue(":path", value);
            if (!prepared || !query.exec()) {
                setError(error, message + ": " + query.lastError().text());
                ok = false;
            }
        };
        // The path is bound, so no quote in it can change the statement.
        run("ATTACH DATABASE :path AS source",
            "exportComicsInfo: failed to attach source database " + sourceDatabaseFile,
            QDir::toNativeSeparators(sourceDatabaseFile));
        run("CREATE TABLE db_info (version TEXT NOT NULL)", "exportComicsInfo: failed to create db_info table");
        run(QStringLiteral("INSERT INTO db_info (version) VALUES ('%1')").arg(QString::fromLatin1(kCurrentVersion)),
            "exportComicsInfo: failed to write db_info");
        // Takes comics that were edited or have a comicVineID: edited 0 with an id is copied,
        // edited 0 without one is not. CREATE TABLE AS copies names and values but no keys,
        // defaults or constraints.
        run("CREATE TABLE comic_info AS SELECT " + comicsInfoColumnList
                + " FROM source.comic_info WHERE source.comic_info.edited = 1 OR "
                  "source.comic_info.comicVineID IS NOT NULL",
            "exportComicsInfo: failed to export comic_info");
        run("DETACH DATABASE source", "exportComicsInfo: failed to detach source database");
        db.close();
    }
    QSqlDatabase::removeDatabase(name);

    // Comes after the connection is closed. std::rename() is used because QFile::rename() refuses
    // to replace an existing file.
    if (ok && std::rename(QFile::encodeName(working).constData(), QFile::encodeName(destinationFile).constData()) != 0) {
        setError(error, "exportComicsInfo: failed to write " + destinationFile);
        ok = false;
    }
    // Clears away the working file and the rollback journal SQLite may have left beside it.
    if (!ok) {
        QFile::remove(working);
        QFile::remove(working + "-journal");
    }
    return ok;
}

// All or nothing for the database: an error in any row rolls the whole import back.
// `regenerateCover` may be empty, and then no covers are made.
bool DataBaseManagement::importComicsInfo(const QString &exchangeFile, const QString &destinationDatabaseFile,
                                          QString *error, const CoverRegenerator &regenerateCover)
{
    const QString destination = QDir::cleanPath(destinationDatabaseFile);
    if (!destination.endsWith(liveDatabaseEnding)) {
        setError(error, "importComicsInfo: not a library database: " + destinationDatabaseFile);
        return false;
    }
    // "/c/.zimbrellibrary/library.zdb" gives "/c", without a slash at the end.
    const QString libraryRoot = destination.left(destination.size() - liveDatabaseEnding.size());

    QSqlDatabase source = loadDatabaseFromFile(exchangeFile);
    if (!source.isValid()) {
        setError(error, "importComicsInfo: cannot open the comics information file " + exchangeFile);
        return false;
    }
    QSqlDatabase target = loadDatabaseFromFile(destination);
    if (!target.isValid()) {
        removeConnection(source);
        setError(error, "importComicsInfo: cannot open the library database " + destination);
        return false;
    }

    bool ok = true;
    QStringList coversToMake;
    {
        auto fail = [&](const QString &what, const QSqlQuery &query) {
            setError(error, "importComicsInfo: " + what + ": " + query.lastError().text());
            ok = false;
        };

        QSqlQuery rows(source);
        // The rows are read once in order, so Qt need not cache those already passed.
        rows.setForwardOnly(true);
        if (!rows.exec("SELECT * FROM comic_info"))
            fail("not a comics information file " + exchangeFile, rows);

        // Takes the write lock up front: a deferred transaction that reads first fails at once
        // while another connection writes, instead of waiting for it.
        if (ok && !DataBaseManagement::beginWriteTransaction(target)) {
            setError(error, "importComicsInfo: cannot start a transaction: " + target.lastError().text());
            ok = false;
        }
        // Remembered apart from `ok`, which a later row can turn false: there is something to roll
        // back only if the transaction began.
        const bool inTransaction = ok;
        const QString update = updateStatement();
        const QString insert = insertStatement();

        while (ok && rows.next()) {
            const QSqlRecord record = rows.record();
            const QVariant hash = record.value("hash");
            const int coverPage = record.value("coverPage").toInt();

            // Has to run before the update, which overwrites the page being compared. With page 3
            // in the file, a library row at page 1 is queued and one already at 3 is not; a comic
            // the library lacks gives no row and is not queued.
            if (coverPage > 1) {
                QSqlQuery current(target);
                current.prepare("SELECT coverPage FROM comic_info where hash = :hash");
                current.bindValue(":hash", hash);
                if (!current.exec()) {
                    fail("failed to read the cover page", current);
                    break;
                }
                if (current.next() && current.value(0).toInt() != coverPage)
                    coversToMake << hash.toString();
            }

            // A new query for each record: fields that are null in the file bind nothing, and a
            // reused query would carry over the value of the comic before.
            QSqlQuery updating(target);
            if (!updating.prepare(update)) {
                fail("failed to prepare the update", updating);
                break;
            }
            bindComicInfoFields(record, updating);
            // Bound after the record's fields, so that it replaces the file's value: an imported
            // comic counts as edited.
            updating.bindValue(":edited", 1);
            if (!updating.exec()) {
                fail("failed to update the comic " + hash.toString(), updating);
                break;
            }
            // SQLite counts the rows matched, even when no value changed, so 0 means the hash is
            // unknown and the comic must be inserted.
            if (updating.numRowsAffected() > 0)
                continue;

            QSqlQuery inserting(target);
            if (!inserting.prepare(insert)) {
                fail("failed to prepare the insert", inserting);
                break;
            }
            bindComicInfoFields(record, inserting);
            inserting.bindValue(":edited", 1);
            // Overrides the file's value too, so an added comic starts as unread.
            inserting.bindValue(":read", 0);
            if (!inserting.exec()) {
                fail("failed to add the comic " + hash.toString(), inserting);
                break;
            }
        }
        // next() returns false both at the end and on a read error; only lastError() tells them
        // apart. Without this check a damaged file would be committed half read.
        if (ok && rows.lastError().isValid())
            fail("failed to read the comics information file", rows);

        if (inTransaction) {
            if (!ok) {
                target.rollback();
            } else if (!target.commit()) {
                setError(error, "importComicsInfo: failed to commit: " + target.lastError().text());
                // A failed COMMIT can leave the transaction open in SQLite. The message is taken
                // first, while lastError() still describes the commit.
                target.rollback();
                ok = false;
            }
        }

        // Runs only after a successful commit, so a failed import leaves the cover images alone.
        if (ok && regenerateCover) {
            for (const QString &hash : std::as_const(coversToMake)) {
                QSqlQuery comic(target);
                comic.prepare("SELECT c.path,ci.coverPage FROM comic c INNER JOIN comic_info ci ON "
                              "(c.comicInfoId = ci.id) where ci.hash = :hash");
                comic.bindValue(":hash", hash);
                // A cover that cannot be looked up, for instance because no comic uses that
                // information, is passed over; the import still succeeds.
                if (!comic.exec() || !comic.next())
                    continue;
                // A null or zero page becomes page 1.
                const int page = std::max(1, comic.value(1).toInt());
                // The root has no slash at its end, so the stored path has to begin with one.
                regenerateCover(libraryRoot + comic.value(0).toString(), comicCoverFilePath(libraryRoot, hash), page);
            }
        }
    }
    // The queries went out of scope with the block above, so nothing uses the two connections any
    // more.
    removeConnection(target);
    removeConnection(source);
    return ok;
}
