/*
 * Checks a grid view that shows a folder's subfolders and comics in one run of rows, driving it
 * through C++ calls, key presses and the QML document it hosts. One library is built on disk for
 * the whole run; the models are made anew for each test, and the view is local to the test, so it
 * is gone before the models are. Content is loaded into the comic model first and then handed to
 * the view. Row numbers come in two kinds: grid rows count folders, spacers and comics, while
 * comic rows start at 0 with the first comic. Tests that write to the database reset what they
 * wrote, because later ones read the same library.
 */
#include "viewstestsupport.h"

#include "models/comicmodel.h"
#include "models/foldermodel.h"
#include "views/gridcomicsview.h"
#include "views/zimbrelcomicinfohelper.h"
#include "views/gridcontentmodel.h"
#include "views/zimbrelcomicsselectionhelper.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QToolBar>

#include <memory>

namespace {
// The caller owns the returned object, and its group is already open, so keys are given without a
// prefix. QSettings objects on the same file share their values within the process, so a fresh
// call sees what the view has just stored.
std::unique_ptr<QSettings> libraryConfig()
{
    auto settings = std::make_unique<QSettings>(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ZimbrelLibrary.ini"),
        QSettings::IniFormat);
    settings->beginGroup(QStringLiteral("libraryConfig"));
    return settings;
}

// Searches the QObject tree below the QML root by objectName. The result is null when the document
// has no root object or no child has that name, so a null can mean either a failed load or a
// renamed item.
QQuickItem *item(GridComicsView &view, const char *name)
{
    QQuickItem *root = view.quickWidget()->rootObject();
    return root ? root->findChild<QQuickItem *>(QLatin1String(name)) : nullptr;
}

// Four folders in the root and comics beside them; one of the folders holds a long series.
const QStringList kLayout {
    QStringLiteral("/Alpha/a 1.cbz"), QStringLiteral("/Beta/b 1.cbz"), QStringLiteral("/Gamma/c 1.cbz"),
    QStringLiteral("/Delta/d 1.cbz"), QStringLiteral("/root 1.cbz"), QStringLiteral("/root 2.cbz"),
    QStringLiteral("/root 3.cbz"), QStringLiteral("/root 4.cbz"), QStringLiteral("/root 5.cbz"),
};
}

// Qt Test runs initTestCase once, and init and cleanup around every test and data row. The members
// are declared in order of use: the tester watches the model, so it comes last and is destroyed
// first.
class TestGridComicsView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void sizeTable_data();
    void sizeTable();
    void storedCoverSizeIsBounded_data();
    void storedCoverSizeIsBounded();
    void documentShowsTheContent();
    void spacerNeverBecomesCurrent();
    void keyboardMovesSkipSpacers();
    void activationOfRows();
    void folderFocusAndComicSelectionExcludeEachOther();
    void viewStateRestoredAfterReload();
    void stateBeforeAModelIsDropped();
    void bannerAndSearchMode();
    void locationDescriptions();
    void droppedImagesAndFiles();
    void settingsAndToolBar();
    void infoPanelLetsGoOfAComicThatLeft();
    void metadataIsText();

private:
    std::unique_ptr<GridComicsView> shownView(bool root = true);
    ViewsTest::Library m_library;
    std::unique_ptr<ComicModel> m_model;
    std::unique_ptr<FolderModel> m_folders;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};

void TestGridComicsView::initTestCase()
{
    // Installed before the first view is built, so that warnings raised while a document loads
    // count too; cleanup checks for them after every test.
    ViewsTest::QmlWarnings::install();
    useBuiltinTheme(QStringLiteral("builtin_light"));
    QStringList comics = kLayout;
    // Numbers are padded to two digits, long 01 to long 60, so that text order and number order
    // agree. Row 41 of this folder is therefore long 42, which viewStateRestoredAfterReload relies
    // on.
    for (int i = 1; i <= 60; ++i)
        comics << QStringLiteral("/Alpha/Long/long %1.cbz").arg(i, 2, 10, QLatin1Char('0'));
    QString error;
    QVERIFY2(m_library.build(comics, &error), qPrintable(error));
}

