// Restoring backups over a library's database, the recovery of restores interrupted at any
// moment (by really killing a restoring process), and the file operations under them.

#include "databasemanagement.h"
#include "librarymaintenancelock.h"
#include "maintenancefixtures.h"
#include "testsupport.h"
#include "zimbrellibraries.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace MaintenanceFixtures;

namespace {

// An unreadable or missing file yields an empty array, not an error, so two missing files would
// compare equal. The callers therefore make sure the source file exists before they compare: a
// copy that was never written then shows up as an empty value against 32 bytes.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// The helper is found through ZIMBREL_BIN_DIR. With the variable unset the path becomes
// "/dbmaintenancehelper", which the existence check in initTestCase turns into an early failure of
// the whole run.
QString helperPath()
{
    return qEnvironmentVariable("ZIMBREL_BIN_DIR") + QStringLiteral("/dbmaintenancehelper");
}

// "" no file, "!" a damaged database, "old" a 9.13.0 database, otherwise a current database
// whose folder row 2 is named after the text.
bool makeDatabase(const QString &file, const QString &what)
{
    // Success rather than failure, so data rows can describe an absent file with "" and the test
    // bodies can wrap every makeDatabase call in QVERIFY.
    if (what.isEmpty())
        return true;
    if (what == QLatin1String("old"))
        return createOlderDatabase(file, QStringLiteral("9.13.0"));
    if (what == QLatin1String("!")) {
        if (!createCurrentDatabase(file, QStringLiteral("damaged")))
            return false;
        // The root page of the folder table is looked up instead of assumed, since page numbers
        // depend on how the fixture was built. The damage has to be of a kind quickCheckOk
        // rejects, because liveDatabase recognises "!" by that check alone.
        const qint64 page = sqlite(file, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'folder';")).toLongLong();
        return damagePage(file, page, 7, QByteArray(1, char(0x3c)));
    }
    return createCurrentDatabase(file, what);
}

// What the library's live database is now, in the terms of makeDatabase.
QString liveDatabase(const QString &library)
{
    const QString live = libraryDatabaseFilePath(library);
    // A null QString compares equal to the "" used in the data rows, so "no database" needs no
    // special case in the comparisons.
    if (!QFileInfo::exists(live))
        return QString();
    // Checked before the identity is read: a damaged file may still answer the query with a folder
    // name, and a test would then take it for a healthy database.
    if (!quickCheckOk(live))
        return QStringLiteral("!");
    // The round trip is not exact for "old": a 9.13.0 database comes back as "Series A", the name
    // its fixture carries, which is what the tests on older backups expect.
    return identity(live);
}

}

// Qt Test runs each private slot as a case, once per row where a slot of the same name ending in
// _data supplies rows. init and cleanup surround every row, so no row sees files left by another.
class tst_DatabaseRestore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void restoreReplacesLiveDatabase();
    void restoreIntoLibraryWithoutDatabase();
    void leftoverJournalIsNotPlayedIntoInstalledCopy_data();
    void leftoverJournalIsNotPlayedIntoInstalledCopy();
    void restoreOlderBackupUpgradesIt();
    void failedUpgradePutsPreviousDatabaseBack();
    void refusedRestoresChangeNothing_data();
    void refusedRestoresChangeNothing();
    void invalidCurrentReplacedWhenAllowed();
    void recoverySettlesEveryLeftover_data();
    void recoverySettlesEveryLeftover();
    void recoveryRefusedWhileLocked();
    void killedRestoreIsSettled_data();
    void killedRestoreIsSettled();
    void prepareLibraryRecreationClearsMetadata();
    void accessCheck();
    void accessCheckReadOnlyFolder();
    void moveNeverOverwrites();
    void copyIncludesSideFiles();
    void markerContent();

private:
    // Held by pointer so that init can swap in a fresh folder for each row; the assignment
    // destroys the previous QTemporaryDir, which deletes its folder with everything in it.
    std::unique_ptr<QTemporaryDir> dir;
    QString library;
    // Only the path is set by init, no file is made there. A case that needs a current database
    // creates it first, and several cases depend on its absence.
    QString live;
    // Holds a valid current database named "B" at the start of every row; a case that needs a bad
    // backup spoils this file itself.
    QString backup;
};

void tst_DatabaseRestore::initTestCase()
{
    // Keeps anything that asks QStandardPaths for a location away from the real user's settings
    // and data.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty());
    QVERIFY(QFileInfo::exists(helperPath()));
}

