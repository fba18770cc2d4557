// The library window in this process, on the offscreen platform, over libraries registered in
// the test's own settings: start pages, the first library chosen, the search debounce, the
// refresh after a comic changed elsewhere, geometry, closing and the application event filter.
#include "librarywindow.h"

#include "builtintheme.h"
#include "databaseholder.h"
#include "views/emptyfolderwidget.h"
#include "views/zimbrelcontentviewsmanager.h"
#include "importwidget.h"
#include "librarywindowmenus.h"
#include "models/comicmodel.h"
#include "models/foldermodel.h"
#include "models/foldermodelproxy.h"
#include "zimbrelfoldersview.h"
#include "libraryfixtures.h"
#include "nolibrarieswidget.h"
#include "trayiconcontroller.h"
#include "whatsnewdialog.h"
#include "zimbrelhistorycontroller.h"
#include "zimbrellibrarylistwidget.h"
#include "zimbrelmaintoolbar.h"
#include "zimbrelsearchlineedit.h"
#include "zimbrelversion.h"

#include <QAction>
#include <QApplication>
#include <QCollator>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// The directory part comes from the application and organization names, so the path is right only
// once main has set both. It is worked out anew on each call.
QString settingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ZimbrelLibrary.ini");
}

// Opens the file afresh for each read, so it sees what the window has stored by then. A key that
// was not stored gives an invalid QVariant: tests use isValid() to ask whether something was
// written, and toBool() on it is false.
QVariant windowSetting(const QString &key)
{
    return QSettings(settingsFile(), QSettings::IniFormat).value(QStringLiteral("libraryConfig/") + key);
}

// Plays the part of an earlier run, so call it before the LibraryWindow under test is built. The
// local QSettings writes its change out when it is destroyed at the end of the function.
void setWindowSetting(const QString &key, const QVariant &value)
{
    QSettings settings(settingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("libraryConfig/") + key, value);
}

}

// The comics views that get a show event, by class, in order.
class ShownComicsViews : public QObject
{
public:
    // A view shown twice is listed twice, so comparing with a list of one name also catches a
    // repeated show.
    QStringList classNames;
    // Meant to be installed on the application object, where it sees the events of every widget.
    // It returns false throughout, so it only watches and each event still reaches its target.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A child of a hidden window gets its show event only when the window itself appears, so a
        // view that is current while the window is still hidden is not recorded. The base class is
        // tested by name, which also matches its subclasses; the name recorded is the object's own
        // class.
        if (event->type() == QEvent::Show && watched->inherits("ComicsView"))
            classNames << QString::fromLatin1(watched->metaObject()->className());
        return false;
    }
};

// Qt Test runs each private slot as a test, with init before it, and a slot ending in _data
// supplies the rows of the test it is named after. Each test prepares settings and libraries first
// and builds its window afterwards, because the window takes them up in its constructor.
class TestLibraryWindow : public QObject
{
    Q_OBJECT

private:
    // Holds the folders of the libraries of the running test. init replaces it, and destroying the
    // old object deletes its directory from disk.
    std::unique_ptr<QTemporaryDir> m_libraries;

    // A sample library registered under `name`; its fixture.
    LibraryFixtures::Library addLibrary(const QString &name)
    {
        LibraryFixtures::Library library;
        const QString path = m_libraries->filePath(name);
        // QVERIFY returns without a value when it fails, so it cannot stand in a function that
        // returns a library. qFatal ends the whole run instead.
        if (!LibraryFixtures::createSample(path, library))
            qFatal("could not create the library %s", qPrintable(name));
        LibraryFixtures::registerLibrary(name, path);
        return library;
    }

private slots:
    // Runs once, before the first init. It records the running version as the last one installed,
    // so the two do not differ when the windows are built.
    void initTestCase()
    {
        QSettings(whatsNewSettingsFilePath(), QSettings::IniFormat).setValue(QStringLiteral("LAST_VERSION_INSTALLED"), Zimbrel::version());
    }

    // Runs before each test and before each data row, so geometry, tray options or the recent days
    // set by one test do not reach the next.
    void init()
    {
        QFile::remove(settingsFile());
        // The new directory is made before the old one is deleted, so two tests in a row do not
        // share a path.
        m_libraries = std::make_unique<QTemporaryDir>();
    }

