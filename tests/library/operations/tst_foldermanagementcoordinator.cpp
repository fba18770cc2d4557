/*
 * Drives FolderManagementCoordinator through its public commands and compares the outcome in four
 * places: emitted signals, recorded boxes, files on disk, and rows read back from the database. A
 * template library is scanned once, and each test or data row gets a fresh copy, model, window and
 * coordinator. A test points the index members at a folder, queues answers, then calls a command;
 * the coordinator reads indexes and root through callbacks, so these must be set before the call.
 * Creating and renaming are checked as soon as the call returns, while deletion ends later through
 * the event loop. Several tests reload the model or switch library halfway through a command to
 * check that it stays with the folder it began with.
 */
#include "databasemanagement.h"
#include "foldermanagementcoordinator.h"
#include "models/foldermodel.h"
#include "operationtestsupport.h"
#include "scannedlibrary.h"
#include "testsupport.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <memory>
#include <optional>

// The folder commands on a real library made by the scanner, answered by scripted askers and
// checked on disk and with sqlite3. The library root holds "#", "%" and "?" on purpose.
class TestFolderManagementCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void createFolder_data();
    void createFolder();
    void renameFolder_data();
    void renameFolder();
    void renameRefusedByTheDatabase();
    void renameWithoutFolder();
    void deleteFolder_data();
    void deleteFolder();
    void deleteUndeletableFolder();
    void windowClosedDuringDeletion();
    void treeChangesDuringDeletion_data();
    void treeChangesDuringDeletion();
    void treeChangesDuringRename_data();
    void treeChangesDuringRename();
    void treeChangesWhileANewFolderIsNamed_data();
    void treeChangesWhileANewFolderIsNamed();
    void marks_data();
    void marks();
    void marksOfAnotherLibrary();
    void folderCovers();
    void openFolder_data();
    void openFolder();

private:
    // Reads the library the test started with: m_rows.root is set in init() and stays there when a
    // test moves m_root to another library.
    QString sql(const QString &query) const { return m_rows.sql(query); }
    qulonglong folderId(const QString &path) const { return m_rows.folderId(path); }
    // Goes from path to id in the database and from id to index in the model, so it gives a usable
    // index only while both hold the folder. Fetch it again after each loadLibrary().
    QModelIndex folderIndex(const QString &path) const { return m_folders->indexForFolderId(folderId(path)); }
    // Waits for a deletion started by the coordinator to end.
    bool waitForDeletion(QSignalSpy &finished);
    // A second library at a new root, of the same scan as this test's.
    QString anotherLibrary();

    // Holds the template, the copies and the test images, and removes them all when the test
    // object is destroyed.
    QTemporaryDir m_dir;
    QString m_template;
    // The root the coordinator gets from its callback. Tests reassign it to play a switch to
    // another library, so a test that still needs the first root must keep its own copy.
    QString m_root;
    LibraryRows m_rows;
    // Raised by init() before use, so the first copy is number 1 and no two data rows share a
    // root.
    int m_round = 0;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<FolderModel> m_folders;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    // Goes away with m_window, so it must not be used after m_window.reset().
    FolderManagementCoordinator *m_coordinator = nullptr;
    ScriptedOperationAskers m_askers;
    // Names to enter, taken from the front. A nullopt entry is a cancelled question, and so is an
    // empty list.
    QList<std::optional<QString>> m_texts;
    // Each text question as "title|label|initial text", which lets one comparison check all three.
    QStringList m_textQuestions;
    // The folder being viewed, set by the tests for marks, covers and opening. Creating, renaming
    // and deleting take m_selectedIndex instead.
    QModelIndex m_viewIndex;
    QModelIndex m_selectedIndex;
    QList<QUrl> m_opened;
    // The path that carries the immutable flag. It is empty unless deleteUndeletableFolder()
    // managed to set the flag, and cleanup() depends on that.
    QString m_immutable;
};

void TestFolderManagementCoordinator::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Rows are read with the sqlite3 program. A failure in this function makes Qt Test skip all
    // the tests, so a missing program shows up once, here.
    QVERIFY(TestSupport::haveProgram(QStringLiteral("sqlite3")));
    // Scanned once; every test works on a copy of its own (the database keeps relative paths).
    m_template = m_dir.filePath(QStringLiteral("template"));
    QString error;
    // The three comics give the tests a folder with a subfolder (/B), a leaf below it (/B/Sub) and
    // an unrelated sibling (/A). The counts of 2 expected later are /B with /B/Sub, and two.cbz
    // with three.cbz.
    QVERIFY2(ScannedLibrary::build(m_template, { QStringLiteral("/A/one.cbz"), QStringLiteral("/B/two.cbz"),
                                                 QStringLiteral("/B/Sub/three.cbz") },
                                   &error),
             qPrintable(error));
}

void TestFolderManagementCoordinator::init()
{
    // arg() fills only the lowest-numbered marker, so round 1 gives "lib #1 %41?" and "%41" stays
    // as text. It is also the URL escape for "A", so a path that went through URL decoding by
    // mistake would name a different folder.
    m_root = m_dir.filePath(QStringLiteral("lib #%1 %41?").arg(++m_round));
    // The target must not exist yet: cp would otherwise put the template inside it instead of
    // copying it under the new name.
    QCOMPARE(TestSupport::run(QStringLiteral("cp"), { QStringLiteral("-a"), m_template, m_root }), 0);
    m_rows.root = m_root;

    m_window = std::make_unique<QWidget>();
    m_folders = std::make_unique<FolderModel>();
    // Attached before the library is loaded, so the load is checked as well. In Fatal mode an
    // inconsistent model aborts the run at the signal that shows it.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_folders.get(),
                                                          QAbstractItemModelTester::FailureReportingMode::Fatal);
    m_folders->loadLibrary(libraryDataFolderPath(m_root));
    // Clears boxes, answers and file choices left by the previous row, which would otherwise
    // answer this row's questions.
    m_askers = ScriptedOperationAskers();
    m_texts.clear();
    m_textQuestions.clear();
    m_opened.clear();
    m_viewIndex = QModelIndex();
    m_selectedIndex = QModelIndex();
    // The three lambdas are called when a command needs them, so tests may change the members
    // after construction, and even while a question is open.
    m_coordinator = new FolderManagementCoordinator(
        m_folders.get(), m_window.get(), [this] { return m_viewIndex; }, [this] { return m_selectedIndex; },
        [this] { return m_root; });
    OperationAskers askers = m_askers.askers();
    // Replaces only the text question; the other questions stay with the scripted askers. With
    // nothing queued it answers as cancelled, so no test can block on a dialog.
    askers.textQuestion = [this](QWidget *, const QString &title, const QString &label, const QString &text) {
        m_textQuestions << title + QLatin1Char('|') + label + QLatin1Char('|') + text;
        return m_texts.isEmpty() ? std::optional<QString>() : m_texts.takeFirst();
    };
    m_coordinator->setAskers(askers);
    // Records the URL and reports success, so no file manager is started by the tests.
    m_coordinator->openUrl = [this](const QUrl &url) {
        m_opened << url;
        return true;
    };
}