void tst_DatabaseRestore::init()
{
    // Every case syncs several files and kills a real process: kept off a busy disk.
    dir = std::make_unique<QTemporaryDir>(TestSupport::memoryFolderTemplate());
    QVERIFY(dir->isValid());
    // The apostrophe and space here, and in the backup's path below, go through every case: a path
    // pasted unescaped into SQL text or a command line would break at once.
    library = makeLibrary(dir->path(), QStringLiteral("Ma's comics"));
    live = libraryDatabaseFilePath(library);
    QDir().mkpath(dir->filePath(QStringLiteral("saved copies")));
    backup = dir->filePath(QStringLiteral("saved copies/B's backup.zdb"));
    QVERIFY(makeDatabase(backup, QStringLiteral("B")));
}

void tst_DatabaseRestore::cleanup()
{
    // Runs after every row. A name left in this list means some call opened a connection and did
    // not remove it, which can keep the database file open and get in the way of later moves or
    // deletions.
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
}

void tst_DatabaseRestore::restoreReplacesLiveDatabase()
{
    QVERIFY(makeDatabase(live, QStringLiteral("A")));
    // The third argument permits replacing a current database that is invalid. It stays false here
    // because "A" is healthy and needs no such permission.
    const DatabaseRestoreResult result = DataBaseManagement::restoreDatabase(library, backup, false, false);
    QCOMPARE(result.status, int(DatabaseRestoreResult::Restored));
    QCOMPARE(result.version, QStringLiteral("9.16.0"));
    QVERIFY(!result.upgraded);
    QCOMPARE(liveDatabase(library), QStringLiteral("B"));
    QCOMPARE(strayFiles(library), QStringList());
    // The backup is copied, never moved or altered, so it must still be a valid database after
    // serving as the source.
    QVERIFY(quickCheckOk(backup));

    // The replaced database is not lost: it is kept as one managed backup with the
    // "before-restore" prefix, and its identity shows that it was taken before "B" went in.
    const QFileInfoList saved = DataBaseManagement::managedBackups(library + QStringLiteral("/.zimbrellibrary/backups"),
                                                                  QStringLiteral("before-restore"));
    QCOMPARE(saved.size(), 1);
    QCOMPARE(identity(saved.first().absoluteFilePath()), QStringLiteral("A"));
}

void tst_DatabaseRestore::restoreIntoLibraryWithoutDatabase()
{
    const DatabaseRestoreResult result = DataBaseManagement::restoreDatabase(library, backup, false, false);
    QCOMPARE(result.status, int(DatabaseRestoreResult::Restored));
    QCOMPARE(liveDatabase(library), QStringLiteral("B"));
    // There was no previous database to save. QDir::isEmpty is also true for a folder that does
    // not exist, so the check holds whether or not the backups folder was created.
    QVERIFY(QDir(library + QStringLiteral("/.zimbrellibrary/backups")).isEmpty());
    QCOMPARE(strayFiles(library), QStringList());
}

// A journal whose database is gone (a crash between deleting the two) must not be taken for the
// installed copy's own: SQLite would play its pages back into it.
void tst_DatabaseRestore::leftoverJournalIsNotPlayedIntoInstalledCopy_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expected");
    QTest::addRow("restore into a library without database") << "restore" << "B";
    QTest::addRow("recovery, no marker, only rollback") << "rollback" << "A";
    // The marker claims that an original was moved aside, but no rollback file exists, so recovery
    // has to fall back on the staged copy, with the foreign journal lying next to the place it
    // goes to.
    QTest::addRow("recovery, previous gone, staged copy left") << "staged" << "B";
}

