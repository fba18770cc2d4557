#ifndef LIBRARYWINDOWMENUS_H
#define LIBRARYWINDOWMENUS_H

#include "zimbrelglobal.h"

#include <QObject>

#include <optional>

#include <functional>

class LibraryWindowActions;
class QAction;
class QMenu;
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
// options menu built from the shared actions, and the context menus of the comics views,
// grid folders and the folder tree as their views and coordinators arrive. A child of the
// window; GUI thread only.
class LibraryWindowMenus : public QObject
{
    Q_OBJECT
public:
    // `rootFolderType` gives the type of the current library's root folder, if one is open.
    LibraryWindowMenus(QWidget *window, LibraryWindowActions *actions, ZimbrelLibraryListWidget *librarySelector,
                       ZimbrelFoldersView *foldersView, std::function<std::optional<Zimbrel::FileType>()> rootFolderType);

    void setupMenus();

    QMenu *librarySetTypeMenu() const { return m_librarySetTypeMenu; }

signals:
    void currentLibraryTypeChangeRequested(Zimbrel::FileType type);

private:
    QWidget *m_window;
    LibraryWindowActions *m_actions;
    ZimbrelLibraryListWidget *m_librarySelector;
    ZimbrelFoldersView *m_foldersView;
    std::function<std::optional<Zimbrel::FileType>()> m_rootFolderType;
    QMenu *m_librarySetTypeMenu = nullptr;
    TypeActionSet m_libraryTypes;
};

#endif