void TestGridComicsView::init()
{
    auto settings = libraryConfig();
    // Drops what an earlier test stored in the group. Without this, a cover size or the new-row
    // layout left behind would change the rows and sizes that the next test expects.
    settings->remove(QString());
    settings->sync();
    m_folders = std::make_unique<FolderModel>();
    m_folders->loadLibrary(m_library.dataPath());
    m_model = std::make_unique<ComicModel>();
    // In Fatal mode a breach of the item model rules ends the program on the spot, so every test
    // also checks the signals and indexes of the comic model.
    m_tester = std::make_unique<QAbstractItemModelTester>(m_model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Folder id 1 is the root, so a test starts with the five root comics unless it loads another
    // folder.
    m_model->loadFolder(1, m_library.dataPath());
}

void TestGridComicsView::cleanup()
{
    VERIFY_NO_QML_WARNINGS();
    // The tester goes before the model it watches. The view is already gone, as each test holds it
    // in a local variable.
    m_tester.reset();
    m_model.reset();
    m_folders.reset();
}

// Builds a view on the current comic model and waits until its window is on screen. It returns
// null if the window isn't exposed in time, so callers check the pointer first. With root false no
// folder source is set: the view then has comics alone, until the caller names a folder.
std::unique_ptr<GridComicsView> TestGridComicsView::shownView(bool root)
{
    auto view = std::make_unique<GridComicsView>();
    view->setModel(m_model.get());
    if (root)
        view->setFolderSource(m_folders.get(), QModelIndex(), QStringLiteral("Comics"), {});
    view->resize(1200, 900);
    view->show();
    if (!QTest::qWaitForWindowExposed(view.get()))
        return nullptr;
    return view;
}

// Each row gives a cover width and the four sizes derived from it. The item is 56 taller than the
// cover in every row, for example 236 + 56 = 292 at width 156, and the cell is larger than the
// item in both directions.
void TestGridComicsView::sizeTable_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<int>>("sizes"); // coverHeight, itemHeight, cellCustomWidth, cellCustomHeight
    QTest::addRow("156") << 156 << QList<int> { 236, 292, 185, 300 };
    QTest::addRow("200") << 200 << QList<int> { 302, 358, 237, 370 };
    QTest::addRow("234") << 234 << QList<int> { 354, 410, 277, 426 };
    QTest::addRow("312") << 312 << QList<int> { 472, 528, 370, 552 };
}

void TestGridComicsView::sizeTable()
{
    QFETCH(int, width);
    QFETCH(QList<int>, sizes);
    const GridCoverSizes s = gridCoverSizes(width);
    QCOMPARE((QList<int> { s.coverHeight, s.itemHeight, s.cellCustomWidth, s.cellCustomHeight }), sizes);
    QCOMPARE(s.coverWidth, width);
    QCOMPARE(s.itemWidth, width);

    GridComicsView view;
    // The same numbers must reach QML: the context properties are what the document lays its cells
    // out with, so they are compared with the table as well as the plain function.
    view.updateCoversSizeInContext(width, view.quickWidget()->rootContext());
    QQmlContext *context = view.quickWidget()->rootContext();
    QCOMPARE(context->contextProperty(QStringLiteral("coverHeight")).toInt(), sizes.at(0));
    QCOMPARE(context->contextProperty(QStringLiteral("itemHeight")).toInt(), sizes.at(1));
    QCOMPARE(context->contextProperty(QStringLiteral("cellCustomWidth")).toInt(), sizes.at(2));
    QCOMPARE(context->contextProperty(QStringLiteral("cellCustomHeight")).toInt(), sizes.at(3));
}

// The slider runs from 156 to 312. A stored 400 is pulled down to 312, a stored 100 is lifted to
// 156, and 200 lies inside the range and stays.
void TestGridComicsView::storedCoverSizeIsBounded_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("slider");
    QTest::addRow("above") << 400 << 312;
    QTest::addRow("below") << 100 << 156;
    QTest::addRow("inside") << 200 << 200;
}

void TestGridComicsView::storedCoverSizeIsBounded()
{
    QFETCH(int, stored);
    QFETCH(int, slider);
    {
        // Written in its own scope and before the view exists: the settings object is destroyed at
        // the closing brace, which saves the value, so the view finds it whenever it reads the
        // setting.
        auto settings = libraryConfig();
        settings->setValue(QStringLiteral("COMICS_GRID_COVER_SIZES"), stored);
    }
    GridComicsView view;
    QToolBar toolBar;
    view.setToolBar(&toolBar);
    QCOMPARE(view.coverSizeSlider()->value(), slider);
    // The first sizes come from the stored value; the setting now holds the bounded one.
    QCOMPARE(view.quickWidget()->rootContext()->contextProperty(QStringLiteral("coverWidth")).toInt(), stored);
    QCOMPARE(libraryConfig()->value(QStringLiteral("COMICS_GRID_COVER_SIZES")).toInt(), slider);
    // Moving the slider has to update the context and the stored setting in the same call, as
    // neither is waited for. Width 234 gives the cell height 426 listed in sizeTable_data.
    view.coverSizeSlider()->setValue(234);
    QCOMPARE(view.quickWidget()->rootContext()->contextProperty(QStringLiteral("cellCustomHeight")).toInt(), 426);
    QCOMPARE(libraryConfig()->value(QStringLiteral("COMICS_GRID_COVER_SIZES")).toInt(), 234);
}

