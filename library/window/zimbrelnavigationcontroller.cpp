/*
 * Turns the choice of a folder or list into loaded comics, a fitting page, a toolbar title and a
 * history entry. Choices enter through selectedFolder() or selectedList(), which store the state
 * of the view being left, update the history and then load; a step through the history loads
 * without adding to it. Loading a folder clears the selection in the lists tree and the other way
 * round, so the selection tells which kind of source is shown. The trees work with proxy indexes,
 * while the history and the load methods take source indexes.
 */
#include "zimbrelnavigationcontroller.h"

#include "models/comicmodel.h"
#include "views/comicsview.h"
#include "dbhelper.h"
#include "models/foldermodel.h"
#include "models/foldermodelproxy.h"
#include "views/gridcomicsview.h"
#include "librariesupdatecoordinator.h"
#include "librarywindow.h"
#include "qslog.h"
#include "models/readinglistmodel.h"
#include "views/zimbrelcontentviewsmanager.h"
#include "zimbrelfoldersview.h"
#include "zimbrelhistorycontroller.h"
#include "zimbrelreadinglistsview.h"
#include "zimbrelutils.h"

#include <QItemSelectionModel>
#include <QSortFilterProxyModel>
#include <QStackedWidget>

namespace {

// The root has no valid model index, so this id stands for it in queries and history keys.
constexpr qulonglong rootFolderId = 1;

}

ZimbrelNavigationController::ZimbrelNavigationController(LibraryWindow *window)
    : QObject(window)
    , m_window(window)
{
    // The connection is kept so that setFolderCurrentSilently() can cut exactly this one.
    m_folderCurrentConnection = connect(window->foldersView, &ZimbrelTreeView::currentIndexChanged, this,
                                        &ZimbrelNavigationController::selectedFolder);
    // Clicks are connected as well, so that clicking the row that is already current loads it
    // again.
    connect(window->foldersView, &QAbstractItemView::clicked, this, &ZimbrelNavigationController::selectedFolder);
    connect(window->listsView, &QAbstractItemView::clicked, this, &ZimbrelNavigationController::selectedList);
    connect(window->historyController, &ZimbrelHistoryController::modelIndexSelected, this,
            &ZimbrelNavigationController::selectedIndexFromHistory);
    connect(window->contentViewsManager->grid(), &GridComicsView::folderSelected, this,
            &ZimbrelNavigationController::navigateToFolder);
    connect(window->comicsModel, &ComicModel::isEmpty, this, &ZimbrelNavigationController::reselectCurrentSource);
    // The resolver captures this controller, so the history must not call it once the controller
    // is gone.
    window->historyController->setResolver(
        [this](ZimbrelLibrarySourceContainer &entry) { return resolveEntry(entry); });
}

// Takes a source index, not a proxy one. An invalid index gives the root's entry, which still has
// a key.
ZimbrelLibrarySourceContainer ZimbrelNavigationController::folderEntry(const QModelIndex &folderIndex)
{
    ZimbrelLibrarySourceContainer entry { folderIndex, ZimbrelLibrarySourceContainer::Folder, {} };
    entry.sourceId = folderIndex.isValid() ? folderIndex.data(FolderModel::IdRole).toULongLong() : rootFolderId;
    return entry;
}

// The key is the item's kind plus a number, as the numbers alone may coincide: label 3 and reading
// list 3 stay different entries. Special lists are told apart by their special type instead of an
// id. An invalid index gives an entry without a key.
ZimbrelLibrarySourceContainer ZimbrelNavigationController::listEntry(const QModelIndex &listIndex)
{
    ZimbrelLibrarySourceContainer entry { listIndex, ZimbrelLibrarySourceContainer::List, {} };
    if (!listIndex.isValid())
        return entry;
    entry.listItemType = listIndex.data(ReadingListModel::ListItemTypeRole).toInt();
    entry.sourceId = entry.listItemType == ReadingListModel::SpecialList
        ? listIndex.data(ReadingListModel::ListSpecialTypeRole).toULongLong()
        : listIndex.data(ReadingListModel::ListItemIdRole).toULongLong();
    return entry;
}

