// The servers' per-library calls: a library named by its registry id, opened and released by
// every call, on real files.
#include "databasemanagement.h"
#include "dbhelper.h"
#include "libraryfixtures.h"
#include "testsupport.h"
#include "zimbrellibraries.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace LibraryFixtures;

namespace {

// Reduces the records to file names, so one comparison covers both which comics came back and
// their order.
QStringList names(const QList<ComicDB> &comics)
{
    QStringList result;
    for (const ComicDB &comic : comics)
        result.append(comic.name);
    return result;
}

// The same for labels and reading lists; the element type of the argument picks the overload.
QStringList names(const QList<ListSummary> &lists)
{
    QStringList result;
    for (const ListSummary &list : lists)
        result.append(list.name);
    return result;
}

} // namespace

class TestDBHelperLibraryAccess : public QObject
{
    Q_OBJECT

private slots:
    // One sample library serves several tests, which run in the order they are declared. Tests
    // that write to it first set the columns they are going to check, while unknownLibrary()
    // relies on running before them. Tests that need other contents make and register a library of
    // their own.
    void initTestCase()
    {
        ConnectionWarningGuard::install();
        QVERIFY(createSample(m_dir.filePath(QStringLiteral("lib")), m_library));
        m_id = registerLibrary(QStringLiteral("Sample"), m_library.path);
        QVERIFY(m_id > 0);
    }
    // Turns Qt's warning about a connection removed while still in use into a failure. Qt Test
    // drops the pattern at the end of each test function, so it is set again here.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use"))); }
    // The calls under test open and release their own connection, so none may be left by the end
    // of a test. A name in the failure message shows which one leaked.
    void cleanup()
    {
        QCOMPARE(ConnectionWarningGuard::count(), 0);
        QVERIFY2(QSqlDatabase::connectionNames().isEmpty(), qPrintable(QSqlDatabase::connectionNames().join(QLatin1Char(' '))));
    }

    void unknownLibrary()
    {
        // Far above the ids of the few libraries registered here, so the lookup in the registry
        // finds nothing.
        const int unknown = m_id + 100;
        QList<LibraryItem *> folders = DBHelper::getSubfolders(unknown, 1);
        QVERIFY(folders.isEmpty());
        QVERIFY(DBHelper::getFolderComics(unknown, 1).isEmpty());
        // This comic id does exist in the sample library. A call that fell back to another library
        // would return the comic, so the cleared flag shows that the library id was respected.
        QVERIFY(!DBHelper::getComic(unknown, m_library.comics.value(QStringLiteral("/loose.cbz"))).info.existOnDb);
        QVERIFY(!DBHelper::getFolder(unknown, 1).knownId);
        QVERIFY(DBHelper::getLibraryName(unknown).isEmpty());
        QVERIFY(DBHelper::getLabels(unknown).isEmpty());
        QVERIFY(DBHelper::getReadingLists(unknown).isEmpty());
        QVERIFY(DBHelper::getReading(unknown).isEmpty());
        QVERIFY(DBHelper::getFavorites(unknown).isEmpty());
        QVERIFY(DBHelper::getSiblings(unknown, 1).isEmpty());
        ComicInfo info;
        info.id = m_library.comics.value(QStringLiteral("/loose.cbz"));
        info.currentPage = 3;
        DBHelper::updateProgress(unknown, info); // must not touch any library
        // At this point no comic in the sample is beyond page 1, so a stray write of page 3 would
        // raise the maximum. Later tests store pages up to 20, which is why this test has to come
        // before them.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT max(currentPage) FROM comic_info;")), QStringLiteral("1"));
        // A random identifier matches no library. The missing count is a null value, not 0, so an
        // unknown library can be told from an empty one.
        const QVariantMap map = DBHelper::getLibraryInfo(QUuid::createUuid());
        QVERIFY(map.value(QStringLiteral("path")).toString().isEmpty());
        QVERIFY(map.value(QStringLiteral("comicCount")).isNull());
    }

