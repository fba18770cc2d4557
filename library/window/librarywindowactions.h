#ifndef LIBRARYWINDOWACTIONS_H
#define LIBRARYWINDOWACTIONS_H

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class EditShortcutsDialog;
class ComicManagementCoordinator;
class FolderManagementCoordinator;
class HelpAboutDialog;
class LibraryDatabaseMaintenanceCoordinator;
class LibraryManagementCoordinator;
class LibraryRepairCoordinator;
class LibraryWindow;
class OrganizeFilesCoordinator;
class ReadingListManagementCoordinator;
class RenameLibraryDialog;
class ZimbrelLibraries;
class QAction;
class QSettings;
class QTreeView;
class QWidget;
class RecentVisibilityCoordinator;
class ZimbrelContentViewsManager;
class ZimbrelNavigationController;
class ZimbrelHistoryController;
struct Theme;

// The library window's actions: identifiers, texts, stored shortcuts, themed icons, the
// shortcut editor's six groups and the switches that enable or disable groups of them.
// Held by value by the window, which parents every action; the set owns nothing.
// GUI thread only.
class LibraryWindowActions
{
public:
    // The shortcut editor's groups, in its order; their names are not translated.
    static const QStringList groupNames;

    // Creates the 76 actions with `window` as parent. `settings` is the window's settings
    // object, inside group "libraryConfig".
    void buildActions(QWidget *window, QSettings *settings);

    // The collaborators that the actions call; a missing one leaves its actions unconnected
    // until it exists.
    struct Receivers {
        ZimbrelHistoryController *historyController = nullptr;
        ZimbrelNavigationController *navigationController = nullptr;
        LibraryWindow *window = nullptr;
        ZimbrelContentViewsManager *contentViewsManager = nullptr;
        RecentVisibilityCoordinator *recentVisibilityCoordinator = nullptr;
        HelpAboutDialog *helpAboutDialog = nullptr;
        EditShortcutsDialog *editShortcutsDialog = nullptr;
        QTreeView *foldersView = nullptr;
        QWidget *optionsDialog = nullptr;
        // Makes the server dialog when the action first asks for it.
        std::function<QWidget *()> serverConfigDialog;
        ComicManagementCoordinator *comicManagementCoordinator = nullptr;
        ReadingListManagementCoordinator *readingListManagementCoordinator = nullptr;
        FolderManagementCoordinator *folderManagementCoordinator = nullptr;
        OrganizeFilesCoordinator *organizeFilesCoordinator = nullptr;
        LibraryManagementCoordinator *libraryManagementCoordinator = nullptr;
        LibraryDatabaseMaintenanceCoordinator *databaseMaintenanceCoordinator = nullptr;
        LibraryRepairCoordinator *repairCoordinator = nullptr;
        RenameLibraryDialog *renameLibraryDialog = nullptr;
        // The registry the maintenance commands look the current library's path up in.
        const ZimbrelLibraries *libraries = nullptr;
    };
    void connectActionsToSlots(const Receivers &receivers);

    void setUpShortcutsManagement(EditShortcutsDialog *dialog);

    void disableComicsActions(bool disabled);
    void setSelectionActionsEnabled(bool enabled);
    void disableLibrariesActions(bool disabled);
    void disableFoldersActions(bool disabled);
    void disableAllActions();

    void updateThemedIcons(const Theme &theme);

    // Every action in declaration order, and those of one shortcut group in the editor's order.
    QList<QAction *> allActions() const;
    QList<QAction *> groupActions(const QString &group) const;
    // The action whose data is `identifier`, or none.
    QAction *action(const QString &identifier) const;

    QList<QAction *> selectionActions() const;
    QList<QAction *> comicsActions() const;
    QList<QAction *> librariesActions() const;
    QList<QAction *> foldersActions() const;