bool ZimbrelNavigationController::resolveEntry(ZimbrelLibrarySourceContainer &entry) const
{
    // Without a key the stored index is all there is to go by. An invalid one is accepted for a
    // folder, where it means the root, but not for a list.
    if (!entry.hasKey())
        return entry.type != ZimbrelLibrarySourceContainer::None
            && (entry.sourceModelIndex.isValid() || entry.type == ZimbrelLibrarySourceContainer::Folder);
    if (entry.type == ZimbrelLibrarySourceContainer::Folder) {
        if (entry.sourceId == rootFolderId) {
            entry.sourceModelIndex = QModelIndex();
            return true;
        }
        // The id is looked up again because a reload of the model invalidates the stored index,
        // though the folder may still exist.
        entry.sourceModelIndex = m_window->foldersModel->indexForFolderId(entry.sourceId);
        return entry.sourceModelIndex.isValid();
    }
    if (entry.type != ZimbrelLibrarySourceContainer::List)
        return false;
    QModelIndex found;
    // Compares the key of each visited item with the entry's; after the first match the callback
    // no longer changes the result.
    iterateModelTree(QModelIndex(), m_window->listsModel, [&entry, &found](const QModelIndex &index) {
        if (found.isValid())
            return false;
        if (listEntry(index).sameEntry(entry))
            found = index;
        return true;
    });
    // When nothing matched, this stores an invalid index and the entry is reported as gone.
    entry.sourceModelIndex = found;
    return found.isValid();
}

// A comics view can exist while the stack shows another page, such as the one for an empty folder,
// so both are checked.
bool ZimbrelNavigationController::comicsViewIsVisible() const
{
    ZimbrelContentViewsManager *manager = m_window->contentViewsManager;
    return manager->currentComicsView() && manager->stack()->currentWidget() == manager->currentComicsView();
}

// With no comics view on screen there is nothing to capture, and a default state is recorded.
ContentViewState ZimbrelNavigationController::currentViewState() const
{
    return comicsViewIsVisible() ? m_window->contentViewsManager->currentComicsView()->captureViewState() : ContentViewState();
}

void ZimbrelNavigationController::backward()
{
    m_window->historyController->backward(currentViewState());
}

void ZimbrelNavigationController::forward()
{
    m_window->historyController->forward(currentViewState());
}

// The order matters: the view state is captured while the old content is still shown, and recorded
// before updateHistory() makes another entry current. The source index is taken first because
// clearing the search changes the proxy that proxyIndex belongs to.
void ZimbrelNavigationController::selectedFolder(const QModelIndex &proxyIndex)
{
    const QModelIndex source = m_window->foldersModelProxy->mapToSource(proxyIndex);
    // During a step through the history the entry already exists; updating here would cut the
    // entries ahead of it.
    if (!m_loadingFromHistory) {
        m_window->historyController->recordViewStateForCurrentEntry(currentViewState());
        m_window->historyController->updateHistory(folderEntry(source));
    }
    if (m_window->clearSearch()) {
        // The proxy changed when the search was cleared.
        const QModelIndex unfiltered = m_window->foldersModelProxy->mapFromSource(source);
        m_window->foldersView->scrollTo(unfiltered, QAbstractItemView::PositionAtTop);
        setFolderCurrentSilently(unfiltered);
    }
    loadFolderContent(source);
    m_window->setToolbarTitle(source);
    markFolderInTree(source);
}

