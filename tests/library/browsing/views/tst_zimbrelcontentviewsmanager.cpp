/*
 * Checks the manager that keeps comics views and empty pages in one stack, switches between them
 * and connects the current view to the window. Kind 0 is the classic view, 1 the grid and 2 the
 * information view, and a toggle moves from 0 to 1 to 2 and back to 0. Each manager gets its
 * starting kind from the settings, which therefore have to be written before it is made. A toggle
 * from a visible view passes through a blank page and ends later, so tests wait for it; from an
 * empty page it is done when the call returns.
 */
#include "viewstestsupport.h"

#include "models/comicmodel.h"
#include "views/classiccomicsview.h"
#include "views/comicflowwidget.h"
#include "views/comicsviewtransition.h"
#include "views/contentviewshost.h"
#include "views/emptylabelwidget.h"
#include "views/emptyreadinglistwidget.h"
#include "views/emptyspeciallistwidget.h"
#include "views/gridcomicsview.h"
#include "views/gridcontentmodel.h"
#include "views/infocomicsview.h"
#include "views/zimbrelcontentviewsmanager.h"
#include "zimbrelcomicflow3d.h"

#include <QAction>
#include <QApplication>
#include <QQuickWidget>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolBar>

#include <memory>

namespace {

const int kTimeout = 60000; // bounds a hang of software GL on a loaded machine; never the synchronisation

// Stands in for the library window, which is built on top of the views.
class WindowStandIn : public QObject, public ContentViewsHost
{
    Q_OBJECT
public:
    WindowStandIn()
    {
        for (const char *id : { "TOGGLE_COMICS_VIEW_ACTION_ZL", "SHOW_HIDE_MARKS_ACTION_ZL", "SELECT_ALL_COMICS_ACTION_ZL" }) {
            auto *action = new QAction(this);
            action->setData(QString::fromLatin1(id));
            actions.insert(QString::fromLatin1(id), action);
        }
        actions.value(QStringLiteral("SHOW_HIDE_MARKS_ACTION_ZL"))->setCheckable(true);
    }
    ComicModel *comicModel() const override { return model; }
    // value() gives a null pointer for an identifier other than the three made above.
    QAction *windowAction(const QString &identifier) const override { return actions.value(identifier); }
    QWidget *comicsToolBar() const override { return toolBar.get(); }
    QWidget *sideBar() const override { return nullptr; }
    QString searchText() const override { return search; }
    QObject *optionsDialog() const override { return const_cast<WindowStandIn *>(this); }
    void setComicActionsDisabled(bool disabled) override { comicActionsDisabled.append(disabled); }
    void setSelectionActionsEnabled(bool enabled) override { selectionActionsEnabled.append(enabled); }

    ComicModel *model = nullptr;
    QHash<QString, QAction *> actions;
    std::unique_ptr<QToolBar> toolBar = std::make_unique<QToolBar>();
    QString search;
    QList<bool> comicActionsDisabled;
    QList<bool> selectionActionsEnabled;

signals:
    void optionsChanged();
};

// Stands in for the coordinators and the menus of the window: records the calls by name.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // One text for each call, in order of arrival, so comparing the list shows missing, doubled
    // and swapped calls alike.
    QStringList calls;
public slots:
    // The manager knows a Receiver only as a QObject, so it has to reach these slots by name and
    // signature; a renamed slot would no longer be called.
    void openCurrentComic() { calls << QStringLiteral("openCurrentComic"); }
    void openComic(const ComicDB &comic, ComicModel::Mode) { calls << QStringLiteral("openComic %1").arg(comic.id); }
    void copyAndImportComicsToCurrentFolder(const QList<QPair<QString, QString>> &files)
    {
        calls << QStringLiteral("copy %1").arg(files.size());
    }
    void moveAndImportComicsToCurrentFolder(const QList<QPair<QString, QString>> &files)
    {
        calls << QStringLiteral("move %1").arg(files.size());
    }
    void setCustomCover(qulonglong id, const QString &path) { calls << QStringLiteral("cover %1 %2").arg(id).arg(path); }
    void setCustomFolderCover(qulonglong id, const QString &path) { calls << QStringLiteral("folder cover %1 %2").arg(id).arg(path); }
    void showComicsViewContextMenu(QPoint) { calls << QStringLiteral("view menu"); }
    void showComicsItemContextMenu(QPoint) { calls << QStringLiteral("item menu"); }
};