void TestGridComicsView::documentShowsTheContent()
{
    auto view = shownView();
    QVERIFY(view);
    QQuickItem *grid = item(*view, "grid");
    QVERIFY(grid);
    QVERIFY(item(*view, "topScrollView"));
    QVERIFY(item(*view, "infoContainer"));
    // Polled, because the QML grid may take up the model's rows some time after the window
    // appears.
    QTRY_COMPARE(grid->property("count").toInt(), view->contentModel()->rowCount());
    QCOMPARE(view->contentModel()->folderRowCount(), 4);
    QCOMPARE(view->contentModel()->comicRowCount(), 5);
    QVERIFY(view->rootFolder());
    // Continue reading: the root shows its strip once there is something being read.
    auto continueReading = new ComicModel;
    // The row has to be marked as opened before loadContinueReading queries the database, or the
    // strip's model would come back empty.
    QVERIFY(m_library.setInfo(QStringLiteral("a 1.cbz"), QStringLiteral("hasBeenOpened = 1, currentPage = 1, lastTimeOpened = 100")));
    continueReading->loadContinueReading(m_library.dataPath());
    QCOMPARE(continueReading->rowCount(), 1);
    QSignalSpy changed(view.get(), &GridComicsView::rootContinueReadingModelChanged);
    view->setRootContinueReadingModel(continueReading);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(view->rootContinueReadingModel(), continueReading);
    QQuickItem *strip = nullptr;
    // Either sign will do: the list found by name, or a header item on the grid. The list sits in
    // the header, which findChild may not reach from the root object.
    QTRY_VERIFY((strip = item(*view, "continueReadingList")) || grid->property("headerItem").value<QQuickItem *>());
    // The header's height shows whether the strip is there: 430 with a continue reading model, 20
    // once the model is taken away again. Both are polled because the layout follows later.
    QTRY_COMPARE(grid->property("headerItem").value<QQuickItem *>()->height(), 430.0);
    view->setRootContinueReadingModel(nullptr);
    QTRY_COMPARE(grid->property("headerItem").value<QQuickItem *>()->height(), 20.0);
    // The library outlives this test, so the comic goes back to unopened; otherwise it would still
    // count as being read in later tests.
    QVERIFY(m_library.setInfo(QStringLiteral("a 1.cbz"), QStringLiteral("hasBeenOpened = 0, currentPage = 0")));
}

void TestGridComicsView::spacerNeverBecomesCurrent()
{
    auto settings = libraryConfig();
    // Stored before shownView builds the view. With this setting on, spacers fill the last folder
    // line so that the comics begin on a line of their own.
    settings->setValue(QStringLiteral("COMICS_GRID_START_COMICS_ON_NEW_ROW"), true);
    settings->sync();
    auto view = shownView();
    QVERIFY(view);
    GridContentModel *content = view->contentModel();
    // Three columns: four folders and two spacers.
    view->setGridColumnCount(3);
    // Four folders in three columns leave one folder on the second line, so grid rows 4 and 5 are
    // spacers and the first comic is at row 6.
    QCOMPARE(content->spacerRowCount(), 2);
    // The second argument is the direction of the search. From spacer 4 going forward, 5 is
    // skipped and 6 is found; from 5 going back, 4 is skipped and folder 3 is found. Row 2 is a
    // folder, so it is returned as it stands.
    QCOMPARE(view->nearestSelectableRow(4, 1), 6);
    QCOMPARE(view->nearestSelectableRow(5, -1), 3);
    QCOMPARE(view->nearestSelectableRow(2, 1), 2);
    QSignalSpy selected(view.get(), &ComicsView::selected);
    QSignalSpy menus(view.get(), &ComicsView::customContextMenuViewRequested);
    // Activation, context menu and focus each get a spacer row and must do nothing: no signal, no
    // current comic and no focused folder.
    view->activateItem(4);
    view->requestItemContextMenu(QPoint(1, 1), 5);
    view->focusItem(5);
    QCOMPARE(selected.count(), 0);
    QCOMPARE(menus.count(), 0);
    QVERIFY(!view->currentIndex().isValid());
    QCOMPARE(view->focusedFolderRow(), -1);
    view->activateItem(6);
    QCOMPARE(selected.count(), 1);
    // The signal carries the comic row: grid row 6 is comic row 0, after four folders and two
    // spacers.
    QCOMPARE(selected.at(0).at(0).toUInt(), 0u);
    settings->remove(QStringLiteral("COMICS_GRID_START_COMICS_ON_NEW_ROW"));
}

