// Validation, VACUUM INTO copies, managed backups and their pruning, with a clock the test sets.

#include "databasemaintenancehooks.h"
#include "databasemanagement.h"
#include "maintenancefixtures.h"
#include "testsupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace MaintenanceFixtures;

namespace {

// Ages in the test tables count back from this noon: stamp "20260614-130000" is 23 hours old and
// "20260615-110100" is 59 minutes old. A managed backup made during a test is named after it, with
// 20260615-120000, so moving it means recomputing both the stamps and the expected results.
const QDateTime kNow(QDate(2026, 6, 15), QTime(12, 0, 0));

// Builds the name a managed backup is expected to have. The stamp stands before version and
// reason, so names that share those two sort by time. For example, "20260615-120000" with "manual"
// gives library-20260615-120000-db-9.16.0-manual.zdb.
QString backupName(const QString &stamp, const QString &reason, const QString &version = QStringLiteral("9.16.0"))
{
    return QStringLiteral("library-%1-db-%2-%3.zdb").arg(stamp, version, reason);
}

// Leaves an empty file; WriteOnly would also truncate one that exists. A failing QVERIFY returns
// from this helper alone: the test is marked as failed, but the caller runs on.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Puts a file under a backup name: a real copy of `database` made by the sqlite3 program, or,
// behind the prefix "empty:" or "partial:", what a process killed while copying leaves.
void plantBackup(const QString &folder, const QString &entry, const QString &database)
{
    // Without a colon indexOf gives -1, so the kind is empty and mid(0) takes the whole entry as
    // the name. "empty:library-x.zdb" splits into the kind "empty" and the name library-x.zdb.
    const qsizetype colon = entry.indexOf(QLatin1Char(':'));
    const QString kind = colon < 0 ? QString() : entry.left(colon);
    const QString path = folder + QLatin1Char('/') + entry.mid(colon + 1);
    if (kind == QLatin1String("empty")) {
        touch(path);
        return;
    }
    bool ok = false;
    // VACUUM INTO takes its target as an SQL string, so a single quote in the path has to be
    // doubled. The library name chosen in init holds one, which would otherwise end the string
    // early.
    sqlite(database, QStringLiteral("VACUUM INTO '%1';").arg(QString(path).replace(QLatin1Char('\''), QStringLiteral("''"))), &ok);
    QVERIFY2(ok && quickCheckOk(path), qPrintable(path));
    if (kind == QLatin1String("partial")) {
        // The copy was checked as valid just before, so the cut is its only damage. The first half
        // stays, header included, so looking for an empty file or a missing header would not
        // expose it.
        QFile file(path);
        QVERIFY(file.resize(file.size() / 2));
    }
}

}

// Each test gets a fixed clock and a fresh library with a database marked "live". It plants files
// or damages pages, calls DataBaseManagement, and then judges the result by the names left on disk
// and by what the copies contain, because a return value alone does not tell whether a backup was
// made, skipped or pruned.
class tst_DatabaseBackups : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void managedBackupIsNamedAndValid_data();
    void managedBackupIsNamedAndValid();
    void recentAutomaticBackupSkipsNewOne_data();
    void recentAutomaticBackupSkipsNewOne();
    void keepsNewestPerReason_data();
    void keepsNewestPerReason();
    void prunesAutomaticBackupsByAge();
    void sameSecondRepeatsName();
    void destinationIsReplacedOnlyByValidCopy();
    void destinationCannotBeLiveDatabase_data();
    void destinationCannotBeLiveDatabase();
    void invalidSourceBlocksBackup();
    void validateDatabaseFile_data();
    void validateDatabaseFile();
    void vacuumIntoQuotedPaths();

private:
    // Assigning a new folder in init deletes the one of the previous test, so the paths in
    // `library` and `backups` hold for one test only.
    std::unique_ptr<QTemporaryDir> dir;
    QString library;
    QString backups;
};

void tst_DatabaseBackups::initTestCase()
{
    // Sends the writable standard locations to test folders, so that the user's own settings and
    // data stay untouched. It comes first because paths asked for earlier would still be the real
    // ones.
    QStandardPaths::setTestModeEnabled(true);
    // The helpers run the sqlite3 program. A failure in initTestCase stops the test functions from
    // running, which gives one clear message instead of many confusing ones.
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty());
}

