/*
 * Runs a LibraryManagementCoordinator against real library folders in a temporary directory and
 * checks what it announces, asks and leaves on disk. init() gives each test a fresh window,
 * registry, create dialog and scripted askers; scannedLibrary() builds a library on disk, and
 * coordinator() wires the object under test to all of them. A test then registers its libraries,
 * attaches signal spies, queues answers in m_askers and calls the coordinator. Results are read
 * from the spies, from the boxes recorded in m_askers, from the database through sql(), and from a
 * second registry object loaded from the saved file. Spies have to exist before the call they
 * watch, because many signals come before that call returns.
 */
#include "librarycreator.h"
#include "maintenancefixtures.h"
#include "librarydialogs.h"
#include "librarymanagementcoordinator.h"
#include "models/foldermodel.h"
#include "operationtestsupport.h"
#include "packagedialogs.h"
#include "scanfixtures.h"
#include "zimbrellibraries.h"

#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace ScanFixtures;

namespace {

// Takes a library root without a trailing slash and gives its metadata folder. Signals differ in
// which of the two paths they carry: libraryReady reports this one, libraryAdded and
// libraryRecreationRequested the root.
QString dataPath(const QString &root)
{
    return root + QStringLiteral("/.zimbrellibrary");
}

}

// The temporary directory and the settings last for the whole run, while the window, registry,
// askers and dialog are replaced before each test and each data row.
class TestLibraryManagementCoordinator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emptyRegistry();
    void readyAndReadOnly();
    void versionBranches_data();
    void versionBranches();
    void olderValidDatabaseIsUpgraded();
    void missingAndOldLibraries();
    void createThroughTheDialog();
    void addExisting();
    void rename();
    void remove();
    void countWarning();
    void updateFindsNewComics();
    void refusedLibraryIsNeitherOpenedNorUpdated();
    void folderXmlRescanReadsThatFolder();

private:
    // Returns the library root, or an empty string when an archive or the database could not be
    // made, so callers check for empty before going on. Tests that count comics rely on the
    // default of two.
    QString scannedLibrary(const QString &name, int comics = 2);
    // The argument is the name the coordinator sees as the current library. It is fixed for the
    // life of that object, even after a rename or a removal.
    LibraryManagementCoordinator *coordinator(const QString &current = QStringLiteral("Comics"));

    // Shared by all tests, so a folder made by one is still there for the next; m_round keeps
    // their paths apart.
    QTemporaryDir m_dir;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<QWidget> m_window;
    std::unique_ptr<ZimbrelLibraries> m_libraries;
    // Works in both directions: tests queue answers in it, and the boxes raised are recorded in it
    // as "title|text".
    ScriptedOperationAskers m_askers;
    // Owned by m_window, so it is valid only from init() to cleanup().
    CreateLibraryDialog *m_create = nullptr;
    // Goes up by one for each test and each data row, and becomes part of the folder names.
    int m_round = 0;
};

// Qt Test runs none of the tests when a check fails here, so a machine without sqlite3 gives one
// clear failure instead of many confusing ones.
void TestLibraryManagementCoordinator::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(TestSupport::haveProgram(QStringLiteral("sqlite3")));
    // An INI file inside the temporary directory keeps the user's own settings out of the run.
    m_settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
}

void TestLibraryManagementCoordinator::init()
{
    ++m_round;
    // The registry file has a fixed place, so entries saved by an earlier test would show up in
    // this one. It is removed before the new registry object is made; that there may be no such
    // file yet does not matter.
    QFile::remove(ZimbrelLibraries::settingsFilePath());
    m_window = std::make_unique<QWidget>();
    m_libraries = std::make_unique<ZimbrelLibraries>();
    // Drops answers left unused and boxes recorded by the previous test.
    m_askers = ScriptedOperationAskers();
    m_create = new CreateLibraryDialog(m_window.get());
}

