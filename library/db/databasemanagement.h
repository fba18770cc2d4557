#ifndef DATABASEMANAGEMENT_H
#define DATABASEMANAGEMENT_H

#include <QObject>
#include <QSqlDatabase>
#include <QString>

// Maintenance includes: begin
#include <QFileInfoList>
#include <QStringList>

#include "databasemaintenancetypes.h"
// Maintenance includes: end

// Comics-information exchange includes: begin
#include <functional>
class QSqlQuery;
class QSqlRecord;
// Comics-information exchange includes: end

// Names inside a library's metadata folder. Pure string functions: no file is touched.
QString libraryDataFolderPath(const QString &libraryPath);    // <library>/.zimbrellibrary
QString libraryDatabaseFilePath(const QString &libraryPath);  // <library>/.zimbrellibrary/library.zdb
QString libraryCoversFolderPath(const QString &libraryPath);  // <library>/.zimbrellibrary/covers
QString comicCoverFilePath(const QString &libraryPath, const QString &comicHash); // .../covers/<hash>.jpg

// Opening, creating and laying out library databases. All operations are static; the class keeps
// no state.
//
// Threads: a connection is named after the database file and the calling thread, so every thread
// gets its own connection and a thread asking twice for one file gets the same name (the second
// open replaces the first registration). A handle must only be used on the thread that opened it.
// The caller owns the connection: drop every query and handle of it, then remove it by name
// (`removeConnection` does exactly that).
class DataBaseManagement : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *kCurrentVersion = "9.16.0";
    static constexpr const char *kDataFolderName = ".zimbrellibrary";
    static constexpr const char *kDatabaseFileName = "library.zdb";
    static constexpr int kBusyTimeoutMs = 2000;

    // The connection name of `databaseFilePath` for the calling thread: the path followed by the
    // thread id in lower-case hex.
    static QString connectionName(const QString &databaseFilePath);

    // Creates a new library database at `databaseFilePath` with the current schema, the initial
    // rows and the root folder, and returns the open connection (or the connection that failed).
    static QSqlDatabase createDatabase(const QString &databaseFilePath);
    // Opens "<metadataFolderPath>/library.zdb". Returns an invalid handle (nothing registered)
    // when the file does not exist or cannot be opened; never creates a file.
    static QSqlDatabase loadDatabase(const QString &metadataFolderPath);
    // The same for an explicit database file (backups, staged copies, exchange files).
    static QSqlDatabase loadDatabaseFromFile(const QString &databaseFilePath);

    // Drops `db` and removes its registration. Every QSqlQuery on it must be gone already.
    static void removeConnection(QSqlDatabase &db);

    // Starts a transaction that holds the write lock from its first moment ("BEGIN IMMEDIATE"),
    // waiting for it with the busy time-out. A plain deferred transaction that reads before it
    // writes fails at once at its first write while another connection is writing; this one
    // cannot. End it with db.commit() or db.rollback() as usual.
    [[nodiscard]] static bool beginWriteTransaction(QSqlDatabase &db, QString *error = nullptr);

    // Schema statements of the current version; true when every statement succeeded. They stop
    // at the first failure and roll nothing back.
    static bool createTables(QSqlDatabase &db);
    static bool createV8Tables(QSqlDatabase &db);

    // The column definitions of the comic-information table, "(id INTEGER PRIMARY KEY, ...)", so
    // that a table of another name can be made with the same columns: "CREATE TABLE " + name + this.
    static QString comicInfoColumnsDefinition();
    // Every column of the comic-information table, spelled and ordered as the schema creates them.
    static const QStringList &comicInfoColumnNames();
    static bool createComicInfoTable(QSqlDatabase &db, const QString &tableName);

    // ---------------------------------------------------------------------------------------------
    // Maintenance: version reading and comparison, migrations, backups, restore, recovery,
    // salvage and the access check. Declarations between these two markers belong to the
    // maintenance code (its own .cpp files in this folder); types it needs (BackupReason,
    // LibraryAccessStatus, DatabaseRestoreResult, DatabaseSalvageResult) go in its own headers,
    // included here.
    // Maintenance: begin

    // Versions. The version text of a database file, empty when it cannot be read; -1, 0 or 1
    // as `a` is older than, equal to or newer than `b` (numeric dot-separated parts).
    static QString readDatabaseVersion(const QString &databaseFilePath);
    static int compareVersions(const QString &a, const QString &b);

    // Upgrades the library's database to the current version in one transaction, after a
    // before-upgrade backup, holding the maintenance lock unless the caller already does
    // (skipLock). False, with a text in `error` when given, on any failure; nothing is committed
    // then.
    [[nodiscard]] static bool updateToCurrentVersion(const QString &libraryPath, bool skipLock = false,
                                                     QString *error = nullptr);
    // "ALTER TABLE <table> ADD COLUMN <definition>" for each definition; every one is attempted.
    static bool addColumns(const QString &tableName, const QStringList &columnDefinitions,
                           QSqlDatabase &db);

    // Backups and validation. A file is valid when it opens, has a db_info row and passes
    // "PRAGMA quick_check". `busy` tells an invalid answer that only means another connection
    // holds the file (it may be perfectly sound).
    [[nodiscard]] static bool validateDatabaseFile(const QString &databaseFilePath,
                                                   QString *error = nullptr,
                                                   QString *version = nullptr, bool *busy = nullptr);
    static bool isLibraryDatabaseValid(const QString &libraryPath);
    // A self-contained copy through VACUUM INTO; the destination must not exist.
    [[nodiscard]] static bool vacuumInto(const QString &sourceFile, const QString &destinationFile,
                                         QString *error = nullptr);
    // An empty destination makes a managed backup in the library's "backups" folder and prunes
    // the older ones of the same reason; otherwise the destination file is replaced by a validated
    // copy. The protected file is never pruned.
    [[nodiscard]] static bool backupDatabase(const QString &libraryPath, BackupReason reason,
                                             QString *error = nullptr,
                                             const QString &destinationFile = QString(),
                                             const QString &protectedFile = QString());
    // Managed backups of one reason text, newest first.
    static QFileInfoList managedBackups(const QString &backupsFolder, const QString &reasonText);
    static void pruneBackups(const QString &backupsFolder, BackupReason reason,
                             const QString &justMadeBackup, const QString &protectedFile = QString());

    // Restore, recovery and salvage. They hold the maintenance lock while they change files.
    static DatabaseRestoreResult restoreDatabase(const QString &libraryPath, const QString &backupFile,
                                                 bool allowInvalidCurrent, bool removeStaleLock);
    // Finishes or undoes a restore that was interrupted; true when nothing was pending or it was
    // settled. A caller that holds the maintenance lock passes skipLock.
    [[nodiscard]] static bool recoverInterruptedRestore(const QString &libraryPath,
                                                        QString *error = nullptr,
                                                        bool skipLock = false);
    static DatabaseSalvageResult salvageDatabase(const QString &libraryPath, bool removeStaleLock);
    // Clears the metadata folder before the library is created again; the caller holds the lock.
    [[nodiscard]] static bool prepareLibraryRecreation(const QString &libraryPath,
                                                       QString *error = nullptr);
    static LibraryAccessStatus checkLibraryAccess(const QString &libraryPath);
    // The template with %1 = version and %2 = the current version.
    static QString newerVersionError(const QString &messageTemplate, const QString &version);

    // A database file together with its "-journal", "-wal" and "-shm" side files. Moves never
    // overwrite; copies are flushed to disk before they count.
    static bool removeDatabaseFiles(const QString &databaseFile);
    [[nodiscard]] static bool moveDatabaseFiles(const QString &from, const QString &to,
                                                QString *error = nullptr);
    [[nodiscard]] static bool copyDatabaseFiles(const QString &from, const QString &to,
                                                QString *error = nullptr);
    [[nodiscard]] static bool writeRestoreMarker(const QString &markerPath, bool hadOriginal,
                                                 const QString &stage, QString *error = nullptr);
    // "<metadata>/recovery/library-<yyyyMMdd-HHmmss-zzz>-damaged.zdb"
    static QString damagedCopyPath(const QString &libraryPath);

    // Maintenance: end
    // ---------------------------------------------------------------------------------------------

    // ---------------------------------------------------------------------------------------------
    // Comics-information exchange: a small SQLite file of the edited or tagged comic_info rows,
    // carried to another library and matched there by hash. Implemented in comicsinfoexchange.cpp.
    // Comics-information exchange: begin

    // Makes a cover file from a comic file's page (1-based); the scanner supplies it, so that this
    // library needs no comic reading code.
    using CoverRegenerator = std::function<void(const QString &comicFile, const QString &coverFile, int coverPage)>;

    // Writes the rows of `sourceDatabaseFile` with edited = 1 or a Comic Vine id into a new
    // exchange file at `destinationFile`. The file is built aside and replaces the destination
    // only when complete.
    [[nodiscard]] static bool exportComicsInfo(const QString &sourceDatabaseFile, const QString &destinationFile,
                                               QString *error = nullptr);
    // Applies an exchange file to a library's live database (".../.zimbrellibrary/library.zdb"):
    // rows are matched by hash and overwritten, unknown hashes are added, all in one transaction
    // that is rolled back when any statement fails. Covers whose cover page changed are made
    // again through `regenerateCover` after the commit, when one is given.
    [[nodiscard]] static bool importComicsInfo(const QString &exchangeFile, const QString &destinationDatabaseFile,
                                               QString *error = nullptr,
                                               const CoverRegenerator &regenerateCover = {});
    // Binds each comic_info field of `record` that is not null to the placeholder ":" + name.
    static void bindComicInfoFields(const QSqlRecord &record, QSqlQuery &query);
    static void bindValueIfNotNull(const QSqlRecord &record, const QString &name, QSqlQuery &query);

    // Comics-information exchange: end
    // ---------------------------------------------------------------------------------------------
};

#endif