void TestFolderManagementCoordinator::cleanup()
{
    // The flag must come off before m_dir is destroyed, since an immutable folder cannot be
    // removed. This runs after a failed test too.
    if (!m_immutable.isEmpty())
        TestSupport::run(QStringLiteral("chattr"), { QStringLiteral("-i"), m_immutable });
    m_immutable.clear();
    // The coordinator was given a bare pointer to the model and goes with the window, and the
    // tester watches the model too. Both therefore go before the model. Resetting a window that a
    // test has already closed does nothing.
    m_window.reset();
    m_tester.reset();
    m_folders.reset();
}

bool TestFolderManagementCoordinator::waitForDeletion(QSignalSpy &finished)
{
    // The count is looked at first because the signal may already have arrived; wait() would then
    // sit out its 60 seconds waiting for another one. While waiting it runs the event loop, which
    // delivers the worker's queued results.
    return finished.count() > 0 || finished.wait(60000);
}

// ---- Creating ------------------------------------------------------------------------------

void TestFolderManagementCoordinator::createFolder_data()
{
    QTest::addColumn<QString>("parent");      // "" for the library root
    // A QVariant keeps a cancelled question (no value) apart from an empty name that was
    // confirmed.
    QTest::addColumn<QVariant>("answer");     // no value: cancelled
    QTest::addColumn<bool>("existsBefore");   // the folder is already on disk
    QTest::addColumn<bool>("created");

    QTest::addRow("below the root") << QString() << QVariant(QStringLiteral("New")) << false << true;
    QTest::addRow("below a folder") << QStringLiteral("/B") << QVariant(QStringLiteral("Annual #1 %20")) << false
                                    << true;
    // The folder is on disk but has no row yet. The command is expected to take it over and add
    // the row, not to refuse it.
    QTest::addRow("already on disk") << QStringLiteral("/A") << QVariant(QStringLiteral("Extra")) << true << true;
    QTest::addRow("colon") << QString() << QVariant(QStringLiteral("a:b")) << false << false;
    QTest::addRow("question mark") << QString() << QVariant(QStringLiteral("why?")) << false << false;
    QTest::addRow("slash") << QString() << QVariant(QStringLiteral("x/y")) << false << false;
    QTest::addRow("dot dot") << QStringLiteral("/B") << QVariant(QStringLiteral("..")) << false << false;
    QTest::addRow("empty") << QString() << QVariant(QString()) << false << false;
    QTest::addRow("cancelled") << QString() << QVariant() << false << false;
}

void TestFolderManagementCoordinator::createFolder()
{
    QFETCH(QString, parent);
    QFETCH(QVariant, answer);
    QFETCH(bool, existsBefore);
    QFETCH(bool, created);

    const QString name = answer.toString();
    const QString parentPath = parent.isEmpty() ? QString() : parent;
    // For the library root this gives "/New", and below a folder "/B/Annual #1 %20", the form in
    // which the database keeps paths.
    const QString path = parentPath + QLatin1Char('/') + name;
    if (existsBefore)
        QVERIFY(QDir().mkpath(m_root + path));
    const QString foldersBefore = sql(QStringLiteral("SELECT count(*) FROM folder"));
    // An invalid index stands for the library root.
    m_selectedIndex = parent.isEmpty() ? QModelIndex() : folderIndex(parent);
    if (answer.isValid())
        m_texts << name;
    else
        m_texts << std::nullopt;

    QSignalSpy started(m_coordinator, &FolderManagementCoordinator::folderCreationStarted);
    QSignalSpy navigation(m_coordinator, &FolderManagementCoordinator::folderNavigationRequested);
    m_coordinator->addFolderToCurrentFolder();

    // Expected once in every row, including those where the name is refused or the question
    // cancelled. It therefore does not tell that a folder was made; folderNavigationRequested
    // does.
    QCOMPARE(started.count(), 1);
    // Nothing follows the last bar because a new folder has no name to suggest.
    QCOMPARE(m_textQuestions, QStringList { QStringLiteral("Add new folder|Folder name:|") });
    // A refused name is dropped without a box here, whereas renaming explains the refusal.
    QCOMPARE(m_askers.boxes, QStringList());
    if (!created) {
        QCOMPARE(navigation.count(), 0);
        QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM folder")), foldersBefore);
        // An empty name makes this path the library root itself, and "/B/.." resolves to it too.
        // Both exist in any case, so only the other names can be checked for absence.
        if (!name.isEmpty() && name != QLatin1String(".."))
            QVERIFY(!QFileInfo::exists(m_root + path));
        return;
    }
    QVERIFY(QFileInfo(m_root + path).isDir());
    const qulonglong id = folderId(path);
    // Needed for the index check below: an invalid index gives 0 for IdRole, which would match an
    // id of 0.
    QVERIFY(id > 0);
    // The library root is the folder row with id 1, so "New" below the root must read "New|1".
    QCOMPARE(sql(QStringLiteral("SELECT name || '|' || parentId FROM folder WHERE id = %1").arg(id)),
             name + QLatin1Char('|') + QString::number(parent.isEmpty() ? 1 : folderId(parent)));
    QCOMPARE(navigation.count(), 1);
    const QModelIndex shown = navigation.first().first().value<QModelIndex>();
    QCOMPARE(shown.data(FolderModel::IdRole).toULongLong(), id);
    // The index must lead to the new folder through the tree's own parents, not just carry the
    // right id.
    QCOMPARE(FolderModel::folderPathForIndex(shown), path);
}

// ---- Renaming ------------------------------------------------------------------------------