    void noLibrariesPage()
    {
        LibraryWindow window;
        QCOMPARE(window.mainWidget->currentIndex(), int(LibraryWindow::NoLibrariesPage));
        QCOMPARE(window.mainWidget->currentWidget(), window.noLibrariesWidget);
        QVERIFY(!window.searchEdit->isEnabled());
        QVERIFY(window.currentLibraryName().isEmpty());
        // The message joins the action's data and text, so a failure in the loop tells which
        // action was enabled.
        for (QAction *action : window.actions.comicsActions() + window.actions.librariesActions() + window.actions.foldersActions())
            QVERIFY2(!action->isEnabled(), qPrintable(action->data().toString() + action->text()));
        QVERIFY(!window.actions.backAction->isEnabled());
        // Creating and opening a library must stay possible here, as they lead out of the state
        // without libraries.
        QVERIFY(window.actions.createLibraryAction->isEnabled());
        QVERIFY(window.actions.openLibraryAction->isEnabled());
    }

    void firstLibraryInCollatedOrderIsCurrent()
    {
        // Registered out of order on purpose: a plain comparison by character code would give
        // Comics 9, Zeta, alpha 2, comics 10, which differs from both this order and the expected
        // one.
        const QStringList names = { QStringLiteral("Zeta"), QStringLiteral("comics 10"), QStringLiteral("Comics 9"),
                                    QStringLiteral("alpha 2") };
        for (const QString &name : names)
            addLibrary(name);
        // Natural order: numbers by value, letters without regard to case.
        const QStringList sorted = { QStringLiteral("alpha 2"), QStringLiteral("Comics 9"), QStringLiteral("comics 10"),
                                     QStringLiteral("Zeta") };

        LibraryWindow window;
        QCOMPARE(window.mainWidget->currentIndex(), int(LibraryWindow::LibraryPage));
        QVERIFY(window.searchEdit->isEnabled());
        QCOMPARE(window.currentLibraryName(), sorted.first());
        QCOMPARE(window.currentLibraryPath(), m_libraries->filePath(sorted.first()));
        // Ids count from 1 in the order of registration, not of display: alpha 2 is at index 3 in
        // names, so its id is 4 although it comes first in the selector.
        QCOMPARE(window.currentLibraryId(), qulonglong(names.indexOf(sorted.first()) + 1));
        QStringList shown;
        // The entries are read by making each one current in turn. That also asks the window to
        // load the library, so the checks on the current library have to come before this loop.
        for (int i = 0; i < int(window.librarySelector->items.size()); ++i) {
            window.librarySelector->setCurrentIndex(i);
            shown << window.librarySelector->currentText();
        }
        QCOMPARE(shown, sorted);
    }

