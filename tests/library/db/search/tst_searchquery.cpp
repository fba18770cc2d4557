/*
 * Runs search texts against real SQLite library files and compares the comics and folders that
 * come back with the lists they should give. initTestCase fills one library from the folders and
 * comics tables, and most tests then query it through the shared connection m_db, using comicFiles
 * and folderNames. The expected lists are worked out by hand from those rows, so changing a row
 * means working the lists out again. Other tests look at the SQL text the parser builds or at the
 * field registry without a database. The limit test and the seeded test each create a library of
 * their own, the latter deriving its expected folders from the comic search.
 */
#include "databasemanagement.h"
#include "search/queryparser.h"
#include "search/searchfieldregistry.h"
#include "search/searchquery.h"
#include "testsupport.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QtTest>

#include <stdexcept>

namespace {

// Seconds in a day (24 * 60 * 60). The date columns are filled with seconds since the epoch, while
// searches such as "added>7" count in days.
constexpr qint64 day = 86400;

// One row of the folder table. Id 1 is the root folder that the others hang from, so no entry uses
// it.
struct Folder {
    int id;
    int parentId;
    const char *name;
    int type;
    int completed;
    int finished;
    // An age instead of a date: it is subtracted from the current time on insertion, so the rows
    // stay equally old whenever the tests run.
    qint64 updatedDaysAgo;
};

// One comic, spread over two tables under the same id: comic_info takes the metadata, comic takes
// the file name and folder. The QVariant members may be null, which stores NULL and lets the tests
// cover comics with blank fields.
struct Comic {
    int id;
    int folderId;
    const char *fileName;
    QVariant title;
    QVariant number;
    QVariant series;
    QVariant writer;
    double rating;
    int read;
    int type;
    // In seconds, unlike the folder ages in days, so that a comic can be half a day old (43200).
    qint64 addedSecondsAgo;
    int numPages;
    QVariant extraColumn;    // "column=value" for one more comic_info column
};

// "Vol 1" is nested in "Example Comics", which gives the folder order two parent ids to sort by.
// "Empty Folder" holds no comic and so must stay out of the folder results, even where its own
// name or flags match.
const Folder folders[] = {
    { 2, 1, "Example Comics", 0, 1, 0, 2 },
    { 3, 1, "Manga Shelf", 1, 0, 1, 30 },
    { 4, 1, "Empty Folder", 0, 1, 0, 1 },
    { 5, 2, "Vol 1", 4, 1, 0, 1 },
};

// An invalid QVariant binds as SQL NULL, and its isNull() is true, so as extraColumn it also means
// there is nothing to update.
const QVariant null;
// Several values sit exactly on bounds the searches use: number 10, ratings 2 and 4, page counts
// 20, 30, 120 and 200. The numbers 9, 10 and 11 also tell numeric order from text order. Comic 7
// lies directly in the root.
const Comic comics[] = {
    { 1, 2, "moonbound-09.cbz", "Moonbound", "9", "Starfall Chronicles", "Alex Smith", 4, 1, 0, day / 2, 120, "edited=1" },
    { 2, 2, "returns.cbr", "Moonbound Returns", "10", "Starfall Chronicles", null, 2, 0, 1, 10 * day, 80, null },
    { 3, 3, "after_light.cb7", "Afterlight", "11", null, "Taylor Reed", 5, 0, 3, 100 * day, 200, "color=1" },
    { 4, 5, "fifty.cbz", "50% Off", "1", null, null, 0, 0, 4, 3 * day, 20, "synopsis=A parallel world" },
    { 5, 3, "Greyhaven special.pdf", null, null, null, null, 0, 0, 1, 200 * day, 30, "tags=to review\nfavourite" },
    { 6, 5, "u.cbz", QString::fromUtf8("Ünïcode Tale"), null, null, null, 0, 0, 0, 5 * day, 10, null },
    { 7, 1, "root.cbz", "Root Comic", "3", null, null, 0, 0, 0, 100 * day, 10, null },
    { 8, 2, "obrien.cbz", "O'Brien's Quest", "2", null, null, 0, 0, 0, 100 * day, 10, "hasBeenOpened=1" },
};

// Lets comic results be compared without regard to row order. The list is taken by value, so the
// caller's copy keeps its order.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Reads the library from a separate process, which sees only what has been committed to the file.
// A failed run returns a marker text that no expected count equals.
QString sqlite3(const QString &databaseFile, const QString &statement)
{
    QByteArray out;
    const int code = TestSupport::run("sqlite3", { databaseFile, statement }, {}, &out);
    return code == 0 ? QString::fromUtf8(out) : QStringLiteral("<sqlite3 failed>");
}

} // namespace

// Qt Test calls initTestCase first and cleanupTestCase last. A slot with a matching "_data" slot
// runs once for each row that the latter adds.
class tst_SearchQuery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void comicSearch_data();
    void comicSearch();
    void folderSearch_data();
    void folderSearch();
    void invalidValues_data();
    void invalidValues();
    void syntaxErrorRunsNothing();
    void injectionProbes_data();
    void injectionProbes();
    void fieldNamesReachSqlOnlyFromTables();
    void comicRowsHaveTheListedColumns();
    void comicSearchIsLimited();
    void deepestAcceptedSearchRuns_data();
    void deepestAcceptedSearchRuns();
    void fieldRegistry();
    void foldersAreThoseOfMatchingComics_data();
    void foldersAreThoseOfMatchingComics();

