// Folder, comic and metadata rows through DBHelper, on real library files.
#include "databasemanagement.h"
#include "dbhelper.h"
#include "libraryfixtures.h"
#include "testsupport.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace LibraryFixtures;

namespace {

// Keeps the list order as it is, so a comparison with the result also checks the order in which
// DBHelper returned the rows. It only reads through the pointers; the caller still has to delete
// the items.
QStringList names(const QList<LibraryItem *> &items)
{
    QStringList result;
    for (const LibraryItem *item : items)
        result.append(item->name);
    return result;
}

QStringList names(const QList<ComicDB> &comics)
{
    QStringList result;
    for (const ComicDB &comic : comics)
        result.append(comic.name);
    return result;
}

} // namespace

// Each test gets a new sample library and an open connection from init, and cleanup gives the
// connection back. Most tests act through DBHelper on m_db and then check with sqlite(), which is
// given the database file instead of the connection, so what is compared is what reached the file
// and not what a record in memory claims. Its answers come as text with the columns joined by "|".
class TestDBHelperRecords : public QObject
{
    Q_OBJECT

private slots:
    // Installed once for the whole run, before the first connection is opened. The count it keeps
    // is checked in cleanup after each test.
    void initTestCase() { ConnectionWarningGuard::install(); }
    void init()
    {
        // Qt drops this setting at the end of each test function, so it has to be set again here.
        // The pattern matches the warning Qt prints when a connection is removed while a database
        // object or query still uses it, and turns that warning into a failure.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
        QVERIFY(m_dir.isValid());
        // The same member serves every test, so the paths, ids and hashes of the previous library
        // must go before createSample fills it again.
        m_library = Library();
        // The counter is raised before use, which gives lib1, lib2 and so on. Every data row runs
        // init too, so changes made by one row are never seen by the next.
        QVERIFY(createSample(m_dir.filePath(QStringLiteral("lib%1").arg(++m_count)), m_library));
        m_db = DataBaseManagement::loadDatabase(m_library.dataFolder);
        QVERIFY(m_db.isOpen());
    }
    void cleanup()
    {
        // This also runs after tests that have already removed the connection themselves, such as
        // updateComicsInfoInOneGo, so removing it a second time has to be harmless.
        DataBaseManagement::removeConnection(m_db);
        QCOMPARE(ConnectionWarningGuard::count(), 0);
    }

    // ---- folder ---------------------------------------------------------------------------------

    void loadFolder()
    {
        // Row 1 is the root folder. It names itself as its parent, hence parentId 1, which keeps
        // the foreign key on parentId satisfied without a special value.
        const Folder root = DBHelper::loadFolder(1, m_db);
        QVERIFY(root.knownId);
        QCOMPARE(root.id, 1ULL);
        QCOMPARE(root.parentId, 1ULL);
        QCOMPARE(root.name, QStringLiteral("root"));
        QCOMPARE(root.path, QStringLiteral("/"));
        QVERIFY(root.completed);
        QVERIFY(!root.finished);
        QCOMPARE(root.numChildren, -1); // never counted: NULL

        // A folder that is not there still comes back as an object carrying the requested id.
        // Callers must look at knownId, since the id alone does not tell a hit from a miss.
        const Folder missing = DBHelper::loadFolder(9999, m_db);
        QVERIFY(!missing.knownId);
        QCOMPARE(missing.id, 9999ULL);
        QCOMPARE(missing.parentId, 0ULL);
        QVERIFY(missing.name.isEmpty());
    }