void TestGridComicsView::keyboardMovesSkipSpacers()
{
    auto settings = libraryConfig();
    settings->setValue(QStringLiteral("COMICS_GRID_START_COMICS_ON_NEW_ROW"), true);
    settings->sync();
    auto view = shownView();
    QVERIFY(view);
    QQuickItem *grid = item(*view, "grid");
    // The column count comes from the laid out width, so it is waited for and then read, not
    // assumed. The checks below have to hold for whatever count the window gives.
    QTRY_VERIFY(view->contentModel()->columnCount() >= 2);
    const int columns = view->contentModel()->columnCount();
    const int spacers = view->contentModel()->spacerRowCount();
    // Spacers needed to fill the last line of the four folders. With 3 columns this is (3 - 1) % 3
    // = 2, with 5 it is (5 - 4) % 5 = 1. The outer modulo turns a full line into 0: with 4
    // columns, (4 - 0) % 4 = 0.
    QCOMPARE(spacers, (columns - 4 % columns) % columns);
    // Keys need both steps: the widget must have focus to get the event, and the grid must have
    // active focus inside the scene to handle it.
    view->quickWidget()->setFocus();
    grid->forceActiveFocus();
    // Walking right from the first folder never stops on a spacer.
    QTest::keyClick(view->quickWidget(), Qt::Key_Right);
    QTRY_COMPARE(grid->property("currentIndex").toInt(), 0);
    QCOMPARE(view->focusedFolderRow(), 0);
    // From folder 0, three presses reach folder 3, the fourth has to jump over any spacers to the
    // first comic, and the sixth ends on the third comic. That is why a valid comic index and no
    // focused folder are expected after the loop.
    for (int step = 1; step <= 6; ++step) {
        QTest::keyClick(view->quickWidget(), Qt::Key_Right);
        const int current = grid->property("currentIndex").toInt();
        QVERIFY2(!view->contentModel()->isSpacerRow(current), qPrintable(QString::number(current)));
    }
    QVERIFY(view->currentIndex().isValid());
    QCOMPARE(view->focusedFolderRow(), -1);
    // Enter opens the current comic.
    QSignalSpy selected(view.get(), &ComicsView::selected);
    QTest::keyClick(view->quickWidget(), Qt::Key_Return);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(int(selected.at(0).at(0).toUInt()), view->currentIndex().row());
    settings->remove(QStringLiteral("COMICS_GRID_START_COMICS_ON_NEW_ROW"));
}

void TestGridComicsView::activationOfRows()
{
    auto view = shownView();
    QVERIFY(view);
    QSignalSpy folders(view.get(), &GridComicsView::folderSelected);
    view->activateItem(1);
    // The spy's wait() counts a signal only if it arrives during the wait. This line therefore
    // also requires that folderSelected is sent later, from the event loop, and not from within
    // activateItem.
    QVERIFY(folders.wait());
    QCOMPARE(folders.at(0).at(0).toModelIndex().data(FolderModel::IdRole).toULongLong(), m_library.folderId(QStringLiteral("/Beta")));
    QSignalSpy selected(view.get(), &ComicsView::selected);
    // Rows just outside either end are ignored: -1, and the row count itself, which is one past
    // the last row.
    view->activateItem(-1);
    view->activateItem(view->contentModel()->rowCount());
    QCOMPARE(selected.count(), 0);
    // The new-row setting is off here, so there are no spacers, and grid row 5 is comic row 5 - 4
    // = 1.
    view->activateItem(5);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(0).toUInt(), 1u);
    QSignalSpy folderMenus(view.get(), &GridComicsView::openFolderContextMenu);
    // Folders are sorted by name, Alpha, Beta, Delta, Gamma, so row 2 is Delta although the layout
    // list names Gamma first.
    view->requestItemContextMenu(QPoint(3, 4), 2);
    QCOMPARE(folderMenus.count(), 1);
    QCOMPARE(folderMenus.at(0).at(1).value<Folder>().name, QStringLiteral("Delta"));
}

