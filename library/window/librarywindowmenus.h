#ifndef LIBRARYWINDOWMENUS_H
#define LIBRARYWINDOWMENUS_H

#include "zimbrelglobal.h"

#include <QObject>
#include <QUrl>

#include <optional>

#include <functional>

class ComicDB;
class Folder;
class FolderModel;
class FolderModelProxy;
class LibraryWindowActions;
class OrganizeFilesCoordinator;
class QAction;
class QMenu;
class QModelIndex;
class ReadingListModel;
struct Theme;
class ZimbrelContentViewsManager;
class ZimbrelFoldersView;
class ZimbrelLibraryListWidget;

// The five actions of one "Set type" menu, made for and owned by that menu, checkable and
// not exclusive: exactly the checked type is set by setCheckedType.
struct TypeActionSet {
    QAction *comic = nullptr;
    QAction *manga = nullptr;
    QAction *westernManga = nullptr;
    QAction *webComic = nullptr;
    QAction *yonkoma = nullptr;

    QList<QAction *> all() const { return { comic, manga, westernManga, webComic, yonkoma }; }
    void setCheckedType(Zimbrel::FileType type);
    // Each action calls `function` with its own type.
    void connectTriggered(QObject *context, const std::function<void(Zimbrel::FileType)> &function);
};

TypeActionSet makeTypeActionSet(QMenu *menu);

// The library window's menus: the folder tree's action list and the library selector's
// options menu built from the shared actions, and the context menus of the comics views, the
// grid's folders and continue-reading strip and the folder tree. Choices that act on comics or
// on a folder by id leave as request signals for the coordinators. A child of the window; GUI
// thread only.
class LibraryWindowMenus : public QObject
{
    Q_OBJECT
public:
    // `rootFolderType` gives the type of the current library's root folder, if one is open.
    LibraryWindowMenus(QWidget *window, LibraryWindowActions *actions, ZimbrelLibraryListWidget *librarySelector,
                       ZimbrelFoldersView *foldersView, std::function<std::optional<Zimbrel::FileType>()> rootFolderType);

    // The models and views behind the context menus, and the selected comics.
    struct Browsing {
        ZimbrelContentViewsManager *contentViewsManager = nullptr;
        FolderModel *foldersModel = nullptr;
        FolderModelProxy *foldersModelProxy = nullptr;
        ReadingListModel *listsModel = nullptr;
        std::function<QList<QModelIndex>()> selectedComics;
        OrganizeFilesCoordinator *organizeFilesCoordinator = nullptr;
        std::function<qulonglong()> currentLibraryId;
        std::function<QString()> currentLibraryPath;
        std::function<const Theme &()> currentTheme;
        // The folder of that id when the folder model shows the library at that path.
        std::function<QModelIndex(qulonglong folderId, const QString &libraryPath)> folderIndexForId;
    };
    void setBrowsing(const Browsing &browsing) { m_browsing = browsing; }

    void setupMenus();

    QMenu *librarySetTypeMenu() const { return m_librarySetTypeMenu; }

    // Shows a context menu: the comics menu pops up, the folder tree's runs modally. Replaced by
    // tests, which read the menu instead.
    using MenuRunner = std::function<void(QMenu *menu, const QPoint &globalPoint, bool modal)>;
    void setMenuRunner(MenuRunner runner) { m_menuRunner = std::move(runner); }
    // Opens a folder in the file manager; replaced by tests.
    std::function<bool(const QUrl &url)> openUrl;

signals:
    void currentLibraryTypeChangeRequested(Zimbrel::FileType type);
    // Requests of the comics menu, for the comic coordinator.
    void selectedComicsTypeChangeRequested(Zimbrel::FileType type);
    void selectedCustomCoversResetRequested();
    void selectedComicsToLabelRequested(qulonglong labelId);
    void folderUpdateRequested(const QModelIndex &folder);
    void folderXmlRescanRequested(const QModelIndex &folder);
    // Requests of the grid's folder menu, for the folder coordinator: the folder by id in the
    // library at `libraryPath`, whatever folder the tree shows.
    void folderRenameRequested(qulonglong folderId, const QString &libraryPath);
    void folderCompletedChangeRequested(qulonglong folderId, const QString &libraryPath, bool completed);
    void folderReadChangeRequested(qulonglong folderId, const QString &libraryPath, bool read);
    void folderTypeChangeRequested(qulonglong folderId, const QString &libraryPath, Zimbrel::FileType type);
    void folderCoverSelectionRequested(qulonglong folderId, const QString &libraryPath);
    void folderCoverResetRequested(qulonglong folderId, const QString &libraryPath);
    // The continue-reading strip's "Set as unread", for the comic coordinator.
    void comicUnreadRequested(qulonglong libraryId, const ComicDB &comic);

public slots:
    void showComicsViewContextMenu(const QPoint &point);
    void showComicsItemContextMenu(const QPoint &point);
    void showFoldersContextMenu(const QPoint &point);
    void showGridFoldersContextMenu(const QPoint &globalPoint, const Folder &folder);
    void showContinueReadingContextMenu(const QPoint &globalPoint, const ComicDB &comic);

private:
    void showComicsContextMenu(const QPoint &point, bool onViewBackground);
    void fillAddToMenu(QMenu *menu);

    QWidget *m_window;
    Browsing m_browsing;
    MenuRunner m_menuRunner;
    LibraryWindowActions *m_actions;
    ZimbrelLibraryListWidget *m_librarySelector;
    ZimbrelFoldersView *m_foldersView;
    std::function<std::optional<Zimbrel::FileType>()> m_rootFolderType;
    QMenu *m_librarySetTypeMenu = nullptr;
    TypeActionSet m_libraryTypes;
};

#endif
