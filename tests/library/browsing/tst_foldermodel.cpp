/*
 * Exercises the folder tree model, and the proxy that filters it, against real library databases.
 * The usual path is to build a library from a list of comic paths, load it into a model, attach
 * signal spies, make one edit and then compare three things: the rows shown, the signals sent and
 * what SQL reads back from the database. Cases that write build a library of their own, while the
 * others share the one made at the start. A consistency tester watches the model throughout, so a
 * wrong row notification ends the run even where no comparison looks for it.
 */
#include "browsingtestsupport.h"
#include "folderitem.h"
#include "foldermodel.h"
#include "foldermodelproxy.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>

#include <algorithm>

namespace {

// The rows that the cases address by number follow from this list: at the top A is 0, Issue 2 is
// 1, Issue 10 is 2, S is 3 and Zeta is 4, and under S come Beta, Gamma and Zeta. With the root
// that makes eleven folders. Issue 10 is listed before Issue 2 so that the model has to do the
// sorting. A new path here can shift rows and counts in many cases.
const QStringList sampleComics {
    QStringLiteral("/A/x.cbz"),         QStringLiteral("/A/Sub/y.cbz"),     QStringLiteral("/A/Sub/Deep/z.cbz"),
    QStringLiteral("/S/Beta/b.cbz"),    QStringLiteral("/S/Gamma/g.cbz"),   QStringLiteral("/S/Zeta/t.cbz"),
    QStringLiteral("/Issue 10/j.cbz"),  QStringLiteral("/Issue 2/i.cbz"),   QStringLiteral("/Zeta/w.cbz"),
};

// Reads column 0 in row order, so comparing the list checks the order as well as the names. An
// invalid parent means the top level. It takes the abstract model so that the proxy can be read
// the same way.
QStringList childNames(const QAbstractItemModel &model, const QModelIndex &parent = {})
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names << model.index(row, 0, parent).data().toString();
    return names;
}

// The member order matters: the tester takes the address of the model, so the model has to be
// built first and destroyed last. In Fatal mode a broken model rule aborts the program at once
// instead of adding a failure to the report.
struct Tested {
    FolderModel model;
    QAbstractItemModelTester tester { &model, QAbstractItemModelTester::FailureReportingMode::Fatal };
};

} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase before the
// others. A slot whose name ends in _data fills the table for its namesake, which then runs once
// for each row.
class TestFolderModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void treeRolesAndOrder();
    void childListedBeforeItsParentKeepsItsSubtree();
    void reloadMergesInPlace();
    void flagsAreWrittenAndNotifiedPerParent();
    void typesReachFoldersAndComics();
    void renameMovesRowAndRewritesPaths();
    void refusedNames_data();
    void refusedNames();
    void newSubfolder();
    void deleteRemovesSubtree();
    void countsFollowTheDatabase();
    void failedWritesChangeNothing_data();
    void failedWritesChangeNothing();
    void customCovers();
    void recentRoles();
    void proxyShowsMatchesWithAncestors();

private:
    // Shared by the cases that only read the database. A case that edits the database must build
    // its own library, or the rows and counts expected by later cases would change.
    TestLibrary m_library;
};

void TestFolderModel::initTestCase()
{
    QString error;
    // A failure here makes Qt Test skip the cases that follow, so they need no check of their own
    // that the shared library exists.
    QVERIFY2(m_library.build(sampleComics, &error), qPrintable(error));
}