private:
    QStringList comicFiles(const QString &text);
    QStringList folderNames(const QString &text);

    // Deletes the directory when destroyed. Members are destroyed in reverse order, so m_db,
    // declared later, goes first.
    QTemporaryDir m_dir;
    // Kept as a path because the sqlite3 program opens the file by itself, apart from m_db.
    QString m_databaseFile;
    QSqlDatabase m_db;
};

// Creates the library file, opens it again through the normal loading call and inserts the fixture
// rows. If a check fails here, Qt Test runs none of the test functions.
void tst_SearchQuery::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // injectionProbes depends on this program, so its absence shows at once instead of in the
    // middle of the run.
    QVERIFY(TestSupport::haveProgram("sqlite3"));
    m_databaseFile = m_dir.filePath("library.zdb");
    {
        // The inner scope ends the creating handle's life before the file is opened again below.
        QSqlDatabase created = DataBaseManagement::createDatabase(m_databaseFile);
        QVERIFY(created.isOpen());
        DataBaseManagement::removeConnection(created);
    }
    m_db = DataBaseManagement::loadDatabaseFromFile(m_databaseFile);
    QVERIFY(m_db.isOpen());

    // Read once, so all ages are measured from the same moment.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QSqlQuery query(m_db);
    for (const Folder &f : folders) {
        query.prepare("INSERT INTO folder (id, parentId, name, path, type, completed, finished, added, updated) "
                      "VALUES (:id, :parentId, :name, :path, :type, :completed, :finished, :added, :updated)");
        query.bindValue(":id", f.id);
        query.bindValue(":parentId", f.parentId);
        query.bindValue(":name", QString::fromUtf8(f.name));
        query.bindValue(":path", "/" + QString::fromUtf8(f.name));
        query.bindValue(":type", f.type);
        query.bindValue(":completed", f.completed);
        query.bindValue(":finished", f.finished);
        // Folders were added long ago: "added" in a search must compare the comics, never these.
        query.bindValue(":added", now);
        // For folder 3 this is now - 30 * 86400, or 2592000 seconds ago, which puts it outside
        // "updated>7"; the other folders are one or two days old.
        query.bindValue(":updated", now - f.updatedDaysAgo * day);
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }
    for (const Comic &c : comics) {
        // The comic_info row goes in before the comic row that points to it.
        query.prepare("INSERT INTO comic_info (id, hash, title, number, series, writer, rating, read, type, added, "
                      "numPages, lastTimeOpened) VALUES (:id, :hash, :title, :number, :series, :writer, :rating, "
                      ":read, :type, :added, :numPages, :opened)");
        query.bindValue(":id", c.id);
        // Predictable from the id: comic 3 gets "hash3", which the searches on the hash column
        // look for.
        query.bindValue(":hash", QString("hash%1").arg(c.id));
        query.bindValue(":title", c.title);
        query.bindValue(":number", c.number);
        query.bindValue(":series", c.series);
        query.bindValue(":writer", c.writer);
        query.bindValue(":rating", c.rating);
        query.bindValue(":read", c.read);
        query.bindValue(":type", c.type);
        query.bindValue(":added", now - c.addedSecondsAgo);
        query.bindValue(":numPages", c.numPages);
        // Only comic 1 has ever been opened, 40 days ago: inside "lastTimeOpened>60" but outside
        // "lastTimeOpened>30". The others hold NULL.
        query.bindValue(":opened", c.id == 1 ? QVariant(now - 40 * day) : QVariant());
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        if (!c.extraColumn.isNull()) {
            const QString extra = c.extraColumn.toString();
            // Splits at the first "=": "synopsis=A parallel world" sets the column synopsis to "A
            // parallel world". A column name cannot be bound as a value, so it is placed in the
            // statement text, while the value is bound.
            const qsizetype eq = extra.indexOf('=');
            query.prepare(QString("UPDATE comic_info SET %1 = :value WHERE id = :id").arg(extra.left(eq)));
            query.bindValue(":value", extra.mid(eq + 1));
            query.bindValue(":id", c.id);
            QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
        }
        // The placeholder :id appears twice and is bound once, so a comic and its comic_info row
        // share one id.
        query.prepare("INSERT INTO comic (id, parentId, comicInfoId, fileName, path) "
                      "VALUES (:id, :parentId, :id, :fileName, :path)");
        query.bindValue(":id", c.id);
        query.bindValue(":parentId", c.folderId);
        query.bindValue(":fileName", QString::fromUtf8(c.fileName));
        query.bindValue(":path", "/" + QString::fromUtf8(c.fileName));
        QVERIFY2(query.exec(), qPrintable(query.lastError().text()));
    }
}

void tst_SearchQuery::cleanupTestCase()
{
    DataBaseManagement::removeConnection(m_db);
}