    // The folder is registered but holds no database. Reads give empty results, while the name
    // still resolves because it comes from the registry and not from the database.
    void registeredLibraryWithoutDatabase()
    {
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        const int id = registerLibrary(QStringLiteral("Gone"), dir.path());
        QVERIFY(DBHelper::getSubfolders(id, 1).isEmpty());
        QVERIFY(!DBHelper::getComic(id, 1).info.existOnDb);
        QCOMPARE(DBHelper::getLibraryName(id), QStringLiteral("Gone"));
        // SQLite creates a missing file when it opens one for writing, so a plain read could leave
        // an empty database behind. None may appear here.
        QVERIFY(!QFile::exists(libraryDatabaseFilePath(dir.path())));
    }

    void foldersAndComics()
    {
        // Folder 1 is the root. The returned items belong to the caller, hence the qDeleteAll()
        // calls after use.
        QList<LibraryItem *> top = DBHelper::getSubfolders(m_id, 1);
        QStringList topNames;
        for (const LibraryItem *item : std::as_const(top))
            topNames.append(item->name);
        QCOMPARE(topNames, (QStringList { "Marvel", "DC" })); // database order
        qDeleteAll(top);

        const qulonglong spiderMan = m_library.folders.value(QStringLiteral("/Marvel/Spider-Man"));
        QList<LibraryItem *> comics = DBHelper::getFolderComics(m_id, spiderMan);
        QCOMPARE(comics.size(), 3);
        // The list is typed by the base class, but its items are ComicDB objects, which makes the
        // cast valid.
        for (const LibraryItem *item : std::as_const(comics))
            QVERIFY(static_cast<const ComicDB *>(item)->info.existOnDb);
        qDeleteAll(comics);

        const Folder folder = DBHelper::getFolder(m_id, spiderMan);
        QVERIFY(folder.knownId && folder.knownParent);
        QCOMPARE(folder.path, QStringLiteral("/Marvel/Spider-Man"));
        QCOMPARE(folder.parentId, m_library.folders.value(QStringLiteral("/Marvel")));

        const ComicDB comic = DBHelper::getComic(m_id, m_library.comics.value(QStringLiteral("/DC/batman.cbz")));
        QVERIFY(comic.info.existOnDb);
        QCOMPARE(comic.path, QStringLiteral("/DC/batman.cbz"));
        // Twenty pages in total; progress() and metadataWrite() use page 20 as the last page.
        QCOMPARE(comic.info.numPages.toInt(), 20);

        // Numbers in names compare by value: 2 comes before 10, where plain text order would put
        // "issue 10.cbz" before "issue 2.cbz".
        QCOMPARE(names(DBHelper::getSiblings(m_id, spiderMan)), (QStringList { "issue 1.cbz", "issue 2.cbz", "issue 10.cbz" }));
        QCOMPARE(DBHelper::getLibraryName(m_id), QStringLiteral("Sample"));
    }

    // A comic counts as being read when it has been opened and is not finished, most recently
    // opened first. Issue 1 is out because it is read, and issue 2 because it was not opened,
    // although their times of 300 and 400 are the latest. That leaves batman.cbz with 200 before
    // loose.cbz with 100.
    void reading()
    {
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        Library library;
        QVERIFY(createSample(dir.filePath(QStringLiteral("r")), library));
        const int id = registerLibrary(QStringLiteral("Reading"), library.path);
        // The values are pasted in as a raw SET clause. The row is found by hash because the state
        // lives in comic_info, which has no path. Both arguments go to one arg() call, so a
        // percent sign in the first could not be taken for a marker.
        const auto set = [&](const QString &path, const QString &values) {
            bool ok = false;
            sqlite(library.databaseFile, QStringLiteral("UPDATE comic_info SET %1 WHERE hash = '%2';").arg(values, library.hashes.value(path)), &ok);
            QVERIFY(ok);
        };
        set(QStringLiteral("/loose.cbz"), QStringLiteral("hasBeenOpened = 1, read = 0, lastTimeOpened = 100, currentPage = 4"));
        set(QStringLiteral("/DC/batman.cbz"), QStringLiteral("hasBeenOpened = 1, read = 0, lastTimeOpened = 200"));
        set(QStringLiteral("/Marvel/Spider-Man/issue 1.cbz"), QStringLiteral("hasBeenOpened = 1, read = 1, lastTimeOpened = 300"));
        set(QStringLiteral("/Marvel/Spider-Man/issue 2.cbz"), QStringLiteral("hasBeenOpened = 0, read = 0, lastTimeOpened = 400"));

        const QList<ComicDB> comics = DBHelper::getReading(id);
        QCOMPARE(names(comics), (QStringList { "batman.cbz", "loose.cbz" }));
        QCOMPARE(comics.at(0).parentId, library.folders.value(QStringLiteral("/DC")));
        QCOMPARE(comics.at(1).info.currentPage, 4);
        // These records carry the folder id and the reading state, but the path stays empty, so
        // callers must not depend on it.
        QVERIFY(comics.at(1).path.isEmpty());
    }

