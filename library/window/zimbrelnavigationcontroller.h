#ifndef ZIMBRELNAVIGATIONCONTROLLER_H
#define ZIMBRELNAVIGATIONCONTROLLER_H

#include "views/contentviewstate.h"
#include "zimbrellibrarysourcecontainer.h"

#include <QObject>
#include <QPersistentModelIndex>

class LibraryWindow;

// Turns a selection in the folder or lists tree, a folder tile of the grid or a history step
// into loading that source into the comics model and showing the right page, and records the
// comics view's state per history entry. A child of the window; GUI thread only.
class ZimbrelNavigationController : public QObject
{
    Q_OBJECT
public:
    explicit ZimbrelNavigationController(LibraryWindow *window);

    // The comics view's state when a comics view is the visible page, else the default.
    ContentViewState currentViewState() const;
    QModelIndex currentFolder() const { return m_currentFolder; }

    // History entries for a folder of the folder model (invalid: the root) and an item of
    // the lists model, keyed by what the database knows them by.
    static ZimbrelLibrarySourceContainer folderEntry(const QModelIndex &folderIndex);
    static ZimbrelLibrarySourceContainer listEntry(const QModelIndex &listIndex);

public slots:
    void selectedFolder(const QModelIndex &proxyIndex);
    void navigateToFolder(const QModelIndex &sourceIndex);
    void reselectCurrentFolder();
    void selectedList(const QModelIndex &proxyIndex);
    void reselectCurrentList();
    void reselectCurrentSource();
    void beginCurrentSourceRefresh();
    void cancelCurrentSourceRefresh();
    bool refreshCurrentSource();
    void backward();
    void forward();
    void selectedIndexFromHistory(const ZimbrelLibrarySourceContainer &container);
    void loadIndexFromHistory(const ZimbrelLibrarySourceContainer &container);
    void loadFolderContent(const QModelIndex &folderIndex);
    void loadListContent(const QModelIndex &listIndex);
    void loadSpecialListContent(const QModelIndex &listIndex);
    void loadLabelContent(const QModelIndex &listIndex);
    void loadReadingListContent(const QModelIndex &listIndex);
    void loadPreviousStatus();
    void reloadRootContinueReading();

private:
    bool comicsViewIsVisible() const;
    // Step shared by every source with comics: the comic actions follow the update state.
    void showComicsOrEmpty(bool hasRows, const std::function<void()> &showEmpty);
    void setFolderCurrentSilently(const QModelIndex &proxyIndex);
    // Finds a history entry's source in the window's models as they are now.
    bool resolveEntry(ZimbrelLibrarySourceContainer &entry) const;
    void markFolderInTree(const QModelIndex &source);

    LibraryWindow *m_window;
    bool m_loadingFromHistory = false;
    bool m_refreshPending = false;
    ContentViewState m_pendingViewState;
    QPersistentModelIndex m_currentFolder;
    QMetaObject::Connection m_folderCurrentConnection;
};

#endif