void TestGridComicsView::folderFocusAndComicSelectionExcludeEachOther()
{
    auto view = shownView();
    QVERIFY(view);
    QSignalSpy focus(view.get(), &GridComicsView::focusedFolderChanged);
    view->focusItem(0);
    QCOMPARE(view->focusedFolderRow(), 0);
    QCOMPARE(view->focusedFolderInfo().value(QStringLiteral("name")).toString(), QStringLiteral("Alpha"));
    QCOMPARE(view->focusedFolderInfo().value(QStringLiteral("kind")).toString(), QStringLiteral("folder"));
    QCOMPARE(focus.count(), 1);
    // This takes a comic row, unlike focusItem, which takes a grid row: 2 as a grid row would be a
    // folder. Selecting a comic has to clear the folder focus, and focusing a folder has to clear
    // the selection.
    view->selectIndex(2);
    QCOMPARE(view->focusedFolderRow(), -1);
    QCOMPARE(view->selectedComicCount(), 1);
    view->focusItem(3);
    QCOMPARE(view->selectedComicCount(), 0);
    // The range is in grid rows and covers two folders and four comics. Folders 2 and 3 are left
    // out, so rows 4 to 7 give a count of 4.
    view->selectComicRange(2, 7);
    QCOMPARE(view->focusedFolderRow(), -1);
    QCOMPARE(view->selectedComicCount(), 4);
    QCOMPARE(view->selectedComicsInfo().value(QStringLiteral("count")).toInt(), 4);
    view->selectAll();
    QCOMPARE(view->selectedComicCount(), 5);
    QVERIFY(view->hasComicSelection());
}

void TestGridComicsView::viewStateRestoredAfterReload()
{
    const qulonglong longId = m_library.folderId(QStringLiteral("/Alpha/Long"));
    m_model->loadFolder(longId, m_library.dataPath());
    auto view = shownView(false);
    QVERIFY(view);
    view->setFolderSource(m_folders.get(), m_folders->indexForFolderId(longId, QModelIndex()), QString(), {});
    QQuickItem *grid = item(*view, "grid");
    QTRY_COMPARE(grid->property("count").toInt(), 60);
    // Comic row 41 is long 42, as rows start at 0 and the numbers at 1.
    view->setCurrentIndex(m_model->index(41, 0));
    // Scrolls away from the top and from the current comic, so that the anchor and the current
    // comic are two separate things to restore. The anchor row is only compared with itself later,
    // since the grid may stop short of row 30 at the end of its content.
    QMetaObject::invokeMethod(grid, "positionViewAtIndex", Q_ARG(int, 30), Q_ARG(int, 1 /* GridView.Beginning */));
    const ContentViewState state = view->captureViewState();
    QCOMPARE(state.hasCurrent, 1);
    QCOMPARE(state.currentComicId, m_library.comicId(QStringLiteral("long 42.cbz")));
    QCOMPARE(state.hasAnchor, 1);
    const int anchorRow = state.anchorRow;
    QVERIFY(anchorRow > 0);

    // Reload the content, as the navigation does, then put the state back.
    m_model->loadFolder(longId, m_library.dataPath());
    // The order matters: a state handed over before setModel is dropped, as
    // stateBeforeAModelIsDropped shows, so the restore comes after it.
    view->setModel(m_model.get());
    view->restoreViewState(state);
    // The widget's updates are held back while the position is being restored. Waiting until they
    // are on again keeps the checks below from reading a position halfway through.
    QTRY_VERIFY(view->quickWidget()->updatesEnabled());
    QCOMPARE(view->currentIndex().row(), 41);
    QCOMPARE(grid->property("currentIndex").toInt(), 41);
    const ContentViewState again = view->captureViewState();
    QCOMPARE(again.anchorComicId, state.anchorComicId);
    QCOMPARE(again.anchorRow, anchorRow);
}

void TestGridComicsView::stateBeforeAModelIsDropped()
{
    auto view = shownView();
    QVERIFY(view);
    QQuickItem *grid = item(*view, "grid");
    ContentViewState state;
    state.hasCurrent = 1;
    // This comic is in the model, so if no index is current afterwards, the state was dropped and
    // not merely unable to find its comic.
    state.currentComicId = m_library.comicId(QStringLiteral("root 3.cbz"));
    view->restoreViewState(state);
    view->setModel(m_model.get());
    QTRY_VERIFY(view->quickWidget()->updatesEnabled());
    QVERIFY(!view->currentIndex().isValid());
    // Compared with originY and not with 0, because a GridView's content need not start at 0, for
    // instance when it has a header.
    QCOMPARE(grid->property("contentY").toReal(), grid->property("originY").toReal());
    // The header at the top restores to the header.
    view->restoreViewState(view->captureViewState());
    QTRY_VERIFY(view->quickWidget()->updatesEnabled());
    QCOMPARE(grid->property("contentY").toReal(), grid->property("originY").toReal());
}

