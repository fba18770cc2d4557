/*
 * Tests the export of comic metadata from a library database to an exchange file and its import
 * into a library, both through DataBaseManagement. Each test builds throwaway libraries in its own
 * subfolder of one shared temporary folder, runs an export or import, then reads the result back
 * with the sqlite3 command-line program. That second reader sees only what really reached the
 * disk, independent of any Qt connection. Fixture rows are keyed by the hashes 'aaa', 'bbb' and
 * 'ccc', and the expected strings depend on the exact values seeded for them.
 */
#include "databasemanagement.h"
#include "testsupport.h"
#include "zimbrelconstants.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Runs one statement in the sqlite3 shell and returns its output, with columns split by '|' and
// rows by newlines. NULL prints as nothing, and a query without rows gives an empty string. A
// failed run returns a marker text instead, so it cannot pass for an empty result.
QString sqlite3(const QString &file, const QString &statement)
{
    QByteArray out;
    if (TestSupport::run("sqlite3", { file, statement }, {}, &out) != 0)
        return "<sqlite3 failed>";
    return QString::fromUtf8(out).trimmed();
}

// A library root with an empty database; returns the database file.
QString makeLibrary(const QString &root)
{
    // Creates the root folder as well, since mkpath makes all missing parents.
    QDir().mkpath(root + "/.zimbrellibrary");
    const QString file = root + "/.zimbrellibrary/library.zdb";
    QSqlDatabase db = DataBaseManagement::createDatabase(file);
    const bool open = db.isOpen();
    // The open state has to be read before this call, which takes the connection away.
    DataBaseManagement::removeConnection(db);
    return open ? file : QString();
}

// For statements run for their effect. The shell stops at the first statement that fails and
// reports it in its exit code, but statements before it stay applied, because each one commits by
// itself.
bool sql(const QString &file, const QString &statements)
{
    return TestSupport::run("sqlite3", { file, statements }) == 0;
}

// The comics every library of this test holds: three files known by hash.
const char *const seedComics =
    "INSERT INTO comic_info (id, hash, title, numPages, coverPage) VALUES (1, 'aaa', NULL, 20, 1);"
    "INSERT INTO comic_info (id, hash, title, numPages, coverPage) VALUES (2, 'bbb', NULL, 30, 5);"
    "INSERT INTO comic_info (id, hash, title, numPages, coverPage) VALUES (3, 'ccc', NULL, 40, 1);"
    "INSERT INTO comic (id, parentId, comicInfoId, fileName, path) VALUES (1, 1, 1, 'a.cbz', '/a.cbz');"
    "INSERT INTO comic (id, parentId, comicInfoId, fileName, path) VALUES (2, 1, 2, 'b.cbz', '/b.cbz');"
    "INSERT INTO comic (id, parentId, comicInfoId, fileName, path) VALUES (3, 1, 3, 'c.cbz', '/c.cbz');";

} // namespace

// Qt Test runs the private slots in order of declaration, initTestCase first. A slot ending in
// _data is not a test: it supplies the rows for the slot of the same name, which then runs once
// per row. editedLibrary is no slot, so it is never run as a test.
class tst_ComicsInfoExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exportHoldsEditedAndTaggedRows();
    void exportOfUntouchedLibrary();
    void exportFromPathWithQuote();
    void failedExportKeepsEarlierFile();
    void exportNeverReplacesLibraryDatabase_data();
    void exportNeverReplacesLibraryDatabase();
    void importSetsMetadataByHash();
    void importIntoItsOwnLibrary();
    void failedStatementRollsBack();
    void importKeepsSynchronousMode();
    void importRefusesBadInput_data();
    void importRefusesBadInput();

private:
    QString editedLibrary(const QString &root);
    // Lives as long as the test object and is deleted with its content afterwards. Tests share it,
    // so each one needs a subfolder name of its own.
    QTemporaryDir m_dir { TestSupport::memoryFolderTemplate() };
};

void tst_ComicsInfoExchange::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip all the tests, which would otherwise each fail
    // for want of a folder or of the sqlite3 program.
    QVERIFY(m_dir.isValid());
    QVERIFY(TestSupport::haveProgram("sqlite3"));
}