// Deleting the window deletes the create dialog with it. The registry is still alive at this
// point, since init() replaces it only before the next test.
void TestLibraryManagementCoordinator::cleanup()
{
    m_window.reset();
}

// Writes the archives first and then runs a full scan over them, so the library on disk is one the
// real creator made. In round 4 the name "ready" gives the folder "ready-4".
QString TestLibraryManagementCoordinator::scannedLibrary(const QString &name, int comics)
{
    const QString root = m_dir.filePath(QStringLiteral("%1-%2").arg(name).arg(m_round));
    for (int i = 1; i <= comics; ++i) {
        // The last argument differs for each archive: round 4 gives 41 and 42, and the tests that
        // add "issue 9" use 49. This holds while a library has fewer than ten comics.
        if (!makeCbz(root + QStringLiteral("/Series/issue %1.cbz").arg(i), 3, m_round * 10 + i))
            return {};
    }
    LibraryCreator creator(m_settings.get());
    creator.createLibrary(root, dataPath(root));
    creator.start();
    // The scan runs on its own thread. Waiting for it here means the database is complete before a
    // caller copies, changes or queries it.
    creator.wait();
    // The creator's outcome is judged by its result on disk: no database file means failure.
    return QFileInfo::exists(dataPath(root) + QStringLiteral("/library.zdb")) ? root : QString();
}

// Builds a coordinator on the members that init() prepared. A test may ask for several, as
// remove() does to work with several current names.
LibraryManagementCoordinator *TestLibraryManagementCoordinator::coordinator(const QString &current)
{
    // The name is captured by value because the lambda is called long after this function has
    // returned. The second lambda gives an invalid index, so no folder counts as current.
    auto *result = new LibraryManagementCoordinator(
        m_settings.get(), m_libraries.get(), m_window.get(), m_create, nullptr, nullptr, nullptr, nullptr,
        [current] { return current; }, [] { return QModelIndex(); }, QStringLiteral("Library info"));
    // The askers stay tied to m_askers: tests queue answers after this call and read the recorded
    // boxes from the same object.
    result->setAskers(m_askers.askers());
    return result;
}

// Even with a name given, an empty registry leads to noLibrariesRequested exactly once, and the
// load does not begin.
void TestLibraryManagementCoordinator::emptyRegistry()
{
    LibraryManagementCoordinator *libraries = coordinator();
    QSignalSpy none(libraries, &LibraryManagementCoordinator::noLibrariesRequested);
    QSignalSpy started(libraries, &LibraryManagementCoordinator::loadStarted);
    libraries->loadLibrary(QStringLiteral("Comics"));
    QCOMPARE(none.size(), 1);
    QVERIFY(started.isEmpty());
}

// The second argument of libraryReady tells whether the library is read-only. That is decided by
// what lies beside the metadata folder: nothing beside it means read-only.
void TestLibraryManagementCoordinator::readyAndReadOnly()
{
    const QString root = scannedLibrary(QStringLiteral("ready"));
    QVERIFY(!root.isEmpty());
    // A copy of the metadata folder alone, as a covers package unpacks it.
    const QString unpacked = m_dir.filePath(QStringLiteral("unpacked%1").arg(m_round));
    QVERIFY(QDir().mkpath(dataPath(unpacked)));
    QVERIFY(QFile::copy(dataPath(root) + QStringLiteral("/library.zdb"), dataPath(unpacked) + QStringLiteral("/library.zdb")));
    m_libraries->addLibrary(QStringLiteral("Comics"), root);
    m_libraries->addLibrary(QStringLiteral("Catalog"), unpacked);

    LibraryManagementCoordinator *libraries = coordinator();
    QSignalSpy ready(libraries, &LibraryManagementCoordinator::libraryReady);
    libraries->loadLibrary(QStringLiteral("Comics"));
    libraries->loadLibrary(QStringLiteral("Catalog"));
    // Checked without waiting, so a library of the current version has to be announced before
    // loadLibrary() returns.
    QCOMPARE(ready.size(), 2);
    QCOMPARE(ready.at(0), (QVariantList{dataPath(root), false}));
    QCOMPARE(ready.at(1), (QVariantList{dataPath(unpacked), true}));
    QVERIFY(QFileInfo(dataPath(root) + QStringLiteral("/covers/folders")).isDir());
    // One more entry beside the metadata folder makes it writable.
    QVERIFY(writeFile(unpacked + QStringLiteral("/note.txt"), "x"));
    // The same name on the same coordinator now gives the other answer, so the read-only state
    // must be worked out at each load and not remembered.
    libraries->loadLibrary(QStringLiteral("Catalog"));
    QCOMPARE(ready.at(2).at(1).toBool(), false);
    QVERIFY(m_askers.boxes.isEmpty());
}