    void selectorChoiceAsksToLoadThatLibrary()
    {
        addLibrary(QStringLiteral("One"));
        addLibrary(QStringLiteral("Two"));
        LibraryWindow window;
        // Attached after the window is built, so a load asked for during construction is not
        // counted.
        QSignalSpy requested(&window, &LibraryWindow::libraryLoadRequested);
        window.librarySelector->setCurrentIndex(window.librarySelector->findText(QStringLiteral("Two")));
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.first().first().toString(), QStringLiteral("Two"));
    }

    void twoFilterPicksMakeOneSearch()
    {
        addLibrary(QStringLiteral("One"));
        // The number of days ends up in the query of the Recently added entry, which is why
        // added>7 is expected below.
        setWindowSetting(QStringLiteral("NUM_DAYS_TO_CONSIDER_RECENT"), 7);
        LibraryWindow window;
        QSignalSpy searches(&window, &LibraryWindow::searchRequested);
        const QList<QAction *> entries = window.searchFiltersMenu->actions();
        QCOMPARE(entries.at(0)->text(), QStringLiteral("Unread"));
        QCOMPARE(entries.at(3)->text(), QStringLiteral("Recently added"));
        // No event loop runs between this pick and the next, so a timer started here cannot fire
        // in between. The second pick replaces the text of the first instead of adding to it.
        entries.at(0)->trigger();
        QCOMPARE(window.searchEdit->text(), QStringLiteral("read:false"));
        entries.at(3)->trigger();
        QCOMPARE(window.searchEdit->text(), QStringLiteral("added>7"));
        // Returns as soon as a search is requested; the ten seconds are only the upper limit for a
        // slow machine.
        QVERIFY(searches.wait(10000));
        QCOMPARE(searches.size(), 1);
        QCOMPARE(searches.first().first().toString(), QStringLiteral("added>7"));

        // Clearing without notice starts no search.
        window.clearSearchField(false);
        QVERIFY(window.searchEdit->text().isEmpty());
        // If clearing the field had sent a request at once, that one and the one for this pick
        // would bring the count to 3 instead of 2.
        entries.at(2)->trigger();
        QVERIFY(searches.wait(10000));
        QCOMPARE(searches.size(), 2);
        QCOMPARE(searches.last().first().toString(), QStringLiteral("rating>=4"));
    }

    // The recent indicator's keys, as an earlier run stored them in the window's group, reach
    // the models and the indicator's action alike; turning it on again is stored there too.
    void recentIndicatorKeysAreTheWindowsOwn()
    {
        addLibrary(QStringLiteral("One"));
        setWindowSetting(QStringLiteral("NUM_DAYS_TO_CONSIDER_RECENT"), 7);
        setWindowSetting(QStringLiteral("DISPLAY_RECENTLY_INDICATOR"), false);
        LibraryWindow window;
        QCOMPARE(window.comicsModel->recentDays(), 7);
        QVERIFY(!window.comicsModel->showRecent());
        QVERIFY(!window.actions.toggleShowRecentIndicatorAction->isChecked());
        window.actions.toggleShowRecentIndicatorAction->trigger();
        QVERIFY(window.comicsModel->showRecent());
        // QSettings writes changes with a delay; sync puts them into the file before it is read
        // back below.
        window.settings->sync();
        QCOMPARE(windowSetting(QStringLiteral("DISPLAY_RECENTLY_INDICATOR")).toBool(), true);
        // Exactly one group may exist at the top level, so a key stored outside the window's group
        // fails here.
        QCOMPARE(QSettings(settingsFile(), QSettings::IniFormat).childGroups(), QStringList { QStringLiteral("libraryConfig") });
        // The check above cannot see this case: a full key written while the group is already open
        // lands in a group nested inside the first, and the top level still shows just one.
        QVERIFY(!QSettings(settingsFile(), QSettings::IniFormat).contains(QStringLiteral("libraryConfig/libraryConfig/DISPLAY_RECENTLY_INDICATOR")));
    }

    void comicUpdatesOfOtherLibrariesAreIgnored()
    {
        // The names are chosen for their order: A first sorts before B second and so becomes the
        // current library.
        const LibraryFixtures::Library first = addLibrary(QStringLiteral("A first"));
        addLibrary(QStringLiteral("B second"));
        LibraryWindow window;
        QCOMPARE(window.currentLibraryName(), QStringLiteral("A first"));
        const qulonglong current = window.currentLibraryId();
        const qulonglong other = window.libraries.getId(QStringLiteral("B second"));
        QSignalSpy updated(&window, &LibraryWindow::currentLibraryComicUpdated);

        const qulonglong comicId = first.comics.value(QStringLiteral("/DC/batman.cbz"));
        ComicDB comic;
        comic.id = comicId;
        // Both ways in are tried with the other library's id: one is handed the comic, the other
        // only its id. Neither may emit the signal.
        window.updateViewsOnComicUpdate(other, comic);
        window.updateViewsOnComicUpdateWithId(other, comicId);
        QCOMPARE(updated.size(), 0);

        window.updateViewsOnComicUpdateWithId(current, comicId);
        QCOMPARE(updated.size(), 1);
        // Only an id was passed, so the comic in the signal has to come from the library's
        // database. Its path is compared with one read by a direct query.
        const ComicDB read = updated.first().first().value<ComicDB>();
        QCOMPARE(read.id, comicId);
        QCOMPARE(read.path, LibraryFixtures::sqlite(first.databaseFile,
                                                    QStringLiteral("SELECT path FROM comic WHERE id = %1").arg(comicId)));

        // A comic that is not in the library changes nothing.
        window.updateViewsOnComicUpdateWithId(current, 999999);
        QCOMPARE(updated.size(), 1);

        // A client sync concerns any library.
        QSignalSpy synced(&window, &LibraryWindow::clientSyncReceived);
        window.updateViewsOnClientSync();
        QCOMPARE(synced.size(), 1);
    }

    // init has removed the settings file, so the first window finds no stored geometry and shows
    // itself maximised. The inner block destroys it before the second window reads what it saved.
    void firstStartIsMaximisedAndGeometryIsKept()
    {
        addLibrary(QStringLiteral("One"));
        QByteArray saved;
        {
            LibraryWindow window;
            QVERIFY(window.isVisible());
            QVERIFY(window.windowState() & Qt::WindowMaximized);
            // Stores geometry and toolbar state without the window being closed.
            window.prepareToCloseApp();
            saved = windowSetting(QStringLiteral("MAIN_WINDOW_GEOMETRY")).toByteArray();
            QVERIFY(!saved.isEmpty());
            QVERIFY(windowSetting(QStringLiteral("MAIN_WINDOW_STATE")).isValid());
        }
        LibraryWindow window;
        // A saved geometry is restored, maximised state included; main shows the window.
        QVERIFY(!window.isVisible());
        QVERIFY(window.windowState() & Qt::WindowMaximized);
    }

    // A first start shows the window once the library's root is chosen as its page: a comics
    // view the root does not show is never drawn on the way.
    void firstStartShowsOnlyTheFirstPage_data()
    {
        QTest::addColumn<bool>("comicAtRoot");
        QTest::addColumn<QStringList>("shownViews");
        // Each row expects a single view: the grid when the root holds only folders, the classic
        // view when a comic lies directly in it. A second view flashing up would lengthen the
        // recorded list and fail the comparison.
        QTest::addRow("folders only at the root") << false << QStringList { QStringLiteral("GridComicsView") };
        QTest::addRow("a comic at the root") << true << QStringList { QStringLiteral("ClassicComicsView") };
    }

    void firstStartShowsOnlyTheFirstPage()
    {
        QFETCH(bool, comicAtRoot);
        QFETCH(QStringList, shownViews);
        LibraryFixtures::Library library;
        const QString path = m_libraries->filePath(QStringLiteral("Roots"));
        QVERIFY(LibraryFixtures::createEmpty(path, &library));
        {
            // The database is filled and its connection given up inside this block, before the
            // window opens the same library.
            QSqlDatabase db = DataBaseManagement::loadDatabase(library.dataFolder);
            LibraryFixtures::addFolder(db, library, QStringLiteral("/"), QStringLiteral("Saga"));
            LibraryFixtures::addComic(db, library, QStringLiteral("/Saga"), QStringLiteral("one.cbz"));
            // The loose comic is the only difference between the two rows, so it alone decides
            // which view is expected.
            if (comicAtRoot)
                LibraryFixtures::addComic(db, library, QStringLiteral("/"), QStringLiteral("loose.cbz"));
            DataBaseManagement::removeConnection(db);
        }
        LibraryFixtures::registerLibrary(QStringLiteral("Roots"), path);

        ShownComicsViews shown;
        // The window shows itself while it is being constructed, so the filter has to be in place
        // beforehand. It is removed right after, which limits the record to the start.
        qApp->installEventFilter(&shown);
        LibraryWindow window;
        qApp->removeEventFilter(&shown);
        QVERIFY(window.isVisible());
        QCOMPARE(shown.classNames, shownViews);
    }

    void geometryOffEveryScreenIsMovedBack()
    {
        addLibrary(QStringLiteral("One"));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        {
            // A plain widget that is not shown serves to make the stored value: saveGeometry gives
            // the byte format of Qt's restoreGeometry, here for a place beyond the right and
            // bottom edges of the primary screen.
            QWidget probe;
            probe.setGeometry(available.right() + 4000, available.bottom() + 3000, 820, 500);
            setWindowSetting(QStringLiteral("MAIN_WINDOW_GEOMETRY"), probe.saveGeometry());
        }
        LibraryWindow window;
        QVERIFY(available.intersects(window.geometry()));
        // Only the position is corrected; the stored size has to survive the move.
        QCOMPARE(window.size(), QSize(820, 500));
    }

    void closingWithoutATrayQuits()
    {
        addLibrary(QStringLiteral("One"));
        // Both tray options are on, so what follows shows that they have no effect while there is
        // no tray.
        setWindowSetting(QStringLiteral("CLOSE_TO_TRAY"), true);
        setWindowSetting(QStringLiteral("START_TO_TRAY"), true);
        // Has to come before the window is built: with a tray, starting hidden and closing to it
        // would be possible and the expectations below would not hold.
        if (Zimbrel::TrayIconController::trayAvailable())
            QSKIP("this platform has a system tray");
        LibraryWindow window;
        // Starting in the tray needs a tray: the window was shown, maximised.
        QVERIFY(!window.shouldStartInTray());
        QVERIFY(window.isVisible());
        QVERIFY(!window.trayIconController->isIconVisible());
        int notices = 0;
        // Replaces the asker of the close notice by a counter, so a notice would be counted
        // instead of waiting for an answer.
        window.setNoticeAsker([&notices](QWidget *, const QString &, const QString &) { ++notices; });
        QVERIFY(window.close());
        QCOMPARE(notices, 0);
        // The mark that the user was told about the tray must not be set when no notice was given.
        // If the key is missing, toBool() gives false as well.
        QVERIFY(!windowSetting(QStringLiteral("CLOSE_TO_TRAY_NOTIFIED")).toBool());
        QVERIFY(windowSetting(QStringLiteral("MAIN_WINDOW_GEOMETRY")).isValid());
    }

    // Without an icon theme's picture the tray shows the program's own icon: a picture at
    // the sizes a tray asks for, not an empty one that would leave a hidden window out of reach.
    void trayIconHasAPicture()
    {
        addLibrary(QStringLiteral("One"));
        // The precondition of this test: main sets no application icon, so the tray's picture
        // cannot have come from there.
        QVERIFY(QApplication::windowIcon().isNull());
        LibraryWindow window;
        const QIcon icon = window.trayIconController->trayIcon.icon();
        QVERIFY(!icon.isNull());
        for (int size : { 16, 22, 32, 48 }) {
            // A pixmap may come out in another size than the one asked for, so the loops and the
            // limit below use the picture's own width and height.
            const QImage picture = icon.pixmap(size, size).toImage();
            QVERIFY2(!picture.isNull(), qPrintable(QString::number(size)));
            int opaque = 0;
            QSet<QRgb> colours;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    const QColor pixel = picture.pixelColor(x, y);
                    // Only fully opaque pixels count, for the area and for the colours, so soft
                    // edges around a one-coloured shape do not pass as a second colour. At 16 by
                    // 16, more than 128 of the 256 pixels must be opaque.
                    if (pixel.alpha() == 255) {
                        ++opaque;
                        colours.insert(pixel.rgb());
                    }
                }
            }
            // Mostly drawn, and more than one colour: a picture, not a blank square.
            QVERIFY2(opaque > picture.width() * picture.height() / 2, qPrintable(QString::number(size)));
            QVERIFY2(colours.size() > 1, qPrintable(QString::number(size)));
        }
    }

    void mouseBackButtonGoesBackWhileActive()
    {
        addLibrary(QStringLiteral("One"));
        LibraryWindow window;
        // A small model of its own supplies a valid index for the history entry, so the test does
        // not depend on the library's folders.
        QStandardItemModel folders;
        folders.appendRow(new QStandardItem(QStringLiteral("a")));
        // Drops what loading the library put into the history. The single entry added next moves
        // the position from 0 to 1, which leaves exactly one step back.
        window.historyController->clear();
        window.historyController->updateHistory({ folders.index(0, 0), ZimbrelLibrarySourceContainer::Folder, {} });
        QVERIFY(window.actions.backAction->isEnabled());
        qApp->installEventFilter(&window);

        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::BackButton, Qt::BackButton, Qt::NoModifier);
        // A release event lists the buttons still held, hence NoButton there, while button() still
        // names the one let go.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::BackButton, Qt::NoButton, Qt::NoModifier);

        // Not the active window: the buttons pass through.
        QVERIFY(!window.eventFilter(window.mainToolBar, &release));
        QCOMPARE(window.historyController->currentIndex(), 1);

        QApplication::setActiveWindow(&window);
        // Activation may only take effect after events have been processed, so the comparison is
        // retried instead of made once.
        QTRY_COMPARE(QApplication::activeWindow(), &window);
        // The press is consumed but moves nothing; the step back from 1 to 0 comes with the
        // release. Acting on both would take two steps for one click.
        QVERIFY(window.eventFilter(window.mainToolBar, &press));
        QCOMPARE(window.historyController->currentIndex(), 1);
        QVERIFY(window.eventFilter(window.mainToolBar, &release));
        QCOMPARE(window.historyController->currentIndex(), 0);
        QVERIFY(!window.actions.backAction->isEnabled());
        QVERIFY(window.actions.forwardAction->isEnabled());
    }

    // A folder whose comics cannot be read (another program holds the database) does not show
    // as a folder without comics; an empty one still does.
    void unreadableFolderIsNotShownAsEmpty()
    {
        const LibraryFixtures::Library library = addLibrary(QStringLiteral("Held"));
        LibraryWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Takes the path to the folder's id through the fixture, then to an index in the source
        // model. The view works on the proxy, so that index has to be mapped before it is made
        // current.
        const auto showFolder = [&](const QString &path) {
            const QModelIndex folder = window.foldersModel->indexForFolderId(library.folders.value(path));
            window.foldersView->setCurrentIndex(window.foldersModelProxy->mapFromSource(folder));
        };
        const auto emptyPageText = [&]() -> QString {
            auto *page = qobject_cast<EmptyFolderWidget *>(window.contentViewsManager->stack()->currentWidget());
            // The substitute text makes a failed comparison readable when a view other than the
            // empty-folder page is showing.
            return page ? page->text() : QStringLiteral("<another page>");
        };
        // A folder that really is empty comes first, to fix the usual wording before the database
        // is held.
        showFolder(QStringLiteral("/Marvel/X-Men"));
        QCOMPARE(emptyPageText(), QStringLiteral("This folder doesn't contain comics yet"));

        DatabaseHolder holder;
        QVERIFY(holder.hold(library.databaseFile));
        showFolder(QStringLiteral("/Marvel/Spider-Man"));
        QVERIFY2(emptyPageText().startsWith(QStringLiteral("The comics of this folder could not be read")),
                 qPrintable(emptyPageText()));
        // The hold has to end before the folder is opened again, or the second read would fail
        // like the first.
        holder.release();

        // Readable again: the comics are there.
        showFolder(QStringLiteral("/Marvel/X-Men"));
        showFolder(QStringLiteral("/Marvel/Spider-Man"));
        QCOMPARE(window.comicsModel->rowCount(), 3);
    }

    void pagesSwitch()
    {
        addLibrary(QStringLiteral("One"));
        LibraryWindow window;
        // The import page switches off the toolbar, the search field and the update action. Going
        // from here to the root page therefore shows that the toolbar and the search field are
        // switched on again, not just left on.
        window.showImportingWidget();
        QCOMPARE(window.mainWidget->currentWidget(), window.importWidget);
        QVERIFY(!window.mainToolBar->isEnabled());
        QVERIFY(!window.searchEdit->isEnabled());
        QVERIFY(!window.actions.updateLibraryAction->isEnabled());
        window.showRootWidget();
        QCOMPARE(window.mainWidget->currentIndex(), int(LibraryWindow::LibraryPage));
        QVERIFY(window.mainToolBar->isEnabled());
        QVERIFY(window.searchEdit->isEnabled());
        window.showNoLibrariesWidget();
        QCOMPARE(window.mainWidget->currentWidget(), window.noLibrariesWidget);
        QVERIFY(!window.searchEdit->isEnabled());
    }

    void comicsToolBarEntriesHideAndComeBack()
    {
        addLibrary(QStringLiteral("One"));
        LibraryWindow window;
        // Taken before anything is hidden, so the last comparison proves that the entries return
        // in their old order as well.
        const QList<QAction *> full = window.comicsToolBarWidget->actions();
        // From the stretch on: the recent indicator, then what the comics view adds.
        const QList<QAction *> kept = full.mid(full.indexOf(window.comicsToolBarStretchAction));
        // Entry 0 is the stretch itself. value() gives a null pointer if the list is too short,
        // which fails the comparison instead of stopping the run.
        QCOMPARE(kept.value(1), window.actions.toggleShowRecentIndicatorAction);
        window.setComicToolbarEntriesVisible(false);
        QCOMPARE(window.comicsToolBarWidget->actions(), kept);
        window.setComicToolbarEntriesVisible(true);
        QCOMPARE(window.comicsToolBarWidget->actions(), full);
        // The type button follows the normal-type action.
        window.actions.setNormalAction->setEnabled(true);
        QVERIFY(window.comicTypeButton->isEnabled());
        window.actions.setNormalAction->setEnabled(false);
        QVERIFY(!window.comicTypeButton->isEnabled());
    }

    void menusOfTheTreeAndTheLibrarySelector()
    {
        const LibraryFixtures::Library library = addLibrary(QStringLiteral("One"));
        LibraryWindow window;
        // Names an action by its data where it has any and by its text otherwise, with a bar for a
        // separator. This is why the expected lists mix identifiers with visible texts such as
        // Rename folder.
        const auto names = [](const QList<QAction *> &actions) {
            QStringList texts;
            for (QAction *action : actions)
                texts << (action->isSeparator() ? QStringLiteral("|") : action->data().isValid() ? action->data().toString() : action->text());
            return texts;
        };
        // Order and separators are compared too, so a new or moved menu entry needs a change here.
        // The brackets around each expected list keep its commas from splitting the macro's
        // arguments.
        QCOMPARE(names(window.foldersView->actions()),
                 (QStringList { "ADD_FOLDER_ACTION_ZL", "Rename folder", "REMOVE_FOLDER_ACTION_ZL", "|",
                                "OPEN_CONTAINING_FOLDER_ACTION_ZL", "Update folder", "|",
                                "SET_FOLDER_AS_NOT_COMPLETED_ACTION_ZL", "SET_FOLDER_AS_COMPLETED_ACTION_ZL", "|",
                                "SET_FOLDER_AS_READ_ACTION_ZL", "SET_FOLDER_AS_UNREAD_ACTION_ZL", "|",
                                "SET_FOLDER_AS_NORMAL_ACTION_ZL", "SET_FOLDER_AS_MANGA_ACTION_ZL",
                                "SET_FOLDER_AS_WESTERN_MANGA_ACTION_ZL", "SET_FOLDER_AS_WEB_COMIC_ACTION_ZL",
                                "SET_FOLDER_AS_YONKOMA_ACTION_ZL", "|", "SET_FOLDER_COVER_ACTION_ZL",
                                "DELETE_CUSTOM_FOLDER_COVER_ACTION_ZL" }));
        QCOMPARE(names(window.librarySelector->actions()),
                 (QStringList { "UPDATE_LIBRARY_ACTION_ZL", "RENAME_LIBRARY_ACTION_ZL", "REMOVE_LIBRARY_ACTION_ZL", "|",
                                "Set type", "|", "RESCAN_LIBRARY_XML_INFO_ACTION_ZL", "REPAIR_LIBRARY_ACTION_ZL", "|",
                                "BACKUP_LIBRARY_ACTION_ZL", "RESTORE_LIBRARY_ACTION_ZL", "|", "EXPORT_COMICS_INFO_ACTION_ZL",
                                "IMPORT_COMICS_INFO_ACTION_ZL", "|", "EXPORT_LIBRARY_ACTION_ZL", "IMPORT_LIBRARY_ACTION_ZL",
                                "|", "OPEN_LIBRARY_FOLDER_ACTION_ZL", "SHOW_LIBRARY_INFO_ACTION_ZL" }));

        // The library's type menu checks the type of the library's root folder, as stored.
        QMenu *types = window.menus->librarySetTypeMenu();
        QCOMPARE(names(types->actions()), (QStringList { "comic", "manga", "western manga (left to right)", "web comic",
                                                         "4koma (top to botom)" }));
        // Collects every checked row, so two types checked at once fail just as a wrong one does.
        const auto checked = [types] {
            QList<int> rows;
            for (int i = 0; i < types->actions().size(); ++i)
                if (types->actions().at(i)->isChecked())
                    rows << i;
            return rows;
        };
        // A type's number is also its row in the menu: with 4 stored, row 4 has to be the one
        // checked. Ending on 0 shows that the mark also moves back up.
        for (int type : { 1, 4, 0 }) {
            LibraryFixtures::sqlite(library.databaseFile, QStringLiteral("UPDATE folder SET type = %1 WHERE id = 1").arg(type));
            // The menu is not opened; emitting its signal by hand makes it read the type again.
            // The database was changed behind the window's back, so a remembered value would fail.
            emit types->aboutToShow();
            QCOMPARE(checked(), QList<int> { type });
        }
        QSignalSpy requested(window.menus, &LibraryWindowMenus::currentLibraryTypeChangeRequested);
        // The third row stands for type 2, and choosing it is passed on as a request carrying that
        // type.
        types->actions().at(2)->trigger();
        QCOMPARE(requested.size(), 1);
        QCOMPARE(requested.first().first().value<Zimbrel::FileType>(), Zimbrel::FileType(2));
    }

    void folderNameIsElidedToTheRoomLeft()
    {
        addLibrary(QStringLiteral("One"));
        LibraryWindow window;
        ZimbrelMainToolBar *bar = window.mainToolBar;
        const QString name = QString(300, QLatin1Char('x'));
        // The bar keeps 420 px for its buttons, so at a width of 1000 the label may take up to
        // 580.
        bar->resize(1000, 40);
        bar->setCurrentFolderName(name);
        // The full name is kept apart from the shortened text in the label, which lets the name
        // grow back when the bar widens.
        QCOMPARE(bar->currentFolderName(), name);
        QVERIFY(bar->currentFolderLabel->width() <= 1000 - 420);
        QVERIFY(bar->currentFolderLabel->text().endsWith(QChar(0x2026)));
        // 400 px is less than the 420 set aside, so no room is left: the limit has to stop at 0
        // and not go negative.
        bar->resize(400, 40);
        QCOMPARE(bar->currentFolderLabel->maximumWidth(), 0);
        bar->resize(1200, 40);
        QVERIFY(bar->currentFolderLabel->width() > 0);
        // A name that fits is centred in the bar.
        bar->setCurrentFolderName(QStringLiteral("Comics"));
        const QRect label = bar->currentFolderLabel->geometry();
        QCOMPARE(bar->currentFolderLabel->text(), QStringLiteral("Comics"));
        // right() is the last pixel inside the label, hence the extra 1. A label 101 px wide would
        // start at 549 and end at 649, leaving 549 px on the left and 550 on the right; the
        // tolerance of 1 is for such odd remainders.
        QVERIFY(qAbs(label.left() - (1200 - label.right() - 1)) <= 1);
    }

    void folderNameKeepsClearOfTheButtons_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("name");
        // The widths lie on both sides of 1000, from where the test also demands that the name is
        // visible. Five widths with two names each make ten rows.
        for (int width : { 700, 850, 1000, 1200, 1400 }) {
            QTest::addRow("%d short", width) << width << QStringLiteral("Comics");
            QTest::addRow("%d long", width) << width << QStringLiteral("The Amazing Spider-Man and Friends, Collected Editions");
        }
    }

    // Whatever the window's width, the name shrinks or elides before it reaches a button, a
    // divider or the search field; with room enough it is shown whole.
    void folderNameKeepsClearOfTheButtons()
    {
        QFETCH(int, width);
        QFETCH(QString, name);
        addLibrary(QStringLiteral("One"));
        LibraryWindow window;
        window.resize(width, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Lets pending layout work finish, so the positions read below are the final ones.
        QCoreApplication::processEvents();
        ZimbrelMainToolBar *bar = window.mainToolBar;
        bar->setCurrentFolderName(name);
        const QRect label = bar->currentFolderLabel->geometry();
        // Only direct children are taken: their geometry is in the bar's coordinates, like the
        // label's, and so the rectangles can be compared.
        const QList<QWidget *> others = bar->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
        for (QWidget *other : others) {
            // Hidden widgets take up no room, and an empty label, as on a bar that is too narrow,
            // cannot cover anything.
            if (other != bar->currentFolderLabel && other->isVisible() && !label.isEmpty())
                QVERIFY2(!label.intersects(other->geometry()),
                         qPrintable(QStringLiteral("%1 over %2").arg(bar->currentFolderLabel->text(), other->metaObject()->className())));
        }
        const int wide = bar->currentFolderLabel->fontMetrics().horizontalAdvance(name);
        // At the common widths the name shows: whole when short, else elided at its end, and
        // never wider than the bar leaves beside its 420 px of buttons.
        if (width >= 1000) {
            QVERIFY(bar->currentFolderLabel->width() > 0);
            QVERIFY(bar->currentFolderLabel->width() <= bar->width() - 420);
            // Tells the two names of the data apart: Comics has 6 characters, the other far more
            // than 10.
            if (name.size() < 10)
                QCOMPARE(bar->currentFolderLabel->text(), name);
            else
                QVERIFY(bar->currentFolderLabel->text().endsWith(QChar(0x2026)));
        }
        // Holds at every width, including those below 1000: the label either has the whole name or
        // is narrower than the whole name would be.
        QVERIFY(bar->currentFolderLabel->text() == name || bar->currentFolderLabel->width() < wide);
    }
};

int main(int argc, char *argv[])
{
    // Declared first, so it is in place before QApplication starts and is destroyed last, after
    // the test object and the application.
    LibraryFixtures::IsolatedEnvironment environment;
    QApplication app(argc, argv);
    // Both names go into the path that settingsFile builds, so they have to be set before the
    // first test asks for it.
    QCoreApplication::setApplicationName(QStringLiteral("ZimbrelLibrary"));
    QCoreApplication::setOrganizationName(QStringLiteral("Zimbrel"));
    // The theme is chosen once, before any window is built.
    useBuiltinTheme(QStringLiteral("builtin_light"));
    TestLibraryWindow test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_librarywindow.moc"