// The file outlives the single test, so an invalid status removes the key instead of leaving the
// value of an earlier row. The group stays open on return: that is why the tests, and the manager,
// can use COMICS_VIEW_STATUS without a prefix.
std::unique_ptr<QSettings> settingsWithStatus(const QVariant &status)
{
    auto settings = std::make_unique<QSettings>(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/ZimbrelLibrary.ini"),
        QSettings::IniFormat);
    settings->beginGroup(QStringLiteral("libraryConfig"));
    if (status.isValid())
        settings->setValue(QStringLiteral("COMICS_VIEW_STATUS"), status);
    else
        settings->remove(QStringLiteral("COMICS_VIEW_STATUS"));
    return settings;
}
}

class TestZimbrelContentViewsManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void startingView_data();
    void startingView();
    void toggleCycle();
    void classicSelectsWhatItsFlowShowsAfterASwitch();
    void toggleOnAnEmptyPageSwitchesAtOnce();
    void viewSelectorFollowsThePage();
    void emptyPages();
    void connectionsReachTheirReceivers();
    void sameCoordinatorTwiceConnectsOnce();
    void searchModeAfterASwitch();
    void hiddenGridDrawnInAQuietMoment();
    void gridDrawnWhileHiddenOnlyOnce_data();
    void gridDrawnWhileHiddenOnlyOnce();
    void gridDrawsItsCoversAgainAfterBeingHidden();

private:
    std::unique_ptr<ZimbrelContentViewsManager> manager(const QVariant &status);
    ViewsTest::Library m_library;
    std::unique_ptr<ComicModel> m_model;
    std::unique_ptr<WindowStandIn> m_window;
    std::unique_ptr<QSettings> m_settings;
};

void TestZimbrelContentViewsManager::initTestCase()
{
    ViewsTest::QmlWarnings::install();
    useBuiltinTheme(QStringLiteral("builtin_light"));
    QString error;
    // Two comics in one folder and one in the other, so a row count tells which folder is loaded.
    QVERIFY2(m_library.build({ QStringLiteral("/Series/one.cbz"), QStringLiteral("/Series/two.cbz"),
                                 QStringLiteral("/Other/three.cbz") },
                 &error),
        qPrintable(error));
}

void TestZimbrelContentViewsManager::init()
{
    m_model = std::make_unique<ComicModel>();
    m_model->loadFolder(m_library.folderId(QStringLiteral("/Series")), m_library.dataPath());
    m_window = std::make_unique<WindowStandIn>();
    m_window->model = m_model.get();
}

void TestZimbrelContentViewsManager::cleanup()
{
    VERIFY_NO_QML_WARNINGS();
    // The manager was a local of the test and is gone by now. The window goes before the model it
    // points to.
    m_window.reset();
    m_model.reset();
    m_settings.reset();
}

std::unique_ptr<ZimbrelContentViewsManager> TestZimbrelContentViewsManager::manager(const QVariant &status)
{
    m_settings = settingsWithStatus(status);
    auto made = std::make_unique<ZimbrelContentViewsManager>(m_settings.get(), m_window.get());
    // Only the view that is current gets the toolbar and the model here; handing them to the next
    // view is the manager's part, which toggleCycle() checks.
    made->currentComicsView()->setToolBar(m_window->toolBar.get());
    made->currentComicsView()->setModel(m_model.get());
    return made;
}