    // Each row holds a piece of an SQL SET clause and the values that loadFolder must make of it.
    // What a row leaves out keeps its stored value: without numChildren the column is NULL and
    // reads as -1, which differs from a counted 0.
    void folderColumnsConvert_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<int>("numChildren");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("firstChildHash");
        QTest::addRow("counted") << "numChildren = 3, type = 1, firstChildHash = 'abc'" << 3 << 1 << "abc";
        QTest::addRow("zero children") << "numChildren = 0, type = 4" << 0 << 4 << "";
        // Text that is no number and NULL both read as type 0, so an odd value in the column does
        // not stop the folder from loading.
        QTest::addRow("type not a number") << "type = 'weird'" << -1 << 0 << "";
        QTest::addRow("type null") << "type = NULL" << -1 << 0 << "";
    }
    void folderColumnsConvert()
    {
        QFETCH(QString, set);
        QFETCH(int, numChildren);
        QFETCH(int, type);
        QFETCH(QString, firstChildHash);
        const qulonglong id = m_library.folders.value(QStringLiteral("/DC"));
        bool ok = false;
        // Written straight to the file so that only the reading side of DBHelper is under test.
        // The first row becomes "UPDATE folder SET numChildren = 3, type = 1, firstChildHash =
        // 'abc', updated = 77 WHERE id = ...".
        sqlite(m_library.databaseFile, QStringLiteral("UPDATE folder SET %1, updated = 77 WHERE id = %2;").arg(set).arg(id), &ok);
        QVERIFY(ok);
        const Folder folder = DBHelper::loadFolder(id, m_db);
        QCOMPARE(folder.numChildren, numChildren);
        QCOMPARE(static_cast<int>(folder.type), type);
        QCOMPARE(folder.firstChildHash, firstChildHash);
        QCOMPARE(folder.updated, 77);
        QVERIFY(folder.added > 0);
    }

    // A folder is found by its exact name within one parent. The lookup is case sensitive, and a
    // name that exists under another parent does not count. The name with a quote must simply not
    // be found; pasted unescaped into the SQL it would break the statement.
    void loadFolderByName_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<bool>("found");
        QTest::addRow("exact") << "X-Men" << "/Marvel" << true;
        QTest::addRow("other case") << "x-men" << "/Marvel" << false;
        QTest::addRow("wrong parent") << "X-Men" << "/DC" << false;
        QTest::addRow("top level") << "DC" << "/" << true;
        QTest::addRow("quote in name") << "O'Brien" << "/" << false;
    }
    void loadFolderByName()
    {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(bool, found);
        const qulonglong parentId = m_library.folders.value(parent);
        const Folder folder = DBHelper::loadFolderByName(name, parentId, m_db);
        QCOMPARE(folder.knownId, found);
        // The parent id is filled in even when nothing was found, so a caller can go on to use the
        // record for a folder it is about to create.
        QCOMPARE(folder.parentId, parentId);
        if (found) {
            QCOMPARE(folder.name, name);
            // Rebuilds the key of the folders map. The root is replaced by an empty string because
            // "/" + "/" + "DC" would give "//DC"; for X-Men the parts join to "/Marvel/X-Men".
            QCOMPARE(folder.id, m_library.folders.value((parent == QLatin1String("/") ? QString() : parent) + QLatin1Char('/') + name));
        }
    }

    void foldersFromParent()
    {
        // Equal names (by the natural order) keep the order in which the database returns them.
        for (const char *name : { "vol 10", "Vol 2", "vol 1", "vol 2" })
            addFolder(m_db, m_library, QStringLiteral("/DC"), QString::fromLatin1(name));
        const qulonglong dc = m_library.folders.value(QStringLiteral("/DC"));

        // With sorting off, the folders come in the order in which they were added above.
        QList<LibraryItem *> unsorted = DBHelper::getFoldersFromParent(dc, m_db, false);
        QCOMPARE(names(unsorted), (QStringList { "vol 10", "Vol 2", "vol 1", "vol 2" }));
        qDeleteAll(unsorted);

        QList<LibraryItem *> sorted = DBHelper::getFoldersFromParent(dc, m_db, true);
        // The natural order compares runs of digits as numbers, so 2 comes before 10, where plain
        // text order would put "vol 10" before "vol 2". Case is ignored, so "Vol 2" and "vol 2"
        // are equal and stay in the order they were added.
        QCOMPARE(names(sorted), (QStringList { "vol 1", "Vol 2", "vol 2", "vol 10" }));
        for (const LibraryItem *item : std::as_const(sorted)) {
            // The list is typed for folders and comics alike. The cast is valid because this query
            // returns folders alone, which isDir confirms for each item.
            const auto *folder = static_cast<const Folder *>(item);
            QVERIFY(folder->isDir());
            QVERIFY(folder->knownId && folder->knownParent);
            QCOMPARE(folder->parentId, dc);
            QCOMPARE(folder->path, QStringLiteral("/DC/") + folder->name);
        }
        // The returned items belong to the caller, so each list is deleted once its checks are
        // done.
        qDeleteAll(sorted);

        // The root is its own parent but never its own child.
        QList<LibraryItem *> top = DBHelper::getFoldersFromParent(1, m_db, true);
        QCOMPARE(names(top), (QStringList { "DC", "Marvel" }));
        qDeleteAll(top);
    }

    void insertAndUpdateFolder()
    {
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        Folder folder(QStringLiteral("Manga"), QStringLiteral("/Manga"));
        folder.parentId = 1;
        folder.type = Zimbrel::FileType::Manga;
        // insertFolder returns the new row id and also writes the time of insertion into the
        // folder it was given. That is why the expected text below can be built from folder.added.
        const qulonglong id = DBHelper::insertFolder(folder, m_db);
        QVERIFY(id > 0);
        QVERIFY(folder.added >= before);
        QCOMPARE(sqlite(m_library.databaseFile,
                        QStringLiteral("SELECT parentId, name, path, type, finished, completed, added FROM folder WHERE id = %1;").arg(id)),
                 QStringLiteral("1|Manga|/Manga|1|0|1|%1").arg(folder.added));

        // updateFolder finds its row by this id, so it must be set before the call.
        folder.id = id;
        folder.name = QStringLiteral("Mangas");
        folder.path = QStringLiteral("/Mangas");
        folder.finished = true;
        folder.completed = false;
        folder.numChildren = 7;
        folder.firstChildHash = QStringLiteral("h");
        folder.customImage = QStringLiteral("c.jpg");
        folder.type = Zimbrel::FileType::WebComic;
        // Small fixed times show that an update stores both values as given and, unlike the
        // insert, puts no current time in their place.
        folder.added = 10;
        folder.updated = 20;
        DBHelper::updateFolder(folder, m_db);
        QCOMPARE(sqlite(m_library.databaseFile,
                        QStringLiteral("SELECT parentId, name, path, finished, completed, numChildren, firstChildHash, "
                                       "customImage, type, added, updated FROM folder WHERE id = %1;").arg(id)),
                 QStringLiteral("1|Mangas|/Mangas|1|0|7|h|c.jpg|3|10|20"));

        // A folder under a parent that does not exist is refused by the foreign key.
        Folder orphan(QStringLiteral("o"), QStringLiteral("/x/o"));
        orphan.parentId = 4242;
        // A refused insert is reported as id 0, which no stored row has.
        QCOMPARE(DBHelper::insertFolder(orphan, m_db), 0ULL);
    }

    // ---- comic ----------------------------------------------------------------------------------

    void comicsFromParent()
    {
        const qulonglong spiderMan = m_library.folders.value(QStringLiteral("/Marvel/Spider-Man"));
        QList<LibraryItem *> unsorted = DBHelper::getComicsFromParent(spiderMan, m_db, false);
        QCOMPARE(names(unsorted), (QStringList { "issue 1.cbz", "issue 2.cbz", "issue 10.cbz" }));
        for (const LibraryItem *item : std::as_const(unsorted)) {
            const auto *comic = static_cast<const ComicDB *>(item);
            QVERIFY(!comic->isDir());
            QVERIFY(comic->info.existOnDb);
            // The hash and page count are kept in the comic_info table, so these checks show that
            // the listing fills in the metadata along with each comic row.
            QCOMPARE(comic->info.hash, m_library.hashes.value(comic->path));
            QCOMPARE(comic->info.numPages.toInt(), 20);
            QCOMPARE(comic->parentId, spiderMan);
        }
        qDeleteAll(unsorted);

        QList<LibraryItem *> sorted = DBHelper::getComicsFromParent(spiderMan, m_db, true);
        QStringList expected { "issue 1.cbz", "issue 2.cbz", "issue 10.cbz" };
        // The expected order is computed with the same locale comparison instead of being written
        // out, because the place of "issue 10.cbz" relative to "issue 2.cbz" can differ between
        // platforms and locales.
        std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) { return a.localeAwareCompare(b) < 0; });
        QCOMPARE(names(sorted), expected);
        qDeleteAll(sorted);

        QList<LibraryItem *> none = DBHelper::getComicsFromParent(m_library.folders.value(QStringLiteral("/Marvel/X-Men")), m_db, true);
        QVERIFY(none.isEmpty());
    }

    // Numbered comics come first, by number, and the rest follow by file name in natural order.
    // The numbers are written as text, yet 10 must come after 2; a text comparison would give 1,
    // 10, 2.
    void sortedComicsNumberFirst()
    {
        const qulonglong xmen = m_library.folders.value(QStringLiteral("/Marvel/X-Men"));
        const struct {
            const char *file;
            const char *number; // nullptr: no number
        } comics[] = { { "z.cbz", "10" }, { "y.cbz", "2" }, { "issue 10.cbz", nullptr }, { "x.cbz", "1" }, { "issue 2.cbz", nullptr } };
        for (const auto &c : comics) {
            const qulonglong id = addComic(m_db, m_library, QStringLiteral("/Marvel/X-Men"), QString::fromLatin1(c.file));
            if (c.number) {
                // The number belongs to the metadata row, so the comic id returned by addComic
                // first has to be turned into its comicInfoId.
                sqlite(m_library.databaseFile, QStringLiteral("UPDATE comic_info SET number = '%1' WHERE id = "
                                                              "(SELECT comicInfoId FROM comic WHERE id = %2);")
                                                   .arg(QLatin1String(c.number))
                                                   .arg(id));
            }
        }
        const QList<ComicDB> sorted = DBHelper::getSortedComicsFromParent(xmen, m_db);
        QCOMPARE(names(sorted), (QStringList { "x.cbz", "y.cbz", "z.cbz", "issue 2.cbz", "issue 10.cbz" }));
        for (const ComicDB &comic : sorted) {
            QCOMPARE(comic.parentId, xmen);
            QVERIFY(comic.info.existOnDb);
            QCOMPARE(comic.id, m_library.comics.value(comic.path));
            // The metadata id is the metadata row's, not the comic's.
            QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT comicInfoId FROM comic WHERE id = %1;").arg(comic.id)),
                     QString::number(comic.info.id));
        }
    }

    void loadComic()
    {
        const QString path = QStringLiteral("/DC/batman.cbz");
        bool found = false;
        const ComicDB comic = DBHelper::loadComic(m_library.comics.value(path), m_db, found);
        QVERIFY(found);
        QCOMPARE(comic.name, QStringLiteral("batman.cbz"));
        QCOMPARE(comic.path, path);
        QCOMPARE(comic.parentId, m_library.folders.value(QStringLiteral("/DC")));
        QCOMPARE(comic.info.hash, m_library.hashes.value(path));
        QVERIFY(comic.info.existOnDb);

        // found is still true from the call above, so this also shows that a miss sets it to
        // false. The requested id is kept in the record, just as for a missing folder.
        const ComicDB missing = DBHelper::loadComic(123456, m_db, found);
        QVERIFY(!found);
        QCOMPARE(missing.id, 123456ULL);
        QVERIFY(missing.info.hash.isEmpty());
        QVERIFY(!missing.info.existOnDb);

        // Starts as true so that a call which never touched the flag would fail the check.
        bool pointerFound = true;
        DBHelper::loadComic(123456, m_db, &pointerFound);
        QVERIFY(!pointerFound);
    }

    // Metadata is tied to the content hash and not to the file. Two files with the same hash are
    // two comic rows pointing at one comic_info row.
    void sameHashSharesMetadata()
    {
        const QString hash = m_library.hashes.value(QStringLiteral("/DC/batman.cbz"));
        const QString infoCount = QStringLiteral("SELECT count(*) FROM comic_info;");
        const QString before = sqlite(m_library.databaseFile, infoCount);

        // Builds a record for a file that has no comic row yet. infoExisted says that metadata for
        // this hash was found, and insertComic then links to that row instead of creating another.
        ComicDB copy = DBHelper::loadComicByHash(QStringLiteral("batman copy.cbz"), QStringLiteral("/batman copy.cbz"), hash, m_db);
        QVERIFY(copy.infoExisted);
        QVERIFY(copy.info.existOnDb);
        // The lookup is given no folder, so the parent has to be set before the insert; 1 is the
        // root.
        copy.parentId = 1;
        const qulonglong id = DBHelper::insertComic(copy, m_db, false);
        QVERIFY(id > 0);
        QVERIFY(copy.infoExisted);
        QCOMPARE(sqlite(m_library.databaseFile, infoCount), before);
        // One distinct comicInfoId over the two comic rows proves that they share it. Separate
        // metadata rows would give 2.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT count(DISTINCT comicInfoId) FROM comic WHERE id IN (%1, %2);")
                                                    .arg(id)
                                                    .arg(m_library.comics.value(QStringLiteral("/DC/batman.cbz")))),
                 QStringLiteral("1"));

        // For an unknown hash the record starts with default values, such as cover page 1, and
        // keeps the hash so that the insert can store it.
        const ComicDB fresh = DBHelper::loadComicByHash(QStringLiteral("new.cbz"), QStringLiteral("/new.cbz"), QStringLiteral("nohash"), m_db);
        QVERIFY(!fresh.infoExisted);
        QVERIFY(!fresh.info.existOnDb);
        QCOMPARE(fresh.info.hash, QStringLiteral("nohash"));
        QCOMPARE(fresh.info.coverPage.toInt(), 1);
    }

    void readdedFileGetsItsStateBack()
    {
        const QString path = QStringLiteral("/DC/batman.cbz");
        bool found = false;
        ComicDB comic = DBHelper::loadComic(m_library.comics.value(path), m_db, found);
        comic.info.currentPage = 7;
        comic.info.rating = 4;
        comic.info.title = QStringLiteral("The Dark Knight");
        DBHelper::updateComicInfo(comic.info, m_db);
        // Removes the comic row but leaves its comic_info row behind. The reading state survives
        // there until a file with the same hash is added again.
        DBHelper::removeComicFromDB(&comic, m_db);
        DBHelper::loadComic(comic.id, m_db, found);
        QVERIFY(!found);

        // Name and path differ from the removed comic on purpose: the hash alone brings back page
        // 7, rating 4 and the title.
        ComicDB again = DBHelper::loadComicByHash(QStringLiteral("renamed.cbz"), QStringLiteral("/renamed.cbz"), comic.info.hash, m_db);
        again.parentId = 1;
        QVERIFY(DBHelper::insertComic(again, m_db, false) > 0);
        QCOMPARE(again.info.currentPage, 7);
        QCOMPARE(again.info.rating, 4);
        QCOMPARE(again.info.title.toString(), QStringLiteral("The Dark Knight"));
    }

    void insertComicStampsAncestors()
    {
        bool ok = false;
        // Gives every folder the same old time, so that any folder stamped by the insert stands
        // out from the others.
        sqlite(m_library.databaseFile, QStringLiteral("UPDATE folder SET updated = 5;"), &ok);
        QVERIFY(ok);
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const qulonglong id = addComic(m_db, m_library, QStringLiteral("/Marvel/Spider-Man"), QStringLiteral("annual.cbz"));
        QVERIFY(id > 0);
        const auto updated = [&](const QString &folder) {
            return sqlite(m_library.databaseFile,
                          QStringLiteral("SELECT updated FROM folder WHERE id = %1;").arg(m_library.folders.value(folder)))
                .toLongLong();
        };
        QVERIFY(updated(QStringLiteral("/Marvel/Spider-Man")) >= before);
        QVERIFY(updated(QStringLiteral("/Marvel")) >= before);
        // The stamp climbs from Spider-Man to Marvel and stops below the root. The sibling X-Men
        // and the unrelated DC keep their 5 as well.
        QCOMPARE(updated(QStringLiteral("/")), 5);
        QCOMPARE(updated(QStringLiteral("/DC")), 5);
        QCOMPARE(updated(QStringLiteral("/Marvel/X-Men")), 5);

        // SQLite yields 1 for a true comparison, so "20|1|0" reads as 20 pages, an added time not
        // earlier than the start of the test, and type 0.
        const QString info = sqlite(m_library.databaseFile,
                                    QStringLiteral("SELECT ci.numPages, ci.added >= %1, ci.type FROM comic c JOIN comic_info ci "
                                                   "ON c.comicInfoId = ci.id WHERE c.id = %2;").arg(before).arg(id));
        QCOMPARE(info, QStringLiteral("20|1|0"));
    }

    void insertComicWithAllInfo()
    {
        ComicDB comic = DBHelper::loadComicByHash(QStringLiteral("full.cbz"), QStringLiteral("/full.cbz"), fakeHash(QStringLiteral("full")), m_db);
        comic.parentId = 1;
        comic.info.numPages = 12;
        comic.info.title = QStringLiteral("From the file");
        comic.info.writer = QStringLiteral("A\nB");
        comic.info.type = 1;
        // The last argument is true here because the record already carries metadata, and the
        // values set above must be stored with the new row. The other direct inserts in this class
        // pass false.
        QVERIFY(DBHelper::insertComic(comic, m_db, true) > 0);
        QVERIFY(!comic.infoExisted);
        // The line break between the two writers is turned into "+" so that the answer fits on one
        // line. The id used here was filled in by insertComic, as a new hash has no metadata row
        // beforehand.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT title, replace(writer, char(10), '+'), type, numPages "
                                                               "FROM comic_info WHERE id = %1;").arg(comic.info.id)),
                 QStringLiteral("From the file|A+B|1|12"));
    }

    void insertComicWithFailingMetadata()
    {
        // A record claiming a new hash that is in fact taken: the metadata insert fails, so does the comic.
        ComicDB clash;
        clash.name = QStringLiteral("clash.cbz");
        clash.path = QStringLiteral("/clash.cbz");
        clash.parentId = 1;
        // The record is built by hand, not by loadComicByHash, so nothing has told it that this
        // hash already has a row. After the failure both ids are 0 and no comic row exists that
        // would point at missing metadata.
        clash.info.hash = m_library.hashes.value(QStringLiteral("/loose.cbz"));
        QCOMPARE(DBHelper::insertComic(clash, m_db, false), 0ULL);
        QCOMPARE(clash.info.id, 0ULL);
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT count(*) FROM comic WHERE fileName = 'clash.cbz';")),
                 QStringLiteral("0"));
    }

    // ---- comic_info -----------------------------------------------------------------------------

    void updateComicInfoReadingState_data()
    {
        QTest::addColumn<bool>("read");
        QTest::addColumn<QVariant>("numPages");
        QTest::addColumn<int>("currentPage");
        QTest::addColumn<bool>("hasBeenOpened");
        // The stored columns and the record are checked apart because they can differ: on page 30
        // of 30 the row gets hasBeenOpened 1, while the record passed in is changed to read but
        // keeps hasBeenOpened false.
        QTest::addColumn<QString>("stored");      // read|hasBeenOpened|currentPage
        QTest::addColumn<bool>("recordRead");
        QTest::addColumn<bool>("recordOpened");

        QTest::addRow("last page marks read") << false << QVariant(30) << 30 << false << "1|1|30" << true << false;
        // Going past page 1 is what marks the row as opened. With page 2 of 30 the row becomes
        // "0|1|2", with page 1 it stays "0|0|1".
        QTest::addRow("page two marks opened only") << false << QVariant(30) << 2 << false << "0|1|2" << false << false;
        QTest::addRow("first page stays unopened") << false << QVariant(30) << 1 << false << "0|0|1" << false << false;
        // Going back to page 1 must not take the read mark away, so reaching the last page can set
        // it but leaving that page does not clear it.
        QTest::addRow("read stays read") << true << QVariant(30) << 1 << true << "1|1|1" << true << true;
        // Without a page count there is no last page to reach, so page 1 must not be taken for the
        // end of the comic.
        QTest::addRow("no page count") << false << QVariant() << 1 << false << "0|0|1" << false << false;
    }
    void updateComicInfoReadingState()
    {
        QFETCH(bool, read);
        QFETCH(QVariant, numPages);
        QFETCH(int, currentPage);
        QFETCH(bool, hasBeenOpened);
        QFETCH(QString, stored);
        QFETCH(bool, recordRead);
        QFETCH(bool, recordOpened);

        ComicInfo info = DBHelper::loadComicInfo(m_library.hashes.value(QStringLiteral("/loose.cbz")), m_db);
        QVERIFY(info.existOnDb);
        info.read = read;
        info.numPages = numPages;
        info.currentPage = currentPage;
        info.hasBeenOpened = hasBeenOpened;
        DBHelper::updateComicInfo(info, m_db);
        QCOMPARE(info.read, recordRead);
        QCOMPARE(info.hasBeenOpened, recordOpened);
        QCOMPARE(sqlite(m_library.databaseFile,
                        QStringLiteral("SELECT read, hasBeenOpened, currentPage FROM comic_info WHERE id = %1;").arg(info.id)),
                 stored);
    }

    void updateComicInfoRoundTrip()
    {
        ComicInfo info = DBHelper::loadComicInfo(m_library.hashes.value(QStringLiteral("/loose.cbz")), m_db);
        const QString hash = info.hash;
        // The quotes and the SQL in this title must be stored as plain text. The title is compared
        // after loading, and the comic count at the end shows that the table is still there.
        info.title = QStringLiteral("It's a \"title\"; DROP TABLE comic;--");
        info.number = QStringLiteral("3.5");
        info.isBis = true;
        info.count = 12;
        info.volume = QStringLiteral("Vol");
        info.storyArc = QStringLiteral("Arc");
        info.arcNumber = QStringLiteral("2");
        info.arcCount = 4;
        info.genere = QStringLiteral("Drama");
        info.writer = QStringLiteral("W1\nW2");
        info.characters = QStringLiteral("C");
        info.date = QStringLiteral("1/2/2003");
        info.publisher = QStringLiteral("P");
        info.color = false;
        info.comicVineID = QStringLiteral("4000-1");
        info.lastTimeOpened = 1234;
        info.coverSizeRatio = 0.75;
        info.originalCoverSize = QStringLiteral("600x800");
        info.type = static_cast<int>(Zimbrel::FileType::Yonkoma);
        info.languageISO = QStringLiteral("es");
        info.tags = QStringLiteral("t1\nt2");
        info.imageFiltersJson = QStringLiteral("{\"b\":1}");
        info.lastTimeImageFiltersSet = 99;
        info.usesExternalCover = true;
        info.lastTimeMetadataSet = 55;
        info.rating = 3;
        info.bookmark2 = 9;
        info.gamma = 120;
        info.edited = true;
        // A null QVariant has to come back as null and not as an empty string, so that a field
        // never filled in can be told from one that was cleared.
        info.synopsis = QVariant(); // stays NULL
        DBHelper::updateComicInfo(info, m_db);

        // Loaded afresh by hash, so the comparisons below see what was stored and not the record
        // that was just written.
        const ComicInfo back = DBHelper::loadComicInfo(hash, m_db);
        QVERIFY(back.existOnDb);
        QCOMPARE(back.id, info.id);
        QCOMPARE(back.hash, hash);
        QCOMPARE(back.title.toString(), info.title.toString());
        QCOMPARE(back.number.toString(), QStringLiteral("3.5"));
        QCOMPARE(back.isBis.toBool(), true);
        QCOMPARE(back.count.toInt(), 12);
        QCOMPARE(back.arcCount.toInt(), 4);
        QCOMPARE(back.writer.toString(), QStringLiteral("W1\nW2"));
        QCOMPARE(back.lastTimeOpened.toLongLong(), 1234);
        QCOMPARE(back.coverSizeRatio.toDouble(), 0.75);
        QCOMPARE(back.type.toInt(), 4);
        QCOMPARE(back.tags.toString(), QStringLiteral("t1\nt2"));
        QCOMPARE(back.imageFiltersJson.toString(), QStringLiteral("{\"b\":1}"));
        QCOMPARE(back.lastTimeImageFiltersSet.toLongLong(), 99);
        // SQLite has no boolean type and hands back an integer, so loading has to convert the
        // value for the QVariant to hold a real bool.
        QCOMPARE(back.usesExternalCover.typeId(), QMetaType::Bool);
        QCOMPARE(back.usesExternalCover.toBool(), true);
        QCOMPARE(back.rating, 3);
        QCOMPARE(back.bookmark2, 9);
        // Never set in this test, so it keeps -1, the mark for an unused bookmark, while bookmark2
        // beside it has taken 9.
        QCOMPARE(back.bookmark1, -1);
        QCOMPARE(back.gamma, 120);
        QVERIFY(back.edited);
        QVERIFY(back.synopsis.isNull());
        QVERIFY(back.day.isNull());
        QCOMPARE(sqlite(m_library.databaseFile,
                        QStringLiteral("SELECT typeof(synopsis), typeof(notes), count(*) FROM comic_info;")),
                 QStringLiteral("null|null|5"));
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT count(*) FROM comic;")), QStringLiteral("5"));

        // A typed variable picks the overload that takes a pointer.
        ComicInfo *none = nullptr;
        DBHelper::updateComicInfo(none, m_db); // nothing happens
    }

    void updateComicsInfoInOneGo()
    {
        QList<ComicDB> comics;
        for (const QString &path : { QStringLiteral("/DC/batman.cbz"), QStringLiteral("/loose.cbz") }) {
            bool found = false;
            // The comics are held by value, so they stay usable after the connection they were
            // loaded through has been removed.
            ComicDB comic = DBHelper::loadComic(m_library.comics.value(path), m_db, found);
            QVERIFY(found);
            comic.info.publisher = QStringLiteral("Bulk");
            comics.append(comic);
        }
        // It opens its own connection of this thread: ours must be gone first.
        DataBaseManagement::removeConnection(m_db);
        DBHelper::updateComicsInfo(comics, m_library.dataFolder);
        // An empty list shows that updateComicsInfo has also removed the connection it opened for
        // itself.
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT count(*) FROM comic_info WHERE publisher = 'Bulk';")),
                 QStringLiteral("2"));
        // A data folder without a database changes nothing and leaves no connection behind.
        DBHelper::updateComicsInfo(comics, m_dir.filePath(QStringLiteral("nowhere")));
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

    // An update that finds no row to change wrote nothing and is a failure, never a success.
    void writersThatChangeNoRowFail_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<qulonglong>("id");
        for (const char *writer : { "comic information", "reading progress", "folder", "label name" }) {
            // Id 0 stands for a record that was never stored, 4242 for a row that no longer
            // exists. Four writers with two ids each give eight rows.
            QTest::addRow("%s, id 0", writer) << QString::fromLatin1(writer) << 0ULL;
            QTest::addRow("%s, an id that is gone", writer) << QString::fromLatin1(writer) << 4242ULL;
        }
    }
    void writersThatChangeNoRowFail()
    {
        QFETCH(QString, writer);
        QFETCH(qulonglong, id);
        // A snapshot to compare with after the failed write. group_concat skips NULL, so a missing
        // title is turned into "-" to keep its place in the list.
        const QString before = sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(ifnull(title, '-')), group_concat(currentPage) FROM comic_info; SELECT group_concat(name) FROM folder;"));
        bool written = true;
        QString error;
        if (writer == QLatin1String("comic information")) {
            ComicInfo info;
            info.id = id;
            info.title = QStringLiteral("Lost");
            written = DBHelper::updateComicInfo(info, m_db, &error);
            // A failed write must also say why; of the four writers, this is the one asked for an
            // error text here.
            QVERIFY2(!error.isEmpty(), "no reason given");
        } else if (writer == QLatin1String("reading progress")) {
            ComicInfo info;
            info.id = id;
            info.currentPage = 3;
            written = DBHelper::updateReadingProgress(info, m_db);
        } else if (writer == QLatin1String("folder")) {
            Folder folder(QStringLiteral("Lost"), QStringLiteral("/Lost"));
            folder.id = id;
            folder.parentId = 1;
            written = DBHelper::updateFolder(folder, m_db);
        } else {
            // Any name not matched above ends up here, so a writer added to the data table needs
            // its own branch or it would silently test renameLabel again.
            written = DBHelper::renameLabel(id, QStringLiteral("Lost"), m_db);
        }
        QVERIFY(!written);
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(ifnull(title, '-')), group_concat(currentPage) FROM comic_info; SELECT group_concat(name) FROM folder;")), before);
    }

    void updateComicsInfoIsAllOrNothing()
    {
        QList<ComicDB> comics;
        bool found = false;
        // The valid comic comes first so that one update has already succeeded when the second
        // fails. The count of 0 below then proves that the first was rolled back.
        comics.append(DBHelper::loadComic(m_library.comics.value(QStringLiteral("/loose.cbz")), m_db, found));
        QVERIFY(found);
        comics.first().info.publisher = QStringLiteral("Bulk");
        // A comic the editor never managed to read: its information id is 0.
        ComicDB unread;
        unread.info.publisher = QStringLiteral("Bulk");
        comics.append(unread);
        // As in updateComicsInfoInOneGo, the test's own connection has to be gone before
        // updateComicsInfo opens one on this thread.
        DataBaseManagement::removeConnection(m_db);
        QString error;
        QVERIFY(!DBHelper::updateComicsInfo(comics, m_library.dataFolder, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT count(*) FROM comic_info WHERE publisher = 'Bulk';")),
                 QStringLiteral("0"));
        // A missing database is reported as a failure too, and the error argument may be left out.
        QVERIFY(!DBHelper::updateComicsInfo(comics, m_dir.filePath(QStringLiteral("nowhere"))));
        QVERIFY(QSqlDatabase::connectionNames().isEmpty());
    }

private:
    // One temporary folder holds the libraries of all tests and is deleted together with this
    // object.
    QTemporaryDir m_dir { TestSupport::memoryFolderTemplate() };
    int m_count = 0;
    // The folders and comics maps lead from a path inside the library to its row id, and hashes
    // from a comic's path to its hash. The root folder has the key "/".
    Library m_library;
    // Copies of this object share one connection. A copy that outlives removeConnection would set
    // off the "still in use" warning that init turns into a failure.
    QSqlDatabase m_db;
};

ZIMBREL_LIBRARY_TEST_MAIN(TestDBHelperRecords)

#include "tst_dbhelperrecords.moc"
