#ifndef LIBRARYWINDOW_H
#define LIBRARYWINDOW_H

#include "comicdb.h"
#include "views/contentviewshost.h"
#include "librarywindowactions.h"
#include "operationaskers.h"
#include "themable.h"
#include "zimbrellibraries.h"

#include <QHash>
#include <QMainWindow>
#include <QModelIndex>
#include <QPointer>

#include <functional>
#include <optional>
#include <memory>

class AddLabelDialog;
class AddLibraryDialog;
class ComicManagementCoordinator;
class ComicModel;
class ComicVineDialog;
class CreateLibraryDialog;
class EditShortcutsDialog;
class ExportComicsInfoDialog;
class FolderManagementCoordinator;
class ExportLibraryDialog;
class ImportComicsInfoDialog;
class ImportLibraryDialog;
class LibraryDatabaseMaintenanceCoordinator;
class LibraryManagementCoordinator;
class LibraryRepairCoordinator;
class LibrarySearchCoordinator;
class OptionsDialog;
class OrganizeFilesCoordinator;
class PropertiesDialog;
class ReadingListManagementCoordinator;
class RenameLibraryDialog;
class ServerConfigDialog;
class FolderModel;
class FolderModelProxy;
class QSortFilterProxyModel;
class ReadingListModel;
class RecentVisibilityCoordinator;
class ZimbrelContentViewsManager;
class ZimbrelNavigationController;
class HelpAboutDialog;
class ImportWidget;
class LibrariesUpdateCoordinator;
class LibraryWindowMenus;
class NoLibrariesWidget;
class QMenu;
class QSettings;
class QSplitter;
class QStackedWidget;
class QToolBar;
class QToolButton;
class ZimbrelFoldersView;
class ZimbrelHistoryController;
class ZimbrelLibraryListWidget;
class ZimbrelMainToolBar;
class ZimbrelReadingListsView;
class ZimbrelSearchLineEdit;
class ZimbrelSideBar;

namespace KDToolBox {
class KDStringSignalDebouncer;
}
namespace Zimbrel {
class TrayIconController;
}

// The library manager's main window: the side bar with the libraries and the two trees, the
// main tool bar with the search field, the comics tool bar and the pages of the central stack
// (page 0 the library, page 1 no libraries, page 2 progress). It owns its actions, dialogs and
// the scheduled library updates; the coordinators reach its state through the accessors and
// change it through the public slots. Created by main without parent; GUI thread only.
class LibraryWindow : public QMainWindow, public ContentViewsHost, protected Themable
{
    Q_OBJECT
public:
    enum Page { LibraryPage = 0, NoLibrariesPage = 1, ImportPage = 2 };

    // `askers` answer the operations' boxes and choosers; empty members are the real dialogs.
    explicit LibraryWindow(const OperationAskers &askers = {});
    ~LibraryWindow() override;

    // Gives every coordinator and dialog the boxes and choosers to talk to the user through.
    void setOperationAskers(const OperationAskers &askers);

    // START_TO_TRAY and CLOSE_TO_TRAY are both on and the desktop has a tray to start in.
    bool shouldStartInTray() const;

    // Accessors handed to the coordinators.
    QString currentLibraryName() const;
    QString currentLibraryPath() const;
    qulonglong currentLibraryId() const;
    bool libraryIsWritable() const { return !readOnly; }
    bool libraryUpdatesAllowed() const;
    const Theme &currentTheme() const { return theme; }
    // Clears the search field; without `notify` no search and no filter change follows.
    void clearSearchField(bool notify);
    QModelIndex currentFolderViewIndex() const;
    // The current folder, but none while a search is shown.
    QModelIndex currentFolderIndexUnlessSearching() const;
    QModelIndex currentComicsViewIndex() const;
    QModelIndex currentListIndex() const;
    QModelIndex firstSelectedListIndex() const;
    // The trees show this window's models (not after a library was emptied out of them).
    bool libraryModelsAttached() const;