void TestFolderManagementCoordinator::renameFolder_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("newName");
    QTest::addColumn<QString>("obstacle"); // "file": a file of the new name; "vanished": the folder left the disk
    // The test only tells 0 from the other values; the failures are told apart by the text of
    // their box.
    QTest::addColumn<int>("status");      // -1: nothing happens
    QTest::addColumn<QString>("box");

    const QString invalid = QStringLiteral(
        "Invalid folder name|The folder name is empty or contains characters that are not supported.");
    QTest::addRow("renamed") << QStringLiteral("/B") << QStringLiteral("Bee #2 %41") << QString() << 0 << QString();
    // Looking for "b" without regard to letter case would find the folder itself, which must not
    // count as a name already taken. The check for leftover paths uses GLOB for this row: LIKE
    // ignores ASCII case and would take the new "/b/Sub" for an old "/B/Sub".
    QTest::addRow("letter case only") << QStringLiteral("/B") << QStringLiteral("b") << QString() << 0 << QString();
    QTest::addRow("leaf") << QStringLiteral("/B/Sub") << QStringLiteral("Under") << QString() << 0 << QString();
    // Keeping the name is not an error: no box, no signal, and the folder stays as it was.
    QTest::addRow("same name") << QStringLiteral("/B") << QStringLiteral("B") << QString() << -1 << QString();
    QTest::addRow("dot") << QStringLiteral("/B") << QStringLiteral(".") << QString() << 1 << invalid;
    QTest::addRow("dot dot") << QStringLiteral("/B") << QStringLiteral("..") << QString() << 1 << invalid;
    QTest::addRow("empty") << QStringLiteral("/B") << QString() << QString() << 1 << invalid;
    QTest::addRow("colon") << QStringLiteral("/B") << QStringLiteral("a:b") << QString() << 1 << invalid;
    QTest::addRow("question mark") << QStringLiteral("/B") << QStringLiteral("b?") << QString() << 1 << invalid;
    QTest::addRow("backslash") << QStringLiteral("/B") << QStringLiteral("a\\b") << QString() << 1 << invalid;
    QTest::addRow("file of that name") << QStringLiteral("/B") << QStringLiteral("notes.txt") << QStringLiteral("file")
                                       << 2
                                       << QStringLiteral("Unable to rename folder|A file or folder named "
                                                         "'notes.txt' already exists.");
    // Needs no obstacle, since /A comes with the template.
    QTest::addRow("folder of that name") << QStringLiteral("/B") << QStringLiteral("A") << QString() << 2
                                         << QStringLiteral("Unable to rename folder|A file or folder named 'A' "
                                                           "already exists.");
    // The row and the tree still name the folder, so the failure only shows when the disk is
    // touched. "%1" is filled with the root of the running test.
    QTest::addRow("folder gone from disk") << QStringLiteral("/B") << QStringLiteral("C") << QStringLiteral("vanished")
                                           << 3 << QStringLiteral("Unable to rename folder|The folder could not be "
                                                                  "renamed on disk. Please check the folder name "
                                                                  "and write permissions.\n\nFolder: %1/B");
    // 300 characters pass the name check but exceed the 255 bytes that common Linux file systems
    // allow for one name, so the rename fails on disk.
    QTest::addRow("name too long") << QStringLiteral("/A") << QString(300, QLatin1Char('x')) << QString() << 3
                                   << QStringLiteral("Unable to rename folder|The folder could not be renamed on "
                                                     "disk. Please check the folder name and write "
                                                     "permissions.\n\nFolder: %1/A");
}

void TestFolderManagementCoordinator::renameFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, newName);
    QFETCH(QString, obstacle);
    QFETCH(int, status);
    QFETCH(QString, box);

    const QString oldName = QFileInfo(folder).fileName();
    // QFileInfo only splits the string here: "/B/Sub" gives "/B" and "Sub". For "/B" the path part
    // is "/", which becomes empty so that the new path reads "/Bee" and not "//Bee".
    const QString parent = QFileInfo(folder).path() == QLatin1String("/") ? QString() : QFileInfo(folder).path();
    const QString newPath = parent + QLatin1Char('/') + newName;
    const qulonglong id = folderId(folder);
    // All paths in id order as one string, so a change to any folder row's path makes a failed
    // rename visible.
    const QString pathsBefore = sql(QStringLiteral("SELECT group_concat(path, ',') FROM (SELECT path FROM folder "
                                                   "ORDER BY id)"));
    if (obstacle == QLatin1String("file")) {
        QFile file(m_root + newPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (obstacle == QLatin1String("vanished")) {
        // Removed without telling the model or the database, as another program would do it.
        QVERIFY(QDir(m_root + folder).removeRecursively());
    }

    m_selectedIndex = folderIndex(folder);
    // With an invalid index the command would stop at "No folder selected" and the row would test
    // something else.
    QVERIFY(m_selectedIndex.isValid());
    m_texts << newName;
    QSignalSpy renamed(m_coordinator, &FolderManagementCoordinator::folderRenamed);
    m_coordinator->renameCurrentFolder();

    QCOMPARE(m_textQuestions, QStringList { QStringLiteral("Rename folder|Folder name:|") + oldName });
    // replace() leaves texts without "%1" as they are, so the same line serves every row.
    QCOMPARE(m_askers.boxes, box.isEmpty() ? QStringList() : QStringList { QString(box).replace("%1", m_root) });
    QCOMPARE(renamed.count(), status == 0 ? 1 : 0);
    if (status != 0) {
        QCOMPARE(sql(QStringLiteral("SELECT group_concat(path, ',') FROM (SELECT path FROM folder ORDER BY id)")),
                 pathsBefore);
        // The index from before the call still serves because a refused rename must leave the tree
        // alone.
        QCOMPARE(m_selectedIndex.data(FolderModel::FolderNameRole).toString(), oldName);
        if (obstacle.isEmpty())
            QVERIFY(QFileInfo(m_root + folder).isDir());
        return;
    }
    QVERIFY(QFileInfo(m_root + newPath).isDir());
    // Comparing names from the listing is exact about letter case. An existence check could find
    // "B" when asked for "b" on a file system that ignores case.
    QVERIFY(QDir(m_root + parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot).contains(newName));
    QVERIFY(!QDir(m_root + parent).entryList(QDir::Dirs | QDir::NoDotAndDotDot).contains(oldName));
    // Looked up by the old id: the row must be changed in place, because a new row would break the
    // links from subfolders and comics.
    QCOMPARE(sql(QStringLiteral("SELECT name || '|' || path FROM folder WHERE id = %1").arg(id)),
             newName + QLatin1Char('|') + newPath);
    // Everything below the folder follows it, in the database and in the tree.
    QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM folder WHERE path GLOB '%1/*'").arg(folder)),
             QStringLiteral("0"));
    QCOMPARE(m_folders->indexForFolderId(id).data(FolderModel::FolderNameRole).toString(), newName);
    // Only /B has a subfolder. folderIndex() finds the new path in the database and
    // folderPathForIndex() rebuilds it from the tree, so the two must agree.
    if (folder == QLatin1String("/B"))
        QCOMPARE(FolderModel::folderPathForIndex(folderIndex(newPath + QStringLiteral("/Sub"))),
                 newPath + QStringLiteral("/Sub"));
}