void tst_DatabaseRestore::leftoverJournalIsNotPlayedIntoInstalledCopy()
{
    QFETCH(QString, operation);
    QFETCH(QString, expected);

    // A real hot journal: a process that dies in the middle of a large write leaves it behind.
    const QString other = dir->filePath(QStringLiteral("other.db"));
    // The first transaction commits 2000 rows of 200 characters, about 400 KB. The second rewrites
    // them all with a cache of 2 pages, so SQLite must spill changed pages to the file before
    // commit and therefore write their old content to the journal first. os._exit then ends the
    // process without closing the connection, which leaves that journal unrolled. With the default
    // cache the update could stay in memory and leave nothing worth playing back.
    const char *script =
            "import os, sqlite3, sys\n"
            "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
            "c.execute('CREATE TABLE t (a)')\n"
            "c.execute('BEGIN')\n"
            "for i in range(2000): c.execute('INSERT INTO t VALUES (?)', ('x' * 200,))\n"
            "c.execute('COMMIT')\n"
            "c.execute('PRAGMA cache_size = 2')\n"
            "c.execute('BEGIN')\n"
            "c.execute(\"UPDATE t SET a = 'y'\")\n"
            "os._exit(0)\n";
    QCOMPARE(QProcess::execute(QStringLiteral("python3"), { QStringLiteral("-c"), QString::fromLatin1(script), other }), 0);
    // SQLite ignores an empty journal, so without this check the test could pass while proving
    // nothing.
    QVERIFY(QFileInfo(other + QStringLiteral("-journal")).size() > 0);
    // SQLite pairs a journal with its database purely by file name. Renamed like this, the pages
    // of other.db look like the unfinished transaction of whatever is installed at the live path
    // next.
    QVERIFY(QFile::rename(other + QStringLiteral("-journal"), live + QStringLiteral("-journal")));
    QVERIFY(!QFileInfo::exists(live));

    if (operation == QLatin1String("restore")) {
        const DatabaseRestoreResult result = DataBaseManagement::restoreDatabase(library, backup, false, false);
        QCOMPARE(result.status, int(DatabaseRestoreResult::Restored));
    } else if (operation == QLatin1String("rollback")) {
        QVERIFY(makeDatabase(live + QStringLiteral(".rollback"), QStringLiteral("A")));
        QVERIFY(DataBaseManagement::recoverInterruptedRestore(library));
    } else {
        QVERIFY(makeDatabase(live + QStringLiteral(".staged"), QStringLiteral("B")));
        QVERIFY(DataBaseManagement::writeRestoreMarker(live + QStringLiteral(".restore"), true, QStringLiteral("original-moved")));
        QVERIFY(DataBaseManagement::recoverInterruptedRestore(library));
    }
    QCOMPARE(strayFiles(library), QStringList());
    // Pages of a foreign database written over the installed copy would show up here as structural
    // damage, before the identity is compared.
    QVERIFY(quickCheckOk(live));
    QCOMPARE(liveDatabase(library), expected);
}

void tst_DatabaseRestore::restoreOlderBackupUpgradesIt()
{
    QVERIFY(makeDatabase(live, QStringLiteral("A")));
    const QString old = dir->filePath(QStringLiteral("saved copies/old.zdb"));
    // The version and the "Series A" identity expected below both come from this 9.13.0 fixture
    // after it has been brought up to 9.16.0.
    QVERIFY(makeDatabase(old, QStringLiteral("old")));

    const DatabaseRestoreResult result = DataBaseManagement::restoreDatabase(library, old, false, false);
    QCOMPARE(result.status, int(DatabaseRestoreResult::Restored));
    QVERIFY(result.upgraded);
    QCOMPARE(result.version, QStringLiteral("9.16.0"));
    QCOMPARE(sqlite(live, QStringLiteral("SELECT version FROM db_info;")), QStringLiteral("9.16.0"));
    QCOMPARE(liveDatabase(library), QStringLiteral("Series A"));
    // The upgrade works on the installed copy only; the backup keeps its old version and can be
    // restored again.
    QCOMPARE(sqlite(old, QStringLiteral("SELECT version FROM db_info;")), QStringLiteral("9.13.0"));
    QCOMPARE(strayFiles(library), QStringList());
}

void tst_DatabaseRestore::failedUpgradePutsPreviousDatabaseBack()
{
    QVERIFY(makeDatabase(live, QStringLiteral("A")));
    const QString old = dir->filePath(QStringLiteral("saved copies/old.zdb"));
    // The column is added to the old schema ahead of time to make the upgrade fail. SQLite refuses
    // to add a column whose name the table already has.
    QVERIFY(createOlderDatabase(old, QStringLiteral("9.13.0"), QStringLiteral("ALTER TABLE comic_info ADD COLUMN lastTimeCoverSet INTEGER;")));

    const DatabaseRestoreResult result = DataBaseManagement::restoreDatabase(library, old, false, false);
    QCOMPARE(result.status, int(DatabaseRestoreResult::Failed));
    QCOMPARE(result.message, QStringLiteral("Unable to upgrade the restored database"));
    // The same call puts the previous database back; nobody has to run recoverInterruptedRestore
    // afterwards.
    QCOMPARE(liveDatabase(library), QStringLiteral("A"));
    QCOMPARE(strayFiles(library), QStringList());
}

void tst_DatabaseRestore::refusedRestoresChangeNothing_data()
{
    QTest::addColumn<QString>("case_");
    // Plain numbers rather than enumerators, so the rows also pin the numeric value of each
    // refusal.
    QTest::addColumn<int>("status");
    QTest::addRow("backup is not a database") << "invalid backup" << 1;
    QTest::addRow("backup too new") << "too new" << 2;
    QTest::addRow("live database invalid") << "invalid live" << 3;
    QTest::addRow("maintenance lock busy") << "busy" << 4;
    QTest::addRow("library folder missing") << "no library" << 5;
}