void TestGridComicsView::bannerAndSearchMode()
{
    const qulonglong betaId = m_library.folderId(QStringLiteral("/Beta"));
    // Beta holds a single comic, so the banner can show no other. The folder is loaded before the
    // view gets the model.
    m_model->loadFolder(betaId, m_library.dataPath());
    auto view = shownView(false);
    QVERIFY(view);
    QVERIFY(view->currentComicBannerVisible());
    QCOMPARE(view->bannerComic().id, m_library.comicId(QStringLiteral("b 1.cbz")));
    QSignalSpy opened(view.get(), &ComicsView::openComic);
    view->triggerOpenCurrentComic();
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).value<ComicDB>().id, m_library.comicId(QStringLiteral("b 1.cbz")));
    view->setSearchMode(true);
    QVERIFY(!view->currentComicBannerVisible());
    // Hiding the banner isn't enough: the context must let go of the comic object too, so that the
    // document has nothing left to read from in search mode.
    QVERIFY(!view->quickWidget()->rootContext()->contextProperty(QStringLiteral("currentComic")).value<QObject *>());
    view->setSearchMode(false);
    QVERIFY(view->currentComicBannerVisible());
    // All read: no banner.
    QVERIFY(m_library.setInfo(QStringLiteral("b 1.cbz"), QStringLiteral("read = 1")));
    // The model holds what it read earlier, so the changed read flag takes effect only after
    // loading the folder again and passing the model to the view once more. An id of 0 then stands
    // for no banner comic.
    m_model->loadFolder(betaId, m_library.dataPath());
    view->setModel(m_model.get());
    QVERIFY(!view->currentComicBannerVisible());
    QCOMPARE(view->bannerComic().id, 0ull);
    QVERIFY(m_library.setInfo(QStringLiteral("b 1.cbz"), QStringLiteral("read = 0")));
}

void TestGridComicsView::locationDescriptions()
{
    auto view = shownView();
    QVERIFY(view);
    // The map's other values are passed through, but its name must lose to the title given to
    // setFolderSource, so "old" may not appear.
    QVariantMap library { { QStringLiteral("comicCount"), 69 }, { QStringLiteral("name"), QStringLiteral("old") } };
    view->setFolderSource(m_folders.get(), QModelIndex(), QStringLiteral("My comics"), library);
    QCOMPARE(view->currentLocationInfo().value(QStringLiteral("kind")).toString(), QStringLiteral("library"));
    QCOMPARE(view->currentLocationInfo().value(QStringLiteral("name")).toString(), QStringLiteral("My comics"));
    QCOMPARE(view->currentLocationInfo().value(QStringLiteral("comicCount")).toInt(), 69);
    const QModelIndex alpha = m_folders->indexForFolderId(m_library.folderId(QStringLiteral("/Alpha")), QModelIndex());
    QSignalSpy changed(view.get(), &GridComicsView::currentLocationInfoChanged);
    view->setFolderSource(m_folders.get(), alpha, QString(), {});
    QCOMPARE(changed.count(), 1);
    const QVariantMap folder = view->currentLocationInfo();
    QCOMPARE(folder.value(QStringLiteral("kind")).toString(), QStringLiteral("folder"));
    QCOMPARE(folder.value(QStringLiteral("path")).toString(), QStringLiteral("/Alpha"));
    QCOMPARE(folder.value(QStringLiteral("typeName")).toString(), QStringLiteral("Comic"));
    // The expected count and cover come from the database, so this checks that the view passes on
    // the folder's stored values, whatever they are.
    QCOMPARE(folder.value(QStringLiteral("itemCount")).toInt(),
        m_library.sql(QStringLiteral("SELECT numChildren FROM folder WHERE path = '/Alpha'")).toInt());
    const QString hash = m_library.sql(QStringLiteral("SELECT firstChildHash FROM folder WHERE path = '/Alpha'"));
    QCOMPARE(folder.value(QStringLiteral("cover")).toUrl().fileName(), hash + QStringLiteral(".jpg"));
    QVERIFY(!view->rootFolder());
    view->clearFolderSource();
    // Clearing the source removes the folder rows but keeps the last location description, so the
    // two must not be tied together.
    QCOMPARE(view->currentLocationInfo(), folder);
    QCOMPARE(view->contentModel()->folderRowCount(), 0);
}

