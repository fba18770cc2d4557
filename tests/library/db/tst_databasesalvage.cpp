// Repairing library databases damaged with dd: REINDEX for index pages, a rebuild for table pages.

#include "databasemanagement.h"
#include "maintenancefixtures.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace MaintenanceFixtures;

namespace {

// Reads the whole file and reduces it to a SHA-256 digest, so two states of a database can be
// compared byte for byte. A file that can't be opened gives an empty array, which differs from the
// 32 bytes of a real digest.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// sqlite_master records the first b-tree page of a table or index, which lets a test aim its
// damage at one object. The lookup has to run before the damage is done. The name is pasted
// between single quotes, so it must not contain one; a name without a row gives 0, and real pages
// start at 1.
qint64 rootPage(const QString &database, const QString &name)
{
    return sqlite(database, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = '%1';").arg(name)).toLongLong();
}

}

class tst_DatabaseSalvage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void repairsDamage_data();
    void repairsDamage();
    void unrepairableDamageKeepsEverything();
    void validDatabaseIsLeftAlone();
    void missingDatabase();
    void refusedWhileAnotherProcessHoldsTheLock();

private:
    // Replaced by init(), which also deletes the folder and library of the test before.
    std::unique_ptr<QTemporaryDir> dir;
    QString library;
    QString live;
};

void tst_DatabaseSalvage::initTestCase()
{
    // Moves the QStandardPaths locations to separate test folders, so the user's own settings and
    // data stay out of reach.
    QStandardPaths::setTestModeEnabled(true);
    // A failure here skips the whole run, instead of letting the tests fail one by one on a
    // missing tool.
    QVERIFY(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty());
}

void tst_DatabaseSalvage::init()
{
    dir = std::make_unique<QTemporaryDir>(TestSupport::memoryFolderTemplate());
    QVERIFY(dir->isValid());
    // The apostrophe and spaces put characters that need quoting into the paths of the library,
    // its lock and its recovery copies.
    library = makeLibrary(dir->path(), QStringLiteral("Kid's comic box"));
    live = libraryDatabaseFilePath(library);
    QVERIFY(createCurrentDatabase(live, QStringLiteral("A")));
    // Forty rows for each of three tables, in one transaction. arg() replaces all the %1 markers
    // at once, so i = 7 gives 'Issue 7', 'hash-7' and 'c7.cbz'.
    QString rows = QStringLiteral("BEGIN;\n");
    for (int i = 1; i <= 40; ++i)
        rows += QStringLiteral("INSERT INTO comic_info (id, title, hash) VALUES (%1, 'Issue %1', 'hash-%1');\n"
                               "INSERT INTO comic (parentId, comicInfoId, fileName, path) VALUES (2, %1, 'c%1.cbz', '/A/c%1.cbz');\n"
                               "INSERT INTO label (name, color, ordering) VALUES ('L%1', 'red', %1);\n").arg(i);
    rows += QStringLiteral("COMMIT;\n");
    bool ok = false;
    sqlite(live, rows, &ok);
    QVERIFY(ok);
}

void tst_DatabaseSalvage::cleanup()
{
    // A salvage has to remove the SQL connections it opened, whichever way it ended.
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
}

// An index can be built again from the rows of its table, so damage there needs no more than a
// reindex. A table page holds the rows themselves, so the whole file is rebuilt.
void tst_DatabaseSalvage::repairsDamage_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("status");
    QTest::addRow("hash index") << "sqlite_autoindex_comic_info_1" << int(DatabaseSalvageResult::Reindexed);
    QTest::addRow("label ordering index") << "label_ordering_index" << int(DatabaseSalvageResult::Reindexed);
    QTest::addRow("comic table") << "comic" << int(DatabaseSalvageResult::Rebuilt);
    QTest::addRow("comic information table") << "comic_info" << int(DatabaseSalvageResult::Rebuilt);
}

void tst_DatabaseSalvage::repairsDamage()
{
    QFETCH(QString, object);
    QFETCH(int, status);
    // A wrong fragmented-bytes count in the page header: the rows stay readable, the check fails.
    QVERIFY(damagePage(live, rootPage(live, object), 7, QByteArray(1, char(0x3c))));
    // Confirms that the damage is noticed. Otherwise the salvage would answer AlreadyValid and the
    // repair would not be exercised.
    QVERIFY(!quickCheckOk(live));
    const QByteArray damaged = fileHash(live);

    const DatabaseSalvageResult result = DataBaseManagement::salvageDatabase(library, false);
    QCOMPARE(result.status, status);
    QVERIFY2(result.message.isEmpty(), qPrintable(result.message));
    QVERIFY(quickCheckOk(live));
    // The same identity that init() gave the database: the repair keeps it along with the 40 rows
    // per table.
    QCOMPARE(identity(live), QStringLiteral("A"));
    QCOMPARE(sqlite(live, QStringLiteral("SELECT count(*) FROM comic_info;")), QStringLiteral("40"));
    QCOMPARE(sqlite(live, QStringLiteral("SELECT count(*) FROM comic;")), QStringLiteral("40"));
    QCOMPARE(sqlite(live, QStringLiteral("SELECT count(*) FROM label;")), QStringLiteral("40"));

    // The damaged file is kept, byte for byte, in the recovery folder.
    QVERIFY(result.damagedCopyPath.startsWith(library + QStringLiteral("/.zimbrellibrary/recovery/library-")));
    QCOMPARE(fileHash(result.damagedCopyPath), damaged);
    QCOMPARE(QDir(library + QStringLiteral("/.zimbrellibrary/recovery")).entryList(QDir::Files).size(), 1);
    QCOMPARE(strayFiles(library), QStringList());
    // An invalid database is never backed up.
    QVERIFY(QDir(library + QStringLiteral("/.zimbrellibrary/backups")).isEmpty());
}