    void readingListsInNaturalOrder()
    {
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        Library library;
        QVERIFY(createEmpty(dir.filePath(QStringLiteral("rl")), &library));
        bool ok = false;
        // The four top lists get ids 1 to 4 in this order. By the ordering column they would come
        // out as b, a10, a9, A; the call sorts by name instead, with 9 before 10. 'sub' hangs
        // below list 1 and is left out, since just the top level is returned.
        sqlite(library.databaseFile,
               QStringLiteral("INSERT INTO reading_list (name, ordering) VALUES ('b', 0), ('A', 3), ('a10', 1), ('a9', 2);"
                              "INSERT INTO reading_list (name, parentId) VALUES ('sub', 1);"),
               &ok);
        QVERIFY(ok);
        const int id = registerLibrary(QStringLiteral("Lists"), library.path);
        const QList<ListSummary> lists = DBHelper::getReadingLists(id);
        QCOMPARE(names(lists), (QStringList { "A", "a9", "a10", "b" }));
        // The stored ordering is still reported, even though it does not decide the position. The
        // last entry is 'b', which was inserted first and so has id 1.
        QCOMPARE(lists.at(0).ordering, 3);
        QCOMPARE(lists.at(3).id, 1);
    }

    void labelsByColourThenName()
    {
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        Library library;
        QVERIFY(createEmpty(dir.filePath(QStringLiteral("lb")), &library));
        {
            // The labels are written over a direct connection, which is removed again before the
            // per-library call opens its own. The block also ends the life of the handle.
            QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
            DBHelper::insertLabel(QStringLiteral("Zeta"), Zimbrel::Yellow, db);
            DBHelper::insertLabel(QStringLiteral("beta"), Zimbrel::Red, db);
            DBHelper::insertLabel(QStringLiteral("alpha"), Zimbrel::Yellow, db);
            DBHelper::insertLabel(QStringLiteral("item 10"), Zimbrel::Dark, db);
            DBHelper::insertLabel(QStringLiteral("item 9"), Zimbrel::Dark, db);
            DataBaseManagement::removeConnection(db);
        }
        const int id = registerLibrary(QStringLiteral("Labels"), library.path);
        const QList<ListSummary> labels = DBHelper::getLabels(id);
        // Red is 1, yellow 3 and dark 12, so beta leads. Within yellow, alpha precedes Zeta
        // because case is ignored; within dark, 9 precedes 10 because numbers compare by value.
        QCOMPARE(names(labels), (QStringList { "beta", "alpha", "Zeta", "item 9", "item 10" }));
        QList<int> colours;
        for (const ListSummary &label : labels)
            colours.append(label.ordering);
        // For a label, the ordering field carries the number of its colour, so labels of one
        // colour share a value.
        QCOMPARE(colours, (QList<int> { 1, 3, 3, 12, 12 }));
    }

