/*
 * Builds the window's folder, comics, continue-reading and library menus, and mostly answers a
 * choice by emitting a signal instead of doing the work. setupMenus connects the grid and the
 * folder tree to the show methods and fills the action lists of the tree and the library selector.
 * It reads the grid from m_browsing, so setBrowsing has to come first; the show methods read
 * m_browsing again when a menu opens. Each show method builds a fresh menu from the current state
 * and hands it to m_menuRunner. Menus that pop up live on the heap and delete themselves after
 * hiding, while modal ones live on the stack.
 */
#include "librarywindowmenus.h"

#include "librarywindowactions.h"
#include "models/comicmodel.h"
#include "models/folderitem.h"
#include "models/foldermodel.h"
#include "models/foldermodelproxy.h"
#include "models/readinglistmodel.h"
#include "organizefilescoordinator.h"
#include "qslog.h"
#include "theme.h"
#include "views/comicsview.h"
#include "views/gridcomicsview.h"
#include "views/zimbrelcontentviewsmanager.h"
#include "zimbrelfoldersview.h"
#include "zimbrellibrarylistwidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>

// An action's position in all() is taken as the numeric value of its type, so that order has to
// follow Zimbrel::FileType. A type of value 1 checks manga and unchecks the other four; a value
// outside 0 to 4 leaves all five unchecked. setChecked does not emit triggered, so functions
// connected through connectTriggered do not run here.
void TypeActionSet::setCheckedType(Zimbrel::FileType type)
{
    const QList<QAction *> actions = all();
    for (int i = 0; i < actions.size(); ++i)
        actions.at(i)->setChecked(i == int(type));
}

// Relies on the same order as setCheckedType: the action at position 2 calls the function with
// FileType(2). Each connection keeps its own copy of the function and the number, so the set
// itself may go out of scope. The connections end when context is destroyed.
void TypeActionSet::connectTriggered(QObject *context, const std::function<void(Zimbrel::FileType)> &function)
{
    const QList<QAction *> actions = all();
    for (int i = 0; i < actions.size(); ++i)
        QObject::connect(actions.at(i), &QAction::triggered, context, [function, i] { function(Zimbrel::FileType(i)); });
}

// The order of the calls below is the order the user sees, while the mapping to types comes from
// all(). QT_TRANSLATE_NOOP marks the texts for extraction, since the translate call in the helper
// sees just a variable.
TypeActionSet makeTypeActionSet(QMenu *menu)
{
    const auto make = [menu](const char *text) {
        auto *action = new QAction(QCoreApplication::translate("LibraryWindowMenus", text), menu);
        action->setCheckable(true);
        menu->addAction(action);
        return action;
    };
    TypeActionSet set;
    set.comic = make(QT_TRANSLATE_NOOP("LibraryWindowMenus", "comic"));
    set.manga = make(QT_TRANSLATE_NOOP("LibraryWindowMenus", "manga"));
    set.westernManga = make(QT_TRANSLATE_NOOP("LibraryWindowMenus", "western manga (left to right)"));
    set.webComic = make(QT_TRANSLATE_NOOP("LibraryWindowMenus", "web comic"));
    set.yonkoma = make(QT_TRANSLATE_NOOP("LibraryWindowMenus", "4koma (top to botom)"));
    return set;
}

// Stores its collaborators and installs default ways to show menus and open folders, both
// replaceable later. No menu is built or signal connected until setupMenus.
LibraryWindowMenus::LibraryWindowMenus(QWidget *window, LibraryWindowActions *actions,
                                       ZimbrelLibraryListWidget *librarySelector, ZimbrelFoldersView *foldersView,
                                       std::function<std::optional<Zimbrel::FileType>()> rootFolderType)
    : QObject(window)
    , m_window(window)
    , m_actions(actions)
    , m_librarySelector(librarySelector)
    , m_foldersView(foldersView)
    , m_rootFolderType(std::move(rootFolderType))
{
    // exec returns after the menu has closed, popup returns at once. A caller passing false must
    // therefore give a menu that outlives the call.
    m_menuRunner = [](QMenu *menu, const QPoint &globalPoint, bool modal) {
        if (modal)
            menu->exec(globalPoint);
        else
            menu->popup(globalPoint);
    };
    openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
}

