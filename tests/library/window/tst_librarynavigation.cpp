// The library window over real libraries made by the real scanner, under a virtual X server (the
// comics views are QML and GL): the first library in name order loads, folders and lists are
// shown, back and forward bring back the source with its current comic, and pictures of a folder
// in each comics view are taken in the light and dark themes. Any QML warning fails a test.
#include "librarywindow.h"

#include "models/comicmodel.h"
#include "models/foldermodel.h"
#include "models/foldermodelproxy.h"
#include "models/readinglistmodel.h"
#include "viewstestsupport.h"
#include "windowtestsupport.h"
#include "views/classiccomicsview.h"
#include "views/comicflowwidget.h"
#include "views/comicsview.h"
#include "zimbrelcomicflow3d.h"
#include "views/gridcomicsview.h"
#include "views/zimbrelcontentviewsmanager.h"
#include "librarywindowmenus.h"
#include "whatsnewdialog.h"
#include "zimbrelfoldersview.h"
#include "zimbrelhistorycontroller.h"
#include "zimbrelmaintoolbar.h"
#include "zimbrelsearchlineedit.h"
#include "zimbrelsidebar.h"
#include "zimbrelnavigationcontroller.h"
#include "zimbrelreadinglistsview.h"
#include "zimbrelversion.h"
#include "zimbrellibrarylistwidget.h"
#include "views/gridcontentmodel.h"
#include "libraryfixtures.h"
#include "comicfixtures.h"
#include "foldermanagementcoordinator.h"
#include "importwidget.h"
#include "librarymanagementcoordinator.h"
#include "models/folderitem.h"
#include "librariesupdatecoordinator.h"
#include "operationaskers.h"
#include "zimbrellibraries.h"

#include <QScopeGuard>
#include <QLabel>
#include <QScreen>
#include <QSemaphore>
#include <QToolBar>

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QQuickWidget>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>

namespace {


// The folder row of `path` in the folder tree, as an index of the tree's own model.
QModelIndex treeIndex(LibraryWindow &window, const QString &path)
{
    // The walk runs in the source model, because folderPathForIndex is asked about that model's
    // indexes, and only the hit goes through the proxy. What comes back is therefore an index the
    // tree view can take directly; a caller that needs the source index has to map it back with
    // mapToSource.
    FolderModel *model = window.foldersModel;
    QModelIndex found;
    // A std::function rather than auto, so that the lambda can call itself by name. It captures by
    // reference, and found is shared by every level of the recursion.
    std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
        // The check on found is part of the loop condition, so one hit ends the loops of all open
        // levels. The walk(index) call made right after a hit returns at once for the same reason,
        // and found is not overwritten.
        for (int row = 0; row < model->rowCount(parent) && !found.isValid(); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            if (FolderModel::folderPathForIndex(index) == path)
                found = index;
            walk(index);
        }
    };
    walk(QModelIndex());
    // A path that is not in the tree leaves found invalid, and the result is then an invalid
    // index, which in this window stands for the root. Tests where that could pass unnoticed check
    // isValid() first.
    return window.foldersModelProxy->mapFromSource(found);
}

// Finds a built-in list, such as the favourites, by its type among the top-level rows of the lists
// proxy; the result fits listsView directly. An invalid index means that there is no such row.
QModelIndex specialList(LibraryWindow &window, int type)
{
    QAbstractItemModel *model = window.listsModelProxy;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        // The kind of row is checked before the special type: a row with no special type would
        // read as 0 through toInt(), and could then match a type whose value is 0.
        if (index.data(ReadingListModel::ListItemTypeRole).toInt() == ReadingListModel::SpecialList
            && index.data(ReadingListModel::ListSpecialTypeRole).toInt() == type)
            return index;
    }
    return {};
}

// The file names in the comics model in plain string order, so that a comparison does not depend
// on the model's own sorting. Expected lists must be written in that order: "issue 1.cbz", "issue
// 10.cbz", "issue 2.cbz", since '.' sorts before '0' and '1' before '2'.
QStringList shownFileNames(ComicModel *model)
{
    QStringList names;
    for (int row = 0; row < model->rowCount(); ++row)
        names << model->index(row, ComicModel::FileName).data().toString();
    names.sort();
    return names;
}

// The file in which the kind of comics view is kept between windows. A test that wants a certain
// kind writes it here before it makes its window.
QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ZimbrelLibrary.ini");
}

}

// Each test makes a window of its own, but the two libraries and their registration are shared by
// the whole run. What a test writes into the shared database stays for the tests after it, so
// tests that delete folders or need another tree build a library of their own and unregister it
// through a scope guard.
class TestLibraryNavigation : public QObject
{
    Q_OBJECT

private:
    // Null until initTestCase has built them. They own the library folders that stay registered
    // during the run, so they have to live as long as the test object.
    std::unique_ptr<ViewsTest::Library> m_library;
    std::unique_ptr<ViewsTest::Library> m_other;

private slots:
    void initTestCase()
    {
        // Stored before any window is made, so that a start does not look like the first one after
        // an upgrade, with news to show.
        QSettings(whatsNewSettingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("LAST_VERSION_INSTALLED"), Zimbrel::version());
        useBuiltinTheme(QStringLiteral("builtin_light"));
        // The tree covers the cases the tests need: a root with one comic of its own, a folder of
        // comics (/DC), and a folder that holds only a folder (/Marvel). The database then has
        // three folders besides the root, and six comics. The names 1, 2 and 10 differ between
        // number order and string order.
        m_library = std::make_unique<ViewsTest::Library>();
        QString error;
        QVERIFY2(m_library->build({ QStringLiteral("/Marvel/Spider-Man/issue 1.cbz"), QStringLiteral("/Marvel/Spider-Man/issue 2.cbz"),
                                    QStringLiteral("/Marvel/Spider-Man/issue 10.cbz"), QStringLiteral("/DC/batman.cbz"),
                                    QStringLiteral("/DC/superman.cbz"), QStringLiteral("/loose.cbz") },
                                  &error),
                 qPrintable(error));
        m_other = std::make_unique<ViewsTest::Library>();
        QVERIFY2(m_other->build({ QStringLiteral("/other.cbz") }, &error), qPrintable(error));
        // Registered out of name order: "Comics" sorts before "Zed".
        LibraryFixtures::registerLibrary(QStringLiteral("Zed"), m_other->root());
        LibraryFixtures::registerLibrary(QStringLiteral("Comics"), m_library->root());
    }

    // Qt Test calls this before each test and each data row. Without the saved kind a window
    // starts in kind 0, the classic view, so a kind chosen by one test does not carry over to the
    // next. Rows that need another kind save it after this has run.
    void init() { QSettings(settingsFile(), QSettings::IniFormat).remove(QStringLiteral("libraryConfig/COMICS_VIEW_STATUS")); }

    void firstLibraryLoadsItsRoot()
    {
        LibraryWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Checked without waiting: the first library is expected to be loaded by the time the
        // window is exposed, and not at some later turn of the event loop.
        QCOMPARE(window.currentLibraryName(), QStringLiteral("Comics"));
        QVERIFY(window.libraryModelsAttached());
        QCOMPARE(window.foldersModel->libraryDataPath(), m_library->dataPath());
        // The root's folders, as the database has them.
        QCOMPARE(window.foldersModel->rowCount(),
                 m_library->sql(QStringLiteral("SELECT COUNT(*) FROM folder WHERE parentId = 1 AND id <> 1")).toInt());
        // A folder's source is its own comics, not those of its sub-folders: of the six comics in
        // the library only the root's one is listed.
        QCOMPARE(shownFileNames(window.comicsModel), QStringList { QStringLiteral("loose.cbz") });
        QVERIFY(window.contentViewsManager->grid()->rootFolder());
        QVERIFY(window.listsModel->rowCount() > 0);
        QVERIFY(window.actions.updateLibraryAction->isEnabled());
        QVERIFY(window.actions.setRootIndexAction->isEnabled());
        // The root is the first entry of the history, so there is nothing before it to go back to.
        QVERIFY(!window.actions.backAction->isEnabled());
        VERIFY_NO_QML_WARNINGS();
    }

