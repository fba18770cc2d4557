// The library window with its coordinators, on real libraries made by the scanner: creating,
// adding, removing and renaming libraries through the window, read-only libraries, which actions
// are enabled in each state, and what the library, folder and grid menus offer. Boxes and file
// choosers are answered by the test; databases are checked with sqlite3.
#include "librarywindow.h"

#include "comicmanagementcoordinator.h"
#include "foldermanagementcoordinator.h"
#include "fulldisk.h"
#include "importwidget.h"
#include "librarydialogs.h"
#include "librarymanagementcoordinator.h"
#include "libraryfixtures.h"
#include "librarywindowmenus.h"
#include "maintenancefixtures.h"
#include "models/comicmodel.h"
#include "models/folderitem.h"
#include "models/foldermodel.h"
#include "models/foldermodelproxy.h"
#include "models/readinglistmodel.h"
#include "nolibrarieswidget.h"
#include "operationtestsupport.h"
#include "optionsdialog.h"
#include "organizefilesdialog.h"
#include "packagedialogs.h"
#include "propertiesdialog.h"
#include "serverconfigdialog.h"
#include "scannedlibrary.h"
#include "testsupport.h"
#include "views/comicsview.h"
#include "views/gridcomicsview.h"
#include "views/zimbrelcomicsselectionhelper.h"
#include "views/zimbrelcontentviewsmanager.h"
#include "whatsnewdialog.h"
#include "windowactiontable.h"
#include "zimbrelfoldersview.h"
#include "zimbrelreadinglistsview.h"
#include "zimbrelhistorycontroller.h"
#include "zimbrelnavigationcontroller.h"
#include "librariesupdatecoordinator.h"
#include "librarydatabasemaintenancecoordinator.h"
#include "zimbrellibrarylistwidget.h"
#include "zimbrelmaintoolbar.h"
#include "zimbrelsearchlineedit.h"
#include "zimbrelversion.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

// The path follows the application's local data location. init() deletes the file so that a test
// starts without stored window settings, and actionStates() writes to it before the window exists,
// so both have to name the very file the window reads.
QString windowSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ZimbrelLibrary.ini");
}

// Texts of a menu's entries in order, "-" for separators, submenus as "title>".
QStringList entriesOf(const QList<QAction *> &actions)
{
    // A separator is tested for first and becomes "-" whatever text it has. A submenu gets a
    // trailing ">", so "Set type>" in an expected list also checks that the entry opens a menu and
    // is not a plain command.
    QStringList texts;
    for (QAction *action : actions) {
        if (action->isSeparator())
            texts << QStringLiteral("-");
        else if (action->menu())
            texts << action->text() + QLatin1Char('>');
        else
            texts << action->text();
    }
    return texts;
}

// Types a name and a folder into a library dialog's two fields, the name first.
QList<QLineEdit *> fillNameAndFolder(QDialog *dialog, const QString &name, const QString &folder)
{
    // findChildren() searches the whole tree below the dialog, in the order the widgets were added
    // to it. The name field therefore has to be created before the folder field, and a further
    // line edit anywhere in the dialog, even inside another widget, changes the count tested
    // below.
    const QList<QLineEdit *> edits = dialog->findChildren<QLineEdit *>();
    // The checking macros of Qt Test return without a value, which a function with a result cannot
    // do. qFatal() ends the whole run instead, since a dialog with other fields would make what
    // follows meaningless.
    if (edits.size() != 2)
        qFatal("the dialog has %d fields", int(edits.size()));
    edits[0]->setText(name);
    edits[1]->setText(folder);
    // The fields are handed back so that a caller can look at them again after the dialog has
    // closed, as addedLibraryBecomesCurrentAndLoadsOnce() does to see that they were emptied.
    return edits;
}

// Loads the list of libraries afresh rather than asking the window for its own copy. A change that
// reached the window's memory but not the stored list therefore fails the comparison.
QStringList registeredNames()
{
    ZimbrelLibraries stored;
    stored.load();
    return stored.getNames();
}

// An action is named by its data, the identifier such as "REMOVE_LIBRARY_ACTION_ZL", and by its
// text when it has no data. enabledActions() and actionStates() name actions by the same rule, so
// the lists can be compared.
QStringList keysOf(const QList<QAction *> &actions)
{
    QStringList keys;
    for (QAction *action : actions)
        keys << (action->data().isValid() ? action->data().toString() : action->text());
    return keys;
}

}

// A typical test first puts its libraries on disk and registers them, then constructs the window,
// which loads a library in its constructor. It then queues the answers to coming questions,
// triggers actions or sends events, waits for a coordinator's signal, and compares the window's
// members with what sqlite3 reads from the database. Libraries or settings written after the
// window exists are not what it started from, so that order matters.
class TestLibraryWindowWiring : public QObject
{
    Q_OBJECT

private:
    // Holds the libraries of the running test. Giving it a new folder in init() deletes the former
    // one with all it contains, so paths must not be carried from one test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Answers the window's questions from queues and records the boxes it was asked to show.
    // Answers can still be added after the window has received its askers, because the queues are
    // read when a question comes up. A box raised by the constructor needs its answer queued
    // before the window is made.
    ScriptedOperationAskers m_askers;

    // Comic files below a new root, scanned into a library by the scanner.
    QString scanned(const QString &folder, const QStringList &comics)
    {
        // The library is built but not registered, so a window made afterwards does not know it.
        // addedLibraryBecomesCurrentAndLoadsOnce() needs just that; the other tests mostly go
        // through registered().
        const QString root = m_dir->filePath(folder);
        QString error;
        if (!ScannedLibrary::build(root, comics, &error))
            qFatal("%s", qPrintable(error));
        return root;
    }

    // The name serves as the library's name and as its folder below the temporary directory, so
    // two libraries in one test need different names. Call it before the window is constructed,
    // since the list of libraries is read then.
    QString registered(const QString &name, const QStringList &comics = { QStringLiteral("/Series/issue 1.cbz") })
    {
        const QString root = scanned(name, comics);
        LibraryFixtures::registerLibrary(name, root);
        return root;
    }

    // Reads the database from outside the window, so a test sees what was really written and not
    // what a model holds. Several rows come back as one string with a newline between them, which
    // is why expected values are written like "a\nb".
    static QString sqlite(const QString &root, const QString &sql)
    {
        return LibraryFixtures::sqlite(libraryDatabaseFilePath(root), sql);
    }

    // The window's folder tree as folder names of the top level, sorted.
    static QStringList topFolders(const LibraryWindow &window)
    {
        // Reads the source model and not the proxy the view uses, so neither filtering nor the
        // proxy's sorting affects the result. The names are sorted to compare equal with
        // databaseTopFolders().
        QStringList names;
        for (int row = 0; row < window.foldersModel->rowCount(); ++row)
            names << window.foldersModel->index(row, 0).data().toString();
        names.sort();
        return names;
    }

    // Folder 1 is the library's root. The condition on the id keeps the root itself out of the
    // list of its children.
    static QStringList databaseTopFolders(const QString &root)
    {
        // A library without folders gives an empty string, which would split into one empty name.
        // Skipping empty parts turns it into an empty list, equal to what topFolders() returns for
        // a model without rows.
        QStringList names = sqlite(root, QStringLiteral("SELECT name FROM folder WHERE parentId = 1 AND id <> 1 ORDER BY name"))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Sorted once more by Qt, so that this list and that of topFolders() are ordered by the
        // same comparison and not by SQLite's.
        names.sort();
        return names;
    }