// Takes the folder's id and the library's path when the menu opens and puts them into most
// requests, so a choice still refers to that folder if another library has become current by then.
// The update and rescan entries send a model index instead.
void LibraryWindowMenus::showGridFoldersContextMenu(const QPoint &globalPoint, const ::Folder &folder)
{
    const auto tr = [](const char *text) { return QCoreApplication::translate("LibraryWindowMenus", text); };
    const QString path = m_browsing.currentLibraryPath ? m_browsing.currentLibraryPath() : QString();
    const qulonglong id = folder.id;
    // Calling an empty std::function throws, so the icons below are fetched only when a theme
    // getter is set.
    const bool haveTheme = bool(m_browsing.currentTheme);

    auto *menu = new QMenu(m_window);
    // The popup outlives this method, so it has to free itself. deleteLater waits for the event
    // loop, which leaves the chosen action alive long enough to emit triggered after the menu has
    // hidden.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    const auto add = [menu](const QString &text, const std::function<void()> &effect, const QIcon &icon = {}) {
        QAction *action = menu->addAction(icon, text);
        connect(action, &QAction::triggered, menu, effect);
        return action;
    };
    // The folder's index is looked up when chosen: the model may have been reloaded meanwhile.
    const auto folderIndex = [this, id] {
        // Without a model the result is an invalid index, and it is emitted as such, so receivers
        // of the update and rescan requests can get one.
        return m_browsing.foldersModel ? m_browsing.foldersModel->indexForFolderId(id) : QModelIndex();
    };
    // The path captured here is the folder's own, and it hides the outer path, which is the
    // library's.
    const auto organize = [this, id, path = folder.path](bool intoFolders) {
        if (!m_browsing.organizeFilesCoordinator)
            return;
        const OrganizeFilesCoordinator::FolderRef ref { id, path };
        if (intoFolders)
            m_browsing.organizeFilesCoordinator->organizeFolder(ref);
        else
            m_browsing.organizeFilesCoordinator->renameFolder(ref);
    };

    add(
        tr("Open folder..."),
        [this, id, path] {
            // The lookup takes the library path along with the id, as ids alone do not tell
            // libraries apart. An invalid index has no FolderItem behind it, so the check must
            // precede the cast.
            const QModelIndex index = m_browsing.folderIndexForId ? m_browsing.folderIndexForId(id, path) : QModelIndex();
            if (!index.isValid() || !m_browsing.foldersModel)
                return;
            // The folder is read again from the model, so a path changed since the menu opened is
            // the one used.
            const ::Folder shown = m_browsing.foldersModel->folderFromItem(static_cast<FolderItem *>(index.internalPointer()));
            // cleanPath folds a doubled separator at the join: "/lib/" and "/a" give "/lib/a".
            openUrl(QUrl::fromLocalFile(QDir::cleanPath(path + shown.path)));
        },
        haveTheme ? m_browsing.currentTheme().menuIcons.openContainingFolderIcon : QIcon());
    add(
        tr("Rename folder"), [this, id, path] { emit folderRenameRequested(id, path); },
        haveTheme ? m_browsing.currentTheme().sidebarIcons.renameListIcon : QIcon());
    add(
        tr("Update folder"), [this, folderIndex] { emit folderUpdateRequested(folderIndex()); },
        haveTheme ? m_browsing.currentTheme().menuIcons.updateCurrentFolderIcon : QIcon());
    menu->addSeparator();
    add(tr("Rename files..."), [organize] { organize(false); });
    add(tr("Organize into folders..."), [organize] { organize(true); });
    menu->addSeparator();
    add(tr("Rescan library for XML info"), [this, folderIndex] { emit folderXmlRescanRequested(folderIndex()); });
    menu->addSeparator();
    // The text and the request use the same saved value: a completed folder shows "Set as
    // uncompleted" and asks for false, even if its state changes while the menu is open.
    const bool completed = folder.completed;
    add(completed ? tr("Set as uncompleted") : tr("Set as completed"),
        [this, id, path, completed] { emit folderCompletedChangeRequested(id, path, !completed); });
    menu->addSeparator();
    const bool read = folder.finished;
    add(read ? tr("Set as unread") : tr("Set as read"), [this, id, path, read] { emit folderReadChangeRequested(id, path, !read); });
    menu->addSeparator();
    auto *typeMenu = new QMenu(tr("Set type"), menu);
    // The set is a local, but its actions belong to typeMenu and so go with the popup.
    TypeActionSet types = makeTypeActionSet(typeMenu);
    types.setCheckedType(folder.type);
    types.connectTriggered(menu, [this, id, path](Zimbrel::FileType type) { emit folderTypeChangeRequested(id, path, type); });
    menu->addMenu(typeMenu);
    menu->addSeparator();
    add(tr("Set custom cover"), [this, id, path] { emit folderCoverSelectionRequested(id, path); });
    if (!folder.customImage.isEmpty())
        add(tr("Delete custom cover"), [this, id, path] { emit folderCoverResetRequested(id, path); });
    m_menuRunner(menu, globalPoint, false);
}