void tst_DatabaseBackups::init()
{
    DatabaseMaintenanceHooks::setClock([] { return kNow; });
    // Every case syncs whole databases: kept off a busy disk.
    dir = std::make_unique<QTemporaryDir>(TestSupport::memoryFolderTemplate());
    QVERIFY(dir->isValid());
    // The name holds a single quote and double quotes, so the tests that work inside the library
    // also exercise the quoting of paths in SQL.
    library = makeLibrary(dir->path(), QStringLiteral("Bob's \"best\" comics"));
    backups = library + QStringLiteral("/.zimbrellibrary/backups");
    // The text "live" is what identity() reads back later. It tells a real copy of this database
    // from another file that merely is a valid database.
    QVERIFY(createCurrentDatabase(libraryDatabaseFilePath(library), QStringLiteral("live")));
}

void tst_DatabaseBackups::cleanup()
{
    DatabaseMaintenanceHooks::setClock({});
    // Qt keeps connections in one list for the whole process. Checking it after each test pins a
    // connection that was left open on the test that left it.
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
}

void tst_DatabaseBackups::managedBackupIsNamedAndValid_data()
{
    // The enum travels as an int, which a data column takes without registering a type. The
    // numbers must follow the order of BackupReason; the first check of the test compares them
    // with the reason texts, so a reordered enum shows up there.
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("reasonText");
    QTest::addRow("auto-update") << 0 << "auto-update";
    QTest::addRow("before-upgrade") << 1 << "before-upgrade";
    QTest::addRow("before-repair") << 2 << "before-repair";
    QTest::addRow("before-restore") << 3 << "before-restore";
    QTest::addRow("manual") << 4 << "manual";
}