// The trigger blocks only updates of folder rows, so the rename succeeds on disk and fails
// afterwards, which forces the coordinator to undo it. The final SELECT 'ok' shows that the
// trigger was really made.
void TestFolderManagementCoordinator::renameRefusedByTheDatabase()
{
    // The database refuses every change of a folder row, as a full disk or a damaged file would.
    QCOMPARE(sql(QStringLiteral("CREATE TRIGGER refuse_folder_update BEFORE UPDATE ON folder "
                                "BEGIN SELECT RAISE(ABORT, 'folder rows are frozen'); END; SELECT 'ok';")),
             QStringLiteral("ok"));
    m_selectedIndex = folderIndex(QStringLiteral("/B"));
    QVERIFY(m_selectedIndex.isValid());
    m_texts << QStringLiteral("Renamed");
    QSignalSpy renamed(m_coordinator, &FolderManagementCoordinator::folderRenamed);
    m_coordinator->renameCurrentFolder();

    QCOMPARE(renamed.count(), 0);
    QCOMPARE(m_askers.boxes.size(), 1);
    // Only the fixed start is compared, as the rest comes from the database. The next check looks
    // for the trigger's own message in it, so the real cause must reach the user.
    QVERIFY2(m_askers.boxes.first().startsWith(
                 QStringLiteral("Unable to rename folder|The library database could not be updated. The folder "
                                "rename on disk was reverted.\n\n")),
             qPrintable(m_askers.boxes.first()));
    QVERIFY2(m_askers.boxes.first().contains(QStringLiteral("folder rows are frozen")), qPrintable(m_askers.boxes.first()));
    QCOMPARE(m_askers.icons, QList<QMessageBox::Icon> { QMessageBox::Critical });
    // The rename on disk was undone; the database and the tree kept the old name.
    QVERIFY(QFileInfo(m_root + QStringLiteral("/B/Sub/three.cbz")).isFile());
    QVERIFY(!QFileInfo::exists(m_root + QStringLiteral("/Renamed")));
    // '/B%' matches /B and /B/Sub, hence 2.
    QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM folder WHERE path LIKE '/B%'")), QStringLiteral("2"));
    QCOMPARE(m_selectedIndex.data(FolderModel::FolderNameRole).toString(), QStringLiteral("B"));

    // The same refusal through the operation itself reports status 4 with the folder's path.
    const FolderRenameResult result =
        m_coordinator->performFolderRename(folderIndex(QStringLiteral("/A")), m_root, QStringLiteral("Other"));
    // Called directly, the operation asks nothing and reports through its result, so the status,
    // path and database error can be checked one by one.
    QCOMPARE(result.status, int(FolderRenameResult::DatabaseFailedReverted));
    // The path reported is the one the folder has again after the undo, not the one with the new
    // name.
    QCOMPARE(result.folderPath, QDir::cleanPath(m_root + QStringLiteral("/A")));
    QVERIFY(result.databaseError.contains(QStringLiteral("folder rows are frozen")));
    QVERIFY(QFileInfo(m_root + QStringLiteral("/A/one.cbz")).isFile());
}

void TestFolderManagementCoordinator::renameWithoutFolder()
{
    // init() left the selected index invalid, so the first call has no folder to work on.
    const QString noFolder = QStringLiteral("No folder selected|Please, select a folder first");
    m_coordinator->renameCurrentFolder();
    QCOMPARE(m_askers.boxes, QStringList { noFolder });
    // The grid's menu names a folder of a library that is not shown.
    m_askers.clearBoxes();
    // The id exists in the library shown, but the root passed with it does not match. The lookup
    // must then give an invalid index, since ids are only unique within one library.
    m_coordinator->renameFolder(m_coordinator->folderIndexForId(folderId(QStringLiteral("/A")),
                                                                m_dir.filePath(QStringLiteral("elsewhere"))),
                                m_root);
    QCOMPARE(m_askers.boxes, QStringList { noFolder });
    // The name must not be asked for when there is no folder to give it to.
    QCOMPARE(m_textQuestions, QStringList());
}

// ---- Deleting ------------------------------------------------------------------------------

void TestFolderManagementCoordinator::deleteFolder_data()
{
    QTest::addColumn<QString>("folder"); // "" for none selected
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("deleted");

    const QString question = QStringLiteral("Delete folder|The selected folder and all its contents will be deleted "
                                            "from your disk. Are you sure?\n\nFolder : %1");
    QTest::addRow("confirmed") << QStringLiteral("/B") << int(QMessageBox::Yes) << question << true;
    QTest::addRow("leaf confirmed") << QStringLiteral("/B/Sub") << int(QMessageBox::Yes) << question << true;
    QTest::addRow("declined") << QStringLiteral("/B") << int(QMessageBox::No) << question << false;
    // A Yes is queued here as well; with nothing selected it must not lead to a deletion.
    QTest::addRow("none selected") << QString() << int(QMessageBox::Yes)
                                   << QStringLiteral("No folder selected|Please, select a folder first") << false;
}