// A library whose first comic was edited, whose second was tagged from Comic Vine (and got a new
// cover page and reading state) and whose third is untouched.
QString tst_ComicsInfoExchange::editedLibrary(const QString &root)
{
    const QString file = makeLibrary(root);
    // 'ccc' gets a title but neither the edited flag nor a comicVineID, so a title alone must not
    // get a row exported. Failure is reported as an empty string, which callers check, because
    // QVERIFY returns without a value and cannot be used in a function that returns a QString.
    if (file.isEmpty()
        || !sql(file, QString(seedComics)
                          + "UPDATE comic_info SET title = 'Moonbound', writer = 'Alex Smith', edited = 1, "
                            "rating = 4, read = 1, currentPage = 7 WHERE hash = 'aaa';"
                            "UPDATE comic_info SET title = 'Tagged', comicVineID = '4000-1', coverPage = 5, "
                            "hasBeenOpened = 1, bookmark1 = 3 WHERE hash = 'bbb';"
                            "UPDATE comic_info SET title = 'Scanned only' WHERE hash = 'ccc';"))
        return {};
    return file;
}

void tst_ComicsInfoExchange::exportHoldsEditedAndTaggedRows()
{
    const QString library = editedLibrary(m_dir.filePath("export/Comics"));
    QVERIFY(!library.isEmpty());
    const QString exchange = m_dir.filePath("export/comics.zdb");

    QString error;
    QVERIFY2(DataBaseManagement::exportComicsInfo(library, exchange, &error), qPrintable(error));

    // 'aaa' qualifies by its edited flag and 'bbb', whose edited flag is still 0, by its
    // comicVineID; 'ccc' has neither and must be missing.
    QCOMPARE(sqlite3(exchange, "SELECT hash, title FROM comic_info ORDER BY hash"), QString("aaa|Moonbound\nbbb|Tagged"));
    QCOMPARE(sqlite3(exchange, "SELECT version FROM db_info"), QString("9.16.0"));
    // The names are joined in table order, so this fails on a changed order as well as on a
    // missing or extra column.
    QCOMPARE(sqlite3(exchange, "SELECT group_concat(name, ',') FROM pragma_table_info('comic_info')"),
             comicsInfoColumnList);
    // Reading state is exported too. The rating was written as 4 and reads back as 4.0 because the
    // column stores real numbers.
    QCOMPARE(sqlite3(exchange, "SELECT read, rating, currentPage FROM comic_info WHERE hash = 'aaa'"), QString("1|4.0|7"));
    QCOMPARE(sqlite3(exchange, "PRAGMA quick_check"), QString("ok"));
    // Nothing is left beside the file.
    QCOMPARE(QDir(m_dir.filePath("export")).entryList(QDir::Files), QStringList { "comics.zdb" });
}

void tst_ComicsInfoExchange::exportOfUntouchedLibrary()
{
    const QString library = makeLibrary(m_dir.filePath("untouched/Comics"));
    QVERIFY(sql(library, seedComics));
    const QString exchange = m_dir.filePath("untouched/out.zdb");
    QVERIFY(DataBaseManagement::exportComicsInfo(library, exchange));
    // Nothing to export is still a success: the file has the comic_info table without rows and
    // exactly one version row.
    QCOMPARE(sqlite3(exchange, "SELECT count(*) FROM comic_info"), QString("0"));
    QCOMPARE(sqlite3(exchange, "SELECT count(*) || ' ' || version FROM db_info"), QString("1 9.16.0"));
}

void tst_ComicsInfoExchange::exportFromPathWithQuote()
{
    // An apostrophe ends an SQL string literal unless it is doubled. Both the source and the
    // destination path hold one, so each has to survive on its way into SQLite.
    const QString library = editedLibrary(m_dir.filePath("quote/O'Brien's Comics"));
    QVERIFY(!library.isEmpty());
    const QString exchange = m_dir.filePath("quote/it's.zdb");
    QString error;
    QVERIFY2(DataBaseManagement::exportComicsInfo(library, exchange, &error), qPrintable(error));
    QCOMPARE(sqlite3(exchange, "SELECT count(*) FROM comic_info"), QString("2"));
}