void tst_DatabaseBackups::managedBackupIsNamedAndValid()
{
    QFETCH(int, reason);
    QFETCH(QString, reasonText);
    QCOMPARE(backupReasonText(BackupReason(reason)), reasonText);

    QString error;
    QVERIFY2(DataBaseManagement::backupDatabase(library, BackupReason(reason), &error), qPrintable(error));
    const QString expected = backupName(QStringLiteral("20260615-120000"), reasonText);
    // The list must hold exactly this name, so a second file or a wrong stamp, version or reason
    // fails as well.
    QCOMPARE(QDir(backups).entryList(QDir::Files), QStringList { expected });
    const QString backup = backups + QLatin1Char('/') + expected;
    QVERIFY(quickCheckOk(backup));
    QCOMPARE(identity(backup), QStringLiteral("live"));
    // A self-contained file: no side files belong to it.
    QCOMPARE(QDir(backups).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void tst_DatabaseBackups::recentAutomaticBackupSkipsNewOne_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<bool>("skipped");
    const QString autoUpdate = QStringLiteral("auto-update");
    QTest::addRow("update, automatic backup 23 h old")
            << 0 << QStringList { backupName("20260614-130000", autoUpdate) } << true;
    // From 11:00 on 14 June to noon on 15 June is 25 hours. With the row above, this places the
    // limit for an update between 23 and 25 hours.
    QTest::addRow("update, automatic backup 25 h old")
            << 0 << QStringList { backupName("20260614-110000", autoUpdate) } << false;
    QTest::addRow("repair, automatic backup 59 min old")
            << 2 << QStringList { backupName("20260615-110100", autoUpdate) } << true;
    // 61 minutes against the 59 of the row above: the limit for a repair lies between the two, far
    // shorter than the one for an update.
    QTest::addRow("repair, automatic backup 61 min old")
            << 2 << QStringList { backupName("20260615-105900", autoUpdate) } << false;
    // Only automatic backups can stand in for a new one. A repair backup that is one minute old
    // does not, nor does a manual one in the next row.
    QTest::addRow("repair, only a recent repair backup")
            << 2 << QStringList { backupName("20260615-115900", "before-repair") } << false;
    QTest::addRow("update, only a recent manual backup")
            << 0 << QStringList { backupName("20260615-115900", "manual") } << false;
    // In name order "garbage-stamp" sorts after the digits and so looks newest. It must be passed
    // over without ending the search, because the backup behind it is two hours old and makes a
    // new one needless.
    QTest::addRow("update, unreadable stamp then a recent one")
            << 0 << QStringList { backupName("garbage-stamp", autoUpdate), backupName("20260615-100000", autoUpdate) } << true;
    QTest::addRow("update, newest decides")
            << 0 << QStringList { backupName("20260610-100000", autoUpdate), backupName("20260601-100000", autoUpdate) } << false;
    QTest::addRow("manual is never skipped")
            << 4 << QStringList { backupName("20260615-115959", autoUpdate) } << false;
    // By its name this file is one hour old, but it holds no database. Counting it would leave the
    // library without a usable recent copy.
    QTest::addRow("update, only an empty recent backup")
            << 0 << QStringList { "empty:" + backupName("20260615-110000", autoUpdate) } << false;
    QTest::addRow("update, only a partial recent backup")
            << 0 << QStringList { "partial:" + backupName("20260615-110000", autoUpdate) } << false;
    QTest::addRow("repair, only a partial recent backup")
            << 2 << QStringList { "partial:" + backupName("20260615-115000", autoUpdate) } << false;
    // The broken file is passed over and the valid one behind it, three hours old, still counts.
    // In the next row the one behind is over five days old, so a backup is made.
    QTest::addRow("update, partial newest then a valid recent one")
            << 0 << QStringList { "partial:" + backupName("20260615-110000", autoUpdate), backupName("20260615-090000", autoUpdate) }
            << true;
    QTest::addRow("update, empty newest then a valid old one")
            << 0 << QStringList { "empty:" + backupName("20260615-110000", autoUpdate), backupName("20260610-090000", autoUpdate) }
            << false;
}

void tst_DatabaseBackups::recentAutomaticBackupSkipsNewOne()
{
    QFETCH(int, reason);
    QFETCH(QStringList, existing);
    QFETCH(bool, skipped);
    QDir().mkpath(backups);
    for (const QString &entry : existing)
        plantBackup(backups, entry, libraryDatabaseFilePath(library));

    QString error;
    // The call succeeds both when it makes a backup and when it skips one, so the result alone
    // does not tell the two apart.
    QVERIFY2(DataBaseManagement::backupDatabase(library, BackupReason(reason), &error), qPrintable(error));
    // Nothing but backup names is left: no working copy.
    const QStringList leftovers = QDir(backups).entryList({ QStringLiteral("*.tmp") }, QDir::Files | QDir::Hidden);
    QVERIFY2(leftovers.isEmpty(), qPrintable(leftovers.join(QLatin1Char(' '))));
    // No planted file carries the noon stamp, so a file under this name can only have been made by
    // the call above.
    const bool made = QFileInfo::exists(backups + QLatin1Char('/')
                                        + backupName(QStringLiteral("20260615-120000"), backupReasonText(BackupReason(reason))));
    QCOMPARE(made, !skipped);
}

void tst_DatabaseBackups::keepsNewestPerReason_data()
{
    QTest::addColumn<int>("reason");
    // `older` is how many valid backups are planted and `kept` how many may remain, the new one
    // included. `broken` counts damaged files with later stamps.
    QTest::addColumn<int>("older");
    QTest::addColumn<int>("kept");
    QTest::addColumn<int>("broken");
    // The new backup takes one of the ten places and the nine newest old ones the rest: 12 May
    // back to 4 May stay, 1 to 3 May go.
    QTest::addRow("manual") << 4 << 12 << 10 << 0;
    QTest::addRow("before-upgrade") << 1 << 5 << 3 << 0;
    QTest::addRow("before-repair") << 2 << 4 << 3 << 0;
    QTest::addRow("before-restore") << 3 << 3 << 3 << 0;
    // Two old backups and the new one make three, below the limit of ten, so nothing may be
    // removed.
    QTest::addRow("manual, few") << 4 << 2 << 3 << 0;
    QTest::addRow("manual, broken newest") << 4 << 12 << 10 << 3;
    QTest::addRow("before-upgrade, broken newest") << 1 << 5 << 3 << 2;
}

void tst_DatabaseBackups::keepsNewestPerReason()
{
    QFETCH(int, reason);
    QFETCH(int, older);
    QFETCH(int, kept);
    const QString reasonText = backupReasonText(BackupReason(reason));
    QDir().mkpath(backups);
    QStringList olderNames;
    // The day is padded to two digits, so day 3 gives 20260503-080000. Without the zero, sorting
    // by name would no longer be sorting by date.
    for (int day = 1; day <= older; ++day)
        olderNames << backupName(QStringLiteral("202605%1-080000").arg(day, 2, 10, QLatin1Char('0')), reasonText);
    for (const QString &name : std::as_const(olderNames))
        plantBackup(backups, name, libraryDatabaseFilePath(library));
    // Broken files under newer names take no place among those kept, and go.
    QFETCH(int, broken);
    // Even numbers give a partial file and odd ones an empty file. With three they are partial on
    // 1 June, empty on 2 June and partial on 3 June, later than all planted May backups and
    // earlier than the new one.
    for (int i = 0; i < broken; ++i)
        plantBackup(backups, (i % 2 ? QStringLiteral("empty:") : QStringLiteral("partial:"))
                                     + backupName(QStringLiteral("202606%1-080000").arg(i + 1, 2, 10, QLatin1Char('0')), reasonText),
                    libraryDatabaseFilePath(library));
    // Neighbours that pruning must leave alone.
    const QStringList bystanders { backupName(QStringLiteral("20200101-000000"), reason == 4 ? "before-upgrade" : "manual"),
                                   QStringLiteral("library-20200101-000000.zdb"), QStringLiteral("notes.txt") };
    // These files are empty and two of them are dated 2020, so age and content both speak against
    // them. Only a strict match on name and reason keeps them.
    for (const QString &name : bystanders)
        touch(backups + QLatin1Char('/') + name);

    QString error;
    QVERIFY2(DataBaseManagement::backupDatabase(library, BackupReason(reason), &error), qPrintable(error));

    QStringList expected { backupName(QStringLiteral("20260615-120000"), reasonText) };
    // The names differ in their stamps alone, so descending name order is newest first.
    std::sort(olderNames.begin(), olderNames.end(), std::greater<>());
    // One place belongs to the new backup. For before-upgrade, 3 - 1 leaves 5 and 4 May; mid()
    // simply returns fewer when there are not enough.
    expected += olderNames.mid(0, kept - 1);
    QStringList remaining;
    for (const QFileInfo &info : DataBaseManagement::managedBackups(backups, reasonText))
        remaining << info.fileName();
    // Compares order as well as content: managedBackups has to list the newest first.
    QCOMPARE(remaining, expected);
    for (const QString &name : bystanders)
        QVERIFY2(QFileInfo::exists(backups + QLatin1Char('/') + name), qPrintable(name));
}

void tst_DatabaseBackups::prunesAutomaticBackupsByAge()
{
    struct Case {
        const char *stamp;
        bool kept;
    };
    // Expected outcome at noon on 15 June 2026: recent backups stay, older ones are thinned to the
    // newest valid one of each calendar month, and those of 380 days and more go. The rows at 13
    // and 14 days and at 378 and 380 days sit on either side of the limits, so changing a limit
    // changes them.
    const Case cases[] = {
        { "20260615-110000", true },   // today
        { "empty:20260614-110000", true },   // broken, but young enough to stay
        { "partial:20250720-120000", false }, // broken: July 2025 keeps the valid one below
        { "20260602-080000", true },   // 13 days
        { "20260601-230000", true },   // 14 days, newest of June 2026 beyond two weeks
        { "20260601-100000", false },  // 14 days, an older one of the same month
        { "20260531-120000", true },   // newest of May 2026
        { "20260510-120000", false },
        { "20250702-120000", true },   // 348 days, only one of July 2025
        { "20250602-120000", true },   // 378 days, newest of June 2025
        { "20250601-120000", false },  // 379 days, same month
        { "20250531-120000", false },  // 380 days: too old
        { "20240101-120000", false },
        { "notadate-stamp1", false },  // a stamp that does not parse
    };
    QDir().mkpath(backups);
    // Moves the prefix in front of the finished name, where plantBackup looks for it:
    // "empty:20260614-110000" becomes "empty:library-20260614-110000-db-9.16.0-auto-update.zdb".
    // Without a colon, left(0) adds nothing.
    const auto nameOf = [](const char *entry) {
        const QString text = QString::fromLatin1(entry);
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        return text.left(colon + 1) + backupName(text.mid(colon + 1), QStringLiteral("auto-update"));
    };
    for (const Case &c : cases)
        plantBackup(backups, nameOf(c.stamp), libraryDatabaseFilePath(library));
    // Empty and years old, this file and the next would go by the rules of the table. They stay
    // only because they are passed to pruneBackups by path.
    const QString justMade = backups + QLatin1Char('/') + backupName(QStringLiteral("20200101-000000"), QStringLiteral("auto-update"));
    const QString protectedFile = backups + QLatin1Char('/') + backupName(QStringLiteral("20190101-000000"), QStringLiteral("auto-update"));
    const QString otherReason = backups + QLatin1Char('/') + backupName(QStringLiteral("20190101-000000"), QStringLiteral("manual"));
    touch(justMade);
    touch(protectedFile);
    touch(otherReason);

    // Pruning is called directly, not through backupDatabase, so that the test can choose both
    // exempt paths and no new backup joins the table.
    DataBaseManagement::pruneBackups(backups, BackupReason::AutoUpdate, justMade, protectedFile);

    for (const Case &c : cases) {
        // The file on disk has no prefix: section(':', -1) takes the part after the colon, or the
        // whole text when there is none.
        const QString path = backups + QLatin1Char('/') + nameOf(c.stamp).section(QLatin1Char(':'), -1);
        QVERIFY2(QFileInfo::exists(path) == c.kept, c.stamp);
    }
    QVERIFY(QFileInfo::exists(justMade));
    QVERIFY(QFileInfo::exists(protectedFile));
    QVERIFY(QFileInfo::exists(otherReason));
}

void tst_DatabaseBackups::sameSecondRepeatsName()
{
    QString error;
    QVERIFY(DataBaseManagement::backupDatabase(library, BackupReason::Manual, &error));
    // The clock stands still, so both calls build the same name. A manual backup is not skipped,
    // so the second call reaches the existing file and must refuse instead of overwriting it.
    QVERIFY(!DataBaseManagement::backupDatabase(library, BackupReason::Manual, &error));
    QCOMPARE(error, QStringLiteral("Backup file already exists: %1")
                            .arg(backups + QLatin1Char('/') + backupName(QStringLiteral("20260615-120000"), QStringLiteral("manual"))));
}

void tst_DatabaseBackups::destinationIsReplacedOnlyByValidCopy()
{
    const QString folder = dir->filePath(QStringLiteral("exports 'n' copies"));
    QDir().mkpath(folder);
    const QString destination = folder + QStringLiteral("/O'Hara's backup.zdb");
    {
        // The block closes the file, and so writes its text out, before the backup replaces it.
        QFile old(destination);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("an older file the user chose to overwrite");
    }

    QString error;
    QVERIFY2(DataBaseManagement::backupDatabase(library, BackupReason::Manual, &error, destination), qPrintable(error));
    QVERIFY(quickCheckOk(destination));
    QCOMPARE(identity(destination), QStringLiteral("live"));
    // Hidden files are listed too, so a working copy left beside the destination would be noticed.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("O'Hara's backup.zdb") });
    // A copy to a chosen file is not a managed backup.
    QVERIFY(!QFileInfo::exists(backups) || QDir(backups).isEmpty());

    // A broken live database never replaces the existing copy.
    QVERIFY(damagePage(libraryDatabaseFilePath(library), 2, 7, QByteArray(1, char(0x3c))));
    QVERIFY(!DataBaseManagement::backupDatabase(library, BackupReason::Manual, &error, destination));
    // The copy from the first call has to survive the failed second one, so it is checked for
    // being valid, not just for being there.
    QVERIFY(quickCheckOk(destination));
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

void tst_DatabaseBackups::destinationCannotBeLiveDatabase_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addRow("same path") << ".zimbrellibrary/library.zdb";
    // Both rows lead to the same file, but here the text differs, so comparing the strings as
    // given would miss it.
    QTest::addRow("other spelling") << ".zimbrellibrary/../.zimbrellibrary/./library.zdb";
}

void tst_DatabaseBackups::destinationCannotBeLiveDatabase()
{
    QFETCH(QString, relative);
    QString error;
    QVERIFY(!DataBaseManagement::backupDatabase(library, BackupReason::Manual, &error, library + QLatin1Char('/') + relative));
    QCOMPARE(error, QStringLiteral("The backup destination cannot be the live library database"));
    QVERIFY(quickCheckOk(libraryDatabaseFilePath(library)));
    QCOMPARE(strayFiles(library), QStringList());
}

void tst_DatabaseBackups::invalidSourceBlocksBackup()
{
    const QString live = libraryDatabaseFilePath(library);
    // The page is looked up by table name because page numbers depend on the order in which tables
    // and indexes were created.
    const qint64 page = sqlite(live, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'folder';")).toLongLong();
    QVERIFY(damagePage(live, page, 7, QByteArray(1, char(0x3c))));

    QString error;
    QVERIFY(!DataBaseManagement::backupDatabase(library, BackupReason::Manual, &error));
    // The error names the live file and not a copy: the source is checked before anything is
    // written to the backup folder.
    QCOMPARE(error, QStringLiteral("Database validation failed: %1").arg(live));
    QVERIFY(QDir(backups).isEmpty());
}

void tst_DatabaseBackups::validateDatabaseFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("errorTemplate");
    QTest::addRow("library database") << "library" << true << "";
    QTest::addRow("missing file") << "missing" << false << "Unable to open database: %1";
    QTest::addRow("text file") << "text" << false << "Database validation failed: %1";
    // A sound SQLite file is not enough: without the version table it does not count as a library
    // database.
    QTest::addRow("no version table") << "noversion" << false << "Database validation failed: %1";
    // The damage is in an index, so reading the tables alone could still succeed. Validation has
    // to cover index pages as well.
    QTest::addRow("damaged index page") << "damagedindex" << false << "Database validation failed: %1";
}

void tst_DatabaseBackups::validateDatabaseFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, valid);
    QFETCH(QString, errorTemplate);
    const QString file = dir->filePath(QStringLiteral("it's a file.zdb"));
    if (kind == QLatin1String("library")) {
        QVERIFY(QFile::copy(libraryDatabaseFilePath(library), file));
    } else if (kind == QLatin1String("text")) {
        QFile text(file);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(4096, 'x'));
    } else if (kind == QLatin1String("noversion")) {
        sqlite(file, QStringLiteral("CREATE TABLE folder (id INTEGER);"));
    } else if (kind == QLatin1String("damagedindex")) {
        QVERIFY(QFile::copy(libraryDatabaseFilePath(library), file));
        const qint64 page = sqlite(file, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'label_ordering_index';")).toLongLong();
        QVERIFY(damagePage(file, page, 7, QByteArray(1, char(0x3c))));
    }

    QString error;
    QString version;
    QCOMPARE(DataBaseManagement::validateDatabaseFile(file, &error, &version), valid);
    // On success the error must stay empty. The template is then empty too and has no %1 for arg()
    // to fill.
    QCOMPARE(error, errorTemplate.isEmpty() ? QString() : errorTemplate.arg(file));
    QCOMPARE(version, valid ? QStringLiteral("9.16.0") : QString());
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
    // SQLite creates a missing file by default when it opens one, so validation must not leave an
    // empty database behind.
    if (kind == QLatin1String("missing"))
        QVERIFY(!QFileInfo::exists(file));
}