    // Shows the folder "Saga" of the library at `root` and selects its first comic.
    static void showSaga(LibraryWindow &window, const QString &root)
    {
        // The id is looked up by name because the scanner hands out the ids. The model finds the
        // folder by that id, and the result is mapped to the proxy, since the tree view and the
        // navigation controller both work with proxy indexes.
        const QModelIndex saga = window.foldersModelProxy->mapFromSource(window.foldersModel->indexForFolderId(
            sqlite(root, QStringLiteral("SELECT id FROM folder WHERE name = 'Saga'")).toULongLong()));
        QVERIFY(saga.isValid());
        // Marking the row in the tree and showing the folder are separate steps: the first sets
        // the current row, the second makes the navigation controller load the folder's comics.
        // The wait that follows allows for comics that arrive later.
        window.foldersView->setCurrentIndex(saga);
        window.navigationController->selectedFolder(saga);
        QTRY_VERIFY(window.comicsModel->rowCount() > 0);
        ComicsView *view = window.contentViewsManager->currentComicsView();
        QVERIFY(view && view->selectionModel());
        // Clears what was selected before, so exactly the first row is selected whatever the view
        // chose by itself. deletionsWhileTheWindowChanges() relies on this when it adds one more
        // row and expects two comics.
        view->selectionModel()->select(window.comicsModel->index(0, 0),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Brings the actions in line with the comics and the selection now shown, so that a caller
        // can trigger a comic command straight away.
        window.enableNeededActions();
    }

    // What the window says it shows: the tool bar's title, the folder tree's current and selected
    // rows, and the folder the comics come from (by the database's name; the root by the library's).
    static QStringList shownFolder(LibraryWindow &window, const QString &root)
    {
        // The four parts come from four separate places in the window, and the tests check that
        // they agree. With "Saga" shown the result is { Saga, Saga, Saga, Saga }. At the root of a
        // library named "Clicks" the first and last parts are "Clicks" and the selection is empty,
        // while the current row may still name a folder.
        QStringList selected;
        for (const QModelIndex &row : window.foldersView->selectionModel()->selectedRows())
            selected << row.data().toString();
        const qulonglong source = window.comicsModel->sourceId();
        // Source 1 is the root folder. It is given the library's name, because that is what the
        // tool bar shows as its title there; other folders are named from the database and not
        // from the model under test.
        const QString shown = source == 1 ? window.currentLibraryName()
                                          : sqlite(root, QStringLiteral("SELECT name FROM folder WHERE id = %1").arg(source));
        return { window.mainToolBar->currentFolderName(), window.foldersView->currentIndex().data().toString(),
                 selected.join(QLatin1Char(',')), shown };
    }

    // The result expected of shownFolder() when the title, the current row, the selection and the
    // comics agree on one folder.
    static QStringList allNaming(const QString &folder) { return { folder, folder, folder, folder }; }

    // The name has to belong to exactly one folder of the library: with two matches the query
    // gives two lines, which do not convert to one id. A row inside a collapsed parent has no
    // rectangle, so tests with nested folders expand the tree first. The point is in the
    // viewport's coordinates, and the events have to be sent to the viewport.
    static QPoint folderRowCentre(LibraryWindow &window, const QString &root, const QString &name)
    {
        const QModelIndex row = window.foldersModelProxy->mapFromSource(window.foldersModel->indexForFolderId(
            sqlite(root, QStringLiteral("SELECT id FROM folder WHERE name = '%1'").arg(name)).toULongLong()));
        return window.foldersView->visualRect(row).center();
    }

    // The page alone does not show that the window let go of a library. The search field, the
    // actions that depend on a library and the tree's model are checked as well, since a model
    // left in the view would still show folders of a library that was removed.
    static void expectNoLibrariesPage(LibraryWindow &window)
    {
        QCOMPARE(window.mainWidget->currentIndex(), int(LibraryWindow::NoLibrariesPage));
        QVERIFY(!window.searchEdit->isEnabled());
        // These three groups hold the actions that need a library. Commands such as creating or
        // opening one lie outside them and stay on, as enabledStates() checks.
        const QList<QAction *> switched = window.actions.comicsActions() + window.actions.librariesActions()
            + window.actions.foldersActions();
        for (QAction *action : switched)
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        QVERIFY(!window.foldersView->model());
    }

private slots:
    // The user's library options reach the scanner the window starts: with the ComicInfo.xml
    // import on, a comic added to the folder comes in with the title its file carries.
    void libraryOptionsReachTheScanner()
    {
        const QString root = registered(QStringLiteral("Shelf"), { QStringLiteral("/Saga/a.cbz") });
        // The window is made before the second archive is, and the library was scanned with one
        // comic. Whatever the database later says about b.cbz therefore comes from the update
        // triggered below.
        LibraryWindow window(m_askers.askers());
        // As the options dialog stores it: in the window's group.
        window.settings->setValue(QStringLiteral("IMPORT_COMIC_INFO_XML_METADATA"), true);
        QList<ComicFixtures::Entry> entries { { QStringLiteral("page_001.jpg"), ComicFixtures::pageImage(ScannedLibrary::nextSeed()) },
                                              { QStringLiteral("ComicInfo.xml"),
                                                QByteArray("<?xml version=\"1.0\"?><ComicInfo><Title>From the file</Title>"
                                                           "</ComicInfo>") } };
        QString error;
        QVERIFY2(ComicFixtures::makeArchive(root + QStringLiteral("/Saga/b.cbz"), ComicFixtures::Packer::ZipStored, entries,
                                            &error),
                 qPrintable(error));
        // The spy is set up before the command, so that the signal cannot be missed. The update
        // runs in the background, and the request to reload the current library is the sign that
        // its result is in the database.
        QSignalSpy reloaded(window.libraryManagementCoordinator, &LibraryManagementCoordinator::currentLibraryReloadRequested);
        QVERIFY(window.actions.updateLibraryAction->isEnabled());
        window.actions.updateLibraryAction->trigger();
        QVERIFY(reloaded.wait(120000));
        // The title lies in comic_info and the file name in comic, so the two are joined through
        // comicInfoId.
        QCOMPARE(sqlite(root, QStringLiteral("SELECT ci.title FROM comic c JOIN comic_info ci ON ci.id = c.comicInfoId "
                                             "WHERE c.fileName = 'b.cbz'")),
                 QStringLiteral("From the file"));
    }

    // Runs once before the first test, and a failed check here stops the tests from running.
    // sqlite3 is needed to read the databases and zip to make comics, so a machine without them
    // fails with one clear message and not in dozens of places.
    void initTestCase()
    {
        QVERIFY(TestSupport::haveProgram(QStringLiteral("sqlite3")));
        QVERIFY(TestSupport::haveProgram(QStringLiteral("zip")));
        // The running version is noted as the last one installed, so the windows made by the tests
        // find no version change to announce.
        QSettings(whatsNewSettingsFilePath(), QSettings::IniFormat)
            .setValue(QStringLiteral("LAST_VERSION_INSTALLED"), Zimbrel::version());
    }

    // Qt Test calls this before each test and before each of its data rows. Both settings files
    // have to go: a library registered by an earlier test would otherwise be loaded by the next
    // window, although its folder disappeared together with the old temporary directory.
    void init()
    {
        QFile::remove(windowSettingsFile());
        QFile::remove(ZimbrelLibraries::settingsFilePath());
        m_dir = std::make_unique<QTemporaryDir>();
        // A new object drops unused answers and recorded boxes. An answer left over from an
        // earlier test would be given to the first question of the next one, and counts such as
        // boxes.size() would be too high.
        m_askers = ScriptedOperationAskers();
    }

    void createLibraryThroughItsDialog()
    {
        const QString root = m_dir->filePath(QStringLiteral("new shelf"));
        // The comics are only put on disk, without scanning them, so the folder holds no metadata
        // yet and the window has to create the library itself.
        for (int i = 1; i <= 3; ++i)
            QVERIFY(ScannedLibrary::makeComic(root + QStringLiteral("/Saga/issue %1.cbz").arg(i), 2, ScannedLibrary::nextSeed()));
        LibraryWindow window(m_askers.askers());
        QCOMPARE(window.mainWidget->currentIndex(), int(LibraryWindow::NoLibrariesPage));
        QSignalSpy ready(window.libraryManagementCoordinator, &LibraryManagementCoordinator::libraryReady);

        // The no-libraries page's button opens the dialog.
        window.noLibrariesWidget->createButton->click();
        QVERIFY(window.createLibraryDialog->isVisible());
        // The dialog is filled and then told to create by a direct call. The page checked right
        // after shows that the window switches to its import page before control returns here,
        // while the scan goes on in the background.
        fillNameAndFolder(window.createLibraryDialog, QStringLiteral("Shelf"), root);
        window.createLibraryDialog->create();
        QCOMPARE(window.mainWidget->currentIndex(), int(LibraryWindow::ImportPage));

        // Creation ends with one libraryReady signal. The count is checked after the wait, because
        // a second load of the same library would leave the final state looking the same.
        QVERIFY(ready.wait(120000));
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.first().at(1).toBool(), false);
        // The library page may come a little later than the signal, so the page is polled and not
        // compared once.
        QTRY_COMPARE_WITH_TIMEOUT(window.mainWidget->currentIndex(), int(LibraryWindow::LibraryPage), 60000);
        QCOMPARE(window.currentLibraryName(), QStringLiteral("Shelf"));
        // The window, the stored list and the database are checked one after the other: the
        // library is current, it is registered, and its three comics were scanned. A creation that
        // managed only one of these steps fails at the matching line.
        QCOMPARE(window.currentLibraryPath(), root);
        QCOMPARE(registeredNames(), QStringList { QStringLiteral("Shelf") });
        QCOMPARE(sqlite(root, QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("3"));
        QCOMPARE(topFolders(window), databaseTopFolders(root));
        QVERIFY(window.searchEdit->isEnabled());
        QVERIFY(window.actions.updateLibraryAction->isEnabled());
        // Creating a library in an ordinary folder must not ask or report anything, so the list of
        // boxes has to be empty.
        QVERIFY(m_askers.boxes.isEmpty());
    }

    void removingTheLastLibraryShowsTheNoLibrariesPage()
    {
        const QString root = registered(QStringLiteral("Only"));
        LibraryWindow window(m_askers.askers());
        QCOMPARE(window.currentLibraryName(), QStringLiteral("Only"));
        // Shows that the tree had a model to begin with. Without this, the missing model found by
        // expectNoLibrariesPage() at the end would prove nothing.
        QVERIFY(window.foldersView->model());
        m_askers.customAnswers << 0; // remove, keep the metadata
        window.actions.removeLibraryAction->setEnabled(true);
        window.actions.removeLibraryAction->trigger();
        QCOMPARE(m_askers.boxes.size(), 1);
        // The stored list is checked as well as the selector below, so the library does not come
        // back at the next start.
        QVERIFY(registeredNames().isEmpty());
        expectNoLibrariesPage(window);
        QVERIFY(window.librarySelector->items.isEmpty());
        // The metadata stays where it was.
        QCOMPARE(sqlite(root, QStringLiteral("SELECT count(*) FROM comic")), QStringLiteral("1"));
    }

    void removingOneOfSeveralLoadsTheFirstRemaining()
    {
        // Registered out of order; the selector keeps them in natural order: alpha, Beta 2, beta 10.
        registered(QStringLiteral("beta 10"), { QStringLiteral("/Ten/a.cbz") });
        registered(QStringLiteral("alpha"), { QStringLiteral("/Alpha/a.cbz") });
        const QString beta2 = registered(QStringLiteral("Beta 2"), { QStringLiteral("/Two/a.cbz"), QStringLiteral("/Deux/b.cbz") });
        LibraryWindow window(m_askers.askers());
        // The order ignores case: a comparison by character codes would put "Beta 2" before
        // "alpha", as capitals come first, and the window would start with that library.
        QCOMPARE(window.currentLibraryName(), QStringLiteral("alpha"));
        QSignalSpy ready(window.libraryManagementCoordinator, &LibraryManagementCoordinator::libraryReady);
        m_askers.customAnswers << 0;
        window.actions.removeLibraryAction->trigger();
        // After "alpha" comes "Beta 2" because its number is compared as a number, 2 before 10. A
        // comparison character by character would see "1" before "2" and load "beta 10".
        QCOMPARE(window.currentLibraryName(), QStringLiteral("Beta 2"));
        // No wait is needed, as the next library is loaded before trigger() returns. One signal
        // means one load: neither the removal nor the change in the selector started a further
        // one.
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.first().first().toString(), libraryDataFolderPath(beta2));
        QCOMPARE(topFolders(window), databaseTopFolders(beta2));
        QCOMPARE(window.mainWidget->currentIndex(), int(LibraryWindow::LibraryPage));
        QCOMPARE(window.librarySelector->items.size(), 2);
        // The command stays on after a removal, since two libraries are left that can be removed
        // in turn.
        QVERIFY(window.actions.removeLibraryAction->isEnabled());
    }

    void removeWithMetadataDeletesOnlyThatLibrarysMetadata()
    {
        const QString first = registered(QStringLiteral("First"));
        const QString second = registered(QStringLiteral("Second"));
        LibraryWindow window(m_askers.askers());
        m_askers.customAnswers << 2; // remove and delete metadata
        window.actions.removeLibraryAction->trigger();
        // The metadata folder of the removed library goes, but the comics beside it stay on disk.
        // The second library's database is checked too, because a deletion that took its path
        // after the window had moved on to "Second" would remove the wrong folder.
        QVERIFY(!QFileInfo::exists(libraryDataFolderPath(first)));
        QVERIFY(QFileInfo::exists(first + QStringLiteral("/Series/issue 1.cbz")));
        QVERIFY(QFileInfo::exists(libraryDatabaseFilePath(second)));
        QCOMPARE(window.currentLibraryName(), QStringLiteral("Second"));
    }

    void addedLibraryBecomesCurrentAndLoadsOnce()
    {
        registered(QStringLiteral("Existing"));
        // A complete library on disk that is not in the stored list, as one copied from elsewhere
        // would be. The window can open it without scanning it again.
        const QString found = scanned(QStringLiteral("found"), { QStringLiteral("/Found/x.cbz") });
        LibraryWindow window(m_askers.askers());
        QCOMPARE(window.currentLibraryName(), QStringLiteral("Existing"));
        // The three spies are set up after the window has loaded "Existing", so they count only
        // what the adding causes.
        QSignalSpy started(window.libraryManagementCoordinator, &LibraryManagementCoordinator::loadStarted);
        QSignalSpy ready(window.libraryManagementCoordinator, &LibraryManagementCoordinator::libraryReady);
        QSignalSpy selected(window.librarySelector, &ZimbrelLibraryListWidget::currentIndexChanged);

        window.actions.openLibraryAction->trigger();
        QVERIFY(window.addLibraryDialog->isVisible());
        const QList<QLineEdit *> edits = fillNameAndFolder(window.addLibraryDialog, QStringLiteral("A found one"), found);
        window.addLibraryDialog->add();

        QCOMPARE(window.currentLibraryName(), QStringLiteral("A found one"));
        // "A found one" sorts before "Existing", so the new entry goes in at the front. This is
        // the case in which the selector's current index and its contents move at the same time.
        QCOMPARE(window.librarySelector->currentIndex(), 0);
        // A change of the selector's index is how the user switches libraries, so it leads to a
        // load. The new entry therefore has to become current silently; a signal here would mean a
        // second load on top of the one counted below.
        QCOMPARE(selected.size(), 0);
        QCOMPARE(started.size(), 1);
        QCOMPARE(ready.size(), 1);
        QCOMPARE(ready.first().first().toString(), libraryDataFolderPath(found));
        QCOMPARE(topFolders(window), databaseTopFolders(found));
        // The dialog closes by itself once the library is added.
        QVERIFY(!window.addLibraryDialog->isVisible());
        // The dialog starts empty next time.
        for (QLineEdit *edit : edits)
            QVERIFY(edit->text().isEmpty());
        QCOMPARE(registeredNames().size(), 2);
    }

    void readOnlyLibraryKeepsItsCommandsOff()
    {
        // A folder holding only its metadata folder: the comics are gone, or on a medium
        // that is not there.
        const QString root = scanned(QStringLiteral("archive"), { QStringLiteral("/Old/a.cbz"), QStringLiteral("/Old/b.cbz") });
        // The library is scanned first and its only comic folder removed afterwards, so the
        // database still lists two comics while the metadata folder is all that is left on disk.
        // This has to happen before the window is made, because the library is judged read-only
        // when it is loaded.
        QVERIFY(QDir(root + QStringLiteral("/Old")).removeRecursively());
        LibraryFixtures::registerLibrary(QStringLiteral("Archive"), root);
        LibraryWindow window(m_askers.askers());
        QCOMPARE(window.currentLibraryName(), QStringLiteral("Archive"));
        QVERIFY(window.readOnly);
        QVERIFY(!window.libraryIsWritable());
        // These commands need the comics or their folders on disk. Renaming and removing the
        // library, checked further down, work on the list of libraries and stay on.
        for (QAction *action : { window.actions.updateLibraryAction, window.actions.repairLibraryAction,
                                 window.actions.openContainingFolderAction, window.actions.rescanLibraryForXMLInfoAction })
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        for (QAction *action : window.actions.selectionActions())
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        QVERIFY(window.actions.toggleFullScreenAction->isEnabled());
        QVERIFY(window.actions.renameLibraryAction->isEnabled());
        QVERIFY(window.actions.removeLibraryAction->isEnabled());
        // The tree still shows what the database holds.
        QCOMPARE(topFolders(window), databaseTopFolders(root));

        // A reload after a scheduled update keeps them off.
        emit window.updateCoordinator->updateStarted();
        // The end of an update reloads the library and switches groups of actions on again. The
        // checks that follow make sure that this reload takes the read-only state into account, as
        // the first load did.
        emit window.updateCoordinator->updateEnded();
        QVERIFY(!window.actions.updateLibraryAction->isEnabled());
        QVERIFY(!window.actions.repairLibraryAction->isEnabled());
        QVERIFY(!window.actions.editSelectedComicsAction->isEnabled());
        QVERIFY(window.actions.toggleFullScreenAction->isEnabled());
    }