    // The grid's information panel at the library's root gives the counts the database holds,
    // a count of none read included.
    void libraryPanelShowsTheCounts()
    {
        LibraryWindow window;
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ZimbrelContentViewsManager *views = window.contentViewsManager;
        GridComicsView *grid = views->grid();
        // The toggle steps through three kinds, so the grid is reached in at most two steps from
        // any of them, and the bound ends the loop if it never is.
        for (int i = 0; i < 3 && views->currentComicsView() != grid; ++i) {
            const int before = views->comicsViewKind();
            window.actions.toggleComicsViewAction->trigger();
            // A change of kind is not finished when the action returns. The second condition waits
            // until the stack shows the new view, as another toggle or a look into the view before
            // that would meet the page in between.
            QTRY_VERIFY(views->comicsViewKind() != before
                        && views->stack()->currentWidget() == static_cast<QWidget *>(views->currentComicsView()));
        }
        QCOMPARE(views->currentComicsView(), grid);
        grid->showInfoAction()->setChecked(true);
        QVERIFY(grid->rootFolder());

        // The expected counts are read from the database rather than written here: 3 folders
        // without the root, 6 comics and 0 read for the shared library.
        const QList<std::pair<QString, QString>> rows {
            { QStringLiteral("Number of folders"), m_library->sql(QStringLiteral("SELECT count(*) FROM folder WHERE id <> 1")) },
            { QStringLiteral("Number of comics"), m_library->sql(QStringLiteral("SELECT count(*) FROM comic")) },
            { QStringLiteral("Number of read comics"),
              m_library->sql(QStringLiteral("SELECT count(*) FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id WHERE ci.read = 1")) },
        };
        // Guards the case this test is about. If an earlier test marked a comic as read, the
        // panel's zero would no longer be covered, and this check says so.
        QCOMPARE(rows.last().second, QStringLiteral("0"));
        // Found by its QML object name, so it is null if that name changes in the QML file; hence
        // the check before it is used.
        QQuickItem *info = grid->quickWidget()->rootObject()->findChild<QQuickItem *>(QStringLiteral("infoContainer"));
        QVERIFY(info);
        // The texts are QML bindings that may be filled after the window is exposed, so each row
        // is tried again until it matches.
        for (const auto &[label, count] : rows)
            QTRY_COMPARE(ViewsTest::infoTableValue(info, label), count);
        QVERIFY(ViewsTest::textItem(info, m_library->root()));
        VERIFY_NO_QML_WARNINGS();
    }

    // After the views let go of the library (maintenance, a library opened for management only),
    // its data coming back shows the root once: attaching the tree does not load it as well.
    void reattachedLibraryLoadsItsRootOnce()
    {
        LibraryWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Taking the models from both views is what libraryModelsAttached() is expected to notice;
        // the models themselves keep their contents.
        window.foldersView->setModel(nullptr);
        window.listsView->setModel(nullptr);
        QVERIFY(!window.libraryModelsAttached());

        // Made after the window has loaded, so that the resets of the start are not counted. A
        // reset is how a newly loaded source shows itself in the comics model.
        QSignalSpy resets(window.comicsModel, &QAbstractItemModel::modelReset);
        window.libraryReady(m_library->dataPath(), false);
        // Exactly one, and already when the call returns. A count of 2 would mean that attaching
        // the tree moved its current row and loaded the root, and that the root was then loaded
        // once more.
        QCOMPARE(resets.size(), 1);
        QVERIFY(window.libraryModelsAttached());
        QCOMPARE(shownFileNames(window.comicsModel), QStringList { QStringLiteral("loose.cbz") });
        QVERIFY(window.contentViewsManager->grid()->rootFolder());
        // The root has no row in the tree, so "at the root" is expressed by an invalid current
        // folder index.
        QVERIFY(!window.getCurrentFolderIndex().isValid());
        QVERIFY(!window.actions.backAction->isEnabled());
        VERIFY_NO_QML_WARNINGS();
    }

    // Walks the history through a folder and a list. It holds the root, Spider-Man and Favorites;
    // one step back and one forward move within it, and a new folder chosen after going back
    // replaces what lay ahead.
    void folderListBackAndForward()
    {
        LibraryWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QModelIndex spiderMan = treeIndex(window, QStringLiteral("/Marvel/Spider-Man"));
        QVERIFY(spiderMan.isValid());
        // For a folder, making its row current is enough to load it; the checks below follow
        // without waiting. Lists behave differently, as seen further down.
        window.foldersView->setCurrentIndex(spiderMan);
        QCOMPARE(shownFileNames(window.comicsModel), (QStringList { "issue 1.cbz", "issue 10.cbz", "issue 2.cbz" }));
        QCOMPARE(window.comicsModel->sourceId(), m_library->folderId(QStringLiteral("/Marvel/Spider-Man")));
        QVERIFY(window.actions.backAction->isEnabled());
        QVERIFY(window.actions.openComicAction->isEnabled() || window.actions.selectAllComicsAction->isEnabled());
        QCOMPARE(window.mainToolBar->currentFolderName(), QStringLiteral("Spider-Man"));

        // A current comic in the folder, then a list.
        ComicsView *view = window.contentViewsManager->currentComicsView();
        // Not the first comic of the folder by name, so finding it current again after Back shows
        // that it was remembered, and not just that a view starts on its first comic.
        const QModelIndex second = window.comicsModel->indexForComicId(m_library->comicId(QStringLiteral("issue 2.cbz")));
        QVERIFY(second.isValid());
        view->setCurrentIndex(second);
        const QModelIndex favorites = specialList(window, ReadingListModel::FavoritesSpecialList);
        QVERIFY(favorites.isValid());
        window.listsView->setCurrentIndex(favorites);
        // Choosing the list's row is one thing and showing the list another: the controller is
        // called explicitly to load it and to add it to the history.
        window.navigationController->selectedList(favorites);
        QCOMPARE(window.comicsModel->mode(), ComicModel::Favorites);
        // No comic has been made a favourite, so the list is empty. The mode is what tells it
        // apart from a folder without comics.
        QCOMPARE(window.comicsModel->rowCount(), 0);

        window.actions.backAction->trigger();
        QCOMPARE(window.comicsModel->mode(), ComicModel::Folder);
        QCOMPARE(window.comicsModel->sourceId(), m_library->folderId(QStringLiteral("/Marvel/Spider-Man")));
        // Back also moves the tree's current row to the folder. That change must not count as a
        // new visit, or the way forward checked below would be lost.
        QCOMPARE(window.foldersView->currentIndex(), spiderMan);
        QCOMPARE(window.contentViewsManager->currentComicsView()->currentIndex().data(ComicModel::IdRole).toULongLong(),
                 m_library->comicId(QStringLiteral("issue 2.cbz")));
        QVERIFY(window.actions.forwardAction->isEnabled());

        window.actions.forwardAction->trigger();
        QCOMPARE(window.comicsModel->mode(), ComicModel::Favorites);
        QVERIFY(!window.actions.forwardAction->isEnabled());

        // A new source after going back drops the way forward.
        window.actions.backAction->trigger();
        const QModelIndex dc = treeIndex(window, QStringLiteral("/DC"));
        window.foldersView->setCurrentIndex(dc);
        QCOMPARE(shownFileNames(window.comicsModel), (QStringList { "batman.cbz", "superman.cbz" }));
        QVERIFY(!window.actions.forwardAction->isEnabled());
        // The root, Spider-Man and DC. Favorites was the third entry until Back left it ahead; DC
        // took its place, so the size is 3 and not 4.
        QCOMPARE(window.historyController->history().size(), 3);

        // A folder with only folders shows them in the grid, without comic actions.
        window.foldersView->setCurrentIndex(treeIndex(window, QStringLiteral("/Marvel")));
        QCOMPARE(window.comicsModel->rowCount(), 0);
        // The comics view in use does not matter here: with no comics to show, the stack changes
        // to the grid, which has the folder tiles.
        QCOMPARE(window.contentViewsManager->stack()->currentWidget(), window.contentViewsManager->grid());
        QVERIFY(!window.actions.openComicAction->isEnabled());
        VERIFY_NO_QML_WARNINGS();
    }