void tst_DatabaseRestore::refusedRestoresChangeNothing()
{
    QFETCH(QString, case_);
    QFETCH(int, status);
    QVERIFY(makeDatabase(live, case_ == QLatin1String("invalid live") ? QStringLiteral("!") : QStringLiteral("A")));
    // Taken before the attempt, so that "changes nothing" means byte for byte. A database
    // rewritten with the same content would fail too.
    const QByteArray before = fileHash(live);
    QString target = library;
    QString expectedMessage;
    // Declared outside the branches because the lock must still be held while restoreDatabase
    // runs; a lock local to the "busy" branch would be released too early.
    std::unique_ptr<LibraryMaintenanceLock> holder;

    if (case_ == QLatin1String("invalid backup")) {
        QFile file(backup);
        // Truncating drops the valid "B" database, so only the short text remains in the file.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("this is not a library database");
        expectedMessage = QStringLiteral("Database validation failed: %1").arg(backup);
    } else if (case_ == QLatin1String("too new")) {
        // Only the version changes. The file stays a valid database and gets past validation, so
        // it is the version comparison (9.17.0 against 9.16.0) that refuses it.
        sqlite(backup, QStringLiteral("UPDATE db_info SET version = '9.17.0';"));
        expectedMessage = QStringLiteral("The backup database version 9.17.0 is newer than supported version 9.16.0");
    } else if (case_ == QLatin1String("invalid live")) {
        expectedMessage = QStringLiteral("The current library database is invalid; confirmation is required before replacing it");
    } else if (case_ == QLatin1String("busy")) {
        // The holder lives in this very process, so the lock must also exclude a second lock
        // object of the same process, and the reported holder is our own PID.
        holder = std::make_unique<LibraryMaintenanceLock>(library);
        QVERIFY(holder->tryLock(false));
        expectedMessage = QStringLiteral("Another maintenance operation is using this library (%1/.zimbrellibrary/maintenance.lock): ")
                                  .arg(library);
    } else {
        target = dir->filePath(QStringLiteral("nowhere"));
        expectedMessage = QStringLiteral("Library folder does not exist: %1").arg(target);
    }

    const DatabaseRestoreResult result = DataBaseManagement::restoreDatabase(target, backup, false, true);
    QCOMPARE(result.status, status);
    if (case_ == QLatin1String("busy")) {
        // Only the beginning is compared, since the text describing the holder follows it and
        // differs from run to run.
        QVERIFY2(result.message.startsWith(expectedMessage), qPrintable(result.message));
        QVERIFY(result.lockHolder.contains(QStringLiteral("(PID %1)").arg(QCoreApplication::applicationPid())));
        QVERIFY(result.lockHolderOnThisHost);
    } else {
        QCOMPARE(result.message, expectedMessage);
    }
    holder.reset();
    QCOMPARE(fileHash(live), before);
    QCOMPARE(strayFiles(library), QStringList());
    // Refusing a missing library must not create its folder as a side effect, for instance while
    // preparing a lock file.
    QVERIFY(!QFileInfo::exists(dir->filePath(QStringLiteral("nowhere"))));
}

void tst_DatabaseRestore::invalidCurrentReplacedWhenAllowed()
{
    QVERIFY(makeDatabase(live, QStringLiteral("!")));
    // With the third argument true, the damaged database that gives status 3 in the refused cases
    // is replaced instead.
    const DatabaseRestoreResult result = DataBaseManagement::restoreDatabase(library, backup, true, false);
    QCOMPARE(result.status, int(DatabaseRestoreResult::Restored));
    QCOMPARE(liveDatabase(library), QStringLiteral("B"));
    // An invalid database cannot be backed up.
    QVERIFY(QDir(library + QStringLiteral("/.zimbrellibrary/backups")).isEmpty());
    QCOMPARE(strayFiles(library), QStringList());
}

