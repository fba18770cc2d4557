// Upgrading library databases of every older schema to the current one.

#include "databasemanagement.h"
#include "librarymaintenancelock.h"
#include "maintenancefixtures.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace MaintenanceFixtures;

namespace {

// Gives a digest that stands for every byte of the file, so two equal results mean the file was
// not rewritten with other content. A file that can't be opened gives an empty array, which never
// equals a real digest, since SHA-256 gives 32 bytes.
QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// Lists bare file names, not paths. A backup folder that does not exist gives an empty list, so
// the refusal tests can compare with an empty QStringList whether or not the folder was made.
QStringList backupsOf(const QString &library)
{
    return QDir(library + QStringLiteral("/.zimbrellibrary/backups")).entryList(QDir::Files);
}

}

// QtTest runs initTestCase() once, then init() before each test and each data row. A slot ending
// in _data supplies the rows for the slot of the same name.
class tst_DatabaseMigrations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void upgradesEveryOlderSchema_data();
    void upgradesEveryOlderSchema();
    void failingStepRollsBackEverything_data();
    void failingStepRollsBackEverything();
    void refusedWhileLockIsHeld();
    void refusedForDamagedDatabase();
    void failsWithoutDatabase();
    void compareVersions_data();
    void compareVersions();
    void readDatabaseVersion_data();
    void readDatabaseVersion();

private:
    // Schema summary of a newly created database, set once in initTestCase() and only read
    // afterwards. Every upgraded database must end up with this same summary.
    QString freshSchema;
    // Replaced before each row. Assigning the new folder destroys the previous QTemporaryDir,
    // which deletes its files, so no library carries over between rows.
    std::unique_ptr<QTemporaryDir> dir;
};

void tst_DatabaseMigrations::initTestCase()
{
    // Sends the standard paths to test locations, away from the user's own data and settings. It
    // has to come before any code that asks for such a path.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(), "the sqlite3 program is needed");
    QTemporaryDir freshDir;
    const QString fresh = freshDir.filePath(QStringLiteral("fresh.zdb"));
    QVERIFY(createCurrentDatabase(fresh, QStringLiteral("fresh")));
    freshSchema = schemaSummary(fresh);
    // Demands one known column entry. Without it, an empty summary on both sides would let the
    // schema comparison pass without comparing anything.
    QVERIFY(freshSchema.contains(QLatin1String("comic_info|062|lastTimeMetadataSet")));
}

void tst_DatabaseMigrations::init()
{
    // Every case syncs whole databases: kept off a busy disk.
    dir = std::make_unique<QTemporaryDir>(TestSupport::memoryFolderTemplate());
    QVERIFY(dir->isValid());
}

void tst_DatabaseMigrations::upgradesEveryOlderSchema_data()
{
    QTest::addColumn<QString>("version");
    // The last entry is the version that the upgrade ends on. For it too the test expects success,
    // an unchanged version and one backup.
    for (const char *version : { "6.1.0", "7.0.0", "7.0.3", "8.0.0", "9.5.0", "9.8.0", "9.13.0", "9.14.0", "9.16.0" })
        QTest::addRow("%s", version) << QString::fromLatin1(version);
}

