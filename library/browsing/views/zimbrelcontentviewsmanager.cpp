/*
 * Keeps one comics view current in a stack of pages and hands signals, tool bar, model and view
 * state to the next view on a toggle. From the current view, a toggle captures its state and shows
 * a blank page; then switchToNextComicsView picks the next kind, switchToComicsView does the
 * handover and showComicsView puts the result on screen. The grid can also be shown for folders
 * while another view stays current; showStackWidget then drops its connections on leaving. Between
 * calls, comicsViewStatus and comicsView name the same view.
 */
#include "zimbrelcontentviewsmanager.h"

#include "classiccomicsview.h"
#include "comicsviewtransition.h"
#include "contentviewshost.h"
#include "emptyfolderwidget.h"
#include "emptylabelwidget.h"
#include "emptyreadinglistwidget.h"
#include "emptyspeciallistwidget.h"
#include "gridcomicsview.h"
#include "infocomicsview.h"
#include "nosearchresultswidget.h"
#include "zimbrelcomicsselectionhelper.h"

#include <QAction>
#include <QCoreApplication>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>

namespace {

// Holds 0 for classic, 1 for grid and 2 for information, the same numbers as comicsViewStatus;
// renumbering them would make stored settings open another view.
const QString kViewStatus = QStringLiteral("COMICS_VIEW_STATUS");
// How long the comics must stay unchanged before the hidden grid is drawn once: long enough
// for the current view to draw the new comics first.
constexpr int kGridPreparationQuietMs = 1500;

// The connections to a coordinator or the menus, by signature: (view signal, receiver slot).
struct NamedConnection {
    const char *signal;
    const char *slot;
};

// Signals and slots are matched by text when connecting, so a misspelt type still compiles. A slot
// may take fewer arguments: selected(uint) drops its number on the way to openCurrentComic().
const QList<NamedConnection> &coordinatorConnections()
{
    static const QList<NamedConnection> connections {
        { SIGNAL(selected(uint)), SLOT(openCurrentComic()) },
        { SIGNAL(openComic(ComicDB, ComicModel::Mode)), SLOT(openComic(ComicDB, ComicModel::Mode)) },
        { SIGNAL(copyComicsToCurrentFolder(QList<QPair<QString, QString>>)),
            SLOT(copyAndImportComicsToCurrentFolder(QList<QPair<QString, QString>>)) },
        { SIGNAL(moveComicsToCurrentFolder(QList<QPair<QString, QString>>)),
            SLOT(moveAndImportComicsToCurrentFolder(QList<QPair<QString, QString>>)) },
        { SIGNAL(customComicCoverRequested(qulonglong, QString)), SLOT(setCustomCover(qulonglong, QString)) },
    };
    return connections;
}

const QList<NamedConnection> &folderCoordinatorConnections()
{
    static const QList<NamedConnection> connections {
        { SIGNAL(customFolderCoverRequested(qulonglong, QString)), SLOT(setCustomFolderCover(qulonglong, QString)) },
    };
    return connections;
}

const QList<NamedConnection> &menuConnections()
{
    static const QList<NamedConnection> connections {
        { SIGNAL(customContextMenuViewRequested(QPoint)), SLOT(showComicsViewContextMenu(QPoint)) },
        { SIGNAL(customContextMenuItemRequested(QPoint)), SLOT(showComicsItemContextMenu(QPoint)) },
    };
    return connections;
}

// A null end is skipped, so a view can be wired before the coordinators and menus are set; their
// setters add the links later. UniqueConnection makes a repeated call harmless, where a plain
// connect would run the slot twice per signal.
void connectNamed(QObject *sender, QObject *receiver, const QList<NamedConnection> &connections)
{
    if (!sender || !receiver)
        return;
    for (const NamedConnection &c : connections)
        QObject::connect(sender, c.signal, receiver, c.slot, Qt::UniqueConnection);
}

void disconnectNamed(QObject *sender, QObject *receiver, const QList<NamedConnection> &connections)
{
    if (!sender || !receiver)
        return;
    for (const NamedConnection &c : connections)
        QObject::disconnect(sender, c.signal, receiver, c.slot);
}

}