void TestGridComicsView::droppedImagesAndFiles()
{
    auto view = shownView();
    QVERIFY(view);
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("cover.png"));
    QImage picture(40, 60, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(image));
    const QList<QUrl> urls { QUrl::fromLocalFile(image) };
    QSignalSpy folderCovers(view.get(), &ComicsView::customFolderCoverRequested);
    QSignalSpy comicCovers(view.get(), &ComicsView::customComicCoverRequested);
    QVERIFY(view->canDropImage(urls));
    // The row under the drop decides the signal: row 0 is the folder Alpha, and row 4, the first
    // after the four folders, is root 1.cbz. Rows -1 and 99 hit nothing, so the total stays at 2.
    view->droppedImageAt(urls, 0);
    QCOMPARE(folderCovers.count(), 1);
    QCOMPARE(folderCovers.at(0).at(0).toULongLong(), m_library.folderId(QStringLiteral("/Alpha")));
    view->droppedImageAt(urls, 4);
    QCOMPARE(comicCovers.count(), 1);
    QCOMPARE(comicCovers.at(0).at(0).toULongLong(), m_library.comicId(QStringLiteral("root 1.cbz")));
    view->droppedImageAt(urls, -1);
    view->droppedImageAt(urls, 99);
    QCOMPARE(folderCovers.count() + comicCovers.count(), 2);

    const QList<QUrl> comics { QUrl::fromLocalFile(m_library.root() + QStringLiteral("/root 1.cbz")) };
    QVERIFY(view->canDropUrls(comics, Qt::CopyAction));
    QVERIFY(!view->canDropUrls(comics, Qt::MoveAction));
    QSignalSpy copies(view.get(), &ComicsView::copyComicsToCurrentFolder);
    // droppedFiles refuses a move by itself and doesn't depend on canDropUrls having been asked
    // first.
    view->droppedFiles(comics, Qt::MoveAction);
    QCOMPARE(copies.count(), 0);
    view->droppedFiles(comics, Qt::CopyAction);
    QCOMPARE(copies.count(), 1);
    QVERIFY(!view->canDropFormats({ QStringLiteral("application/zimbrellibrary-comics-ids") })); // folders do not resort
}

void TestGridComicsView::settingsAndToolBar()
{
    auto view = shownView();
    QVERIFY(view);
    QToolBar toolBar;
    view->setToolBar(&toolBar);
    // Setting the same tool bar again must not add the actions twice: the count stays 4, not 8.
    view->setToolBar(&toolBar);
    QCOMPARE(toolBar.actions().size(), 4);
    QVERIFY(toolBar.actions().contains(view->showInfoAction()));
    view->showInfoAction()->setChecked(true);
    QVERIFY(view->quickWidget()->rootContext()->contextProperty(QStringLiteral("showInfo")).toBool());
    QQuickItem *info = item(*view, "infoContainer");
    QTRY_VERIFY(info->isVisible());
    info->setProperty("width", 420);
    view->saveViewSettings();
    auto settings = libraryConfig();
    QCOMPARE(settings->value(QStringLiteral("COMICS_GRID_SHOW_INFO")).toBool(), true);
    // The width is saved a second time once the panel is known to be 420 wide, so the value
    // checked below doesn't depend on when the layout settled. The first save is checked just for
    // the visibility flag.
    QTRY_COMPARE(qRound(info->width()), 420);
    view->saveViewSettings();
    QCOMPARE(settings->value(QStringLiteral("COMICS_GRID_INFO_WIDTH")).toInt(), 420);
    view->releaseToolBar();
    QCOMPARE(toolBar.actions().size(), 0);
    // Changed behind the view's back while it is alive; the new value reaches the context through
    // updateSettings.
    settings->setValue(QStringLiteral("USE_BACKGROUND_IMAGE_IN_GRID_VIEW"), false);
    view->updateSettings();
    QCOMPARE(view->quickWidget()->rootContext()->contextProperty(QStringLiteral("backgroundBlurVisible")).toBool(), false);
}