    QAction *backAction = nullptr;
    QAction *forwardAction = nullptr;
    QAction *openComicAction = nullptr;
    QAction *createLibraryAction = nullptr;
    QAction *openLibraryAction = nullptr;
    QAction *exportComicsInfoAction = nullptr;
    QAction *importComicsInfoAction = nullptr;
    QAction *exportLibraryAction = nullptr;
    QAction *importLibraryAction = nullptr;
    QAction *rescanLibraryForXMLInfoAction = nullptr;
    QAction *updateLibraryAction = nullptr;
    QAction *backupLibraryAction = nullptr;
    QAction *restoreLibraryAction = nullptr;
    QAction *repairLibraryAction = nullptr;
    QAction *removeLibraryAction = nullptr;
    QAction *helpAboutAction = nullptr;
    QAction *renameLibraryAction = nullptr;
    QAction *openLibraryFolderAction = nullptr;
    QAction *showLibraryInfoAction = nullptr;
    QAction *toggleFullScreenAction = nullptr;
    QAction *optionsAction = nullptr;
    QAction *serverConfigAction = nullptr;
    QAction *toggleComicsViewAction = nullptr;
    QAction *addFolderAction = nullptr;
    QAction *renameFolderAction = nullptr;
    QAction *deleteFolderAction = nullptr;
    QAction *setRootIndexAction = nullptr;
    QAction *expandAllNodesAction = nullptr;
    QAction *colapseAllNodesAction = nullptr;
    QAction *openContainingFolderAction = nullptr;
    QAction *renameFilesAction = nullptr;
    QAction *organizeFilesAction = nullptr;
    QAction *saveCoversToAction = nullptr;
    QAction *setFolderAsNotCompletedAction = nullptr;
    QAction *setFolderAsCompletedAction = nullptr;
    QAction *setFolderAsReadAction = nullptr;
    QAction *setFolderAsUnreadAction = nullptr;
    QAction *setFolderAsMangaAction = nullptr;
    QAction *setFolderAsNormalAction = nullptr;
    QAction *setFolderAsWesternMangaAction = nullptr;
    QAction *setFolderAsWebComicAction = nullptr;
    QAction *setFolderAsYonkomaAction = nullptr;
    QAction *setFolderCoverAction = nullptr;
    QAction *deleteCustomFolderCoverAction = nullptr;
    QAction *openContainingFolderComicAction = nullptr;
    QAction *renameComicsFilesAction = nullptr;
    QAction *organizeComicsFilesAction = nullptr;
    QAction *setAsReadAction = nullptr;
    QAction *setAsNonReadAction = nullptr;
    QAction *setMangaAction = nullptr;
    QAction *setNormalAction = nullptr;
    QAction *setWesternMangaAction = nullptr;
    QAction *setWebComicAction = nullptr;
    QAction *setYonkomaAction = nullptr;
    QAction *showHideMarksAction = nullptr;
    QAction *getInfoAction = nullptr;
    QAction *resetComicRatingAction = nullptr;
    QAction *toggleShowRecentIndicatorAction = nullptr;
    QAction *selectAllComicsAction = nullptr;
    QAction *editSelectedComicsAction = nullptr;
    QAction *asignOrderAction = nullptr;
    QAction *deleteComicsAction = nullptr;
    QAction *deleteMetadataAction = nullptr;
    QAction *focusSearchLineAction = nullptr;
    QAction *focusComicsViewAction = nullptr;
    QAction *showEditShortcutsAction = nullptr;
    QAction *quitAction = nullptr;
    QAction *updateFolderAction = nullptr;
    QAction *updateCurrentFolderAction = nullptr;
    QAction *scanXmlFromCurrentFolderAction = nullptr;
    QAction *addReadingListAction = nullptr;
    QAction *deleteReadingListAction = nullptr;
    QAction *addLabelAction = nullptr;
    QAction *renameListAction = nullptr;
    QAction *addToMenuAction = nullptr;
    QAction *addToFavoritesAction = nullptr;

private:
    QList<QAction *> members(const QList<QAction *LibraryWindowActions::*> &list) const;
};

#endif