void TestFolderManagementCoordinator::deleteFolder()
{
    QFETCH(QString, folder);
    QFETCH(int, answer);
    QFETCH(QString, box);
    QFETCH(bool, deleted);

    const qulonglong id = folder.isEmpty() ? 0 : folderId(folder);
    m_selectedIndex = folder.isEmpty() ? QModelIndex() : folderIndex(folder);
    // Taken now because the selected index is stale once its row has gone.
    const QModelIndex parent = m_selectedIndex.parent();
    // The data column holds a plain int, so it is turned back into a button here.
    m_askers.answers << QMessageBox::StandardButton(answer);
    QSignalSpy aboutToBeDeleted(m_coordinator, &FolderManagementCoordinator::folderAboutToBeDeleted);
    QSignalSpy finished(m_coordinator, &FolderManagementCoordinator::folderDeletionFinished);
    m_coordinator->deleteCurrentFolder();

    const QString path = QDir::cleanPath(m_root + folder);
    QCOMPARE(m_askers.boxes, QStringList { QString(box).replace("%1", path) });
    if (!deleted) {
        // The signal belongs to a deletion that goes ahead, so a declined question must not emit
        // it.
        QCOMPARE(aboutToBeDeleted.count(), 0);
        QCOMPARE(finished.count(), 0);
        if (id)
            QVERIFY(QFileInfo(path).isDir());
        return;
    }
    QCOMPARE(aboutToBeDeleted.count(), 1);
    // The signal carries the parent and not the folder itself: that index still makes sense after
    // the row has been removed.
    QCOMPARE(aboutToBeDeleted.first().first().value<QModelIndex>(), parent);
    // The call returns while a worker is still deleting; the row and the tree can be checked only
    // after this.
    QVERIFY(waitForDeletion(finished));
    QCOMPARE(finished.count(), 1);
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM folder WHERE id = %1").arg(id)), QStringLiteral("0"));
    QVERIFY(!m_folders->indexForFolderId(id).isValid());
    // Still the one question, so no failure was reported.
    QCOMPARE(m_askers.boxes.size(), 1);
    // The trash holds it, with the record of where it came from.
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
    // The freedesktop.org trash layout: "B" goes to files/B and its record to info/B.trashinfo.
    // XDG_DATA_HOME must be set in the environment of the test for this path to be right.
    QVERIFY(QFileInfo(trash + QStringLiteral("/files/") + QFileInfo(path).fileName()).isDir());
    QVERIFY(QFileInfo(trash + QStringLiteral("/info/") + QFileInfo(path).fileName() + QStringLiteral(".trashinfo"))
                .isFile());
}

void TestFolderManagementCoordinator::deleteUndeletableFolder()
{
    const QString path = m_root + QStringLiteral("/B");
    // The flag on /B stops its entries from being removed and the folder itself from being moved.
    // Setting it takes privileges and a file system that supports it, so the test is skipped
    // elsewhere.
    if (TestSupport::run(QStringLiteral("chattr"), { QStringLiteral("+i"), path }) != 0)
        QSKIP("chattr is not permitted here");
    // Noted only once the flag is set, and before any check that could end the test, so that
    // cleanup() takes it off again.
    m_immutable = path;
    const qulonglong id = folderId(QStringLiteral("/B"));
    m_selectedIndex = folderIndex(QStringLiteral("/B"));
    m_askers.answers << QMessageBox::Yes;
    QSignalSpy finished(m_coordinator, &FolderManagementCoordinator::folderDeletionFinished);
    m_coordinator->deleteCurrentFolder();
    // The finished signal is expected after a failed deletion too.
    QVERIFY(waitForDeletion(finished));

    // First the question, then the report of the failure.
    QCOMPARE(m_askers.boxes.size(), 2);
    QCOMPARE(m_askers.boxes.last(),
             QStringLiteral("Unable to delete|There was an issue trying to delete the selected folders. Please, check "
                            "for write permissions and be sure that no applications are using these folders or any "
                            "of the contained files."));
    // A failed deletion must leave all three in place: the comic on disk, the row and the tree
    // entry. Dropping the row would hide a folder that still exists.
    QVERIFY(QFileInfo(path + QStringLiteral("/two.cbz")).isFile());
    QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM folder WHERE id = %1").arg(id)), QStringLiteral("1"));
    QVERIFY(m_folders->indexForFolderId(id).isValid());
}

// The window (and the coordinator with it) going while a deletion runs waits for the deletion,
// which ends on disk, instead of taking a running thread down with it.
void TestFolderManagementCoordinator::windowClosedDuringDeletion()
{
    const QString path = m_root + QStringLiteral("/B");
    m_selectedIndex = folderIndex(QStringLiteral("/B"));
    m_askers.answers << QMessageBox::Yes;
    m_coordinator->deleteCurrentFolder();
    // Only the question has been shown: the call came back with the worker started.
    QCOMPARE(m_askers.boxes.size(), 1);
    // Takes the coordinator along and returns only when the worker has ended, so the next line can
    // look at the disk without waiting. m_coordinator must not be used from here on.
    m_window.reset();
    QVERIFY(!QFileInfo::exists(path));
}

// Call it once per test at most: the name depends only on m_round, and cp would put a second copy
// inside the first. An empty result means that the copy failed.
QString TestFolderManagementCoordinator::anotherLibrary()
{
    // A copy of the same scan: the same folder ids name the same paths there.
    const QString root = m_dir.filePath(QStringLiteral("other #%1").arg(m_round));
    if (TestSupport::run(QStringLiteral("cp"), { QStringLiteral("-a"), m_template, root }) != 0)
        return {};
    return root;
}

void TestFolderManagementCoordinator::treeChangesDuringDeletion_data()
{
    QTest::addColumn<QString>("when");   // "question" (while the box is open) or "running"
    QTest::addColumn<QString>("change"); // "tree read again" or "another library"
    QTest::addRow("tree read again while running") << "running" << "tree read again";
    QTest::addRow("another library while running") << "running" << "another library";
    QTest::addRow("tree read again while asked") << "question" << "tree read again";
    QTest::addRow("another library while asked") << "question" << "another library";
}

