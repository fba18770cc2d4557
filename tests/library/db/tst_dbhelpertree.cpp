// Folder tree upkeep (children information, kinds, renames) and the file-organisation steps.
#include "databasemanagement.h"
#include "dbhelper.h"
#include "libraryfixtures.h"
#include "testsupport.h"
#include "logcapture.h"
#include "qslog.h"

#include <QMutex>

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace LibraryFixtures;


// Runs DBHelper's folder functions on a fresh sample library and checks the outcome with sqlite(),
// which is given the database file and not m_db, so a change must be committed to be seen. init()
// builds and opens the library, cleanup() gives the connection back, and m_library translates
// paths into row ids and comic hashes. The sample has the root (id 1) with loose.cbz, /DC with
// batman.cbz, and /Marvel with Spider-Man (issues 1, 2 and 10) and an empty X-Men. Its children
// information starts out as NULL, so a recomputed folder can be told from an untouched one.
class TestDBHelperTree : public QObject
{
    Q_OBJECT

private slots:
    // Has to be in place before init() opens the first connection, because cleanup() relies on its
    // count after each test.
    void initTestCase() { ConnectionWarningGuard::install(); }
    void init()
    {
        // Qt prints this warning when a connection is removed while a query or handle still uses
        // it. The pattern only lasts for one test function, so it is registered again each time.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("still in use")));
        // Qt Test runs all tests on one object, so ids and hashes left by the previous test must
        // be dropped here.
        m_library = Library();
        // The temporary folder outlives the single test, so each run, data rows included, needs a
        // library folder of its own: lib1, lib2 and so on.
        QVERIFY(createSample(m_dir.filePath(QStringLiteral("lib%1").arg(++m_count)), m_library));
        m_db = DataBaseManagement::loadDatabase(m_library.dataFolder);
        QVERIFY(m_db.isOpen());
    }
    void cleanup()
    {
        DataBaseManagement::removeConnection(m_db);
        // Checked right after the removal, so a warning shows up at the first test that causes it.
        QCOMPARE(ConnectionWarningGuard::count(), 0);
    }

    void childrenInfoOfOneFolder()
    {
        // Two comics b.cbz and a.cbz and one subfolder: three children, a.cbz stands for the folder.
        addFolder(m_db, m_library, QStringLiteral("/"), QStringLiteral("Mixed"));
        // Added in reverse name order, so that the row order cannot produce the expected hash by
        // chance.
        addComic(m_db, m_library, QStringLiteral("/Mixed"), QStringLiteral("b.cbz"));
        addComic(m_db, m_library, QStringLiteral("/Mixed"), QStringLiteral("a.cbz"));
        addFolder(m_db, m_library, QStringLiteral("/Mixed"), QStringLiteral("Sub"));
        // 0.cbz sorts before a.cbz, but lies one level down: it must neither count as a child of
        // /Mixed nor supply its hash while /Mixed has comics of its own.
        addComic(m_db, m_library, QStringLiteral("/Mixed/Sub"), QStringLiteral("0.cbz"));

        const Folder folder = DBHelper::updateFolderChildrenInfo(m_library.folders.value(QStringLiteral("/Mixed")), m_db);
        // Direct entries only: two comics plus Sub makes 3. The returned object and the stored row
        // are compared separately, since the function has to update both.
        QCOMPARE(folder.numChildren, 3);
        QCOMPARE(folder.firstChildHash, m_library.hashes.value(QStringLiteral("/Mixed/a.cbz")));
        QCOMPARE(stored(QStringLiteral("/Mixed")), QStringLiteral("3|%1").arg(m_library.hashes.value(QStringLiteral("/Mixed/a.cbz"))));
        // The subfolder was recomputed first.
        QCOMPARE(stored(QStringLiteral("/Mixed/Sub")), QStringLiteral("1|%1").arg(m_library.hashes.value(QStringLiteral("/Mixed/Sub/0.cbz"))));
    }