void tst_ComicsInfoExchange::failedExportKeepsEarlierFile()
{
    QDir().mkpath(m_dir.filePath("failed"));
    const QString exchange = m_dir.filePath("failed/comics.zdb");
    {
        // The block closes the file, and so flushes it, before the export runs.
        QFile earlier(exchange);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier export");
    }
    QString error;
    QVERIFY(!DataBaseManagement::exportComicsInfo(m_dir.filePath("failed/missing.zdb"), exchange, &error));
    QVERIFY(error.contains("failed to attach source database"));

    // A source that is no library: the export fails while reading it.
    const QString notLibrary = m_dir.filePath("failed/other.db");
    // A valid SQLite file, so attaching it works and the failure comes later than in the case
    // above, when comic_info turns out not to exist.
    QVERIFY(sql(notLibrary, "CREATE TABLE t (x);"));
    QVERIFY(!DataBaseManagement::exportComicsInfo(notLibrary, exchange, &error));
    QVERIFY(error.contains("failed to export comic_info"));

    QFile earlier(exchange);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("earlier export"));
    // Neither failure may leave a partial file, nor may missing.zdb appear: SQLite by default
    // creates a database file that it is asked to open and cannot find.
    QCOMPARE(QDir(m_dir.filePath("failed")).entryList(QDir::Files), QStringList({ "comics.zdb", "other.db" }));
}

void tst_ComicsInfoExchange::exportNeverReplacesLibraryDatabase_data()
{
    // The second and third rows name the source file in ways that a plain comparison of path
    // strings would miss. The last is not the source at all, so comparing destination and source
    // is not enough either.
    QTest::addColumn<QString>("destination");    // below the test's folder
    QTest::newRow("the source itself") << "guard/Comics/.zimbrellibrary/library.zdb";
    QTest::newRow("the source by another path") << "guard/Comics/./.zimbrellibrary/../.zimbrellibrary/library.zdb";
    QTest::newRow("through a link") << "guard/link.zdb";
    QTest::newRow("another library's database") << "guard/Other/.zimbrellibrary/library.zdb";
}

void tst_ComicsInfoExchange::exportNeverReplacesLibraryDatabase()
{
    QFETCH(QString, destination);
    // Runs once per data row, so what the previous row left must go: seeding the same ids again
    // would break on the existing rows, and the link could not be created over the old one.
    QDir(m_dir.filePath("guard")).removeRecursively();
    const QString library = editedLibrary(m_dir.filePath("guard/Comics"));
    QVERIFY(!library.isEmpty());
    const QString other = makeLibrary(m_dir.filePath("guard/Other"));
    QVERIFY(!other.isEmpty());
    QVERIFY(QFile::link(library, m_dir.filePath("guard/link.zdb")));
    const QString before = sqlite3(library, "SELECT hash, title FROM comic_info ORDER BY hash");
    const QString otherBefore = sqlite3(other, "SELECT count(*) FROM folder");

    QString error;
    QVERIFY(!DataBaseManagement::exportComicsInfo(library, m_dir.filePath(destination), &error));
    QVERIFY2(error.contains("is a library database"), qPrintable(error));
    QCOMPARE(sqlite3(library, "SELECT hash, title FROM comic_info ORDER BY hash"), before);
    QCOMPARE(sqlite3(library, "SELECT count(*) FROM sqlite_master WHERE name = 'folder'"), QString("1"));
    QCOMPARE(sqlite3(other, "SELECT count(*) FROM folder"), otherBefore);
    // If both folder counts had failed, they would give the same marker text and compare equal;
    // finding the table here rules that out.
    QCOMPARE(sqlite3(other, "SELECT count(*) FROM sqlite_master WHERE name = 'folder'"), QString("1"));
}