// The window reads the tree again (an update, a reload) or loads another library while the
// question is open or the worker runs. The folder asked about is deleted from its own library
// only; a library loaded meanwhile keeps everything, on disk and in its database.
void TestFolderManagementCoordinator::treeChangesDuringDeletion()
{
    QFETCH(QString, when);
    QFETCH(QString, change);
    const QString other = anotherLibrary();
    QVERIFY(!other.isEmpty());
    const LibraryRows otherRows { other };
    // The whole database as SQL text. Comparing it before and after shows a change in any table,
    // not just in the folder rows.
    const QString otherBefore = otherRows.sql(QStringLiteral(".dump"));
    // This id names /B in the other library as well, so a command that went by id alone would hit
    // the wrong library.
    const qulonglong id = folderId(QStringLiteral("/B"));
    const QString firstRoot = m_root;
    // Loading replaces the tree, so the selection is cleared too: the coordinator cannot get its
    // folder back by asking for the selected index again.
    const auto changeTree = [&] {
        if (change == QLatin1String("another library")) {
            m_root = other;
            m_folders->loadLibrary(libraryDataFolderPath(other));
        } else {
            m_folders->loadLibrary(libraryDataFolderPath(m_root));
        }
        m_selectedIndex = QModelIndex();
    };
    OperationAskers askers = m_askers.askers();
    // The recording question is kept and called from the wrapper below, so the box is still
    // recorded and answered from the queue.
    const auto record = askers.question;
    askers.question = [&, record](QWidget *parent, QMessageBox::Icon icon, const QString &title, const QString &text,
                                  OperationAskers::Buttons buttons, OperationAskers::Button defaultButton,
                                  const QString &detail) {
        // The tree changes before the answer is returned, at a moment when the coordinator is
        // waiting inside its question.
        if (when == QLatin1String("question"))
            changeTree();
        return record(parent, icon, title, text, buttons, defaultButton, detail);
    };
    m_coordinator->setAskers(askers);
    m_askers.answers << QMessageBox::Yes;
    m_selectedIndex = folderIndex(QStringLiteral("/B"));
    QSignalSpy finished(m_coordinator, &FolderManagementCoordinator::folderDeletionFinished);
    QSignalSpy aboutToBeDeleted(m_coordinator, &FolderManagementCoordinator::folderAboutToBeDeleted);
    m_coordinator->deleteCurrentFolder();
    // The worker's results are queued: the change comes before any of them.
    if (when == QLatin1String("running"))
        changeTree();

    // Of the four rows only "another library while asked" deletes nothing: the folder is no longer
    // in the tree shown when the Yes arrives. A reload of the same library lets it be found again,
    // and a running worker carries on in either case.
    const bool deleted = when == QLatin1String("running") || change == QLatin1String("tree read again");
    if (deleted)
        QVERIFY(waitForDeletion(finished));
    else
        QCOMPARE(aboutToBeDeleted.count(), 0);
    // The question only: a deletion that is dropped because the library changed is dropped without
    // a message.
    QCOMPARE(m_askers.boxes.size(), 1);
    QCOMPARE(QFileInfo::exists(firstRoot + QStringLiteral("/B/Sub/three.cbz")), !deleted);
    QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM folder WHERE path LIKE '/B%'")), deleted ? QStringLiteral("0") : QStringLiteral("2"));
    // The comics two.cbz and three.cbz; their rows must go together with the folders.
    QCOMPARE(sql(QStringLiteral("SELECT count(*) FROM comic WHERE path LIKE '/B/%'")), deleted ? QStringLiteral("0") : QStringLiteral("2"));
    QCOMPARE(otherRows.sql(QStringLiteral(".dump")), otherBefore);
    QVERIFY(QFileInfo::exists(other + QStringLiteral("/B/Sub/three.cbz")));
    // The tree shown lost the folder only when it is the tree of the library the folder left.
    QCOMPARE(m_folders->indexForFolderId(id).isValid(), change == QLatin1String("another library") || !deleted);
}

void TestFolderManagementCoordinator::treeChangesDuringRename_data()
{
    QTest::addColumn<QString>("change");
    QTest::addRow("tree read again") << "tree read again";
    QTest::addRow("another library") << "another library";
}

// A rename names the folder it asked about, found again once the name is entered.
void TestFolderManagementCoordinator::treeChangesDuringRename()
{
    QFETCH(QString, change);
    const QString other = anotherLibrary();
    QVERIFY(!other.isEmpty());
    const LibraryRows otherRows { other };
    const QString otherBefore = otherRows.sql(QStringLiteral(".dump"));
    const QString firstRoot = m_root;
    OperationAskers askers = m_askers.askers();
    // Changes the tree while the name is being asked for, then answers "Bee".
    askers.textQuestion = [&](QWidget *, const QString &, const QString &, const QString &) {
        if (change == QLatin1String("another library")) {
            m_root = other;
            m_folders->loadLibrary(libraryDataFolderPath(other));
        } else {
            m_folders->loadLibrary(libraryDataFolderPath(m_root));
        }
        return std::optional<QString>(QStringLiteral("Bee"));
    };
    m_coordinator->setAskers(askers);
    QSignalSpy renamed(m_coordinator, &FolderManagementCoordinator::folderRenamed);
    m_selectedIndex = folderIndex(QStringLiteral("/B"));
    m_coordinator->renameCurrentFolder();

    // With another library shown the folder cannot be found again, and the rename ends with no
    // signal, no box and no change on disk.
    const bool done = change == QLatin1String("tree read again");
    QCOMPARE(renamed.count(), done ? 1 : 0);
    QCOMPARE(QFileInfo(firstRoot + QStringLiteral("/Bee/Sub/three.cbz")).isFile(), done);
    QCOMPARE(QFileInfo(firstRoot + QStringLiteral("/B/Sub/three.cbz")).isFile(), !done);
    // '/B%' matches the old and the new names alike, so one query shows either outcome and would
    // also reveal a subfolder left at its old path.
    QCOMPARE(sql(QStringLiteral("SELECT group_concat(path, ',') FROM (SELECT path FROM folder WHERE path LIKE '/B%' ORDER BY path)")),
             done ? QStringLiteral("/Bee,/Bee/Sub") : QStringLiteral("/B,/B/Sub"));
    QCOMPARE(otherRows.sql(QStringLiteral(".dump")), otherBefore);
    QVERIFY(QFileInfo(other + QStringLiteral("/B/Sub/three.cbz")).isFile());
    QCOMPARE(m_askers.boxes, QStringList());
}

void TestFolderManagementCoordinator::treeChangesWhileANewFolderIsNamed_data()
{
    // The same two changes, read through the same "change" column.
    treeChangesDuringRename_data();
}