    void hashFromSubfolders()
    {
        // No comics of its own: the first subfolder by name with a hash gives it.
        addFolder(m_db, m_library, QStringLiteral("/"), QStringLiteral("Shelf"));
        // First by name but without a hash, so the search has to step over it and go on to "b
        // full".
        addFolder(m_db, m_library, QStringLiteral("/Shelf"), QStringLiteral("a empty"));
        addFolder(m_db, m_library, QStringLiteral("/Shelf"), QStringLiteral("b full"));
        addFolder(m_db, m_library, QStringLiteral("/Shelf"), QStringLiteral("c full"));
        addComic(m_db, m_library, QStringLiteral("/Shelf/b full"), QStringLiteral("x.cbz"));
        addComic(m_db, m_library, QStringLiteral("/Shelf/c full"), QStringLiteral("y.cbz"));
        Folder shelf = DBHelper::updateFolderChildrenInfo(m_library.folders.value(QStringLiteral("/Shelf")), m_db);
        // Subfolders count whether or not they hold anything, so "a empty" is one of the three.
        QCOMPARE(shelf.numChildren, 3);
        QCOMPARE(shelf.firstChildHash, m_library.hashes.value(QStringLiteral("/Shelf/b full/x.cbz")));
        // "0|" shows that the empty subfolder was computed too; an untouched one would read "|".
        QCOMPARE(stored(QStringLiteral("/Shelf/a empty")), QStringLiteral("0|"));

        // Nothing anywhere below: empty.
        const Folder xmen = DBHelper::updateFolderChildrenInfo(m_library.folders.value(QStringLiteral("/Marvel/X-Men")), m_db);
        QCOMPARE(xmen.numChildren, 0);
        QVERIFY(xmen.firstChildHash.isEmpty());
    }

    void wholeLibraryTwice()
    {
        DBHelper::updateChildrenInfo(m_db);
        // /Marvel counts its two subfolders and not the comics inside them. X-Men has no hash to
        // give, so the one from Spider-Man is used. Issue 1 comes first in both plain and numeric
        // name order.
        QCOMPARE(stored(QStringLiteral("/Marvel")), QStringLiteral("2|%1").arg(m_library.hashes.value(QStringLiteral("/Marvel/Spider-Man/issue 1.cbz"))));
        QCOMPARE(stored(QStringLiteral("/DC")), QStringLiteral("1|%1").arg(m_library.hashes.value(QStringLiteral("/DC/batman.cbz"))));
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT numChildren IS NULL FROM folder WHERE id = 1;")),
                 QStringLiteral("1")); // the root itself is not recomputed