ZimbrelContentViewsManager::ZimbrelContentViewsManager(QSettings *settings, ContentViewsHost *host, QObject *parent)
    : QObject(parent)
    , comicsViewStack(new QStackedWidget)
    , libraryWindow(host)
    , settings(settings)
{
    gridComicsView = new GridComicsView;

    // A missing or non-numeric value reads as 0 and opens the classic view; a number other than 0
    // and 2, say 7, ends up as the grid with status 1.
    const int status = settings->value(kViewStatus, 0).toInt();
    if (status == 0) {
        classicComicsView = new ClassicComicsView;
        comicsView = classicComicsView;
        comicsViewStatus = 0;
    } else if (status == 2) {
        infoComicsView = new InfoComicsView;
        comicsView = infoComicsView;
        comicsViewStatus = 2;
    } else {
        comicsView = gridComicsView;
        comicsViewStatus = 1;
    }

    connectComicsViewConnections(comicsView);
    toolBarOwner = comicsView;

    // The grid's selection can change while another page is on screen; without this test it would
    // overwrite the state of the window's selection actions.
    connect(gridComicsView, &GridComicsView::comicSelectionStateChanged, this, [this](bool hasSelection) {
        if (comicsViewStack->currentWidget() == gridComicsView)
            libraryWindow->setSelectionActionsEnabled(hasSelection);
    });
    if (QObject *options = libraryWindow->optionsDialog())
        connect(options, SIGNAL(optionsChanged()), gridComicsView, SLOT(updateSettings()));

    comicsViewTransition = new ComicsViewTransition;
    emptyLabelWidget = new EmptyLabelWidget;
    emptySpecialListWidget = new EmptySpecialListWidget;
    emptyReadingListWidget = new EmptyReadingListWidget;
    emptyReadingListWidget->setText(
        QCoreApplication::translate("EmptyContainerInfo", "This reading list does not contain any comics yet"));
    emptyFolderWidget = new EmptyFolderWidget;
    noSearchResultsWidget = new NoSearchResultsWidget;
    for (QWidget *page : std::initializer_list<QWidget *> { comicsViewTransition, emptyLabelWidget, emptySpecialListWidget,
             emptyReadingListWidget, emptyFolderWidget, noSearchResultsWidget })
        comicsViewStack->addWidget(page);

    ensureInStack(comicsView);
    ensureInStack(gridComicsView);
    comicsViewStack->setCurrentWidget(comicsView);

    gridPreparationTimer = new QTimer(this);
    gridPreparationTimer->setSingleShot(true);
    gridPreparationTimer->setInterval(kGridPreparationQuietMs);
    connect(gridPreparationTimer, &QTimer::timeout, this, &ZimbrelContentViewsManager::prepareGridView);
    comicsViewStack->installEventFilter(this);

    watchTheme(this);
}

// Arms the preparation of the hidden grid when the stack is shown. The live connection doubles as
// the flag that this was done, so later Show events change nothing; if there was no model yet, the
// next Show tries again. The event is only observed and then passed on.
bool ZimbrelContentViewsManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == comicsViewStack && event->type() == QEvent::Show && !gridComicsView->wasShown()
        && !gridPreparationConnection) {
        if (ComicModel *model = libraryWindow->comicModel()) {
            // Starting a running timer restarts its interval, so resets at 0, 1000 and 2000 ms
            // lead to a single timeout at 3500 ms.
            gridPreparationConnection = connect(model, &QAbstractItemModel::modelReset, gridPreparationTimer,
                qOverload<>(&QTimer::start));
            gridPreparationTimer->start();
        }
    }
    return QObject::eventFilter(watched, event);
}

void ZimbrelContentViewsManager::prepareGridView()
{
    gridPreparationTimer->stop();
    // Preparation ends once the grid is on screen, has been shown, or prepareFirstShow returns
    // true. Otherwise the connection stays, and the next attempt follows the next model reset, as
    // the timer is single-shot.
    if (comicsViewStack->currentWidget() == gridComicsView || gridComicsView->wasShown()
        || gridComicsView->prepareFirstShow(libraryWindow->comicModel(), comicsViewStack->size())) {
        disconnect(gridPreparationConnection);
        comicsViewStack->removeEventFilter(this);
    }
}