void TestFolderModel::treeRolesAndOrder()
{
    Tested t;
    // Nothing is loaded yet, and the model has to be usable in that state too: the tester has
    // already been attached to it.
    QCOMPARE(t.model.columnCount(), 0);
    t.model.loadLibrary(m_library.dataPath());
    // Digits compare as numbers, which puts Issue 2 before Issue 10; a plain text comparison would
    // reverse the two.
    QCOMPARE(childNames(t.model), (QStringList { "A", "Issue 2", "Issue 10", "S", "Zeta" }));
    const QModelIndex a = t.model.index(0, 0);
    QCOMPARE(a.data(FolderModel::IdRole).toULongLong(), m_library.folderId(QStringLiteral("/A")));
    QCOMPARE(a.data(Qt::ToolTipRole).toString(), QStringLiteral("A - 1"));
    const QModelIndex sub = t.model.index(0, 0, a);
    // The path is read through its own column of the same row, then through the static helper, and
    // both must agree. For an invalid index the helper answers with the root path.
    QCOMPARE(t.model.index(0, FolderModel::Path, a).data().toString(), QStringLiteral("/A/Sub"));
    QCOMPARE(FolderModel::folderPathForIndex(sub), QStringLiteral("/A/Sub"));
    QCOMPARE(FolderModel::folderPathForIndex({}), QStringLiteral("/"));
    QCOMPARE(sub.data(FolderModel::NumChildrenRole).toInt(),
             m_library.sql(QStringLiteral("SELECT numChildren FROM folder WHERE path = '/A/Sub'")).toInt());
    // Row 4 is the top-level Zeta, which holds a comic but no subfolder, so asking for its first
    // child must give an invalid index.
    QCOMPARE(t.model.index(0, 0, t.model.index(4, 0)).isValid(), false);
    QCOMPARE(t.model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("root"));
    const QModelIndex deep = t.model.indexForFolderId(m_library.folderId(QStringLiteral("/A/Sub/Deep")));
    QCOMPARE(deep.data().toString(), QStringLiteral("Deep"));
    QCOMPARE(deep.parent(), sub);
    // The second argument limits the search to the folders below it. Deep lies under row 0, so a
    // search that starts at Issue 2 in row 1 must not find it.
    QVERIFY(!t.model.indexForFolderId(m_library.folderId(QStringLiteral("/A/Sub/Deep")), t.model.index(1, 0)).isValid());
    const ::Folder folder = t.model.folderFromItem(static_cast<FolderItem *>(deep.internalPointer()));
    QCOMPARE(folder.path, QStringLiteral("/A/Sub/Deep"));
    QCOMPARE(folder.parentId, m_library.folderId(QStringLiteral("/A/Sub")));
    const ::Folder top = t.model.folderFromItem(static_cast<FolderItem *>(a.internalPointer()));
    QCOMPARE(top.path, QStringLiteral("/A"));
    QCOMPARE(t.model.roleNames().value(FolderModel::RecentRangeRole), QByteArray("recent_range"));
    // The root has a row in the table and an entry in the map, so the two counts match without any
    // correction.
    QCOMPARE(t.model.itemsById().size(),
             m_library.sql(QStringLiteral("SELECT count(*) FROM folder")).toInt());
}

void TestFolderModel::childListedBeforeItsParentKeepsItsSubtree()
{
    TestLibrary library;
    QVERIFY(library.build(sampleComics));
    // Both ids are read before the update, because /A/Sub is no longer a path in the table once
    // Sub has moved.
    const qulonglong sub = library.folderId(QStringLiteral("/A/Sub"));
    const qulonglong zeta = library.folderId(QStringLiteral("/Zeta"));
    QVERIFY(sub < zeta); // so Deep (parent Sub) is read before Sub (parent Zeta)
    // Moves Sub below Zeta by changing its parent, and adjusts the paths of Sub and Deep by hand
    // so that later lookups by path find them. The inserted folder names a parent, 99999, that no
    // row has.
    QVERIFY(library.exec(QStringLiteral("UPDATE folder SET parentId = %1, path = '/Zeta/Sub' WHERE id = %2;"
                                        "UPDATE folder SET path = '/Zeta/Sub/Deep' WHERE path = '/A/Sub/Deep';"
                                        "INSERT INTO folder (parentId, name, path) VALUES (99999, 'lost', '/x/lost');")
                             .arg(zeta)
                             .arg(sub)));
    Tested t;
    t.model.loadLibrary(library.dataPath());
    const QModelIndex deep = t.model.indexForFolderId(library.folderId(QStringLiteral("/Zeta/Sub/Deep")));
    QVERIFY(deep.isValid());
    // Two steps up from Deep lead through Sub to Zeta, so Deep was kept while its parent was still
    // waiting for a place in the tree.
    QCOMPARE(deep.parent().parent().data().toString(), QStringLiteral("Zeta"));
    // Worked out: the root, ten sample folders and the orphan make twelve rows, and the model
    // keeps eleven of them.
    QCOMPARE(t.model.itemsById().size(),
             library.sql(QStringLiteral("SELECT count(*) FROM folder")).toInt() - 1); // not the lost one
}