void tst_DatabaseBackups::vacuumIntoQuotedPaths()
{
    // Put into the statement without quoting, this name would end the string and run the rest as
    // SQL, dropping the folder table. The checks below want a file of exactly this name and an
    // unchanged source.
    const QString destination = dir->filePath(QStringLiteral("a 'quoted' name; DROP TABLE folder; --.zdb"));
    QString error;
    QVERIFY2(DataBaseManagement::vacuumInto(libraryDatabaseFilePath(library), destination, &error), qPrintable(error));
    QVERIFY(quickCheckOk(destination));
    QCOMPARE(identity(destination), QStringLiteral("live"));
    QCOMPARE(identity(libraryDatabaseFilePath(library)), QStringLiteral("live"));

    // SQLite refuses to overwrite.
    QVERIFY(!DataBaseManagement::vacuumInto(libraryDatabaseFilePath(library), destination, &error));
    // The text comes from the failed statement, so only its presence is checked, unlike the fixed
    // message for a missing source below.
    QVERIFY(!error.isEmpty());
    QVERIFY(!DataBaseManagement::vacuumInto(dir->filePath(QStringLiteral("missing.zdb")), dir->filePath(QStringLiteral("x.zdb")), &error));
    QCOMPARE(error, QStringLiteral("Unable to open database: %1").arg(dir->filePath(QStringLiteral("missing.zdb"))));
}

QTEST_GUILESS_MAIN(tst_DatabaseBackups)
#include "tst_databasebackups.moc"