void LibraryWindowMenus::showContinueReadingContextMenu(const QPoint &globalPoint, const ComicDB &comic)
{
    // May live on the stack because the runner is asked for a modal menu, which is finished before
    // this method returns.
    QMenu menu;
    const QIcon icon = m_browsing.currentTheme ? m_browsing.currentTheme().comicsViewToolbar.setUnreadIcon : QIcon();
    QAction *unread = menu.addAction(icon, QCoreApplication::translate("LibraryWindowMenus", "Set as unread"));
    // Read before the menu opens, so the request names the library that was current then; it is 0
    // when no getter is set.
    const qulonglong libraryId = m_browsing.currentLibraryId ? m_browsing.currentLibraryId() : 0;
    connect(unread, &QAction::triggered, this, [this, libraryId, comic] { emit comicUnreadRequested(libraryId, comic); });
    m_menuRunner(&menu, globalPoint, true);
}

void LibraryWindowMenus::showComicsViewContextMenu(const QPoint &point)
{
    showComicsContextMenu(point, true);
}

void LibraryWindowMenus::showComicsItemContextMenu(const QPoint &point)
{
    showComicsContextMenu(point, false);
}

// Serves both comics slots, which differ only in the full screen entry at the end. The point is in
// the view's coordinates. Without a current view or a selection getter no menu appears.
void LibraryWindowMenus::showComicsContextMenu(const QPoint &point, bool onViewBackground)
{
    ComicsView *view = m_browsing.contentViewsManager ? m_browsing.contentViewsManager->currentComicsView() : nullptr;
    if (!view || !m_browsing.selectedComics)
        return;
    const QList<QModelIndex> selection = m_browsing.selectedComics();
    LibraryWindowActions &a = *m_actions;

    auto *menu = new QMenu(m_window);
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    auto *typeMenu = new QMenu(QCoreApplication::translate("LibraryWindowMenus", "Set type"), menu);
    TypeActionSet types = makeTypeActionSet(typeMenu);
    // The signal carries no comics, so its receiver has to find the selection itself.
    types.connectTriggered(menu, [this](Zimbrel::FileType type) { emit selectedComicsTypeChangeRequested(type); });
    // Several comics may differ in type, so with any number other than one all entries stay
    // unchecked, as they were made.
    if (selection.size() == 1)
        types.setCheckedType(Zimbrel::FileType(selection.first().data(ComicModel::TypeRole).toInt()));

    // Adding a shared action does not hand over its ownership, so these survive the deletion of
    // the menu.
    menu->addActions({ a.openComicAction, a.saveCoversToAction });
    menu->addSeparator();
    menu->addActions({ a.openContainingFolderComicAction, a.updateCurrentFolderAction });
    menu->addSeparator();
    menu->addActions({ a.editSelectedComicsAction, a.getInfoAction, a.asignOrderAction });
    menu->addSeparator();
    menu->addActions({ a.renameComicsFilesAction, a.organizeComicsFilesAction });
    menu->addSeparator();
    menu->addAction(a.selectAllComicsAction);
    menu->addSeparator();
    menu->addActions({ a.setAsReadAction, a.setAsNonReadAction });
    menu->addSeparator();
    menu->addMenu(typeMenu);
    menu->addSeparator();
    menu->addAction(a.resetComicRatingAction);
    menu->addSeparator();
    menu->addAction(a.deleteMetadataAction);

    // One comic is enough: flags of false, true, false give true. Without a model the entry is
    // left out.
    bool externalCover = false;
    if (ComicModel *model = view->comicModel()) {
        for (const ComicDB &comic : model->comicsAt(selection))
            externalCover = externalCover || comic.info.usesExternalCover.toBool();
    }
    if (externalCover) {
        QAction *reset = menu->addAction(QCoreApplication::translate("LibraryWindowMenus", "Delete custom cover"));
        connect(reset, &QAction::triggered, this, &LibraryWindowMenus::selectedCustomCoversResetRequested);
    }
    menu->addSeparator();
    menu->addAction(a.deleteComicsAction);
    menu->addSeparator();
    menu->addAction(a.addToMenuAction);
    // addToMenuAction is shared and lasts longer than this popup, so it gets a new submenu each
    // time, owned by the popup.
    fillAddToMenu(new QMenu(menu));
    if (onViewBackground) {
        menu->addSeparator();
        menu->addAction(a.toggleFullScreenAction);
    }
    m_menuRunner(menu, view->mapToGlobal(point), false);
}