// A reload must compare the database with the tree and report only the differences. Three rounds
// check this: no change, one new folder and one removed subtree.
void TestFolderModel::reloadMergesInPlace()
{
    TestLibrary library;
    QVERIFY(library.build(sampleComics));
    Tested t;
    t.model.loadLibrary(library.dataPath());
    QSignalSpy inserted(&t.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&t.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
    t.model.reloadFromDatabase();
    QCOMPARE(inserted.size() + removed.size() + changed.size(), 0);

    // A persistent index follows its row through insertions but is invalidated by a model reset.
    // That Zeta moves from row 4 to row 5 therefore shows that the reload inserted a row and did
    // not rebuild the tree.
    const QPersistentModelIndex zeta = t.model.index(4, 0);
    QVERIFY(library.add({ QStringLiteral("/Issue 3/k.cbz") }));
    t.model.reloadFromDatabase();
    QCOMPARE(childNames(t.model), (QStringList { "A", "Issue 2", "Issue 3", "Issue 10", "S", "Zeta" }));
    QCOMPARE(inserted.size(), 1);
    // The second argument of rowsInserted is the first new row: Issue 3 lands at 2, between Issue
    // 2 and Issue 10.
    QCOMPARE(inserted.first().at(1).toInt(), 2);
    QCOMPARE(removed.size(), 0);
    QCOMPARE(zeta.row(), 5);

    // The spies keep counting across reloads, so those that have recorded something are emptied
    // before the next round. The one for removals was just found empty.
    inserted.clear();
    changed.clear();
    // The directory leaves the disk first; adding an empty list of comics then lets the database
    // catch up, so that the reload finds the rows of Sub and Deep gone.
    QVERIFY(QDir(library.root() + QStringLiteral("/A/Sub")).removeRecursively());
    QVERIFY(library.add({}));
    // Taken from the model before the reload, while it still shows Sub; afterwards neither the
    // model nor the database can supply this id.
    const qulonglong subId = t.model.index(0, 0, t.model.index(0, 0)).data(FolderModel::IdRole).toULongLong();
    t.model.reloadFromDatabase();
    // One removal stands for the whole subtree: Sub leaves its parent and takes Deep along. The
    // comparison of totals at the end confirms that Deep has left the id map too.
    QCOMPARE(removed.size(), 1);
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(t.model.rowCount(t.model.index(0, 0)), 0);
    QVERIFY(!t.model.itemForFolderId(subId));
    QCOMPARE(t.model.itemsById().size(), library.sql(QStringLiteral("SELECT count(*) FROM folder")).toInt());
}

void TestFolderModel::flagsAreWrittenAndNotifiedPerParent()
{
    TestLibrary library;
    QVERIFY(library.build(sampleComics));
    Tested t;
    t.model.loadLibrary(library.dataPath());
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
    // An empty selection counts as success and must not send a signal.
    QVERIFY(t.model.markFoldersRead({}, true));
    QCOMPARE(changed.size(), 0);

    const QModelIndex s = t.model.index(3, 0);
    // The selection is out of order on purpose and spans two parents: Zeta, then A from the top
    // level, then Beta. The model has to group the indexes by parent and sort the rows before it
    // can announce runs.
    const QModelIndexList indexes { t.model.index(2, 0, s), t.model.index(0, 0), t.model.index(0, 0, s) };
    QVERIFY(t.model.markFoldersRead(indexes, true));
    QCOMPARE(library.sql(QStringLiteral("SELECT path FROM folder WHERE finished = 1 ORDER BY path")),
             QStringLiteral("/A\n/S/Beta\n/S/Zeta"));
    // /S/Beta and /S/Zeta are rows 0 and 2 of /S: two runs there, one for /A at the top.
    QCOMPARE(changed.size(), 3);
    QVERIFY(t.model.index(0, 0).data(FolderModel::FinishedRole).toBool());

    changed.clear();
    // Beta and Gamma are rows 0 and 1 of S, next to each other, so a single signal covers both.
    // Zeta keeps its stored 1, which is why the list reads 0,0,1.
    QVERIFY(t.model.markFoldersCompleted({ t.model.index(0, 0, s), t.model.index(1, 0, s) }, false));
    QCOMPARE(library.sql(QStringLiteral("SELECT group_concat(completed) FROM (SELECT completed FROM folder "
                                        "WHERE path LIKE '/S/%' ORDER BY path)")),
             QStringLiteral("0,0,1"));
    QCOMPARE(changed.size(), 1);
    // The second argument is the bottom right corner of the range, so the notice must reach as far
    // as the Updated column.
    QCOMPARE(changed.first().at(1).value<QModelIndex>().column(), FolderModel::Updated);
}

void TestFolderModel::typesReachFoldersAndComics()
{
    TestLibrary library;
    QVERIFY(library.build(sampleComics));
    Tested t;
    t.model.loadLibrary(library.dataPath());
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
    // Only A is selected, yet its type has to pass down to Sub and Deep and to the three comics
    // inside them. Manga is stored as 1, and S, which was not selected, stays at 0.
    QVERIFY(t.model.updateFolderType({ t.model.index(0, 0) }, Zimbrel::FileType::Manga));
    QCOMPARE(library.sql(QStringLiteral("SELECT group_concat(type) FROM (SELECT type FROM folder WHERE path LIKE '/A%' "
                                        "ORDER BY path)")),
             QStringLiteral("1,1,1"));
    QCOMPARE(library.sql(QStringLiteral("SELECT group_concat(ci.type) FROM comic c JOIN comic_info ci ON "
                                        "ci.id = c.comicInfoId WHERE c.path LIKE '/A/%'")),
             QStringLiteral("1,1,1"));
    QCOMPARE(library.sql(QStringLiteral("SELECT type FROM folder WHERE path = '/S'")), QStringLiteral("0"));
    // Deep was not in the selection, so this checks that the items in memory below A were changed
    // along with the database.
    const QModelIndex deep = t.model.indexForFolderId(library.folderId(QStringLiteral("/A/Sub/Deep")));
    QCOMPARE(deep.data(FolderModel::TypeRole).toInt(), 1);
    QVERIFY(changed.size() >= 1);

    changed.clear();
    // Without a selection the type applies to the whole library. DISTINCT leaves one value only if
    // no folder, the root included, and no comic was missed.
    QVERIFY(t.model.updateTreeType(Zimbrel::FileType::WebComic));
    QCOMPARE(library.sql(QStringLiteral("SELECT DISTINCT type FROM folder")), QStringLiteral("3"));
    QCOMPARE(library.sql(QStringLiteral("SELECT DISTINCT type FROM comic_info")), QStringLiteral("3"));
    QCOMPARE(t.model.index(3, 0).data(FolderModel::TypeRole).toInt(), 3);
    // Every level is told.
    QCOMPARE(changed.size(), t.model.itemsById().size()
                 - int(library.sql(QStringLiteral("SELECT count(*) FROM folder f WHERE f.id <> 1 AND NOT EXISTS "
                                                  "(SELECT 1 FROM folder c WHERE c.parentId = f.id AND c.id <> 1)"))
                           .toInt()));
}

void TestFolderModel::renameMovesRowAndRewritesPaths()
{
    TestLibrary library;
    QVERIFY(library.build(sampleComics));
    Tested t;
    t.model.loadLibrary(library.dataPath());
    const QModelIndex s = t.model.index(3, 0);
    QSignalSpy moved(&t.model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
    QString error;
    // Row 2 of S is its Zeta. As Alpha it sorts before Beta, so the row has to travel from 2 to 0.
    QVERIFY2(t.model.applyFolderRename(t.model.index(2, 0, s), QStringLiteral("Alpha"), &error), qPrintable(error));
    QCOMPARE(childNames(t.model, s), (QStringList { "Alpha", "Beta", "Gamma" }));
    QCOMPARE(moved.size(), 1);
    // The fifth argument of rowsMoved is the destination row. A move, unlike a removal followed by
    // an insertion, lets views keep their selection and expanded state.
    QCOMPARE(moved.first().at(4).toInt(), 0);
    QCOMPARE(library.sql(QStringLiteral("SELECT path FROM comic WHERE fileName = 't.cbz'")),
             QStringLiteral("/S/Alpha/t.cbz"));
    QCOMPARE(t.model.index(0, FolderModel::Path, s).data().toString(), QStringLiteral("/S/Alpha"));

    moved.clear();
    changed.clear();
    // Beta is row 1 since the move. Beth still sorts between Alpha and Gamma, so the row stays
    // where it is and one change notice for columns 0 to 1 is enough.
    QVERIFY(t.model.applyFolderRename(t.model.index(1, 0, s), QStringLiteral("Beth"), &error));
    QCOMPARE(moved.size(), 0);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed.first().at(0).value<QModelIndex>().column(), 0);
    QCOMPARE(changed.first().at(1).value<QModelIndex>().column(), 1);

    // Everything below a renamed folder follows, in the tree and in the database.
    QVERIFY(t.model.applyFolderRename(t.model.index(0, 0), QStringLiteral("B"), &error));
    // Neither Sub nor Deep was renamed, but their stored paths begin with the old name, as do
    // those of the comics in them. All of these must change together, or lookups by path would
    // miss them.
    QCOMPARE(library.sql(QStringLiteral("SELECT path FROM folder WHERE name = 'Deep'")), QStringLiteral("/B/Sub/Deep"));
    QCOMPARE(library.sql(QStringLiteral("SELECT path FROM comic WHERE fileName = 'z.cbz'")),
             QStringLiteral("/B/Sub/Deep/z.cbz"));
    const QModelIndex deep = t.model.indexForFolderId(library.folderId(QStringLiteral("/B/Sub/Deep")));
    QCOMPARE(t.model.index(deep.row(), FolderModel::Path, deep.parent()).data().toString(),
             QStringLiteral("/B/Sub/Deep"));
    QCOMPARE(childNames(t.model), (QStringList { "B", "Issue 2", "Issue 10", "S", "Zeta" }));
}

// A folder name becomes one component of a path, so it must not be empty, be a dot name or contain
// a separator of either kind. Each row is tried both as a new name and as a new subfolder.
void TestFolderModel::refusedNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("empty") << "";
    QTest::addRow("dot") << ".";
    QTest::addRow("dot dot") << "..";
    QTest::addRow("slash") << "a/b";
    QTest::addRow("backslash") << "a\\b";
    QTest::addRow("climbing") << "../../etc";
}