    // Back and forward after a source went: a folder removed on disk and then dropped by a
    // real background update, a folder deleted from the tree, a reading list deleted. The
    // steps skip what is gone and never touch the rows the models deleted.
    void historySkipsSourcesThatAreGone_data()
    {
        // The value picks the branch in the test, and each way leads to a source that is in the
        // history but no longer exists.
        QTest::addColumn<QString>("how");
        QTest::addRow("folder removed on disk, then updated") << "disk";
        QTest::addRow("folder deleted from the tree") << "delete";
        QTest::addRow("reading list deleted") << "list";
        QTest::addRow("library removed") << "library";
    }

    void historySkipsSourcesThatAreGone()
    {
        QFETCH(QString, how);
        // A library of its own, as the test deletes folders, lists and even the registration; the
        // shared one has to stay whole for the other tests.
        ViewsTest::Library scratch;
        QString error;
        // /Gone has a sub-folder with a comic, so that its removal has to take rows below it as
        // well. /Kept gives the history an entry that must survive.
        QVERIFY2(scratch.build({ QStringLiteral("/Gone/g 1.cbz"), QStringLiteral("/Gone/Inner/g 2.cbz"),
                                 QStringLiteral("/Kept/k 1.cbz"), QStringLiteral("/Kept/k 2.cbz") },
                               &error),
                 qPrintable(error));
        const QString name = QStringLiteral("Scratch");
        LibraryFixtures::registerLibrary(name, scratch.root());
        // Runs however the test ends, since a failed check returns early; an entry left behind
        // would stay in the list of libraries of later tests. The list is loaded afresh because
        // the window may have changed the saved one. Being declared before the window and after
        // the library, it runs once the window is gone and while the library folder still exists.
        const auto unregister = qScopeGuard([&name] {
            ZimbrelLibraries libraries;
            libraries.load();
            libraries.remove(name);
            libraries.save();
        });
        // Answers in place of the dialogs: confirmations get Yes, and the name asked for a new
        // reading list is "Later". A real modal dialog would wait for a user and block the test.
        // They have to be set before the window is made, as it receives them in its constructor.
        OperationAskers askers;
        askers.question = [](QWidget *, QMessageBox::Icon, const QString &, const QString &, OperationAskers::Buttons,
                             OperationAskers::Button, const QString &) { return QMessageBox::Yes; };
        askers.textQuestion = [](QWidget *, const QString &, const QString &, const QString &) -> std::optional<QString> {
            return QStringLiteral("Later");
        };
        LibraryWindow window(askers);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // "Comics" comes first in name order, so the window starts there and has to be moved to
        // "Scratch" by hand. The library is loaded some time after the selection, hence the wait
        // for its data path.
        window.librarySelector->setCurrentIndex(window.librarySelector->findText(name));
        QTRY_COMPARE(window.foldersModel->libraryDataPath(), scratch.dataPath());

        // Read while the folder is still in the database; after the deletion there is no row to
        // ask.
        const qulonglong goneFolder = scratch.folderId(QStringLiteral("/Gone"));
        const qulonglong keptFolder = scratch.folderId(QStringLiteral("/Kept"));
        // What the comics area shows: the kind of source and its id.
        const auto shown = [&window] { return std::make_pair(int(window.comicsModel->mode()), window.comicsModel->sourceId()); };
        const auto folderShown = [](qulonglong id) { return std::make_pair(int(ComicModel::Folder), id); };
        const auto kept = folderShown(keptFolder);
        // The kind is kept with the id because folders and reading lists have their own tables, so
        // a list and a folder can have the same number. An id alone could report the gone source
        // as visited when it was the other one.
        std::pair<int, qulonglong> gone;

        if (how == QLatin1String("list")) {
            QVERIFY(window.actions.addReadingListAction->isEnabled());
            window.actions.addReadingListAction->trigger();
            QModelIndex later;
            // The macro evaluates its expression again on each try, so the lambda searches the
            // list anew every time, and the assignment leaves the row it found in later. Its text
            // is the name given by the answer above.
            QTRY_VERIFY((later = [&] {
                for (int row = 0; row < window.listsModelProxy->rowCount(); ++row) {
                    const QModelIndex index = window.listsModelProxy->index(row, 0);
                    if (index.data().toString() == QLatin1String("Later"))
                        return index;
                }
                return QModelIndex();
            }()).isValid());
            window.listsView->setCurrentIndex(later);
            window.navigationController->selectedList(later);
            QCOMPARE(window.comicsModel->mode(), ComicModel::ReadingList);
            gone = shown();
            // The list is left before it is deleted, so it lies behind in the history and is not
            // the source on show.
            window.foldersView->setCurrentIndex(treeIndex(window, QStringLiteral("/Kept")));
            QCOMPARE(shown(), kept);
            // The list chosen again in its tree, without showing it, and deleted.
            window.listsView->selectionModel()->setCurrentIndex(window.listsModelProxy->index(later.row(), 0),
                                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            QVERIFY(window.actions.deleteReadingListAction->isEnabled());
            window.actions.deleteReadingListAction->trigger();
            // The list is gone from the database too, so nothing could load it again by its id.
            QVERIFY(scratch.sql(QStringLiteral("SELECT count(*) FROM reading_list WHERE name = 'Later'")) == QLatin1String("0"));
        } else {
            // Gives the history the root, /Gone and /Kept in that order, so that Back from /Kept
            // meets the missing folder first.
            window.foldersView->setCurrentIndex(treeIndex(window, QStringLiteral("/Gone")));
            gone = shown();
            QCOMPARE(gone, folderShown(goneFolder));
            window.foldersView->setCurrentIndex(treeIndex(window, QStringLiteral("/Kept")));
            QCOMPARE(shown(), kept);
            if (how == QLatin1String("library")) {
                // Another library takes its place, with a history of its own.
                window.libraryManagementCoordinator->deleteCurrentLibrary(true);
                // After the removal the window goes to the library that is first in name order,
                // and it loads that one later, not within the call.
                QTRY_COMPARE(window.currentLibraryName(), QStringLiteral("Comics"));
                QTRY_COMPARE(window.foldersModel->libraryDataPath(), m_library->dataPath());
                QVERIFY(!window.actions.backAction->isEnabled());
                QVERIFY(!window.actions.forwardAction->isEnabled());
                // The single entry is the new library's root. Entries of the removed library would
                // carry ids that mean other folders, or none, in this database.
                QCOMPARE(window.historyController->history().size(), 1);
                // Called directly because both actions are disabled and would not fire. With one
                // entry in the history neither call may change what is shown.
                window.navigationController->backward();
                window.navigationController->forward();
                QCOMPARE(shownFileNames(window.comicsModel), QStringList { QStringLiteral("loose.cbz") });
                VERIFY_NO_QML_WARNINGS();
                // The rest of the test walks the history of "Scratch", which this case no longer
                // has.
                return;
            }
            if (how == QLatin1String("disk")) {
                // Removed behind the window's back: the models and the database still know the
                // folder until the update finds it missing.
                QVERIFY(QDir(scratch.root() + QStringLiteral("/Gone")).removeRecursively());
                // The spy is made before the update starts, so its end cannot be missed. The
                // update works in the background, which leaves the models to react to rows that
                // vanish while the window is in use.
                QSignalSpy ended(window.updateCoordinator, &LibrariesUpdateCoordinator::updateEnded);
                window.updateCoordinator->updateSingleLibrary(int(window.currentLibraryId()));
                QVERIFY(ended.wait(60000));
            } else {
                // Shown again, then deleted with the tree's command.
                window.foldersView->setCurrentIndex(treeIndex(window, QStringLiteral("/Gone")));
                QCOMPARE(shown(), gone);
                // Here too the spy comes first. The folder on show is the one deleted, and it is
                // in the history twice: the root, /Gone, /Kept, /Gone.
                QSignalSpy deleted(window.folderManagementCoordinator, &FolderManagementCoordinator::folderDeletionFinished);
                QVERIFY(window.actions.deleteFolderAction->isEnabled());
                window.actions.deleteFolderAction->trigger();
                QVERIFY(deleted.wait(60000));
                // The command deletes the files as well as the rows, unlike the removal of a
                // library from the list.
                QVERIFY(!QFileInfo::exists(scratch.root() + QStringLiteral("/Gone")));
            }
            // The pattern also covers /Gone/Inner, so a sub-folder left without its parent would
            // fail here.
            QTRY_COMPARE(scratch.sql(QStringLiteral("SELECT count(*) FROM folder WHERE path LIKE '/Gone%'")), QStringLiteral("0"));
            QVERIFY(!window.foldersModel->indexForFolderId(goneFolder).isValid());
        }

        // Back to the start: the gone source never shows again, and the last step lands on
        // the root.
        QList<std::pair<int, qulonglong>> visited;
        // More steps than the history can hold in any of these cases. The bound keeps a Back that
        // never switches itself off from looping for ever, and the check after the loop then
        // fails.
        for (int step = 0; step < 8 && window.actions.backAction->isEnabled(); ++step) {
            window.actions.backAction->trigger();
            visited << shown();
        }
        QVERIFY(!window.actions.backAction->isEnabled());
        QVERIFY(!visited.contains(gone));
        // The root is an ordinary folder row with the id 1 in the database, although the tree has
        // no row for it.
        QCOMPARE(visited.last(), folderShown(1));
        QVERIFY(!window.getCurrentFolderIndex().isValid());
        // At the root the tool bar has no folder to name and shows the library's name.
        QCOMPARE(window.mainToolBar->currentFolderName(), name);
        // Forward again passes the kept folder and skips the gone source.
        QList<std::pair<int, qulonglong>> ahead;
        // The same bound in the other direction. Forward has to step over the missing entry and
        // not stop in front of it, or /Kept would never be reached.
        for (int step = 0; step < 8 && window.actions.forwardAction->isEnabled(); ++step) {
            window.actions.forwardAction->trigger();
            ahead << shown();
        }
        QVERIFY(ahead.contains(kept));
        QVERIFY(!ahead.contains(gone));
        VERIFY_NO_QML_WARNINGS();
    }

    // The comic commands are on the comics tool bar, inside the view that shows the comics,
    // from the first view on: the root holds a comic. A folder of folders hides them; a
    // search from there shows them again with its results, and clearing it hides them.
    void comicsToolBarInEachView_data()
    {
        // The numbers are those of comicsViewKind() and of the saved setting, so a row can be
        // written to the settings as it is.
        QTest::addColumn<int>("kind");
        QTest::addRow("classic") << 0;
        QTest::addRow("grid") << 1;
        QTest::addRow("information") << 2;
    }

    void comicsToolBarInEachView()
    {
        QFETCH(int, kind);
        // After init() has cleared the setting and before the window reads it; written later it
        // would not change the view of this window.
        QSettings(settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("libraryConfig/COMICS_VIEW_STATUS"), kind);
        LibraryWindow window;
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ZimbrelContentViewsManager *views = window.contentViewsManager;
        QCOMPARE(views->comicsViewKind(), kind);
        ComicsView *view = views->currentComicsView();
        QCOMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(view));
        // The cast is needed for widgetForAction(), which QToolBar has and QWidget does not.
        auto *bar = qobject_cast<QToolBar *>(window.comicsToolBar());
        QVERIFY(bar);
        // Having the action on the bar is not enough: its button must exist and be visible, which
        // for a widget also requires that all its parents are shown. The bar is one widget that
        // moves between the views, so it is also checked to be inside the current one.
        const auto entriesShown = [&] {
            for (QAction *action : std::as_const(window.comicsToolBarActions)) {
                QWidget *button = bar->widgetForAction(action);
                if (!bar->actions().contains(action) || !button || !button->isVisible())
                    return false;
            }
            return view->isAncestorOf(bar) && bar->isVisible();
        };
        // Hidden means that the actions are taken off the bar, not that they are disabled or that
        // the bar itself is invisible. One action left behind is a failure.
        const auto entriesHidden = [&] {
            for (QAction *action : std::as_const(window.comicsToolBarActions)) {
                if (bar->actions().contains(action))
                    return false;
            }
            return true;
        };
        QCOMPARE(shownFileNames(window.comicsModel), QStringList { QStringLiteral("loose.cbz") });
        // The buttons can become visible a little after the window is exposed, so this is tried
        // again; the state of the actions below is settled by then.
        QTRY_VERIFY(entriesShown());
        QVERIFY(window.actions.openComicAction->isEnabled());
        QVERIFY(window.actions.deleteComicsAction->isEnabled());

        window.foldersView->setCurrentIndex(treeIndex(window, QStringLiteral("/Marvel")));
        QCOMPARE(window.comicsModel->rowCount(), 0);
        // No waiting here: the commands have to leave the bar in the same step that loads a folder
        // without comics.
        QVERIFY(entriesHidden());

        // Typed from /Marvel, which has no comics of its own, while the matches are the three
        // "issue" files one level below. Results therefore have to bring back both the comics view
        // and its commands.
        QTest::keyClicks(window.searchEdit, QStringLiteral("issue"));
        QTRY_COMPARE_WITH_TIMEOUT(shownFileNames(window.comicsModel).size(), 3, 20000);
        // The folder of folders had put the grid in front; the results have to return to the view
        // of this row's kind, not stay in the grid.
        QTRY_COMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(view));
        QTRY_VERIFY(entriesShown());
        QVERIFY(window.actions.openComicAction->isEnabled());
        QVERIFY(window.actions.setAsReadAction->isEnabled());