void tst_DatabaseRestore::recoverySettlesEveryLeftover_data()
{
    QTest::addColumn<QByteArray>("marker");   // empty: no marker file
    QTest::addColumn<QString>("rollback");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("staged");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("error");

    // Shared by the rows in which recovery ends without any database at the live path.
    const QString retry = QStringLiteral("Interrupted restore did not install a database; retry the restore");
    // The marker decides, not the mere presence of a live file: before the "installed" stage a
    // healthy rollback wins, so "A" returns and the "B" at the live path is dropped.
    QTest::addRow("moved aside, not installed") << QByteArray("original=1\nstage=original-moved\n") << "A" << "B" << "" << true << "A" << "";
    QTest::addRow("moved aside, staged copy in place") << QByteArray("original=1\nstage=original-moved\n") << "A" << "B" << "" << true << "A" << "";
    // The stage still reads "prepared" although the database has already been moved, as when a
    // process dies between the move and the next marker write. The rollback file counts for more
    // than the stage.
    QTest::addRow("prepared, moved aside") << QByteArray("original=1\nstage=prepared\n") << "A" << "" << "B" << true << "A" << "";
    // From this stage on the new database is the valid one. "B" stays and the rollback is only a
    // leftover to delete.
    QTest::addRow("installed") << QByteArray("original=1\nstage=installed\n") << "A" << "B" << "" << true << "B" << "";
    // A healthy live database beats a damaged rollback, even though the stage alone would call for
    // putting the rollback back.
    QTest::addRow("moved aside a damaged database") << QByteArray("original=1\nstage=original-moved\n") << "!" << "B" << "" << true << "B" << "";
    // With nothing at the live path the previous database returns even though it is damaged, and
    // the healthy staged copy is discarded. Recovery restores what the user had rather than
    // completing the restore.
    QTest::addRow("moved aside a damaged database, not installed") << QByteArray("original=1\nstage=original-moved\n") << "!" << "" << "B" << true << "!" << "";
    // "installed" is not taken on trust: the live file must also pass its check, otherwise the
    // healthy rollback replaces it.
    QTest::addRow("installed but damaged") << QByteArray("original=1\nstage=installed\n") << "A" << "!" << "" << true << "A" << "";
    QTest::addRow("prepared, nothing moved") << QByteArray("original=1\nstage=prepared\n") << "" << "A" << "B" << true << "A" << "";
    // The last resort, used only when an original existed and is gone. Recovery succeeds but still
    // fills in the message, so the caller can tell the user which database is in place now.
    QTest::addRow("previous gone, staged copy left")
            << QByteArray("original=1\nstage=original-moved\n") << "" << "" << "B" << true << "B"
            << "Interrupted restore: the previous database was missing; the staged backup copy was installed as the library database";
    QTest::addRow("previous gone, nothing left") << QByteArray("original=1\nstage=original-moved\n") << "" << "" << "" << false << "" << retry;
    QTest::addRow("previous gone, staged copy damaged") << QByteArray("original=1\nstage=original-moved\n") << "" << "" << "!" << false << "" << retry;
    QTest::addRow("new library, installed") << QByteArray("original=0\nstage=installed\n") << "" << "B" << "" << true << "B" << "";
    // No previous database exists to go back to, so the damaged copy is left where it is and
    // recovery still reports success.
    QTest::addRow("new library, installed but damaged") << QByteArray("original=0\nstage=installed\n") << "" << "!" << "" << true << "!" << "";
    // Unlike the row where the previous database vanished, original=0 means nothing was lost. The
    // staged "B" is therefore not installed, and the restore has to be run again.
    QTest::addRow("new library, not installed") << QByteArray("original=0\nstage=original-moved\n") << "" << "" << "B" << false << "" << retry;
    // Content that cannot be parsed must not block the library: the live database stays and the
    // staged copy is removed.
    QTest::addRow("unreadable marker") << QByteArray("\x01\x02 nonsense") << "" << "A" << "B" << true << "A" << "";
    // The same files as in the first row, but without a marker. The marker is removed before the
    // rollback is cleaned up, so its absence means the restore had finished and "B" stays.
    QTest::addRow("cleanup interrupted") << QByteArray() << "A" << "B" << "" << true << "B" << "";
    QTest::addRow("no marker, only rollback") << QByteArray() << "A" << "" << "B" << true << "A" << "";
    // A staged copy without a marker belongs to a restore that had not begun to touch the library.
    // It is deleted, and having no database counts as settled.
    QTest::addRow("no marker, only staged") << QByteArray() << "" << "" << "B" << true << "" << "";
    QTest::addRow("no marker, staged beside live") << QByteArray() << "" << "A" << "B" << true << "A" << "";
    QTest::addRow("nothing pending") << QByteArray() << "" << "A" << "" << true << "A" << "";
}