void TestFolderModel::refusedNames()
{
    QFETCH(QString, name);
    TestLibrary library;
    QVERIFY(library.build({ QStringLiteral("/S/Beta/b.cbz") }));
    // A text dump of the whole database, compared again at the end, catches a write to any table
    // and not just to the folders.
    const QString before = library.sql(QStringLiteral(".dump"));
    Tested t;
    t.model.loadLibrary(library.dataPath());
    QSignalSpy inserted(&t.model, &QAbstractItemModel::rowsInserted);
    QString error;
    QVERIFY(!t.model.applyFolderRename(t.model.index(0, 0), name, &error));
    // A refusal must come with a message, as the caller has nothing else to tell the user why the
    // name was not accepted.
    QVERIFY(!error.isEmpty());
    QVERIFY(!t.model.insertSubfolder(name, t.model.index(0, 0)).isValid());
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(t.model.index(0, 0).data().toString(), QStringLiteral("S"));
    QCOMPARE(library.sql(QStringLiteral(".dump")), before);
}

void TestFolderModel::newSubfolder()
{
    TestLibrary library;
    QVERIFY(library.build(sampleComics));
    Tested t;
    t.model.loadLibrary(library.dataPath());
    QSignalSpy inserted(&t.model, &QAbstractItemModel::rowsInserted);
    // An invalid parent index stands for the root, hence the stored parentId of 1 below. Row 2 is
    // the place between Issue 2 and Issue 10.
    const QModelIndex top = t.model.insertSubfolder(QStringLiteral("Issue 5"), {});
    QVERIFY(top.isValid());
    QCOMPARE(top.row(), 2);
    QCOMPARE(inserted.first().at(1).toInt(), 2);
    // The joined text reads path, finished, completed, parentId: a new folder starts as unread and
    // complete. The two role checks that follow expect the same defaults in memory without a
    // reload.
    QCOMPARE(library.sql(QStringLiteral("SELECT path || '|' || finished || '|' || completed || '|' || parentId FROM "
                                        "folder WHERE name = 'Issue 5'")),
             QStringLiteral("/Issue 5|0|1|1"));
    QCOMPARE(t.model.index(top.row(), 0).data(FolderModel::CompletedRole).toBool(), true);
    QCOMPARE(t.model.index(top.row(), 0).data(FolderModel::FinishedRole).toBool(), false);

    // S was row 3 until Issue 5 was inserted above it.
    const QModelIndex s = t.model.index(4, 0);
    QCOMPARE(s.data().toString(), QStringLiteral("S"));
    // The lower-case name checks that sorting ignores case: delta goes between Beta and Gamma,
    // while by character code it would come last, in row 3.
    const QModelIndex inner = t.model.insertSubfolder(QStringLiteral("delta"), s);
    QCOMPARE(inner.row(), 1);
    QCOMPARE(inner.parent(), s);
    QCOMPARE(library.sql(QStringLiteral("SELECT path FROM folder WHERE name = 'delta'")), QStringLiteral("/S/delta"));
    QCOMPARE(t.model.index(inner.row(), FolderModel::Path, s).data().toString(), QStringLiteral("/S/delta"));
    // The id map and the tree must hold the very same item, since lookups by id lead to the object
    // that the indexes point at.
    QCOMPARE(t.model.itemForFolderId(inner.data(FolderModel::IdRole).toULongLong()),
             static_cast<FolderItem *>(inner.internalPointer()));
}