// ---- Coordinators and menus ----------------------------------------------------------------

void ZimbrelContentViewsManager::setComicManagementCoordinator(QObject *coordinator)
{
    if (coordinator == comicManagementCoordinator)
        return;
    // The old receiver is let go before the pointer is overwritten, or the view would keep calling
    // it beside the new one. Only the current view is rewired; another view gets the stored
    // pointer when connectComicsViewConnections runs for it.
    disconnectNamed(comicsView, comicManagementCoordinator, coordinatorConnections());
    comicManagementCoordinator = coordinator;
    connectNamed(comicsView, comicManagementCoordinator, coordinatorConnections());
}

void ZimbrelContentViewsManager::setFolderManagementCoordinator(QObject *coordinator)
{
    if (coordinator == folderManagementCoordinator)
        return;
    disconnectNamed(comicsView, folderManagementCoordinator, folderCoordinatorConnections());
    folderManagementCoordinator = coordinator;
    connectNamed(comicsView, folderManagementCoordinator, folderCoordinatorConnections());
}

void ZimbrelContentViewsManager::setLibraryWindowMenus(QObject *menus)
{
    if (menus == libraryWindowMenus)
        return;
    disconnectNamed(comicsView, libraryWindowMenus, menuConnections());
    libraryWindowMenus = menus;
    connectNamed(comicsView, libraryWindowMenus, menuConnections());
}

// Can be repeated for the same view, since each link is unique: showFoldersOnlyGrid calls it even
// when the grid is already the current, connected view. Each link made here needs its counterpart
// in disconnectComicsViewConnections.
void ZimbrelContentViewsManager::connectComicsViewConnections(ComicsView *view)
{
    if (!view)
        return;
    if (ComicModel *model = libraryWindow->comicModel())
        connect(view, &ComicsView::comicRated, model, &ComicModel::updateRating, Qt::UniqueConnection);
    if (QAction *marks = libraryWindow->windowAction(QStringLiteral("SHOW_HIDE_MARKS_ACTION_ZL")))
        connect(marks, &QAction::toggled, view, &ComicsView::setShowMarks, Qt::UniqueConnection);
    if (QAction *selectAll = libraryWindow->windowAction(QStringLiteral("SELECT_ALL_COMICS_ACTION_ZL")))
        connect(selectAll, &QAction::triggered, view, &ComicsView::selectAll, Qt::UniqueConnection);
    connectNamed(view, libraryWindowMenus, menuConnections());
    connectNamed(view, comicManagementCoordinator, coordinatorConnections());
    connectNamed(view, folderManagementCoordinator, folderCoordinatorConnections());
}

// Has to mirror connectComicsViewConnections: a link left out here would survive a switch, and the
// hidden view would go on reacting, for example to the select-all action.
void ZimbrelContentViewsManager::disconnectComicsViewConnections(ComicsView *view)
{
    if (!view)
        return;
    if (ComicModel *model = libraryWindow->comicModel())
        disconnect(view, &ComicsView::comicRated, model, &ComicModel::updateRating);
    if (QAction *marks = libraryWindow->windowAction(QStringLiteral("SHOW_HIDE_MARKS_ACTION_ZL")))
        disconnect(marks, &QAction::toggled, view, &ComicsView::setShowMarks);
    if (QAction *selectAll = libraryWindow->windowAction(QStringLiteral("SELECT_ALL_COMICS_ACTION_ZL")))
        disconnect(selectAll, &QAction::triggered, view, &ComicsView::selectAll);
    disconnectNamed(view, libraryWindowMenus, menuConnections());
    disconnectNamed(view, comicManagementCoordinator, coordinatorConnections());
    disconnectNamed(view, folderManagementCoordinator, folderCoordinatorConnections());
}

// ---- Showing pages -------------------------------------------------------------------------

