#include "databasemanagement.h"
#include "packagemanager.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QString sqlite3(const QString &file, const QString &statement)
{
    QByteArray out;
    if (TestSupport::run("sqlite3", { file, statement }, {}, &out) != 0)
        return "<sqlite3 failed>";
    return QString::fromUtf8(out).trimmed();
}

QStringList tarEntries(const QString &package)
{
    QByteArray out;
    if (TestSupport::run("tar", { "tf", package }, {}, &out) != 0)
        return { "<tar failed>" };
    QStringList entries = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    entries.sort();
    return entries;
}

QStringList filesBelow(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

// Waits for the manager's outcome: "exported", "imported" or "failed: <text>".
QString outcome(PackageManager &manager)
{
    QString result;
    QEventLoop loop;
    QObject::connect(&manager, &PackageManager::exported, &loop, [&] { result = "exported"; loop.quit(); });
    QObject::connect(&manager, &PackageManager::imported, &loop, [&] { result = "imported"; loop.quit(); });
    QObject::connect(&manager, &PackageManager::failed, &loop, [&](const QString &error) {
        result = "failed: " + error;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

} // namespace

class tst_PackageManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void exportPacksMetadataFolderWithSnapshot();
    void importRestoresLibrary();
    void importKeepsBackupOfExistingDatabase();
    void packageWithoutDatabaseLeavesLiveOneAlone();
    void unsafePackagesAreRefused_data();
    void unsafePackagesAreRefused();
    void listingChecks_data();
    void listingChecks();
    void failuresAreReported_data();
    void failuresAreReported();
    void cancelEmitsNothing();

private:
    // A library "Comics" whose live database is in WAL mode with rows only in its WAL file while
    // `m_writer` holds it open.
    void makeLibrary();
    QString path(const QString &relative) const { return m_dir->filePath(relative); }
    QString fixture(const QString &relative) const { return m_fixtures.filePath(relative); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QTemporaryDir m_fixtures;    // packages made once by the _data functions
    QSqlDatabase m_writer;
};

void tst_PackageManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    QVERIFY(QFileInfo(PackageManager::programPath()).isExecutable());
    QVERIFY(TestSupport::haveProgram("tar") && TestSupport::haveProgram("sqlite3"));
}

void tst_PackageManager::cleanup()
{
    if (m_writer.isValid())
        DataBaseManagement::removeConnection(m_writer);
    m_dir.reset();
}

void tst_PackageManager::makeLibrary()
{
    const QString meta = path("Comics/.zimbrellibrary");
    QVERIFY(QDir().mkpath(meta));
    {
        QSqlDatabase db = DataBaseManagement::createDatabase(meta + "/library.zdb");
        QVERIFY(db.isOpen());
        DataBaseManagement::removeConnection(db);
    }
    QVERIFY(writeFile(meta + "/covers/abc1024.jpg", "cover"));
    QVERIFY(writeFile(meta + "/covers/folders/2.jpg", "folder cover"));
    QVERIFY(writeFile(meta + "/id", "{4e0b6c1e-0000-4000-8000-000000000001}"));

    m_writer = DataBaseManagement::loadDatabase(meta);
    QVERIFY(m_writer.isOpen());
    QSqlQuery query(m_writer);
    QVERIFY(query.exec("PRAGMA journal_mode=WAL") && query.next());
    QCOMPARE(query.value(0).toString(), QString("wal"));
    QVERIFY(query.exec("PRAGMA wal_autocheckpoint=0"));
    QVERIFY2(query.exec("INSERT INTO comic_info (hash, title) VALUES ('abc1024', 'Only in the log')"),
             qPrintable(query.lastError().text()));
    QVERIFY(QFileInfo(meta + "/library.zdb-wal").size() > 0);
}

void tst_PackageManager::exportPacksMetadataFolderWithSnapshot()
{
    makeLibrary();
    QVERIFY(QDir().mkpath(path("Out")));
    PackageManager manager;
    manager.createPackage(path("Comics/.zimbrellibrary"), path("Out/Comics"));
    QCOMPARE(outcome(manager), QString("exported"));

    const QStringList entries = tarEntries(path("Out/Comics.clc"));
    QCOMPARE(entries, QStringList({ ".zimbrellibrary/", ".zimbrellibrary/covers/", ".zimbrellibrary/covers/abc1024.jpg",
                                    ".zimbrellibrary/covers/folders/", ".zimbrellibrary/covers/folders/2.jpg",
                                    ".zimbrellibrary/id", ".zimbrellibrary/library.zdb" }));

    // The packed database holds what the open writer had committed, although the live file does not.
    QVERIFY(QDir().mkpath(path("Unpacked")));
    QCOMPARE(TestSupport::run("tar", { "xf", path("Out/Comics.clc"), "-C", path("Unpacked") }), 0);
    const QString packed = path("Unpacked/.zimbrellibrary/library.zdb");
    QCOMPARE(sqlite3(packed, "PRAGMA quick_check"), QString("ok"));
    QCOMPARE(sqlite3(packed, "SELECT title FROM comic_info"), QString("Only in the log"));
    QCOMPARE(sqlite3(packed, "SELECT version FROM db_info"), QString("9.16.0"));
}

void tst_PackageManager::importRestoresLibrary()
{
    makeLibrary();
    QVERIFY(QDir().mkpath(path("Out")));
    PackageManager manager;
    manager.createPackage(path("Comics/.zimbrellibrary"), path("Out/Comics"));
    QCOMPARE(outcome(manager), QString("exported"));

    manager.extractPackage(path("Out/Comics.clc"), path("Libs/Copy"));
    QCOMPARE(outcome(manager), QString("imported"));
    QCOMPARE(filesBelow(path("Libs/Copy")),
             QStringList({ ".zimbrellibrary", ".zimbrellibrary/covers", ".zimbrellibrary/covers/abc1024.jpg",
                           ".zimbrellibrary/covers/folders", ".zimbrellibrary/covers/folders/2.jpg",
                           ".zimbrellibrary/id", ".zimbrellibrary/library.zdb" }));
    QCOMPARE(sqlite3(path("Libs/Copy/.zimbrellibrary/library.zdb"), "SELECT title FROM comic_info"),
             QString("Only in the log"));
}

void tst_PackageManager::importKeepsBackupOfExistingDatabase()
{
    makeLibrary();
    QVERIFY(QDir().mkpath(path("Out")));
    PackageManager manager;
    manager.createPackage(path("Comics/.zimbrellibrary"), path("Out/Comics"));
    QCOMPARE(outcome(manager), QString("exported"));

    // A library already lives where the package is unpacked.
    const QString existing = path("Libs/Existing/.zimbrellibrary/library.zdb");
    QVERIFY(QDir().mkpath(QFileInfo(existing).absolutePath()));
    {
        QSqlDatabase db = DataBaseManagement::createDatabase(existing);
        QVERIFY(db.isOpen());
        DataBaseManagement::removeConnection(db);
    }
    QCOMPARE(sqlite3(existing, "INSERT INTO comic_info (hash, title) VALUES ('old', 'Existing work'); SELECT 1"),
             QString("1"));
    QVERIFY(writeFile(existing + "-journal", "stale journal of the old file"));

    manager.extractPackage(path("Out/Comics.clc"), path("Libs/Existing"));
    QCOMPARE(outcome(manager), QString("imported"));

    QCOMPARE(sqlite3(existing, "SELECT title FROM comic_info"), QString("Only in the log"));
    QVERIFY(!QFile::exists(existing + "-journal"));
    const QFileInfoList backups =
        QDir(path("Libs/Existing/.zimbrellibrary/backups")).entryInfoList({ "*.zdb" }, QDir::Files);
    QCOMPARE(backups.size(), 1);
    QVERIFY(backups.at(0).fileName().contains("before-restore"));
    QCOMPARE(sqlite3(backups.at(0).filePath(), "SELECT title FROM comic_info"), QString("Existing work"));
}

void tst_PackageManager::packageWithoutDatabaseLeavesLiveOneAlone()
{
    QVERIFY(writeFile(path("CoversOnly/.zimbrellibrary/covers/new.jpg"), "new cover"));
    QCOMPARE(TestSupport::run("tar", { "cf", path("covers.clc"), ".zimbrellibrary" }, path("CoversOnly")), 0);

    const QString existing = path("Libs/Existing/.zimbrellibrary/library.zdb");
    QVERIFY(QDir().mkpath(QFileInfo(existing).absolutePath()));
    {
        QSqlDatabase db = DataBaseManagement::createDatabase(existing);
        QVERIFY(db.isOpen());
        DataBaseManagement::removeConnection(db);
    }
    QVERIFY(writeFile(existing + "-wal", "the log of a library in use"));

    PackageManager manager;
    manager.extractPackage(path("covers.clc"), path("Libs/Existing"));
    QCOMPARE(outcome(manager), QString("imported"));
    QVERIFY(QFile::exists(path("Libs/Existing/.zimbrellibrary/covers/new.jpg")));
    QVERIFY(QFile::exists(existing + "-wal"));
    QVERIFY(!QFile::exists(path("Libs/Existing/.zimbrellibrary/backups")));
}

void tst_PackageManager::unsafePackagesAreRefused_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("reason");

    const QString source = fixture("evil");
    QVERIFY(writeFile(source + "/.zimbrellibrary/library.zdb", "db"));
    QVERIFY(writeFile(source + "/f", "payload"));
    QVERIFY(QFile::link("/etc", source + "/.zimbrellibrary/covers"));
    QVERIFY(writeFile(source + "/hard", "h"));
    QCOMPARE(TestSupport::run("ln", { source + "/hard", source + "/.zimbrellibrary/hard2" }), 0);

    auto make = [&](const QString &name, const QStringList &arguments) -> QString {
        const QString package = fixture(name);
        if (TestSupport::run("tar", QStringList { "cf", package } + arguments, source) != 0)
            return "<tar failed for " + name + ">";
        return package;
    };
    QTest::addRow("parent folder") << make("dotdot.clc", { "--transform", "s,^f$,../../f,", ".zimbrellibrary/library.zdb", "f" })
                                   << "leaving its folder";
    QTest::addRow("parent inside the folder")
        << make("inner.clc", { "--transform", "s,^f$,.zimbrellibrary/../../f,", "f" }) << "leaving its folder";
    QTest::addRow("absolute path") << make("absolute.clc", { "-P", source + "/f" }) << "absolute path";
    QTest::addRow("symbolic link") << make("symlink.clc", { ".zimbrellibrary/library.zdb", ".zimbrellibrary/covers" })
                                   << "link";
    QTest::addRow("hard link") << make("hardlink.clc", { "hard", ".zimbrellibrary/hard2" }) << "link";
}

void tst_PackageManager::unsafePackagesAreRefused()
{
    QFETCH(QString, package);
    QFETCH(QString, reason);

    PackageManager manager;
    manager.extractPackage(package, path("Libs/Target/Copy"));
    const QString result = outcome(manager);
    QVERIFY2(result.startsWith("failed: ") && result.contains(reason), qPrintable(result));
    // Nothing at all was unpacked, inside the destination or beside it.
    QVERIFY(!QFile::exists(path("Libs/Target/Copy")));
    QVERIFY(!QFile::exists(path("Libs/f")));
    QVERIFY(!QFile::exists(path("Libs/Target/f")));
}

void tst_PackageManager::listingChecks_data()
{
    QTest::addColumn<QString>("listing");
    QTest::addColumn<bool>("safe");

    const QString head = "Path = /x/p.clc\nType = tar\n\n----------\n";
    const QString file = "Path = %1\nFolder = -\nSize = 1\nMode = -rw-r--r--\nSymbolic Link = \nHard Link = \n\n";
    QTest::addRow("plain files") << head + file.arg(".zimbrellibrary/library.zdb") + file.arg(".zimbrellibrary/covers/a.jpg") << true;
    QTest::addRow("dots in a name") << head + file.arg(".zimbrellibrary/a..b.jpg") << true;
    QTest::addRow("name broken by a line break")
        << head + "Path = .zimbrellibrary/a\n../../evil\nFolder = -\n\n" << false;
    QTest::addRow("line break hiding a key") << head + "Path = ok\nComment = ../../evil\n\n" << false;
    QTest::addRow("device") << head + "Path = dev\nMode = crw-r--r--\n\n" << false;
    QTest::addRow("backslash parent") << head + file.arg("..\\evil") << false;
    QTest::addRow("no entries") << head << false;
    QTest::addRow("no listing") << QString("Error: cannot open") << false;
}

void tst_PackageManager::listingChecks()
{
    QFETCH(QString, listing);
    QFETCH(bool, safe);
    QCOMPARE(PackageManager::unsafeEntryReason(listing).isEmpty(), safe);
}

void tst_PackageManager::failuresAreReported_data()
{
    QTest::addColumn<QString>("package");
    QVERIFY(writeFile(fixture("not-a-package.clc"), "this is no tar file at all"));
    QTest::addRow("missing package") << fixture("missing.clc");
    QTest::addRow("not a tar file") << fixture("not-a-package.clc");
}

void tst_PackageManager::failuresAreReported()
{
    QFETCH(QString, package);
    PackageManager manager;
    manager.extractPackage(package, path("Libs/Nothing"));
    QVERIFY(outcome(manager).startsWith("failed: "));
    QVERIFY(!QFile::exists(path("Libs/Nothing/.zimbrellibrary")));
}

void tst_PackageManager::cancelEmitsNothing()
{
    makeLibrary();
    QVERIFY(QDir().mkpath(path("Out")));
    PackageManager manager;
    QSignalSpy exported(&manager, &PackageManager::exported);
    QSignalSpy failed(&manager, &PackageManager::failed);
    manager.createPackage(path("Comics/.zimbrellibrary"), path("Out/Comics"));
    manager.cancel();
    QVERIFY(!exported.wait(1000));
    QCOMPARE(exported.size() + failed.size(), 0);

    // The manager takes the next command as usual.
    manager.createPackage(path("Comics/.zimbrellibrary"), path("Out/Again"));
    QCOMPARE(outcome(manager), QString("exported"));
}

QTEST_GUILESS_MAIN(tst_PackageManager)
#include "tst_packagemanager.moc"