// A new folder goes below the folder that was shown when it was asked for, in that library.
void TestFolderManagementCoordinator::treeChangesWhileANewFolderIsNamed()
{
    QFETCH(QString, change);
    const QString other = anotherLibrary();
    QVERIFY(!other.isEmpty());
    const LibraryRows otherRows { other };
    const QString otherBefore = otherRows.sql(QStringLiteral(".dump"));
    const QString firstRoot = m_root;
    // Kept from before the change, to check later which folder became the parent.
    const qulonglong b = folderId(QStringLiteral("/B"));
    OperationAskers askers = m_askers.askers();
    askers.textQuestion = [&](QWidget *, const QString &, const QString &, const QString &) {
        if (change == QLatin1String("another library")) {
            m_root = other;
            m_folders->loadLibrary(libraryDataFolderPath(other));
        } else {
            m_folders->loadLibrary(libraryDataFolderPath(m_root));
        }
        // An invalid selection means the library root. A coordinator that read the selection again
        // after the question would make "/New" instead of "/B/New".
        m_selectedIndex = QModelIndex();
        return std::optional<QString>(QStringLiteral("New"));
    };
    m_coordinator->setAskers(askers);
    QSignalSpy navigation(m_coordinator, &FolderManagementCoordinator::folderNavigationRequested);
    m_selectedIndex = folderIndex(QStringLiteral("/B"));
    m_coordinator->addFolderToCurrentFolder();

    const bool done = change == QLatin1String("tree read again");
    QCOMPARE(navigation.count(), done ? 1 : 0);
    QCOMPARE(QFileInfo(firstRoot + QStringLiteral("/B/New")).isDir(), done);
    // group_concat over no rows is NULL, which prints as nothing. A folder added twice would show
    // as two ids.
    QCOMPARE(sql(QStringLiteral("SELECT group_concat(parentId) FROM folder WHERE name = 'New'")),
             done ? QString::number(b) : QString());
    QVERIFY(!QFileInfo::exists(other + QStringLiteral("/B/New")));
    // Checks the root as well as /B, as the cleared selection would point there.
    QVERIFY(!QFileInfo::exists(other + QStringLiteral("/New")));
    QCOMPARE(otherRows.sql(QStringLiteral(".dump")), otherBefore);
}

// ---- Marks ---------------------------------------------------------------------------------

void TestFolderManagementCoordinator::marks_data()
{
    QTest::addColumn<QString>("mark");
    // The column of the folder table that the mark changes; "mark" only picks the call to make.
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");

    QTest::addRow("completed") << QStringLiteral("completed") << QStringLiteral("completed") << QStringLiteral("1");
    QTest::addRow("not completed") << QStringLiteral("not completed") << QStringLiteral("completed")
                                   << QStringLiteral("0");
    QTest::addRow("read") << QStringLiteral("read") << QStringLiteral("finished") << QStringLiteral("1");
    QTest::addRow("unread") << QStringLiteral("unread") << QStringLiteral("finished") << QStringLiteral("0");
    QTest::addRow("manga") << QStringLiteral("manga") << QStringLiteral("type") << QStringLiteral("1");
    QTest::addRow("web comic") << QStringLiteral("web comic") << QStringLiteral("type") << QStringLiteral("3");
}

void TestFolderManagementCoordinator::marks()
{
    QFETCH(QString, mark);
    QFETCH(QString, column);
    QFETCH(QString, expected);

    // Start from the other value, so that the mark has something to change.
    const QString other = expected == QLatin1String("0") ? QStringLiteral("1") : QStringLiteral("0");
    // Written straight into the database, so the model does not know of it until it is loaded
    // again. For "web comic", which expects 3, the start value is 0.
    sql(QStringLiteral("UPDATE folder SET %1 = %2 WHERE path = '/B'").arg(column, other));
    m_folders->loadLibrary(libraryDataFolderPath(m_root));
    // Fetched after the reload, which made earlier indexes stale.
    m_viewIndex = folderIndex(QStringLiteral("/B"));
    if (mark == QLatin1String("completed"))
        m_coordinator->setCurrentFolderCompleted(true);
    else if (mark == QLatin1String("not completed"))
        m_coordinator->setCurrentFolderCompleted(false);
    else if (mark == QLatin1String("read"))
        m_coordinator->setCurrentFolderRead(true);
    else if (mark == QLatin1String("unread"))
        m_coordinator->setCurrentFolderRead(false);
    else if (mark == QLatin1String("manga"))
        m_coordinator->setCurrentFolderType(Zimbrel::FileType::Manga);
    else
        m_coordinator->setCurrentFolderType(Zimbrel::FileType::WebComic);
    QCOMPARE(sql(QStringLiteral("SELECT %1 FROM folder WHERE path = '/B'").arg(column)), expected);
    // The sibling must keep what the scan gave it: 1 for completed, 0 for finished and type.
    QCOMPARE(sql(QStringLiteral("SELECT %1 FROM folder WHERE path = '/A'").arg(column)),
             column == QLatin1String("completed") ? QStringLiteral("1") : QStringLiteral("0"));
    // The type is also passed on to the comics, those in subfolders included. DISTINCT folds equal
    // values into one, so "1" means that two.cbz and three.cbz both have it, and a comic left out
    // would add a second value.
    if (column == QLatin1String("type"))
        QCOMPARE(sql(QStringLiteral("SELECT group_concat(DISTINCT ci.type) FROM comic c JOIN comic_info ci ON "
                                    "ci.id = c.comicInfoId JOIN folder f ON f.id = c.parentId WHERE f.path LIKE '/B%'")),
                 expected);
    QCOMPARE(m_askers.boxes, QStringList());
}

// The id is real but is passed with the root of a library that is not shown, so each of these
// calls must do nothing.
void TestFolderManagementCoordinator::marksOfAnotherLibrary()
{
    const qulonglong id = folderId(QStringLiteral("/B"));
    const QString elsewhere = m_dir.filePath(QStringLiteral("another library"));
    // ifnull() matters because joining NULL with || makes the whole text NULL, which would hide
    // changes in the other columns.
    const QString before = sql(QStringLiteral("SELECT completed || finished || type || ifnull(customImage, '') FROM "
                                              "folder WHERE id = %1").arg(id));
    // False and true are the opposites of what marks() finds on an untouched folder, so either one
    // applied by mistake would alter the joined text.
    m_coordinator->setFolderCompleted(id, elsewhere, false);
    m_coordinator->setFolderRead(id, elsewhere, true);
    m_coordinator->setFolderType(id, elsewhere, Zimbrel::FileType::Yonkoma);
    const QString image = m_dir.filePath(QStringLiteral("cover.png"));
    QImage picture(40, 60, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(image));
    // A valid image is ready, so a cover would be set if the chooser were opened. The empty list
    // of file questions shows that the call stops before asking.
    m_askers.files.openAnswers << image;
    m_coordinator->selectAndSetFolderCover(id, elsewhere);
    QCOMPARE(m_askers.files.fileQuestions, QStringList());
    QCOMPARE(sql(QStringLiteral("SELECT completed || finished || type || ifnull(customImage, '') FROM folder WHERE "
                                "id = %1").arg(id)),
             before);
}