void ZimbrelContentViewsManager::toggleComicsView()
{
    ContentViewState state;
    // Captured now, before the blank page replaces the view. An empty page is not a ComicsView and
    // leaves the default state.
    if (auto *current = qobject_cast<ComicsView *>(comicsViewStack->currentWidget()))
        state = current->captureViewState();
    // Behind an empty page there is no view to blank out, so the switch runs at once; the page
    // stays up while the current view, status and selector icon change.
    if (comicsViewStack->currentWidget() != comicsView) {
        switchToNextComicsView(state);
        return;
    }
    // The blank page comes up on the next turn of the event loop and the switch follows at 100 ms,
    // which leaves time to paint the page before the switch occupies the GUI thread. The lambda
    // copies the state, as this function has returned by then.
    QTimer::singleShot(0, this, &ZimbrelContentViewsManager::showComicsViewTransition);
    QTimer::singleShot(100, this, [this, state] { switchToNextComicsView(state); });
}

void ZimbrelContentViewsManager::focusComicsViewViaShortcut()
{
    if (auto *current = qobject_cast<ComicsView *>(comicsViewStack->currentWidget()))
        current->focusView(Qt::ShortcutFocusReason);
}

void ZimbrelContentViewsManager::showComicsView()
{
    setToolBarOwner(comicsView);
    showStackWidget(comicsView, true);
    if (QWidget *sideBar = libraryWindow->sideBar())
        sideBar->update();
}

void ZimbrelContentViewsManager::showFoldersOnlyGrid()
{
    setToolBarOwner(gridComicsView);
    connectComicsViewConnections(gridComicsView);
    // A switch from grid to information takes the grid out of the stack, and setCurrentWidget
    // needs a page that is in it.
    ensureInStack(gridComicsView);
    showStackWidget(gridComicsView, false);
}

void ZimbrelContentViewsManager::showEmptyLabel(Zimbrel::LabelColors color)
{
    emptyLabelWidget->setColor(color);
    showStackWidget(emptyLabelWidget, true);
}

void ZimbrelContentViewsManager::showEmptySpecialList(int type)
{
    switch (type) {
    case 0:
        emptySpecialListWidget->setKind(EmptySpecialListWidget::Reading);
        emptySpecialListWidget->setText(
            QCoreApplication::translate("EmptyContainerInfo", "You are not reading anything yet, come on!!"));
        break;
    case 1:
        emptySpecialListWidget->setKind(EmptySpecialListWidget::Favorites);
        emptySpecialListWidget->setText(QCoreApplication::translate("EmptyContainerInfo", "No favorites"));
        break;
    case 2:
        emptySpecialListWidget->setKind(EmptySpecialListWidget::Recent);
        emptySpecialListWidget->setText(QCoreApplication::translate("EmptyContainerInfo", "There are no recent comics!"));
        break;
    // Another number leaves the page's previous kind and text, and the page is still shown.
    default: break;
    }
    showStackWidget(emptySpecialListWidget, true);
}

void ZimbrelContentViewsManager::showEmptyReadingList()
{
    showStackWidget(emptyReadingListWidget, true);
}

void ZimbrelContentViewsManager::showEmptyFolder(bool unreadable)
{
    emptyFolderWidget->setUnreadable(unreadable);
    showStackWidget(emptyFolderWidget, false);
}

void ZimbrelContentViewsManager::showNoSearchResults()
{
    showStackWidget(noSearchResultsWidget, true);
}

void ZimbrelContentViewsManager::updateCurrentComicView()
{
    if (comicsViewStack->currentWidget() == comicsView)
        comicsView->updateCurrentComicView();
}

void ZimbrelContentViewsManager::showComicsViewTransition()
{
    comicsViewStack->setCurrentWidget(comicsViewTransition);
}

void ZimbrelContentViewsManager::showStackWidget(QWidget *widget, bool viewSelectorEnabled)
{
    // Undoes the connections of showFoldersOnlyGrid when the grid gives way to another page. A
    // grid that is itself the current view keeps them, even behind an empty page: with status 0 it
    // is disconnected here, with status 1 it is not.
    if (widget != gridComicsView && gridComicsView != comicsView)
        disconnectComicsViewConnections(gridComicsView);
    comicsViewStack->setCurrentWidget(widget);
    setViewSelectorEnabled(viewSelectorEnabled);
}