    void listContents()
    {
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        Library library;
        QVERIFY(createSample(dir.filePath(QStringLiteral("lc")), library));
        const qulonglong c1 = library.comics.value(QStringLiteral("/Marvel/Spider-Man/issue 1.cbz"));
        const qulonglong c2 = library.comics.value(QStringLiteral("/DC/batman.cbz"));
        const qulonglong c3 = library.comics.value(QStringLiteral("/loose.cbz"));
        bool ok = false;
        // List 10 holds c2 then c1. Its sublists are 12 with c2 and c3, and 11 with c3; their
        // orderings of 1 and 2 put 12 first, against the order of their ids. List 13 lies one
        // level deeper, below 12. The membership rows are list, comic, ordering.
        sqlite(library.databaseFile,
               QStringLiteral("UPDATE comic_info SET title = 'T', number = '7', coverSizeRatio = 0.5, read = 1, currentPage = 3, "
                              "publisher = 'P' WHERE id = (SELECT comicInfoId FROM comic WHERE id = %1);"
                              "INSERT INTO reading_list (id, name) VALUES (10, 'list');"
                              "INSERT INTO reading_list (id, name, parentId, ordering) VALUES (11, 'sub b', 10, 2), (12, 'sub a', 10, 1);"
                              "INSERT INTO reading_list (id, name, parentId) VALUES (13, 'deeper', 12);"
                              "INSERT INTO comic_reading_list VALUES (10, %1, 1), (10, %2, 0), (12, %2, 0), (12, %3, 1), "
                              "(11, %3, 0), (13, %1, 0);")
                   .arg(c1)
                   .arg(c2)
                   .arg(c3),
               &ok);
        QVERIFY(ok);
        const int id = registerLibrary(QStringLiteral("Contents"), library.path);

        // The list, then its direct sublists by their ordering; sublists of sublists are left out.
        const QList<ComicDB> shortRecords = DBHelper::getReadingListFullContent(id, 10);
        QList<qulonglong> ids;
        for (const ComicDB &comic : shortRecords)
            ids.append(comic.id);
        // c2 and c1 come from the list itself, c2 and c3 from 'sub a', and the last c3 from 'sub
        // b'. A comic in several lists is repeated, not merged, and the c1 of list 13 is missing.
        QCOMPARE(ids, (QList<qulonglong> { c2, c1, c2, c3, c3 }));
        // Index 1 is c1, the comic whose metadata was filled in above; index 0 is batman.cbz,
        // which has no title.
        const ComicDB &first = shortRecords.at(1);
        QCOMPARE(first.info.title.toString(), QStringLiteral("T"));
        QCOMPARE(first.info.number.toString(), QStringLiteral("7"));
        QCOMPARE(first.info.coverSizeRatio.toDouble(), 0.5);
        QVERIFY(first.info.read);
        QCOMPARE(first.info.currentPage, 3);
        QCOMPARE(first.info.numPages.toInt(), 20);
        QCOMPARE(first.info.hash, library.hashes.value(QStringLiteral("/Marvel/Spider-Man/issue 1.cbz")));
        // A short record drops fields such as the publisher, although 'P' is stored. It also
        // leaves existOnDb false, so that flag does not tell whether the comic exists when it
        // comes from this call.
        QVERIFY(first.info.publisher.isNull());
        QVERIFY(!first.info.existOnDb);
        QCOMPARE(first.path, QStringLiteral("/Marvel/Spider-Man/issue 1.cbz"));
        QCOMPARE(first.parentId, library.folders.value(QStringLiteral("/Marvel/Spider-Man")));
        QVERIFY(shortRecords.at(0).info.title.isNull()); // no title stays no title

        // With the last argument true, the same five entries come back in the same order as
        // complete records, with existOnDb set.
        const QList<ComicDB> full = DBHelper::getReadingListFullContent(id, 10, true);
        QCOMPARE(full.size(), 5);
        QCOMPARE(full.at(1).id, c1);
        QCOMPARE(full.at(1).info.publisher.toString(), QStringLiteral("P"));
        QVERIFY(full.at(1).info.existOnDb);
        QCOMPARE(full.at(1).name, QStringLiteral("issue 1.cbz"));
        // The id of the metadata row is separate from the id of the comic, so it is compared with
        // the comicInfoId in the file.
        QCOMPARE(QString::number(full.at(1).info.id),
                 sqlite(library.databaseFile, QStringLiteral("SELECT comicInfoId FROM comic WHERE id = %1;").arg(c1)));

        // Labels and favourites as short records, parented by their list.
        {
            QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
            const qulonglong label = DBHelper::insertLabel(QStringLiteral("L"), 1, db);
            ComicDB a;
            a.id = c3;
            ComicDB b;
            b.id = c1;
            // The two lists receive the same comics in opposite orders. Each has to come back in
            // the order of insertion, which rules out sorting by id or by name.
            DBHelper::insertComicsInLabel({ a, b }, label, db);
            DBHelper::insertComicsInFavorites({ b, a }, db);
            DataBaseManagement::removeConnection(db);
            const QList<ComicDB> labelled = DBHelper::getLabelComics(id, label);
            QCOMPARE(names(labelled), (QStringList { "loose.cbz", "issue 1.cbz" }));
            // The parent of these records is the label they were asked for, not the folder that
            // holds the comic.
            QCOMPARE(labelled.at(0).parentId, label);
            QVERIFY(labelled.at(1).path.isEmpty());
            QCOMPARE(labelled.at(1).info.title.toString(), QStringLiteral("T"));
        }
        const QList<ComicDB> favourites = DBHelper::getFavorites(id);
        QCOMPARE(names(favourites), (QStringList { "issue 1.cbz", "loose.cbz" }));
        // Favourites are the built-in list with id 1, and its members name it as their parent.
        QCOMPARE(favourites.at(0).parentId, 1ULL);
    }