void TestZimbrelContentViewsManager::startingView_data()
{
    QTest::addColumn<QVariant>("status");
    QTest::addColumn<int>("kind");
    // A missing status leads to the classic view, but a number outside 0 to 2 leads to the grid.
    QTest::addRow("missing") << QVariant() << 0;
    QTest::addRow("0") << QVariant(0) << 0;
    QTest::addRow("1") << QVariant(1) << 1;
    QTest::addRow("2") << QVariant(2) << 2;
    QTest::addRow("3") << QVariant(3) << 1;
    QTest::addRow("-1") << QVariant(-1) << 1;
}

void TestZimbrelContentViewsManager::startingView()
{
    QFETCH(QVariant, status);
    QFETCH(int, kind);
    auto views = manager(status);
    QCOMPARE(views->comicsViewKind(), kind);
    // The grid is made in every case, while the classic and the information view exist at the
    // start only when they are the starting view. That explains the count at the end: the grid
    // alone adds one page to six others, a different start adds two.
    QVERIFY(views->grid());
    QCOMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(views->currentComicsView()));
    QCOMPARE(views->toolBarHolder(), views->currentComicsView());
    QCOMPARE(bool(views->classic()), kind == 0);
    QCOMPARE(bool(views->info()), kind == 2);
    if (kind == 1)
        QCOMPARE(views->currentComicsView(), static_cast<ComicsView *>(views->grid()));
    // The stack holds the pages and the current view (and the grid).
    QCOMPARE(views->stack()->count(), kind == 1 ? 7 : 8);
}

void TestZimbrelContentViewsManager::toggleCycle()
{
    auto views = manager(QVariant());
    views->stack()->resize(900, 700);
    views->stack()->show();
    QVERIFY(QTest::qWaitForWindowExposed(views->stack()));
    ClassicComicsView *classic = views->classic();
    QList<int> written;
    InfoComicsView *firstInfo = nullptr;
    for (int turn = 1; turn <= 4; ++turn) {
        const int before = views->comicsViewKind();
        // The handler refers to this list, which lives for a single turn; it is disconnected below
        // before the list goes.
        QList<QWidget *> pages;
        auto watch = connect(views->stack(), &QStackedWidget::currentChanged, this,
            [&](int) { pages << views->stack()->currentWidget(); });
        views->toggleComicsView();
        QTRY_VERIFY(views->comicsViewKind() != before);
        QTRY_COMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(views->currentComicsView()));
        disconnect(watch);
        // The blank page showed for the moment of the switch, then the new view.
        QVERIFY(!pages.isEmpty());
        QCOMPARE(pages.first(), static_cast<QWidget *>(views->transitionPage()));
        QCOMPARE(pages.last(), static_cast<QWidget *>(views->currentComicsView()));
        written << m_settings->value(QStringLiteral("COMICS_VIEW_STATUS")).toInt();
        if (turn == 2)
            firstInfo = views->info();
        QCOMPARE(views->toolBarHolder(), views->currentComicsView());
        QCOMPARE(views->currentComicsView()->comicModel(), m_model.get());
    }
    // Starting from 0, four turns give 1, 2, 0 and 1 again: the cycle closes and the choice is
    // stored at each turn.
    QCOMPARE(written, (QList<int> { 1, 2, 0, 1 }));
    QCOMPARE(views->classic(), classic);
    // The fifth toggle reaches the information view for the second time, which has to be the one
    // made in turn 2.
    views->toggleComicsView();
    QTRY_COMPARE(views->comicsViewKind(), 2);
    QCOMPARE(views->info(), firstInfo);
    // A view switched away is out of the stack but alive.
    QCOMPARE(views->stack()->indexOf(views->grid()), -1);
    QCOMPARE(views->stack()->indexOf(views->classic()), -1);
}