void ZimbrelContentViewsManager::ensureInStack(ComicsView *view)
{
    if (view && comicsViewStack->indexOf(view) < 0)
        comicsViewStack->addWidget(view);
}

void ZimbrelContentViewsManager::setViewSelectorEnabled(bool enabled)
{
    if (QAction *toggle = libraryWindow->windowAction(QStringLiteral("TOGGLE_COMICS_VIEW_ACTION_ZL")))
        toggle->setEnabled(enabled);
}

// ---- Switching -----------------------------------------------------------------------------

void ZimbrelContentViewsManager::switchToNextComicsView(const ContentViewState &state)
{
    // The outgoing view exists in each case, because the view for the current status has been made
    // by then; the incoming classic or information view is made on first use. The status runs 0,
    // 1, 2, 0.
    switch (comicsViewStatus) {
    case 0:
        switchToComicsView(classicComicsView, gridComicsView, state);
        comicsViewStatus = 1;
        break;
    case 1:
        if (!infoComicsView)
            infoComicsView = new InfoComicsView;
        switchToComicsView(gridComicsView, infoComicsView, state);
        comicsViewStatus = 2;
        break;
    default:
        if (!classicComicsView)
            classicComicsView = new ClassicComicsView;
        switchToComicsView(infoComicsView, classicComicsView, state);
        comicsViewStatus = 0;
        break;
    }
    updateViewSelectorIcon(theme);
    settings->setValue(kViewStatus, comicsViewStatus);
    if (comicsViewStack->currentWidget() == comicsViewTransition)
        showComicsView();
}

void ZimbrelContentViewsManager::switchToComicsView(ComicsView *from, ComicsView *to, const ContentViewState &state)
{
    // The outgoing view is disconnected before the new one is connected, so the two never both
    // answer the same action during the handover.
    disconnectComicsViewConnections(from);
    from->saveViewSettings();
    from->hide();

    comicsView = to;
    connectComicsViewConnections(to);
    setToolBarOwner(to);

    // removeWidget does not delete the view; the stack stays its parent, and ensureInStack adds it
    // again when the cycle comes round.
    comicsViewStack->removeWidget(from);
    ensureInStack(to);

    to->setModel(libraryWindow->comicModel());
    if (!libraryWindow->searchText().isEmpty())
        to->setSearchMode(true);
    // Applied after the model and the search mode are in place, so that setting them cannot
    // disturb what is restored.
    to->restoreViewState(state);
    updateComicActionsForCurrentView();
}

void ZimbrelContentViewsManager::setToolBarOwner(ComicsView *view)
{
    if (!view || view == toolBarOwner)
        return;
    // The views share one tool bar, so the holder releases it before the next view takes it.
    if (toolBarOwner)
        toolBarOwner->releaseToolBar();
    if (QWidget *toolBar = libraryWindow->comicsToolBar())
        view->setToolBar(toolBar);
    toolBarOwner = view;
}

void ZimbrelContentViewsManager::updateComicActionsForCurrentView()
{
    if (ComicModel *model = libraryWindow->comicModel())
        libraryWindow->setComicActionsDisabled(model->rowCount() == 0);
    if (comicsView == gridComicsView)
        libraryWindow->setSelectionActionsEnabled(gridComicsView->selectionHelper()->numItemsSelected() > 0);
}

void ZimbrelContentViewsManager::updateViewSelectorIcon(const Theme &theme)
{
    QAction *toggle = libraryWindow->windowAction(QStringLiteral("TOGGLE_COMICS_VIEW_ACTION_ZL"));
    if (!toggle)
        return;
    // Shows the icon of the view a toggle leads to, not of the current one: status 0 gives the
    // grid icon, and status 2 the flow icon, for the classic view.
    switch (comicsViewStatus) {
    case 0: toggle->setIcon(theme.mainToolbar.gridIcon); break;
    case 1: toggle->setIcon(theme.mainToolbar.infoIcon); break;
    default: toggle->setIcon(theme.mainToolbar.flowIcon); break;
    }
}

void ZimbrelContentViewsManager::restyle(const Theme &theme)
{
    updateViewSelectorIcon(theme);
}