void ZimbrelNavigationController::markFolderInTree(const QModelIndex &source)
{
    // Whichever way the folder was chosen, the tree marks it; the root is marked by no row at all,
    // so that no hidden current row moves on when rows go and takes the window with it.
    const QModelIndex row = source.isValid() ? m_window->foldersModelProxy->mapFromSource(source) : QModelIndex();
    if (m_window->foldersView->currentIndex() != row)
        setFolderCurrentSilently(row);
    QItemSelectionModel *selection = m_window->foldersView->selectionModel();
    if (!selection)
        return;
    // loadListContent() clears the tree's selection but leaves its current index, so on the way
    // back to the same folder the row has to be selected again although it is already current.
    if (!row.isValid())
        selection->clearSelection();
    else if (!selection->isRowSelected(row.row(), row.parent()))
        selection->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Moves the tree's current row without loading the folder: selectedFolder() is disconnected
// meanwhile, or it would run again from within its own work. The handle must be renewed, as the
// next call disconnects through it. Other listeners of the signal still get it.
void ZimbrelNavigationController::setFolderCurrentSilently(const QModelIndex &proxyIndex)
{
    disconnect(m_folderCurrentConnection);
    m_window->foldersView->setCurrentIndex(proxyIndex);
    m_folderCurrentConnection = connect(m_window->foldersView, &ZimbrelTreeView::currentIndexChanged, this,
                                        &ZimbrelNavigationController::selectedFolder);
}

void ZimbrelNavigationController::navigateToFolder(const QModelIndex &sourceIndex)
{
    if (!sourceIndex.isValid())
        return;
    // A folder the proxy filters out has no proxy index, and the request is then ignored.
    const QModelIndex mapped = m_window->foldersModelProxy->mapFromSource(sourceIndex);
    if (!mapped.isValid())
        return;
    // Set silently so that the explicit call below is the only load.
    setFolderCurrentSilently(mapped);
    selectedFolder(mapped);
}

// Passes through the whole selection path, so the view state is recorded and entries ahead are
// cut, but the same folder is not stacked twice. With no current row the root is loaded.
void ZimbrelNavigationController::reselectCurrentFolder()
{
    selectedFolder(m_window->foldersView->currentIndex());
}

// Does for lists what selectedFolder() does for folders. It needs no check for history steps,
// because those call loadListContent() directly.
void ZimbrelNavigationController::selectedList(const QModelIndex &proxyIndex)
{
    const QModelIndex source = m_window->listsModelProxy->mapToSource(proxyIndex);
    m_window->historyController->recordViewStateForCurrentEntry(currentViewState());
    m_window->historyController->updateHistory(listEntry(source));
    if (m_window->clearSearch()) {
        m_window->listsView->scrollTo(proxyIndex, QAbstractItemView::PositionAtTop);
        m_window->listsView->setCurrentIndex(proxyIndex);
    }
    loadListContent(source);
    m_window->setToolbarTitle(source);
}

void ZimbrelNavigationController::reselectCurrentList()
{
    selectedList(m_window->listsView->currentIndex());
}

void ZimbrelNavigationController::reselectCurrentSource()
{
    if (!m_window->libraryModelsAttached())
        return;
    // The current index alone cannot decide, since a tree keeps it after its selection was
    // cleared.
    if (m_window->listsView->selectionModel() && m_window->listsView->selectionModel()->hasSelection())
        selectedList(m_window->listsView->currentIndex());
    else
        selectedFolder(m_window->foldersView->currentIndex());
}

// Saves the view state ahead of a refresh, for callers whose work may disturb the view before
// refreshCurrentSource() runs. Each begin is ended by a refresh or a cancel; otherwise a later
// refresh would restore this old state.
void ZimbrelNavigationController::beginCurrentSourceRefresh()
{
    m_pendingViewState = currentViewState();
    m_refreshPending = true;
}

void ZimbrelNavigationController::cancelCurrentSourceRefresh()
{
    m_refreshPending = false;
}

// Reloads what is shown without touching the history. Returns true only if a comics view is
// visible afterwards and got its state back.
bool ZimbrelNavigationController::refreshCurrentSource()
{
    if (!m_window->libraryModelsAttached()) {
        m_refreshPending = false;
        return false;
    }
    // Captured before anything is reloaded, because loading replaces the content the state
    // describes.
    const ContentViewState state = m_refreshPending ? m_pendingViewState : currentViewState();
    m_refreshPending = false;
    // During a search the comics are the search's results, so the model is reloaded in place
    // instead of loading the folder or list behind it.
    if (m_window->isSearching()) {
        m_window->comicsModel->reload();
        if (comicsViewIsVisible())
            m_window->contentViewsManager->currentComicsView()->reloadContent();
    } else {
        QItemSelectionModel *lists = m_window->listsView->selectionModel();
        const QModelIndex list = m_window->listsModelProxy->mapToSource(m_window->listsView->currentIndex());
        // The source may have been renamed meanwhile (a folder rename, a library update).
        if (lists && lists->hasSelection() && list.isValid()) {
            loadListContent(list);
            m_window->setToolbarTitle(list);
        } else {
            // Uses the folder loaded last, not the tree's current row.
            loadFolderContent(m_currentFolder);
            m_window->setToolbarTitle(m_currentFolder);
        }
    }
    if (!comicsViewIsVisible())
        return false;
    m_window->contentViewsManager->currentComicsView()->restoreViewState(state);
    return true;
}

void ZimbrelNavigationController::selectedIndexFromHistory(const ZimbrelLibrarySourceContainer &container)
{
    // The search goes first, so that the rows are mapped through the unfiltered proxy.
    m_window->clearSearch();
    m_loadingFromHistory = true;
    loadIndexFromHistory(container);
    // The state can be applied only once the entry's comics are loaded.
    if (comicsViewIsVisible())
        m_window->contentViewsManager->currentComicsView()->restoreViewState(container.viewState);
    m_loadingFromHistory = false;
    m_window->setToolbarTitle(container.sourceModelIndex);
}

// Shows an entry's source without recording anything. The view state, the search and the title are
// left to the caller.
void ZimbrelNavigationController::loadIndexFromHistory(const ZimbrelLibrarySourceContainer &container)
{
    switch (container.type) {
    case ZimbrelLibrarySourceContainer::None:
        QLOG_ERROR() << "Cannot load a source container of type None";
        return;
    case ZimbrelLibrarySourceContainer::Folder:
        if (!container.sourceModelIndex.isValid()) {
            m_window->setRootIndex();
            return;
        } else {
            const QModelIndex mapped = m_window->foldersModelProxy->mapFromSource(container.sourceModelIndex);
            m_window->foldersView->scrollTo(mapped, QAbstractItemView::PositionAtTop);
            // Silent, because the content is loaded explicitly on the next line.
            setFolderCurrentSilently(mapped);
            loadFolderContent(container.sourceModelIndex);
        }
        return;
    case ZimbrelLibrarySourceContainer::List: {
        const QModelIndex mapped = m_window->listsModelProxy->mapFromSource(container.sourceModelIndex);
        m_window->listsView->scrollTo(mapped, QAbstractItemView::PositionAtTop);
        m_window->listsView->setCurrentIndex(mapped);
        loadListContent(container.sourceModelIndex);
        return;
    }
    }
}

// Switches between the comics view and an empty page, and sets the comic actions to match. The
// callback is called only without rows, so a caller passing true may hand over an empty function.
void ZimbrelNavigationController::showComicsOrEmpty(bool hasRows, const std::function<void()> &showEmpty)
{
    if (!hasRows) {
        showEmpty();
        m_window->actions.disableComicsActions(true);
    } else {
        m_window->contentViewsManager->showComicsView();
        // While libraries are being updated the comic actions stay disabled even though there are
        // comics.
        if (m_window->updateCoordinator->isUpdating())
            m_window->setComicActionsDisabled(true);
        else
            m_window->actions.disableComicsActions(false);
    }
    m_window->setComicToolbarEntriesVisible(hasRows);
}

// Picks one of three pages. With 0 comics and 0 subfolders it is the empty page, with 0 comics and
// 3 subfolders the grid of folders alone, and with any comics the current comics view.
void ZimbrelNavigationController::loadFolderContent(const QModelIndex &folderIndex)
{
    m_currentFolder = folderIndex;
    FolderModel *folders = m_window->foldersModel;
    const qulonglong folderId = folderIndex.isValid() ? folderIndex.data(FolderModel::IdRole).toULongLong() : rootFolderId;
    const QString dataPath = folders->libraryDataPath();
    ComicModel *comics = m_window->comicsModel;
    comics->loadFolder(folderId, dataPath);

    GridComicsView *grid = m_window->contentViewsManager->grid();
    QVariantMap libraryInfo;
    // Only the root gets a model of comics to continue and the library's information; other
    // folders pass null and an empty map.
    if (folderId == rootFolderId) {
        auto *continueReading = new ComicModel();
        continueReading->loadContinueReading(dataPath);
        grid->setRootContinueReadingModel(continueReading);
        libraryInfo = DBHelper::getLibraryInfo(m_window->libraries.getUuid(m_window->currentLibraryName()));
    } else {
        grid->setRootContinueReadingModel(nullptr);
    }
    grid->setFolderSource(folders, folderIndex, m_window->currentLibraryName(), libraryInfo);

    const bool hasRows = comics->rowCount() > 0;
    if (!hasRows) {
        if (folders->rowCount(folderIndex) == 0) {
            // The flag lets the page tell a folder that could not be read from one that is really
            // empty.
            m_window->contentViewsManager->showEmptyFolder(comics->folderReadFailed());
        } else {
            // The folders are shown by the grid, so it gets the model even if another comics view
            // is the current one.
            grid->setModel(comics);
            m_window->contentViewsManager->showFoldersOnlyGrid();
        }
        m_window->actions.disableComicsActions(true);
        m_window->setComicToolbarEntriesVisible(false);
    } else {
        m_window->contentViewsManager->currentComicsView()->setModel(comics);
        showComicsOrEmpty(true, {});
    }
    // Leaves the folder as the only source, as reselectCurrentSource() and refreshCurrentSource()
    // look at this selection first.
    if (m_window->listsView->selectionModel())
        m_window->listsView->selectionModel()->clearSelection();
}

// Detaches the grid from the folder shown before, then lets the item's kind choose the loader.
// m_currentFolder is left as it was.
void ZimbrelNavigationController::loadListContent(const QModelIndex &listIndex)
{
    GridComicsView *grid = m_window->contentViewsManager->grid();
    grid->clearFolderSource();
    switch (listIndex.data(ReadingListModel::ListItemTypeRole).toInt()) {
    case ReadingListModel::SpecialList:
        loadSpecialListContent(listIndex);
        break;
    case ReadingListModel::Label:
        loadLabelContent(listIndex);
        break;
    case ReadingListModel::ReadingList:
        loadReadingListContent(listIndex);
        break;
    default:
        break;
    }
    grid->setListLocationInfo(listIndex);
    if (m_window->foldersView->selectionModel())
        m_window->foldersView->selectionModel()->clearSelection();
}

// The special lists are queries of their own, so the type picks the load call and later the
// matching empty page.
void ZimbrelNavigationController::loadSpecialListContent(const QModelIndex &listIndex)
{
    const QString dataPath = m_window->foldersModel->libraryDataPath();
    ComicModel *comics = m_window->comicsModel;
    const int type = listIndex.data(ReadingListModel::ListSpecialTypeRole).toInt();
    switch (type) {
    case ReadingListModel::ReadingSpecialList:
        comics->loadContinueReading(dataPath);
        break;
    case ReadingListModel::FavoritesSpecialList:
        comics->loadFavorites(dataPath);
        break;
    case ReadingListModel::RecentSpecialList:
        comics->loadRecent(dataPath);
        break;
    }
    m_window->contentViewsManager->currentComicsView()->setModel(comics);
    // The rows are counted after loading, so the page follows the new content.
    showComicsOrEmpty(comics->rowCount() > 0, [this, type] { m_window->contentViewsManager->showEmptySpecialList(type); });
}

void ZimbrelNavigationController::loadLabelContent(const QModelIndex &listIndex)
{
    ComicModel *comics = m_window->comicsModel;
    comics->loadLabel(listIndex.data(ReadingListModel::ListItemIdRole).toULongLong(), m_window->foldersModel->libraryDataPath());
    m_window->contentViewsManager->currentComicsView()->setModel(comics);
    // The colour is needed only if the label has no comics, for its empty page.
    const auto color = Zimbrel::LabelColors(listIndex.data(ReadingListModel::ListLabelColorRole).toInt());
    showComicsOrEmpty(comics->rowCount() > 0, [this, color] { m_window->contentViewsManager->showEmptyLabel(color); });
}

void ZimbrelNavigationController::loadReadingListContent(const QModelIndex &listIndex)
{
    ComicModel *comics = m_window->comicsModel;
    comics->loadReadingList(listIndex.data(ReadingListModel::ListItemIdRole).toULongLong(),
                            m_window->foldersModel->libraryDataPath());
    m_window->contentViewsManager->currentComicsView()->setModel(comics);
    showComicsOrEmpty(comics->rowCount() > 0, [this] { m_window->contentViewsManager->showEmptyReadingList(); });
}

// Loads the current history entry again, but unlike selectedIndexFromHistory() restores neither
// view state nor title. An empty history yields an entry of type None, which is logged and loads
// nothing.
void ZimbrelNavigationController::loadPreviousStatus()
{
    loadIndexFromHistory(m_window->historyController->currentSourceContainer());
}

void ZimbrelNavigationController::reloadRootContinueReading()
{
    GridComicsView *grid = m_window->contentViewsManager->grid();
    // Refreshes the grid's model in place from its own data path, and only while the root is
    // shown; the folder's comics are not reloaded.
    if (grid->rootFolder() && grid->rootContinueReadingModel())
        grid->rootContinueReadingModel()->loadContinueReading(grid->rootContinueReadingModel()->libraryDataPath());
}