void TestFolderModel::deleteRemovesSubtree()
{
    TestLibrary library;
    QVERIFY(library.build(sampleComics));
    Tested t;
    t.model.loadLibrary(library.dataPath());
    // These ids have to be read now, because the rows they are looked up in are about to be
    // deleted.
    const qulonglong sub = library.folderId(QStringLiteral("/A/Sub"));
    const qulonglong deep = library.folderId(QStringLiteral("/A/Sub/Deep"));
    QSignalSpy removed(&t.model, &QAbstractItemModel::rowsRemoved);
    QVERIFY(t.model.deleteFolder(t.model.index(0, 0).data(FolderModel::IdRole).toULongLong(), library.dataPath()));
    // The subtree of three folders leaves with one signal, sent for A. Its descendants must still
    // drop out of the id map one by one, or lookups would lead to items outside the tree.
    QCOMPARE(removed.size(), 1);
    QCOMPARE(childNames(t.model), (QStringList { "Issue 2", "Issue 10", "S", "Zeta" }));
    QCOMPARE(library.sql(QStringLiteral("SELECT count(*) FROM folder WHERE path LIKE '/A%'")), QStringLiteral("0"));
    QCOMPARE(library.sql(QStringLiteral("SELECT count(*) FROM comic WHERE path LIKE '/A/%'")), QStringLiteral("0"));
    QVERIFY(!t.model.itemForFolderId(sub));
    QVERIFY(!t.model.itemForFolderId(deep));
    QVERIFY(!t.model.indexForFolderId(deep).isValid());

    // A deletion that ends while another library is shown writes to its own library only: the
    // same folder ids name other folders in the library shown, whose tree and rows stay.
    TestLibrary other;
    QVERIFY(other.build(sampleComics));
    const QString otherBefore = other.sql(QStringLiteral(".dump"));
    const qulonglong s = library.folderId(QStringLiteral("/S"));
    // Guards the premise of the next steps: only if S has the same id in both libraries could a
    // deletion aimed at one hit the other.
    QCOMPARE(other.folderId(QStringLiteral("/S")), s);
    t.model.loadLibrary(other.dataPath());
    removed.clear();
    QVERIFY(t.model.deleteFolder(s, library.dataPath()));
    QCOMPARE(library.sql(QStringLiteral("SELECT count(*) FROM folder WHERE path LIKE '/S%'")), QStringLiteral("0"));
    QCOMPARE(other.sql(QStringLiteral(".dump")), otherBefore);
    QCOMPARE(removed.size(), 0);
    QVERIFY(t.model.indexForFolderId(s).isValid());
    // A folder that is no longer there is not deleted again.
    QVERIFY(!t.model.deleteFolder(s, library.dataPath()));
}