// The columns are the version written into the database, whether the file is damaged, the title of
// the box expected (empty for no box) and whether recovery is requested.
void TestLibraryManagementCoordinator::versionBranches_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("recovery");
    QTest::addRow("older") << QStringLiteral("9.15.0") << false << QStringLiteral("Update needed") << false;
    // Damage wins over age: this row expects recovery without the upgrade question, so a broken
    // database is never offered for upgrade.
    QTest::addRow("older and damaged") << QStringLiteral("9.15.0") << true << QString() << true;
    // Compared as text, "10.0.0" would sort before "9.16.0" and pass for older. This row holds
    // only if the parts of the version are compared as numbers.
    QTest::addRow("newer") << QStringLiteral("10.0.0") << false << QStringLiteral("Download new version") << false;
}

// Each row ends with the library open for management only and no libraryReady; the rows differ in
// the box shown and in the recovery request.
void TestLibraryManagementCoordinator::versionBranches()
{
    QFETCH(QString, version);
    QFETCH(bool, damaged);
    QFETCH(QString, question);
    QFETCH(bool, recovery);
    const QString root = scannedLibrary(QStringLiteral("version"));
    QVERIFY(!root.isEmpty());
    const QString database = dataPath(root) + QStringLiteral("/library.zdb");
    // An UPDATE gives no rows, so the expected output is empty.
    QVERIFY(sql(root, QStringLiteral("UPDATE db_info SET version = '%1'").arg(version)).isEmpty());
    if (damaged) {
        // Garbage over the first page of an index: the rows, and so the version, still read,
        // but the check of the file fails.
        const int page = sql(root, QStringLiteral("PRAGMA page_size")).toInt();
        // Indexes that SQLite makes by itself have no sql text and are left out. Of the others,
        // the one with the highest root page is taken.
        const int rootPage = sql(root, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL ORDER BY rootpage DESC LIMIT 1")).toInt();
        // A failed query turns into 0 and stops here. Page 1 is ruled out because it holds the
        // file header and the schema, and overwriting it would make the whole database unreadable.
        QVERIFY(page > 0 && rootPage > 1);
        QFile file(database);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // SQLite counts pages from 1, so page n begins at (n - 1) * size: with pages of 4096
        // bytes, root page 12 begins at 45056. The cast makes the product 64 bits wide.
        QVERIFY(file.seek(qint64(rootPage - 1) * page));
        file.write(QByteArray(page, '\x33'));
        // Closing writes out the buffered bytes before sqlite3 opens the file in the next step.
        file.close();
        // Shows that the version can still be read, so the recovery expected below comes from the
        // failed check and not from a missing version.
        QCOMPARE(sql(root, QStringLiteral("SELECT version FROM db_info")), version);
    }
    m_libraries->addLibrary(QStringLiteral("Comics"), root);
    LibraryManagementCoordinator *libraries = coordinator();
    QSignalSpy managementOnly(libraries, &LibraryManagementCoordinator::libraryManagementOnlyRequested);
    QSignalSpy recovering(libraries, &LibraryManagementCoordinator::databaseRecoveryRequested);
    QSignalSpy ready(libraries, &LibraryManagementCoordinator::libraryReady);
    // The user declines. In the damaged row no box comes up, and this answer stays unused.
    m_askers.answers = {QMessageBox::No};
    libraries->loadLibrary(QStringLiteral("Comics"));
    QCOMPARE(managementOnly.size(), 1);
    QCOMPARE(recovering.size(), recovery ? 1 : 0);
    QVERIFY(ready.isEmpty());
    // The title is the part before the first '|'. value(0) gives an empty string when there was no
    // box, so a missing question fails the comparison instead of reading past the end of the list.
    if (question.isEmpty())
        QVERIFY(m_askers.boxes.isEmpty());
    else
        QCOMPARE(m_askers.boxes.value(0).section(QLatin1Char('|'), 0, 0), question);
}

// Accepting the upgrade starts a task that announces itself at once and finishes later.
// libraryReady arrives only through the event loop, after the reload.
void TestLibraryManagementCoordinator::olderValidDatabaseIsUpgraded()
{
    // A library database as an earlier version of the program wrote it.
    const QString root = m_dir.filePath(QStringLiteral("upgrade%1").arg(m_round));
    QVERIFY(QDir().mkpath(dataPath(root)));
    QVERIFY(MaintenanceFixtures::createOlderDatabase(dataPath(root) + QStringLiteral("/library.zdb"), QStringLiteral("9.14.0")));
    m_libraries->addLibrary(QStringLiteral("Comics"), root);
    LibraryManagementCoordinator *libraries = coordinator();
    QSignalSpy upgrading(libraries, &LibraryManagementCoordinator::upgradeStarted);
    QSignalSpy ready(libraries, &LibraryManagementCoordinator::libraryReady);
    m_askers.answers = {QMessageBox::Yes};
    libraries->setAskers(m_askers.askers());
    libraries->loadLibrary(QStringLiteral("Comics"));
    QCOMPARE(upgrading.size(), 1);
    // The task reloads the library when it is done; the second load finds the current version.
    QVERIFY2(ready.wait(60000), qPrintable(m_askers.boxes.join(QLatin1Char('\n'))));
    // The database went from 9.14.0 to 9.16.0. This literal is tied to the version the upgrade
    // writes and has to move with it.
    QCOMPARE(sql(root, QStringLiteral("SELECT version FROM db_info")), QStringLiteral("9.16.0"));
    // One box in all: the reload after the upgrade must not ask again.
    QCOMPARE(m_askers.boxes.size(), 1);
}

// Two kinds of unusable entry: "Gone" has no folder at all, and "Old" has a metadata folder
// without a database in it. The first is offered for removal, the second for recreation.
void TestLibraryManagementCoordinator::missingAndOldLibraries()
{
    const QString gone = m_dir.filePath(QStringLiteral("gone%1").arg(m_round));
    const QString old = m_dir.filePath(QStringLiteral("old%1").arg(m_round));
    QVERIFY(QDir().mkpath(dataPath(old)));
    m_libraries->addLibrary(QStringLiteral("Gone"), gone);
    m_libraries->addLibrary(QStringLiteral("Old"), old);
    // Saved first, so the removal checked below has to reach the registry file and not only the
    // object in memory.
    QVERIFY(m_libraries->save());
    LibraryManagementCoordinator *libraries = coordinator();
    QSignalSpy removed(libraries, &LibraryManagementCoordinator::libraryRemoved);
    // The disconnect below names m_create as the receiver, so this spy goes on recording.
    QSignalSpy recreate(libraries, &LibraryManagementCoordinator::libraryRecreationRequested);
    // Used in order: the first Yes removes "Gone", the second agrees to recreate "Old".
    m_askers.answers = {QMessageBox::Yes, QMessageBox::Yes};
    // The recreation goes to the create dialog, which would start the scanner at once: here it
    // is only recorded.
    disconnect(libraries, &LibraryManagementCoordinator::libraryRecreationRequested, m_create, nullptr);
    libraries->loadLibrary(QStringLiteral("Gone"));
    QCOMPARE(m_askers.boxes.value(0),
             QStringLiteral("Library not available|Library 'Gone -> %1' is no longer available. Do you want to remove it?").arg(gone));
    QCOMPARE(removed.size(), 1);
    // The false says that no library files were deleted along with the entry; remove() shows the
    // case with true.
    QCOMPARE(removed.first(), (QVariantList{QStringLiteral("Gone"), false}));
    ZimbrelLibraries stored;
    stored.load();
    QCOMPARE(stored.getNames(), QStringList{QStringLiteral("Old")});

    libraries->loadLibrary(QStringLiteral("Old"));
    QCOMPARE(m_askers.boxes.value(1).section(QLatin1Char('|'), 0, 0), QStringLiteral("Old library"));
    QCOMPARE(recreate.size(), 1);
    QCOMPARE(recreate.first(), (QVariantList{QStringLiteral("Old"), old}));
}

// Fills in the dialog as a user would and follows the creation to its end: started at once, then
// added and finished while the event loop runs.
void TestLibraryManagementCoordinator::createThroughTheDialog()
{
    const QString root = m_dir.filePath(QStringLiteral("new%1").arg(m_round));
    for (int i = 1; i <= 3; ++i)
        QVERIFY(makeCbz(root + QStringLiteral("/A/issue %1.cbz").arg(i), 2, m_round * 10 + i));
    LibraryManagementCoordinator *libraries = coordinator();
    QSignalSpy started(libraries, &LibraryManagementCoordinator::creationStarted);
    QSignalSpy added(libraries, &LibraryManagementCoordinator::libraryAdded);
    QSignalSpy finished(libraries, &LibraryManagementCoordinator::operationFinished);
    libraries->showCreateLibraryDialog();
    QVERIFY(m_create->isVisible());
    const QList<QLineEdit *> edits = m_create->findChildren<QLineEdit *>();
    // The fields are found by position, name first and path second. Another line edit in the
    // dialog fails here rather than sending text to the wrong field.
    QCOMPARE(edits.size(), 2);
    edits[0]->setText(QStringLiteral("New shelf"));
    edits[1]->setText(root);
    m_create->create();
    QCOMPARE(started.size(), 1);
    QVERIFY(added.wait(120000));
    QCOMPARE(added.first(), (QVariantList{QStringLiteral("New shelf"), root}));
    // Counts the signal instead of waiting for the next one, so it also passes when
    // operationFinished came before or together with libraryAdded.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QCOMPARE(sql(root, QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("3"));
    // The test never calls save() itself, so finding the entry here proves that the coordinator
    // did.
    ZimbrelLibraries stored;
    stored.load();
    QCOMPARE(stored.getPath(QStringLiteral("New shelf")), root);
}

// One folder is accepted and two are refused, each refusal with its own message and without
// libraryAdded.
void TestLibraryManagementCoordinator::addExisting()
{
    const QString root = scannedLibrary(QStringLiteral("existing"));
    QVERIFY(!root.isEmpty());
    LibraryManagementCoordinator *libraries = coordinator();
    QSignalSpy added(libraries, &LibraryManagementCoordinator::libraryAdded);
    // Choosing the metadata folder itself registers its library.
    libraries->addExistingLibrary(dataPath(root), QStringLiteral("Found"));
    QCOMPARE(added.size(), 1);
    QCOMPARE(added.first(), (QVariantList{QStringLiteral("Found"), root}));
    // This folder holds libraries only further down. They are not searched for, so it counts as
    // having none.
    libraries->addExistingLibrary(m_dir.path(), QStringLiteral("Elsewhere"));
    QCOMPARE(m_askers.boxes.constLast(),
             QStringLiteral("Library not found|The selected folder doesn't contain any library."));
    // The folder is a proper library this time; the name, already taken by the first call, is what
    // stops it.
    libraries->addExistingLibrary(root, QStringLiteral("Found"));
    QCOMPARE(m_askers.boxes.constLast(),
             QStringLiteral("Library name already exists|There is another library with the name 'Found'."));
    QCOMPARE(added.size(), 1);
}

// Goes through the four outcomes in order: the same name, a name in use, a name with a path in it,
// and a free name. The spy's count shows which of them were accepted.
void TestLibraryManagementCoordinator::rename()
{
    const QString root = scannedLibrary(QStringLiteral("rename"));
    QVERIFY(!root.isEmpty());
    m_libraries->addLibrary(QStringLiteral("Comics"), root);
    // Only the name matters here. Nothing loads this entry, so its path need not be a library.
    m_libraries->addLibrary(QStringLiteral("Other"), m_dir.path());
    QVERIFY(m_libraries->save());
    LibraryManagementCoordinator *libraries = coordinator();
    QSignalSpy renamed(libraries, &LibraryManagementCoordinator::libraryRenamed);
    libraries->renameCurrentLibrary(QStringLiteral("Comics"));
    QCOMPARE(renamed.size(), 1);
    // Keeping the old name is not a clash with itself: it is accepted and announced as "Comics" to
    // "Comics".
    QCOMPARE(renamed.first(), (QVariantList{QStringLiteral("Comics"), QStringLiteral("Comics")}));
    libraries->renameCurrentLibrary(QStringLiteral("Other"));
    QCOMPARE(renamed.size(), 1);
    QVERIFY(m_askers.boxes.constLast().startsWith(QStringLiteral("Library name already exists|")));
    libraries->renameCurrentLibrary(QStringLiteral("../Elsewhere"));
    QCOMPARE(renamed.size(), 1);
    libraries->renameCurrentLibrary(QStringLiteral("Shelf"));
    QCOMPARE(renamed.size(), 2);
    ZimbrelLibraries stored;
    stored.load();
    // The path moved to the new name, and the old name is gone from the file, so the entry was
    // renamed and not copied.
    QCOMPARE(stored.getPath(QStringLiteral("Shelf")), root);
    QVERIFY(!stored.contains(QStringLiteral("Comics")));
}

// Removing a library can leave its files or delete the metadata folder, depending on the button
// chosen. The comics have to survive both.
void TestLibraryManagementCoordinator::remove()
{
    const QString kept = scannedLibrary(QStringLiteral("kept"));
    const QString wiped = scannedLibrary(QStringLiteral("wiped"));
    QVERIFY(!kept.isEmpty() && !wiped.isEmpty());
    m_libraries->addLibrary(QStringLiteral("Kept"), kept);
    m_libraries->addLibrary(QStringLiteral("Wiped"), wiped);
    QVERIFY(m_libraries->save());

    LibraryManagementCoordinator *keep = coordinator(QStringLiteral("Kept"));
    QSignalSpy removed(keep, &LibraryManagementCoordinator::libraryRemoved);
    // Custom answer 0 takes the library out of the registry and leaves its database in place.
    m_askers.customAnswers = {0};
    keep->setAskers(m_askers.askers());
    keep->askToRemoveCurrentLibrary();
    QCOMPARE(m_askers.boxes.constLast(), QStringLiteral("Are you sure?|Do you want remove Kept library?"));
    QCOMPARE(removed.size(), 1);
    QVERIFY(QFileInfo::exists(dataPath(kept) + QStringLiteral("/library.zdb")));

    LibraryManagementCoordinator *wipe = coordinator(QStringLiteral("Wiped"));
    QSignalSpy wipedSpy(wipe, &LibraryManagementCoordinator::libraryRemoved);
    // Custom answer 2 also deletes the metadata folder, which the signal reports as true.
    m_askers.customAnswers = {2};
    wipe->setAskers(m_askers.askers());
    wipe->askToRemoveCurrentLibrary();
    QCOMPARE(wipedSpy.size(), 1);
    QCOMPARE(wipedSpy.first(), (QVariantList{QStringLiteral("Wiped"), true}));
    QVERIFY(!QFileInfo::exists(dataPath(wiped)));
    // The comics themselves stay.
    QVERIFY(QFileInfo::exists(wiped + QStringLiteral("/Series/issue 1.cbz")));

    // A name the registry does not hold deletes nothing.
    LibraryManagementCoordinator *unknown = coordinator(QStringLiteral("Nobody"));
    QSignalSpy unknownSpy(unknown, &LibraryManagementCoordinator::libraryRemoved);
    // Called directly, so no question stands between the request to delete and the check of the
    // name.
    unknown->deleteCurrentLibrary(true);
    QVERIFY(unknownSpy.isEmpty());
}

// Nine libraries, L0 to L8, give no warning; the tenth does.
void TestLibraryManagementCoordinator::countWarning()
{
    for (int i = 0; i < 9; ++i)
        m_libraries->addLibrary(QStringLiteral("L%1").arg(i), m_dir.filePath(QStringLiteral("l%1").arg(i)));
    LibraryManagementCoordinator *libraries = coordinator();
    libraries->warnIfLibraryCountIsHigh();
    QVERIFY(m_askers.boxes.isEmpty());
    m_libraries->addLibrary(QStringLiteral("L9"), m_dir.filePath(QStringLiteral("l9")));
    // Opening the dialog makes the same check. The warning is only advice: the dialog is visible
    // afterwards.
    libraries->showCreateLibraryDialog();
    QCOMPARE(m_askers.boxes.size(), 1);
    QVERIFY(m_askers.boxes.first().startsWith(QStringLiteral("You are adding too many libraries.|")));
    QVERIFY(m_create->isVisible());
}

void TestLibraryManagementCoordinator::updateFindsNewComics()
{
    const QString root = scannedLibrary(QStringLiteral("update"));
    QVERIFY(!root.isEmpty());
    m_libraries->addLibrary(QStringLiteral("Comics"), root);
    // Added after the scan, so the database knows two comics while the folder holds three.
    QVERIFY(makeCbz(root + QStringLiteral("/Series/issue 9.cbz"), 2, m_round * 10 + 9));
    LibraryManagementCoordinator *libraries = coordinator();
    QSignalSpy reload(libraries, &LibraryManagementCoordinator::currentLibraryReloadRequested);
    QSignalSpy finished(libraries, &LibraryManagementCoordinator::operationFinished);
    // The library was not loaded first: the update finds its path from the current name and the
    // registry.
    libraries->updateCurrentLibrary();
    QVERIFY(reload.wait(120000));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QCOMPARE(sql(root, QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("3"));
}

void TestLibraryManagementCoordinator::refusedLibraryIsNeitherOpenedNorUpdated()
{
    // The check before a library is used (a cut-off run waiting to be settled) keeps it closed:
    // no ready library, no update; once it agrees, both go ahead.
    const QString root = scannedLibrary(QStringLiteral("refused"));
    QVERIFY(!root.isEmpty());
    m_libraries->addLibrary(QStringLiteral("Comics"), root);
    QVERIFY(makeCbz(root + QStringLiteral("/Series/issue 9.cbz"), 2, m_round * 10 + 9));
    LibraryManagementCoordinator *libraries = coordinator();
    QStringList asked;
    bool agree = false;
    // Captured by reference, so changing agree later changes the answer without setting the
    // callback again, and asked collects the paths for the test to read.
    libraries->setBeforeLibraryUse([&](const QString &path) {
        asked << path;
        return agree;
    });
    QSignalSpy ready(libraries, &LibraryManagementCoordinator::libraryReady);
    QSignalSpy managementOnly(libraries, &LibraryManagementCoordinator::libraryManagementOnlyRequested);
    QSignalSpy started(libraries, &LibraryManagementCoordinator::updateStarted);
    libraries->loadLibrary(QStringLiteral("Comics"));
    libraries->updateCurrentLibrary();
    // One question for the load and one for the update, each with the library root and not the
    // metadata folder.
    QCOMPARE(asked, QStringList({ root, root }));
    QVERIFY(ready.isEmpty());
    // The refused load leaves the library open for management only; the refused update adds no
    // second request.
    QCOMPARE(managementOnly.size(), 1);
    QVERIFY(started.isEmpty());
    // Still two, although a third archive is waiting on disk: the refused update did not touch the
    // database.
    QCOMPARE(sql(root, QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("2"));

    agree = true;
    libraries->loadLibrary(QStringLiteral("Comics"));
    QCOMPARE(ready.size(), 1);
    QSignalSpy finished(libraries, &LibraryManagementCoordinator::operationFinished);
    libraries->updateCurrentLibrary();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 60000);
    QCOMPARE(sql(root, QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("3"));
}

// The legacy metadata of one folder of the tree shown is read again: that folder and those
// below it, found by their ids in the tree, which the rescan does not read from its thread.
void TestLibraryManagementCoordinator::folderXmlRescanReadsThatFolder()
{
    const QString root = m_dir.filePath(QStringLiteral("xml-%1").arg(m_round));
    const auto xml = [](const char *title) {
        return QByteArray("<?xml version=\"1.0\"?><ComicInfo><Title>") + title + QByteArray("</Title></ComicInfo>");
    };
    QVERIFY(makeCbz(root + QStringLiteral("/A/one.cbz"), 1, 1, { { QStringLiteral("ComicInfo.xml"), xml("One") } }));
    QVERIFY(makeCbz(root + QStringLiteral("/A/Sub/two.cbz"), 1, 2, { { QStringLiteral("ComicInfo.xml"), xml("Two") } }));
    QVERIFY(makeCbz(root + QStringLiteral("/B/three.cbz"), 1, 3, { { QStringLiteral("ComicInfo.xml"), xml("Three") } }));
    {
        // The inner block ends the creator's life before the coordinator works on the same
        // database.
        LibraryCreator creator(m_settings.get());
        creator.createLibrary(root, dataPath(root));
        creator.start();
        creator.wait();
    }
    // Gives one "file:title" pair for each comic, sorted by file name, with '-' where the title is
    // null. That is why "three.cbz" comes before "two.cbz".
    const QString titles = QStringLiteral("SELECT group_concat(t, ',') FROM (SELECT c.fileName || ':' || ifnull(ci.title, '-') AS t "
                                          "FROM comic c JOIN comic_info ci ON ci.id = c.comicInfoId ORDER BY c.fileName)");
    // The scan itself took no titles from the archives, so a title seen at the end can only come
    // from the rescan.
    QCOMPARE(sql(root, titles), QStringLiteral("one.cbz:-,three.cbz:-,two.cbz:-"));
    m_libraries->addLibrary(QStringLiteral("Comics"), root);
    FolderModel folders;
    folders.loadLibrary(dataPath(root));
    LibraryManagementCoordinator *libraries = coordinator();
    QSignalSpy finished(libraries, &LibraryManagementCoordinator::xmlScanFinished);
    // Looks up the id by path in the database and then the matching index in the tree. The index
    // must not be used again once the tree is reloaded below.
    const QModelIndex a = folders.indexForFolderId(sql(root, QStringLiteral("SELECT id FROM folder WHERE path = '/A'")).toULongLong());
    QVERIFY(a.isValid());
    libraries->rescanFolderForXMLInfo(a);
    // The tree is read again while the rescan runs.
    folders.loadLibrary(dataPath(root));
    QVERIFY(finished.wait(60000));
    // /A and /A/Sub were read; /B, a neighbour of the chosen folder, keeps its empty title.
    QCOMPARE(sql(root, titles), QStringLiteral("one.cbz:One,three.cbz:-,two.cbz:Two"));
}

// Supplies main() with a QApplication, which the widgets here need. The .moc include below is
// required because a class with Q_OBJECT is defined in a .cpp file.
QTEST_MAIN(TestLibraryManagementCoordinator)
#include "tst_librarymanagementcoordinator.moc"