    void renamingTheCurrentLibraryKeepsTheFolderTitle()
    {
        // Two folders are used so that the title can name a folder that is neither the library nor
        // the only choice.
        const QString root = registered(QStringLiteral("Old name"), { QStringLiteral("/Saga/a.cbz"), QStringLiteral("/Other/b.cbz") });
        LibraryWindow window(m_askers.askers());
        const QModelIndex saga = window.foldersModelProxy->mapFromSource(
            window.foldersModel->indexForFolderId(sqlite(root, QStringLiteral("SELECT id FROM folder WHERE name = 'Saga'")).toULongLong()));
        QVERIFY(saga.isValid());
        window.foldersView->setCurrentIndex(saga);
        window.navigationController->selectedFolder(saga);
        // The starting point: the title names the folder and not the library. Only then does an
        // unchanged title after the renaming mean anything.
        QCOMPARE(window.mainToolBar->currentFolderName(), QStringLiteral("Saga"));

        window.actions.renameLibraryAction->trigger();
        QVERIFY(window.renameLibraryDialog->isVisible());
        // The rename dialog has a single field. It is the same dialog object each time, so the
        // pointer found here is used again for the second renaming.
        const QList<QLineEdit *> edits = window.renameLibraryDialog->findChildren<QLineEdit *>();
        QCOMPARE(edits.size(), 1);
        edits[0]->setText(QStringLiteral("New name"));
        window.renameLibraryDialog->rename();
        QVERIFY(!window.renameLibraryDialog->isVisible());
        QCOMPARE(window.currentLibraryName(), QStringLiteral("New name"));
        QCOMPARE(registeredNames(), QStringList { QStringLiteral("New name") });
        // Renaming replaces the library's name in the window and in the stored list, while the
        // title belongs to the folder shown and must not be overwritten with the new name.
        QCOMPARE(window.mainToolBar->currentFolderName(), QStringLiteral("Saga"));

        // At the root the title follows the name.
        window.setRootIndex();
        window.actions.renameLibraryAction->trigger();
        edits[0]->setText(QStringLiteral("Newer"));
        window.renameLibraryDialog->rename();
        QCOMPARE(window.mainToolBar->currentFolderName(), QStringLiteral("Newer"));
    }

    void librarySelectorMenu()
    {
        registered(QStringLiteral("Menu"));
        LibraryWindow window(m_askers.askers());
        // The menu is made of the actions attached to the selector widget, so they can be read
        // without opening it. Texts and order are compared exactly, so a command that is added,
        // moved or renamed has to be changed here too.
        const QStringList expected = { "Update library", "Rename library", "Remove library", "-", "Set type>", "-",
                                       "Rescan library for XML info", "Repair covers and comic info", "-",
                                       "Back up library database", "Restore library database backup", "-",
                                       "Export comics info", "Import comics info", "-", "Pack covers", "Unpack covers",
                                       "-", "Open library folder...", "Show library info" };
        QCOMPARE(entriesOf(window.librarySelector->actions()), expected);
        // The library's menu and the folder's menus word the last type differently, which is why
        // folderMenus() has its own list of type entries.
        QCOMPARE(entriesOf(window.menus->librarySetTypeMenu()->actions()),
                 (QStringList { "comic", "manga", "western manga (left to right)", "web comic", "4koma (top to botom)" }));
    }

    // The folder tree's menu and the grid's folder menu follow the folder's own flags.
    void folderMenus_data()
    {
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("finished");
        QTest::addColumn<bool>("customCover");
        // The type is the number stored in the folder's row and also the position of the entry to
        // be checked in the "Set type" submenu: 0 is the first entry, "comic", and 3 the fourth,
        // "web comic".
        QTest::addColumn<int>("type");
        QTest::addRow("fresh") << false << false << false << 0;
        QTest::addRow("completed and read, manga") << true << true << false << 1;
        QTest::addRow("custom cover, web comic") << false << true << true << 3;
    }

    void folderMenus()
    {
        QFETCH(bool, completed);
        QFETCH(bool, finished);
        QFETCH(bool, customCover);
        QFETCH(int, type);
        const QString root = registered(QStringLiteral("Flags"), { QStringLiteral("/Saga/a.cbz"), QStringLiteral("/Other/b.cbz") });
        // The flags are written before the window is made, so the folder model reads them with its
        // first load and needs no refresh.
        LibraryFixtures::sqlite(libraryDatabaseFilePath(root),
                                QStringLiteral("UPDATE folder SET completed = %1, finished = %2, customImage = '%3', type = %4 "
                                               "WHERE name = 'Saga'")
                                    .arg(int(completed))
                                    .arg(int(finished))
                                    .arg(customCover ? QStringLiteral("cover.jpg") : QString())
                                    .arg(type));
        const qulonglong sagaId = sqlite(root, QStringLiteral("SELECT id FROM folder WHERE name = 'Saga'")).toULongLong();
        LibraryWindow window(m_askers.askers());
        QStringList shown;
        QStringList typeEntries;
        QList<bool> typeChecks;
        // Takes the place of showing the menu, which would wait for a click. The entries are
        // copied while the menu is open, because it need not exist after the call. The locals are
        // captured by reference, so the runner must not be used once this test has ended.
        window.menus->setMenuRunner([&](QMenu *menu, const QPoint &, bool) {
            shown = entriesOf(menu->actions());
            for (QAction *action : menu->actions()) {
                if (action->menu()) {
                    typeEntries = entriesOf(action->menu()->actions());
                    typeChecks.clear();
                    for (QAction *entry : action->menu()->actions())
                        typeChecks << entry->isChecked();
                }
            }
        });
        // Exactly one of the five types may be checked. For type 3 the list becomes { false,
        // false, false, true, false }.
        QList<bool> expectedChecks(5, false);
        expectedChecks[type] = true;

        // The tree's menu, on the row under the pointer; none on empty space.
        const QModelIndex saga = window.foldersModelProxy->mapFromSource(window.foldersModel->indexForFolderId(sagaId));
        QVERIFY(saga.isValid());
        window.foldersView->setCurrentIndex(saga);
        window.menus->showFoldersContextMenu(window.foldersView->visualRect(saga).center());
        // The two state entries offer the opposite of the folder's present state. In the "fresh"
        // row both flags are false, so the menu has "Set as completed" and "Set as read".
        QStringList expected = { "Open folder...", "Rename folder", "Update folder", "-", "Rename files...",
                                 "Organize into folders...", "-", "Scan legacy XML metadata", "-",
                                 completed ? "Set as uncompleted" : "Set as completed", "-",
                                 finished ? "Set as unread" : "Set as read", "-", "Set type>", "-", "Set custom cover" };
        // An entry for deleting the cover makes sense only when the folder has one of its own.
        if (customCover)
            expected << QStringLiteral("Delete custom cover");
        QCOMPARE(shown, expected);
        QCOMPARE(typeEntries, (QStringList { "comic", "manga", "western manga (left to right)", "web comic", "yonkoma" }));
        QCOMPARE(typeChecks, expectedChecks);
        // Emptied so that the next check can tell a menu without a call from the entries of the
        // previous one. The runner fills the list whenever a menu is opened.
        shown.clear();
        // A point two pixels above the lower edge of the tree, well below its two rows, where no
        // folder lies.
        window.menus->showFoldersContextMenu(QPoint(5, window.foldersView->viewport()->height() - 2));
        QVERIFY(shown.isEmpty());

        // The grid's menu acts on the folder it was opened on, even with another one current.
        const QModelIndex other = window.foldersModelProxy->mapFromSource(window.foldersModel->indexForFolderId(
            sqlite(root, QStringLiteral("SELECT id FROM folder WHERE name = 'Other'")).toULongLong()));
        // Makes "Other" current on purpose. A grid menu that took the tree's current folder
        // instead of the one it was given would report the wrong id, path and flags below.
        window.foldersView->setCurrentIndex(other);
        // The item pointer is taken from an index of the source model. An index of the proxy
        // carries the proxy's own data there and must not be cast to a FolderItem.
        const ::Folder folder = window.foldersModel->folderFromItem(
            static_cast<FolderItem *>(window.foldersModel->indexForFolderId(sagaId).internalPointer()));
        // The menu outlives the call that opens it. The guarded pointer becomes null if the menu
        // is deleted in the meantime, which is checked before its actions are used.
        QPointer<QMenu> gridMenu;
        window.menus->setMenuRunner([&](QMenu *menu, const QPoint &, bool modal) {
            QVERIFY(!modal);
            gridMenu = menu;
            shown = entriesOf(menu->actions());
            for (QAction *action : menu->actions()) {
                if (action->menu()) {
                    typeChecks.clear();
                    for (QAction *entry : action->menu()->actions())
                        typeChecks << entry->isChecked();
                }
            }
        });
        window.menus->showGridFoldersContextMenu(QPoint(10, 10), folder);
        // The same commands as in the tree's menu with one difference: the XML entry reads "Rescan
        // library for XML info" here and "Scan legacy XML metadata" there.
        expected = QStringList { "Open folder...", "Rename folder", "Update folder", "-", "Rename files...",
                                 "Organize into folders...", "-", "Rescan library for XML info", "-",
                                 completed ? "Set as uncompleted" : "Set as completed", "-",
                                 finished ? "Set as unread" : "Set as read", "-", "Set type>", "-", "Set custom cover" };
        if (customCover)
            expected << QStringLiteral("Delete custom cover");
        QCOMPARE(shown, expected);
        QCOMPARE(typeChecks, expectedChecks);

        QSignalSpy completion(window.menus, &LibraryWindowMenus::folderCompletedChangeRequested);
        QSignalSpy reading(window.menus, &LibraryWindowMenus::folderReadChangeRequested);
        QList<QUrl> opened;
        // Replaces the opening of a folder in the desktop's file manager. The address is recorded
        // and success is reported, so no other program starts during the test.
        window.menus->openUrl = [&opened](const QUrl &url) {
            opened << url;
            return true;
        };
        QVERIFY(gridMenu);
        for (QAction *action : gridMenu->actions()) {
            // The prefix "Set as" picks the completed and the read entry. "Set type" and "Set
            // custom cover" do not match it, so neither a submenu nor a file chooser is triggered.
            if (action->text() == QLatin1String("Open folder...") || action->text().startsWith(QLatin1String("Set as")))
                action->trigger();
        }
        QCOMPARE(completion.size(), 1);
        // The request carries the folder's id, the library's path and the new value, which is the
        // opposite of the present one. For a folder already completed the entry is "Set as
        // uncompleted" and the value is false.
        QCOMPARE(completion.first(), (QVariantList { sagaId, root, !completed }));
        QCOMPARE(reading.size(), 1);
        QCOMPARE(reading.first(), (QVariantList { sagaId, root, !finished }));
        QCOMPARE(opened, QList<QUrl> { QUrl::fromLocalFile(root + QStringLiteral("/Saga")) });
        // A menu that is not modal stays alive after its entries were triggered, so the test
        // deletes it.
        delete gridMenu;
    }

    void continueReadingMenuSetsTheComicUnread()
    {
        const QString root = registered(QStringLiteral("Reading"));
        LibraryWindow window(m_askers.askers());
        ComicDB comic;
        // The library holds a single comic, so the query gives one id. The menu needs nothing else
        // from the comic here, because the test stops at the request and does not write the
        // library.
        comic.id = sqlite(root, QStringLiteral("SELECT id FROM comic")).toULongLong();
        QSignalSpy unread(window.menus, &LibraryWindowMenus::comicUnreadRequested);
        // Unlike the grid's folder menu, this one is modal: the entry is triggered while the menu
        // is open, so the request has been made by the time the call returns.
        window.menus->setMenuRunner([](QMenu *menu, const QPoint &, bool modal) {
            QVERIFY(modal);
            QCOMPARE(entriesOf(menu->actions()), QStringList { QStringLiteral("Set as unread") });
            menu->actions().first()->trigger();
        });
        window.menus->showContinueReadingContextMenu(QPoint(3, 3), comic);
        QCOMPARE(unread.size(), 1);
        // The request names the library as well as the comic, since comic ids are unique within
        // one library only.
        QCOMPARE(unread.first().first().toULongLong(), window.currentLibraryId());
        QCOMPARE(unread.first().at(1).value<ComicDB>().id, comic.id);
    }