void TestFolderModel::countsFollowTheDatabase()
{
    TestLibrary library;
    QVERIFY(library.build(sampleComics));
    Tested t;
    t.model.loadLibrary(library.dataPath());
    // Looks the folder up anew on each call, so the result stays right after rows have been
    // inserted or removed.
    const auto shownCount = [&t, &library](const QString &path) {
        return t.model.indexForFolderId(library.folderId(path)).data(FolderModel::NumChildrenRole).toInt();
    };
    // Reads the stored count, to be held against the one shown. Both are compared with each other
    // and with a fixed number, since two equal counts could still both be wrong.
    const auto storedCount = [&library](const QString &path) {
        return library.sql(QStringLiteral("SELECT numChildren FROM folder WHERE path = '%1'").arg(path)).toInt();
    };
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);

    // A comic gone from the database (deleted elsewhere) and the folder recounted.
    QCOMPARE(shownCount(QStringLiteral("/A/Sub")), 2);
    // Sub counts y.cbz and the folder Deep, which makes 2. Deleting the comics whose parent is Sub
    // leaves 1, as z.cbz belongs to Deep.
    QVERIFY(library.exec(QStringLiteral("DELETE FROM comic WHERE parentId = %1;").arg(library.folderId(QStringLiteral("/A/Sub")))));
    t.model.updateFolderChildrenInfo(library.folderId(QStringLiteral("/A/Sub")));
    QCOMPARE(storedCount(QStringLiteral("/A/Sub")), 1);
    QCOMPARE(shownCount(QStringLiteral("/A/Sub")), 1);
    // Other folders may be announced as well, so the check looks for one notice that starts at Sub
    // and does not fix the number of signals.
    QVERIFY(std::any_of(changed.cbegin(), changed.cend(), [&](const QList<QVariant> &arguments) {
        return arguments.at(0).toModelIndex() == t.model.indexForFolderId(library.folderId(QStringLiteral("/A/Sub")));
    }));

    // A new subfolder counts in its parent at once, and a deleted one stops counting.
    const QModelIndex s = t.model.indexForFolderId(library.folderId(QStringLiteral("/S")));
    QCOMPARE(shownCount(QStringLiteral("/S")), 3);
    const QModelIndex delta = t.model.insertSubfolder(QStringLiteral("delta"), s);
    QVERIFY(delta.isValid());
    QCOMPARE(shownCount(QStringLiteral("/S")), storedCount(QStringLiteral("/S")));
    QCOMPARE(shownCount(QStringLiteral("/S")), 4);
    QVERIFY(t.model.deleteFolder(delta.data(FolderModel::IdRole).toULongLong(), library.dataPath()));
    QCOMPARE(shownCount(QStringLiteral("/S")), storedCount(QStringLiteral("/S")));
    QCOMPARE(shownCount(QStringLiteral("/S")), 3);
}