        // Second run: nothing changed, nothing written (a trigger counts updates).
        bool ok = false;
        // Created after the first run, so only the second is counted. The trigger fires for each
        // updated row even when the new values equal the old ones, so 0 proves that no folder row
        // was written at all, not merely that none changed.
        sqlite(m_library.databaseFile,
               QStringLiteral("CREATE TABLE writes (n INTEGER); INSERT INTO writes VALUES (0);"
                              "CREATE TRIGGER count_writes AFTER UPDATE ON folder BEGIN UPDATE writes SET n = n + 1; END;"),
               &ok);
        QVERIFY(ok);
        DBHelper::updateChildrenInfo(m_db);
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT n FROM writes;")), QStringLiteral("0"));
    }

    void wholeLibraryLogsItsDuration()
    {
        auto capture = std::make_shared<CapturingDestination>();
        QsLogging::Logger::instance().addDestination(capture);
        DBHelper::updateChildrenInfo(m_db);
        const QStringList logged = capture->lines();
        // The logger is shared by the whole process. The destinations are removed before the check
        // below, because a failing QVERIFY2 returns at once and would leave the capture attached
        // for later tests.
        QsLogging::Logger::instance().removeAllDestinations();
        // Anchored at both ends: the captured line has to be the bare message, with no time or
        // level around it.
        const QRegularExpression line(QStringLiteral("^updateChildrenInfo took \\d+ms$"));
        QVERIFY2(std::any_of(logged.cbegin(), logged.cend(), [&line](const QString &text) { return line.match(text).hasMatch(); }),
                 qPrintable(logged.join(QLatin1Char('\n'))));
    }

    void parentsChildrenInfo()
    {
        // Gives the tree a third level below the root, with /Marvel as the top-level ancestor of
        // Deep.
        addFolder(m_db, m_library, QStringLiteral("/Marvel/Spider-Man"), QStringLiteral("Deep"));
        addComic(m_db, m_library, QStringLiteral("/Marvel/Spider-Man/Deep"), QStringLiteral("d.cbz"));

        // A top-level folder: nothing is recomputed.
        DBHelper::updateParentsChildrenInfo(DBHelper::loadFolder(m_library.folders.value(QStringLiteral("/Marvel")), m_db), m_db);
        // With every count NULL at the start, a single recomputed folder would already raise this
        // above 0.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT count(*) FROM folder WHERE numChildren IS NOT NULL;")),
                 QStringLiteral("0"));

        // Three levels deep: the whole /Marvel subtree, nothing else.
        DBHelper::updateParentsChildrenInfo(DBHelper::loadFolder(m_library.folders.value(QStringLiteral("/Marvel/Spider-Man/Deep")), m_db), m_db);
        QCOMPARE(stored(QStringLiteral("/Marvel/Spider-Man/Deep")), QStringLiteral("1|%1").arg(m_library.hashes.value(QStringLiteral("/Marvel/Spider-Man/Deep/d.cbz"))));
        // Three issues plus the new subfolder Deep. Only the count is compared here, the part
        // before the bar.
        QCOMPARE(stored(QStringLiteral("/Marvel/Spider-Man")).section(QLatin1Char('|'), 0, 0), QStringLiteral("4"));
        QCOMPARE(stored(QStringLiteral("/Marvel")).section(QLatin1Char('|'), 0, 0), QStringLiteral("2"));
        // X-Men is no ancestor of Deep, yet it has been computed: the work starts at the top-level
        // folder and covers everything below it, siblings included.
        QCOMPARE(stored(QStringLiteral("/Marvel/X-Men")), QStringLiteral("0|"));
        // Both columns are still NULL, so the other top-level folder was left alone.
        QCOMPARE(stored(QStringLiteral("/DC")), QStringLiteral("|"));
    }

    void folderType()
    {
        // A comic in /DC shares its metadata with one outside: both change.
        const QString hash = m_library.hashes.value(QStringLiteral("/Marvel/Spider-Man/issue 1.cbz"));
        // Passing the hash of issue 1 makes the new comic use the same comic_info row. The type is
        // stored in that row and not in comic, which is why a change under /Marvel shows up in
        // /DC.
        addComic(m_db, m_library, QStringLiteral("/DC"), QStringLiteral("shared.cbz"), 20, hash);
        DBHelper::setFolderType(m_library.folders.value(QStringLiteral("/Marvel")), m_db, Zimbrel::FileType::Manga);
        // The change goes downwards only: the root above /Marvel and its sibling /DC keep 0. The
        // inner SELECT sorts the rows first, so the joined text has a fixed order.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(path || '=' || type, ' ') FROM (SELECT * FROM folder ORDER BY path);")),
                 QStringLiteral("/=0 /DC=0 /Marvel=1 /Marvel/Spider-Man=1 /Marvel/X-Men=1"));
        // batman.cbz keeps 0 beside shared.cbz with 1: the kind follows the metadata row, not the
        // folder /DC that holds both comics.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(c.path || '=' || ci.type, ' ') FROM (SELECT * FROM comic ORDER BY path) c "
                                                               "JOIN comic_info ci ON c.comicInfoId = ci.id;")),
                 QStringLiteral("/DC/batman.cbz=0 /DC/shared.cbz=1 /Marvel/Spider-Man/issue 1.cbz=1 /Marvel/Spider-Man/issue 10.cbz=1 "
                                "/Marvel/Spider-Man/issue 2.cbz=1 /loose.cbz=0"));
    }

    void renameFolderRewritesBelow()
    {
        // /a with /a/b and /a/b/c.cbz, beside /ab with /ab/c.cbz and a name with LIKE wildcards.
        addFolder(m_db, m_library, QStringLiteral("/"), QStringLiteral("a"));
        addFolder(m_db, m_library, QStringLiteral("/a"), QStringLiteral("b"));
        addComic(m_db, m_library, QStringLiteral("/a/b"), QStringLiteral("c.cbz"));
        // "/ab" starts with the text "/a" without lying below it. A prefix match that left out the
        // separating slash would turn it into "/zb".
        addFolder(m_db, m_library, QStringLiteral("/"), QStringLiteral("ab"));
        addComic(m_db, m_library, QStringLiteral("/ab"), QStringLiteral("c.cbz"));
        // "_" and "%" are wildcards in LIKE, so this neighbour shows whether names are compared as
        // plain text.
        addFolder(m_db, m_library, QStringLiteral("/"), QStringLiteral("a_%"));
        addComic(m_db, m_library, QStringLiteral("/a_%"), QStringLiteral("w.cbz"));

        // Filled beforehand, so that the check below proves a successful rename clears the text.
        QString error = QStringLiteral("stale");
        // The caller owns the transaction: renameFolder() works inside it, and the rows can be
        // read through the file after the commit.
        m_db.transaction();
        QVERIFY(DBHelper::renameFolder(m_library.folders.value(QStringLiteral("/a")), QStringLiteral("z"), QStringLiteral("/a"),
                                       QStringLiteral("/z"), m_db, &error));
        QVERIFY(m_db.commit());
        QVERIFY(error.isEmpty());
        // Only the renamed folder gets a new name. b keeps its name and has just its path moved,
        // from /a/b to /z/b.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(name || ':' || path, ' ') FROM (SELECT * FROM folder WHERE path LIKE '/a%' OR path LIKE '/z%' ORDER BY path);")),
                 QStringLiteral("a_%:/a_% ab:/ab z:/z b:/z/b"));
        // Of the three comics only the one below /a moves. Plain ordering puts "_" before "b",
        // hence /a_% ahead of /ab.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(path, ' ') FROM (SELECT path FROM comic WHERE path LIKE '/a%' OR path LIKE '/z%' ORDER BY path);")),
                 QStringLiteral("/a_%/w.cbz /ab/c.cbz /z/b/c.cbz"));
    }

    void renameFolderOutsideTheBasicPlane()
    {
        // An emoji is two UTF-16 units but one character to the database: every path below must move.
        const QString oldName = QStringLiteral("Heroes \U0001F9B8");
        // Two emoji in place of one, so the old and new names differ in length in either way of
        // counting.
        const QString newName = QStringLiteral("Villains \U0001F9B9\U0001F9B9");
        addFolder(m_db, m_library, QStringLiteral("/"), oldName);
        // "/Heroes" with a space and the emoji is 10 UTF-16 units but 9 characters in SQLite.
        // Cutting "/b" off with the first number would start one character late and lose the
        // slash, joining the new name and "b".
        addFolder(m_db, m_library, QLatin1Char('/') + oldName, QStringLiteral("b"));
        addComic(m_db, m_library, QLatin1Char('/') + oldName + QStringLiteral("/b"), QStringLiteral("c.cbz"));
        // The emoji in the part that is kept must come through unharmed as well.
        addComic(m_db, m_library, QLatin1Char('/') + oldName, QStringLiteral("d \U0001F600.cbz"));

        m_db.transaction();
        QVERIFY(DBHelper::renameFolder(m_library.folders.value(QLatin1Char('/') + oldName), newName, QLatin1Char('/') + oldName,
                                       QLatin1Char('/') + newName, m_db));
        QVERIFY(m_db.commit());
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(path, ' ') FROM (SELECT path FROM folder WHERE path LIKE '/V%' OR path LIKE '/H%' ORDER BY path);")),
                 QStringLiteral("/%1 /%1/b").arg(newName));
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(path, ' ') FROM (SELECT path FROM comic WHERE path LIKE '/V%' OR path LIKE '/H%' ORDER BY path);")),
                 QStringLiteral("/%1/b/c.cbz /%1/d \U0001F600.cbz").arg(newName));
    }

    void renameFolderWithStalePath()
    {
        const QString before = sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(path) FROM folder;"));
        QString error;
        // The id is right, but the given old path differs in case from the stored "/DC". The
        // rename is refused, because id and path must both match before anything is rewritten.
        QVERIFY(!DBHelper::renameFolder(m_library.folders.value(QStringLiteral("/DC")), QStringLiteral("X"), QStringLiteral("/Dc"),
                                        QStringLiteral("/X"), m_db, &error));
        QCOMPARE(error, QStringLiteral("The folder entry could not be found in the library database."));
        // The reverse case: the path exists but the id does not. The error pointer is left out
        // here, so it must be optional.
        QVERIFY(!DBHelper::renameFolder(9999, QStringLiteral("X"), QStringLiteral("/DC"), QStringLiteral("/X"), m_db));
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(path) FROM folder;")), before);
    }

    void comicLocation()
    {
        const qulonglong comic = m_library.comics.value(QStringLiteral("/loose.cbz"));
        const qulonglong dc = m_library.folders.value(QStringLiteral("/DC"));
        // Parent, file name and path describe the same place, so one call has to change all three
        // together.
        QVERIFY(DBHelper::updateComicLocation(comic, dc, QStringLiteral("moved.cbz"), QStringLiteral("/DC/moved.cbz"), m_db));
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT parentId, fileName, path FROM comic WHERE id = %1;").arg(comic)),
                 QStringLiteral("%1|moved.cbz|/DC/moved.cbz").arg(dc));
        QVERIFY(!DBHelper::updateComicLocation(987654, dc, QStringLiteral("x"), QStringLiteral("/x"), m_db));
        // The comic itself exists this time, so the refusal must come from the parent: a comic may
        // not be attached to a folder id that has no row.
        QVERIFY(!DBHelper::updateComicLocation(comic, 987654, QStringLiteral("x"), QStringLiteral("/x"), m_db)); // no such folder
    }

    void ensureFolderPath()
    {
        bool ok = false;
        // A kind other than the default 0, so that the new folder can be seen to inherit it from
        // its parent.
        sqlite(m_library.databaseFile, QStringLiteral("UPDATE folder SET type = 2 WHERE path = '/Marvel';"), &ok);
        QVERIFY(ok);
        QList<quint64> created;
        // The leading slash is missing and there is one too many at the end; the stored path still
        // has to be /Marvel/Series.
        const quint64 id = DBHelper::ensureFolderPath(QStringLiteral("Marvel/Series/"), m_db, &created);
        // Only folders that had to be made are reported. /Marvel existed already, so it is not in
        // the list.
        QCOMPARE(created, QList<quint64> { id });
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT parentId, name, path, type, added > 0 FROM folder WHERE id = %1;").arg(id)),
                 QStringLiteral("%1|Series|/Marvel/Series|2|1").arg(m_library.folders.value(QStringLiteral("/Marvel"))));

        QList<quint64> again;
        // The doubled slash yields no empty level: the same folder is found again and nothing is
        // created.
        QCOMPARE(DBHelper::ensureFolderPath(QStringLiteral("/Marvel//Series"), m_db, &again), id);
        QVERIFY(again.isEmpty());

        // Several levels at once, in creation order; kind from the root.
        QList<quint64> deep;
        const quint64 leaf = DBHelper::ensureFolderPath(QStringLiteral("New/Two/Three"), m_db, &deep);
        QCOMPARE(deep.size(), 3);
        // The list runs from the top down, and the return value is the id of the deepest folder.
        QCOMPARE(deep.last(), leaf);
        // Ordering by id shows that parents were inserted before their children, which parentId
        // needs.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(path, ' ') FROM (SELECT path FROM folder WHERE id IN (%1, %2, %3) ORDER BY id);")
                                                    .arg(deep.at(0)).arg(deep.at(1)).arg(deep.at(2))),
                 QStringLiteral("/New /New/Two /New/Two/Three"));

        // A path without any name in it means the root, whose id is 1.
        QCOMPARE(DBHelper::ensureFolderPath(QString(), m_db), 1ULL);
        QCOMPARE(DBHelper::ensureFolderPath(QStringLiteral("///"), m_db, nullptr), 1ULL);
    }

    void syncAdded()
    {
        bool ok = false;
        // Covers the cases in one go: several dates in Spider-Man, an unset one as the only comic
        // date in /DC, and no comics at all in X-Men. All folders start at 900.
        sqlite(m_library.databaseFile,
               QStringLiteral("UPDATE comic_info SET added = 500 WHERE hash = '%1';"
                              "UPDATE comic_info SET added = 300 WHERE hash = '%2';"
                              "UPDATE comic_info SET added = NULL WHERE hash = '%3';"
                              "UPDATE folder SET added = 900;")
                   .arg(m_library.hashes.value(QStringLiteral("/Marvel/Spider-Man/issue 1.cbz")),
                        m_library.hashes.value(QStringLiteral("/Marvel/Spider-Man/issue 2.cbz")),
                        m_library.hashes.value(QStringLiteral("/DC/batman.cbz"))),
               &ok);
        QVERIFY(ok);
        // 4242 belongs to no folder and must simply be passed over.
        DBHelper::syncFolderAddedFromContents({ m_library.folders.value(QStringLiteral("/Marvel/Spider-Man")),
                                                m_library.folders.value(QStringLiteral("/Marvel/X-Men")),
                                                m_library.folders.value(QStringLiteral("/DC")), 4242 },
                                              m_db);
        // Spider-Man takes its earliest comic date, 300 rather than 500. X-Men and /DC have no
        // date to offer and keep 900. /Marvel was not in the list, so the new date does not climb
        // to the parent.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(path || '=' || added, ' ') FROM (SELECT * FROM folder ORDER BY path);")),
                 QStringLiteral("/=900 /DC=900 /Marvel=900 /Marvel/Spider-Man=300 /Marvel/X-Men=900"));
    }

    void removeAndRestoreEmptyFolders_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("removed");
        // The paths are handled once, in the given order: /a still holds b when its turn comes and
        // stays, even though b goes right afterwards.
        QTest::addRow("parent first") << QStringList { "/a", "/a/b" } << QStringList { "/a/b" };
        // With b gone first, /a is empty by the time it is looked at, so both go, reported in the
        // order of removal.
        QTest::addRow("children first") << QStringList { "/a/b", "/a" } << QStringList { "/a/b", "/a" };
        // /DC holds a comic, /nope has no row and the root is not empty: none may be removed or
        // reported.
        QTest::addRow("not empty and unknown") << QStringList { "/DC", "/nope", "/" } << QStringList {};
    }
    void removeAndRestoreEmptyFolders()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, removed);
        addFolder(m_db, m_library, QStringLiteral("/"), QStringLiteral("a"));
        addFolder(m_db, m_library, QStringLiteral("/a"), QStringLiteral("b"));
        bool ok = false;
        // Values that a newly made folder would not have, so the comparison after the restore
        // notices a column that was not carried over.
        sqlite(m_library.databaseFile, QStringLiteral("UPDATE folder SET customImage = 'x.jpg', numChildren = 1 WHERE path = '/a';"), &ok);
        QVERIFY(ok);
        const QString before = sqlite(m_library.databaseFile, QStringLiteral("SELECT * FROM folder ORDER BY id;"));

        QList<QVariantMap> rows;
        DBHelper::removeEmptyFolderPaths(paths, m_db, &rows);
        QStringList removedPaths;
        for (const QVariantMap &row : std::as_const(rows)) {
            removedPaths.append(row.value(QStringLiteral("path")).toString());
            QCOMPARE(row.size(), 13); // every column of the row
        }
        QCOMPARE(removedPaths, removed);
        for (const QString &path : removed) {
            QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT count(*) FROM folder WHERE path = '%1';").arg(path)),
                     QStringLiteral("0"));
        }

        // Given back in any order, parents come first and every column returns as it was.
        std::reverse(rows.begin(), rows.end());
        QVERIFY(DBHelper::restoreFolderRows(rows, m_db));
        // The ids are part of this comparison, so a folder must come back under its old id and not
        // as a new row.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT * FROM folder ORDER BY id;")), before);
        // Restoring again ignores rows that exist.
        QVERIFY(DBHelper::restoreFolderRows(rows, m_db));
    }

    void restoreRowsEdgeCases()
    {
        // Neither a missing id nor an id of 0 can name a row to restore. Such entries must not
        // turn the result into false.
        QVariantMap noId { { QStringLiteral("path"), QStringLiteral("/x") }, { QStringLiteral("name"), QStringLiteral("x") } };
        QVariantMap zeroId = noId;
        zeroId.insert(QStringLiteral("id"), 0);
        // One key is no column of the folder table. The row has to be stored from its real
        // columns, and the key must not end up in the SQL text.
        QVariantMap foreignKeys {
            { QStringLiteral("id"), 500 }, { QStringLiteral("parentId"), 1 }, { QStringLiteral("name"), QStringLiteral("y") },
            { QStringLiteral("path"), QStringLiteral("/y") }, { QStringLiteral("bogus); DROP TABLE comic; --"), 1 },
        };
        QVERIFY(DBHelper::restoreFolderRows({ noId, zeroId, foreignKeys }, m_db));
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT name, path FROM folder WHERE id = 500;")), QStringLiteral("y|/y"));
        // The sample's five comics: the table is still there and complete.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT count(*) FROM comic;")), QStringLiteral("5"));

        // A row whose parent does not exist fails; the others are still restored.
        QVariantMap orphan { { QStringLiteral("id"), 600 }, { QStringLiteral("parentId"), 4242 }, { QStringLiteral("name"), QStringLiteral("o") },
                             { QStringLiteral("path"), QStringLiteral("/o") } };
        QVariantMap fine { { QStringLiteral("id"), 601 }, { QStringLiteral("parentId"), 1 }, { QStringLiteral("name"), QStringLiteral("f") },
                           { QStringLiteral("path"), QStringLiteral("/f") } };
        // False means that at least one row failed, not that nothing was written, so a caller
        // cannot treat it as an undo.
        QVERIFY(!DBHelper::restoreFolderRows({ orphan, fine }, m_db));
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(id) FROM folder WHERE id >= 600;")), QStringLiteral("601"));
    }

    void removeEmptyFolderRows()
    {
        addFolder(m_db, m_library, QStringLiteral("/"), QStringLiteral("empty"));
        // One id for each case: the root, a folder with subfolders, two empty folders and an id
        // without a row. Only the two empty ones may go.
        DBHelper::removeEmptyFolderRows({ 1, m_library.folders.value(QStringLiteral("/Marvel")), m_library.folders.value(QStringLiteral("/Marvel/X-Men")),
                                          m_library.folders.value(QStringLiteral("/empty")), 31337 },
                                        m_db);
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(path, ' ') FROM (SELECT path FROM folder ORDER BY path);")),
                 QStringLiteral("/ /DC /Marvel /Marvel/Spider-Man"));
    }

    void damagedTreeWithLoopEnds()
    {
        // Two folders that are each other's parent (a damaged file) must not hang the upkeep.
        addFolder(m_db, m_library, QStringLiteral("/"), QStringLiteral("p"));
        addFolder(m_db, m_library, QStringLiteral("/p"), QStringLiteral("q"));
        const qulonglong p = m_library.folders.value(QStringLiteral("/p"));
        const qulonglong q = m_library.folders.value(QStringLiteral("/p/q"));
        bool ok = false;
        // From here p and q are each other's parent, and neither can be reached from the root any
        // more.
        sqlite(m_library.databaseFile, QStringLiteral("UPDATE folder SET parentId = %1 WHERE id = %2;").arg(q).arg(p), &ok);
        QVERIFY(ok);

        const qulonglong comic = addComic(m_db, m_library, QStringLiteral("/p/q"), QStringLiteral("x.cbz"));
        QVERIFY(comic > 0);
        const Folder folder = DBHelper::updateFolderChildrenInfo(p, m_db);
        // The only direct child of p is q; the comic lies one level further down and is not
        // counted.
        QCOMPARE(folder.numChildren, 1);
        // Going up from q only leads to p and back, never to the root. Returning from this call at
        // all is what is tested.
        DBHelper::updateParentsChildrenInfo(DBHelper::loadFolder(q, m_db), m_db);
        DBHelper::setFolderType(p, m_db, Zimbrel::FileType::WebComic);
        // Both folders of the loop got the new kind, so the walk reaches each of them before it
        // stops.
        QCOMPARE(sqlite(m_library.databaseFile, QStringLiteral("SELECT group_concat(type) FROM folder WHERE id IN (%1, %2);").arg(p).arg(q)),
                 QStringLiteral("3,3"));
    }

private:
    // "numChildren|firstChildHash" of the folder at `path`.
    QString stored(const QString &path) const
    {
        // In SQLite joining NULL to a text gives NULL, so ifnull keeps the other half visible. "|"
        // therefore means never computed and "0|" computed but empty.
        return sqlite(m_library.databaseFile,
                      QStringLiteral("SELECT ifnull(numChildren, '') || '|' || ifnull(firstChildHash, '') FROM folder WHERE id = %1;")
                          .arg(m_library.folders.value(path)));
    }

    QTemporaryDir m_dir { TestSupport::memoryFolderTemplate() };
    // Not reset between tests, as the library folders of earlier runs stay in m_dir.
    int m_count = 0;
    Library m_library;
    QSqlDatabase m_db;
};

ZIMBREL_LIBRARY_TEST_MAIN(TestDBHelperTree)

#include "tst_dbhelpertree.moc"