    // The search, as the navigation sees it: whether one is shown, and ending it (true when one
    // was shown). Set by the search coordinator; without one there is never a search.
    std::function<bool()> isSearchingHook;
    std::function<bool()> clearSearchHook;
    bool isSearching() const { return isSearchingHook && isSearchingHook(); }
    bool clearSearch() { return clearSearchHook && clearSearchHook(); }

    // What the content views need of the window.
    ComicModel *comicModel() const override { return comicsModel; }
    QAction *windowAction(const QString &identifier) const override { return actions.action(identifier); }
    QWidget *comicsToolBar() const override;
    QWidget *sideBar() const override;
    QString searchText() const override;
    QObject *optionsDialog() const override;
    void setSelectionActionsEnabled(bool enabled) override { actions.setSelectionActionsEnabled(enabled); }

    QSettings *settings;
    ZimbrelLibraries libraries;
    ZimbrelHistoryController *historyController;
    LibraryWindowActions actions;

    FolderModel *foldersModel;
    FolderModelProxy *foldersModelProxy;
    ComicModel *comicsModel;
    ReadingListModel *listsModel;
    QSortFilterProxyModel *listsModelProxy;
    ZimbrelSideBar *sideBarWidget;
    ZimbrelFoldersView *foldersView;
    ZimbrelReadingListsView *listsView;
    ZimbrelLibraryListWidget *librarySelector;
    ZimbrelMainToolBar *mainToolBar;
    QToolBar *comicsToolBarWidget;
    QToolButton *renameOrganizeButton;
    QToolButton *comicTypeButton;
    QList<QAction *> comicsToolBarActions;
    QAction *comicsToolBarStretchAction = nullptr;
    ZimbrelSearchLineEdit *searchEdit;
    QMenu *searchFiltersMenu;
    KDToolBox::KDStringSignalDebouncer *searchDebouncer;
    ZimbrelContentViewsManager *contentViewsManager;
    ZimbrelNavigationController *navigationController;
    RecentVisibilityCoordinator *recentVisibilityCoordinator;
    QSplitter *splitter;
    QStackedWidget *mainWidget;
    NoLibrariesWidget *noLibrariesWidget;
    ImportWidget *importWidget;
    EditShortcutsDialog *editShortcutsDialog;
    HelpAboutDialog *helpAboutDialog;
    LibrariesUpdateCoordinator *updateCoordinator;
    LibraryWindowMenus *menus;
    std::unique_ptr<Zimbrel::TrayIconController> trayIconController;

    CreateLibraryDialog *createLibraryDialog;
    RenameLibraryDialog *renameLibraryDialog;
    PropertiesDialog *propertiesDialog;
    // Made when the scraper is first opened.
    ComicVineDialog *comicVineDialog = nullptr;
    ExportLibraryDialog *exportLibraryDialog;
    ImportLibraryDialog *importLibraryDialog;
    ExportComicsInfoDialog *exportComicsInfoDialog;
    ImportComicsInfoDialog *importComicsInfoDialog;
    AddLibraryDialog *addLibraryDialog;
    OptionsDialog *libraryOptionsDialog;
    // Made when first shown: it reads the running server's state.
    ServerConfigDialog *serverConfigDialog = nullptr;
    AddLabelDialog *addLabelDialog;

    LibrarySearchCoordinator *searchCoordinator;
    OrganizeFilesCoordinator *organizeFilesCoordinator;
    ComicManagementCoordinator *comicManagementCoordinator;
    ReadingListManagementCoordinator *readingListManagementCoordinator;
    FolderManagementCoordinator *folderManagementCoordinator;
    LibraryDatabaseMaintenanceCoordinator *databaseMaintenanceCoordinator;
    LibraryRepairCoordinator *repairCoordinator;
    LibraryManagementCoordinator *libraryManagementCoordinator;

