/*
 * Sends the search text to a folder query and a comic query, and puts their results into the
 * folder tree and the comics view as each arrives. The searching flag is raised when comic results
 * are applied and lowered by leaveSearch, which both ways of ending a search share. Those two ways
 * also cancel the pending queries first, whether or not results are on screen.
 */
#include "librarysearchcoordinator.h"

#include "models/comicmodel.h"
#include "models/comicqueryresultprocessor.h"
#include "models/foldermodel.h"
#include "models/foldermodelproxy.h"
#include "models/folderqueryresultprocessor.h"
#include "views/comicsview.h"
#include "views/zimbrelcontentviewsmanager.h"

#include <QTreeView>

LibrarySearchCoordinator::LibrarySearchCoordinator(FolderModel *foldersModel, FolderModelProxy *foldersModelProxy,
                                                   ComicModel *comicsModel, QTreeView *foldersView,
                                                   ZimbrelContentViewsManager *contentViewsManager,
                                                   std::function<void()> clearSearchField, QObject *parent)
    : QObject(parent)
    , foldersModel(foldersModel)
    , foldersModelProxy(foldersModelProxy)
    , comicsModel(comicsModel)
    , foldersView(foldersView)
    , contentViewsManager(contentViewsManager)
    , clearSearchField(std::move(clearSearchField))
    , comicQueryProcessor(std::make_unique<Zimbrel::ComicQueryResultProcessor>())
    , folderQueryProcessor(std::make_unique<Zimbrel::FolderQueryResultProcessor>(foldersModel))
{
    // Qt needs these pointer types registered by name before a queued signal can carry them as
    // arguments.
    qRegisterMetaType<FolderItem *>("FolderItem *");
    qRegisterMetaType<QMap<unsigned long long int, FolderItem *> *>("QMap<unsigned long long int, FolderItem *> *");
    // The processors hand out results on the GUI thread, after their staleness check.
    connect(comicQueryProcessor.get(), &Zimbrel::ComicQueryResultProcessor::newData, this,
            &LibrarySearchCoordinator::applyComicResults);
    connect(folderQueryProcessor.get(), &Zimbrel::FolderQueryResultProcessor::newData, this,
            &LibrarySearchCoordinator::applyFolderResults);
}

LibrarySearchCoordinator::~LibrarySearchCoordinator()
{
    // Both processors are destroyed while the coordinator's other members still exist.
    folderQueryProcessor.reset();
    comicQueryProcessor.reset();
}

void LibrarySearchCoordinator::search(const QString &filter)
{
    if (!filter.isEmpty()) {
        folderQueryProcessor->createModelData(filter);
        comicQueryProcessor->createModelData(filter, foldersModel->libraryDataPath());
        return;
    }
    // Searches still under way belong to the text just cleared: none of them may bring the
    // results back.
    comicQueryProcessor->cancelSearches();
    folderQueryProcessor->cancelSearches();
    // The flag stays false until comic results arrive. Clearing the text before that only cancels
    // the queries and does not ask for the previous navigation state.
    if (!searching)
        return;
    leaveSearch();
    emit previousNavigationStateRequested();
}

bool LibrarySearchCoordinator::clearSearch()
{
    // Unlike an empty text in search(), this path does not request the previous navigation state,
    // since the user is already on the way to another place. It empties the search field instead,
    // if a callback was given.
    comicQueryProcessor->cancelSearches();
    folderQueryProcessor->cancelSearches();
    if (!searching)
        return false;
    if (clearSearchField)
        clearSearchField();
    leaveSearch();
    return true;
}

void LibrarySearchCoordinator::leaveSearch()
{
    foldersModelProxy->clearFilter();
    // There may be no current comics view, so search mode is switched off only where one exists.
    if (ComicsView *view = contentViewsManager->currentComicsView())
        view->setSearchMode(false);
    foldersView->collapseAll();
    searching = false;
}

void LibrarySearchCoordinator::applyComicResults(QList<ComicItem *> *data, const QString &databasePath)
{
    searching = true;
    // The model is filled before the view receives it and before its rows are counted, because the
    // count picks the page: 3 rows show the comics view and enable the comic actions, 0 rows show
    // the no-results page and disable them.
    comicsModel->setModelData(data, databasePath);
    if (ComicsView *view = contentViewsManager->currentComicsView()) {
        view->setSearchMode(true);
        view->setModel(comicsModel);
    }
    const int rows = comicsModel->rowCount();
    if (rows > 0)
        contentViewsManager->showComicsView();
    else
        contentViewsManager->showNoSearchResults();
    emit comicActionsDisabledChanged(rows == 0);
}

void LibrarySearchCoordinator::applyFolderResults(QMap<qulonglong, FolderItem *> *filteredItems, FolderItem *root)
{
    // The previous filter is dropped before the new one is set, so results of successive searches
    // replace each other.
    foldersModelProxy->clearFilter();
    foldersModelProxy->setFilterData(filteredItems, root);
    // The proxy keeps the items through its root and its own copy of the map.
    delete filteredItems;
    // Expanded after filtering, so that folders found deep in the tree are visible without opening
    // their parents.
    foldersView->expandAll();
}
