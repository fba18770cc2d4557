// A new library database, checked from outside with the sqlite3 program: schema text, columns,
// initial rows, indexes, foreign keys and their cascades; opening rules and path functions.
#include "databasemanagement.h"
#include "dbhelper.h"
#include "libraryfixtures.h"
#include "logcapture.h"
#include "testsupport.h"
#include "qslog.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace LibraryFixtures;

namespace {

// Makes two statements equal when they differ in white space only. Runs of spaces and line breaks
// become one space, and spaces around brackets and commas go: "label (id INTEGER, name TEXT)"
// becomes "label(id INTEGER,name TEXT)". Names, case, order and defaults still count.
QString normalised(QString sql)
{
    sql = sql.simplified();
    sql.replace(QRegularExpression(QStringLiteral("\\s*([(),])\\s*")), QStringLiteral("\\1"));
    return sql;
}

// The schema of a new database as the table descriptions state it, one statement per object.
const QStringList kExpectedSchema = {
    QStringLiteral(
        "CREATE TABLE comic_info (id INTEGER PRIMARY KEY, title TEXT, coverPage INTEGER DEFAULT 1, numPages INTEGER, "
        "number TEXT, isBis BOOLEAN, count INTEGER, volume TEXT, storyArc TEXT, arcNumber TEXT, arcCount INTEGER, "
        "genere TEXT, writer TEXT, penciller TEXT, inker TEXT, colorist TEXT, letterer TEXT, coverArtist TEXT, "
        "date TEXT, publisher TEXT, format TEXT, color BOOLEAN, ageRating TEXT, synopsis TEXT, characters TEXT, "
        "notes TEXT, hash TEXT UNIQUE NOT NULL, edited BOOLEAN DEFAULT 0, read BOOLEAN DEFAULT 0, "
        "hasBeenOpened BOOLEAN DEFAULT 0, rating REAL DEFAULT 0, currentPage INTEGER DEFAULT 1, "
        "bookmark1 INTEGER DEFAULT -1, bookmark2 INTEGER DEFAULT -1, bookmark3 INTEGER DEFAULT -1, "
        "brightness INTEGER DEFAULT -1, contrast INTEGER DEFAULT -1, gamma INTEGER DEFAULT -1, comicVineID TEXT, "
        "lastTimeOpened INTEGER, coverSizeRatio REAL, originalCoverSize STRING, manga BOOLEAN DEFAULT 0, "
        "added INTEGER, type INTEGER DEFAULT 0, editor TEXT, imprint TEXT, teams TEXT, locations TEXT, series TEXT, "
        "alternateSeries TEXT, alternateNumber TEXT, alternateCount INTEGER, languageISO TEXT, seriesGroup TEXT, "
        "mainCharacterOrTeam TEXT, review TEXT, tags TEXT, imageFiltersJson TEXT, "
        "lastTimeImageFiltersSet INTEGER DEFAULT 0, lastTimeCoverSet INTEGER DEFAULT 0, "
        "usesExternalCover BOOLEAN DEFAULT 0, lastTimeMetadataSet INTEGER DEFAULT 0);"),
    QStringLiteral(
        "CREATE TABLE folder (id INTEGER PRIMARY KEY, parentId INTEGER NOT NULL, name TEXT NOT NULL, "
        "path TEXT NOT NULL, finished BOOLEAN DEFAULT 0, completed BOOLEAN DEFAULT 1, numChildren INTEGER, "
        "firstChildHash TEXT, customImage TEXT, manga BOOLEAN DEFAULT 0, type INTEGER DEFAULT 0, added INTEGER, "
        "updated INTEGER, FOREIGN KEY(parentId) REFERENCES folder(id) ON DELETE CASCADE);"),
    QStringLiteral(
        "CREATE TABLE comic (id INTEGER PRIMARY KEY, parentId INTEGER NOT NULL, comicInfoId INTEGER NOT NULL, "
        "fileName TEXT NOT NULL, path TEXT, FOREIGN KEY(parentId) REFERENCES folder(id) ON DELETE CASCADE, "
        "FOREIGN KEY(comicInfoId) REFERENCES comic_info(id));"),
    QStringLiteral("CREATE TABLE db_info (version TEXT NOT NULL);"),
    QStringLiteral("CREATE TABLE label (id INTEGER PRIMARY KEY, name TEXT NOT NULL, color TEXT NOT NULL, "
                   "ordering INTEGER NOT NULL);"),
    QStringLiteral("CREATE INDEX label_ordering_index ON label (ordering);"),
    QStringLiteral("CREATE TABLE comic_label (comic_id INTEGER, label_id INTEGER, ordering INTEGER, "
                   "FOREIGN KEY(label_id) REFERENCES label(id) ON DELETE CASCADE, "
                   "FOREIGN KEY(comic_id) REFERENCES comic(id) ON DELETE CASCADE, PRIMARY KEY(label_id, comic_id));"),
    QStringLiteral("CREATE INDEX comic_label_ordering_index ON comic_label (ordering);"),
    QStringLiteral("CREATE TABLE reading_list (id INTEGER PRIMARY KEY, parentId INTEGER, ordering INTEGER DEFAULT 0, "
                   "name TEXT NOT NULL, finished BOOLEAN DEFAULT 0, completed BOOLEAN DEFAULT 1, "
                   "manga BOOLEAN DEFAULT 0, FOREIGN KEY(parentId) REFERENCES reading_list(id) ON DELETE CASCADE);"),
    QStringLiteral("CREATE INDEX reading_list_ordering_index ON reading_list (ordering);"),
    QStringLiteral("CREATE TABLE comic_reading_list (reading_list_id INTEGER, comic_id INTEGER, ordering INTEGER, "
                   "FOREIGN KEY(reading_list_id) REFERENCES reading_list(id) ON DELETE CASCADE, "
                   "FOREIGN KEY(comic_id) REFERENCES comic(id) ON DELETE CASCADE, "
                   "PRIMARY KEY(reading_list_id, comic_id));"),
    QStringLiteral("CREATE INDEX comic_reading_list_ordering_index ON comic_reading_list (ordering);"),
    QStringLiteral("CREATE TABLE default_reading_list (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"),
    QStringLiteral("CREATE TABLE comic_default_reading_list (comic_id INTEGER, default_reading_list_id INTEGER, "
                   "ordering INTEGER, "
                   "FOREIGN KEY(default_reading_list_id) REFERENCES default_reading_list(id) ON DELETE CASCADE, "
                   "FOREIGN KEY(comic_id) REFERENCES comic(id) ON DELETE CASCADE, "
                   "PRIMARY KEY(default_reading_list_id, comic_id));"),
    QStringLiteral("CREATE INDEX comic_default_reading_list_ordering_index ON comic_default_reading_list (ordering);"),
};

} // namespace