    bool readOnly = false;
    bool fullScreen = false;
    bool wasMaximized = false;
    bool showWhatsNewPending = false;

signals:
    // The library the selector made current, handed to the library coordinator to load.
    void libraryLoadRequested(const QString &name);
    // The search text after the debounce: one request per pause in typing.
    void searchRequested(const QString &text);
    // A comic of the current library changed elsewhere (viewer or remote reader): the views
    // showing it refresh it.
    void currentLibraryComicUpdated(const ComicDB &comic);
    // A remote reader synchronised progress, of any library: the views reload.
    void clientSyncReceived();

public slots:
    void loadLibraries();
    void reloadCurrentLibrary();
    void setRootIndex();
    void toggleFullScreen();
    void toNormal();
    void toFullScreen();
    void reloadOptions();
    void showNoLibrariesWidget();
    void showRootWidget();
    void showImportingWidget();
    void updateViewsOnClientSync();
    void updateViewsOnComicUpdateWithId(qulonglong libraryId, qulonglong comicId);
    void updateViewsOnComicUpdate(qulonglong libraryId, const ComicDB &comic);
    void enableNeededActions();
    void setComicActionsDisabled(bool disabled) override;
    void checkEmptyFolder();
    void loadCoversFromCurrentModel();
    void reloadCurrentFolderComicsContent();
    void reloadAfterCopyMove(const QModelIndex &mi);
    QModelIndex getCurrentFolderIndex() const;
    QModelIndexList getSelectedComics();
    void setCurrentLibraryAs(Zimbrel::FileType fileType);
    void showExportComicsInfo();
    void showImportComicsInfo();
    // A library's data is ready to be shown: the trees are rebuilt and its root is shown.
    void libraryReady(const QString &libraryDataPath, bool readOnly);
    void setComicToolbarEntriesVisible(bool visible);
    void setToolbarTitle(const QModelIndex &modelIndex);
    void prepareToCloseApp();
    void closeApp();
    void afterLaunchTasks();
    bool eventFilter(QObject *object, QEvent *event) override;

public:
    // Tells the user something with an information box; replaced by tests.
    using NoticeAsker = std::function<void(QWidget *parent, const QString &title, const QString &text)>;
    void setNoticeAsker(NoticeAsker asker) { m_noticeAsker = std::move(asker); }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    void refreshShownComics();
    bool navigationControllerShowsComics() const;
    void setupUI();
    void buildDialogs();
    void buildLayout();
    void buildToolBars();
    void buildSearchFiltersMenu();
    void setupCoordinators();
    void connectWindowSignals();
    void connectComicManagement();
    void connectFolderManagement();
    void connectLibraryManagement();
    void connectMenuRequests();
    void emptyViews();
    // Update, repair, XML rescan, opening folders and the comic commands stay off for a library
    // opened read-only; full screen stays on.
    void applyReadOnlyRestrictions();
    void libraryAdded(const QString &name, const QString &path);
    void libraryRemoved(const QString &name, bool librariesEmpty);
    void libraryRenamed(const QString &oldName, const QString &newName);
    // True when the window is to be shown maximised once its first page is chosen (a first start).
    bool restoreGeometryOrMaximize();
    ServerConfigDialog *serverDialog();
    // After a failed creation or update: the page, bars and actions as they were before it
    // started (the no-libraries page for a first library); without a state kept, the root page.
    void restoreStateBeforeOperation();

    // What the progress page replaced, kept from the moment it is shown.
    struct StateBeforeOperation {
        int page = 0;
        bool mainToolBarEnabled = false;
        bool searchEnabled = false;
        QHash<QAction *, bool> actionsEnabled;
    };
    std::optional<StateBeforeOperation> m_stateBeforeOperation;
    bool m_showMaximizedWhenReady = false;
    NoticeAsker m_noticeAsker;
    OperationAskers m_operationAskers;
};

#endif