void TestZimbrelContentViewsManager::classicSelectsWhatItsFlowShowsAfterASwitch()
{
    auto views = manager(QVariant());
    views->stack()->resize(900, 700);
    views->stack()->show();
    QVERIFY(QTest::qWaitForWindowExposed(views->stack()));
    ClassicComicsView *classic = views->classic();
    ZimbrelComicFlow3D *flow = classic->comicFlowWidget()->flow();
    classic->setCurrentIndex(m_model->index(1, 0));
    QTRY_COMPARE(flow->centerIndex(), 1);
    // Round the views and back, once with another folder loaded on the way.
    for (int round = 0; round < 2; ++round) {
        // One full cycle from the classic view. In the second round the folder changes while the
        // classic view is out of the stack: two comics become one, so row 1, selected before, no
        // longer exists on return.
        for (int kind : { 1, 2, 0 }) {
            views->toggleComicsView();
            QTRY_COMPARE(views->comicsViewKind(), kind);
            if (round == 1 && kind == 1)
                m_model->loadFolder(m_library.folderId(QStringLiteral("/Other")), m_library.dataPath());
        }
        QCOMPARE(views->currentComicsView(), static_cast<ComicsView *>(classic));
        const QModelIndexList selected = classic->selectionModel()->selectedRows();
        QCOMPARE(selected.size(), 1);
        // Compared with the flow and not with a fixed row, since what counts is that the cover in
        // the middle, the selection and the current index agree.
        QCOMPARE(selected.first().row(), flow->centerIndex());
        QCOMPARE(classic->currentIndex().row(), flow->centerIndex());
        // 2 in the first round and 1 in the second, when /Other is loaded.
        QCOMPARE(flow->slideCount(), m_model->rowCount());
    }
}

void TestZimbrelContentViewsManager::toggleOnAnEmptyPageSwitchesAtOnce()
{
    auto views = manager(QVariant(1));
    views->showEmptyLabel(Zimbrel::Green);
    QCOMPARE(views->emptyLabelPage()->color(), Zimbrel::Green);
    views->toggleComicsView();
    // At once: no transition page, and the empty page stays until the views are shown.
    QCOMPARE(views->comicsViewKind(), 2);
    QCOMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(views->emptyLabelPage()));
    QCOMPARE(m_settings->value(QStringLiteral("COMICS_VIEW_STATUS")).toInt(), 2);
    views->showComicsView();
    QCOMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(views->info()));
}

void TestZimbrelContentViewsManager::viewSelectorFollowsThePage()
{
    auto views = manager(QVariant(0));
    QAction *toggle = m_window->actions.value(QStringLiteral("TOGGLE_COMICS_VIEW_ACTION_ZL"));
    // The toggle goes off for the empty folder and the folders-only grid and on again for the
    // pages after them, so a state left over from the previous page would show.
    views->showEmptyFolder();
    QVERIFY(!toggle->isEnabled());
    views->showNoSearchResults();
    QVERIFY(toggle->isEnabled());
    views->showFoldersOnlyGrid();
    QVERIFY(!toggle->isEnabled());
    QCOMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(views->grid()));
    // The grid is on show while the classic view is still the chosen one, and the toolbar moves to
    // what is on show.
    QCOMPARE(views->toolBarHolder(), static_cast<ComicsView *>(views->grid()));
    views->showEmptyReadingList();
    QVERIFY(toggle->isEnabled());
    views->showEmptySpecialList(1);
    QVERIFY(toggle->isEnabled());
    views->showComicsView();
    QVERIFY(toggle->isEnabled());
    QCOMPARE(views->toolBarHolder(), views->currentComicsView());
    // The icon names the view the next toggle leads to: from the classic view, the grid.
    QCOMPARE(toggle->icon().pixmap(16, 16).toImage(), useBuiltinTheme(QStringLiteral("builtin_light")).mainToolbar.gridIcon.pixmap(16, 16).toImage());
}