void tst_ComicsInfoExchange::importSetsMetadataByHash()
{
    const QString source = editedLibrary(m_dir.filePath("import/Old"));
    QVERIFY(!source.isEmpty());
    // A hash the new library does not hold travels too.
    QVERIFY(sql(source, "INSERT INTO comic_info (hash, title, edited, read, rating) VALUES ('zzz', 'Elsewhere', 1, 1, 5);"));
    const QString exchange = m_dir.filePath("import/comics.zdb");
    QVERIFY(DataBaseManagement::exportComicsInfo(source, exchange));

    const QString root = m_dir.filePath("import/New");
    const QString target = makeLibrary(root);
    QVERIFY(sql(target, seedComics));
    // The seed already has cover page 5 for 'bbb', the same as the source. Setting it to 1 makes
    // the import change it from 1 to 5, which is what calls for a new cover.
    QVERIFY(sql(target, "UPDATE comic_info SET coverPage = 1 WHERE hash = 'bbb';"));

    struct Cover {
        QString comic, cover;
        int page;
    };
    QList<Cover> covers;
    QString error;
    QVERIFY2(DataBaseManagement::importComicsInfo(exchange, target, &error,
                                                  [&](const QString &comic, const QString &cover, int page) {
                                                      covers.append({ comic, cover, page });
                                                  }),
             qPrintable(error));

    // For a known hash the reading state is taken over as well: 'aaa' goes from unread to read,
    // rating 4.0, page 7. 'ccc' was never exported, so its title stays NULL and prints as an empty
    // field.
    QCOMPARE(sqlite3(target, "SELECT hash, title, writer, edited, read, rating, currentPage FROM comic_info "
                             "WHERE hash IN ('aaa', 'ccc') ORDER BY hash"),
             QString("aaa|Moonbound|Alex Smith|1|1|4.0|7\nccc|||0|0|0.0|1"));
    QCOMPARE(sqlite3(target, "SELECT title, comicVineID, coverPage, edited, hasBeenOpened, bookmark1 FROM comic_info "
                             "WHERE hash = 'bbb'"),
             QString("Tagged|4000-1|5|1|1|3"));
    // Unknown hash: added with its metadata, unread, edited and at the default reading state.
    QCOMPARE(sqlite3(target, "SELECT title, edited, read, rating, hasBeenOpened, currentPage, bookmark1 FROM comic_info "
                             "WHERE hash = 'zzz'"),
             QString("Elsewhere|1|0|0.0|0|1|-1"));
    // Only metadata is added for an unknown hash; no comic entry is made up for a file the library
    // does not have.
    QCOMPARE(sqlite3(target, "SELECT count(*) FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id WHERE ci.hash = 'zzz'"),
             QString("0"));
    QCOMPARE(sqlite3(target, "PRAGMA foreign_key_check"), QString());

    // Only the comic whose cover page moved away from the first page gets a new cover.
    QCOMPARE(covers.size(), 1);
    QCOMPARE(covers.at(0).comic, QDir::cleanPath(root) + "/b.cbz");
    QCOMPARE(covers.at(0).cover, comicCoverFilePath(QDir::cleanPath(root), "bbb"));
    QCOMPARE(covers.at(0).page, 5);
}

void tst_ComicsInfoExchange::importIntoItsOwnLibrary()
{
    const QString root = m_dir.filePath("own/Comics");
    const QString library = editedLibrary(root);
    QVERIFY(!library.isEmpty());
    const QString exchange = m_dir.filePath("own/comics.zdb");
    QVERIFY(DataBaseManagement::exportComicsInfo(library, exchange));
    // The column list is read from the library itself, so a column added later is compared too.
    // The edited column is left out because the import changes it, for 'bbb' from 0 to 1.
    const QString everythingButEdited =
        "SELECT group_concat(name, ',') FROM pragma_table_info('comic_info') WHERE name <> 'edited'";
    const QString columns = sqlite3(library, everythingButEdited);
    const QString before = sqlite3(library, "SELECT " + columns + " FROM comic_info ORDER BY id");

    int coversMade = 0;
    QVERIFY(DataBaseManagement::importComicsInfo(exchange, library, nullptr,
                                                 [&](const QString &, const QString &, int) { ++coversMade; }));
    QCOMPARE(sqlite3(library, "SELECT " + columns + " FROM comic_info ORDER BY id"), before);
    // Every imported row counts as edited from now on; the untouched one stays as it was.
    QCOMPARE(sqlite3(library, "SELECT hash, edited FROM comic_info ORDER BY id"), QString("aaa|1\nbbb|1\nccc|0"));
    // 'bbb' has cover page 5 on both sides. A cover is due when the page changes, not whenever it
    // differs from the first.
    QCOMPARE(coversMade, 0);
}

void tst_ComicsInfoExchange::failedStatementRollsBack()
{
    const QString source = editedLibrary(m_dir.filePath("rollback/Old"));
    QVERIFY(!source.isEmpty());
    const QString exchange = m_dir.filePath("rollback/comics.zdb");
    QVERIFY(DataBaseManagement::exportComicsInfo(source, exchange));
    // A row without hash cannot be matched or added; it comes after rows that apply cleanly.
    QVERIFY(sql(exchange, "INSERT INTO comic_info (title, edited) VALUES ('No hash', 1);"));

    const QString target = makeLibrary(m_dir.filePath("rollback/New"));
    QVERIFY(sql(target, seedComics));
    // The dump holds the schema and all rows as SQL text, so one comparison catches a leftover
    // change in any table, such as 'aaa' or 'bbb' staying updated after the bad row failed.
    const QString before = sqlite3(target, ".dump");

    QString error;
    QVERIFY(!DataBaseManagement::importComicsInfo(exchange, target, &error));
    QVERIFY2(error.contains("importComicsInfo"), qPrintable(error));
    QCOMPARE(sqlite3(target, ".dump"), before);
    QCOMPARE(sqlite3(target, "PRAGMA quick_check"), QString("ok"));
}