        window.searchEdit->clear();
        // Clearing the search returns to /Marvel, whose own count is 0. The search has its own
        // pace, which is why both directions wait for the model and not for a signal.
        QTRY_COMPARE_WITH_TIMEOUT(window.comicsModel->rowCount(), 0, 20000);
        QTRY_VERIFY(entriesHidden());
        VERIFY_NO_QML_WARNINGS();
    }

    // A real background update of the library, held at its start: while it runs, a folder of
    // comics shows them with the commands on the tool bar but switched off, also after the
    // view is changed; once it ends they are on.
    void comicCommandsWaitForABackgroundUpdate()
    {
        LibraryWindow window;
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Two semaphores make the moment certain: the job signals that it has begun, then sleeps
        // until the test lets it go. Without them a small library could be updated before the
        // first check.
        QSemaphore jobStarted;
        QSemaphore jobMayRun;
        window.updateCoordinator->setJobHook([&](QThread *) {
            jobStarted.release();
            jobMayRun.acquire();
        });
        // A failed check must not leave the job waiting for ever.
        const auto releaseJob = qScopeGuard([&jobMayRun] { jobMayRun.release(); });
        QSignalSpy ended(window.updateCoordinator, &LibrariesUpdateCoordinator::updateEnded);
        // The result is compared with Started because the update may also be refused, and the wait
        // for the job below would then run out without a clear reason.
        QCOMPARE(window.updateCoordinator->updateSingleLibrary(int(window.currentLibraryId())),
                 LibrariesUpdateCoordinator::Started);
        // One permit means that the job is inside the hook and about to block or blocked, so the
        // update is certain to be running for the checks that follow.
        QTRY_COMPARE_WITH_TIMEOUT(jobStarted.available(), 1, 30000);
        QVERIFY(window.updateCoordinator->isUpdating());

        window.foldersView->setCurrentIndex(treeIndex(window, QStringLiteral("/DC")));
        QCOMPARE(shownFileNames(window.comicsModel), (QStringList { "batman.cbz", "superman.cbz" }));
        // Being on the bar and being enabled are separate things: the folder's comics put the
        // command on the bar, and the running update keeps it off.
        QVERIFY(window.comicsToolBarWidget->actions().contains(window.actions.openComicAction));
        QVERIFY(!window.actions.openComicAction->isEnabled());
        QVERIFY(!window.actions.deleteComicsAction->isEnabled());
        ZimbrelContentViewsManager *views = window.contentViewsManager;
        const int before = views->comicsViewKind();
        window.actions.toggleComicsViewAction->trigger();
        QTRY_VERIFY(views->comicsViewKind() != before
                    && views->stack()->currentWidget() == static_cast<QWidget *>(views->currentComicsView()));
        // A change of view sets the commands up again for the new view; that must not switch them
        // on while the update still runs.
        QVERIFY(!window.actions.openComicAction->isEnabled());

        // The guard releases once more at the end of the test. That only adds a permit nobody
        // takes, so the two do not disturb each other.
        jobMayRun.release();
        // The signal may have come already, and wait() looks only for a new one, so the count is
        // checked first. A wait alone could then run for the full minute and fail.
        QVERIFY(ended.size() > 0 || ended.wait(60000));
        QVERIFY(!window.updateCoordinator->isUpdating());
        // The end of the update and the return of the commands need not fall in the same step, so
        // the first command is waited for. The folder and its comics have to be the same as
        // before.
        QTRY_VERIFY(window.actions.openComicAction->isEnabled());
        QVERIFY(window.actions.deleteComicsAction->isEnabled());
        QVERIFY(window.comicsToolBarWidget->actions().contains(window.actions.openComicAction));
        QCOMPARE(shownFileNames(window.comicsModel), (QStringList { "batman.cbz", "superman.cbz" }));
        VERIFY_NO_QML_WARNINGS();
    }

    // "Scan legacy XML metadata" on a folder, from the tree's command and from a folder tile's
    // menu: the progress page shows, and the ComicInfo.xml of that folder's comics (its
    // sub-folders' included) reaches the database; the other folders are left alone.
    void folderXmlRescanReadsThatFolder_data()
    {
        QTest::addColumn<bool>("fromTile");
        QTest::addRow("tree command") << false;
        QTest::addRow("folder tile menu") << true;
    }

    void folderXmlRescanReadsThatFolder()
    {
        QFETCH(bool, fromTile);
        // A scratch folder, since these archives need contents of their own. Each carries a title
        // in its ComicInfo.xml that tells which files have been read.
        QTemporaryDir dir;
        const QString root = dir.filePath(QStringLiteral("Xml"));
        const QList<std::pair<QString, QString>> comics { { QStringLiteral("/Series/one.cbz"), QStringLiteral("One") },
                                                          { QStringLiteral("/Series/Sub/two.cbz"), QStringLiteral("Two") },
                                                          { QStringLiteral("/Other/three.cbz"), QStringLiteral("Three") } };
        // Counted up before each use, so the pages are made from 41, 42 and 43 and the three
        // archives do not have the same image.
        int seed = 40;
        for (const auto &[path, title] : comics) {
            const QList<ComicFixtures::Entry> entries {
                { QStringLiteral("page_001.jpg"), ComicFixtures::pageImage(++seed) },
                { QStringLiteral("ComicInfo.xml"), QStringLiteral("<ComicInfo><Title>%1</Title></ComicInfo>").arg(title).toUtf8() },
            };
            QDir().mkpath(QFileInfo(root + path).absolutePath());
            QVERIFY(ComicFixtures::makeArchive(root + path, ComicFixtures::Packer::ZipStored, entries));
        }
        QString error;
        QVERIFY2(ScannedLibrary::scan(root, &error), qPrintable(error));
        // One line for each comic, as "file=title", sorted by file name; a title that is NULL in
        // the database reads as "-". The query is run at each call, so the same lambda gives the
        // state before and after the scan.
        const auto titles = [&root] {
            return LibraryFixtures::sqlite(libraryDatabaseFilePath(root),
                                           QStringLiteral("SELECT c.fileName || '=' || IFNULL(ci.title, '-') FROM comic c "
                                                          "JOIN comic_info ci ON c.comicInfoId = ci.id ORDER BY c.fileName"));
        };
        // Made without reading ComicInfo.xml: nothing is known yet.
        QCOMPARE(titles(), QStringLiteral("one.cbz=-\nthree.cbz=-\ntwo.cbz=-"));
        const QString name = QStringLiteral("Xml");
        LibraryFixtures::registerLibrary(name, root);
        // As this library is only in a temporary folder, its entry must not outlive the test.
        const auto unregister = qScopeGuard([&name] {
            ZimbrelLibraries libraries;
            libraries.load();
            libraries.remove(name);
            libraries.save();
        });

        LibraryWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.librarySelector->setCurrentIndex(window.librarySelector->findText(name));
        QTRY_COMPARE(window.foldersModel->libraryDataPath(), libraryDataFolderPath(root));
        LibraryManagementCoordinator *libraries = window.libraryManagementCoordinator;
        QSignalSpy finished(libraries, &LibraryManagementCoordinator::xmlScanFinished);
        bool progressShown = false;
        // The page is looked at in the moment the scan starts. By the time the test continues the
        // library page may be back, and a later check could miss the progress page.
        connect(libraries, &LibraryManagementCoordinator::xmlScanStarted, this,
                [&] { progressShown = window.mainWidget->currentWidget() == window.importWidget; });
        const QModelIndex series = treeIndex(window, QStringLiteral("/Series"));
        QVERIFY(series.isValid());
        if (fromTile) {
            QMenu *shown = nullptr;
            // The menu is handed over and not run, since running it would wait for a click. The
            // runner only keeps the pointer, so it is for the test to trigger the entry and then
            // delete the menu.
            window.menus->setMenuRunner([&shown](QMenu *menu, const QPoint &, bool) { shown = menu; });
            // The pointer inside an index belongs to the model that made it. Only the source
            // model's index holds a FolderItem, so the cast below would be wrong on the proxy's
            // index.
            const QModelIndex source = window.foldersModelProxy->mapToSource(series);
            window.menus->showGridFoldersContextMenu(QPoint(5, 5),
                window.foldersModel->folderFromItem(static_cast<FolderItem *>(source.internalPointer())));
            QVERIFY(shown);
            QAction *rescan = nullptr;
            // This entry is looked for by its text, as the tile's menu offers its own action and
            // not the tree command used in the other branch.
            for (QAction *action : shown->actions())
                if (action->text() == QLatin1String("Rescan library for XML info"))
                    rescan = action;
            QVERIFY(rescan);
            rescan->trigger();
            delete shown;
        } else {
            // The tree's command works on the current folder, so the folder has to be chosen
            // first. The tile's menu gets its folder as an argument and needs no selection.
            window.foldersView->setCurrentIndex(series);
            QVERIFY(window.actions.scanXmlFromCurrentFolderAction->isEnabled());
            window.actions.scanXmlFromCurrentFolderAction->trigger();
        }
        // Covers a scan that ended before this line as well as one still running.
        QVERIFY(finished.size() == 1 || finished.wait(60000));
        QVERIFY(progressShown);
        QTRY_COMPARE(window.mainWidget->currentIndex(), int(LibraryWindow::LibraryPage));
        // /Series/Sub is included, so "Two" is read along with "One"; "three.cbz" is outside the
        // folder and keeps "-".
        QCOMPARE(titles(), QStringLiteral("one.cbz=One\nthree.cbz=-\ntwo.cbz=Two"));
        VERIFY_NO_QML_WARNINGS();
    }

    // A comic's changed data, written to the database by someone else, has to reach the row on
    // show, but only when the update names the library that is open.
    void comicUpdatesReachTheShownComic()
    {
        LibraryWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.foldersView->setCurrentIndex(treeIndex(window, QStringLiteral("/DC")));
        const qulonglong batman = m_library->comicId(QStringLiteral("batman.cbz"));
        // Written after the folder has been loaded, so the model still has the old page, and only
        // a fresh read can give 3.
        QVERIFY(m_library->setInfo(QStringLiteral("batman.cbz"), QStringLiteral("currentPage = 3, hasBeenOpened = 1")));
        // Another library's update is ignored; this one's is read from the database.
        window.updateViewsOnComicUpdateWithId(window.libraries.getId(QStringLiteral("Zed")), batman);
        const QModelIndex row = window.comicsModel->indexForComicId(batman);
        // The database says 3 already. Had the other library's update been taken for this one, the
        // row would have been read again and the comparison would fail.
        QCOMPARE(row.data(ComicModel::CurrentPageRole).toInt() == 3, false);
        window.updateViewsOnComicUpdateWithId(window.currentLibraryId(), batman);
        // The row is looked up again and the old index not reused, because an update may have
        // changed the model in between.
        QCOMPARE(window.comicsModel->indexForComicId(batman).data(ComicModel::CurrentPageRole).toInt(), 3);
        VERIFY_NO_QML_WARNINGS();
    }

    void contextMenus()
    {
        LibraryWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Turns a menu into comparable text: "|" for a separator, the name kept in the action's
        // data where there is one, and otherwise the visible text, as for "Set type" or "Add
        // to...".
        const auto entries = [](QMenu *menu) {
            QStringList names;
            for (QAction *action : menu->actions())
                names << (action->isSeparator() ? QStringLiteral("|")
                          : action->data().isValid() ? action->data().toString() : action->text());
            return names;
        };
        // What each menu held when it was run; the comics menus outlive the call.
        QList<QPointer<QMenu>> shown;
        // The texts are copied while the menu is certain to exist. A folder menu may be gone when
        // its call returns, and the QPointer would then be null.
        QList<QStringList> shownEntries;
        QList<bool> modal;
        window.menus->setMenuRunner([&](QMenu *menu, const QPoint &, bool isModal) {
            shown << menu;
            shownEntries << entries(menu);
            modal << isModal;
        });
        const QStringList comicEntries = { "OPEN_COMIC_ACTION_ZL", "SAVE_COVERS_TO_ACTION_ZL", "|",
            "OPEN_CONTAINING_FOLDER_COMIC_ACTION_ZL", "UPDATE_CURRENT_FOLDER_ACTION_ZL", "|", "EDIT_SELECTED_COMICS_ACTION_ZL",
            "GET_INFO_ACTION_ZL", "ASIGN_ORDER_ACTION_ZL", "|", "RENAME_COMICS_FILES_ACTION_ZL", "ORGANIZE_COMICS_FILES_ACTION_ZL",
            "|", "SELECT_ALL_COMICS_ACTION_ZL", "|", "SET_AS_READ_ACTION_ZL", "SET_AS_NON_READ_ACTION_ZL", "|", "Set type", "|",
            "RESET_COMIC_RATING_ACTION_ZL", "|", "DELETE_METADATA_FROM_COMICS_ACTION_ZL", "|", "DELETE_COMICS_ACTION_ZL", "|",
            "Add to..." };

        // An UPDATE gives no rows, so an empty result means that no message came back. It is done
        // before /DC is loaded, so the model reads the type with the other data.
        QVERIFY(m_library->sql(QStringLiteral("UPDATE comic_info SET type = 1 WHERE id = (SELECT comicInfoId FROM comic WHERE fileName = 'batman.cbz')")).isEmpty());
        window.foldersView->setCurrentIndex(treeIndex(window, QStringLiteral("/DC")));
        ComicsView *view = window.contentViewsManager->currentComicsView();
        // ClearAndSelect, because the view may have selected a comic on its own; the check mark
        // below depends on exactly one being selected.
        view->selectionModel()->select(window.comicsModel->indexForComicId(m_library->comicId(QStringLiteral("batman.cbz"))),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        window.menus->showComicsItemContextMenu(QPoint(5, 5));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(entries(shown.last()), comicEntries);
        // The comics menus are shown without blocking, so they still exist here and can be read
        // and changed after the call.
        QCOMPARE(modal.last(), false);
        // One comic selected: its type is checked.
        QMenu *types = shown.last()->actions().at(comicEntries.indexOf("Set type"))->menu();
        QList<int> checked;
        for (int i = 0; i < types->actions().size(); ++i)
            if (types->actions().at(i)->isChecked())
                checked << i;
        // The position in the submenu matches the stored value: type 1 checks the second entry.
        QCOMPARE(checked, QList<int> { 1 });
        // No labels: only the favourites.
        QCOMPARE(entries(window.actions.addToMenuAction->menu()), QStringList { "ADD_TO_FAVORITES_ACTION_ZL" });
        // The runner replaced the code that would have shown the menu, so the test deletes it
        // before the next one is asked for.
        delete shown.last();

        // Two comics: nothing checked; the background menu ends with full screen.
        view->selectAll();
        window.menus->showComicsViewContextMenu(QPoint(5, 5));
        QCOMPARE(entries(shown.last()), comicEntries + QStringList({ "|", "TOGGLE_FULL_SCREEN_ACTION_ZL" }));
        types = shown.last()->actions().at(comicEntries.indexOf("Set type"))->menu();
        for (QAction *type : types->actions())
            QVERIFY(!type->isChecked());
        delete shown.last();

        // The folder tree: nothing on empty space; a folder's own flags choose the entries.
        const int before = int(shown.size());
        // A point two pixels above the bottom of the tree. With these few folders that is below
        // the last row, so no folder is under it, and the count of menus must not grow.
        window.menus->showFoldersContextMenu(QPoint(5, window.foldersView->viewport()->height() - 2));
        QCOMPARE(shown.size(), before);
        // Two different flags, so that each entry shows which one it follows: completed gives "set
        // as not completed", while unfinished gives "set as read".
        QVERIFY(m_library->sql(QStringLiteral("UPDATE folder SET completed = 1, finished = 0 WHERE path = '/DC'")).isEmpty());
        // The tree keeps the flags it loaded, so it has to read them again. The row's index and
        // rectangle are taken after this, as the reload makes older indexes useless.
        window.reloadCurrentLibrary();
        const QRect dc = window.foldersView->visualRect(treeIndex(window, QStringLiteral("/DC")));
        window.menus->showFoldersContextMenu(dc.center());
        QCOMPARE(shown.size(), before + 1);
        QCOMPARE(modal.last(), true);
        // Compared through the copy taken by the runner, since this menu is modal and need not
        // exist any more.
        QCOMPARE(shownEntries.last(),
                 (QStringList { "OPEN_CONTAINING_FOLDER_ACTION_ZL", "Rename folder", "Update folder", "|", "RENAME_FILES_ACTION_ZL",
                                "ORGANIZE_FILES_ACTION_ZL", "|", "SCAN_XML_FROM_CURRENT_FOLDER_ACTION_ZL", "|",
                                "SET_FOLDER_AS_NOT_COMPLETED_ACTION_ZL", "|", "SET_FOLDER_AS_READ_ACTION_ZL", "|", "Set type", "|",
                                "SET_FOLDER_COVER_ACTION_ZL" }));
        VERIFY_NO_QML_WARNINGS();
    }

    // The library's root, which holds a comic and two folders, reached from a folder by Back
    // and by the root button, in each comics view and both themes: the view shows the comic
    // (and in the grid the folder tiles and the library's name in its panel), the comics tool
    // bar has its commands, the main tool bar names the library, and the pictures show them.
    void rootFromEachView_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<int>("kind");
        // Two themes by three kinds give six rows; the number is the kind of view as it is saved
        // in the settings.
        for (const char *theme : { "builtin_light", "builtin_dark" }) {
            QTest::addRow("classic %s", theme) << theme << 0;
            QTest::addRow("grid %s", theme) << theme << 1;
            QTest::addRow("information %s", theme) << theme << 2;
        }
    }

    void rootFromEachView()
    {
        QFETCH(QString, theme);
        QFETCH(int, kind);
        useBuiltinTheme(theme);
        // The theme belongs to the application and not to the window, so it is put back even when
        // a check returns early; the other tests expect the light one.
        const auto restoreTheme = qScopeGuard([] { useBuiltinTheme(QStringLiteral("builtin_light")); });
        QSettings(settingsFile(), QSettings::IniFormat).setValue(QStringLiteral("libraryConfig/COMICS_VIEW_STATUS"), kind);
        LibraryWindow window;
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ZimbrelContentViewsManager *views = window.contentViewsManager;
        ComicsView *view = views->currentComicsView();
        QCOMPARE(views->comicsViewKind(), kind);
        auto *bar = qobject_cast<QToolBar *>(window.comicsToolBar());
        QVERIFY(bar);

        for (const QString &way : { QStringLiteral("back"), QStringLiteral("root button") }) {
            // A real click on the row and not a call of setCurrentIndex, so the whole way from the
            // mouse to the loaded folder is used. The rectangle is asked for in each round, as the
            // tree may have moved.
            const QRect dc = window.foldersView->visualRect(treeIndex(window, QStringLiteral("/DC")));
            QTest::mouseClick(window.foldersView->viewport(), Qt::LeftButton, {}, dc.center());
            QCOMPARE(shownFileNames(window.comicsModel), (QStringList { "batman.cbz", "superman.cbz" }));
            if (way == QLatin1String("back")) {
                // From the start the history is the root, then the folder.
                QVERIFY(window.actions.backAction->isEnabled());
                window.actions.backAction->trigger();
            } else {
                window.actions.setRootIndexAction->trigger();
            }
            QCOMPARE(shownFileNames(window.comicsModel), QStringList { QStringLiteral("loose.cbz") });
            // The folder before was shown in the same view, but the root also has folder tiles,
            // which must not bring the grid in front while there is a comic to show.
            QTRY_COMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(view));
            QVERIFY2(window.actions.toggleComicsViewAction->isEnabled(), qPrintable(way));
            QVERIFY(views->grid()->rootFolder());
            QVERIFY(!window.getCurrentFolderIndex().isValid());
            QCOMPARE(window.mainToolBar->currentFolderName(), QStringLiteral("Comics"));
            QVERIFY(view->isAncestorOf(bar));
            for (QAction *action : std::as_const(window.comicsToolBarActions))
                QVERIFY2(bar->actions().contains(action), qPrintable(way));
            QVERIFY(window.actions.openComicAction->isEnabled());
        }
        // The tiles exist only in the grid; the classic and information views show the root's
        // comic alone.
        if (view == views->grid()) {
            for (const QString &folder : { QStringLiteral("DC"), QStringLiteral("Marvel") })
                QTRY_VERIFY2(ViewsTest::textItem(view->quickWidget()->rootObject(), folder), qPrintable(folder));
        }

        // The picture, once the view has drawn the root's comic.
        const QRect viewArea(view->mapTo(&window, QPoint(0, 0)), view->size());
        // The colour follows from the number the cover was made with, so the picture can be
        // checked for this one comic without a stored image.
        const QColor cover = ViewsTest::coverColour(m_library->seed(QStringLiteral("/loose.cbz")));
        QImage image;
        // Widget sizes are in logical pixels and the image in device pixels. At a ratio of 2 a
        // rectangle at (10, 20) of 100 by 50 becomes one at (20, 40) of 200 by 100. It reads the
        // ratio from the current image, so it may be used only after a grab.
        const auto at = [&image](const QRect &rect) {
            const qreal ratio = image.devicePixelRatio();
            return QRect((rect.topLeft() * ratio), rect.size() * ratio);
        };
        // The comma makes each try take a new picture before its pixels are counted. The one that
        // passes stays in image and is used for the checks below. More than 300 near pixels rules
        // out a stray match.
        QTRY_VERIFY_WITH_TIMEOUT((image = window.grab().toImage(), ViewsTest::pixelsNear(image, cover, at(viewArea)) > 300), 60000);
        QVERIFY(image.save(WindowTest::screenshotPath(QStringLiteral("window-root-view%1-%2").arg(kind).arg(theme))));

        // The main tool bar: its background, and the library's name in the name colour.
        ZimbrelMainToolBar *main = window.mainToolBar;
        const QRect name(main->currentFolderLabel->mapTo(&window, QPoint(0, 0)), main->currentFolderLabel->size());
        QVERIFY(!name.isEmpty());
        QCOMPARE(main->currentFolderLabel->text(), QStringLiteral("Comics"));
        // Smoothed text has few pixels in the pure colour, so the match is loose (30) and a little
        // more than 10 of them is enough.
        QVERIFY(ViewsTest::pixelsNear(image, WindowTest::themeFileColor(theme, "mainToolbar", "folderNameColor"), at(name), 30) > 10);
        // A spot of empty bar: 20 pixels to the left of the name and 3 below the top edge. The
        // name's position is in window coordinates, so the bar's own left edge is subtracted
        // before mapTo() adds it again.
        const QPoint inMainBar = main->mapTo(&window, QPoint(name.left() - main->mapTo(&window, QPoint(0, 0)).x() - 20, 3));
        // Here the colour must match exactly, as a plain background has no smoothing. Both sides
        // are compared as text, which also makes a failure readable.
        QCOMPARE(image.pixelColor(inMainBar * image.devicePixelRatio()).name(),
                 WindowTest::themeFileColor(theme, "mainToolbar", "backgroundColor").name());
        // The comics tool bar: the open and delete buttons drawn in the icon colour.
        for (QAction *action : { window.actions.openComicAction, window.actions.deleteComicsAction }) {
            QWidget *button = bar->widgetForAction(action);
            QVERIFY(button && button->isVisible());
            const QRect area(button->mapTo(&window, QPoint(0, 0)), button->size());
            // An icon is made of thin lines with soft edges, so a wide tolerance and more than 3
            // pixels are the test for its being drawn at all.
            QVERIFY2(ViewsTest::pixelsNear(image, WindowTest::themeFileColor(theme, "comicsViewToolbar", "iconColor"), at(area), 40) > 3,
                     qPrintable(action->text()));
        }
        VERIFY_NO_QML_WARNINGS();
    }

    // A root that holds only folders, shown again from a folder in the classic view, by Back
    // and by the root button: the folder tiles are on the screen, not only in a fresh drawing
    // of the window (the grid, hidden while the classic view showed, drew on being shown).
    void foldersOnlyRootFromTheClassicView_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<bool>("back");
        for (const char *theme : { "builtin_light", "builtin_dark" }) {
            QTest::addRow("back %s", theme) << theme << true;
            QTest::addRow("root button %s", theme) << theme << false;
        }
    }

    void foldersOnlyRootFromTheClassicView()
    {
        QFETCH(QString, theme);
        QFETCH(bool, back);
        useBuiltinTheme(theme);
        const auto restoreTheme = qScopeGuard([] { useBuiltinTheme(QStringLiteral("builtin_light")); });
        // The root has no comic of its own, which the shared library cannot offer. Both folders
        // have comics whose covers serve as the tiles' pictures.
        ViewsTest::Library roots;
        QString error;
        QVERIFY2(roots.build({ QStringLiteral("/A/a.cbz"), QStringLiteral("/A/a2.cbz"), QStringLiteral("/B/b.cbz") }, &error), qPrintable(error));
        // First in name order: the library a start opens.
        const QString name = QStringLiteral("Albums");
        LibraryFixtures::registerLibrary(name, roots.root());
        const auto unregister = qScopeGuard([&name] {
            ZimbrelLibraries libraries;
            libraries.load();
            libraries.remove(name);
            libraries.save();
        });
        LibraryWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.currentLibraryName(), name);
        ZimbrelContentViewsManager *views = window.contentViewsManager;
        // The saved kind is the classic view, yet the stack shows the grid below, as there is
        // nothing but folders at the root. Going into a folder and back therefore changes between
        // two views.
        QCOMPARE(views->comicsViewKind(), 0);
        GridComicsView *grid = views->grid();
        // What the screen shows of the grid: both folders' covers.
        QImage screen;
        // The picture comes from the screen, since window.grab() draws the widgets anew and would
        // show the tiles even if they had never been repainted. The last picture stays in screen
        // and is the one saved at the end.
        const auto tilesOnScreen = [&] {
            screen = window.screen()->grabWindow(window.winId()).toImage();
            const qreal ratio = screen.devicePixelRatio();
            const QRect area(grid->mapTo(&window, QPoint(0, 0)) * ratio, grid->size() * ratio);
            // Each folder's tile shows the cover of its first comic, a.cbz and b.cbz. Both must be
            // there, so one tile drawn alone does not pass.
            for (const QString &comic : { QStringLiteral("/A/a.cbz"), QStringLiteral("/B/b.cbz") }) {
                if (ViewsTest::pixelsNear(screen, ViewsTest::coverColour(roots.seed(comic)), area) <= 300)
                    return false;
            }
            return true;
        };
        QCOMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(grid));
        // Checked at the start as well, so a later failure points to the way back and not to tiles
        // that never appear.
        QTRY_VERIFY_WITH_TIMEOUT(tilesOnScreen(), 60000);

        const QRect a = window.foldersView->visualRect(treeIndex(window, QStringLiteral("/A")));
        QTest::mouseClick(window.foldersView->viewport(), Qt::LeftButton, {}, a.center());
        // /A has comics, so the classic view takes the grid's place and the grid is hidden. That
        // is the state from which it has to draw again.
        QCOMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(views->currentComicsView()));
        // The classic view, with its flow, is on the screen before the way back.
        QTRY_VERIFY_WITH_TIMEOUT(ViewsTest::pixelsNear(window.screen()->grabWindow(window.winId()).toImage(),
                                                       ViewsTest::coverColour(roots.seed(QStringLiteral("/A/a.cbz"))))
                                     > 300,
                                 60000);
        // Left once the flow has come to rest.
        ZimbrelComicFlow3D *flow = views->classic()->comicFlowWidget()->flow();
        // A moving flow keeps causing repaints, which could bring the tiles to the screen by
        // accident. At rest, the grid has to ask for its own drawing.
        QTRY_VERIFY_WITH_TIMEOUT(!flow->isAnimating(), 60000);
        (back ? window.actions.backAction : window.actions.setRootIndexAction)->trigger();
        QCOMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(grid));
        QVERIFY(grid->rootFolder());
        QCOMPARE(window.mainToolBar->currentFolderName(), name);
        // The widget is already in front at this point; what is waited for is only its contents
        // reaching the screen.
        QTRY_VERIFY_WITH_TIMEOUT(tilesOnScreen(), 60000);
        QVERIFY(screen.save(WindowTest::screenshotPath(
            QStringLiteral("window-folders-root-after-classic-%1-%2").arg(back ? "back" : "button", theme))));
        VERIFY_NO_QML_WARNINGS();
    }

    void viewsScreenshots_data()
    {
        QTest::addColumn<QString>("theme");
        QTest::addRow("light") << "builtin_light";
        QTest::addRow("dark") << "builtin_dark";
    }

    void viewsScreenshots()
    {
        QFETCH(QString, theme);
        useBuiltinTheme(theme);
        LibraryWindow window;
        window.resize(1400, 900);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString folder = QStringLiteral("/Marvel/Spider-Man/");
        const QStringList shown { QStringLiteral("issue 1.cbz"), QStringLiteral("issue 2.cbz"), QStringLiteral("issue 10.cbz") };
        // A tile without a title shows the file name.
        const QStringList titles = m_library->sqlRows(QStringLiteral(
            "SELECT ifnull(ci.title, c.fileName) FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id "
            "WHERE c.parentId = (SELECT id FROM folder WHERE path = '/Marvel/Spider-Man')"));
        // The titles come from the database and the names from this test, so the sizes are
        // compared to be sure that no comic of the folder is left out.
        QCOMPARE(titles.size(), shown.size());
        window.foldersView->setCurrentIndex(treeIndex(window, QStringLiteral("/Marvel/Spider-Man")));
        // The kinds already pictured. Each round must find a new one, which also keeps a round
        // from passing on the old view before the switch has begun.
        QSet<int> kinds;
        ZimbrelContentViewsManager *views = window.contentViewsManager;
        for (int i = 0; i < 3; ++i) {
            // A switch passes through a transition page; it is done once the new view shows.
            QTRY_VERIFY(!kinds.contains(views->comicsViewKind())
                        && views->stack()->currentWidget() == static_cast<QWidget *>(views->currentComicsView()));
            kinds << views->comicsViewKind();
            QVERIFY(window.actions.toggleComicsViewAction->isEnabled());
            // The picture is taken once the view has drawn the folder: the first comic's cover
            // (the others are shaded sideways in the flows) and, in the grid, every cover and
            // the tiles' titles.
            ComicsView *view = views->currentComicsView();
            const bool grid = view == views->grid();
            QImage image;
            // Takes a new picture at each try and leaves the last in image. In the grid it looks
            // for the three covers; in the other views shown.mid(0, 1) limits it to the first.
            const auto drawn = [&] {
                image = window.grab().toImage();
                const qreal ratio = image.devicePixelRatio();
                const QRect area(view->mapTo(&window, QPoint(0, 0)) * ratio, view->size() * ratio);
                for (const QString &file : grid ? shown : shown.mid(0, 1)) {
                    if (ViewsTest::pixelsNear(image, ViewsTest::coverColour(m_library->seed(folder + file)), area) <= 300)
                        return false;
                }
                return true;
            };
            QTRY_VERIFY_WITH_TIMEOUT(drawn(), 60000);
            if (grid) {
                // Read from the QML items and not from the picture, as text cannot be told by
                // colour. The covers are drawn by now, so this is checked once.
                for (const QString &title : titles)
                    QVERIFY2(ViewsTest::textItem(view->quickWidget()->rootObject(), title), qPrintable(title));
            }
            QVERIFY(image.save(WindowTest::screenshotPath(QStringLiteral("window-view%1-%2").arg(window.contentViewsManager->comicsViewKind()).arg(theme))));
            // The side bar keeps the theme's background beside any view.
            const QPoint inSideBar = window.sideBarWidget->mapTo(&window, QPoint(window.sideBarWidget->width() - 3,
                                                                                window.sideBarWidget->height() - 3));
            // A point 3 pixels from the bottom right corner of the side bar, converted to device
            // pixels. It lies next to the comics view, where a view drawn over its edge would
            // change the colour.
            QCOMPARE(image.pixelColor(inSideBar * image.devicePixelRatio()).name(),
                     WindowTest::themeFileColor(theme, "sidebar", "backgroundColor").name());
            // The switch is only started here; the top of the next round waits for its end. After
            // the third picture it leads on to a view already taken, which is not looked at.
            window.actions.toggleComicsViewAction->trigger();
        }
        // Three different kinds in three rounds: the toggle really goes through all of them and
        // does not swap between two.
        QCOMPARE(kinds.size(), 3);
        VERIFY_NO_QML_WARNINGS();
    }
};

ZIMBREL_VIEWS_TEST_MAIN(TestLibraryNavigation)
#include "tst_librarynavigation.moc"