void tst_DatabaseMigrations::upgradesEveryOlderSchema()
{
    QFETCH(QString, version);
    // A quote and spaces in the path: the backup's VACUUM INTO must not choke on them.
    const QString library = makeLibrary(dir->path(), QStringLiteral("O'Neil's comics %1").arg(version));
    const QString database = libraryDatabaseFilePath(library);
    QVERIFY(createOlderDatabase(database, version));
    QDir().mkpath(libraryCoversFolderPath(library));
    // Only the first comic gets a cover. Its 200 x 300 pixels give the ratio 200 / 300 = 0.6667
    // expected further down, while the second comic, with no image, is expected to get 1.0000.
    QImage cover(200, 300, QImage::Format_RGB32);
    cover.fill(Qt::darkBlue);
    QVERIFY(cover.save(comicCoverFilePath(library, QStringLiteral("hash-one")), "JPG"));

    QString error;
    QVERIFY2(DataBaseManagement::updateToCurrentVersion(library, false, &error), qPrintable(error));

    QCOMPARE(sqlite(database, QStringLiteral("SELECT version FROM db_info;")), QStringLiteral("9.16.0"));
    // Compared as lists of lines, so a failure names the first differing entry instead of printing
    // two long texts.
    QCOMPARE(schemaSummary(database).split(QLatin1Char('\n')), freshSchema.split(QLatin1Char('\n')));
    QVERIFY(quickCheckOk(database));

    // The rows of the old database are all still there.
    QCOMPARE(sqlite(database, QStringLiteral("SELECT group_concat(title || ':' || hash, ',') FROM comic_info ORDER BY id;")),
             QStringLiteral("First:hash-one,Second:hash-two"));
    QCOMPARE(sqlite(database, QStringLiteral("SELECT group_concat(fileName, ',') FROM comic ORDER BY id;")),
             QStringLiteral("issue1.cbz,issue2.cbz"));
    QCOMPARE(identity(database), QStringLiteral("Series A"));
    QCOMPARE(sqlite(database, QStringLiteral("SELECT name FROM default_reading_list;")), QStringLiteral("Favorites"));
    if (atLeast(version, "8.0.0"))
        QCOMPARE(sqlite(database, QStringLiteral("SELECT l.name FROM label l JOIN comic_label c ON c.label_id = l.id WHERE c.comic_id = 1;")),
                 QStringLiteral("Keep"));

    // Values the steps compute.
    const bool hadRating = atLeast(version, "7.0.0");
    // typeof() also checks the storage class: a rating left as an integer would read "integer 4"
    // and fail. Starting from 7.0.3 the row must give "real 4.0", starting from 6.1.0 "real 0.0".
    QCOMPARE(sqlite(database, QStringLiteral("SELECT typeof(rating) || ' ' || rating FROM comic_info WHERE id = 1;")),
             hadRating ? QStringLiteral("real 4.0") : QStringLiteral("real 0.0"));
    QCOMPARE(sqlite(database, QStringLiteral("SELECT number FROM comic_info WHERE id = 1;")),
             atLeast(version, "9.13.0") ? QStringLiteral("3") : QStringLiteral("3.5"));
    // One expected value serves both the second comic and the second folder: 1 when starting from
    // 9.8.0 or newer, 0 from anything older, such as 9.5.0.
    const QString mangaType = atLeast(version, "9.8.0") ? QStringLiteral("1") : QStringLiteral("0");
    QCOMPARE(sqlite(database, QStringLiteral("SELECT type FROM comic_info WHERE id = 2;")), mangaType);
    QCOMPARE(sqlite(database, QStringLiteral("SELECT type FROM folder WHERE id = 2;")), mangaType);
    // Checked only for the starting versions below 9.5.0, which are 6.1.0 to 8.0.0. Rounding to
    // four decimals keeps the comparison free of floating point noise.
    if (!atLeast(version, "9.5.0")) {
        QCOMPARE(sqlite(database, QStringLiteral("SELECT printf('%.4f', coverSizeRatio) FROM comic_info ORDER BY id;")),
                 QStringLiteral("0.6667\n1.0000"));
        QCOMPARE(sqlite(database, QStringLiteral("SELECT numChildren FROM folder WHERE id = 2;")), QStringLiteral("2"));
    }

    // One before-upgrade backup of the old database, and nothing left behind.
    const QStringList backups = backupsOf(library);
    QCOMPARE(backups.size(), 1);
    // escape() makes the dots of the version literal, so 7.0.3 matches only "7.0.3". The anchors
    // reject any extra text around the name.
    QVERIFY2(QRegularExpression(QStringLiteral("^library-\\d{8}-\\d{6}-db-%1-before-upgrade\\.zdb$")
                                        .arg(QRegularExpression::escape(version)))
                     .match(backups.first()).hasMatch(),
             qPrintable(backups.first()));
    const QString backup = library + QStringLiteral("/.zimbrellibrary/backups/") + backups.first();
    // The old version number inside the backup shows that it was taken before the steps changed
    // the database.
    QCOMPARE(sqlite(backup, QStringLiteral("SELECT version FROM db_info;")), version);
    QCOMPARE(strayFiles(library), QStringList());
}