void tst_DatabaseSalvage::unrepairableDamageKeepsEverything()
{
    // An impossible page type makes the table unreadable.
    QVERIFY(damagePage(live, rootPage(live, QStringLiteral("comic_info")), 0, QByteArray(1, char(0x7f))));
    const QByteArray damaged = fileHash(live);

    const DatabaseSalvageResult result = DataBaseManagement::salvageDatabase(library, false);
    QCOMPARE(result.status, int(DatabaseSalvageResult::Failed));
    QVERIFY2(result.message.startsWith(QLatin1String("The library database could not be repaired: ")), qPrintable(result.message));
    // A failed repair still leaves the copy in place, and the live file keeps its damaged bytes
    // rather than a partial result.
    QCOMPARE(fileHash(result.damagedCopyPath), damaged);
    QCOMPARE(fileHash(live), damaged);
    QCOMPARE(strayFiles(library), QStringList());
}

void tst_DatabaseSalvage::validDatabaseIsLeftAlone()
{
    const QByteArray before = fileHash(live);
    const DatabaseSalvageResult result = DataBaseManagement::salvageDatabase(library, false);
    QCOMPARE(result.status, int(DatabaseSalvageResult::AlreadyValid));
    QVERIFY(result.damagedCopyPath.isEmpty());
    // The check that finds the database valid must not write to it, and the recovery folder is
    // made only when there is something to keep.
    QCOMPARE(fileHash(live), before);
    QVERIFY(!QFileInfo::exists(library + QStringLiteral("/.zimbrellibrary/recovery")));
}

void tst_DatabaseSalvage::missingDatabase()
{
    QVERIFY(QFile::remove(live));
    const DatabaseSalvageResult result = DataBaseManagement::salvageDatabase(library, false);
    QCOMPARE(result.status, int(DatabaseSalvageResult::Failed));
    QCOMPARE(result.message, QStringLiteral("Library database not found: %1").arg(live));
    QVERIFY(result.damagedCopyPath.isEmpty());
}

void tst_DatabaseSalvage::refusedWhileAnotherProcessHoldsTheLock()
{
    QVERIFY(damagePage(live, rootPage(live, QStringLiteral("comic")), 7, QByteArray(1, char(0x3c))));
    const QByteArray damaged = fileHash(live);

    QProcess holder;
    holder.start(qEnvironmentVariable("ZIMBREL_BIN_DIR") + QStringLiteral("/dbmaintenancehelper"),
                 { QStringLiteral("lock"), library, QStringLiteral("both") });
    QVERIFY(holder.waitForStarted(10000));
    // Output can arrive in pieces, so the loop waits for a full line. Salvaging before the helper
    // reports "locked" would race with it; ten seconds of silence fail the test instead of hanging
    // it.
    while (!holder.canReadLine())
        QVERIFY(holder.waitForReadyRead(10000));
    QCOMPARE(holder.readLine().trimmed(), QByteArray("locked"));

    const DatabaseSalvageResult result = DataBaseManagement::salvageDatabase(library, true);
    QCOMPARE(result.status, int(DatabaseSalvageResult::LockBusy));
    QVERIFY2(result.message.startsWith(QStringLiteral("Another maintenance operation is using this library (%1/.zimbrellibrary/maintenance.lock): dbmaintenancehelper (PID ")
                                               .arg(library)),
             qPrintable(result.message));
    // The name has 19 characters and " (PID " has 6, which makes 25; the process number after them
    // varies.
    QCOMPARE(result.lockHolder.left(25), QStringLiteral("dbmaintenancehelper (PID "));
    QVERIFY(result.lockHolderOnThisHost);
    QVERIFY(result.damagedCopyPath.isEmpty());
    QCOMPARE(fileHash(live), damaged);

    // The end of its input tells the helper to let go. Once it has exited, the same call repairs
    // the comic table, so the refusal left nothing behind that blocks a later try.
    holder.closeWriteChannel();
    QVERIFY(holder.waitForFinished(10000));
    QCOMPARE(DataBaseManagement::salvageDatabase(library, false).status, int(DatabaseSalvageResult::Rebuilt));
}

QTEST_GUILESS_MAIN(tst_DatabaseSalvage)
#include "tst_databasesalvage.moc"