    // Page 0 doesn't count as opening the comic. Page 5 opens it, and page 20 of 20 also marks it
    // as read. Going back to page 1 keeps an earlier read mark. The rating stays 2 in all of them,
    // although the call is given 5.
    void progress_data()
    {
        QTest::addColumn<QString>("before");   // SET clause
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("after");    // currentPage|hasBeenOpened|read|rating
        QTest::addRow("page 0, never opened") << "hasBeenOpened = 0" << 0 << "0|0|0|2";
        QTest::addRow("middle page") << "hasBeenOpened = 0" << 5 << "5|1|0|2";
        QTest::addRow("last page") << "hasBeenOpened = 0" << 20 << "20|1|1|2";
        QTest::addRow("back to start keeps read") << "hasBeenOpened = 1, read = 1" << 1 << "1|1|1|2";
    }
    void progress()
    {
        QFETCH(QString, before);
        QFETCH(int, page);
        QFETCH(QString, after);
        const QString hash = m_library.hashes.value(QStringLiteral("/DC/batman.cbz"));
        bool ok = false;
        // The row's own clause comes last on purpose: when a column is set twice in one UPDATE,
        // SQLite uses the rightmost value, so "read = 1" overrides the reset to 0. Clearing
        // lastTimeOpened makes sure that a time found later was written by this call.
        sqlite(m_library.databaseFile, QStringLiteral("UPDATE comic_info SET read = 0, rating = 2, lastTimeOpened = NULL, %1 WHERE hash = '%2';").arg(before, hash), &ok);
        QVERIFY(ok);
        // Taken before the call, so the stored time can't be earlier. A time left NULL would read
        // as 0 and fail the comparison. The time is written for page 0 as well, although that page
        // leaves hasBeenOpened at 0.
        const qint64 start = QDateTime::currentSecsSinceEpoch();
        ComicInfo info;
        info.id = m_library.comics.value(QStringLiteral("/DC/batman.cbz")); // a comic id
        info.currentPage = page;
        info.rating = 5; // the reader's rating is not taken
        DBHelper::updateProgress(m_id, info);
        // The cast prints the rating as a whole number, whether it is stored as an integer or as a
        // real.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT currentPage, hasBeenOpened, read, CAST(rating AS INTEGER) FROM comic_info WHERE hash = '%1';").arg(hash)),
                 after);
        QVERIFY(sqlite(m_library.databaseFile, QStringLiteral("SELECT lastTimeOpened FROM comic_info WHERE hash = '%1';").arg(hash)).toLongLong() >= start);
    }

    void comicAsReading()
    {
        const QString hash = m_library.hashes.value(QStringLiteral("/loose.cbz"));
        bool ok = false;
        // The comic stands on its last page with both flags cleared. The call is given no page, so
        // the stored 20 has to survive while both flags and the time are set.
        sqlite(m_library.databaseFile, QStringLiteral("UPDATE comic_info SET hasBeenOpened = 0, read = 0, currentPage = 20 WHERE hash = '%1';").arg(hash), &ok);
        QVERIFY(ok);
        ComicInfo info;
        info.id = m_library.comics.value(QStringLiteral("/loose.cbz"));
        DBHelper::setComicAsReading(m_id, info);
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT hasBeenOpened, read, currentPage, lastTimeOpened > 0 FROM comic_info WHERE hash = '%1';").arg(hash)),
                 QStringLiteral("1|1|20|1"));
        // An unknown comic id changes nothing.
        info.id = 999999;
        // Joins the times of the whole table, so a write that landed on another row would show up
        // too.
        const QString before = sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(lastTimeOpened) FROM comic_info;"));
        DBHelper::setComicAsReading(m_id, info);
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(lastTimeOpened) FROM comic_info;")), before);
    }

    // The newer time wins, and it has to be strictly newer: 50 against 50 keeps the old filters,
    // 60 against 50 replaces them. A null json with a newer time clears the filters. A stored NULL
    // gives way to 1. The text "soon" converts to 0, which is not above the stored 0, so nothing
    // changes.
    void imageFilters_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<QVariant>("json");
        QTest::addColumn<QString>("after"); // lastTimeImageFiltersSet|imageFiltersJson (NULL shown as "null")
        QTest::addRow("equal time") << QVariant(50) << QVariant(50) << QVariant(QStringLiteral("{\"new\":1}")) << "50|old";
        QTest::addRow("older time") << QVariant(50) << QVariant(10) << QVariant(QStringLiteral("{\"new\":1}")) << "50|old";
        QTest::addRow("newer time") << QVariant(50) << QVariant(60) << QVariant(QStringLiteral("{\"new\":1}")) << "60|{\"new\":1}";
        QTest::addRow("newer, no filters") << QVariant(50) << QVariant(60) << QVariant() << "60|null";
        QTest::addRow("never set before") << QVariant() << QVariant(1) << QVariant(QStringLiteral("{}")) << "1|{}";
        QTest::addRow("given not a number") << QVariant(0) << QVariant(QStringLiteral("soon")) << QVariant(QStringLiteral("{}")) << "0|old";
    }
    void imageFilters()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, given);
        QFETCH(QVariant, json);
        QFETCH(QString, after);
        const QString hash = m_library.hashes.value(QStringLiteral("/loose.cbz"));
        bool ok = false;
        // The text 'old' marks filters that were not touched. The stored time is pasted in without
        // quotes, as a number or as NULL, so the column gets a real NULL for the row that was not
        // set before.
        sqlite(m_library.databaseFile, QStringLiteral("UPDATE comic_info SET imageFiltersJson = 'old', lastTimeImageFiltersSet = %1 WHERE hash = '%2';")
                                           .arg(stored.isNull() ? QStringLiteral("NULL") : stored.toString(), hash),
               &ok);
        QVERIFY(ok);
        ComicInfo info;
        info.id = m_library.comics.value(QStringLiteral("/loose.cbz"));
        info.lastTimeImageFiltersSet = given;
        info.imageFiltersJson = json;
        DBHelper::updateImageFilters(m_id, info);
        // Joining a NULL with || makes the whole result NULL, so both columns are replaced by the
        // word null first.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT ifnull(lastTimeImageFiltersSet, 'null') || '|' || ifnull(imageFiltersJson, 'null') "
                                                               "FROM comic_info WHERE hash = '%1';").arg(hash)),
                 after);
    }

    void metadataWrite()
    {
        // The record is loaded before it is changed, which also fills in the id of the metadata
        // row that the write goes by. The calls above take a comic id in the same field.
        ComicDB comic = DBHelper::getComic(m_id, m_library.comics.value(QStringLiteral("/Marvel/Spider-Man/issue 2.cbz")));
        QVERIFY(comic.info.existOnDb);
        comic.info.series = QStringLiteral("Amazing");
        comic.info.currentPage = 20; // the last page: read on write
        DBHelper::updateComicInfoInLibrary(m_id, comic.info);
        // The write also sets the mark in the object passed in, so the caller's record agrees with
        // the file.
        QVERIFY(comic.info.read);
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT series, read FROM comic_info WHERE id = %1;").arg(comic.info.id)),
                 QStringLiteral("Amazing|1"));
        // Out of the registry's id range: nothing happens.
        comic.info.series = QStringLiteral("Other");
        // Cut to 32 bits, this value would be m_id again: for library 1 it is 4294967297, whose
        // low half is 1. The range has to be checked before narrowing, or the change would reach
        // the sample library.
        DBHelper::updateComicInfoInLibrary(0x100000000ULL + m_id, comic.info);
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT series FROM comic_info WHERE id = %1;").arg(comic.info.id)),
                 QStringLiteral("Amazing"));
    }

    void libraryInformation()
    {
        QTemporaryDir dir(TestSupport::memoryFolderTemplate());
        Library library;
        QVERIFY(createEmpty(dir.filePath(QStringLiteral("info")), &library));
        {
            QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
            addFolder(db, library, QStringLiteral("/"), QStringLiteral("one"));
            addFolder(db, library, QStringLiteral("/one"), QStringLiteral("two"));
            // Comics 0 to 2 go into /one, and 3 and 4 into /one/two, so a correct total of 5 has
            // to include nested folders. The folder count of 2 leaves out the root.
            for (int i = 0; i < 5; ++i)
                addComic(db, library, i < 3 ? QStringLiteral("/one") : QStringLiteral("/one/two"), QStringLiteral("%1.cbz").arg(i));
            DataBaseManagement::removeConnection(db);
        }
        bool ok = false;
        // The orphan is metadata marked as read with no comic that uses it. The number of read
        // comics must stay 1, so it has to be counted through the comics and not in comic_info
        // alone.
        sqlite(library.databaseFile, QStringLiteral("UPDATE comic_info SET read = 1 WHERE id = 1; INSERT INTO comic_info (hash, read) VALUES ('orphan', 1);"), &ok);
        QVERIFY(ok);
        registerLibrary(QStringLiteral("Info"), library.path);
        const QUuid uuid = ZimbrelLibraries().getUuid(QStringLiteral("Info"));

        const QVariantMap info = DBHelper::getLibraryInfo(uuid);
        QCOMPARE(info.value(QStringLiteral("path")).toString(), library.path);
        QCOMPARE(info.value(QStringLiteral("folderCount")).toInt(), 2);
        QCOMPARE(info.value(QStringLiteral("comicCount")).toInt(), 5);
        QCOMPARE(info.value(QStringLiteral("readComicCount")).toInt(), 1);
        QCOMPARE(DBHelper::getLibraryInfoHtml(uuid),
                 QStringLiteral("<b>Library path</b>:<br/>%1<br/><br/><b>Number of folders</b>:<br/>2<br/><br/>"
                                "<b>Number of comics</b>:<br/>5<br/><br/><b>Number of read comics</b>:<br/>1<br/><br/>")
                     .arg(library.path));

        // A folder name is text inside the markup.
        Library marked;
        // The folder name holds the three characters that matter in markup. They have to appear as
        // &lt;, &gt; and &amp;, while the call's own bold tags stay as they are.
        QVERIFY(createEmpty(dir.filePath(QStringLiteral("<i>odd</i> & co")), &marked));
        registerLibrary(QStringLiteral("Marked"), marked.path);
        const QString html = DBHelper::getLibraryInfoHtml(ZimbrelLibraries().getUuid(QStringLiteral("Marked")));
        QVERIFY2(html.contains(dir.filePath(QStringLiteral("&lt;i&gt;odd&lt;/i&gt; &amp; co"))), qPrintable(html));
        QVERIFY(!html.contains(QStringLiteral("<i>")));
    }

private:
    QTemporaryDir m_dir { TestSupport::memoryFolderTemplate() };
    Library m_library;
    // Stays 0 until initTestCase() registers the library; real ids are above 0.
    int m_id = 0;
};

ZIMBREL_LIBRARY_TEST_MAIN(TestDBHelperLibraryAccess)

#include "tst_dbhelperlibraryaccess.moc"