    // Which actions are on in each state the window goes through.
    void enabledStates()
    {
        // Points to the actions of the window in use. The first window is gone after its block, so
        // the pointer is set again for the second one before it is used.
        LibraryWindowActions *actions = nullptr;
        // Returns at the first action that is on. The counterpart below is separate because "not
        // all off" is a weaker statement than "all on".
        const auto allOff = [](const QList<QAction *> &group) {
            for (QAction *action : group) {
                if (action->isEnabled())
                    return false;
            }
            return true;
        };
        const auto allOn = [](const QList<QAction *> &group) {
            for (QAction *action : group) {
                if (!action->isEnabled())
                    return false;
            }
            return true;
        };
        {
            // This window sees an empty list of libraries. Its block ends before a library is
            // registered, so that the second window is the one that loads it.
            LibraryWindow window(m_askers.askers());
            actions = &window.actions;
            QVERIFY(allOff(actions->comicsActions() + actions->librariesActions() + actions->foldersActions()));
            // What can still be done without a library.
            for (QAction *action : { actions->createLibraryAction, actions->openLibraryAction, actions->importLibraryAction,
                                     actions->optionsAction, actions->helpAboutAction, actions->quitAction })
                QVERIFY2(action->isEnabled(), qPrintable(action->toolTip()));
        }

        const QString root = registered(QStringLiteral("States"), { QStringLiteral("/Saga/a.cbz"), QStringLiteral("/Saga/b.cbz") });
        LibraryWindow window(m_askers.askers());
        actions = &window.actions;
        // After loading, the library and folder groups are on although no folder was chosen; the
        // comic group needs comics to be shown first.
        QVERIFY(allOn(actions->librariesActions()));
        QVERIFY(allOn(actions->foldersActions()));

        // A folder with comics: the comic actions come on with the view.
        const QModelIndex saga = window.foldersModelProxy->mapFromSource(window.foldersModel->indexForFolderId(
            sqlite(root, QStringLiteral("SELECT id FROM folder WHERE name = 'Saga'")).toULongLong()));
        window.foldersView->setCurrentIndex(saga);
        window.navigationController->selectedFolder(saga);
        QTRY_COMPARE(window.comicsModel->rowCount(), 2);
        window.enableNeededActions();
        QVERIFY(allOn(actions->comicsActions()));

        // A scheduled update turns everything off until it ends; its end reloads the library.
        emit window.updateCoordinator->updateStarted();
        // The signal is sent by hand, without an update running, so what is tested is the window's
        // reaction alone. It happens at once, hence no waiting.
        QVERIFY(allOff(actions->comicsActions() + actions->librariesActions() + actions->foldersActions()));
        emit window.updateCoordinator->updateEnded();
        QVERIFY(allOn(actions->librariesActions()));
        QVERIFY(allOn(actions->foldersActions()));

        // Backing up follows the maintenance coordinator.
        emit window.databaseMaintenanceCoordinator->backupAvailabilityChanged(false);
        // The availability of backups has its own signal. It can change while the library stays
        // open, so it must reach the backup command without a reload.
        QVERIFY(!actions->backupLibraryAction->isEnabled());
        emit window.databaseMaintenanceCoordinator->backupAvailabilityChanged(true);
        QVERIFY(actions->backupLibraryAction->isEnabled());

        // Maintenance empties the views and turns everything off; a cancelled restore of a
        // damaged database leaves only the library's management.
        emit window.databaseMaintenanceCoordinator->maintenanceStarted();
        // The views have to let go of the models because maintenance may replace the database file
        // they were filled from.
        QVERIFY(!window.foldersView->model());
        QVERIFY(allOff(actions->comicsActions() + actions->librariesActions() + actions->foldersActions()));
        emit window.databaseMaintenanceCoordinator->invalidDatabaseRestoreCancelled();
        // Collects the keys of the three groups and then drops those whose action is off or cannot
        // be found by its key. What remains is the exact set of commands left on, so one command
        // too many fails just like one too few.
        QStringList on = keysOf(actions->librariesActions() + actions->foldersActions() + actions->comicsActions());
        on.erase(std::remove_if(on.begin(), on.end(), [actions](const QString &key) {
                     QAction *action = actions->action(key);
                     return !action || !action->isEnabled();
                 }),
                 on.end());
        on.sort();
        QCOMPARE(on, (QStringList { "REMOVE_LIBRARY_ACTION_ZL", "RENAME_LIBRARY_ACTION_ZL", "RESTORE_LIBRARY_ACTION_ZL" }));
    }
    void folderTreeDropsCopyFiles()
    {
        const QString root = registered(QStringLiteral("Drops"), { QStringLiteral("/Saga/a.cbz") });
        const QString incoming = m_dir->filePath(QStringLiteral("incoming"));
        // The "#" in the name is deliberate. In an address it begins a fragment, so a path cut out
        // of the address without care would end at "loose ". The second comic lies in a folder
        // that is dropped as a whole.
        QVERIFY(ScannedLibrary::makeComic(incoming + QStringLiteral("/loose #1.cbz"), 2, ScannedLibrary::nextSeed()));
        QVERIFY(ScannedLibrary::makeComic(incoming + QStringLiteral("/Arc/one.cbz"), 2, ScannedLibrary::nextSeed()));
        const qulonglong sagaId = sqlite(root, QStringLiteral("SELECT id FROM folder WHERE name = 'Saga'")).toULongLong();
        LibraryWindow window(m_askers.askers());
        QSignalSpy updated(window.libraryManagementCoordinator, &LibraryManagementCoordinator::folderUpdateFinished);
        const QModelIndex saga = window.foldersModelProxy->mapFromSource(window.foldersModel->indexForFolderId(sagaId));
        QVERIFY(saga.isValid());

        QMimeData data;
        data.setUrls({ QUrl::fromLocalFile(incoming + QStringLiteral("/loose #1.cbz")),
                       QUrl::fromLocalFile(incoming + QStringLiteral("/Arc")) });
        const QPoint at = window.foldersView->visualRect(saga).center();
        // The events are sent straight to the viewport, at the middle of the row of "Saga",
        // because the row under the pointer decides where the files go. The drag has to be
        // accepted on entering before a drop is tried, as in a real one.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.foldersView->viewport(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.foldersView->viewport(), &drop);

        // Copying and scanning run in the background. The signal ends both, and its argument shows
        // that the folder under the pointer was updated and not the whole library.
        QVERIFY(updated.wait(120000));
        QCOMPARE(updated.first().first().toULongLong(), sagaId);
        QTRY_COMPARE_WITH_TIMEOUT(window.mainWidget->currentIndex(), int(LibraryWindow::LibraryPage), 60000);
        // Copies: the dropped files stay where they were.
        QVERIFY(QFileInfo::exists(incoming + QStringLiteral("/loose #1.cbz")));
        QVERIFY(QFileInfo::exists(incoming + QStringLiteral("/Arc/one.cbz")));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/Saga/loose #1.cbz")));
        QVERIFY(QFileInfo::exists(root + QStringLiteral("/Saga/Arc/one.cbz")));
        // SQLite orders by character codes, capitals before small letters, so "/Saga/Arc/one.cbz"
        // comes before "/Saga/a.cbz". The folder was taken over with its own name.
        QCOMPARE(sqlite(root, QStringLiteral("SELECT path FROM comic ORDER BY path")),
                 QStringLiteral("/Saga/Arc/one.cbz\n/Saga/a.cbz\n/Saga/loose #1.cbz"));
    }

    void updatesWaitWhileComicsAreEdited()
    {
        registered(QStringLiteral("Editing"));
        LibraryWindow window(m_askers.askers());
        // The scraper's dialog is made when the scraper first opens; until then nothing waits on it.
        QVERIFY(!window.comicVineDialog);
        // The starting point, before a dialog is open. Being visible is what makes the properties
        // dialog hold updates back, so showing and hiding it is enough and no comic has to be
        // loaded into it.
        QVERIFY(window.libraryUpdatesAllowed());
        window.propertiesDialog->show();
        QVERIFY(!window.libraryUpdatesAllowed());
        window.propertiesDialog->hide();
        QVERIFY(window.libraryUpdatesAllowed());
    }

