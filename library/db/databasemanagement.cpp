/*
 * Builds the paths inside a library's metadata folder, opens SQLite connections to library
 * databases and lays out the current schema. Creating and opening both settle SQLite's
 * process-wide setting first, register a connection under a name made of file and thread, set the
 * busy time-out and switch foreign keys on. For a new file the tables follow, then the version
 * row, the label and reading list tables and lastly the root folder. Apart from the one-time
 * setting, the shared state is Qt's connection registry, where an opened connection stays until
 * its caller drops every handle and removes it by name.
 */
#include "databasemanagement.h"

#include "qslog.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QThread>

#include <sqlite3.h>

#include <mutex>

namespace {

// SQLite's memory statistics put one process-wide lock around every allocation, which made
// searches running at once on several connections wait for each other more than they worked.
// Nothing here reads those statistics. The setting only takes before SQLite's first use in the
// process; later it is refused and changes nothing.
void configureSqliteOnce()
{
    // Threads that arrive together wait here until the first has finished, so none of them goes on
    // to open a connection while the setting is still being changed.
    static std::once_flag once;
    std::call_once(once, [] { (void)sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

// QDir::filePath puts in the separator where one is needed, and returns an absolute `name`
// unchanged without the folder, so `name` has to be relative.
QString joinPath(const QString &folder, const QString &name)
{
    return QDir(folder).filePath(name);
}

// Runs one complete statement on a query of its own, which is gone on return and leaves nothing
// active on the connection. The bool lets callers chain statements with && and stop at the first
// failure.
bool exec(QSqlDatabase &db, const QString &statement)
{
    QSqlQuery query(db);
    if (query.exec(statement))
        return true;
    QLOG_ERROR() << "Schema statement failed:" << statement << query.lastError().text();
    return false;
}

// Callers pass a cleaned path because the connection name is compared as plain text:
// "/lib//library.zdb" and "/lib/library.zdb" would otherwise register two connections for one
// file. `what` only labels the log lines.
QSqlDatabase openExisting(const QString &path, const char *what)
{
    // SQLite creates a missing file when it opens one, so the check has to come before the
    // connection. It also turns away a folder of that name.
    if (!QFileInfo(path).isFile())
        return {};

    configureSqliteOnce();
    const QString name = DataBaseManagement::connectionName(path);
    QString error;
    {
        // The inner block ends the life of `db` before removeDatabase below; with a handle still
        // alive Qt warns that the connection is in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // The options are read by open(), so setting them later would leave this connection
        // without the time-out.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(DataBaseManagement::kBusyTimeoutMs));
        db.setDatabaseName(path);
        if (db.open()) {
            // SQLite keeps foreign keys off by default and remembers the switch per connection,
            // not in the file. Without it the ON DELETE CASCADE clauses of the schema do nothing.
            // A failure is logged and the connection is still handed out.
            QSqlQuery pragma(db);
            if (!pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"))) {
                QLOG_ERROR() << (QByteArray(what) + ": failed to enable foreign keys for").constData() << path
                             << pragma.lastError().text();
            }
            return db;
        }
        error = db.lastError().text();
    }
    // A failed open must leave no registration behind, since the caller gets an invalid handle
    // with an empty name and could not remove it.
    QSqlDatabase::removeDatabase(name);
    // One item: the log stream puts a blank between items, which would split "name: text".
    QLOG_ERROR() << (QByteArray(what) + ": failed to open").constData() << path << error;
    return {};
}

} // namespace

QString libraryDataFolderPath(const QString &libraryPath)
{
    return joinPath(libraryPath, QString::fromLatin1(DataBaseManagement::kDataFolderName));
}

QString libraryDatabaseFilePath(const QString &libraryPath)
{
    return joinPath(libraryDataFolderPath(libraryPath), QString::fromLatin1(DataBaseManagement::kDatabaseFileName));
}

QString libraryCoversFolderPath(const QString &libraryPath)
{
    return joinPath(libraryDataFolderPath(libraryPath), QStringLiteral("covers"));
}

QString comicCoverFilePath(const QString &libraryPath, const QString &comicHash)
{
    return joinPath(libraryCoversFolderPath(libraryPath), comicHash + QStringLiteral(".jpg"));
}

QString DataBaseManagement::connectionName(const QString &databaseFilePath)
{
    // The id is appended without a separator: thread id 255 turns "/lib/library.zdb" into
    // "/lib/library.zdbff". Systems may give the id of a finished thread to a new one, so a
    // connection should be removed before its thread ends.
    const auto threadId = reinterpret_cast<quintptr>(QThread::currentThreadId());
    return databaseFilePath + QString::number(threadId, 16);
}

// Meant for a path that holds no database yet, since the CREATE TABLE statements fail on existing
// tables. No transaction is opened here, so each statement commits by itself. Schema failures go
// to the log; the returned handle tells only whether the file could be opened.
QSqlDatabase DataBaseManagement::createDatabase(const QString &databaseFilePath)
{
    configureSqliteOnce();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName(databaseFilePath));
    // The scanner fills a new library while the windows may already read it: wait for locks
    // like every other connection instead of failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    db.setDatabaseName(databaseFilePath);
    if (!db.open()) {
        QLOG_DEBUG() << "createDatabase: could not open" << databaseFilePath << db.lastError().text();
        // The handle is closed but its name is still registered, so the caller has to remove this
        // connection too.
        return db;
    }

    {
        QSqlQuery pragma(db);
        if (!pragma.exec(QStringLiteral("PRAGMA foreign_keys = ON"))) {
            QLOG_ERROR() << "createDatabase: failed to enable foreign keys for" << databaseFilePath
                         << pragma.lastError().text();
        }
    }

    (void)createTables(db);

    {
        QSqlQuery root(db);
        // The table is empty, so SQLite gives this row id 1 and parentId 1 makes the root its own
        // parent. That satisfies both NOT NULL and the foreign key without a special case, but a
        // walk up the parents has to stop at the root or it never ends.
        root.prepare(QStringLiteral("INSERT INTO folder (parentId, name, path, added) VALUES (1, 'root', '/', :added)"));
        root.bindValue(QStringLiteral(":added"), QDateTime::currentSecsSinceEpoch());
        if (!root.exec()) {
            QLOG_ERROR() << "createDatabase: failed to insert the root folder" << root.lastError().text();
        }
    }

    QLOG_DEBUG() << "createDatabase:" << databaseFilePath << "tables" << db.tables();
    return db;
}

QSqlDatabase DataBaseManagement::loadDatabase(const QString &metadataFolderPath)
{
    // Cleaning folds the double slash that appears when the folder already ends in one, so both
    // spellings of the folder lead to the same connection name.
    return openExisting(QDir::cleanPath(metadataFolderPath + QStringLiteral("/") + QString::fromLatin1(kDatabaseFileName)),
                        "loadDatabase");
}

QSqlDatabase DataBaseManagement::loadDatabaseFromFile(const QString &databaseFilePath)
{
    return openExisting(QDir::cleanPath(databaseFilePath), "loadDatabaseFromFile");
}

void DataBaseManagement::removeConnection(QSqlDatabase &db)
{
    // The name is read first because the next line empties the handle. Assigning an empty
    // QSqlDatabase then drops this reference, which removeDatabase needs to have happened.
    const QString name = db.connectionName();
    db = QSqlDatabase();
    // An invalid handle, such as a failed load returns, has an empty name and nothing to remove.
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

bool DataBaseManagement::beginWriteTransaction(QSqlDatabase &db, QString *error)
{
    if (!db.isOpen()) {
        if (error)
            *error = QStringLiteral("The library database is not open");
        return false;
    }
    // Sent as SQL because QSqlDatabase::transaction() issues a plain BEGIN, which takes no write
    // lock. SQLite does not nest transactions, so this also fails when one is already open on the
    // connection.
    QSqlQuery begin(db);
    if (begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return true;
    if (error)
        *error = begin.lastError().text();
    QLOG_ERROR() << "Could not start a write transaction on" << db.databaseName() << begin.lastError().text();
    return false;
}

// Names and order have to match comicInfoColumnsDefinition(), which is a separate text: a new
// column goes into both, and into an upgrade step for existing databases. The list is built on the
// first call and shared by reference afterwards.
const QStringList &DataBaseManagement::comicInfoColumnNames()
{
    static const QStringList columns {
        "id", "title", "coverPage", "numPages", "number", "isBis", "count", "volume", "storyArc",
        "arcNumber", "arcCount", "genere", "writer", "penciller", "inker", "colorist", "letterer",
        "coverArtist", "date", "publisher", "format", "color", "ageRating", "synopsis", "characters",
        "notes", "hash", "edited", "read", "hasBeenOpened", "rating", "currentPage", "bookmark1",
        "bookmark2", "bookmark3", "brightness", "contrast", "gamma", "comicVineID", "lastTimeOpened",
        "coverSizeRatio", "originalCoverSize", "manga", "added", "type", "editor", "imprint", "teams",
        "locations", "series", "alternateSeries", "alternateNumber", "alternateCount", "languageISO",
        "seriesGroup", "mainCharacterOrTeam", "review", "tags", "imageFiltersJson",
        "lastTimeImageFiltersSet", "lastTimeCoverSet", "usesExternalCover", "lastTimeMetadataSet",
    };
    return columns;
}

QString DataBaseManagement::comicInfoColumnsDefinition()
{
    // The upgrade cuts this text at ", imageFiltersJson" to get the 9.14.0 layout, so that
    // separator and the place of the last five columns matter. A column inserted before them would
    // also enter the rebuilt table, whose copy by SELECT * needs equal column counts. New columns
    // belong at the end.
    return QStringLiteral(
        "("
        "id INTEGER PRIMARY KEY, "
        "title TEXT, "
        "coverPage INTEGER DEFAULT 1, "
        "numPages INTEGER, "
        "number TEXT, "
        "isBis BOOLEAN, "
        "count INTEGER, "
        "volume TEXT, "
        "storyArc TEXT, "
        "arcNumber TEXT, "
        "arcCount INTEGER, "
        "genere TEXT, "
        "writer TEXT, "
        "penciller TEXT, "
        "inker TEXT, "
        "colorist TEXT, "
        "letterer TEXT, "
        "coverArtist TEXT, "
        "date TEXT, "
        "publisher TEXT, "
        "format TEXT, "
        "color BOOLEAN, "
        "ageRating TEXT, "
        "synopsis TEXT, "
        "characters TEXT, "
        "notes TEXT, "
        "hash TEXT UNIQUE NOT NULL, "
        "edited BOOLEAN DEFAULT 0, "
        "read BOOLEAN DEFAULT 0, "
        "hasBeenOpened BOOLEAN DEFAULT 0, "
        "rating REAL DEFAULT 0, "
        "currentPage INTEGER DEFAULT 1, "
        "bookmark1 INTEGER DEFAULT -1, "
        "bookmark2 INTEGER DEFAULT -1, "
        "bookmark3 INTEGER DEFAULT -1, "
        "brightness INTEGER DEFAULT -1, "
        "contrast INTEGER DEFAULT -1, "
        "gamma INTEGER DEFAULT -1, "
        "comicVineID TEXT, "
        "lastTimeOpened INTEGER, "
        "coverSizeRatio REAL, "
        "originalCoverSize STRING, "
        "manga BOOLEAN DEFAULT 0, "
        "added INTEGER, "
        "type INTEGER DEFAULT 0, "
        "editor TEXT, "
        "imprint TEXT, "
        "teams TEXT, "
        "locations TEXT, "
        "series TEXT, "
        "alternateSeries TEXT, "
        "alternateNumber TEXT, "
        "alternateCount INTEGER, "
        "languageISO TEXT, "
        "seriesGroup TEXT, "
        "mainCharacterOrTeam TEXT, "
        "review TEXT, "
        "tags TEXT, "
        "imageFiltersJson TEXT, "
        "lastTimeImageFiltersSet INTEGER DEFAULT 0, "
        "lastTimeCoverSet INTEGER DEFAULT 0, "
        "usesExternalCover BOOLEAN DEFAULT 0, "
        "lastTimeMetadataSet INTEGER DEFAULT 0"
        ")");
}

bool DataBaseManagement::createComicInfoTable(QSqlDatabase &db, const QString &tableName)
{
    // The table name is always one of our own constants, never outside input.
    return exec(db, QStringLiteral("CREATE TABLE ") + tableName + comicInfoColumnsDefinition());
}

bool DataBaseManagement::createTables(QSqlDatabase &db)
{
    // Deleting a folder takes its subfolders and comics with it. The link from comic to comic_info
    // has no cascade: a comic_info row still in use cannot be deleted, and it stays behind when
    // its comics go. Several comics may point to one row, as hash is unique there and comicInfoId
    // is not.
    bool ok = createComicInfoTable(db, QStringLiteral("comic_info"))
        && exec(db, QStringLiteral("CREATE TABLE folder ("
                                   "id INTEGER PRIMARY KEY, "
                                   "parentId INTEGER NOT NULL, "
                                   "name TEXT NOT NULL, "
                                   "path TEXT NOT NULL, "
                                   "finished BOOLEAN DEFAULT 0, "
                                   "completed BOOLEAN DEFAULT 1, "
                                   "numChildren INTEGER, "
                                   "firstChildHash TEXT, "
                                   "customImage TEXT, "
                                   "manga BOOLEAN DEFAULT 0, "
                                   "type INTEGER DEFAULT 0, "
                                   "added INTEGER, "
                                   "updated INTEGER, "
                                   "FOREIGN KEY(parentId) REFERENCES folder(id) ON DELETE CASCADE)"))
        && exec(db, QStringLiteral("CREATE TABLE comic ("
                                   "id INTEGER PRIMARY KEY, "
                                   "parentId INTEGER NOT NULL, "
                                   "comicInfoId INTEGER NOT NULL, "
                                   "fileName TEXT NOT NULL, "
                                   "path TEXT, "
                                   "FOREIGN KEY(parentId) REFERENCES folder(id) ON DELETE CASCADE, "
                                   "FOREIGN KEY(comicInfoId) REFERENCES comic_info(id))"))
        && exec(db, QStringLiteral("CREATE TABLE db_info (version TEXT NOT NULL)"));

    {
        // readDatabaseVersion() reads this row, and the upgrade changes it by UPDATE, so a
        // database without it cannot be upgraded.
        QSqlQuery version(db);
        version.prepare(QStringLiteral("INSERT INTO db_info (version) VALUES (:version)"));
        version.bindValue(QStringLiteral(":version"), QString::fromLatin1(kCurrentVersion));
        if (!version.exec()) {
            QLOG_ERROR() << "createTables: failed to write the schema version" << version.lastError().text();
        }
    }

    return ok && createV8Tables(db);
}

// Runs both for a new database and as the 8.0.0 upgrade step. A later change to these tables
// therefore also needs an upgrade step of its own, because databases already past 8.0.0 do not
// come through here again.
bool DataBaseManagement::createV8Tables(QSqlDatabase &db)
{
    // The paired primary keys let a comic appear once at most in a given label or list, and the
    // cascades clear the link rows when either side is deleted. A reading_list may have a null
    // parentId, which the foreign key leaves unchecked, whereas a folder must name a parent.
    static const char *const statements[] = {
        "CREATE TABLE label ("
        "id INTEGER PRIMARY KEY, "
        "name TEXT NOT NULL, "
        "color TEXT NOT NULL, "
        "ordering INTEGER NOT NULL)",
        "CREATE INDEX label_ordering_index ON label (ordering)",
        "CREATE TABLE comic_label ("
        "comic_id INTEGER, "
        "label_id INTEGER, "
        "ordering INTEGER, "
        "FOREIGN KEY(label_id) REFERENCES label(id) ON DELETE CASCADE, "
        "FOREIGN KEY(comic_id) REFERENCES comic(id) ON DELETE CASCADE, "
        "PRIMARY KEY(label_id, comic_id))",
        "CREATE INDEX comic_label_ordering_index ON comic_label (ordering)",
        "CREATE TABLE reading_list ("
        "id INTEGER PRIMARY KEY, "
        "parentId INTEGER, "
        "ordering INTEGER DEFAULT 0, "
        "name TEXT NOT NULL, "
        "finished BOOLEAN DEFAULT 0, "
        "completed BOOLEAN DEFAULT 1, "
        "manga BOOLEAN DEFAULT 0, "
        "FOREIGN KEY(parentId) REFERENCES reading_list(id) ON DELETE CASCADE)",
        "CREATE INDEX reading_list_ordering_index ON reading_list (ordering)",
        "CREATE TABLE comic_reading_list ("
        "reading_list_id INTEGER, "
        "comic_id INTEGER, "
        "ordering INTEGER, "
        "FOREIGN KEY(reading_list_id) REFERENCES reading_list(id) ON DELETE CASCADE, "
        "FOREIGN KEY(comic_id) REFERENCES comic(id) ON DELETE CASCADE, "
        "PRIMARY KEY(reading_list_id, comic_id))",
        "CREATE INDEX comic_reading_list_ordering_index ON comic_reading_list (ordering)",
        "CREATE TABLE default_reading_list ("
        "id INTEGER PRIMARY KEY, "
        "name TEXT NOT NULL)",
        "CREATE TABLE comic_default_reading_list ("
        "comic_id INTEGER, "
        "default_reading_list_id INTEGER, "
        "ordering INTEGER, "
        "FOREIGN KEY(default_reading_list_id) REFERENCES default_reading_list(id) ON DELETE CASCADE, "
        "FOREIGN KEY(comic_id) REFERENCES comic(id) ON DELETE CASCADE, "
        "PRIMARY KEY(default_reading_list_id, comic_id))",
        "CREATE INDEX comic_default_reading_list_ordering_index ON comic_default_reading_list (ordering)",
    };
    for (const char *statement : statements) {
        if (!exec(db, QString::fromLatin1(statement)))
            return false;
    }

    // The table was created empty just above, so this row gets id 1.
    QSqlQuery favourites(db);
    favourites.prepare(QStringLiteral("INSERT INTO default_reading_list (name) VALUES (:name)"));
    favourites.bindValue(QStringLiteral(":name"), QStringLiteral("Favorites"));
    if (!favourites.exec()) {
        QLOG_ERROR() << "createV8Tables: failed to insert the favourites list" << favourites.lastError().text();
        return false;
    }
    return true;
}
