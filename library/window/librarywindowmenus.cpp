#include "librarywindowmenus.h"

#include "librarywindowactions.h"
#include "zimbrelfoldersview.h"
#include "zimbrellibrarylistwidget.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

void TypeActionSet::setCheckedType(Zimbrel::FileType type)
{
    const QList<QAction *> actions = all();
    for (int i = 0; i < actions.size(); ++i)
        actions.at(i)->setChecked(i == int(type));
}

void TypeActionSet::connectTriggered(QObject *context, const std::function<void(Zimbrel::FileType)> &function)
{
    const QList<QAction *> actions = all();
    for (int i = 0; i < actions.size(); ++i)
        QObject::connect(actions.at(i), &QAction::triggered, context, [function, i] { function(Zimbrel::FileType(i)); });
}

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
}

void LibraryWindowMenus::setupMenus()
{
    const auto separator = [](QWidget *owner) {
        auto *action = new QAction(owner);
        action->setSeparator(true);
        return action;
    };
    LibraryWindowActions &a = *m_actions;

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
    connect(m_librarySetTypeMenu, &QMenu::aboutToShow, this, [this] {
        const std::optional<Zimbrel::FileType> type = m_rootFolderType ? m_rootFolderType() : std::nullopt;
        // With no library open no entry is checked.
        if (type)
            m_libraryTypes.setCheckedType(*type);
        else
            for (QAction *action : m_libraryTypes.all())
                action->setChecked(false);
    });

    m_librarySelector->addActions({ a.updateLibraryAction, a.renameLibraryAction, a.removeLibraryAction,
                                    separator(m_librarySelector), m_librarySetTypeMenu->menuAction(),
                                    separator(m_librarySelector), a.rescanLibraryForXMLInfoAction, a.repairLibraryAction,
                                    separator(m_librarySelector), a.backupLibraryAction, a.restoreLibraryAction,
                                    separator(m_librarySelector), a.exportComicsInfoAction, a.importComicsInfoAction,
                                    separator(m_librarySelector), a.exportLibraryAction, a.importLibraryAction,
                                    separator(m_librarySelector), a.openLibraryFolderAction, a.showLibraryInfoAction });
}