    // A search with results leaves the comic commands on; one without turns them off; clearing
    // the field ends the search.
    void searchSwitchesTheComicCommands()
    {
        registered(QStringLiteral("Search"), { QStringLiteral("/Saga/alpha one.cbz"), QStringLiteral("/Saga/beta two.cbz") });
        LibraryWindow window(m_askers.askers());
        QVERIFY(!window.isSearching());
        // Setting the text starts the search as typing does. Its result arrives later, so both
        // conditions are polled: the row count alone could be met by something other than the
        // search.
        window.searchEdit->setText(QStringLiteral("alpha"));
        QTRY_VERIFY_WITH_TIMEOUT(window.isSearching() && window.comicsModel->rowCount() == 1, 30000);
        QCOMPARE(window.comicsModel->index(0, 0).data(ComicModel::FileNameRole).toString(), QStringLiteral("alpha one.cbz"));
        QVERIFY(window.actions.toggleFullScreenAction->isEnabled());
        QVERIFY(window.actions.selectAllComicsAction->isEnabled());

        window.searchEdit->setText(QStringLiteral("nothing matches this"));
        // The empty result and the switched-off commands are waited for together, because the
        // actions follow the result. The loop below then checks the rest of the group without
        // waiting.
        QTRY_VERIFY_WITH_TIMEOUT(window.comicsModel->rowCount() == 0 && !window.actions.selectAllComicsAction->isEnabled(), 30000);
        for (QAction *action : window.actions.comicsActions())
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));

        window.searchEdit->clear();
        QTRY_VERIFY_WITH_TIMEOUT(!window.isSearching(), 30000);
    }
    // Each command action reaches the dialog that carries it on.
    void actionsOpenTheirDialogs_data()
    {
        // The data function runs before a window exists, so a row names its dialog with a word.
        // The test turns the word into the window's pointer.
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("dialog");
        QTest::addRow("create") << "CREATE_LIBRARY_ACTION_ZL" << "create";
        QTest::addRow("add") << "OPEN_LIBRARY_ACTION_ZL" << "add";
        QTest::addRow("rename") << "RENAME_LIBRARY_ACTION_ZL" << "rename";
        QTest::addRow("pack covers") << "EXPORT_LIBRARY_ACTION_ZL" << "export library";
        QTest::addRow("unpack covers") << "IMPORT_LIBRARY_ACTION_ZL" << "import library";
        QTest::addRow("export comics info") << "EXPORT_COMICS_INFO_ACTION_ZL" << "export info";
        QTest::addRow("import comics info") << "IMPORT_COMICS_INFO_ACTION_ZL" << "import info";
        QTest::addRow("options") << "OPTIONS_ACTION_ZL" << "options";
        QTest::addRow("server") << "SERVER_CONFIG_ACTION_ZL" << "server";
        QTest::addRow("properties") << "EDIT_SELECTED_COMICS_ACTION_ZL" << "properties";
    }

    void actionsOpenTheirDialogs()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, dialog);
        const QString root = registered(QStringLiteral("Dialogs"), { QStringLiteral("/Saga/a.cbz") });
        LibraryWindow window(m_askers.askers());
        // The properties command needs a selected comic and would otherwise be off. The other
        // commands are not disturbed by a folder being shown.
        showSaga(window, root);
        const QHash<QString, QWidget *> dialogs = {
            { "create", window.createLibraryDialog },          { "add", window.addLibraryDialog },
            { "rename", window.renameLibraryDialog },          { "export library", window.exportLibraryDialog },
            { "import library", window.importLibraryDialog },  { "export info", window.exportComicsInfoDialog },
            { "import info", window.importComicsInfoDialog },  { "options", window.libraryOptionsDialog },
            { "server", window.serverConfigDialog },           { "properties", window.propertiesDialog },
        };
        QWidget *target = dialogs.value(dialog);
        // The server dialog is made when it is first asked for, and then shows the server it finds.
        const bool madeOnDemand = dialog == QLatin1String("server");
        // The pointer may be null for the server dialog alone. For the other rows this also
        // catches a word that is missing from the table above, since the lookup then gives null.
        QCOMPARE(!target, madeOnDemand);
        QVERIFY(!target || !target->isVisible());
        QAction *action = window.actions.action(identifier);
        QVERIFY(action && action->isEnabled());
        action->trigger();
        // The table was filled before the command ran and still holds null for this dialog, so the
        // pointer has to be read from the window again.
        if (madeOnDemand) {
            target = window.serverConfigDialog;
            QVERIFY(target);
        }
        QVERIFY(target->isVisible());
        // The two dialogs for comic information work on a database the window has to tell them
        // about. Being visible is not enough: with an empty or old path they would read or write
        // another file.
        if (dialog == QLatin1String("export info"))
            QCOMPARE(window.exportComicsInfoDialog->sourceDatabasePath, libraryDatabaseFilePath(root));
        if (dialog == QLatin1String("import info"))
            QCOMPARE(window.importComicsInfoDialog->destinationDatabasePath, libraryDatabaseFilePath(root));
        target->hide();
    }

    // Comic and folder commands on the selected comic and the current folder, read back with
    // sqlite3.
    void actionsWriteTheLibrary_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        // The column is filled in by each row, so one query serves for "read" and for "type". The
        // value lies in comic_info, which is joined to find it by the file name.
        const QString comicInfo = QStringLiteral("SELECT ci.%1 FROM comic_info ci JOIN comic c ON c.comicInfoId = ci.id "
                                                 "WHERE c.fileName = 'a.cbz'");
        const QString saga = QStringLiteral("SELECT %1 FROM folder WHERE name = 'Saga'");
        QTest::addRow("read") << "SET_AS_READ_ACTION_ZL" << comicInfo.arg("read") << "1";
        QTest::addRow("manga") << "SET_AS_MANGA_ACTION_ZL" << comicInfo.arg("type") << "1";
        QTest::addRow("yonkoma") << "SET_AS_YONKOMA_ACTION_ZL" << comicInfo.arg("type") << "4";
        // Being a favourite is not a column of the comic but a row that links it to the list, so
        // the links to "Favorites" are counted: 0 before the command, 1 after it.
        QTest::addRow("favourite") << "ADD_TO_FAVORITES_ACTION_ZL"
                                   << "SELECT count(*) FROM comic_default_reading_list d JOIN default_reading_list l "
                                      "ON l.id = d.default_reading_list_id WHERE l.name = 'Favorites'"
                                   << "1";
        // The scanner marks a new folder completed.
        QTest::addRow("folder not completed") << "SET_FOLDER_AS_NOT_COMPLETED_ACTION_ZL" << saga.arg("completed") << "0";
        QTest::addRow("folder web comic") << "SET_FOLDER_AS_WEB_COMIC_ACTION_ZL" << saga.arg("type") << "3";
        QTest::addRow("folder western manga") << "SET_FOLDER_AS_WESTERN_MANGA_ACTION_ZL" << saga.arg("type") << "2";
    }

    void actionsWriteTheLibrary()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        const QString root = registered(QStringLiteral("Writes"), { QStringLiteral("/Saga/a.cbz") });
        // The value must differ at the start, or a command that does nothing would pass. This also
        // covers a change of the scanner's defaults, on which the rows depend.
        QVERIFY(sqlite(root, query) != expected);
        LibraryWindow window(m_askers.askers());
        showSaga(window, root);
        QAction *action = window.actions.action(identifier);
        QVERIFY(action && action->isEnabled());
        action->trigger();
        // The command may write after trigger() has returned, so sqlite3 is asked again until the
        // value is there or the time is up.
        QTRY_COMPARE_WITH_TIMEOUT(sqlite(root, query), expected, 20000);
    }

    // The maintenance commands give their own text as the caption of what follows.
    void maintenanceActionsCaptionTheirQuestions()
    {
        registered(QStringLiteral("Backups"));
        LibraryWindow window(m_askers.askers());
        // A text that occurs nowhere else, set after the window was built. It can reach the
        // question only if the caption is read from the action when the command runs.
        window.actions.backupLibraryAction->setText(QStringLiteral("Keep a copy"));
        window.actions.backupLibraryAction->trigger();
        QCOMPARE(m_askers.files.fileQuestions.size(), 1);
        // The recorded question begins with its caption, followed by a bar. Including the bar in
        // the comparison makes sure that the caption is this text and no longer one.
        QVERIFY2(m_askers.files.fileQuestions.first().startsWith(QStringLiteral("Keep a copy|")),
                 qPrintable(m_askers.files.fileQuestions.first()));
    }
    // A database the window cannot use as it is leaves only the library's management, and the
    // box that explains why.
    void unusableDatabasesLeaveOnlyManagement_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("box");
        // The first row combines two conditions: an older version, which would call for an
        // upgrade, and a broken page. The expected box shows that damage is noticed and reported
        // in place of the upgrade.
        QTest::addRow("damaged, of an older version") << "UPDATE db_info SET version = '9.5.0';" << true
                                                      << "Library database damaged";
        QTest::addRow("of a newer version") << "UPDATE db_info SET version = '99.0.0';" << false << "Download new version";
    }

    void unusableDatabasesLeaveOnlyManagement()
    {
        QFETCH(QString, damage);
        QFETCH(bool, damaged);
        QFETCH(QString, box);
        const QString root = registered(QStringLiteral("Unusable"));
        const QString database = libraryDatabaseFilePath(root);
        bool ok = false;
        // The version is changed while the database is still whole, because sqlite3 could fail on
        // it after the page is overwritten. The flag tells a failed statement from one that simply
        // prints nothing.
        LibraryFixtures::sqlite(database, damage, &ok);
        QVERIFY(ok);
        if (damaged) {
            // A b-tree page of the comic table gets a page type that does not exist.
            const qint64 page = LibraryFixtures::sqlite(database, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'comic'")).toLongLong();
            // The first byte of such a page gives its type. The root page of the comic table is
            // looked up and not assumed, since its number depends on how the tables were made. The
            // check that follows confirms that SQLite itself finds the database damaged.
            QVERIFY(MaintenanceFixtures::damagePage(database, page, 0, QByteArray(1, '\x7f')));
            QVERIFY(!MaintenanceFixtures::quickCheckOk(database));
        }
        // The box comes up while the window is being constructed, so its answer has to be queued
        // before. One recorded box right after construction shows this, and that the answer "No"
        // led to no further question.
        m_askers.answers << QMessageBox::No;
        LibraryWindow window(m_askers.askers());
        QCOMPARE(m_askers.boxes.size(), 1);
        QVERIFY2(m_askers.boxes.first().startsWith(box + QLatin1Char('|')), qPrintable(m_askers.boxes.first()));
        // Without a usable database the tree stays without a model, although the library remains
        // current and can be renamed, removed or restored from a backup.
        QVERIFY(!window.foldersView->model());
        QStringList on;
        for (QAction *action : window.actions.librariesActions() + window.actions.foldersActions()
                 + window.actions.comicsActions()) {
            if (action->isEnabled())
                on << action->data().toString();
        }
        on.sort();
        // The same three commands remain as after a cancelled restore in enabledStates(). The list
        // is sorted because the groups are joined in no alphabetical order.
        QCOMPARE(on, (QStringList { "REMOVE_LIBRARY_ACTION_ZL", "RENAME_LIBRARY_ACTION_ZL", "RESTORE_LIBRARY_ACTION_ZL" }));
    }

    void failedPackageOperationIsShown()
    {
        registered(QStringLiteral("Packages"));
        LibraryWindow window(m_askers.askers());
        // The signal is sent by hand with and without a reason. An empty reason is replaced by a
        // general sentence, so the box is not left blank, and a given one is shown as it is. Boxes
        // are recorded as title, bar and text.
        emit window.libraryManagementCoordinator->packageFailed(QString());
        emit window.libraryManagementCoordinator->packageFailed(QStringLiteral("The disk is full."));
        QCOMPARE(m_askers.boxes, (QStringList { "Package operation failed|The covers package operation could not be completed.",
                                                "Package operation failed|The disk is full." }));
        QCOMPARE(m_askers.icons, (QList<QMessageBox::Icon> { QMessageBox::Critical, QMessageBox::Critical }));
    }

    void searchSyntaxEntryOpensTheHelp()
    {
        registered(QStringLiteral("Syntax"));
        LibraryWindow window(m_askers.askers());
        // The entry has to be the last of the filter menu. It opens a dialog and does not add a
        // filter to the search field like a filter entry would.
        QAction *entry = window.searchFiltersMenu->actions().constLast();
        QCOMPARE(entry->text(), QStringLiteral("Search syntax…"));
        entry->trigger();
        QDialog *help = nullptr;
        // The window has many dialogs as children that are built but hidden. The help is found by
        // being the visible one, and no other dialog is open at this point.
        for (QDialog *dialog : window.findChildren<QDialog *>()) {
            if (dialog->isVisible())
                help = dialog;
        }
        QVERIFY(help);
        QVERIFY(help->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(help->windowModality(), Qt::WindowModal);
        // A dialog that deletes itself on closing does so through the event loop and not inside
        // close(). The guarded pointer turns null when it is gone, and the polling lets the event
        // loop run.
        QPointer<QDialog> closed(help);
        help->close();
        QTRY_VERIFY(!closed);
    }
    // The enabled state of all 76 actions in each state the window goes through. Back and
    // forward follow the history and are left out.
    void actionStates_data()
    {
        using namespace WindowActionTable;
        // The first column selects what the test does to reach the state. The second lists the
        // actions a switch turns on in that state; the test adds those that no switch touches by
        // itself, so the rows need not repeat them.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("switchedOn");
        // Actions that the page shown turns off although no switch does.
        QTest::addColumn<QStringList>("pageOff");
        // Takes its list by value, so the shared tables of identifiers stay as they are for the
        // following rows.
        const auto without = [](QStringList keys, const QStringList &removed) {
            for (const QString &key : removed)
                keys.removeAll(key);
            return keys;
        };
        // With comics shown but none selected, the commands for the whole view remain and those
        // that need a selection go off. That is the comic group without the selection group.
        QStringList comicsButSelection = comicIds;
        for (const QString &key : selectionIds)
            comicsButSelection.removeAll(key);

        QTest::addRow("no library") << "no library" << QStringList() << QStringList();
        // The view switch is off on a page without comics (the root shows folders only).
        QTest::addRow("library root") << "root" << folderIds + libraryIds << QStringList { "TOGGLE_COMICS_VIEW_ACTION_ZL" };
        // The fullest state: the folder, library and comic groups are on together. The rows around
        // it are best read as this one with a group or some single commands taken away.
        QTest::addRow("comics, one selected") << "selected" << folderIds + libraryIds + comicIds << QStringList();
        QTest::addRow("comics, none selected") << "unselected" << folderIds + libraryIds + comicsButSelection << QStringList();
        QTest::addRow("update running") << "updating" << QStringList() << QStringList();
        QTest::addRow("search without results") << "no results" << folderIds + libraryIds << QStringList();
        // A read-only library loses the commands that need its files. Full screen is added by
        // name, because it belongs to the comic group, which is otherwise off here.
        QTest::addRow("read-only library")
            << "read-only"
            << without(folderIds, { "OPEN_CONTAINING_FOLDER_ACTION_ZL" })
                + without(libraryIds, { "UPDATE_LIBRARY_ACTION_ZL", "REPAIR_LIBRARY_ACTION_ZL", "RESCAN_LIBRARY_XML_INFO_ACTION_ZL" })
                + QStringList { "TOGGLE_FULL_SCREEN_ACTION_ZL" }
            << QStringList { "TOGGLE_COMICS_VIEW_ACTION_ZL" };
    }

    void actionStates()
    {
        using namespace WindowActionTable;
        QFETCH(QString, state);
        QFETCH(QStringList, switchedOn);
        QFETCH(QStringList, pageOff);
        // The "no library" row must not register one. For the read-only row the only comic folder
        // is removed again after the scan, while the metadata stays.
        if (state != QLatin1String("no library")) {
            const QString root = registered(QStringLiteral("States"), { QStringLiteral("/Saga/a.cbz"), QStringLiteral("/Saga/b.cbz") });
            if (state == QLatin1String("read-only"))
                QVERIFY(QDir(root + QStringLiteral("/Saga")).removeRecursively());
        }
        // The grid (view 1) reports what its own selection holds.
        if (state == QLatin1String("unselected"))
            QSettings(windowSettingsFile(), QSettings::IniFormat).setValue(QStringLiteral("libraryConfig/COMICS_VIEW_STATUS"), 1);
        // Made after the preparations above, since the constructor loads the library, judges
        // whether it is read-only and takes up the stored view. The settings object lives for one
        // statement, so its value is in the file by now.
        LibraryWindow window(m_askers.askers());
        // The updating row shows comics first, so that the comic commands are on and the update
        // has something to turn off.
        if (state == QLatin1String("selected") || state == QLatin1String("unselected") || state == QLatin1String("updating"))
            showSaga(window, window.currentLibraryPath());
        if (state == QLatin1String("unselected")) {
            GridComicsView *grid = window.contentViewsManager->grid();
            // Makes sure that the stored view took effect. In another view, clearing the grid's
            // selection would leave the commands as they are. The cast gives both pointers the
            // same type for the comparison.
            QCOMPARE(static_cast<ComicsView *>(grid), window.contentViewsManager->currentComicsView());
            grid->selectionHelper()->clear();
            // The commands follow the selection with a delay, so the open command is waited for
            // before the whole set is compared.
            QTRY_VERIFY(!window.actions.openComicAction->isEnabled());
        }
        if (state == QLatin1String("updating"))
            emit window.updateCoordinator->updateStarted();
        if (state == QLatin1String("no results")) {
            window.searchEdit->setText(QStringLiteral("nothing matches this"));
            QTRY_VERIFY_WITH_TIMEOUT(window.isSearching(), 30000);
        }

        // Actions that no switch touches keep the state they were built with.
        QStringList expected = switchedOn;
        // Adds the actions that start enabled and appear in none of the four switched groups. Such
        // an action has to stay on in every state tested here, so a switch that reaches too far is
        // noticed.
        for (const Row &row : rows) {
            const QString key = keyOf(row);
            if (!row.off && !selectionIds.contains(key) && !comicIds.contains(key) && !libraryIds.contains(key)
                && !folderIds.contains(key))
                expected << key;
        }
        // Removed after the lists are joined, because the view switch can come in through a
        // switched group or through the loop above. The order of these two steps decides the
        // result.
        for (const QString &key : pageOff)
            expected.removeAll(key);
        // Groups can share an identifier, which would then occur twice in the expectation but once
        // among the actions.
        expected.removeDuplicates();
        expected.sort();
        QStringList on;
        for (QAction *action : window.actions.allActions()) {
            const QString key = action->data().isValid() ? action->data().toString() : action->text();
            if (action->isEnabled() && key != QLatin1String("BACK_ACTION_ZL") && key != QLatin1String("FORWARD_ACTION_ZL"))
                on << key;
        }
        on.sort();
        // The two differences are collected apart. With more than seventy actions, a plain
        // comparison of the lists would name the first difference only, and not say in which
        // direction it lies.
        QStringList missing;
        QStringList extra;
        for (const QString &key : expected) {
            if (!on.contains(key))
                missing << key;
        }
        for (const QString &key : on) {
            if (!expected.contains(key))
                extra << key;
        }
        QVERIFY2(missing.isEmpty() && extra.isEmpty(),
                 qPrintable(QStringLiteral("off but expected on: %1; on but expected off: %2")
                                .arg(missing.join(QLatin1Char(' ')), extra.join(QLatin1Char(' ')))));
    }
    // The enabled state of every action, by key.
    static QStringList enabledActions(LibraryWindow &window)
    {
        QStringList on;
        for (QAction *action : window.actions.allActions()) {
            if (action->isEnabled())
                on << (action->data().isValid() ? action->data().toString() : action->text());
        }
        on.sort();
        return on;
    }

    // An update or a creation that fails on a full disk gives the window back as it was before
    // it started, and the commands work again once there is space.
    void failedOperationGivesTheWindowBack_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addRow("update") << "update";
        QTest::addRow("creation of the first library") << "creation";
    }

    void failedOperationGivesTheWindowBack()
    {
        QFETCH(QString, operation);
        // The library lies on storage whose space the test controls. The temporary directory
        // itself stays usable, and so do the settings files.
        FullDisk disk(m_dir->filePath(QStringLiteral("small")));
        // Under the size limit a new database is made without its tables and reported as made.
        if (operation == QLatin1String("creation") && !disk.mounted())
            QSKIP("a creation needs a real full file system");
        // For the update a finished library is put there and registered. For the creation there is
        // just a comic, so the window starts on its page without libraries.
        const QString root = disk.folder() + QStringLiteral("/Shelf");
        if (operation == QLatin1String("update")) {
            QString error;
            QVERIFY2(ScannedLibrary::build(root, { QStringLiteral("/Saga/a.cbz"), QStringLiteral("/Saga/b.cbz") }, &error),
                     qPrintable(error));
            LibraryFixtures::registerLibrary(QStringLiteral("Shelf"), root);
        } else {
            QVERIFY(ScannedLibrary::makeComic(root + QStringLiteral("/Saga/a.cbz"), 2, ScannedLibrary::nextSeed()));
        }
        LibraryWindow window(m_askers.askers());
        if (operation == QLatin1String("update"))
            showSaga(window, root);
        // Page, actions, search field and database are recorded before the disk is filled and
        // before the command runs. They are what the window has to return to.
        const int page = window.mainWidget->currentIndex();
        const QStringList before = enabledActions(window);
        const bool searchBefore = window.searchEdit->isEnabled();
        // The dump is the whole database as SQL text. Comparing it later shows that the failed
        // update left no part of its work behind, in whatever table.
        const QString dump = operation == QLatin1String("update") ? sqlite(root, QStringLiteral(".dump")) : QString();

        // Filled this late because the scan, the window and the dump above need the space.
        QVERIFY(disk.fill());
        if (operation == QLatin1String("update")) {
            QVERIFY(window.actions.updateLibraryAction->isEnabled());
            window.actions.updateLibraryAction->trigger();
        } else {
            window.noLibrariesWidget->createButton->click();
            fillNameAndFolder(window.createLibraryDialog, QStringLiteral("Shelf"), root);
            window.createLibraryDialog->create();
        }
        const QString title = operation == QLatin1String("update") ? QStringLiteral("Error updating the library|")
                                                                   : QStringLiteral("Error creating the library|");
        // The failure comes from the background worker and may take a while to occur. The box is
        // answered by the test's askers, so it does not hold up the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(!m_askers.boxes.isEmpty(), 120000);
        // The space is given back as soon as the failure is reported, so that nothing after this
        // point fails for the same reason.
        disk.free();
        QVERIFY2(m_askers.boxes.constLast().startsWith(title), qPrintable(m_askers.boxes.constLast()));
        // The worker's own end comes after its failure, and changes nothing more.
        QTRY_VERIFY_WITH_TIMEOUT(!window.libraryManagementCoordinator->libraryCreator()->isRunning(), 60000);
        // Signals of the finished worker can still be queued when it has stopped running. They are
        // delivered here, so the checks below see the window after the last of them.
        QCoreApplication::processEvents();
        QCOMPARE(window.mainWidget->currentIndex(), page);
        QCOMPARE(enabledActions(window), before);
        QCOMPARE(window.searchEdit->isEnabled(), searchBefore);
        // One failure gives one box. The end of the worker must not report it a second time, nor
        // pass for a success.
        QCOMPARE(m_askers.boxes.size(), 1);
        if (operation == QLatin1String("creation")) {
            // The library that could not be created must not be registered, or the next start
            // would try to open it. There is no former database to compare, so this row ends here.
            QVERIFY(registeredNames().isEmpty());
            return;
        }
        // The update was undone as a whole: the database reads exactly as it did before the
        // command.
        QCOMPARE(sqlite(root, QStringLiteral(".dump")), dump);

        // With the space back, the same command works.
        QVERIFY(ScannedLibrary::makeComic(root + QStringLiteral("/Saga/c.cbz"), 2, ScannedLibrary::nextSeed()));
        QSignalSpy reloaded(window.libraryManagementCoordinator, &LibraryManagementCoordinator::currentLibraryReloadRequested);
        window.actions.updateLibraryAction->trigger();
        QVERIFY(reloaded.wait(120000));
        // The inner query fixes the order before the names are joined, as group_concat() takes the
        // rows in the order they come.
        QCOMPARE(sqlite(root, QStringLiteral("SELECT group_concat(fileName) FROM (SELECT fileName FROM comic ORDER BY fileName)")),
                 QStringLiteral("a.cbz,b.cbz,c.cbz"));
        // Still the single box of the failed run, so the second update passed without a report.
        QCOMPARE(m_askers.boxes.size(), 1);
    }

    // The user deletes and goes on clicking: another folder, or another library, is shown before
    // the deletion's worker is done. What goes is what the user asked for, from its own library.
    void deletionsWhileTheWindowChanges_data()
    {
        QTest::addColumn<QString>("deleted"); // "comics" (both of Saga) or "folder" (Saga)
        QTest::addColumn<QString>("then");    // "another folder" or "another library"
        QTest::addRow("comics, then another folder") << "comics" << "another folder";
        QTest::addRow("comics, then another library") << "comics" << "another library";
        QTest::addRow("folder, then another library") << "folder" << "another library";
    }

    void deletionsWhileTheWindowChanges()
    {
        QFETCH(QString, deleted);
        QFETCH(QString, then);
        const QStringList layout { QStringLiteral("/Other/c.cbz"), QStringLiteral("/Other/d.cbz"), QStringLiteral("/Saga/a.cbz"),
                                   QStringLiteral("/Saga/b.cbz") };
        // "Another" comes after "Deletes" in the selector; both are scans of the same layout, so
        // the same ids name the same comics and folders in both.
        const QString root = registered(QStringLiteral("Deletes"), layout);
        const QString other = registered(QStringLiteral("Deletes too"), layout);
        // The whole content of the library that must not be touched, kept for comparison at the
        // end.
        const QString otherBefore = sqlite(other, QStringLiteral(".dump"));
        // Confirms that the ids agree. If they did not, a deletion sent to the wrong database
        // might match no row there, and the mistake would go unnoticed.
        QCOMPARE(sqlite(root, QStringLiteral("SELECT group_concat(id) FROM comic")),
                 sqlite(other, QStringLiteral("SELECT group_concat(id) FROM comic")));
        LibraryWindow window(m_askers.askers());
        QCOMPARE(window.currentLibraryName(), QStringLiteral("Deletes"));
        showSaga(window, root);
        // Both spies exist before the command, as the worker starts with it. Which of them is used
        // depends on the row.
        QSignalSpy comicsDone(window.comicManagementCoordinator, &ComicManagementCoordinator::comicDeletionFinished);
        QSignalSpy folderDone(window.folderManagementCoordinator, &FolderManagementCoordinator::folderDeletionFinished);
        m_askers.answers << QMessageBox::Yes;
        if (deleted == QLatin1String("comics")) {
            ComicsView *view = window.contentViewsManager->currentComicsView();
            // Adds the second row to the one selected by showSaga(), without clearing it first.
            // The count below makes sure that the command starts with both comics.
            view->selectionModel()->select(window.comicsModel->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QCOMPARE(window.getSelectedComics().size(), 2);
            window.actions.deleteComicsAction->trigger();
        } else {
            window.actions.deleteFolderAction->trigger();
        }
        // The question has been asked and answered when trigger() returns. The test gives the
        // event loop no chance to run before it changes the folder or the library, so the change
        // comes before the worker's results are handled.
        QCOMPARE(m_askers.boxes.size(), 1);
        // Before the worker's first result is delivered.
        if (then == QLatin1String("another folder")) {
            const QModelIndex folder = window.foldersModelProxy->mapFromSource(window.foldersModel->indexForFolderId(
                sqlite(root, QStringLiteral("SELECT id FROM folder WHERE name = 'Other'")).toULongLong()));
            window.foldersView->setCurrentIndex(folder);
            window.navigationController->selectedFolder(folder);
        } else {
            // Sets the index as a choice by the user would. The check below shows that the switch
            // is complete at once, while the deletion is still under way.
            window.librarySelector->setCurrentIndex(window.librarySelector->findText(QStringLiteral("Deletes too")));
            QCOMPARE(window.currentLibraryName(), QStringLiteral("Deletes too"));
        }
        // A reference, since a spy cannot be copied.
        QSignalSpy &done = deleted == QLatin1String("comics") ? comicsDone : folderDone;
        // The signal may already have come during the switch above. wait() looks only for a new
        // one, so the count is tested first; without that the test could wait a full minute and
        // fail.
        QVERIFY(done.count() > 0 || done.wait(60000));

        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/Saga/a.cbz")));
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/Saga/b.cbz")));
        // In every row both comics of "Saga" go and both of "Other" stay, whether the comics or
        // their folder were deleted.
        QCOMPARE(sqlite(root, QStringLiteral("SELECT group_concat(path) FROM (SELECT path FROM comic ORDER BY path)")),
                 QStringLiteral("/Other/c.cbz,/Other/d.cbz"));
        // Deleting the comics leaves their folder in the database, now empty. Deleting the folder
        // removes its row too.
        QCOMPARE(sqlite(root, QStringLiteral("SELECT count(*) FROM folder WHERE name = 'Saga'")),
                 deleted == QLatin1String("folder") ? QStringLiteral("0") : QStringLiteral("1"));
        // Neither the database nor the files of the other library may change, even when that
        // library was the current one as the deletion finished.
        QCOMPARE(sqlite(other, QStringLiteral(".dump")), otherBefore);
        for (const QString &comic : layout)
            QVERIFY2(QFileInfo::exists(other + comic), qPrintable(comic));
        // The window shows what the library shown holds.
        const QString shownRoot = then == QLatin1String("another library") ? other : root;
        // The window is compared with the library it shows now. A late result of the deletion must
        // not take rows out of the models of another library, where the same ids name different
        // files.
        QCOMPARE(topFolders(window), databaseTopFolders(shownRoot));
        QStringList shown;
        for (int row = 0; row < window.comicsModel->rowCount(); ++row)
            shown << window.comicsModel->index(row, ComicModel::Path).data().toString();
        if (then == QLatin1String("another folder"))
            QCOMPARE(shown, (QStringList { QStringLiteral("/Other/c.cbz"), QStringLiteral("/Other/d.cbz") }));
        // Just the question. The worker reported no error after the window had moved on.
        QCOMPARE(m_askers.boxes.size(), 1);
    }

    // A background update of one library runs while the user goes to another library and one of
    // its folders. The update writes its own library; at its end the window shows the library
    // the user chose, as its database has it, with its commands on again.
    void backgroundUpdateWhileAnotherLibraryIsShown()
    {
        const QStringList layout { QStringLiteral("/Other/c.cbz"), QStringLiteral("/Saga/a.cbz") };
        const QString root = registered(QStringLiteral("Updates"), layout);
        const QString other = registered(QStringLiteral("Updates too"), layout);
        // Put on disk after the scan, so it is what the update of "Updates" has to find. The other
        // library gets nothing new and has to stay as its dump says.
        QVERIFY(ScannedLibrary::makeComic(root + QStringLiteral("/Saga/new.cbz"), 2, ScannedLibrary::nextSeed()));
        const QString otherBefore = sqlite(other, QStringLiteral(".dump"));
        // The library job waits at its start until the user has moved on. The semaphores outlive
        // the window, whose end waits for the job; a failed check lets the job go first.
        QSemaphore started;
        QSemaphore go;
        LibraryWindow window(m_askers.askers());
        // Declared after the window, so it runs before the window is destroyed. The additional
        // release on a successful run does no harm, because the job has then passed its waiting
        // point.
        const auto unblock = qScopeGuard([&go] { go.release(); });
        QCOMPARE(window.currentLibraryName(), QStringLiteral("Updates"));
        showSaga(window, root);
        // The hook holds the job at its start. This makes the order certain: the user's switch
        // happens during the update, however fast the scan is.
        window.updateCoordinator->setJobHook([&](QThread *) {
            started.release();
            go.acquire();
        });
        QSignalSpy ended(window.updateCoordinator, &LibrariesUpdateCoordinator::updateEnded);
        QCOMPARE(window.updateCoordinator->updateSingleLibrary(window.libraries.getId(QStringLiteral("Updates"))),
                 LibrariesUpdateCoordinator::Started);
        // Polled and not acquired, because a blocking wait here would stop the event loop, and the
        // start of the update may depend on it.
        QTRY_VERIFY_WITH_TIMEOUT(started.available() == 1, 60000);
        QTRY_VERIFY(!window.actions.updateLibraryAction->isEnabled());

        // The switch is made with the update commands off and the job held. The window has to
        // accept it all the same.
        window.librarySelector->setCurrentIndex(window.librarySelector->findText(QStringLiteral("Updates too")));
        const QModelIndex folder = window.foldersModelProxy->mapFromSource(window.foldersModel->indexForFolderId(
            sqlite(other, QStringLiteral("SELECT id FROM folder WHERE name = 'Other'")).toULongLong()));
        QVERIFY(folder.isValid());
        window.foldersView->setCurrentIndex(folder);
        window.navigationController->selectedFolder(folder);
        // Lets the job scan its library now that another one is shown. From here on its end meets
        // a window that no longer shows what was current at the start.
        go.release();
        QVERIFY(ended.wait(120000));

        // The new comic went into the library the update was started for, which is known by its id
        // and not by what the window shows.
        QCOMPARE(sqlite(root, QStringLiteral("SELECT group_concat(path) FROM (SELECT path FROM comic ORDER BY path)")),
                 QStringLiteral("/Other/c.cbz,/Saga/a.cbz,/Saga/new.cbz"));
        QCOMPARE(sqlite(other, QStringLiteral(".dump")), otherBefore);
        QCOMPARE(window.currentLibraryName(), QStringLiteral("Updates too"));
        QCOMPARE(topFolders(window), databaseTopFolders(other));
        // The folder chosen during the update is still the one shown after the reload: "Other" has
        // one comic, while the library's root would show none.
        QTRY_COMPARE(window.comicsModel->rowCount(), 1);
        QCOMPARE(window.comicsModel->index(0, ComicModel::Path).data().toString(), QStringLiteral("/Other/c.cbz"));
        // The commands come back with the end of the update, those for the comics shown included.
        QTRY_VERIFY(window.actions.updateLibraryAction->isEnabled());
        QVERIFY(window.actions.removeLibraryAction->isEnabled());
        QVERIFY(window.actions.deleteComicsAction->isEnabled());
        QCOMPARE(m_askers.boxes, QStringList());
    }

    // Deleting the last comic of the folder shown leaves the folder's empty page with the comic
    // commands off; the file leaves the disk and its row the database.
    void deletingTheLastComicOfAFolder()
    {
        // The second folder keeps its comic, so the library is not empty afterwards and a deletion
        // that went too far would show.
        const QString root = registered(QStringLiteral("Deletes"), { QStringLiteral("/Saga/a.cbz"), QStringLiteral("/Other/b.cbz") });
        LibraryWindow window(m_askers.askers());
        showSaga(window, root);
        QVERIFY(window.actions.deleteComicsAction->isEnabled());
        m_askers.answers << QMessageBox::Yes;
        window.actions.deleteComicsAction->trigger();
        QCOMPARE(m_askers.boxes.size(), 1);
        QVERIFY(m_askers.boxes.first().startsWith(QStringLiteral("Delete comics|")));
        // The model and the actions are waited for together, because the commands go off as a
        // consequence of the view becoming empty.
        QTRY_VERIFY_WITH_TIMEOUT(window.comicsModel->rowCount() == 0 && !window.actions.openComicAction->isEnabled(), 30000);
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/Saga/a.cbz")));
        QCOMPARE(sqlite(root, QStringLiteral("SELECT path FROM comic")), QStringLiteral("/Other/b.cbz"));
        for (QAction *action : window.actions.comicsActions())
            QVERIFY2(!action->isEnabled(), qPrintable(action->text()));
        QCOMPARE(m_askers.boxes.size(), 1);
    }
    // The grid's folder menu and the continue-reading menu reach the coordinators, which write
    // the library.
    void gridMenusWriteTheLibrary()
    {
        const QString root = registered(QStringLiteral("Grid"), { QStringLiteral("/Saga/a.cbz"), QStringLiteral("/Other/b.cbz") });
        const QString readQuery = QStringLiteral("SELECT ci.read FROM comic_info ci JOIN comic c ON c.comicInfoId = ci.id "
                                                 "WHERE c.fileName = 'a.cbz'");
        // Sets each value to the opposite of what the menus will write: read, completed and of
        // type 0. A command that does nothing therefore cannot pass.
        LibraryFixtures::sqlite(libraryDatabaseFilePath(root),
                                QStringLiteral("UPDATE comic_info SET read = 1; UPDATE folder SET completed = 1, type = 0"));
        const qulonglong sagaId = sqlite(root, QStringLiteral("SELECT id FROM folder WHERE name = 'Saga'")).toULongLong();
        LibraryWindow window(m_askers.askers());
        const ::Folder saga = window.foldersModel->folderFromItem(
            static_cast<FolderItem *>(window.foldersModel->indexForFolderId(sagaId).internalPointer()));

        QPointer<QMenu> shown;
        // This runner keeps the menu and triggers nothing. The grid's menu stays alive after the
        // call, so its entries can be used one after the other below.
        window.menus->setMenuRunner([&shown](QMenu *menu, const QPoint &, bool) { shown = menu; });
        window.menus->showGridFoldersContextMenu(QPoint(10, 10), saga);
        QVERIFY(shown);
        QAction *typeMenu = nullptr;
        // One pass triggers the completed entry and finds the submenu with the types. The submenu
        // is recognised by having a menu, not by its text.
        for (QAction *action : shown->actions()) {
            if (action->text() == QLatin1String("Set as uncompleted"))
                action->trigger();
            if (action->menu())
                typeMenu = action;
        }
        QVERIFY(typeMenu);
        typeMenu->menu()->actions().at(1)->trigger(); // manga
        // Both values are read as one string, completed first: "0,1" means no longer completed and
        // of the type manga. They are polled because the requests pass through a coordinator
        // before they are written.
        QTRY_COMPARE(sqlite(root, QStringLiteral("SELECT completed || ',' || type FROM folder WHERE id = %1").arg(sagaId)),
                     QStringLiteral("0,1"));
        delete shown;

        ComicDB comic;
        comic.id = sqlite(root, QStringLiteral("SELECT id FROM comic WHERE fileName = 'a.cbz'")).toULongLong();
        window.menus->setMenuRunner([](QMenu *menu, const QPoint &, bool) { menu->actions().first()->trigger(); });
        // Makes sure that the comic counts as read before the menu is used, so the later 0 comes
        // from the command.
        const QString before = sqlite(root, readQuery);
        QCOMPARE(before, QStringLiteral("1"));
        // The strip hands the comic as the database has it.
        {
            QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolderPath(root));
            comic = DBHelper::loadComic(comic.id, db);
            DataBaseManagement::removeConnection(db);
        }
        window.menus->showContinueReadingContextMenu(QPoint(3, 3), comic);
        QTRY_COMPARE(sqlite(root, readQuery), QStringLiteral("0"));
    }
    // A right click on a folder shows it before its menu opens, whose commands act on it; the
    // menu takes the release, and the tree still follows the keyboard afterwards.
    void rightClickShowsTheFolder()
    {
        const QString root = registered(QStringLiteral("Clicks"), { QStringLiteral("/Alpha/a.cbz"), QStringLiteral("/Beta/b.cbz"),
                                                                    QStringLiteral("/Gamma/c.cbz") });
        LibraryWindow window(m_askers.askers());
        // Real mouse and keyboard events need a window that is on screen and laid out, since the
        // rows' positions are taken from the view.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QStringList whenMenuOpened;
        // Records what the window shows at the moment the menu opens. Looking after the event
        // would not tell whether the folder was changed before or after that.
        window.menus->setMenuRunner([&](QMenu *, const QPoint &, bool) { whenMenuOpened = shownFolder(window, root); });
        QWidget *rows = window.foldersView->viewport();
        QTest::mouseClick(rows, Qt::LeftButton, {}, folderRowCentre(window, root, QStringLiteral("Alpha")));
        QCOMPARE(shownFolder(window, root), allNaming(QStringLiteral("Alpha")));

        const QPoint beta = folderRowCentre(window, root, QStringLiteral("Beta"));
        // Only the press is sent, as the menu would take the release. The tree must not wait for
        // that release, which the key press at the end checks.
        QTest::mousePress(rows, Qt::RightButton, {}, beta);
        // The test functions of Qt send the mouse press but no context menu event, so it is made
        // by hand for the same point.
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, beta, rows->mapToGlobal(beta));
        QApplication::sendEvent(rows, &menuEvent);
        QCOMPARE(whenMenuOpened, allNaming(QStringLiteral("Beta")));
        QCOMPARE(shownFolder(window, root), allNaming(QStringLiteral("Beta")));
        // The start, "Alpha" and "Beta" make three entries. A right click that changed the folder
        // twice, once for the press and once for the menu, would leave a fourth.
        QCOMPARE(window.historyController->history().size(), 3);

        // Sent to the view itself, which handles the keys, while mouse events go to its viewport.
        // From "Beta" the next row down is "Gamma", and the content has to follow.
        QTest::keyClick(window.foldersView, Qt::Key_Down);
        QCOMPARE(shownFolder(window, root), allNaming(QStringLiteral("Gamma")));
    }

    // Renaming the folder shown, from the tree's commands or from the menu of a right click,
    // leaves it shown under its new name, wherever the name sorts it.
    void renamedFolderStaysShownUnderItsName_data()
    {
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<QString>("newName");
        QTest::addRow("command, same place") << false << "Beta two";
        QTest::addRow("command, sorted last") << false << "Zeta";
        QTest::addRow("right click menu, sorted first") << true << "Aardvark";
    }

    void renamedFolderStaysShownUnderItsName()
    {
        QFETCH(bool, fromMenu);
        QFETCH(QString, newName);
        const QString root = registered(QStringLiteral("Renames"), { QStringLiteral("/Alpha/a.cbz"), QStringLiteral("/Beta/b.cbz"),
                                                                     QStringLiteral("/Gamma/c.cbz") });
        // A copy of the usual askers with one of them replaced: the question for a text gives the
        // new name. The window has to be made with this copy for the answer to reach it.
        OperationAskers askers = m_askers.askers();
        askers.textQuestion = [newName](QWidget *, const QString &, const QString &, const QString &) {
            return std::optional<QString>(newName);
        };
        LibraryWindow window(askers);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget *rows = window.foldersView->viewport();
        // In the menu's case "Gamma" is shown first, so that the right click on "Beta" has to
        // change the folder before it is renamed. Otherwise the folder being renamed is clicked
        // directly.
        QTest::mouseClick(rows, Qt::LeftButton, {}, folderRowCentre(window, root, fromMenu ? QStringLiteral("Gamma") : QStringLiteral("Beta")));
        if (fromMenu) {
            // Triggers the command from inside the menu, as a click would, so the renaming runs
            // while the menu is still open.
            window.menus->setMenuRunner([&](QMenu *menu, const QPoint &, bool) {
                for (QAction *action : menu->actions()) {
                    if (action->text() == QLatin1String("Rename folder"))
                        action->trigger();
                }
            });
            const QPoint beta = folderRowCentre(window, root, QStringLiteral("Beta"));
            QTest::mousePress(rows, Qt::RightButton, {}, beta);
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, beta, rows->mapToGlobal(beta));
            QApplication::sendEvent(rows, &menuEvent);
        } else {
            window.actions.renameFolderAction->trigger();
        }
        // The row is found by its new path and its name is compared, so the two columns have to
        // have been changed together.
        QCOMPARE(sqlite(root, QStringLiteral("SELECT name FROM folder WHERE path = '/%1'").arg(newName)), newName);
        // The row may have moved in the sorted tree: "Zeta" goes below "Gamma" and "Aardvark"
        // above "Alpha". The current row and the selection have to move with it and must not stay
        // at the old position.
        QCOMPARE(shownFolder(window, root), allNaming(newName));
        QCOMPARE(window.comicsModel->rowCount(), 1);
    }

    // After an organize run, started on the folder shown or from the menu of a right click, the
    // title, the tree and the comics name one folder again, also when the run took the folder
    // away (the tree then moves on to a neighbour).
    void organizeRunLeavesTitleTreeAndContentTogether_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("fromMenu");
        QTest::addColumn<QString>("command");
        // Renaming files leaves them in their folder. Organizing moves them elsewhere, and a
        // folder that loses its last comic goes away; this column tells the two outcomes apart.
        QTest::addColumn<bool>("folderStays");
        QTest::addRow("organize the first") << "Alpha" << false << "ORGANIZE_FILES_ACTION_ZL" << false;
        QTest::addRow("organize the last") << "Gamma" << false << "ORGANIZE_FILES_ACTION_ZL" << false;
        QTest::addRow("organize one below another") << "Inner" << false << "ORGANIZE_FILES_ACTION_ZL" << false;
        QTest::addRow("rename files, right click") << "Beta" << true << "RENAME_FILES_ACTION_ZL" << true;
        QTest::addRow("organize, right click") << "Inner" << true << "ORGANIZE_FILES_ACTION_ZL" << false;
    }

    void organizeRunLeavesTitleTreeAndContentTogether()
    {
        QFETCH(QString, folder);
        QFETCH(bool, fromMenu);
        QFETCH(QString, command);
        QFETCH(bool, folderStays);
        const QString root = registered(QStringLiteral("Organize"), { QStringLiteral("/Alpha/a.cbz"), QStringLiteral("/Beta/b.cbz"),
                                                                      QStringLiteral("/Gamma/c.cbz"), QStringLiteral("/Outer/Inner/d.cbz"),
                                                                      QStringLiteral("/Outer/e.cbz") });
        LibraryWindow window(m_askers.askers());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // "Inner" lies below "Outer" and has no place on screen until the tree is expanded. Its
        // row could not be clicked otherwise.
        window.foldersView->expandAll();
        QWidget *rows = window.foldersView->viewport();
        QAction *action = window.actions.action(command);
        QVERIFY(action);

        bool ran = false;
        // Works the dialog from within, because the command does not return before the dialog is
        // closed: it waits for the preview to allow a run, starts it, waits for the results and
        // accepts.
        const auto runTheDialog = [&] {
            auto *dialog = qobject_cast<OrganizeFilesDialog *>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            auto *run = dialog->findChild<QPushButton *>(QStringLiteral("runButton"));
            auto *pages = dialog->findChild<QStackedWidget *>(QStringLiteral("organizePages"));
            QTRY_VERIFY_WITH_TIMEOUT(run->isEnabled(), 60000);
            run->click();
            QTRY_COMPARE_WITH_TIMEOUT(pages->currentIndex(), int(OrganizeFilesDialog::ResultsPage), 60000);
            ran = true;
            dialog->accept();
        };
        // Started before the command is triggered. The dialog runs an event loop of its own, in
        // which the timer fires; after trigger() it would be too late, as that call returns only
        // when the dialog is closed.
        QTimer::singleShot(0, &window, runTheDialog);
        if (fromMenu) {
            QTest::mouseClick(rows, Qt::LeftButton, {}, folderRowCentre(window, root, QStringLiteral("Alpha")));
            // The menu has to offer the same action object as the window. Triggering it here runs
            // the dialog inside the menu's call.
            window.menus->setMenuRunner([action](QMenu *menu, const QPoint &, bool) {
                QVERIFY(menu->actions().contains(action));
                action->trigger();
            });
            const QPoint target = folderRowCentre(window, root, folder);
            QTest::mousePress(rows, Qt::RightButton, {}, target);
            QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, target, rows->mapToGlobal(target));
            QApplication::sendEvent(rows, &menuEvent);
        } else {
            QTest::mouseClick(rows, Qt::LeftButton, {}, folderRowCentre(window, root, folder));
            QCOMPARE(shownFolder(window, root), allNaming(folder));
            action->trigger();
        }
        // Without this a command that opened no dialog would pass in silence, since the checks
        // inside the timer's function would not have been reached.
        QVERIFY(ran);
        QCOMPARE(sqlite(root, QStringLiteral("SELECT count(*) FROM folder WHERE name = '%1'").arg(folder)),
                 QLatin1String(folderStays ? "1" : "0"));
        const QStringList shown = shownFolder(window, root);
        // Three outcomes are accepted. If the folder stayed, everything names it. If the window
        // went to the root, the title and the comics name the library and no row is selected; the
        // current row is left open by comparing it with itself. Otherwise everything has to name
        // whichever neighbour the comics come from.
        if (folderStays)
            QCOMPARE(shown, allNaming(folder));
        else if (shown.at(3) == window.currentLibraryName())
            QCOMPARE(shown, (QStringList { shown.at(3), shown.at(1), QString(), shown.at(3) }));
        else
            QCOMPARE(shown, allNaming(shown.at(3)));
    }

    // Deleting the folder shown leaves its parent shown, the library's root for a top-level
    // folder, with the tree marking it.
    void deletedFolderLeavesItsParentShown_data()
    {
        QTest::addColumn<QString>("folder");
        // An empty parent stands for the library's root, which is not a row of the tree and has no
        // folder name to compare.
        QTest::addColumn<QString>("parent");
        QTest::addRow("top level, first") << "Alpha" << "";
        QTest::addRow("top level, between") << "Beta" << "";
        QTest::addRow("below another") << "Inner" << "Outer";
    }

    void deletedFolderLeavesItsParentShown()
    {
        QFETCH(QString, folder);
        QFETCH(QString, parent);
        const QString root = registered(QStringLiteral("Deleting"), { QStringLiteral("/Alpha/a.cbz"), QStringLiteral("/Beta/b.cbz"),
                                                                      QStringLiteral("/Outer/Inner/d.cbz"), QStringLiteral("/Outer/e.cbz") });
        LibraryWindow window(m_askers.askers());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.foldersView->expandAll();
        // "Inner" is clicked in its own row, so the deletion starts from a folder whose parent is
        // another folder of the tree.
        QTest::mouseClick(window.foldersView->viewport(), Qt::LeftButton, {}, folderRowCentre(window, root, folder));
        QCOMPARE(shownFolder(window, root), allNaming(folder));
        QSignalSpy finished(window.folderManagementCoordinator, &FolderManagementCoordinator::folderDeletionFinished);
        m_askers.answers << QMessageBox::Yes;
        window.actions.deleteFolderAction->trigger();
        // The deletion runs in the background, and its signal comes when the window has dealt with
        // the result, so what is shown is compared without a further wait.
        QVERIFY(finished.wait(30000));
        QCOMPARE(sqlite(root, QStringLiteral("SELECT count(*) FROM folder WHERE name = '%1'").arg(folder)), QStringLiteral("0"));
        const QStringList shown = shownFolder(window, root);
        // At the root three of the four parts are checked. The current row is not, because the
        // view may keep one there without selecting it. The window's own answer to which folder is
        // current has to be an invalid index, which stands for the root.
        if (parent.isEmpty()) {
            QCOMPARE(shown.at(0), window.currentLibraryName());
            QCOMPARE(shown.at(2), QString());
            QCOMPARE(shown.at(3), window.currentLibraryName());
            QVERIFY(!window.getCurrentFolderIndex().isValid());
        } else {
            QCOMPARE(shown, allNaming(parent));
        }
    }

    // Commands that reload the comics shown keep a list shown as it was, under its name, rather
    // than falling back to a folder of the tree.
    void reloadsKeepTheListShown_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addRow("rescan the library for XML info") << "RESCAN_LIBRARY_XML_INFO_ACTION_ZL";
        QTest::addRow("assign numbers") << "ASIGN_ORDER_ACTION_ZL";
        QTest::addRow("remove every comic from the list") << "DELETE_COMICS_ACTION_ZL";
    }

    void reloadsKeepTheListShown()
    {
        QFETCH(QString, command);
        const QString root = registered(QStringLiteral("Lists"), { QStringLiteral("/Alpha/a.cbz"), QStringLiteral("/Alpha/b.cbz"),
                                                                   QStringLiteral("/Beta/c.cbz") });
        // Fills the favourites with a.cbz and b.cbz and leaves c.cbz out. The list then holds two
        // comics, while the folder clicked first holds one, so falling back to that folder shows
        // in the row count.
        LibraryFixtures::sqlite(libraryDatabaseFilePath(root),
                                QStringLiteral("INSERT INTO comic_default_reading_list (comic_id, default_reading_list_id, ordering) "
                                               "SELECT c.id, d.id, c.id FROM comic c, default_reading_list d "
                                               "WHERE d.name = 'Favorites' AND c.fileName <> 'c.cbz'"));
        // The number to start from, asked for by the command that assigns numbers: a.cbz gets 7
        // and b.cbz 8. This answer and the next one are queued for all rows, although a row uses
        // one of them at most.
        m_askers.files.intAnswers << 7;
        m_askers.answers << QMessageBox::Yes;
        const bool deletes = command.startsWith(QLatin1String("DELETE"));
        LibraryWindow window(m_askers.askers());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // A folder is chosen first so that the tree has a selected row. Showing the list has to
        // clear it, and the reload must not bring it back.
        QTest::mouseClick(window.foldersView->viewport(), Qt::LeftButton, {}, folderRowCentre(window, root, QStringLiteral("Beta")));
        QModelIndex favorites;
        // The list is found by its roles and not by its name, which may be translated. The item
        // has to be a special list and of the favourites' kind; the loop stops at the first match.
        for (int row = 0; row < window.listsModelProxy->rowCount() && !favorites.isValid(); ++row) {
            const QModelIndex index = window.listsModelProxy->index(row, 0);
            if (index.data(ReadingListModel::ListSpecialTypeRole).toInt() == ReadingListModel::FavoritesSpecialList
                && index.data(ReadingListModel::ListItemTypeRole).toInt() == ReadingListModel::SpecialList)
                favorites = index;
        }
        QVERIFY(favorites.isValid());
        QTest::mouseClick(window.listsView->viewport(), Qt::LeftButton, {}, window.listsView->visualRect(favorites).center());
        QCOMPARE(window.comicsModel->mode(), ComicModel::Favorites);
        QCOMPARE(window.comicsModel->rowCount(), 2);
        const QString name = favorites.data().toString();
        QCOMPARE(window.mainToolBar->currentFolderName(), name);
        // The commands for numbers and for deleting work on the selected comics, so the whole list
        // is selected.
        window.contentViewsManager->currentComicsView()->selectAll();

        QAction *action = window.actions.action(command);
        QVERIFY(action);
        QVERIFY(action->isEnabled());
        // Set up before the command because the scan for XML information runs in the background.
        // The other two commands do not use this signal.
        QSignalSpy scanned(window.libraryManagementCoordinator, &LibraryManagementCoordinator::xmlScanFinished);
        action->trigger();
        if (command.startsWith(QLatin1String("RESCAN")))
            QVERIFY(scanned.wait(60000));
        else if (deletes) // from the list only
            QTRY_COMPARE_WITH_TIMEOUT(sqlite(root, QStringLiteral("SELECT count(*) FROM comic_default_reading_list")),
                                      QStringLiteral("0"), 30000);
        else
            QCOMPARE(sqlite(root, QStringLiteral("SELECT group_concat(ci.number) FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id "
                                                 "WHERE c.fileName <> 'c.cbz' ORDER BY c.id")),
                     QStringLiteral("7,8"));
        // Deleting from a list removes the links and leaves the list itself shown, now with no
        // comics. The other commands reload the same two comics.
        QTRY_COMPARE(window.comicsModel->rowCount(), deletes ? 0 : 2);
        QCOMPARE(window.comicsModel->mode(), ComicModel::Favorites);
        QCOMPARE(window.mainToolBar->currentFolderName(), name);
        // The title, the mode of the model and the selected row have to agree on the list, and the
        // tree must have no selection, so that just one place in the window is marked as shown.
        QCOMPARE(window.listsView->selectionModel()->selectedRows(), QModelIndexList { favorites });
        QVERIFY(window.foldersView->selectionModel()->selectedRows().isEmpty());
    }

    // Both folder update commands scan the current folder again and find a comic added on disk.
    void folderUpdatesFindNewComics_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addRow("update current folder") << "UPDATE_CURRENT_FOLDER_ACTION_ZL";
        QTest::addRow("update folder") << "Update folder";
    }

    void folderUpdatesFindNewComics()
    {
        QFETCH(QString, action);
        const QString root = registered(QStringLiteral("Updates"), { QStringLiteral("/Saga/a.cbz") });
        const qulonglong sagaId = sqlite(root, QStringLiteral("SELECT id FROM folder WHERE name = 'Saga'")).toULongLong();
        LibraryWindow window(m_askers.askers());
        showSaga(window, root);
        // Made after the window has loaded the library and shown the folder, so the comic can come
        // in only through the update.
        QVERIFY(ScannedLibrary::makeComic(root + QStringLiteral("/Saga/new one.cbz"), 2, ScannedLibrary::nextSeed()));
        QSignalSpy updated(window.libraryManagementCoordinator, &LibraryManagementCoordinator::folderUpdateFinished);
        // A value ending in "_ZL" is an identifier and is looked up. The other row stands for the
        // window's own folder command, which is taken directly from its member.
        QAction *command = action.endsWith(QLatin1String("_ZL")) ? window.actions.action(action) : window.actions.updateFolderAction;
        QVERIFY(command);
        QVERIFY(command->isEnabled());
        command->trigger();
        QVERIFY(updated.wait(120000));
        // The signal carries the folder's id, so this shows that the update was limited to the
        // current folder and did not take the library as a whole.
        QCOMPARE(updated.first().first().toULongLong(), sagaId);
        QCOMPARE(sqlite(root, QStringLiteral("SELECT path FROM comic ORDER BY path")),
                 QStringLiteral("/Saga/a.cbz\n/Saga/new one.cbz"));
        // The database is complete before the view is. The folder is still shown, so its model has
        // to take up the second comic without a click.
        QTRY_COMPARE_WITH_TIMEOUT(window.comicsModel->rowCount(), 2, 30000);
    }
};

// Creates the application with support for widgets and runs the class's private slots as tests.
// The class is declared in a source file, so the generated file has to be included at the end for
// its signals and slots to be known.
QTEST_MAIN(TestLibraryWindowWiring)
#include "tst_librarywindowwiring.moc"