void tst_DatabaseRestore::recoverySettlesEveryLeftover()
{
    QFETCH(QByteArray, marker);
    QFETCH(QString, rollback);
    QFETCH(QString, current);
    QFETCH(QString, staged);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    QFETCH(QString, error);

    QVERIFY(makeDatabase(live + QStringLiteral(".rollback"), rollback));
    QVERIFY(makeDatabase(live, current));
    QVERIFY(makeDatabase(live + QStringLiteral(".staged"), staged));
    // An empty value means that no marker file exists at all, which is a different case from a
    // marker that cannot be read.
    if (!marker.isEmpty()) {
        QFile file(live + QStringLiteral(".restore"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Raw bytes instead of writeRestoreMarker, so that rows can hold content it would not
        // produce. The file closes at the end of this block, which flushes it before recovery
        // reads it.
        file.write(marker);
    }

    QString recoveryError;
    QCOMPARE(DataBaseManagement::recoverInterruptedRestore(library, &recoveryError), ok);
    // Compared on success as well: the message must be empty except where recovery has something
    // to report.
    QCOMPARE(recoveryError, error);
    QCOMPARE(liveDatabase(library), expected);
    // Expected of the failing rows too: recovery removes its working files even when it cannot
    // provide a database.
    QCOMPARE(strayFiles(library), QStringList());
}

void tst_DatabaseRestore::recoveryRefusedWhileLocked()
{
    QVERIFY(makeDatabase(live + QStringLiteral(".rollback"), QStringLiteral("A")));
    QVERIFY(makeDatabase(live, QStringLiteral("B")));
    QVERIFY(DataBaseManagement::writeRestoreMarker(live + QStringLiteral(".restore"), true, QStringLiteral("original-moved")));
    {
        LibraryMaintenanceLock holder(library);
        QVERIFY(holder.tryLock(false));
        QString error;
        QVERIFY(!DataBaseManagement::recoverInterruptedRestore(library, &error));
        QVERIFY2(error.startsWith(QLatin1String("Another maintenance operation is using this library")), qPrintable(error));
        // The refused attempt must leave everything alone, although these leftovers would
        // otherwise bring "A" back.
        QCOMPARE(liveDatabase(library), QStringLiteral("B"));
        // The holder itself may recover.
        QVERIFY(DataBaseManagement::recoverInterruptedRestore(library, &error, true));
    }
    QCOMPARE(liveDatabase(library), QStringLiteral("A"));
    QCOMPARE(strayFiles(library), QStringList());
}

void tst_DatabaseRestore::killedRestoreIsSettled_data()
{
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("restored");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("version");

    // The points at which the helper can be stopped, in the order a restore passes through them.
    const char *const stages[] = { "prepared", "original-moved-aside", "original-moved", "staged-installed",
                                   "installed", "upgraded", "marker-removed", "cleaned" };
    for (const char *stage : stages) {
        // The turning point is "installed". A kill at one of the four earlier stages brings "A"
        // back, even at "staged-installed" where "B" already lies at the live path; from
        // "installed" on "B" is kept.
        const bool kept = QByteArray(stage) == "installed" || QByteArray(stage) == "upgraded"
                || QByteArray(stage) == "marker-removed" || QByteArray(stage) == "cleaned";
        QTest::addRow("%s", stage) << "A" << "B" << stage << true << (kept ? "B" : "A") << "9.16.0";
    }
    // Killed after installing but before upgrading: recovery keeps the restored database as it is
    // and leaves its version at 9.13.0.
    QTest::addRow("old backup, installed") << "A" << "old" << "installed" << true << "Series A" << "9.13.0";
    QTest::addRow("old backup, upgraded") << "A" << "old" << "upgraded" << true << "Series A" << "9.16.0";
    // The version here is that of "A", which came back, not of the old backup.
    QTest::addRow("old backup, staged-installed") << "A" << "old" << "staged-installed" << true << "A" << "9.16.0";
    QTest::addRow("new library, prepared") << "" << "B" << "prepared" << false << "" << "";
    QTest::addRow("new library, installed") << "" << "B" << "installed" << true << "B" << "9.16.0";
    // An empty stage lets the helper run to its end, which shows that recovery after a complete
    // restore changes nothing.
    QTest::addRow("not killed") << "A" << "B" << "" << true << "B" << "9.16.0";
}

void tst_DatabaseRestore::killedRestoreIsSettled()
{
    QFETCH(QString, previous);
    QFETCH(QString, restored);
    QFETCH(QString, stage);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    QFETCH(QString, version);

    QVERIFY(makeDatabase(live, previous));
    const QString source = dir->filePath(QStringLiteral("saved copies/restored.zdb"));
    QVERIFY(makeDatabase(source, restored));

    QProcess restore;
    QStringList arguments { QStringLiteral("restore"), library, source };
    if (!stage.isEmpty())
        arguments << stage;
    restore.start(helperPath(), arguments);
    QVERIFY(restore.waitForStarted(10000));
    QByteArray line;
    // readLine could return part of a line, so this waits until a whole one has arrived. The body
    // is empty on purpose. If nothing comes for 30 seconds the loop ends, and the comparison below
    // fails instead of hanging.
    while (!restore.canReadLine() && restore.waitForReadyRead(30000)) {
    }
    line = restore.readLine().trimmed();
    if (stage.isEmpty()) {
        QCOMPARE(line, QByteArray("status 0"));
        QVERIFY(restore.waitForFinished(10000));
    } else {
        QCOMPARE(line, "stage " + stage.toUtf8());
        // On Unix this sends SIGKILL, which cannot be caught: no destructor or cleanup code runs,
        // much as in a real crash.
        restore.kill();
        QVERIFY(restore.waitForFinished(10000));
        // Proves that the process died from the kill and had not already ended by itself, in which
        // case the row would not test an interruption.
        QCOMPARE(restore.exitStatus(), QProcess::CrashExit);
    }

    QString error;
    QCOMPARE(DataBaseManagement::recoverInterruptedRestore(library, &error), ok);
    QCOMPARE(liveDatabase(library), expected);
    if (!expected.isEmpty()) {
        QVERIFY(quickCheckOk(live));
        QCOMPARE(sqlite(live, QStringLiteral("SELECT version FROM db_info;")), version);
    } else {
        // With no database left to show, the caller must at least be told why.
        QVERIFY(!error.isEmpty());
    }
    // The killed process leaves its lock files; they are stale and taken over.
    {
        LibraryMaintenanceLock lock(library);
        QVERIFY2(lock.tryLock(false), qPrintable(lock.errorMessage()));
    }
    QCOMPARE(strayFiles(library), QStringList());
    // Neither the killed restore nor the recovery may harm the backup, since it may be needed for
    // another attempt.
    QVERIFY(quickCheckOk(source));
}

void tst_DatabaseRestore::prepareLibraryRecreationClearsMetadata()
{
    QVERIFY(makeDatabase(live, QStringLiteral("A")));
    QVERIFY(makeDatabase(live + QStringLiteral(".salvage"), QStringLiteral("S")));
    // Opening for writing is enough to create each file empty. Together they cover a side file of
    // the live database, one of a staged copy, and the library's id.
    for (const char *name : { "library.zdb-journal", "library.zdb.staged-wal", "id" }) {
        QFile file(library + QStringLiteral("/.zimbrellibrary/") + QLatin1String(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QDir().mkpath(libraryCoversFolderPath(library) + QStringLiteral("/folders"));
    QFile cover(libraryCoversFolderPath(library) + QStringLiteral("/folders/2.jpg"));
    QVERIFY(cover.open(QIODevice::WriteOnly));
    cover.close();
    // The one thing that has to survive the clearing below.
    QVERIFY(DataBaseManagement::backupDatabase(library, BackupReason::Manual));

    QString error;
    QVERIFY2(DataBaseManagement::prepareLibraryRecreation(library, &error), qPrintable(error));
    // Hidden entries are listed too and the whole list is compared, so a forgotten file of any
    // kind, including a leftover lock file, makes this fail.
    QCOMPARE(QDir(library + QStringLiteral("/.zimbrellibrary")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList { QStringLiteral("backups") });
    QVERIFY(!QFileInfo::exists(ZimbrelLibraries::idFilePath(library)));
}

void tst_DatabaseRestore::accessCheck()
{
    LibraryAccessStatus status = DataBaseManagement::checkLibraryAccess(library);
    // Without a database everything is reported false, even writing to disk, although the folder
    // itself is writable.
    QVERIFY(!status.databaseExists && !status.canReadDatabase && !status.canWriteDatabase && !status.canWriteToDisk);

    QVERIFY(makeDatabase(live, QStringLiteral("A")));
    const QByteArray before = fileHash(live);
    status = DataBaseManagement::checkLibraryAccess(library);
    QVERIFY(status.databaseExists);
    QVERIFY(status.canReadDatabase);
    QVERIFY(status.canWriteDatabase);
    QVERIFY(status.canWriteToDisk);
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
    QCOMPARE(strayFiles(library), QStringList());
    // The write test must not leave its table behind.
    QCOMPARE(sqlite(live, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'test_write';")), QStringLiteral("0"));
    // Checking access must not alter the database by a single byte, so a write probe that is
    // undone only logically would be noticed here.
    QCOMPARE(fileHash(live), before);
}

void tst_DatabaseRestore::accessCheckReadOnlyFolder()
{
    if (::geteuid() == 0)
        QSKIP("file permissions do not bind the superuser");
    QVERIFY(makeDatabase(live, QStringLiteral("A")));
    const QString metadata = library + QStringLiteral("/.zimbrellibrary");
    // Only the folder loses write permission; the database file keeps its own. No new file, such
    // as a journal, can be created beside it.
    QVERIFY(QFile::setPermissions(metadata, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const LibraryAccessStatus status = DataBaseManagement::checkLibraryAccess(library);
    // Given back before the first check, because a failing QVERIFY leaves the function at once and
    // the temporary folder could then not be deleted.
    QFile::setPermissions(metadata, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(status.databaseExists);
    QVERIFY(status.canReadDatabase);
    QVERIFY(!status.canWriteToDisk);
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
}

void tst_DatabaseRestore::moveNeverOverwrites()
{
    const QString from = dir->filePath(QStringLiteral("from.zdb"));
    const QString to = dir->filePath(QStringLiteral("to.zdb"));
    // Each file contains its own name, so it can be told later which one ended up where. The main
    // target is free and only its -wal is taken, so the move fails halfway, after the database
    // file has already gone across.
    for (const QString &name : { from, from + QStringLiteral("-wal"), to + QStringLiteral("-wal") }) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name.toUtf8());
    }
    QString error;
    QVERIFY(!DataBaseManagement::moveDatabaseFiles(from, to, &error));
    QCOMPARE(error, QStringLiteral("Unable to move %1-wal to %2-wal").arg(from, to));
    // What had moved is back, and the file in the way is untouched.
    QVERIFY(QFileInfo::exists(from));
    QVERIFY(!QFileInfo::exists(to));
    QFile inTheWay(to + QStringLiteral("-wal"));
    QVERIFY(inTheWay.open(QIODevice::ReadOnly));
    QCOMPARE(inTheWay.readAll(), (to + QStringLiteral("-wal")).toUtf8());
    inTheWay.close();

    // With the obstacle gone the same call succeeds, so the failed attempt left the source
    // complete.
    QVERIFY(QFile::remove(to + QStringLiteral("-wal")));
    QVERIFY(DataBaseManagement::moveDatabaseFiles(from, to, &error));
    QVERIFY(QFileInfo::exists(to) && QFileInfo::exists(to + QStringLiteral("-wal")));
    QVERIFY(!QFileInfo::exists(from) && !QFileInfo::exists(from + QStringLiteral("-wal")));
    QVERIFY(DataBaseManagement::removeDatabaseFiles(to));
    // Only plain files directly in the temporary folder are listed; the library and the saved
    // copies are subfolders and do not count.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList());
}

void tst_DatabaseRestore::copyIncludesSideFiles()
{
    QVERIFY(makeDatabase(live, QStringLiteral("A")));
    {
        // Arbitrary bytes, not real shared memory, so SQLite should not open the live database
        // between here and the comparisons. The block closes the file so that its content is on
        // disk before the copy.
        QFile shm(live + QStringLiteral("-shm"));
        QVERIFY(shm.open(QIODevice::WriteOnly));
        shm.write("shared memory");
    }
    // Neither "recovery" nor "deeper" is created by the test, so the copy has to make the missing
    // folders itself.
    const QString copy = library + QStringLiteral("/.zimbrellibrary/recovery/deeper/copy.zdb");
    QString error;
    QVERIFY2(DataBaseManagement::copyDatabaseFiles(live, copy, &error), qPrintable(error));
    QCOMPARE(fileHash(copy), fileHash(live));
    QCOMPARE(fileHash(copy + QStringLiteral("-shm")), fileHash(live + QStringLiteral("-shm")));
    // A side file the source does not have must not appear beside the copy.
    QVERIFY(!QFileInfo::exists(copy + QStringLiteral("-wal")));

    // A missing source may be reported as a failure or treated as nothing to copy; either is
    // accepted as long as a success does not come with a made-up target file.
    QVERIFY(!DataBaseManagement::copyDatabaseFiles(dir->filePath(QStringLiteral("missing.zdb")), copy + QStringLiteral("2"), &error)
            || !QFileInfo::exists(copy + QStringLiteral("2")));
    // Only the fixed beginning and end of the name are checked, in two separate calls, because the
    // part between them may differ from call to call.
    QVERIFY(DataBaseManagement::damagedCopyPath(library).startsWith(library + QStringLiteral("/.zimbrellibrary/recovery/library-")));
    QVERIFY(DataBaseManagement::damagedCopyPath(library).endsWith(QLatin1String("-damaged.zdb")));
}

void tst_DatabaseRestore::markerContent()
{
    const QString marker = dir->filePath(QStringLiteral("library.zdb.restore"));
    QVERIFY(DataBaseManagement::writeRestoreMarker(marker, true, QStringLiteral("prepared")));
    QFile file(marker);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The exact text matters because recovery decides by it after a crash; the rows of
    // recoverySettlesEveryLeftover write this same format by hand.
    QCOMPARE(file.readAll(), QByteArray("original=1\nstage=prepared\n"));
    file.close();
    // Writing over an existing marker must replace it entirely, since a restore moves through its
    // stages in one and the same file.
    QVERIFY(DataBaseManagement::writeRestoreMarker(marker, false, QStringLiteral("installed")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("original=0\nstage=installed\n"));
    // No temporary file may remain beside the marker after either write.
    QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList { QStringLiteral("library.zdb.restore") });

    QString error;
    // The parent folder is not created on demand; the failure is reported with a message.
    QVERIFY(!DataBaseManagement::writeRestoreMarker(dir->filePath(QStringLiteral("no/such/folder/m")), true,
                                                    QStringLiteral("prepared"), &error));
    QVERIFY(!error.isEmpty());
}

// Supplies a main with a QCoreApplication, so the tests run without a display. The .moc include
// after it is needed because the Q_OBJECT class is declared in this source file rather than in a
// header.
QTEST_GUILESS_MAIN(tst_DatabaseRestore)
#include "tst_databaserestore.moc"