// Column 2 is the file name, a position that comicRowsHaveTheListedColumns pins down. Exceptions
// from the search pass through to the caller, which injectionProbes relies on.
QStringList tst_SearchQuery::comicFiles(const QString &text)
{
    QSqlQuery query = comicSearchQuery(m_db, text);
    QStringList files;
    while (query.next())
        files << query.value(2).toString();
    return sorted(files);
}

// Returns the names in the order of the query, unsorted, because that order is part of what the
// folder tests check.
QStringList tst_SearchQuery::folderNames(const QString &text)
{
    QSqlQuery query = folderSearchQuery(m_db, text);
    QStringList names;
    while (query.next())
        names << query.value("name").toString();
    return names;
}

// Each row pairs a search text with the files it must find. The lists may be written in any order,
// since both sides are sorted before they are compared.
void tst_SearchQuery::comicSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("files");

    const QString c1 = "moonbound-09.cbz", c2 = "returns.cbr", c3 = "after_light.cb7", c4 = "fifty.cbz",
                  c5 = "Greyhaven special.pdf", c6 = "u.cbz", c7 = "root.cbz", c8 = "obrien.cbz";
    const QStringList all { c1, c2, c3, c4, c5, c6, c7, c8 };

    QTest::addRow("no match") << "batman" << QStringList();
    QTest::addRow("free text in title") << "moonbound" << QStringList { c1, c2 };
    QTest::addRow("free text in file name") << "greyhaven" << QStringList { c5 };
    // Only the folder that directly holds a comic counts. Comics 4 and 6 lie in "Vol 1" inside
    // "Example Comics" and are not found.
    QTest::addRow("free text in folder name") << "example" << QStringList { c1, c2, c8 };
    QTest::addRow("free text in writer") << "\"taylor reed\"" << QStringList { c3 };
    QTest::addRow("title contains") << "title:moon" << QStringList { c1, c2 };
    QTest::addRow("title equals sign contains") << "Title=MOON" << QStringList { c1, c2 };
    // "==" compares the whole value, so "Moonbound Returns" drops out, while letter case is still
    // ignored.
    QTest::addRow("title exact, any ascii case") << "title==moonbound" << QStringList { c1 };
    QTest::addRow("quoted series") << "series:\"Starfall Chronicles\"" << QStringList { c1, c2 };
    // Compared as text, "9", "3" and "2" would also rank above "10". Comics 5 and 6 have no number
    // and appear neither here nor in the row below.
    QTest::addRow("number compared as a number") << "number>=10" << QStringList { c2, c3 };
    QTest::addRow("number below") << "number<10" << QStringList { c1, c4, c7, c8 };
    // Each bound is a value some comic holds, so a bound taken for a strict one shows.
    QTest::addRow("number up to, bound included") << "number<=10" << QStringList { c1, c2, c4, c7, c8 };
    QTest::addRow("number above, bound excluded") << "number>10" << QStringList { c3 };
    QTest::addRow("rating up to, bound included") << "rating<=2" << QStringList { c2, c4, c5, c6, c7, c8 };
    QTest::addRow("rating below, bound excluded") << "rating<2" << QStringList { c4, c5, c6, c7, c8 };
    QTest::addRow("rating above, bound excluded") << "rating>4" << QStringList { c3 };
    QTest::addRow("page count up to, bound included") << "numpages<=20" << QStringList { c4, c6, c7, c8 };
    QTest::addRow("page count from, bound included") << "numpages>=200" << QStringList { c3 };
    // Terms written side by side must both hold. Comics 5 and 1 sit on the two bounds with 30 and
    // 120 pages.
    QTest::addRow("page count range") << "numpages>=30 numpages<=120" << QStringList { c1, c2, c5 };
    QTest::addRow("rating") << "rating>=4" << QStringList { c1, c3 };
    // The leading digits are used and the rest is dropped, so this finds the same comics as
    // "rating>=4".
    QTest::addRow("rating with trailing text") << "rating>=4stars" << QStringList { c1, c3 };
    QTest::addRow("rating exact") << "rating:5" << QStringList { c3 };
    QTest::addRow("page count") << "numpages>100" << QStringList { c1, c3 };
    QTest::addRow("read false") << "read:false" << QStringList { c2, c3, c4, c5, c6, c7, c8 };
    QTest::addRow("read as number") << "read:0" << QStringList { c2, c3, c4, c5, c6, c7, c8 };
    // For booleans the operator makes no difference: this finds what "read:true" would, the one
    // comic whose read is 1.
    QTest::addRow("read true, operator ignored") << "read>true" << QStringList { c1 };
    QTest::addRow("edited") << "edited:true" << QStringList { c1 };
    QTest::addRow("opened") << "hasBeenOpened:TRUE" << QStringList { c8 };
    QTest::addRow("color") << "color:true" << QStringList { c3 };
    // This looks at the comic's own type. Comic 3 lies in the manga folder but has type 3, so it
    // is missing here and present under "foldertype:manga".
    QTest::addRow("type manga") << "type:manga" << QStringList { c2, c5 };
    QTest::addRow("type in capitals") << "type:MANGA" << QStringList { c2, c5 };
    QTest::addRow("type web") << "type:web" << QStringList { c3 };
    QTest::addRow("type yonkoma") << "type:4koma" << QStringList { c4 };
    // An unknown type name is not an error. The term is simply false for each comic, so its
    // negation in the next row returns all eight.
    QTest::addRow("unknown type matches nothing") << "type:novel" << QStringList();
    QTest::addRow("not an unknown type") << "not type:novel" << all;
    // The value is an age in days, and ">" means later than that many days ago. Comics 1, 4 and 6
    // are half a day, three and five days old.
    QTest::addRow("added within a week") << "added>7" << QStringList { c1, c4, c6 };
    QTest::addRow("added before a week") << "added<7" << QStringList { c2, c3, c5, c7, c8 };
    // No comic is exactly seven days old, so equality finds nothing.
    QTest::addRow("added exactly") << "added:7" << QStringList();
    QTest::addRow("opened within 60 days") << "lastTimeOpened>60" << QStringList { c1 };
    QTest::addRow("opened within 30 days") << "lastTimeOpened>30" << QStringList();
    QTest::addRow("file name") << "filename:cbz" << QStringList { c1, c4, c6, c7, c8 };
    QTest::addRow("folder name") << "folder:\"Example Comics\"" << QStringList { c1, c2, c8 };
    // Folder fields are read from the comic's direct folder: comics 3 and 5 lie in "Manga Shelf",
    // whose type is 1.
    QTest::addRow("folder type") << "foldertype:manga" << QStringList { c3, c5 };
    QTest::addRow("folder type yonkoma") << "foldertype:yonkoma" << QStringList { c4, c6 };
    QTest::addRow("folder not completed") << "completed:false" << QStringList { c3, c5 };
    QTest::addRow("folder finished") << "finished:true" << QStringList { c3, c5 };
    QTest::addRow("folder updated") << "updated>7" << QStringList { c1, c2, c4, c6, c8 };
    QTest::addRow("percent is a wildcard") << "title:50%" << QStringList { c4 };
    QTest::addRow("synopsis") << "synopsis:\"parallel world\"" << QStringList { c4 };
    QTest::addRow("tags") << "tags:\"to review\"" << QStringList { c5 };
    // A comic_info column can be searched even when the field registry does not list it, as
    // fieldRegistry shows for hash.
    QTest::addRow("unlisted column") << "hash:hash3" << QStringList { c3 };
    QTest::addRow("unlisted column, capitals") << "HASH==HASH3" << QStringList { c3 };
    QTest::addRow("unknown field") << "nosuchfield:abc" << QStringList();
    // An unknown field empties the whole search, even though "moonbound" alone would find two
    // comics.
    QTest::addRow("unknown field anywhere") << "nosuchfield:abc or moonbound" << QStringList();
    // SQLite folds the case of ASCII letters only, so a small "ü" does not match the capital "Ü"
    // in the title; the next row spells it alike and matches.
    QTest::addRow("only ascii folds") << QString::fromUtf8("title:ünïcode") << QStringList();
    QTest::addRow("same case matches") << QString::fromUtf8("title:Ünïcode") << QStringList { c6 };
    // "and" binds tighter than "or": (moonbound and rating>=4) gives comic 1, and afterlight adds
    // comic 3. Grouped the other way, only comic 1 would remain.
    QTest::addRow("and with or") << "moonbound rating>=4 or afterlight" << QStringList { c1, c3 };
    QTest::addRow("group then term") << "(moonbound or afterlight) not read:true" << QStringList { c2, c3 };
    // In SQL, negating a comparison with NULL yields NULL, which would drop rows with blanks.
    // Comic 5 has no title and must still be found here and in the next row.
    QTest::addRow("not free text keeps blank rows") << "not moonbound" << QStringList { c3, c4, c5, c6, c7, c8 };
    QTest::addRow("not a field with blanks") << "not title:moonbound" << QStringList { c3, c4, c5, c6, c7, c8 };
    QTest::addRow("double not") << "not not moonbound" << QStringList { c1, c2 };
    QTest::addRow("root folder comics are found") << "title:\"root comic\"" << QStringList { c7 };
    QTest::addRow("quote inside a value") << "title:\"O'Brien\"" << QStringList { c8 };
}