void tst_ComicsInfoExchange::importKeepsSynchronousMode()
{
    const QString source = editedLibrary(m_dir.filePath("sync/Old"));
    QVERIFY(!source.isEmpty());
    // Page 3 against page 1 in the target makes the import call the cover step for 'aaa'. Without
    // such a change the callback below would not run and there would be nothing to measure.
    QVERIFY(sql(source, "UPDATE comic_info SET coverPage = 3 WHERE hash = 'aaa';"));
    const QString exchange = m_dir.filePath("sync/comics.zdb");
    QVERIFY(DataBaseManagement::exportComicsInfo(source, exchange));
    const QString target = makeLibrary(m_dir.filePath("sync/New"));
    QVERIFY(sql(target, seedComics));

    QVariant usual;
    {
        // The synchronous mode belongs to a connection and is not stored in the file, so the usual
        // value comes from a freshly loaded connection. The block destroys the database and query
        // objects before removeDatabase, which Qt requires; otherwise the connection would still
        // count as in use.
        QSqlDatabase fresh = DataBaseManagement::loadDatabaseFromFile(target);
        QSqlQuery pragma(fresh);
        QVERIFY(pragma.exec("PRAGMA synchronous") && pragma.next());
        usual = pragma.value(0);
    }
    QSqlDatabase::removeDatabase(DataBaseManagement::connectionName(QDir::cleanPath(target)));

    // The cover step runs on the import's own connection: look at its mode there.
    QVariant during;
    QVERIFY(DataBaseManagement::importComicsInfo(exchange, target, nullptr, [&](const QString &, const QString &, int) {
        // Passing false fetches the connection as it is, without opening it, so the reading comes
        // from the import's connection or fails.
        QSqlDatabase live = QSqlDatabase::database(DataBaseManagement::connectionName(QDir::cleanPath(target)), false);
        QSqlQuery pragma(live);
        if (pragma.exec("PRAGMA synchronous") && pragma.next())
            during = pragma.value(0);
    }));
    QVERIFY(during.isValid());
    QCOMPARE(during, usual);
}

void tst_ComicsInfoExchange::importRefusesBadInput_data()
{
    QTest::addColumn<QString>("exchange");
    QTest::addColumn<QString>("target");

    QDir().mkpath(m_dir.filePath("bad"));
    const QString target = makeLibrary(m_dir.filePath("bad/Lib"));
    const QString plain = m_dir.filePath("bad/plain.db");
    sql(plain, "CREATE TABLE other (x);");
    const QString exchange = m_dir.filePath("bad/comics.zdb");
    // Exported from an empty library: a well-formed exchange file without rows, so the rows that
    // use it can only be refused on account of their target.
    QVERIFY(DataBaseManagement::exportComicsInfo(target, exchange));
    const QString loose = m_dir.filePath("bad/loose.zdb");
    // The same bytes as the accepted library database; only its folder and file name differ, so
    // the refusal rests on where the file lies, not on its content.
    QFile::copy(target, loose);

    QTest::addRow("missing exchange file") << m_dir.filePath("bad/missing.zdb") << target;
    QTest::addRow("not an exchange file") << plain << target;
    QTest::addRow("missing library") << exchange << m_dir.filePath("bad/None/.zimbrellibrary/library.zdb");
    QTest::addRow("not a live library database") << exchange << loose;
}

void tst_ComicsInfoExchange::importRefusesBadInput()
{
    QFETCH(QString, exchange);
    QFETCH(QString, target);
    QString error;
    QVERIFY(!DataBaseManagement::importComicsInfo(exchange, target, &error));
    QVERIFY(!error.isEmpty());
    // A refused import must not create the missing library's folder on the way. This is checked
    // after every row, though only one of them names that path.
    QVERIFY(!QFile::exists(m_dir.filePath("bad/None")));
}

// Starts a QCoreApplication, so the test needs no display. The .moc include below is required
// because a class with Q_OBJECT is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_ComicsInfoExchange)
#include "tst_comicsinfoexchange.moc"