// Puts favorites first, then one entry for each label found among the top-level rows of the lists
// model.
void LibraryWindowMenus::fillAddToMenu(QMenu *menu)
{
    menu->addAction(m_actions->addToFavoritesAction);
    // Attached before the early returns, so the submenu still offers favorites when there are no
    // lists or labels.
    m_actions->addToMenuAction->setMenu(menu);
    ReadingListModel *lists = m_browsing.listsModel;
    if (!lists)
        return;
    QList<QModelIndex> labels;
    for (int row = 0; row < lists->rowCount(); ++row) {
        const QModelIndex index = lists->index(row, 0);
        if (index.data(ReadingListModel::ListItemTypeRole).toInt() == ReadingListModel::Label)
            labels << index;
    }
    // Leaving here avoids a separator with nothing below it.
    if (labels.isEmpty())
        return;
    menu->addSeparator();
    for (const QModelIndex &label : std::as_const(labels)) {
        const QString name = label.data(Qt::DisplayRole).toString();
        // A missing name is only logged; the entry is still added and works, since it acts by id.
        if (name.isEmpty())
            QLOG_WARN() << "Name for label item not available";
        QAction *entry = menu->addAction(label.data(Qt::DecorationRole).value<QIcon>(), name);
        // The id is copied because an index may no longer be valid once the model changes.
        const qulonglong id = label.data(ReadingListModel::ListItemIdRole).toULongLong();
        connect(entry, &QAction::triggered, this, [this, id] { emit selectedComicsToLabelRequested(id); });
    }
}

void LibraryWindowMenus::showFoldersContextMenu(const QPoint &point)
{
    if (!m_browsing.foldersModel || !m_browsing.foldersModelProxy)
        return;
    // The view's index belongs to the proxy, while the internal pointer read below has to be that
    // of a source index.
    const QModelIndex index = m_browsing.foldersModelProxy->mapToSource(m_foldersView->indexAt(point));
    if (!index.isValid())
        return;
    const ::Folder folder = m_browsing.foldersModel->folderFromItem(static_cast<FolderItem *>(index.internalPointer()));
    LibraryWindowActions &a = *m_actions;
    // The position again stands for the type's number, so this list must keep the order of
    // TypeActionSet::all. These actions are shared, and their check marks are set anew from the
    // clicked folder each time.
    const QList<QAction *> types = { a.setFolderAsNormalAction, a.setFolderAsMangaAction, a.setFolderAsWesternMangaAction,
                                     a.setFolderAsWebComicAction, a.setFolderAsYonkomaAction };
    for (int i = 0; i < types.size(); ++i) {
        // Must come before setChecked, as an action that is not checkable cannot be shown checked.
        types.at(i)->setCheckable(true);
        types.at(i)->setChecked(i == int(folder.type));
    }

    QMenu menu;
    menu.addActions({ a.openContainingFolderAction, a.renameFolderAction, a.updateFolderAction });
    menu.addSeparator();
    menu.addActions({ a.renameFilesAction, a.organizeFilesAction });
    menu.addSeparator();
    menu.addAction(a.scanXmlFromCurrentFolderAction);
    menu.addSeparator();
    menu.addAction(folder.completed ? a.setFolderAsNotCompletedAction : a.setFolderAsCompletedAction);
    menu.addSeparator();
    menu.addAction(folder.finished ? a.setFolderAsUnreadAction : a.setFolderAsReadAction);
    menu.addSeparator();
    QMenu *typeMenu = menu.addMenu(QCoreApplication::translate("LibraryWindowMenus", "Set type"));
    typeMenu->addActions(types);
    menu.addSeparator();
    menu.addAction(a.setFolderCoverAction);
    if (!folder.customImage.isEmpty())
        menu.addAction(a.deleteCustomFolderCoverAction);
    // Item views report context menu points in viewport coordinates, which is also what indexAt
    // expects; mapping from the view itself would be off by its frame or header.
    m_menuRunner(&menu, m_foldersView->viewport()->mapToGlobal(point), true);
}