// The first column picks the call to make, the second the kind of SQL statement that the folder
// table is made to refuse while the call runs.
void TestFolderModel::failedWritesChangeNothing_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("refusedKind");
    QTest::addRow("read flag") << "read" << "UPDATE";
    QTest::addRow("type") << "type" << "UPDATE";
    QTest::addRow("tree type") << "tree type" << "UPDATE";
    QTest::addRow("rename") << "rename" << "UPDATE";
    QTest::addRow("cover") << "cover" << "UPDATE";
    QTest::addRow("new folder") << "insert" << "INSERT";
    QTest::addRow("delete") << "delete" << "DELETE";
}

void TestFolderModel::failedWritesChangeNothing()
{
    QFETCH(QString, edit);
    QFETCH(QString, refusedKind);
    TestLibrary library;
    QVERIFY(library.build(sampleComics));
    // The refusal is set up before the dump is taken, so it belongs to the state that the final
    // dump is compared with.
    QVERIFY(library.refuse(refusedKind, QStringLiteral("folder")));
    const QString before = library.sql(QStringLiteral(".dump"));
    Tested t;
    t.model.loadLibrary(library.dataPath());
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(&t.model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&t.model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&t.model, &QAbstractItemModel::rowsMoved);
    const QModelIndex a = t.model.index(0, 0);
    // A copy of the item's values from before the edit. Comparing it afterwards reveals a model
    // that changes its memory first and leaves it changed when the write fails.
    const QList<QVariant> values = static_cast<FolderItem *>(a.internalPointer())->values;
    QString error;
    // A new row in the table needs a branch of its own here, because text that matches none of the
    // branches runs the deletion at the end.
    if (edit == QLatin1String("read"))
        QVERIFY(!t.model.markFoldersRead({ a }, true));
    else if (edit == QLatin1String("type"))
        QVERIFY(!t.model.updateFolderType({ a }, Zimbrel::FileType::Manga));
    else if (edit == QLatin1String("tree type"))
        QVERIFY(!t.model.updateTreeType(Zimbrel::FileType::Manga));
    else if (edit == QLatin1String("rename")) {
        // Zz would sort behind Zeta, so a rename that wrongly went through would also show up as a
        // moved row.
        QVERIFY(!t.model.applyFolderRename(a, QStringLiteral("Zz"), &error));
        QVERIFY(!error.isEmpty());
    } else if (edit == QLatin1String("cover"))
        QVERIFY(!t.model.setFolderCoverPath(a, QStringLiteral("x.jpg")));
    else if (edit == QLatin1String("insert"))
        QVERIFY(!t.model.insertSubfolder(QStringLiteral("New"), a).isValid());
    else
        QVERIFY(!t.model.deleteFolder(a.data(FolderModel::IdRole).toULongLong(), library.dataPath()));
    QCOMPARE(changed.size() + inserted.size() + removed.size() + moved.size(), 0);
    QCOMPARE(static_cast<FolderItem *>(t.model.index(0, 0).internalPointer())->values, values);
    QCOMPARE(library.sql(QStringLiteral(".dump")), before);
}