// One new library is made in initTestCase and shared by the tests that only read it or copy its
// database. Tests that change data build a library or file of their own, because others expect the
// shared one exactly as created, with empty tables. The results are mostly read back with the
// sqlite3 program, so a mistake in the code under test cannot hide itself.
class TestDataBaseManagement : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ConnectionWarningGuard::install();
        // Checked before the library is made, so that a missing program is reported as such. When
        // initTestCase fails, the tests do not run at all.
        QVERIFY2(TestSupport_haveSqlite(), "the sqlite3 program is needed");
        QVERIFY(m_dir.isValid());
        // The shared library stays in place until the test object is destroyed together with its
        // folder.
        QVERIFY(createEmpty(m_dir.filePath(QStringLiteral("lib")), &m_library));
    }
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use"))); }
    void cleanup() { QCOMPARE(ConnectionWarningGuard::count(), 0); }

    void schemaTextMatches()
    {
        // .schema is a command of the sqlite3 program, not SQL. Each line of its output is taken
        // as one statement, so this works only while no statement contains a line break.
        const QString schema = sqlite(m_library.databaseFile, QStringLiteral(".schema"));
        QStringList actual;
        for (const QString &statement : schema.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            actual.append(normalised(statement));
        QStringList expected;
        for (const QString &statement : kExpectedSchema)
            expected.append(normalised(statement));
        // Compares whole lists, so an extra object, a missing one or a different order fails too,
        // not just a changed column.
        QCOMPARE(actual, expected);
    }

    void columns_data()
    {
        // Each entry packs one column into five fields. "version|TEXT|1||0" reads as name, type,
        // not null, no default, not part of the primary key. An "id" has 0 for not null, because
        // SQLite does not report INTEGER PRIMARY KEY as such.
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns"); // name|type|notnull|default|pk, as PRAGMA table_info lists them

        QTest::addRow("folder") << "folder"
                                << QStringList { "id|INTEGER|0||1", "parentId|INTEGER|1||0", "name|TEXT|1||0",
                                                 "path|TEXT|1||0", "finished|BOOLEAN|0|0|0", "completed|BOOLEAN|0|1|0",
                                                 "numChildren|INTEGER|0||0", "firstChildHash|TEXT|0||0",
                                                 "customImage|TEXT|0||0", "manga|BOOLEAN|0|0|0", "type|INTEGER|0|0|0",
                                                 "added|INTEGER|0||0", "updated|INTEGER|0||0" };
        QTest::addRow("comic") << "comic"
                               << QStringList { "id|INTEGER|0||1", "parentId|INTEGER|1||0", "comicInfoId|INTEGER|1||0",
                                                "fileName|TEXT|1||0", "path|TEXT|0||0" };
        QTest::addRow("db_info") << "db_info" << QStringList { "version|TEXT|1||0" };
        QTest::addRow("label") << "label"
                               << QStringList { "id|INTEGER|0||1", "name|TEXT|1||0", "color|TEXT|1||0",
                                                "ordering|INTEGER|1||0" };
        // The last field is the position in the primary key, not a flag. The key is (label_id,
        // comic_id), so comic_id comes first in the table but has 2, and label_id has 1.
        QTest::addRow("comic_label") << "comic_label"
                                     << QStringList { "comic_id|INTEGER|0||2", "label_id|INTEGER|0||1",
                                                      "ordering|INTEGER|0||0" };
        QTest::addRow("reading_list") << "reading_list"
                                      << QStringList { "id|INTEGER|0||1", "parentId|INTEGER|0||0",
                                                       "ordering|INTEGER|0|0|0", "name|TEXT|1||0",
                                                       "finished|BOOLEAN|0|0|0", "completed|BOOLEAN|0|1|0",
                                                       "manga|BOOLEAN|0|0|0" };
        QTest::addRow("comic_reading_list") << "comic_reading_list"
                                            << QStringList { "reading_list_id|INTEGER|0||1", "comic_id|INTEGER|0||2",
                                                             "ordering|INTEGER|0||0" };
        // An ordinary id and name. Its one initial row is checked in initialRowsAndIndexes.
        QTest::addRow("default_reading_list") << "default_reading_list"
                                              << QStringList { "id|INTEGER|0||1", "name|TEXT|1||0" };
        QTest::addRow("comic_default_reading_list")
            << "comic_default_reading_list"
            << QStringList { "comic_id|INTEGER|0||2", "default_reading_list_id|INTEGER|0||1", "ordering|INTEGER|0||0" };

        // The metadata table, in column order, from the column table of the schema.
        const char *const comicInfo[] = {
            "id|INTEGER|0||1", "title|TEXT|0||0", "coverPage|INTEGER|0|1|0", "numPages|INTEGER|0||0",
            "number|TEXT|0||0", "isBis|BOOLEAN|0||0", "count|INTEGER|0||0", "volume|TEXT|0||0",
            "storyArc|TEXT|0||0", "arcNumber|TEXT|0||0", "arcCount|INTEGER|0||0", "genere|TEXT|0||0",
            "writer|TEXT|0||0", "penciller|TEXT|0||0", "inker|TEXT|0||0", "colorist|TEXT|0||0",
            "letterer|TEXT|0||0", "coverArtist|TEXT|0||0", "date|TEXT|0||0", "publisher|TEXT|0||0",
            "format|TEXT|0||0", "color|BOOLEAN|0||0", "ageRating|TEXT|0||0", "synopsis|TEXT|0||0",
            "characters|TEXT|0||0", "notes|TEXT|0||0", "hash|TEXT|1||0", "edited|BOOLEAN|0|0|0",
            "read|BOOLEAN|0|0|0", "hasBeenOpened|BOOLEAN|0|0|0", "rating|REAL|0|0|0", "currentPage|INTEGER|0|1|0",
            "bookmark1|INTEGER|0|-1|0", "bookmark2|INTEGER|0|-1|0", "bookmark3|INTEGER|0|-1|0",
            "brightness|INTEGER|0|-1|0", "contrast|INTEGER|0|-1|0", "gamma|INTEGER|0|-1|0",
            "comicVineID|TEXT|0||0", "lastTimeOpened|INTEGER|0||0", "coverSizeRatio|REAL|0||0",
            "originalCoverSize|STRING|0||0", "manga|BOOLEAN|0|0|0", "added|INTEGER|0||0", "type|INTEGER|0|0|0",
            "editor|TEXT|0||0", "imprint|TEXT|0||0", "teams|TEXT|0||0", "locations|TEXT|0||0",
            "series|TEXT|0||0", "alternateSeries|TEXT|0||0", "alternateNumber|TEXT|0||0",
            "alternateCount|INTEGER|0||0", "languageISO|TEXT|0||0", "seriesGroup|TEXT|0||0",
            "mainCharacterOrTeam|TEXT|0||0", "review|TEXT|0||0", "tags|TEXT|0||0",
            "imageFiltersJson|TEXT|0||0", "lastTimeImageFiltersSet|INTEGER|0|0|0",
            "lastTimeCoverSet|INTEGER|0|0|0", "usesExternalCover|BOOLEAN|0|0|0",
            "lastTimeMetadataSet|INTEGER|0|0|0",
        };
        QStringList comicInfoColumns;
        for (const char *column : comicInfo)
            comicInfoColumns.append(QString::fromLatin1(column));
        // Guards the list above against a lost or doubled entry. The same number is expected of
        // the copied table in comicInfoTableOfAnotherName, so adding a column means changing both.
        QCOMPARE(comicInfoColumns.size(), 63);
        QTest::addRow("comic_info") << "comic_info" << comicInfoColumns;
    }
    void columns()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        const QString out = sqlite(m_library.databaseFile,
                                   QStringLiteral("SELECT name || '|' || type || '|' || \"notnull\" || '|' || "
                                                  "ifnull(dflt_value, '') || '|' || pk FROM pragma_table_info('%1');")
                                       .arg(table));
        // The rows come in column order, so a moved column fails even when its description is
        // right.
        QCOMPARE(out.split(QLatin1Char('\n')), columns);
        // The name list the search and the exchange file build their SQL from.
        if (table == QLatin1String("comic_info")) {
            // Takes the part before the first bar, so "hash|TEXT|1||0" gives "hash". The names
            // must match in order as well as in content.
            QStringList names;
            for (const QString &column : columns)
                names.append(column.section(QLatin1Char('|'), 0, 0));
            QCOMPARE(DataBaseManagement::comicInfoColumnNames(), names);
        }
    }

    void initialRowsAndIndexes()
    {
        const QString file = m_library.databaseFile;
        QCOMPARE(sqlite(file, QStringLiteral("SELECT version FROM db_info;")), QStringLiteral("9.16.0"));
        QCOMPARE(sqlite(file, QStringLiteral("SELECT id || '|' || name FROM default_reading_list;")),
                 QStringLiteral("1|Favorites"));
        // The root folder is its own parent: id and parentId are both 1. This satisfies the NOT
        // NULL column and the foreign key without a special value, but code that climbs through
        // parents has to stop at it. numChildren starts as NULL, and the time in `added` differs
        // on each run, so it is only compared with a lower bound.
        QCOMPARE(sqlite(file, QStringLiteral("SELECT id, parentId, name, path, finished, completed, manga, type, "
                                             "numChildren IS NULL, added > 1600000000 FROM folder;")),
                 QStringLiteral("1|1|root|/|0|1|0|0|1|1"));
        // The remaining tables start empty. db_info, folder and default_reading_list are left out
        // because they have the first rows checked above.
        for (const char *table : { "comic_info", "comic", "label", "comic_label", "reading_list", "comic_reading_list",
                                   "comic_default_reading_list" }) {
            QCOMPARE(sqlite(file, QStringLiteral("SELECT count(*) FROM %1;").arg(QLatin1String(table))),
                     QStringLiteral("0"));
        }
        // SQLite makes indexes of its own for UNIQUE and composite PRIMARY KEY columns and stores
        // no SQL text for them. The condition leaves those out, so the list holds only the indexes
        // created by statement.
        QCOMPARE(sqlite(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL "
                                             "ORDER BY name;"))
                     .split(QLatin1Char('\n')),
                 (QStringList { "comic_default_reading_list_ordering_index", "comic_label_ordering_index",
                                "comic_reading_list_ordering_index", "label_ordering_index",
                                "reading_list_ordering_index" }));
        QCOMPARE(sqlite(file, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'last_time_opened_index';")),
                 QStringLiteral("0"));
        QCOMPARE(sqlite(file, QStringLiteral("PRAGMA integrity_check;")), QStringLiteral("ok"));
        QCOMPARE(sqlite(file, QStringLiteral("PRAGMA foreign_key_check;")), QString());
    }

    void foreignKeys_data()
    {
        QTest::addColumn<QString>("table");
        // The rows are sorted by column name, which is why comicInfoId stands before parentId
        // below and not in the order of the CREATE statement.
        QTest::addColumn<QStringList>("keys"); // from|table|to|on_delete, ordered by "from"
        QTest::addRow("folder") << "folder" << QStringList { "parentId|folder|id|CASCADE" };
        // The two keys act differently. Deleting a folder deletes its comics, but metadata cannot
        // be deleted while a comic still refers to it, and deleting a comic leaves its metadata in
        // place. cascades() shows this with real rows.
        QTest::addRow("comic") << "comic"
                               << QStringList { "comicInfoId|comic_info|id|NO ACTION", "parentId|folder|id|CASCADE" };
        QTest::addRow("comic_label") << "comic_label"
                                     << QStringList { "comic_id|comic|id|CASCADE", "label_id|label|id|CASCADE" };
        QTest::addRow("reading_list") << "reading_list" << QStringList { "parentId|reading_list|id|CASCADE" };
        QTest::addRow("comic_reading_list")
            << "comic_reading_list"
            << QStringList { "comic_id|comic|id|CASCADE", "reading_list_id|reading_list|id|CASCADE" };
        QTest::addRow("comic_default_reading_list")
            << "comic_default_reading_list"
            << QStringList { "comic_id|comic|id|CASCADE", "default_reading_list_id|default_reading_list|id|CASCADE" };
    }
    void foreignKeys()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, keys);
        const QString out = sqlite(m_library.databaseFile,
                                   QStringLiteral("SELECT \"from\" || '|' || \"table\" || '|' || \"to\" || '|' || on_delete "
                                                  "FROM pragma_foreign_key_list('%1') ORDER BY \"from\";")
                                       .arg(table));
        QCOMPARE(out.split(QLatin1Char('\n')), keys);
    }

    void cascades()
    {
        // The test deletes folders and comics, so it works on a sample library of its own.
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        Library library;
        QVERIFY(createSample(dir.filePath(QStringLiteral("lib")), library));
        const QString file = library.databaseFile;
        // One comic inside the folder to be deleted and one outside it. Both are put into each
        // kind of list, so every membership table must lose exactly one of them.
        const qulonglong issue1 = library.comics.value(QStringLiteral("/Marvel/Spider-Man/issue 1.cbz"));
        const qulonglong batman = library.comics.value(QStringLiteral("/DC/batman.cbz"));
        {
            QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
            const qulonglong label = DBHelper::insertLabel(QStringLiteral("l"), 1, db);
            // Only the id is set: the membership rows are tied to the comic by that alone.
            ComicDB a;
            a.id = issue1;
            ComicDB b;
            b.id = batman;
            DBHelper::insertComicsInLabel({ a, b }, label, db);
            DBHelper::insertComicsInFavorites({ a, b }, db);
            DataBaseManagement::removeConnection(db);
        }
        bool ok = false;
        // The reading list is made with plain SQL through the sqlite3 program. max(id) finds the
        // list just inserted, since it is given the highest id. The first arg() fills %1 with the
        // comic in /Marvel and the second fills %2 with the one in /DC.
        sqlite(file, QStringLiteral("INSERT INTO reading_list (name) VALUES ('top');"
                                    "INSERT INTO comic_reading_list VALUES ((SELECT max(id) FROM reading_list), %1, 0);"
                                    "INSERT INTO comic_reading_list VALUES ((SELECT max(id) FROM reading_list), %2, 1);")
                           .arg(issue1)
                           .arg(batman),
               &ok);
        QVERIFY(ok);

        // Deleting /Marvel through our own connection (foreign keys on) takes the subtree with it.
        {
            QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
            // SQLite switches foreign keys on for each connection separately and leaves them off
            // by default. The cascade therefore depends on loadDatabase, whose setting
            // openedConnectionSettings checks; a bare connection would leave the children behind.
            Folder marvel = DBHelper::loadFolder(library.folders.value(QStringLiteral("/Marvel")), db);
            DBHelper::removeFromDB(&marvel, db);
            DataBaseManagement::removeConnection(db);
        }
        // /Marvel and the folder below it are both gone, so the cascade ran through more than one
        // level.
        QCOMPARE(sqlite(file, QStringLiteral("SELECT path FROM folder ORDER BY path;")).split(QLatin1Char('\n')),
                 (QStringList { "/", "/DC" }));
        // The comics below /Marvel went with their folders, though the code deleted the folder
        // only.
        QCOMPARE(sqlite(file, QStringLiteral("SELECT path FROM comic ORDER BY path;")).split(QLatin1Char('\n')),
                 (QStringList { "/DC/batman.cbz", "/loose.cbz" }));
        // Metadata outlives its files; memberships do not.
        QCOMPARE(sqlite(file, QStringLiteral("SELECT count(*) FROM comic_info;")), QStringLiteral("5"));
        // The joined ids must equal a single id. This shows in one check that the deleted comic is
        // gone, the other is still there, and it is there once.
        for (const char *table : { "comic_label", "comic_default_reading_list", "comic_reading_list" }) {
            QCOMPARE(sqlite(file, QStringLiteral("SELECT group_concat(comic_id) FROM %1;").arg(QLatin1String(table))),
                     QString::number(batman));
        }

        // Deleting a comic row removes its memberships only.
        {
            QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
            // A comic with nothing but its id is enough for the removal.
            ComicDB comic;
            comic.id = batman;
            DBHelper::removeFromDB(&comic, db);
            DataBaseManagement::removeConnection(db);
        }
        for (const char *table : { "comic_label", "comic_default_reading_list", "comic_reading_list" }) {
            QCOMPARE(sqlite(file, QStringLiteral("SELECT count(*) FROM %1;").arg(QLatin1String(table))),
                     QStringLiteral("0"));
        }
        // The comic row is gone, so its metadata can only be found through the hash.
        QCOMPARE(sqlite(file, QStringLiteral("SELECT count(*) FROM comic_info WHERE hash = '%1';")
                                  .arg(library.hashes.value(QStringLiteral("/DC/batman.cbz")))),
                 QStringLiteral("1"));
        QCOMPARE(sqlite(file, QStringLiteral("PRAGMA foreign_key_check;")), QString());
    }

    void hashIsUnique()
    {
        // The failing inserts need a library of their own, because the first one succeeds and
        // would leave a row in the shared database.
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        Library library;
        QVERIFY(createEmpty(dir.filePath(QStringLiteral("lib")), &library));
        bool ok = false;
        sqlite(library.databaseFile, QStringLiteral("INSERT INTO comic_info (hash) VALUES ('h');"), &ok);
        QVERIFY(ok);
        // The same hash again breaks the UNIQUE rule. The insert without a hash below breaks NOT
        // NULL instead, since the column has no default.
        sqlite(library.databaseFile, QStringLiteral("INSERT INTO comic_info (hash) VALUES ('h');"), &ok);
        QVERIFY(!ok);
        sqlite(library.databaseFile, QStringLiteral("INSERT INTO comic_info (title) VALUES ('no hash');"), &ok);
        QVERIFY(!ok);
        // One row is left, so neither refused insert stored anything.
        QCOMPARE(sqlite(library.databaseFile, QStringLiteral("SELECT count(*) FROM comic_info;")), QStringLiteral("1"));
    }

    void openingMissingFileCreatesNothing_data()
    {
        // The two loaders take different arguments, a metadata folder or the file itself, and both
        // have to follow the same rule.
        QTest::addColumn<bool>("fromFile");
        QTest::addRow("metadata folder") << false;
        QTest::addRow("explicit file") << true;
    }
    void openingMissingFileCreatesNothing()
    {
        QFETCH(bool, fromFile);
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        const QString folder = dir.filePath(QStringLiteral(".zimbrellibrary"));
        // The folder exists and only the file is missing. SQLite could therefore create one here,
        // which it does by default on opening.
        QVERIFY(QDir().mkpath(folder));
        QSqlDatabase db = fromFile ? DataBaseManagement::loadDatabaseFromFile(folder + QStringLiteral("/library.zdb"))
                                   : DataBaseManagement::loadDatabase(folder);
        QVERIFY(!db.isValid());
        QVERIFY(!db.isOpen());
        // Hidden entries count as well, so neither an empty database nor a side file may appear.
        QVERIFY(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        // The refusal has to come without a connection left in Qt's list, even though the handle
        // returned is invalid.
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    void openFailureRemovesConnection()
    {
        // A folder named like the database cannot be opened as one.
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        const QString folder = dir.filePath(QStringLiteral(".zimbrellibrary"));
        QVERIFY(QDir().mkpath(folder));
        // The path holds a regular file of 4096 "x" bytes, without the header that SQLite looks
        // for.
        QFile notADatabase(folder + QStringLiteral("/library.zdb"));
        QVERIFY(notADatabase.open(QIODevice::WriteOnly));
        notADatabase.write(QByteArray(4096, 'x'));
        notADatabase.close();

        QSqlDatabase db = DataBaseManagement::loadDatabase(folder);
        // SQLite opens lazily, so garbage may only fail at the first statement; either way the
        // handle never pretends to be a working library.
        if (db.isOpen()) {
            // The query lives only inside this branch. If it were still alive at removeConnection
            // below, Qt would warn that the connection is in use, and init() turns that warning
            // into a failure.
            QSqlQuery query(db);
            QVERIFY(!query.exec(QStringLiteral("SELECT version FROM db_info")));
        } else {
            QVERIFY(!db.isValid());
            QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        }
        // Reached from both branches, so it also gets an invalid handle here and has to accept it.
        DataBaseManagement::removeConnection(db);
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    void openFailureIsLoggedWithItsText_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::newRow("loadDatabase") << false;
        QTest::newRow("loadDatabaseFromFile") << true;
    }
    void openFailureIsLoggedWithItsText()
    {
        // SQLite refuses a path longer than it can name (512 bytes) although the file exists.
        QFETCH(bool, fromFile);
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        // Each round adds 101 characters until the path has at least 600. Starting at 20, five
        // rounds give 525 and the sixth gives 626. The length is spread over several folders
        // because a single name of that size would exceed what file systems allow.
        QString folder = dir.path();
        while (folder.size() < 600)
            folder += QLatin1Char('/') + QString(100, QLatin1Char('d'));
        folder += QStringLiteral("/.zimbrellibrary");
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/library.zdb");
        // A valid database is copied to the path, so a missing or damaged file cannot be the cause
        // of the failure.
        QVERIFY(QFile::copy(m_library.databaseFile, file));

        // The logger and the test share the destination, so its lines can be read while it is
        // still installed.
        auto capture = std::make_shared<CapturingDestination>();
        QsLogging::Logger::instance().addDestination(capture);
        QSqlDatabase db = fromFile ? DataBaseManagement::loadDatabaseFromFile(file) : DataBaseManagement::loadDatabase(folder);
        // The lines are copied and the destinations removed before the checks. A failing check
        // leaves the function at once, and the capture would otherwise stay installed for later
        // tests.
        const QStringList logged = capture->lines();
        QsLogging::Logger::instance().removeAllDestinations();

        QVERIFY(!db.isValid());
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        // The message starts with the name of the function called. "loadDatabase: " with its colon
        // cannot match a line from loadDatabaseFromFile, so each row proves its own function.
        const QString expected = QLatin1String(fromFile ? "loadDatabaseFromFile" : "loadDatabase")
            + QStringLiteral(": failed to open ");
        // Other lines may be logged as well, so one that fits is enough. If none does, the whole
        // log is printed.
        QVERIFY2(std::any_of(logged.cbegin(), logged.cend(),
                             [&](const QString &line) { return line.startsWith(expected) && line.contains(file); }),
                 qPrintable(logged.join(QLatin1Char('\n'))));
    }

    void openedConnectionSettings()
    {
        // cleanPath takes the added "/./" away again, so the loader gets the plain folder path.
        // The connection name has to come out the same as one made from the file path.
        QSqlDatabase db = DataBaseManagement::loadDatabase(QDir::cleanPath(m_library.dataFolder + QStringLiteral("/./")));
        QVERIFY(db.isOpen());
        QCOMPARE(db.connectionName(), DataBaseManagement::connectionName(QDir::cleanPath(m_library.databaseFile)));
        QVERIFY(db.connectionName().startsWith(m_library.databaseFile));
        // What follows the file path in the name must be hexadecimal digits only, the part that
        // keeps connections of different threads apart.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]+$"))
                    .match(db.connectionName().mid(m_library.databaseFile.size()))
                    .hasMatch());
        {
            // The query goes out of scope before the connection is removed, because Qt warns about
            // a connection that still has one.
            QSqlQuery query(db);
            QVERIFY(query.exec(QStringLiteral("PRAGMA foreign_keys")) && query.next());
            // SQLite leaves foreign keys off unless a connection turns them on. Deleting a folder
            // with all its contents relies on this setting.
            QCOMPARE(query.value(0).toInt(), 1);
            QVERIFY(query.exec(QStringLiteral("PRAGMA busy_timeout")) && query.next());
            // In milliseconds: a statement that meets a lock may wait up to two seconds before it
            // fails. Writers in several threads depend on this wait.
            QCOMPARE(query.value(0).toInt(), 2000);
        }
        DataBaseManagement::removeConnection(db);
        // removeConnection also clears the handle it is given, so the variable cannot be used by
        // mistake afterwards.
        QVERIFY(!db.isValid());
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    void pathFunctions_data()
    {
        QTest::addColumn<QString>("library");
        QTest::addColumn<QString>("hash");
        QTest::addColumn<QStringList>("expected"); // data folder, database, covers, cover file

        QTest::addRow("plain") << "/home/u/Comics" << "abc"
                               << QStringList { "/home/u/Comics/.zimbrellibrary", "/home/u/Comics/.zimbrellibrary/library.zdb",
                                                "/home/u/Comics/.zimbrellibrary/covers",
                                                "/home/u/Comics/.zimbrellibrary/covers/abc.jpg" };
        // The same results as without the slash: it must neither double the separator nor change
        // the folder.
        QTest::addRow("trailing slash") << "/home/u/Comics/" << "h1"
                                        << QStringList { "/home/u/Comics/.zimbrellibrary",
                                                         "/home/u/Comics/.zimbrellibrary/library.zdb",
                                                         "/home/u/Comics/.zimbrellibrary/covers",
                                                         "/home/u/Comics/.zimbrellibrary/covers/h1.jpg" };
        // Spaces and accented letters have to pass through unchanged, without any escaping.
        QTest::addRow("spaces and unicode") << "/data/Cómics nuevos" << "ff00"
                                            << QStringList { "/data/Cómics nuevos/.zimbrellibrary",
                                                             "/data/Cómics nuevos/.zimbrellibrary/library.zdb",
                                                             "/data/Cómics nuevos/.zimbrellibrary/covers",
                                                             "/data/Cómics nuevos/.zimbrellibrary/covers/ff00.jpg" };
    }
    void pathFunctions()
    {
        QFETCH(QString, library);
        QFETCH(QString, hash);
        QFETCH(QStringList, expected);
        QCOMPARE(libraryDataFolderPath(library), expected.at(0));
        QCOMPARE(libraryDatabaseFilePath(library), expected.at(1));
        QCOMPARE(libraryCoversFolderPath(library), expected.at(2));
        QCOMPARE(comicCoverFilePath(library, hash), expected.at(3));
        // The functions only put strings together. Asking for a path must not create the folder.
        QVERIFY(!QFileInfo::exists(expected.at(0)));
    }

    void comicInfoTableOfAnotherName()
    {
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        const QString file = dir.filePath(QStringLiteral("other.zdb"));
        {
            // Opened directly through Qt because the file does not exist yet and
            // loadDatabaseFromFile refuses a missing file. This connection needs a name of its
            // own, which is used again to remove it.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QVERIFY(DataBaseManagement::createComicInfoTable(db, QStringLiteral("comic_info_copy")));
            db.close();
        }
        // Stands outside the block so that the handle is gone first. Removing the connection while
        // `db` still lived would bring the "still in use" warning and fail the test.
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
        // The table gets the name it was asked for and all 63 columns, as many as comic_info has
        // in columns_data().
        QCOMPARE(sqlite(file, QStringLiteral("SELECT count(*) FROM pragma_table_info('comic_info_copy');")),
                 QStringLiteral("63"));
    }

    void listTablesOnOlderDatabase()
    {
        // An older database without the list tables gets exactly that set; a second run stops at once.
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        const QString file = dir.filePath(QStringLiteral("old.zdb"));
        bool ok = false;
        // Stands in for an older library with as little as possible: a comic table, which the list
        // tables refer to, and the version table.
        sqlite(file, QStringLiteral("CREATE TABLE comic (id INTEGER PRIMARY KEY); CREATE TABLE db_info (version TEXT NOT NULL);"), &ok);
        QVERIFY(ok);
        {
            QSqlDatabase db = DataBaseManagement::loadDatabaseFromFile(file);
            QVERIFY(db.isOpen());
            QVERIFY(DataBaseManagement::createV8Tables(db));
            // The first call made the tables, so the second one meets them and returns false. A
            // false result here means "already there" as much as it means an error.
            QVERIFY(!DataBaseManagement::createV8Tables(db));
            QVERIFY(!DataBaseManagement::createTables(db)); // stops at the comic table, which exists
            DataBaseManagement::removeConnection(db);
        }
        // rowid gives the order of creation: the two old tables, then the set made by
        // createV8Tables, and last comic_info and folder. Those two come from createTables, which
        // made them before it stopped at the comic table and does not take them back.
        QCOMPARE(sqlite(file, QStringLiteral("SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE sql IS NOT NULL ORDER BY rowid);")),
                 QStringLiteral("comic db_info label label_ordering_index comic_label comic_label_ordering_index reading_list "
                                "reading_list_ordering_index comic_reading_list comic_reading_list_ordering_index "
                                "default_reading_list comic_default_reading_list comic_default_reading_list_ordering_index comic_info folder"));
        // A single row shows that the second call stopped before it could insert Favorites again.
        QCOMPARE(sqlite(file, QStringLiteral("SELECT group_concat(id || ':' || name) FROM default_reading_list;")), QStringLiteral("1:Favorites"));
    }

private:
    // Stands under plain private and not among the slots, because Qt Test would run a private slot
    // as a test.
    static bool TestSupport_haveSqlite() { return !QStandardPaths::findExecutable(QStringLiteral("sqlite3")).isEmpty(); }

    // Declared before the library whose files it holds. The folder and its contents are deleted
    // when the test object goes.
    QTemporaryDir m_dir { TestSupport::memoryFolderTemplate() };
    Library m_library;
};

ZIMBREL_LIBRARY_TEST_MAIN(TestDataBaseManagement)

#include "tst_databasemanagement.moc"