// Meant to run once: a second call would connect the signals again, so one click would open two
// menus, and would add further separators.
void LibraryWindowMenus::setupMenus()
{
    // Qt emits this signal only while the view's context menu policy is CustomContextMenu.
    connect(m_foldersView, &QWidget::customContextMenuRequested, this, &LibraryWindowMenus::showFoldersContextMenu);
    if (GridComicsView *grid = m_browsing.contentViewsManager ? m_browsing.contentViewsManager->grid() : nullptr) {
        // The grid reports points in its own coordinates, and the two methods called here expect
        // global ones.
        connect(grid, &GridComicsView::openFolderContextMenu, this, [this, grid](QPoint point, ::Folder folder) {
            showGridFoldersContextMenu(grid->mapToGlobal(point), folder);
        });
        connect(grid, &GridComicsView::openContinueReadingComicContextMenu, this, [this, grid](QPoint point, ComicDB comic) {
            showContinueReadingContextMenu(grid->mapToGlobal(point), comic);
        });
    }
    // A widget holds an action once, and adding it again merely moves it, so every gap needs a
    // separator of its own.
    const auto separator = [](QWidget *owner) {
        auto *action = new QAction(owner);
        action->setSeparator(true);
        return action;
    };
    LibraryWindowActions &a = *m_actions;

    // Attaching actions to the view also lets their shortcuts work there. This list is separate
    // from the context menu, which for instance leaves out adding and deleting folders.
    m_foldersView->addActions({ a.addFolderAction, a.renameFolderAction, a.deleteFolderAction, separator(m_foldersView),
                                a.openContainingFolderAction, a.updateFolderAction, separator(m_foldersView),
                                a.setFolderAsNotCompletedAction, a.setFolderAsCompletedAction, separator(m_foldersView),
                                a.setFolderAsReadAction, a.setFolderAsUnreadAction, separator(m_foldersView),
                                a.setFolderAsNormalAction, a.setFolderAsMangaAction, a.setFolderAsWesternMangaAction,
                                a.setFolderAsWebComicAction, a.setFolderAsYonkomaAction, separator(m_foldersView),
                                a.setFolderCoverAction, a.deleteCustomFolderCoverAction });

    m_librarySetTypeMenu = new QMenu(QCoreApplication::translate("LibraryWindowMenus", "Set type"), m_librarySelector);
    m_libraryTypes = makeTypeActionSet(m_librarySetTypeMenu);
    m_libraryTypes.connectTriggered(this, [this](Zimbrel::FileType type) { emit currentLibraryTypeChangeRequested(type); });
    // This menu is kept for the selector's lifetime, unlike the popups, so its check marks are
    // refreshed whenever it is about to show.
    connect(m_librarySetTypeMenu, &QMenu::aboutToShow, this, [this] {
        const std::optional<Zimbrel::FileType> type = m_rootFolderType ? m_rootFolderType() : std::nullopt;
        // With no library open no entry is checked.
        if (type)
            m_libraryTypes.setCheckedType(*type);
        else
            for (QAction *action : m_libraryTypes.all())
                action->setChecked(false);
    });

    // The type menu takes its place in the list through its menuAction.
    m_librarySelector->addActions({ a.updateLibraryAction, a.renameLibraryAction, a.removeLibraryAction,
                                    separator(m_librarySelector), m_librarySetTypeMenu->menuAction(),
                                    separator(m_librarySelector), a.rescanLibraryForXMLInfoAction, a.repairLibraryAction,
                                    separator(m_librarySelector), a.backupLibraryAction, a.restoreLibraryAction,
                                    separator(m_librarySelector), a.exportComicsInfoAction, a.importComicsInfoAction,
                                    separator(m_librarySelector), a.exportLibraryAction, a.importLibraryAction,
                                    separator(m_librarySelector), a.openLibraryFolderAction, a.showLibraryInfoAction });
}