void TestZimbrelContentViewsManager::emptyPages()
{
    auto views = manager(QVariant(1));
    const QList<QPair<int, QString>> lists {
        { 0, QStringLiteral("You are not reading anything yet, come on!!") },
        { 1, QStringLiteral("No favorites") },
        { 2, QStringLiteral("There are no recent comics!") },
    };
    for (const auto &[type, text] : lists) {
        views->showEmptySpecialList(type);
        QCOMPARE(views->emptySpecialListPage()->text(), text);
        QCOMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(views->emptySpecialListPage()));
    }
    QCOMPARE(views->emptySpecialListPage()->kind(), int(EmptySpecialListWidget::Recent));
    // 7 is no known type: the page keeps the kind it had, Recent from the last turn of the loop.
    views->showEmptySpecialList(7);
    QCOMPARE(views->emptySpecialListPage()->kind(), int(EmptySpecialListWidget::Recent));
    QCOMPARE(views->emptyReadingListPage()->text(), QStringLiteral("This reading list does not contain any comics yet"));
}

void TestZimbrelContentViewsManager::connectionsReachTheirReceivers()
{
    auto views = manager(QVariant(1));
    Receiver comics;
    Receiver folders;
    Receiver menus;
    views->setComicManagementCoordinator(&comics);
    views->setFolderManagementCoordinator(&folders);
    views->setLibraryWindowMenus(&menus);
    ComicsView *view = views->currentComicsView();
    // The signals are sent by hand, with no mouse involved. selected(0) arrives as
    // openCurrentComic() without the row.
    emit view->selected(0);
    // Row 1 of /Series is two.cbz, whose id is therefore expected in the text.
    emit view->openComic(m_model->comicAt(m_model->index(1, 0)), ComicModel::Folder);
    emit view->copyComicsToCurrentFolder({ { QStringLiteral("/a.cbz"), QStringLiteral("/") } });
    emit view->customComicCoverRequested(7, QStringLiteral("/c.png"));
    emit view->customFolderCoverRequested(9, QStringLiteral("/f.png"));
    emit view->customContextMenuViewRequested(QPoint(1, 2));
    emit view->customContextMenuItemRequested(QPoint(1, 2));
    QCOMPARE(comics.calls, (QStringList { QStringLiteral("openCurrentComic"),
                               QStringLiteral("openComic %1").arg(m_library.comicId(QStringLiteral("two.cbz"))),
                               QStringLiteral("copy 1"), QStringLiteral("cover 7 /c.png") }));
    QCOMPARE(folders.calls, QStringList { QStringLiteral("folder cover 9 /f.png") });
    QCOMPARE(menus.calls, (QStringList { QStringLiteral("view menu"), QStringLiteral("item menu") }));
    // A rating set in the view reaches the window's model and the database.
    emit view->comicRated(4, m_model->index(0, 10));
    // The rating was sent with an index in column 10 and is read back through the role from column
    // 0 of the same row.
    QCOMPARE(m_model->index(0, 0).data(ComicModel::RatingRole).toInt(), 4);
    // The window's actions drive the current view.
    m_window->actions.value(QStringLiteral("SELECT_ALL_COMICS_ACTION_ZL"))->trigger();
    QCOMPARE(view->selectionModel()->selectedRows().size(), 2);
    // A view switched away is disconnected.
    views->toggleComicsView();
    QTRY_COMPARE(views->comicsViewKind(), 2);
    comics.calls.clear();
    // The old view still exists and still sends its signal, but nothing may arrive; the next lines
    // show that the new view has taken over the connection.
    emit view->selected(0);
    QVERIFY(comics.calls.isEmpty());
    emit views->currentComicsView()->selected(0);
    QCOMPARE(comics.calls, QStringList { QStringLiteral("openCurrentComic") });
    // Takes the rating back, as the database is shared with the tests that follow.
    m_model->updateRating(0, m_model->index(0, 10));
}