// ---- Covers --------------------------------------------------------------------------------

void TestFolderManagementCoordinator::folderCovers()
{
    const qulonglong id = folderId(QStringLiteral("/B"));
    // The file is named after the folder's id. The database keeps only the part below the covers
    // folder, such as "/folders/5.jpg" for id 5.
    const QString coverFile = libraryCoversFolderPath(m_root) + QStringLiteral("/folders/%1.jpg").arg(id);
    QCOMPARE(folderCoverFilePath(m_root, QString::number(id)), coverFile);

    const QString image = m_dir.filePath(QStringLiteral("picture #1.png"));
    // 300 by 450 is a ratio of 2 to 3, which the stored cover is checked for below.
    QImage picture(300, 450, QImage::Format_RGB32);
    picture.fill(QColor(10, 200, 30));
    QVERIFY(picture.save(image));
    const QString notAnImage = m_dir.filePath(QStringLiteral("notes.png"));
    {
        // The name ends in .png but the content is text, so only reading the picture can tell. The
        // inner block closes the file, which writes it out before the coordinator opens it.
        QFile file(notAnImage);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }

    // Not an image: told, nothing stored.
    m_coordinator->setCustomFolderCover(id, notAnImage);
    QCOMPARE(m_askers.boxes, QStringList { QStringLiteral("Invalid image|The selected file is not a valid image.") });
    QVERIFY(!QFileInfo::exists(coverFile));
    QCOMPARE(sql(QStringLiteral("SELECT ifnull(customImage, 'none') FROM folder WHERE id = %1").arg(id)),
             QStringLiteral("none"));

    // Chosen through the image chooser of the folder menu.
    m_askers.clearBoxes();
    // The "current folder" commands for covers take the viewed index, not the selected one.
    m_viewIndex = folderIndex(QStringLiteral("/B"));
    m_askers.files.openAnswers << image;
    m_coordinator->selectAndSetCurrentFolderCover();
    QCOMPARE(m_askers.files.fileQuestions.size(), 1);
    QCOMPARE(m_askers.boxes, QStringList());
    // Loaded from disk; the image is null if the file is missing or cannot be decoded.
    const QImage written(coverFile);
    QVERIFY(!written.isNull());
    // Multiplying crosswise checks the ratio without rounding: 300 * 3 and 450 * 2 are both 900.
    // The stored size itself may differ from the source.
    QCOMPARE(written.width() * 3, written.height() * 2);
    QCOMPARE(sql(QStringLiteral("SELECT customImage FROM folder WHERE id = %1").arg(id)),
             QStringLiteral("/folders/%1.jpg").arg(id));

    // Reset: the file goes, and so does the database value.
    m_coordinator->resetCurrentFolderCover();
    QVERIFY(!QFileInfo::exists(coverFile));
    // nullif() turns an empty text into NULL, so both ways of storing "no cover" are accepted
    // after a reset.
    QCOMPARE(sql(QStringLiteral("SELECT ifnull(nullif(customImage, ''), 'none') FROM folder WHERE id = %1").arg(id)),
             QStringLiteral("none"));

    // Dropped on a folder of the grid: the same cover.
    m_coordinator->setCustomFolderCover(id, image);
    // Takes the path directly, with no chooser, and shows that a cover can be set again after a
    // reset.
    QVERIFY(QFileInfo(coverFile).isFile());
    QCOMPARE(sql(QStringLiteral("SELECT customImage FROM folder WHERE id = %1").arg(id)),
             QStringLiteral("/folders/%1.jpg").arg(id));
}

// ---- Opening -------------------------------------------------------------------------------

void TestFolderManagementCoordinator::openFolder_data()
{
    QTest::addColumn<QString>("folder"); // "" for nothing current
    QTest::addColumn<QString>("rename"); // the folder gets this name on disk and in the library first

    QTest::addRow("library root") << QString() << QString();
    QTest::addRow("folder") << QStringLiteral("/A") << QString();
    QTest::addRow("hash, percent, question mark") << QStringLiteral("/B") << QStringLiteral("Vol #2 %41 why?x");
}

void TestFolderManagementCoordinator::openFolder()
{
    QFETCH(QString, folder);
    QFETCH(QString, rename);

    QString path = folder;
    if (!rename.isEmpty()) {
        // "?" is refused as a folder name here, so the folder gets it from outside.
        QVERIFY(QDir(m_root).rename(folder.mid(1), rename));
        // Name and path are changed together to match the folder on disk. Both values go in at
        // once, so the "%41" in the name stays as text. The model has to be loaded again to see
        // them.
        sql(QStringLiteral("UPDATE folder SET name = '%1', path = '/%1' WHERE path = '%2'").arg(rename, folder));
        m_folders->loadLibrary(libraryDataFolderPath(m_root));
        path = QLatin1Char('/') + rename;
    }
    // With nothing current the command opens the library root.
    m_viewIndex = folder.isEmpty() ? QModelIndex() : folderIndex(path);
    m_coordinator->openCurrentFolder();
    QCOMPARE(m_opened.size(), 1);
    QVERIFY(m_opened.first().isLocalFile());
    // The path must survive the trip through QUrl. Pasted in as plain text, "#" would begin a
    // fragment, "?" a query, and "%41" would turn into "A"; even the row for the library root has
    // all three in its path.
    QCOMPARE(m_opened.first().toLocalFile(), QDir::cleanPath(m_root + path));
    QVERIFY(QFileInfo(m_opened.first().toLocalFile()).isDir());
}

// QTEST_MAIN supplies the application object that QWidget needs. The .moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestFolderManagementCoordinator)
#include "tst_foldermanagementcoordinator.moc"