void TestFolderModel::customCovers()
{
    TestLibrary library;
    QVERIFY(library.build(sampleComics));
    Tested t;
    t.model.loadLibrary(library.dataPath());
    const QModelIndex a = t.model.index(0, 0);
    const qulonglong id = a.data(FolderModel::IdRole).toULongLong();
    const QString hash = library.sql(QStringLiteral("SELECT firstChildHash FROM folder WHERE id = %1").arg(id));
    // Without a chosen cover the folder shows the image named after the hash of its first child.
    QCOMPARE(a.data(FolderModel::CoverPathRole).toUrl().toLocalFile(),
             library.dataPath() + QStringLiteral("/covers/") + hash + QStringLiteral(".jpg"));
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
    QVERIFY(t.model.setFolderCoverPath(a, QStringLiteral("chosen.jpg")));
    // The same cover is set twice on purpose. The image file keeps its name, so only the growing
    // revision in the query makes the URL differ, and a view that caches by URL loads the picture
    // again.
    QVERIFY(t.model.setFolderCoverPath(a, QStringLiteral("chosen.jpg")));
    const QUrl url = a.data(FolderModel::CoverPathRole).toUrl();
    // The file is named after the folder's id; the name passed in goes only to the customImage
    // column.
    QCOMPARE(url.toLocalFile(), library.dataPath() + QStringLiteral("/covers/folders/%1.jpg").arg(id));
    QCOMPARE(url.query(), QStringLiteral("revision=2"));
    QCOMPARE(library.sql(QStringLiteral("SELECT customImage FROM folder WHERE id = %1").arg(id)),
             QStringLiteral("chosen.jpg"));
    QCOMPARE(changed.size(), 2);
    QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int> { FolderModel::CoverPathRole });
    QVERIFY(t.model.clearFolderCoverPath(a));
    QCOMPARE(a.data(FolderModel::CoverPathRole).toUrl().toLocalFile(),
             library.dataPath() + QStringLiteral("/covers/") + hash + QStringLiteral(".jpg"));
    QCOMPARE(library.sql(QStringLiteral("SELECT customImage FROM folder WHERE id = %1").arg(id)), QString());
}

void TestFolderModel::recentRoles()
{
    Tested t;
    t.model.loadLibrary(m_library.dataPath());
    // The range is handed out in seconds: one day gives 86400 before any setting, and 7 days give
    // 7 * 86400 = 604800.
    QCOMPARE(t.model.index(0, 0).data(FolderModel::RecentRangeRole).toLongLong(), 86400);
    QSignalSpy changed(&t.model, &QAbstractItemModel::dataChanged);
    t.model.setRecentRange(7);
    QCOMPARE(t.model.index(0, 0).data(FolderModel::RecentRangeRole).toLongLong(), 604800);
    // The number of signals for one full notice is measured and not fixed. Setting the same range
    // again must add none, and switching the recent mark on must add the same number once more.
    const int notices = int(changed.size());
    QVERIFY(notices > 0);
    QCOMPARE(changed.first().at(2).value<QList<int>>(), QList<int> { FolderModel::RecentRangeRole });
    t.model.setRecentRange(7);
    QCOMPARE(changed.size(), notices);
    t.model.setShowRecent(true);
    QVERIFY(t.model.index(0, 0).data(FolderModel::ShowRecentRole).toBool());
    QCOMPARE(changed.size(), 2 * notices);
}

void TestFolderModel::proxyShowsMatchesWithAncestors()
{
    Tested t;
    t.model.loadLibrary(m_library.dataPath());
    FolderModelProxy proxy;
    proxy.setSourceModel(&t.model);
    QAbstractItemModelTester proxyTester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QCOMPARE(proxy.rowCount(), 5);
    // A hand-made result: /A/Sub and its ancestor /A.
    auto *root = new FolderItem({ QStringLiteral("root") });
    root->id = 1;
    auto *a = new FolderItem();
    a->id = m_library.folderId(QStringLiteral("/A"));
    auto *sub = new FolderItem();
    sub->id = m_library.folderId(QStringLiteral("/A/Sub"));
    root->addChildSorted(a);
    a->addChildSorted(sub);
    auto *map = new QMap<qulonglong, FolderItem *> { { 1, root }, { a->id, a }, { sub->id, sub } };
    // The map is deleted right after the call, so the proxy must not hold on to it. The root is
    // not deleted here, as its tree passes to the proxy.
    proxy.setFilterData(map, root);
    delete map;
    QCOMPARE(childNames(proxy), QStringList { "A" });
    QCOMPARE(childNames(proxy, proxy.index(0, 0)), QStringList { "Sub" });
    // Deep exists in the source model but not in the result, so Sub appears without children.
    QCOMPARE(proxy.rowCount(proxy.index(0, 0, proxy.index(0, 0))), 0);
    proxy.clearFilter();
    QCOMPARE(proxy.rowCount(), 5);
}

ZIMBREL_BROWSING_TEST_MAIN(TestFolderModel)
#include "tst_foldermodel.moc"