void TestZimbrelContentViewsManager::sameCoordinatorTwiceConnectsOnce()
{
    auto views = manager(QVariant(0));
    Receiver comics;
    views->setComicManagementCoordinator(&comics);
    // Without a guard against a second connection, one signal would be recorded twice. Setting
    // another coordinator has to cut off the first, whose count stays at 1.
    views->setComicManagementCoordinator(&comics);
    emit views->currentComicsView()->selected(1);
    QCOMPARE(comics.calls.size(), 1);
    Receiver other;
    views->setComicManagementCoordinator(&other);
    emit views->currentComicsView()->selected(1);
    QCOMPARE(comics.calls.size(), 1);
    QCOMPARE(other.calls.size(), 1);
}

void TestZimbrelContentViewsManager::searchModeAfterASwitch()
{
    auto views = manager(QVariant(1));
    m_window->search = QStringLiteral("title:one");
    // The page of no results is on show, so both toggles finish within the call and need no
    // waiting: 1 to 2, then 2 to 0.
    views->showNoSearchResults();
    views->toggleComicsView();
    QCOMPARE(views->comicsViewKind(), 2);
    views->toggleComicsView();
    QCOMPARE(views->comicsViewKind(), 0);
    // The classic view does not exist until the second toggle, so its search mode has to be set
    // during the switch.
    QVERIFY(views->classic()->isSearching());
    QCOMPARE(m_window->comicActionsDisabled.last(), false);
}

void TestZimbrelContentViewsManager::hiddenGridDrawnInAQuietMoment()
{
    auto views = manager(QVariant(0));
    views->stack()->resize(900, 700);
    views->stack()->show();
    QVERIFY(QTest::qWaitForWindowExposed(views->stack()));
    GridComicsView *grid = views->grid();
    QVERIFY(!grid->isVisible());
    // The grid exists but has no model until it is prepared or shown, which the wait below relies
    // on.
    QCOMPARE(grid->comicModel(), nullptr);

    // Once the comics stayed unchanged for a moment, the hidden grid takes them and draws them
    // once, without becoming the page shown.
    QTRY_COMPARE_WITH_TIMEOUT(grid->comicModel(), m_model.get(), kTimeout);
    QCOMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(views->classic()));
    // The drawing ahead does not count as a show, so the first real show still has to draw the
    // current comics.
    QVERIFY(!grid->wasShown());
    QCOMPARE(grid->contentModel()->comicRowCount(), 2);

    // Another folder later: the grid's first show draws it, not the frame drawn while hidden.
    const QColor shown = ViewsTest::coverColour(m_library.seed(QStringLiteral("/Other/three.cbz")));
    const QColor hidden = ViewsTest::coverColour(m_library.seed(QStringLiteral("/Series/one.cbz")));
    // The pixel checks tell the folders apart by colour, so they would prove nothing if the two
    // covers looked alike.
    QVERIFY(!ViewsTest::near(shown, hidden));
    m_model->loadFolder(m_library.folderId(QStringLiteral("/Other")), m_library.dataPath());
    views->toggleComicsView();
    QTRY_COMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(grid));
    QImage frame;
    QTRY_VERIFY_WITH_TIMEOUT(ViewsTest::pixelsNear(frame = grid->quickWidget()->grabFramebuffer(), shown) > 300, kTimeout);
    // Looks at the frame that passed, and allows a few pixels that come near the old colour by
    // chance.
    QVERIFY(ViewsTest::pixelsNear(frame, hidden) < 100);
    QCOMPARE(grid->contentModel()->comicRowCount(), 1);
}

void TestZimbrelContentViewsManager::gridDrawnWhileHiddenOnlyOnce_data()
{
    QTest::addColumn<bool>("emptyModel");
    QTest::addColumn<bool>("shownBefore");
    QTest::addColumn<bool>("drawn");
    // Drawing ahead needs both comics to draw and a grid that was never on show.
    QTest::addRow("hidden, with comics") << false << false << true;
    QTest::addRow("no comics") << true << false << false;
    QTest::addRow("shown before") << false << true << false;
}