// Each row plants a column or table that a later step adds itself. SQLite refuses to create it a
// second time, so the upgrade fails partway.
void tst_DatabaseMigrations::failingStepRollsBackEverything_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("extraSql");
    QTest::addRow("newest columns already present")
            << QStringLiteral("9.13.0") << QStringLiteral("ALTER TABLE comic_info ADD COLUMN imageFiltersJson TEXT;");
    QTest::addRow("manga column already present")
            << QStringLiteral("7.0.3") << QStringLiteral("ALTER TABLE folder ADD COLUMN manga BOOLEAN DEFAULT 0;");
    QTest::addRow("label table already present")
            << QStringLiteral("7.0.0") << QStringLiteral("CREATE TABLE label (id INTEGER PRIMARY KEY);");
}

void tst_DatabaseMigrations::failingStepRollsBackEverything()
{
    QFETCH(QString, version);
    QFETCH(QString, extraSql);
    const QString library = makeLibrary(dir->path(), QStringLiteral("library"));
    const QString database = libraryDatabaseFilePath(library);
    QVERIFY(createOlderDatabase(database, version, extraSql));
    // Taken after the extra SQL has run, so the planted object belongs to the state that must come
    // back.
    const QByteArray before = fileHash(database);

    QString error;
    QVERIFY(!DataBaseManagement::updateToCurrentVersion(library, false, &error));
    QVERIFY(!error.isEmpty());

    QCOMPARE(fileHash(database), before);
    QCOMPARE(sqlite(database, QStringLiteral("SELECT version FROM db_info;")), version);
    // The backup is made before the steps run and stays in place when they fail.
    QCOMPARE(backupsOf(library).size(), 1);
    QCOMPARE(strayFiles(library), QStringList());
}

void tst_DatabaseMigrations::refusedWhileLockIsHeld()
{
    const QString library = makeLibrary(dir->path(), QStringLiteral("library"));
    const QString database = libraryDatabaseFilePath(library);
    QVERIFY(createOlderDatabase(database, QStringLiteral("9.8.0")));
    const QByteArray before = fileHash(database);

    // Lives until the end of the test, so both upgrade calls below run while it exists.
    LibraryMaintenanceLock holder(library);
    QVERIFY(holder.tryLock(false));
    QString error;
    QVERIFY(!DataBaseManagement::updateToCurrentVersion(library, false, &error));
    // Only the beginning is compared, because the message goes on with more text after the
    // bracket.
    QVERIFY2(error.startsWith(QLatin1String("Another maintenance operation is using this library (")), qPrintable(error));
    QCOMPARE(fileHash(database), before);
    // The refusal must come before the backup step, so a refused call leaves no new file there.
    QCOMPARE(backupsOf(library), QStringList());

    // The holder itself may upgrade.
    QVERIFY2(DataBaseManagement::updateToCurrentVersion(library, true, &error), qPrintable(error));
    QCOMPARE(sqlite(database, QStringLiteral("SELECT version FROM db_info;")), QStringLiteral("9.16.0"));
}