void tst_SearchQuery::comicSearch()
{
    QFETCH(QString, text);
    QFETCH(QStringList, files);
    QCOMPARE(comicFiles(text), sorted(files));
}

// The names are compared in the order listed, so these rows test the sorting as well as the
// selection.
void tst_SearchQuery::folderSearch_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");

    QTest::addRow("free text") << "moonbound" << QStringList { "Example Comics" };
    QTest::addRow("comic field") << "title:afterlight" << QStringList { "Manga Shelf" };
    // "Example Comics" has parent 1 and "Vol 1" has parent 2, so the parent id decides. Comic 7
    // matches too, but its folder is the root, which is never listed.
    QTest::addRow("ordered by parent, then name") << "filename:cbz" << QStringList { "Example Comics", "Vol 1" };
    QTest::addRow("folder type") << "foldertype:manga" << QStringList { "Manga Shelf" };
    // "Empty Folder" is also completed, but has no comic to bring it into the result.
    QTest::addRow("only folders with comics") << "completed:true" << QStringList { "Example Comics", "Vol 1" };
    QTest::addRow("folder name of an empty folder") << "folder:empty" << QStringList();
    QTest::addRow("updated compares folders") << "updated>7" << QStringList { "Example Comics", "Vol 1" };
    // All fixture folders were added just now, so comparing folder dates would bring in "Manga
    // Shelf". Its comics are 100 and 200 days old, which keeps it out.
    QTest::addRow("added compares comics") << "added>7" << QStringList { "Example Comics", "Vol 1" };
    QTest::addRow("never the root") << "title:\"root comic\"" << QStringList();
    // Comics 1 and 8 both have type 0 and share "Example Comics", which must still appear only
    // once.
    QTest::addRow("each folder once") << "type:comic" << QStringList { "Example Comics", "Vol 1" };
    QTest::addRow("unknown field") << "nosuchfield:x" << QStringList();
}