void TestZimbrelContentViewsManager::gridDrawnWhileHiddenOnlyOnce()
{
    QFETCH(bool, emptyModel);
    QFETCH(bool, shownBefore);
    QFETCH(bool, drawn);
    m_settings = settingsWithStatus(QVariant());
    QStackedWidget stack;
    auto *current = new QWidget;
    auto *grid = new GridComicsView;
    stack.addWidget(current);
    stack.addWidget(grid);
    stack.resize(900, 700);
    // In the last row the grid is on show once; afterwards each case switches to the other page,
    // so the grid is hidden when it is prepared.
    stack.setCurrentWidget(shownBefore ? static_cast<QWidget *>(grid) : current);
    stack.show();
    QVERIFY(QTest::qWaitForWindowExposed(&stack));
    stack.setCurrentWidget(current);
    ComicModel empty;
    ComicModel *model = emptyModel ? &empty : m_model.get();
    ComicModel *before = grid->comicModel();
    // With comics the first call draws and the second refuses. With an empty model the first
    // refuses without using up the chance, and the second draws. After a show, both refuse.
    QCOMPARE(grid->prepareFirstShow(model, stack.size()), drawn);
    QCOMPARE(grid->comicModel(), drawn ? model : before);
    QVERIFY(!grid->isVisible());
    // At most once, and never after a show: comics that come later are drawn only if it did not draw.
    QCOMPARE(grid->prepareFirstShow(m_model.get(), stack.size()), !drawn && !shownBefore);
}

// A hidden view lets go of its scene: shown again, the grid draws its covers on the screen,
// those of a folder loaded while it was hidden as well as those it showed before.
void TestZimbrelContentViewsManager::gridDrawsItsCoversAgainAfterBeingHidden()
{
    auto views = manager(QVariant(1));
    views->stack()->resize(900, 700);
    views->stack()->show();
    QVERIFY(QTest::qWaitForWindowExposed(views->stack()));
    GridComicsView *grid = views->grid();
    QCOMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(grid));
    const QColor series = ViewsTest::coverColour(m_library.seed(QStringLiteral("/Series/one.cbz")));
    const QColor other = ViewsTest::coverColour(m_library.seed(QStringLiteral("/Other/three.cbz")));
    QVERIFY(!ViewsTest::near(series, other));
    QImage screen;
    // Reads the screen instead of the view's framebuffer, which shows that the picture has reached
    // the window. The grabbed image is in device pixels, so the grid's place and size are
    // multiplied: at ratio 2, a size of 900 by 700 becomes 1800 by 1400.
    const auto onScreen = [&](const QColor &colour) {
        QWidget *stack = views->stack();
        screen = stack->screen()->grabWindow(stack->winId()).toImage();
        const qreal ratio = screen.devicePixelRatio();
        return ViewsTest::pixelsNear(screen, colour, QRect(grid->mapTo(stack, QPoint(0, 0)) * ratio, grid->size() * ratio));
    };
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(series) > 300, kTimeout);

    views->showEmptyFolder(false);
    QVERIFY(!grid->isVisible());
    // As the window loads a folder.
    m_model->loadFolder(m_library.folderId(QStringLiteral("/Other")), m_library.dataPath());
    grid->setModel(m_model.get());
    views->showComicsView();
    QCOMPARE(views->stack()->currentWidget(), static_cast<QWidget *>(grid));
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(other) > 300, kTimeout);
    QVERIFY(onScreen(series) < 100);

    // Hidden a second time with no change of model: the same covers have to come back without a
    // new load to trigger the drawing.
    views->showEmptyFolder(false);
    QVERIFY(!grid->isVisible());
    views->showComicsView();
    QTRY_VERIFY_WITH_TIMEOUT(onScreen(other) > 300, kTimeout);
    QCOMPARE(grid->contentModel()->comicRowCount(), 1);
}

ZIMBREL_VIEWS_TEST_MAIN(TestZimbrelContentViewsManager)
#include "tst_zimbrelcontentviewsmanager.moc"