void tst_DatabaseMigrations::refusedForDamagedDatabase()
{
    const QString library = makeLibrary(dir->path(), QStringLiteral("library"));
    const QString database = libraryDatabaseFilePath(library);
    QVERIFY(createOlderDatabase(database, QStringLiteral("9.13.0")));
    // A table's b-tree starts at its rootpage. Taking it from sqlite_master puts the damage in the
    // comic table and not in page 1, which holds the schema.
    const qint64 page = sqlite(database, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'comic';")).toLongLong();
    // A wrong fragmented-bytes count in the page header: quick_check notices it.
    QVERIFY(damagePage(database, page, 7, QByteArray(1, char(0x3c))));
    // Proves that the damage is of a kind the check reports. Otherwise the refusal below could
    // have some other cause.
    QVERIFY(!quickCheckOk(database));
    const QByteArray before = fileHash(database);

    QString error;
    QVERIFY(!DataBaseManagement::updateToCurrentVersion(library, false, &error));
    QCOMPARE(error, QStringLiteral("Database validation failed: %1").arg(database));
    QCOMPARE(fileHash(database), before);
    QCOMPARE(backupsOf(library), QStringList());
}

void tst_DatabaseMigrations::failsWithoutDatabase()
{
    const QString library = makeLibrary(dir->path(), QStringLiteral("library"));
    QString error;
    QVERIFY(!DataBaseManagement::updateToCurrentVersion(library, false, &error));
    QVERIFY(!error.isEmpty());
    // SQLite creates a missing file when it opens a database for writing, so a failed call could
    // leave an empty one behind.
    QVERIFY(!QFileInfo::exists(libraryDatabaseFilePath(library)));
}

void tst_DatabaseMigrations::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("expected");
    // As text "9.5.0" would sort after "9.13.0", because '5' is greater than '1'. As numbers 5 is
    // below 13, so the result is -1.
    QTest::addRow("numeric, not text") << "9.5.0" << "9.13.0" << -1;
    QTest::addRow("major beats minor") << "10" << "9.16.0" << 1;
    QTest::addRow("empty is oldest") << "" << "7.0.0" << -1;
    QTest::addRow("equal") << "9.16.0" << "9.16.0" << 0;
    // Missing parts are not filled with zeros: 9 and 16 are equal, and then the shorter version
    // counts as older.
    QTest::addRow("fewer parts is older") << "9.16" << "9.16.0" << -1;
    QTest::addRow("more parts is newer") << "9.16.0.1" << "9.16.0" << 1;
    QTest::addRow("non-number part counts as 0") << "9.x.1" << "9.0.1" << 0;
    QTest::addRow("newer patch") << "9.16.1" << "9.16.0" << 1;
}

void tst_DatabaseMigrations::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, expected);
    QCOMPARE(DataBaseManagement::compareVersions(a, b), expected);
    // Swapping the arguments must flip the sign, so each row also covers the opposite order, and
    // an equal pair gives 0 both ways.
    QCOMPARE(DataBaseManagement::compareVersions(b, a), -expected);
}

void tst_DatabaseMigrations::readDatabaseVersion_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    QTest::addRow("old database") << olderDatabaseSql(QStringLiteral("9.8.0")) << "9.8.0";
    QTest::addRow("no version row") << "CREATE TABLE db_info (version TEXT NOT NULL);" << "";
    QTest::addRow("no version table") << "CREATE TABLE other (x);" << "";
    // The null string marks the row where no file is created. It differs from an empty script, and
    // the test asks isNull() for that reason.
    QTest::addRow("missing file") << QString() << "";
}

void tst_DatabaseMigrations::readDatabaseVersion()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    const QString file = dir->filePath(QStringLiteral("version.zdb"));
    if (!sql.isNull())
        sqlite(file, sql);
    QCOMPARE(DataBaseManagement::readDatabaseVersion(file), expected);
    // The reader must remove any Qt database connection it registers. One left over would show up
    // here by name.
    QCOMPARE(QSqlDatabase::connectionNames(), QStringList());
    // Reading the version of a missing file must not create that file as a side effect.
    if (sql.isNull())
        QVERIFY(!QFileInfo::exists(file));
}

// Runs with a QCoreApplication, so no display is needed; QImage works without one. The moc file is
// included below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_DatabaseMigrations)
#include "tst_databasemigrations.moc"