void tst_SearchQuery::folderSearch()
{
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QCOMPARE(folderNames(text), names);
}

// Values that do not fit the type of their field. outOfRange separates numbers too large for 32
// bits from text that is no number at all, because the two raise different exceptions.
void tst_SearchQuery::invalidValues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("outOfRange");

    QTest::addRow("integer, not a number") << "rating>=abc" << false;
    // Booleans accept the words true and false or a number; other words are refused.
    QTest::addRow("boolean, neither word nor number") << "read:no" << false;
    QTest::addRow("folder boolean") << "finished:yes" << false;
    QTest::addRow("date, not a number") << "added>week" << false;
    QTest::addRow("folder date") << "updated>x" << false;
    QTest::addRow("beyond 32 bits") << "rating>99999999999" << true;
    // One below the smallest 32-bit value, -2147483648.
    QTest::addRow("negative beyond 32 bits") << "numpages>-2147483649" << true;
    QTest::addRow("days beyond 32 bits") << "added>3000000000" << true;
    // One bad value refuses the whole search, even when the term before it is valid.
    QTest::addRow("second term bad") << "moonbound and count:x" << false;
}

void tst_SearchQuery::invalidValues()
{
    QFETCH(QString, text);
    QFETCH(bool, outOfRange);
    // Both searches have the same signature, so one loop covers them. Neither exception type
    // derives from the other, so throwing the wrong one fails the check.
    for (auto run : { &comicSearchQuery, &folderSearchQuery }) {
        if (outOfRange)
            QVERIFY_THROWS_EXCEPTION(std::out_of_range, run(m_db, text));
        else
            QVERIFY_THROWS_EXCEPTION(std::invalid_argument, run(m_db, text));
    }
}

// Malformed texts must raise an exception from both searches instead of returning an empty result.
void tst_SearchQuery::syntaxErrorRunsNothing()
{
    try {
        // The parenthesis stands where the value of title should be, so the operator has no right
        // operand. The message is compared word for word below.
        comicSearchQuery(m_db, "title:(x)");
        QFAIL("no exception");
    } catch (const std::invalid_argument &error) {
        QCOMPARE(QString::fromUtf8(error.what()), QString("missing right operand"));
    }
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, folderSearchQuery(m_db, "(a"));
    // Extreme nesting must end in the same kind of exception as any other syntax error.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, comicSearchQuery(m_db, QString(20000, '(')));
}

// SQL fragments placed in values and in field names. Where they are accepted, they must act as
// plain search text: if "OR 1=1" took effect, all eight comics would come back.
void tst_SearchQuery::injectionProbes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("files");    // expected comics; "error" for a refused search

    const QStringList error { "error" };
    QTest::addRow("quote and or") << "title:\"x' OR 1=1 --\"" << QStringList();
    QTest::addRow("close paren or") << "title:\"') OR 1=1 --\"" << QStringList();
    QTest::addRow("drop table in value") << "title:\"%'; DROP TABLE comic; --\"" << QStringList();
    QTest::addRow("delete in free text") << "\"'); DELETE FROM comic; --\"" << QStringList();
    QTest::addRow("comment in value") << "series:\"*/ OR 1=1 /*\"" << QStringList();
    // With "==" the percent sign and the underscore stand for themselves. As wildcards, "%" would
    // match each title that is not blank.
    QTest::addRow("exact equality with percent") << "title==\"%\"" << QStringList();
    QTest::addRow("exact equality with underscore") << "title==_" << QStringList();
    QTest::addRow("number compare with sql") << "number>=\"99) OR (1=1\"" << QStringList();
    // Only the leading 4 is used, so the result is that of "rating>=4". In the next two rows a
    // leading 1 is read the same way, as true and as one day.
    QTest::addRow("integer value with sql") << "rating>=\"4 OR 1=1\"" << QStringList { "after_light.cb7", "moonbound-09.cbz" };
    QTest::addRow("boolean value with sql") << "read:\"1 OR 1=1\"" << QStringList { "moonbound-09.cbz" };
    QTest::addRow("date value with sql") << "added>\"1; DELETE FROM comic\"" << QStringList { "moonbound-09.cbz" };
    QTest::addRow("type value with sql") << "type:\"1 OR 1=1\"" << QStringList();
    // A field name must be one the search knows. The table alias used inside the SQL is not part
    // of it, so this counts as an unknown field and finds nothing.
    QTest::addRow("aliased field name") << "ci.title:x" << QStringList();
    QTest::addRow("field name with comment") << "hash/**/:x" << QStringList();
    QTest::addRow("field name with quote") << "title'--:x" << QStringList();
    QTest::addRow("field name with semicolon") << "title;DELETE:x" << QStringList();
    QTest::addRow("field name with or 1=1") << "title'OR'1'='1:x" << error;
    QTest::addRow("quoted field name") << "\"title) OR (1\":x" << error;
    QTest::addRow("field name via quoted keyword") << "not\"--\":x" << error;
}