// The information panel shows the current comic; when that comic leaves the rows (deleted, taken
// off the list shown), the panel lets go of it, and its stars never rate the comic that took
// its row.
void TestGridComicsView::infoPanelLetsGoOfAComicThatLeft()
{
    auto view = shownView();
    QVERIFY(view);
    view->showInfoAction()->setChecked(true);
    const QModelIndex second = m_model->index(1, 0);
    const qulonglong left = second.data(ComicModel::IdRole).toULongLong();
    // The name and id of the following comic are read before the removal, because afterwards that
    // comic moves up from row 2 to row 1.
    const QString next = m_model->index(2, ComicModel::FileName).data().toString();
    const qulonglong nextId = m_model->index(2, 0).data(ComicModel::IdRole).toULongLong();
    view->setCurrentIndex(second);
    QCOMPARE(view->publishedComic()->id, left);
    QQmlContext *context = view->quickWidget()->rootContext();
    auto helper = qobject_cast<ZimbrelComicInfoHelper *>(context->contextProperty(QStringLiteral("comicInfoHelper")).value<QObject *>());
    QVERIFY(helper);

    m_model->removeComicRows({ second });
    // Two outcomes are accepted: the panel shows nothing, or it shows another comic. What may not
    // remain is the removed one.
    QTRY_VERIFY(!view->publishedComic() || view->publishedComic()->id != left);
    // This is the row the document hands to the helper when rating. It has to match the published
    // comic, or be -1 when there is none, or a rating would land on the wrong row.
    const int shownRow = context->contextProperty(QStringLiteral("comic_info_index")).toInt();
    if (view->publishedComic())
        QCOMPARE(m_model->index(shownRow, 0).data(ComicModel::IdRole).toULongLong(), view->publishedComic()->id);
    else
        QCOMPARE(shownRow, -1);
    helper->rate(shownRow, 4);
    // The next comic may have 4 stars only if the panel really shows it; otherwise its rating must
    // still be 0. The query turns a missing rating into 0 and casts to an integer, so the text
    // compared is "4" or "0".
    const bool nextShown = view->publishedComic() && view->publishedComic()->id == nextId;
    QCOMPARE(m_library.sql(QStringLiteral("SELECT CAST(ifnull(ci.rating, 0) AS INTEGER) FROM comic c JOIN comic_info ci ON "
                                          "ci.id = c.comicInfoId WHERE c.fileName = '%1'").arg(next)),
             nextShown ? QStringLiteral("4") : QStringLiteral("0"));
    // Clears every rating, since which comic received the stars depends on what the panel was
    // showing.
    m_library.sql(QStringLiteral("UPDATE comic_info SET rating = 0"));
}

// Markup in a tile's title and number, a folder's name and the banner's metadata is drawn as
// text: nothing is fetched, no picture drawn.
void TestGridComicsView::metadataIsText()
{
    ViewsTest::HostileMarkup markup;
    QVERIFY(markup.prepare());
    const QStringList columns { QStringLiteral("title"), QStringLiteral("number"), QStringLiteral("volume"),
                                QStringLiteral("genere"), QStringLiteral("date") };
    // Written before the folder is loaded, as the model takes the texts from the database at that
    // point.
    QVERIFY(m_library.setInfo(QStringLiteral("b 1.cbz"), markup.assignments(columns)));
    m_model->loadFolder(m_library.folderId(QStringLiteral("/Beta")), m_library.dataPath());
    auto view = shownView(false);
    QVERIFY(view);
    QVERIFY(view->currentComicBannerVisible());
    QQuickItem *root = view->quickWidget()->rootObject();
    QTRY_VERIFY(ViewsTest::textItem(root, QStringLiteral("#")));
    // Looks for the number's own text item by name and compares the whole text, so the markup must
    // be there unchanged, with no tag taken out.
    const auto numberShown = [&] {
        for (QQuickItem *item : ViewsTest::allItems(root)) {
            if (item->objectName() == QLatin1String("comicTileNumberText") && item->property("text") == markup.text())
                return true;
        }
        return false;
    };
    QTRY_VERIFY(numberShown());
    markup.verifyShownAsText(root, view->quickWidget()->grabFramebuffer(), 4);
    // The separator puts "= NULL" after every column but the last, which gets it from the added
    // ending: "title = NULL, number = NULL" and so on to "date = NULL".
    QVERIFY(m_library.setInfo(QStringLiteral("b 1.cbz"), columns.join(QStringLiteral(" = NULL, ")) + QStringLiteral(" = NULL")));
}

ZIMBREL_VIEWS_TEST_MAIN(TestGridComicsView)
#include "tst_gridcomicsview.moc"