// Dumps the whole library before and after both searches, so a change to any table shows, not only
// a change in the comics found.
void tst_SearchQuery::injectionProbes()
{
    QFETCH(QString, text);
    QFETCH(QStringList, files);

    const QString dumpBefore = sqlite3(m_databaseFile, ".dump");
    QStringList found;
    bool refused = false;
    try {
        // If the comic search throws, the folder search is skipped and the row counts as refused.
        found = comicFiles(text);
        (void)folderNames(text);
    } catch (const std::invalid_argument &) {
        refused = true;
    }
    if (files == QStringList { "error" })
        QVERIFY(refused);
    else
        QCOMPARE(found, sorted(files));
    QCOMPARE(sqlite3(m_databaseFile, ".dump"), dumpBefore);
    // Also covers the case where both dumps failed: they would hold the same marker text and
    // compare equal, but this count would not be "8".
    QCOMPARE(sqlite3(m_databaseFile, "SELECT count(*) FROM comic"), QString("8\n"));
}

// Puts a marker in place of values and field names and checks that it never appears in the SQL
// text. Only parsing and building are involved, so no database is needed.
void tst_SearchQuery::fieldNamesReachSqlOnlyFromTables()
{
    // The SQL names a field only as our tables spell it, whatever the user typed.
    const QString marker = "zQzQz";
    QueryParser parser;
    for (const QString &text : { QString("TITLE:%1").arg(marker), QString("AlTeRnAtEsErIeS:%1").arg(marker),
                                 QString("hAsH:%1").arg(marker), QString("nosuch:%1").arg(marker),
                                 QString("%1:x").arg(marker), QString("%1").arg(marker) }) {
        const QueryNode tree = parser.parse(text);
        QString sql;
        tree.buildSqlString(sql, 0);
        // Letter case is ignored, so a lowercased copy of the marker would be caught too.
        QVERIFY2(!sql.contains(marker, Qt::CaseInsensitive), qPrintable(sql));
    }
    QString sql;
    parser.parse(QString("TITLE:x AlternateSeries:y HASH:z")).buildSqlString(sql, 0);
    // The typed spellings TITLE, AlternateSeries and HASH come out with the case of the table
    // columns. The check below is case-sensitive, so it finds only text copied from the input.
    QVERIFY(sql.contains("ci.title") && sql.contains("ci.alternateSeries") && sql.contains("ci.hash"));
    QVERIFY(!sql.contains("TITLE") && !sql.contains("HASH"));
}

// Callers read these columns by position, as comicFiles does with 2 and the seeded test with 5.
// Adding or moving a column in the search breaks them, so names and order are both fixed here.
void tst_SearchQuery::comicRowsHaveTheListedColumns()
{
    QSqlQuery query = comicSearchQuery(m_db, "title==moonbound");
    QVERIFY(query.next());
    const QStringList expected { "number", "title", "fileName", "numPages", "id", "parentId", "path", "hash",
                                 "read", "currentPage", "rating", "hasBeenOpened", "date", "added", "type",
                                 "lastTimeOpened", "series", "volume", "storyArc" };
    QCOMPARE(query.record().count(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        QCOMPARE(query.record().fieldName(i), expected.at(i));
    // Spot checks that the values match their columns: title, id, parentId and hash of comic 1,
    // which lies in folder 2.
    QCOMPARE(query.value(1).toString(), QString("Moonbound"));
    QCOMPARE(query.value(4).toInt(), 1);
    QCOMPARE(query.value(5).toInt(), 2);
    QCOMPARE(query.value(7).toString(), QString("hash1"));
    QVERIFY(!query.next());
}

// All 600 titles contain "Issue", so only the limit can reduce the number of rows.
// comicSearchLimit has to stay below 600 for this to test anything.
void tst_SearchQuery::comicSearchIsLimited()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("big.zdb");
    QSqlDatabase created = DataBaseManagement::createDatabase(file);
    QVERIFY(created.isOpen());
    // One transaction for all 1200 inserts; without it SQLite would commit each one separately,
    // which is far slower.
    QVERIFY(created.transaction());
    {
        QSqlQuery query(created);
        for (int i = 1; i <= 600; ++i) {
            query.prepare("INSERT INTO comic_info (id, hash, title) VALUES (:id, :hash, :title)");
            query.bindValue(":id", i);
            query.bindValue(":hash", QString("h%1").arg(i));
            query.bindValue(":title", QString("Issue %1").arg(i));
            QVERIFY(query.exec());
            query.prepare("INSERT INTO comic (parentId, comicInfoId, fileName, path) VALUES (1, :id, 'f.cbz', '/f.cbz')");
            query.bindValue(":id", i);
            QVERIFY(query.exec());
        }
    }
    QVERIFY(created.commit());
    int rows = 0;
    {
        // The scope ends the query before the connection it uses is removed.
        QSqlQuery query = comicSearchQuery(created, "issue");
        while (query.next())
            ++rows;
    }
    QCOMPARE(rows, comicSearchLimit);
    DataBaseManagement::removeConnection(created);
}

// Builds texts near the parser's nesting limit in several shapes. Each reduces to plain
// "moonbound", so the test can expect the same comics from all of them.
void tst_SearchQuery::deepestAcceptedSearchRuns_data()
{
    QTest::addColumn<QString>("text");

    const int depth = QueryParser::maxNestingDepth;
    QString nots;
    // One "not" per allowed level. They cancel out only in pairs, so the expected result needs
    // maxNestingDepth to be even.
    for (int i = 0; i < depth; ++i)
        nots += "not ";
    QTest::addRow("nots") << nots + "moonbound";

    QString chain = "moonbound";
    // Mixes "and" with "or", but each term is the same, so the set of comics does not change with
    // the grouping.
    for (int i = 0; i < depth; ++i)
        chain += i % 2 ? " or moonbound" : " moonbound";
    QTest::addRow("chain") << chain;

    // Each wrap is a group and a chained term: two levels.
    QString alternating = "moonbound";
    // depth / 2 - 1 wraps of two levels each come to depth - 2, just inside the limit when depth
    // is even.
    for (int i = 0; i < depth / 2 - 1; ++i)
        alternating = (i % 2 ? "title:moonbound or (" : "moonbound (") + alternating + ")";
    QTest::addRow("alternating groups") << alternating;

    // Each wrap is a not, a group and an or: three levels; an even count keeps the meaning.
    QString negations = "moonbound";
    // "batman" matches nothing, so each wrap only negates what it holds. 32 wraps make 96 levels.
    for (int i = 0; i < 32; ++i)
        negations = "not (batman or " + negations + ")";
    QTest::addRow("negated groups") << negations;
}

void tst_SearchQuery::deepestAcceptedSearchRuns()
{
    // The deepest searches the parser accepts still run in SQLite.
    QFETCH(QString, text);
    QCOMPARE(comicFiles(text), sorted({ "moonbound-09.cbz", "returns.cbr" }));
    // Both matching comics lie in folder 2, so one folder is expected.
    QCOMPARE(folderNames(text), QStringList { "Example Comics" });
}

// Checks that the list of fields shown to users agrees with how a search reads them. Adding a
// field means raising both counts of 49.
void tst_SearchQuery::fieldRegistry()
{
    const QList<SearchField> &fields = SearchFieldRegistry::fields();
    QCOMPARE(fields.size(), 49);
    QSet<QString> keys;
    for (const SearchField &field : fields) {
        keys.insert(field.key);
        // Every listed key is searchable with the type the help shows, except the folder date
        // "added", which a search always reads as the comic date.
        if (field.key != "added")
            QCOMPARE(searchFieldType(field.key), field.type);
        QVERIFY(!field.typeLabel.isEmpty());
        QVERIFY(field.example.startsWith(field.key));
    }
    // A set drops duplicates, so 49 distinct keys show that no key is listed twice.
    QCOMPARE(keys.size(), 49);
    QCOMPARE(searchFieldType(QString("added")), SearchFieldType::ComicDate);
    // Field names are looked up without regard to letter case.
    QCOMPARE(searchFieldType(QString("UPDATED")), SearchFieldType::FolderDate);
    QCOMPARE(searchFieldType(QString("hash")), SearchFieldType::Unlisted);
    QCOMPARE(SearchFieldRegistry::typeLabel(SearchFieldType::Unlisted), QString());
}

// Starts the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_SearchQuery)

void tst_SearchQuery::foldersAreThoseOfMatchingComics_data()
{
    // There are no expected lists here, because the test derives them from the comic search. Each
    // text doubles as the name of its row.
    QTest::addColumn<QString>("text");
    for (const char *text : { "moonbound", "title:moonbound", "number>=100", "number<=3", "rating>=4 read:false",
                              "type:manga or type:web", "folder:aurora", "not moonbound", "foldertype:manga",
                              "(starfall or solara) not read:true", "writer:smith numpages<=40", "added>300" })
        QTest::addRow("%s", text) << QString::fromLatin1(text);
}

// On a seeded library of nested folders, some holding no comics, and comics
// in the root: the folder search lists exactly the folders (root aside) of the comics the comic
// search finds, ordered by parent, then name.
void tst_SearchQuery::foldersAreThoseOfMatchingComics()
{
    QFETCH(QString, text);
    // Static, like the path below, so the library is built for the first row and reused by the
    // rest. The directory has to last as long as the file in it.
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath("seeded.zdb");
        QSqlDatabase db = DataBaseManagement::createDatabase(path);
        const char *const words[] = { "Moonbound", "Starfall", "Afterlight", "Aurora", "Solara", "Tales" };
        // The fixed seed gives the same sequence of values on each run, so a failure can be
        // repeated.
        QRandomGenerator random(7);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // The first failure clears ok, which stops both loops and makes the lambda return an empty
        // path. QVERIFY cannot be used inside, since it returns without a value.
        bool ok = db.transaction();
        QSqlQuery query(db);
        for (int id = 2; id < 42 && ok; ++id) {
            // Folders 2-9 sit in the root, the others below earlier ones.
            const int parent = id < 10 ? 1 : 2 + int(random.bounded(id - 2));
            query.prepare("INSERT INTO folder (id, parentId, name, path, type, added, updated) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?)");
            // Folder 8 becomes "Afterlight 1" (8 % 6 = 2, 8 % 7 = 1). The pair of remainders
            // repeats only after 42 ids, so the 40 names are all different.
            const QString name = QStringLiteral("%1 %2").arg(QLatin1String(words[id % 6])).arg(id % 7);
            query.addBindValue(id);
            query.addBindValue(parent);
            query.addBindValue(name);
            query.addBindValue(QStringLiteral("/%1/%2").arg(parent).arg(name));
            query.addBindValue(int(random.bounded(5)));
            query.addBindValue(now);
            query.addBindValue(now);
            ok = query.exec();
        }
        for (int id = 1; id <= 400 && ok; ++id) {
            query.prepare("INSERT INTO comic_info (id, hash, title, number, writer, rating, read, type, added, numPages) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
            const QString title = QStringLiteral("%1 %2").arg(QLatin1String(words[random.bounded(6)]),
                                                              QLatin1String(words[random.bounded(6)]));
            query.addBindValue(id);
            query.addBindValue(QStringLiteral("seeded%1").arg(id));
            // About one title in eight is NULL, so negated searches also meet blank fields here.
            query.addBindValue(random.bounded(8) == 0 ? QVariant() : QVariant(title));
            query.addBindValue(QString::number(random.bounded(1, 200)));
            query.addBindValue(random.bounded(3) == 0 ? QVariant(QStringLiteral("Sam Smith")) : QVariant());
            query.addBindValue(int(random.bounded(6)));
            query.addBindValue(int(random.bounded(2)));
            query.addBindValue(int(random.bounded(5)));
            // Ages run from 0 to 599 days, so "added>300" splits the comics roughly in half.
            query.addBindValue(now - qint64(random.bounded(600)) * day);
            query.addBindValue(int(random.bounded(10, 60)));
            ok = query.exec();
            // Folders 40 and 41 stay empty; a few comics sit in the root.
            const int folder = random.bounded(20) == 0 ? 1 : 2 + int(random.bounded(38));
            query.prepare("INSERT INTO comic (id, parentId, comicInfoId, fileName, path) VALUES (?, ?, ?, ?, ?)");
            query.addBindValue(id);
            query.addBindValue(folder);
            query.addBindValue(id);
            query.addBindValue(QStringLiteral("%1.cbz").arg(id));
            query.addBindValue(QStringLiteral("/%1.cbz").arg(id));
            ok = ok && query.exec();
        }
        ok = ok && db.commit();
        DataBaseManagement::removeConnection(db);
        return ok ? path : QString();
    }();
    QVERIFY(!file.isEmpty());
    QSqlDatabase db = DataBaseManagement::loadDatabaseFromFile(file);
    QVERIFY(db.isOpen());

    QSet<int> parents;
    int comicsFound = 0;
    {
        QSqlQuery comicsQuery = comicSearchQuery(db, text);
        while (comicsQuery.next()) {
            ++comicsFound;
            // Column 5 is the comic's parentId.
            parents << comicsQuery.value(5).toInt();
        }
    }
    // A search that reached the limit might have left comics out, and their folders would then be
    // missing from the expected list.
    QVERIFY(comicsFound < comicSearchLimit);
    parents.remove(1);
    // Pairs compare by parent id first, as a number, then by text. The text is the name followed
    // by "#" and the id; names end in a single digit, so the suffix does not disturb their order.
    QList<std::pair<int, QString>> expected;
    QStringList expectedIds;
    {
        QSqlQuery folder(db);
        QVERIFY(folder.exec("SELECT id, parentId, name FROM folder"));
        while (folder.next())
            if (parents.contains(folder.value(0).toInt()))
                expected << std::pair { folder.value(1).toInt(), folder.value(2).toString() + QLatin1Char('#') + folder.value(0).toString() };
    }
    std::sort(expected.begin(), expected.end());
    // Takes the part after "#": "Afterlight 1#8" gives "8".
    for (const auto &[parent, nameAndId] : std::as_const(expected))
        expectedIds << nameAndId.section(QLatin1Char('#'), 1);

    QStringList found;
    {
        QSqlQuery foldersQuery = folderSearchQuery(db, text);
        // Every column of the folder table comes back.
        QCOMPARE(foldersQuery.record().count(), QSqlRecord(db.record("folder")).count());
        while (foldersQuery.next())
            found << foldersQuery.value("id").toString();
    }
    // The queries above ended with their scopes, so none still uses the connection.
    DataBaseManagement::removeConnection(db);
    // Comparing ordered lists of ids catches a missing or extra folder, a folder listed twice and
    // a wrong order alike.
    QCOMPARE(found, expectedIds);
}

#include "tst_searchquery.moc"
