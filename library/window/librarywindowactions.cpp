/*
 * Builds the library window's actions from one table and ties them to the objects that carry the
 * commands out. A row names the field its action is stored in through a pointer to member, so the
 * same rows serve to create the actions, give them icons and find them by identifier. buildActions
 * has to run first, since wiring, icons, lookups and the shortcut editor all work on the pointers
 * it stores. Further lists sort actions into sets that do not overlap, each enabled or disabled as
 * a whole. Group names, Group enumerators and the editor's lists share one index and have to
 * change together.
 */
#include "librarywindowactions.h"

#include "comicmanagementcoordinator.h"
#include "editshortcutsdialog.h"
#include "foldermanagementcoordinator.h"
#include "helpaboutdialog.h"
#include "librarydatabasemaintenancecoordinator.h"
#include "librarydialogs.h"
#include "librarymanagementcoordinator.h"
#include "libraryrepaircoordinator.h"
#include "librarywindow.h"
#include "models/recentvisibilitycoordinator.h"
#include "organizefilescoordinator.h"
#include "readinglistmanagementcoordinator.h"
#include "shortcutstore.h"
#include "theme.h"
#include "thememanager.h"
#include "views/zimbrelcontentviewsmanager.h"
#include "zimbrelhistorycontroller.h"
#include "zimbrellibraries.h"
#include "zimbrelnavigationcontroller.h"

#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QKeySequence>
#include <QSettings>
#include <QTreeView>
#include <QWidget>

#include <functional>

namespace {

using Member = QAction *LibraryWindowActions::*;
using IconPicker = QIcon (*)(const Theme &);

// One row of the action table. The group is an index into groupNames, -1 for none.
struct ActionSpec {
    // The field of LibraryWindowActions that receives the action. A pointer to member names the
    // field without an object, so the table can be a constant shared by all instances; the object
    // comes in only at this->*spec.member.
    Member member;
    const char *identifier; // nullptr: no identifier, no stored shortcut
    // Source text, only marked by QT_TRANSLATE_NOOP and translated in buildActions. nullptr leaves
    // the action without a text of its own, as for back and forward.
    const char *text;
    // Marked for translation like the text. With nullptr none is set and QAction derives the tool
    // tip from its text, so getInfoAction shows its caption there too.
    const char *toolTip;
    // A function from theme to icon rather than an icon, so the constant row can serve whichever
    // theme is handed in later. nullptr means updateThemedIcons passes the action over.
    IconPicker icon;
    int group;
};

// The values are indices: groupNames and editorOrder must hold their entries in exactly this
// order, so Lists is 2 and stands for groupNames[2] and editorOrder[2]. A new group needs an
// enumerator before NoGroup, a name, a list in editorOrder and an icon provider in
// setUpShortcutsManagement.
enum Group { Comics, Folders, Lists, General, Libraries, Visualization, NoGroup = -1 };

// Expands to a lambda that reads one icon out of a theme: ICON(mainToolbar, backIcon) returns
// QIcon(t.mainToolbar.backIcon). The lambda must stay without captures, since only then does it
// convert to the plain function pointer IconPicker. The macro is undefined again right after the
// table.
#define ICON(section, member) [](const Theme &t) { return QIcon(t.section.member); }

// Declaration order; within a group, the order the shortcut editor lists the actions in is
// kept by editorOrder below.
const ActionSpec actionSpecs[] = {
    { &LibraryWindowActions::backAction, "BACK_ACTION_ZL", nullptr, nullptr, ICON(mainToolbar, backIcon), General },
    { &LibraryWindowActions::forwardAction, "FORWARD_ACTION_ZL", nullptr, nullptr, ICON(mainToolbar, forwardIcon), General },
    { &LibraryWindowActions::openComicAction, "OPEN_COMIC_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Open current comic"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Open current comic on Zimbrel"), ICON(comicsViewToolbar, openComicIcon), Comics },
    { &LibraryWindowActions::createLibraryAction, "CREATE_LIBRARY_ACTION_ZL", nullptr,
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Create a new library"), ICON(sidebarIcons, newLibraryIcon), Libraries },
    { &LibraryWindowActions::openLibraryAction, "OPEN_LIBRARY_ACTION_ZL", nullptr,
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Open an existing library"), ICON(sidebarIcons, openLibraryIcon), Libraries },
    { &LibraryWindowActions::exportComicsInfoAction, "EXPORT_COMICS_INFO_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Export comics info"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Export comics info"), ICON(menuIcons, exportComicsInfoIcon), Libraries },
    { &LibraryWindowActions::importComicsInfoAction, "IMPORT_COMICS_INFO_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Import comics info"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Import comics info"), ICON(menuIcons, importComicsInfoIcon), Libraries },
    { &LibraryWindowActions::exportLibraryAction, "EXPORT_LIBRARY_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Pack covers"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Pack the covers of the selected library"), ICON(menuIcons, exportLibraryIcon), Libraries },
    { &LibraryWindowActions::importLibraryAction, "IMPORT_LIBRARY_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Unpack covers"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Unpack a catalog"), ICON(menuIcons, importLibraryIcon), Libraries },
    { &LibraryWindowActions::rescanLibraryForXMLInfoAction, "RESCAN_LIBRARY_XML_INFO_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Rescan library for XML info"),
      QT_TRANSLATE_NOOP("LibraryWindowActions",
                        "Tries to find XML info embedded in comic files. You only need to do this if the library was "
                        "created with 9.8.2 or earlier versions or if you are using third party software to embed XML "
                        "info in the files."),
      nullptr, Libraries },
    { &LibraryWindowActions::updateLibraryAction, "UPDATE_LIBRARY_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Update library"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Update current library"), ICON(menuIcons, updateLibraryIcon), Libraries },
    { &LibraryWindowActions::backupLibraryAction, "BACKUP_LIBRARY_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Back up library database"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Create a backup of the current library database"), nullptr, Libraries },
    { &LibraryWindowActions::restoreLibraryAction, "RESTORE_LIBRARY_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Restore library database backup"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Restore the current library database from a backup"), nullptr, Libraries },
    { &LibraryWindowActions::repairLibraryAction, "REPAIR_LIBRARY_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Repair covers and comic info"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Retry comics with missing covers or incomplete information"), nullptr, Libraries },
    { &LibraryWindowActions::removeLibraryAction, "REMOVE_LIBRARY_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Remove library"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Remove current library from your collection"), ICON(menuIcons, removeLibraryIcon), Libraries },
    { &LibraryWindowActions::helpAboutAction, "HELP_ABOUT_ACTION_ZL", nullptr,
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Help, About Zimbrel"), ICON(mainToolbar, helpIcon), General },
    { &LibraryWindowActions::renameLibraryAction, "RENAME_LIBRARY_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Rename library"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Rename current library"), ICON(menuIcons, editIcon), Libraries },
    { &LibraryWindowActions::openLibraryFolderAction, "OPEN_LIBRARY_FOLDER_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Open library folder..."),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Open the root folder of the current library"), ICON(menuIcons, openContainingFolderIcon),
      Libraries },
    { &LibraryWindowActions::showLibraryInfoAction, "SHOW_LIBRARY_INFO_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Show library info"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Show information about the current library"), nullptr, Libraries },
    { &LibraryWindowActions::toggleFullScreenAction, "TOGGLE_FULL_SCREEN_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Fullscreen mode on/off"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Fullscreen mode on/off"), ICON(mainToolbar, fullscreenIcon), Visualization },
    { &LibraryWindowActions::optionsAction, "OPTIONS_ACTION_ZL", nullptr, QT_TRANSLATE_NOOP("LibraryWindowActions", "Show options dialog"),
      ICON(mainToolbar, settingsIcon), General },
    { &LibraryWindowActions::serverConfigAction, "SERVER_CONFIG_ACTION_ZL", nullptr,
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Show comics server options dialog"), ICON(mainToolbar, serverIcon), General },
    { &LibraryWindowActions::toggleComicsViewAction, "TOGGLE_COMICS_VIEW_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Change between comics views"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Change between comics views"), nullptr, Visualization },
    { &LibraryWindowActions::addFolderAction, "ADD_FOLDER_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Add new folder"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Add new folder to the current library"), ICON(sidebarIcons, addNewIcon), Folders },
    { &LibraryWindowActions::renameFolderAction, nullptr, QT_TRANSLATE_NOOP("LibraryWindowActions", "Rename folder"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Rename the current folder on disk and in the library"), ICON(sidebarIcons, renameListIcon),
      Folders },
    { &LibraryWindowActions::deleteFolderAction, "REMOVE_FOLDER_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Delete folder"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Delete current folder from disk"), ICON(sidebarIcons, deleteIcon), Folders },
    { &LibraryWindowActions::setRootIndexAction, "SET_ROOT_INDEX_ACTION_ZL", nullptr,
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Select root node"), ICON(sidebarIcons, setRootIcon), Folders },
    { &LibraryWindowActions::expandAllNodesAction, "EXPAND_ALL_NODES_ACTION_ZL", nullptr,
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Expand all nodes"), ICON(sidebarIcons, expandIcon), Folders },
    { &LibraryWindowActions::colapseAllNodesAction, "COLAPSE_ALL_NODES_ACTION_ZL", nullptr,
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Collapse all nodes"), ICON(sidebarIcons, collapseIcon), Folders },
    { &LibraryWindowActions::openContainingFolderAction, "OPEN_CONTAINING_FOLDER_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Open folder..."), nullptr, ICON(menuIcons, openContainingFolderIcon), Folders },
    { &LibraryWindowActions::renameFilesAction, "RENAME_FILES_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Rename files..."),
      nullptr, nullptr, Folders },
    { &LibraryWindowActions::organizeFilesAction, "ORGANIZE_FILES_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Organize into folders..."), nullptr, nullptr, Folders },
    { &LibraryWindowActions::saveCoversToAction, "SAVE_COVERS_TO_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Save selected covers to..."),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Save covers of the selected comics as JPG files"), nullptr, Comics },
    { &LibraryWindowActions::setFolderAsNotCompletedAction, "SET_FOLDER_AS_NOT_COMPLETED_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Set as uncompleted"), nullptr, nullptr, Folders },
    { &LibraryWindowActions::setFolderAsCompletedAction, "SET_FOLDER_AS_COMPLETED_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Set as completed"), nullptr, nullptr, Folders },
    { &LibraryWindowActions::setFolderAsReadAction, "SET_FOLDER_AS_READ_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Set as read"),
      nullptr, nullptr, Folders },
    { &LibraryWindowActions::setFolderAsUnreadAction, "SET_FOLDER_AS_UNREAD_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Set as unread"), nullptr, nullptr, Folders },
    { &LibraryWindowActions::setFolderAsMangaAction, "SET_FOLDER_AS_MANGA_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "manga"),
      nullptr, nullptr, Folders },
    { &LibraryWindowActions::setFolderAsNormalAction, "SET_FOLDER_AS_NORMAL_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "comic"),
      nullptr, nullptr, Folders },
    { &LibraryWindowActions::setFolderAsWesternMangaAction, "SET_FOLDER_AS_WESTERN_MANGA_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "western manga (left to right)"), nullptr, nullptr, NoGroup },
    { &LibraryWindowActions::setFolderAsWebComicAction, "SET_FOLDER_AS_WEB_COMIC_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "web comic"), nullptr, nullptr, NoGroup },
    { &LibraryWindowActions::setFolderAsYonkomaAction, "SET_FOLDER_AS_YONKOMA_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "yonkoma"), nullptr, nullptr, NoGroup },
    { &LibraryWindowActions::setFolderCoverAction, "SET_FOLDER_COVER_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Set custom cover"),
      nullptr, nullptr, Folders },
    { &LibraryWindowActions::deleteCustomFolderCoverAction, "DELETE_CUSTOM_FOLDER_COVER_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Delete custom cover"), nullptr, nullptr, Folders },
    { &LibraryWindowActions::openContainingFolderComicAction, "OPEN_CONTAINING_FOLDER_COMIC_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Open containing folder..."), nullptr, ICON(menuIcons, openContainingFolderIcon), Comics },
    { &LibraryWindowActions::renameComicsFilesAction, "RENAME_COMICS_FILES_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Rename files..."), nullptr, nullptr, Comics },
    { &LibraryWindowActions::organizeComicsFilesAction, "ORGANIZE_COMICS_FILES_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Organize into folders..."), nullptr, nullptr, Comics },
    { &LibraryWindowActions::setAsReadAction, "SET_AS_READ_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Set as read"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Set comic as read"), ICON(comicsViewToolbar, setReadIcon), Comics },
    { &LibraryWindowActions::setAsNonReadAction, "SET_AS_NON_READ_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Set as unread"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Set comic as unread"), ICON(comicsViewToolbar, setUnreadIcon), Comics },
    { &LibraryWindowActions::setMangaAction, "SET_AS_MANGA_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "manga"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Set issue as manga"), ICON(comicsViewToolbar, setMangaIcon), Comics },
    { &LibraryWindowActions::setNormalAction, "SET_AS_NORMAL_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "comic"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Set issue as normal"), ICON(comicsViewToolbar, setNormalIcon), Comics },
    { &LibraryWindowActions::setWesternMangaAction, "SET_AS_WESTERN_MANGA_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "western manga"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Set issue as western manga"), nullptr, NoGroup },
    { &LibraryWindowActions::setWebComicAction, "SET_AS_WEB_COMIC_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "web comic"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Set issue as web comic"), nullptr, NoGroup },
    { &LibraryWindowActions::setYonkomaAction, "SET_AS_YONKOMA_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "yonkoma"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Set issue as yonkoma"), nullptr, NoGroup },
    { &LibraryWindowActions::showHideMarksAction, "SHOW_HIDE_MARKS_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Show/Hide marks"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Show or hide read marks"), ICON(comicsViewToolbar, showMarksIcon), Visualization },
    { &LibraryWindowActions::getInfoAction, "GET_INFO_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Download tags from Comic Vine"),
      nullptr, ICON(comicsViewToolbar, getInfoIcon), Comics },
    { &LibraryWindowActions::resetComicRatingAction, "RESET_COMIC_RATING_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Reset rating"),
      nullptr, nullptr, Comics },
    { &LibraryWindowActions::toggleShowRecentIndicatorAction, "SHOW_HIDE_RECENT_INDICATOR_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Show/Hide recent indicator"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Show or hide recent indicator"), ICON(comicsViewToolbar, showRecentIndicatorIcon),
      Visualization },
    { &LibraryWindowActions::selectAllComicsAction, "SELECT_ALL_COMICS_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Select all comics"),
      nullptr, ICON(comicsViewToolbar, selectAllIcon), Comics },
    { &LibraryWindowActions::editSelectedComicsAction, "EDIT_SELECTED_COMICS_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Edit"),
      nullptr, ICON(comicsViewToolbar, editComicIcon), Comics },
    { &LibraryWindowActions::asignOrderAction, "ASIGN_ORDER_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Assign current order to comics"), nullptr, ICON(comicsViewToolbar, assignNumberIcon), Comics },
    { &LibraryWindowActions::deleteComicsAction, "DELETE_COMICS_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Delete selected comics"),
      nullptr, ICON(comicsViewToolbar, trashIcon), Comics },
    { &LibraryWindowActions::deleteMetadataAction, "DELETE_METADATA_FROM_COMICS_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Delete metadata from selected comics"), nullptr, nullptr, Comics },
    { &LibraryWindowActions::focusSearchLineAction, "FOCUS_SEARCH_LINE_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Focus search line"),
      nullptr, nullptr, General },
    { &LibraryWindowActions::focusComicsViewAction, "FOCUS_COMICS_VIEW_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Focus comics view"),
      nullptr, nullptr, General },
    { &LibraryWindowActions::showEditShortcutsAction, "SHOW_EDIT_SHORTCUTS_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Edit shortcuts"),
      nullptr, nullptr, General },
    { &LibraryWindowActions::quitAction, "QUIT_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "&Quit"), nullptr,
      ICON(menuIcons, closeIcon), General },
    { &LibraryWindowActions::updateFolderAction, nullptr, QT_TRANSLATE_NOOP("LibraryWindowActions", "Update folder"), nullptr,
      ICON(menuIcons, updateCurrentFolderIcon), NoGroup },
    { &LibraryWindowActions::updateCurrentFolderAction, "UPDATE_CURRENT_FOLDER_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Update current folder"), nullptr, ICON(menuIcons, updateCurrentFolderIcon), Folders },
    { &LibraryWindowActions::scanXmlFromCurrentFolderAction, "SCAN_XML_FROM_CURRENT_FOLDER_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Scan legacy XML metadata"), nullptr, nullptr, Folders },
    { &LibraryWindowActions::addReadingListAction, "ADD_READING_LIST_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Add new reading list"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Add a new reading list to the current library"), ICON(sidebarIcons, addNewIcon), Lists },
    { &LibraryWindowActions::deleteReadingListAction, "REMOVE_READING_LIST_ACTION_ZL",
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Remove reading list"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Remove current reading list from the library"), ICON(sidebarIcons, deleteIcon), Lists },
    { &LibraryWindowActions::addLabelAction, "ADD_LABEL_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Add new label"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Add a new label to this library"), ICON(sidebarIcons, addLabelIcon), Lists },
    { &LibraryWindowActions::renameListAction, "RENAME_LIST_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Rename selected list"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Rename any selected labels or lists"), ICON(sidebarIcons, renameListIcon), Lists },
    { &LibraryWindowActions::addToMenuAction, nullptr, QT_TRANSLATE_NOOP("LibraryWindowActions", "Add to..."), nullptr, nullptr, NoGroup },
    { &LibraryWindowActions::addToFavoritesAction, "ADD_TO_FAVORITES_ACTION_ZL", QT_TRANSLATE_NOOP("LibraryWindowActions", "Favorites"),
      QT_TRANSLATE_NOOP("LibraryWindowActions", "Add selected comics to favorites list"), ICON(readingListIcons, favoritesIcon), NoGroup },
};

#undef ICON

// The shortcut editor's rows, group by group.
const QList<Member> editorOrder[] = {
    { &LibraryWindowActions::openComicAction, &LibraryWindowActions::saveCoversToAction, &LibraryWindowActions::setAsReadAction,
      &LibraryWindowActions::setAsNonReadAction, &LibraryWindowActions::setMangaAction, &LibraryWindowActions::setNormalAction,
      &LibraryWindowActions::openContainingFolderComicAction, &LibraryWindowActions::renameComicsFilesAction,
      &LibraryWindowActions::organizeComicsFilesAction, &LibraryWindowActions::resetComicRatingAction,
      &LibraryWindowActions::selectAllComicsAction, &LibraryWindowActions::editSelectedComicsAction, &LibraryWindowActions::asignOrderAction,
      &LibraryWindowActions::deleteMetadataAction, &LibraryWindowActions::deleteComicsAction, &LibraryWindowActions::getInfoAction },
    { &LibraryWindowActions::addFolderAction, &LibraryWindowActions::renameFolderAction, &LibraryWindowActions::deleteFolderAction,
      &LibraryWindowActions::setRootIndexAction, &LibraryWindowActions::expandAllNodesAction, &LibraryWindowActions::colapseAllNodesAction,
      &LibraryWindowActions::openContainingFolderAction, &LibraryWindowActions::renameFilesAction, &LibraryWindowActions::organizeFilesAction,
      &LibraryWindowActions::setFolderAsNotCompletedAction, &LibraryWindowActions::setFolderAsCompletedAction,
      &LibraryWindowActions::setFolderAsReadAction, &LibraryWindowActions::setFolderAsUnreadAction, &LibraryWindowActions::setFolderAsMangaAction,
      &LibraryWindowActions::setFolderAsNormalAction, &LibraryWindowActions::updateCurrentFolderAction,
      &LibraryWindowActions::scanXmlFromCurrentFolderAction, &LibraryWindowActions::setFolderCoverAction,
      &LibraryWindowActions::deleteCustomFolderCoverAction },
    { &LibraryWindowActions::addReadingListAction, &LibraryWindowActions::deleteReadingListAction, &LibraryWindowActions::addLabelAction,
      &LibraryWindowActions::renameListAction },
    { &LibraryWindowActions::backAction, &LibraryWindowActions::forwardAction, &LibraryWindowActions::focusSearchLineAction,
      &LibraryWindowActions::focusComicsViewAction, &LibraryWindowActions::helpAboutAction, &LibraryWindowActions::optionsAction,
      &LibraryWindowActions::serverConfigAction, &LibraryWindowActions::showEditShortcutsAction, &LibraryWindowActions::quitAction },
    { &LibraryWindowActions::createLibraryAction, &LibraryWindowActions::openLibraryAction, &LibraryWindowActions::exportComicsInfoAction,
      &LibraryWindowActions::importComicsInfoAction, &LibraryWindowActions::exportLibraryAction, &LibraryWindowActions::importLibraryAction,
      &LibraryWindowActions::updateLibraryAction, &LibraryWindowActions::backupLibraryAction, &LibraryWindowActions::restoreLibraryAction,
      &LibraryWindowActions::repairLibraryAction, &LibraryWindowActions::renameLibraryAction, &LibraryWindowActions::removeLibraryAction,
      &LibraryWindowActions::rescanLibraryForXMLInfoAction, &LibraryWindowActions::openLibraryFolderAction,
      &LibraryWindowActions::showLibraryInfoAction },
    { &LibraryWindowActions::showHideMarksAction, &LibraryWindowActions::toggleShowRecentIndicatorAction,
      &LibraryWindowActions::toggleFullScreenAction, &LibraryWindowActions::toggleComicsViewAction },
};

// Added to the window after the first four, which go in as they are made: their shortcuts
// work wherever the window has focus.
const QList<Member> windowWideActions = {
    &LibraryWindowActions::openComicAction, &LibraryWindowActions::saveCoversToAction,
    &LibraryWindowActions::openContainingFolderAction, &LibraryWindowActions::renameFilesAction,
    &LibraryWindowActions::organizeFilesAction, &LibraryWindowActions::updateCurrentFolderAction,
    &LibraryWindowActions::resetComicRatingAction, &LibraryWindowActions::setFolderAsCompletedAction,
    &LibraryWindowActions::setFolderAsNotCompletedAction, &LibraryWindowActions::setFolderAsReadAction,
    &LibraryWindowActions::setFolderAsUnreadAction, &LibraryWindowActions::setFolderAsMangaAction,
    &LibraryWindowActions::setFolderAsNormalAction, &LibraryWindowActions::setFolderAsWesternMangaAction,
    &LibraryWindowActions::setFolderAsWebComicAction, &LibraryWindowActions::setFolderAsYonkomaAction,
    &LibraryWindowActions::setFolderCoverAction, &LibraryWindowActions::deleteCustomFolderCoverAction,
    &LibraryWindowActions::deleteMetadataAction, &LibraryWindowActions::scanXmlFromCurrentFolderAction,
    &LibraryWindowActions::openContainingFolderComicAction, &LibraryWindowActions::renameComicsFilesAction,
    &LibraryWindowActions::organizeComicsFilesAction, &LibraryWindowActions::toggleFullScreenAction,
};

// Commands that act on the selected comics. setSelectionActionsEnabled switches exactly this list,
// which lets a view follow its selection without touching the other comic actions; a new command
// on the selection has to be entered here to follow it too.
const QList<Member> selectionMembers = {
    &LibraryWindowActions::openComicAction, &LibraryWindowActions::saveCoversToAction,
    &LibraryWindowActions::editSelectedComicsAction, &LibraryWindowActions::asignOrderAction,
    &LibraryWindowActions::setAsReadAction, &LibraryWindowActions::setAsNonReadAction,
    &LibraryWindowActions::setNormalAction, &LibraryWindowActions::setMangaAction,
    &LibraryWindowActions::setWebComicAction, &LibraryWindowActions::setWesternMangaAction,
    &LibraryWindowActions::setYonkomaAction, &LibraryWindowActions::deleteMetadataAction,
    &LibraryWindowActions::deleteComicsAction, &LibraryWindowActions::openContainingFolderComicAction,
    &LibraryWindowActions::renameComicsFilesAction, &LibraryWindowActions::organizeComicsFilesAction,
    &LibraryWindowActions::resetComicRatingAction, &LibraryWindowActions::getInfoAction,
    &LibraryWindowActions::addToMenuAction, &LibraryWindowActions::addToFavoritesAction,
};

// The comic actions besides the selection actions.
const QList<Member> otherComicMembers = {
    &LibraryWindowActions::toggleFullScreenAction, &LibraryWindowActions::selectAllComicsAction,
    &LibraryWindowActions::showHideMarksAction, &LibraryWindowActions::updateCurrentFolderAction,
};

// Commands that need a current library to work on. Creating, opening and importing a library are
// left out, so disableLibrariesActions never takes away the ways to get a first library.
const QList<Member> libraryMembers = {
    &LibraryWindowActions::updateLibraryAction, &LibraryWindowActions::backupLibraryAction,
    &LibraryWindowActions::restoreLibraryAction, &LibraryWindowActions::repairLibraryAction,
    &LibraryWindowActions::renameLibraryAction, &LibraryWindowActions::removeLibraryAction,
    &LibraryWindowActions::exportComicsInfoAction, &LibraryWindowActions::importComicsInfoAction,
    &LibraryWindowActions::exportLibraryAction, &LibraryWindowActions::rescanLibraryForXMLInfoAction,
};

// Commands on the folder tree and its current folder. updateFolderAction belongs here while
// updateCurrentFolderAction, which runs the same slot, is among the comic actions: the two can
// therefore differ in their enabled state.
const QList<Member> folderMembers = {
    &LibraryWindowActions::setRootIndexAction, &LibraryWindowActions::expandAllNodesAction,
    &LibraryWindowActions::colapseAllNodesAction, &LibraryWindowActions::openContainingFolderAction,
    &LibraryWindowActions::renameFilesAction, &LibraryWindowActions::organizeFilesAction,
    &LibraryWindowActions::renameFolderAction, &LibraryWindowActions::updateFolderAction,
    &LibraryWindowActions::scanXmlFromCurrentFolderAction,
};

// Takes the action lists by value of their pointers and needs each of them to be set. A disabled
// action also ignores its shortcut, so switching a set off silences its keys as well as its menu
// entries and buttons. Being a free function, it would be hidden inside the methods below by a
// class member of the same name.
void setEnabled(const QList<QAction *> &actions, bool enabled)
{
    for (QAction *action : actions)
        action->setEnabled(enabled);
}

}

// The names are keys as well as captions for the shortcut editor: setUpShortcutsManagement passes
// them to the dialog and groupActions finds a group's index by an exact, case-sensitive match.
// They are not translated here, so the keys are the same in every language.
const QStringList LibraryWindowActions::groupNames = { QStringLiteral("Comics"),  QStringLiteral("Folders"),
                                                       QStringLiteral("Lists"),   QStringLiteral("General"),
                                                       QStringLiteral("Libraries"), QStringLiteral("Visualization") };

// Creates one action per table row as a child of the window, which therefore owns and deletes
// them; the fields only point to them. Meant to run once per object: a second run would overwrite
// the fields with new actions while the earlier ones stayed alive in the window with their
// shortcuts. `settings` is read without a check and must not be null. Icons are not set here but
// by updateThemedIcons.
void LibraryWindowActions::buildActions(QWidget *window, QSettings *settings)
{
    const ShortcutStore &store = ShortcutStore::instance();
    // The rows are independent of each other, so their order matters only to allActions and to the
    // first match in action(). What needs several finished actions at once waits until after the
    // loop.
    for (const ActionSpec &spec : actionSpecs) {
        auto *action = new QAction(window);
        // The context string has to equal the one in the table's QT_TRANSLATE_NOOP marks. With
        // another context the lookup finds no translation and the English source text is shown.
        if (spec.text)
            action->setText(QCoreApplication::translate("LibraryWindowActions", spec.text));
        if (spec.toolTip)
            action->setToolTip(QCoreApplication::translate("LibraryWindowActions", spec.toolTip));
        // Without an identifier the action gets neither data nor a shortcut from the store, as
        // with updateFolderAction and addToMenuAction.
        if (spec.identifier) {
            const QString identifier = QString::fromLatin1(spec.identifier);
            // The identifier travels with the action as its data, and action() compares against
            // it. Replacing the data of one of these actions elsewhere would make it unfindable by
            // identifier.
            action->setData(identifier);
            // NativeText parses the stored string in the form the platform displays, so the store
            // has to hold its shortcuts in that form. An empty string gives an empty key sequence,
            // that is, no shortcut.
            action->setShortcut(QKeySequence(store.shortcut(identifier), QKeySequence::NativeText));
        }
        // The dot binds tighter than ->*, so this reads the member pointer from the row first and
        // then applies it to this object: for the first row it assigns backAction.
        this->*spec.member = action;
    }

    // Back and forward belong to none of the sets that disableAllActions switches, so they are
    // turned off by hand. They come on when the history controller signals that there is something
    // to go to.
    backAction->setEnabled(false);
    forwardAction->setEnabled(false);
    // Marks start out shown in each new window; unlike the recent indicator below, this state is
    // not read from the settings.
    showHideMarksAction->setCheckable(true);
    showHideMarksAction->setChecked(true);
    toggleShowRecentIndicatorAction->setCheckable(true);
    // Without a stored value the indicator counts as on. The action was made a moment ago and
    // nothing is connected to it yet, so restoring the state here does not run
    // RecentVisibilityCoordinator::toggleVisibility.
    toggleShowRecentIndicatorAction->setChecked(settings->value(QStringLiteral("DISPLAY_RECENTLY_INDICATOR"), true).toBool());
    // The default context limits a shortcut to the window its action was added to. This one also
    // works while another window of the application, such as an open dialog without modality, has
    // the focus.
    showEditShortcutsAction->setShortcutContext(Qt::ApplicationShortcut);

    // Being a child of the window does not make an action's shortcut work; it has to be added to a
    // widget. These four would otherwise depend on being placed in some menu or tool bar.
    for (QAction *action : { focusSearchLineAction, focusComicsViewAction, showEditShortcutsAction, quitAction })
        window->addAction(action);
    // Adding an action here does not enable it: a shortcut in this list still does nothing while
    // its action is disabled, which is how updateCurrentFolderAction stays quiet until the comic
    // actions are switched on.
    for (Member member : windowWideActions)
        window->addAction(this->*member);

    // Has to come last, since it goes through the fields the loop filled. From here on the sets
    // are off until someone enables them, while actions outside the sets, such as creating a
    // library or quitting, can be used at once.
    disableAllActions();
}

// Connects each action to the receiver that carries it out. Every receiver may be null, in which
// case its block is skipped and its actions simply trigger nothing, so a caller can wire only a
// part. Call it after buildActions, because the actions are the senders, and only once: the
// connections are not unique, and a second call would run each command twice per trigger.
void LibraryWindowActions::connectActionsToSlots(const Receivers &receivers)
{
    if (ZimbrelHistoryController *history = receivers.historyController) {
        // The history controller decides whether the arrows are enabled and the navigation
        // controller does the moving. The two are wired separately, so either half works without
        // the other: with no history controller the arrows remain disabled as buildActions left
        // them.
        QObject::connect(history, &ZimbrelHistoryController::enabledBackward, backAction, &QAction::setEnabled);
        QObject::connect(history, &ZimbrelHistoryController::enabledForward, forwardAction, &QAction::setEnabled);
    }
    if (ZimbrelNavigationController *navigation = receivers.navigationController) {
        // A disabled action does not trigger, so backward and forward are reached through these
        // arrows only while the history has reported a step in that direction.
        QObject::connect(backAction, &QAction::triggered, navigation, &ZimbrelNavigationController::backward);
        QObject::connect(forwardAction, &QAction::triggered, navigation, &ZimbrelNavigationController::forward);
    }
    if (ZimbrelContentViewsManager *views = receivers.contentViewsManager) {
        // Focus goes through the views manager rather than to a view directly, so this connection
        // need not change when toggleComicsView switches to another view.
        QObject::connect(focusComicsViewAction, &QAction::triggered, views, &ZimbrelContentViewsManager::focusComicsViewViaShortcut);
        QObject::connect(toggleComicsViewAction, &QAction::triggered, views, &ZimbrelContentViewsManager::toggleComicsView);
    }
    // toggled fires on each change of the check state, including one made in code with setChecked;
    // triggered would report only activations by the user or by trigger().
    if (RecentVisibilityCoordinator *recent = receivers.recentVisibilityCoordinator)
        QObject::connect(toggleShowRecentIndicatorAction, &QAction::toggled, recent, &RecentVisibilityCoordinator::toggleVisibility);
    if (LibraryWindow *window = receivers.window) {
        // Quitting goes to closeApp and not to QWidget::close, which would send the window a close
        // event first and leave the outcome to closeEvent.
        QObject::connect(quitAction, &QAction::triggered, window, &LibraryWindow::closeApp);
        QObject::connect(setRootIndexAction, &QAction::triggered, window, &LibraryWindow::setRootIndex);
        QObject::connect(toggleFullScreenAction, &QAction::triggered, window, &LibraryWindow::toggleFullScreen);
    }
    // show() returns at once and does not block the window. The same dialog object is shown each
    // time, so whatever state it holds survives from one opening to the next.
    if (EditShortcutsDialog *dialog = receivers.editShortcutsDialog)
        QObject::connect(showEditShortcutsAction, &QAction::triggered, dialog, &QWidget::show);
    if (HelpAboutDialog *dialog = receivers.helpAboutDialog)
        QObject::connect(helpAboutAction, &QAction::triggered, dialog, &QWidget::show);
    if (QTreeView *foldersView = receivers.foldersView) {
        // The folder view is taken as a plain QTreeView, since expanding and collapsing need
        // nothing beyond Qt's own slots.
        QObject::connect(expandAllNodesAction, &QAction::triggered, foldersView, &QTreeView::expandAll);
        QObject::connect(colapseAllNodesAction, &QAction::triggered, foldersView, &QTreeView::collapseAll);
    }
    if (LibraryManagementCoordinator *libraries = receivers.libraryManagementCoordinator) {
        using C = LibraryManagementCoordinator;
        // C is declared anew in each coordinator block and names that block's class, so the same
        // method name after C:: can mean different classes further down.
        QObject::connect(createLibraryAction, &QAction::triggered, libraries, &C::showCreateLibraryDialog);
        QObject::connect(exportLibraryAction, &QAction::triggered, libraries, &C::showExportLibraryDialog);
        QObject::connect(importLibraryAction, &QAction::triggered, libraries, &C::showImportLibraryDialog);
        QObject::connect(openLibraryAction, &QAction::triggered, libraries, &C::showAddLibraryDialog);
        // This is the variant with an identifier, a stored shortcut and a row in the shortcut
        // editor; it is enabled together with the comic actions.
        QObject::connect(updateCurrentFolderAction, &QAction::triggered, libraries, &C::updateCurrentFolder);
        // The same command for an action without identifier or shortcut, enabled together with the
        // folder actions. Keep both on one slot so that they cannot drift apart.
        QObject::connect(updateFolderAction, &QAction::triggered, libraries, &C::updateCurrentFolder);
        QObject::connect(scanXmlFromCurrentFolderAction, &QAction::triggered, libraries, &C::rescanCurrentFolderForXMLInfo);
        QObject::connect(updateLibraryAction, &QAction::triggered, libraries, &C::updateCurrentLibrary);
        QObject::connect(removeLibraryAction, &QAction::triggered, libraries, &C::askToRemoveCurrentLibrary);
        QObject::connect(rescanLibraryForXMLInfoAction, &QAction::triggered, libraries, &C::rescanCurrentLibraryForXMLInfo);
        QObject::connect(openLibraryFolderAction, &QAction::triggered, libraries, &C::openCurrentLibraryFolder);
        QObject::connect(showLibraryInfoAction, &QAction::triggered, libraries, &C::showCurrentLibraryInfo);
        if (RenameLibraryDialog *rename = receivers.renameLibraryDialog) {
            // The rename needs both the coordinator and the dialog; with either missing the action
            // stays unconnected. open() shows the dialog modal to its window and returns
            // immediately, so the answer arrives through the renameLibrary signal below rather
            // than as a return value.
            QObject::connect(renameLibraryAction, &QAction::triggered, rename, qOverload<>(&QDialog::open));
            // The dialog only reports the new name. It stays open while the coordinator renames
            // and is closed by libraryRenamed, so a rename that does not get as far as that signal
            // leaves the dialog there.
            QObject::connect(rename, &RenameLibraryDialog::renameLibrary, libraries, &C::renameCurrentLibrary);
            // A rename to the same name is reported too, so the dialog always closes.
            QObject::connect(libraries, &C::libraryRenamed, rename, &RenameLibraryDialog::close);
        }
    }
    if (LibraryWindow *window = receivers.window) {
        QObject::connect(exportComicsInfoAction, &QAction::triggered, window, &LibraryWindow::showExportComicsInfo);
        QObject::connect(importComicsInfoAction, &QAction::triggered, window, &LibraryWindow::showImportComicsInfo);
    }
    if (ComicManagementCoordinator *comics = receivers.comicManagementCoordinator) {
        using C = ComicManagementCoordinator;
        QObject::connect(setAsReadAction, &QAction::triggered, comics, &C::setSelectedComicsRead);
        QObject::connect(setAsNonReadAction, &QAction::triggered, comics, &C::setSelectedComicsUnread);
        // The position in this list becomes the comic type, so the order must follow the values of
        // Zimbrel::FileType. setWesternMangaAction is at index 2 and sets FileType(2); inserting
        // an action in the middle would shift the type of all that follow.
        const QList<QAction *> types = { setNormalAction, setMangaAction, setWesternMangaAction, setWebComicAction,
                                         setYonkomaAction };
        // One lambda per action carries its index. `type` is captured by value, because a
        // reference would outlive the loop variable by the time an action is triggered.
        for (int type = 0; type < types.size(); ++type) {
            // The context object sets how long the connection lasts: the window when there is one,
            // else the coordinator. With the window as context the lambda still uses the captured
            // coordinator, which therefore has to live as long as the window's connections do. The
            // cast gives both branches of the conditional the common type QObject *.
            QObject::connect(types.at(type), &QAction::triggered, receivers.window ? static_cast<QObject *>(receivers.window) : comics,
                             [comics, type] { comics->setSelectedComicsType(Zimbrel::FileType(type)); });
        }
        // The comic counterpart of openContainingFolderAction: it starts from the current comic,
        // while the folder action further down starts from the current folder. The two also belong
        // to different enable sets.
        QObject::connect(openContainingFolderComicAction, &QAction::triggered, comics, &C::openContainingFolderOfCurrentComic);
        QObject::connect(resetComicRatingAction, &QAction::triggered, comics, &C::resetSelectedComicRatings);
        QObject::connect(editSelectedComicsAction, &QAction::triggered, comics, &C::showProperties);
        QObject::connect(asignOrderAction, &QAction::triggered, comics, &C::assignNumbers);
        QObject::connect(deleteMetadataAction, &QAction::triggered, comics, &C::deleteMetadataFromSelectedComics);
        QObject::connect(deleteComicsAction, &QAction::triggered, comics, &C::deleteSelectedComics);
        QObject::connect(getInfoAction, &QAction::triggered, comics, &C::showComicVineScraper);
        QObject::connect(openComicAction, &QAction::triggered, comics, &C::openCurrentComic);
        QObject::connect(addToFavoritesAction, &QAction::triggered, comics, &C::addSelectedComicsToFavorites);
        QObject::connect(saveCoversToAction, &QAction::triggered, comics, &C::saveSelectedCoversTo);
    }
    if (FolderManagementCoordinator *folders = receivers.folderManagementCoordinator) {
        using C = FolderManagementCoordinator;
        // A lambda supplies the value, since connecting the slot directly would pass on the
        // argument of triggered. That is the check state, which is false for an action that is not
        // checkable, so "completed" and "not completed" would both set false.
        QObject::connect(setFolderAsNotCompletedAction, &QAction::triggered, folders,
                         [folders] { folders->setCurrentFolderCompleted(false); });
        QObject::connect(setFolderAsCompletedAction, &QAction::triggered, folders,
                         [folders] { folders->setCurrentFolderCompleted(true); });
        // Read and unread share one method with opposite arguments, for the same reason as the
        // pair above: the value must come from the lambda and not from the signal.
        QObject::connect(setFolderAsReadAction, &QAction::triggered, folders, [folders] { folders->setCurrentFolderRead(true); });
        QObject::connect(setFolderAsUnreadAction, &QAction::triggered, folders,
                         [folders] { folders->setCurrentFolderRead(false); });
        QObject::connect(openContainingFolderAction, &QAction::triggered, folders, &C::openCurrentFolder);
        QObject::connect(setFolderCoverAction, &QAction::triggered, folders, &C::selectAndSetCurrentFolderCover);
        QObject::connect(deleteCustomFolderCoverAction, &QAction::triggered, folders, &C::resetCurrentFolderCover);
        // The same rule as for the comic types: the index is cast to Zimbrel::FileType, so this
        // list and the comic list have to name the types in the same order.
        // setFolderAsYonkomaAction at index 4 sets FileType(4).
        const QList<QAction *> types = { setFolderAsNormalAction, setFolderAsMangaAction, setFolderAsWesternMangaAction,
                                         setFolderAsWebComicAction, setFolderAsYonkomaAction };
        for (int type = 0; type < types.size(); ++type) {
            // The context is chosen as for the comic types, so here too the captured folder
            // coordinator has to outlast the connection when the window is the context.
            QObject::connect(types.at(type), &QAction::triggered, receivers.window ? static_cast<QObject *>(receivers.window) : folders,
                             [folders, type] { folders->setCurrentFolderType(Zimbrel::FileType(type)); });
        }
        QObject::connect(addFolderAction, &QAction::triggered, folders, &C::addFolderToCurrentFolder);
        // C is FolderManagementCoordinator here, so this renames the folder itself. The organize
        // block below connects a method of the same name in another class to the command for
        // renaming files.
        QObject::connect(renameFolderAction, &QAction::triggered, folders, &C::renameCurrentFolder);
        QObject::connect(deleteFolderAction, &QAction::triggered, folders, &C::deleteCurrentFolder);
    }
    if (OrganizeFilesCoordinator *organize = receivers.organizeFilesCoordinator) {
        using C = OrganizeFilesCoordinator;
        // Two pairs of commands run through the same coordinator: the comic actions work on the
        // selection, the folder actions below on the current folder. Each pair is enabled with its
        // own set, selection or folders.
        QObject::connect(renameComicsFilesAction, &QAction::triggered, organize, &C::renameSelectedComics);
        QObject::connect(organizeComicsFilesAction, &QAction::triggered, organize, &C::organizeSelectedComics);
        // C is OrganizeFilesCoordinator in this block, so despite the equal name this is not the
        // slot renameFolderAction triggers.
        QObject::connect(renameFilesAction, &QAction::triggered, organize, &C::renameCurrentFolder);
        QObject::connect(organizeFilesAction, &QAction::triggered, organize, &C::organizeCurrentFolder);
    }
    if (ReadingListManagementCoordinator *lists = receivers.readingListManagementCoordinator) {
        using C = ReadingListManagementCoordinator;
        // These four actions are in none of the enable sets, so disableAllActions does not affect
        // them.
        QObject::connect(addReadingListAction, &QAction::triggered, lists, &C::addReadingList);
        QObject::connect(deleteReadingListAction, &QAction::triggered, lists, &C::deleteCurrentList);
        QObject::connect(addLabelAction, &QAction::triggered, lists, &C::addLabel);
        QObject::connect(renameListAction, &QAction::triggered, lists, &C::renameCurrentList);
    }
    // The maintenance commands take their own current text as the caption of what follows, and
    // the current library's path from the registry (empty when the name is not registered).
    const ZimbrelLibraries *registry = receivers.libraries;
    LibraryWindow *window = receivers.window;
    // All three pointers are needed, because the lambdas use the registry and the window without a
    // check when they run. They keep the pointers, so both objects must still exist whenever one
    // of these actions is triggered.
    if (LibraryDatabaseMaintenanceCoordinator *maintenance = receivers.databaseMaintenanceCoordinator;
        maintenance && registry && window) {
        // The coordinator is the context, so the connection ends with it. `this` is captured for
        // the caption, which ties the lambda to this very object: it must not be copied or moved
        // to another address after wiring.
        QObject::connect(backupLibraryAction, &QAction::triggered, maintenance, [this, maintenance, registry, window] {
            // The name is asked for at the moment of the trigger and not while wiring, so the
            // backup is of the library that is current then, however often the selection changed
            // since.
            const QString name = window->currentLibraryName();
            maintenance->backupLibrary(registry->getPath(name), backupLibraryAction->text());
        });
        QObject::connect(restoreLibraryAction, &QAction::triggered, maintenance, [this, maintenance, registry, window] {
            // Unlike the backup, restoring is also given the library's name. Reading it once into
            // a local makes sure that name and path belong to the same library.
            const QString name = window->currentLibraryName();
            maintenance->restoreLibraryFromBackup(name, registry->getPath(name), restoreLibraryAction->text());
        });
    }
    // Needs neither registry nor window, since the coordinator is asked for the current library
    // without a name or path; only the caption is passed, read from the action when it is
    // triggered.
    if (LibraryRepairCoordinator *repair = receivers.repairCoordinator) {
        QObject::connect(repairLibraryAction, &QAction::triggered, repair,
                         [this, repair] { repair->repairCurrentLibrary(repairLibraryAction->text()); });
    }
    if (QWidget *options = receivers.optionsDialog)
        QObject::connect(optionsAction, &QAction::triggered, options, &QWidget::show);
    // Here a function stands in for the dialog, so the dialog need not exist while wiring and is
    // asked for at each trigger. An empty function skips the connection. The action itself is the
    // context, as there is no dialog yet to serve as one. The lambda keeps its own copy of the
    // function and does not depend on `receivers` afterwards; what it returns is used at once and
    // must not be null.
    if (const std::function<QWidget *()> server = receivers.serverConfigDialog)
        QObject::connect(serverConfigAction, &QAction::triggered, serverConfigAction, [server] { server()->show(); });
}

// Fills the shortcut editor group by group and tells the store which actions it manages. Needs the
// finished actions, so it runs after buildActions; `dialog` must not be null.
void LibraryWindowActions::setUpShortcutsManagement(EditShortcutsDialog *dialog)
{
    // Keyed by group name and taking the theme as an argument, so an icon can be derived again for
    // another theme. Every name in groupNames needs an entry, because the loop below calls what it
    // finds without testing it.
    const QMap<QString, EditShortcutsDialog::GroupIconProvider> providers = {
        { groupNames.at(Comics), [](const Theme &t) { return t.shortcutsIcons.comicsIcon; } },
        { groupNames.at(Folders), [](const Theme &t) { return t.shortcutsIcons.foldersIcon; } },
        { groupNames.at(Lists), [](const Theme &t) { return t.shortcutsIcons.foldersIcon; } },
        { groupNames.at(General), [](const Theme &t) { return t.shortcutsIcons.generalIcon; } },
        { groupNames.at(Libraries), [](const Theme &t) { return t.shortcutsIcons.librariesIcon; } },
        { groupNames.at(Visualization), [](const Theme &t) { return t.shortcutsIcons.visualizationIcon; } },
    };
    // The dialog gets the providers in addition to the icons passed with each group below: those
    // icons are a snapshot for one theme, whereas the providers work for any.
    dialog->setGroupIconProviders(providers);

    // The theme in force now; it only decides the icons handed over with the groups in this call.
    const Theme &theme = ThemeManager::instance()->currentTheme();
    QList<QAction *> all;
    for (const QString &name : groupNames) {
        // Comes in the order of editorOrder and not of the table, so a row in the editor is moved
        // by editing that list.
        const QList<QAction *> actions = groupActions(name);
        dialog->addShortcutGroup(name, providers.value(name)(theme), actions);
        all += actions;
    }
    // The store receives the actions of the editor's groups only. Those in no group, for instance
    // setYonkomaAction, take their stored shortcut in buildActions but are not part of this list.
    ShortcutStore::instance().setAllActions(all);
}

// Note the sense of the argument: true switches off. It covers both comic lists, so passing false
// also enables the selection actions, whether or not anything is selected; a caller that cares
// must then set those again with setSelectionActionsEnabled.
void LibraryWindowActions::disableComicsActions(bool disabled)
{
    setSelectionActionsEnabled(!disabled);
    setEnabled(members(otherComicMembers), !disabled);
}

// Switches only the commands on selected comics. Select all, full screen, marks and updating the
// current folder keep their state, so select all can remain usable while nothing is selected.
void LibraryWindowActions::setSelectionActionsEnabled(bool enabled)
{
    setEnabled(selectionActions(), enabled);
}

// As above, true switches off. Creating, opening and importing a library are not in the list and
// keep their state.
void LibraryWindowActions::disableLibrariesActions(bool disabled)
{
    setEnabled(librariesActions(), !disabled);
}

// Reaches updateFolderAction but not updateCurrentFolderAction, which follows
// disableComicsActions; to stop both ways of updating a folder, both methods have to be called.
void LibraryWindowActions::disableFoldersActions(bool disabled)
{
    setEnabled(foldersActions(), !disabled);
}

// Switches off the three sets and not literally every action: options, help, quitting and the
// commands that create, open or import a library stay as they are, which keeps the window usable
// with no library loaded.
void LibraryWindowActions::disableAllActions()
{
    disableComicsActions(true);
    disableLibrariesActions(true);
    disableFoldersActions(true);
}

// Sets the icons for the given theme and can be called again for each new one, as setIcon replaces
// the previous icon. The first call has to follow buildActions, which leaves the actions without
// icons.
void LibraryWindowActions::updateThemedIcons(const Theme &theme)
{
    for (const ActionSpec &spec : actionSpecs) {
        // Rows without a picker are passed over, so an icon set on such an action elsewhere
        // survives a change of theme.
        if (spec.icon)
            (this->*spec.member)->setIcon(spec.icon(theme));
    }
}

// Collects the actions in table order by reading the fields anew at each call, so the result
// reflects what they hold at that moment. The list holds plain pointers; the window stays the
// owner.
QList<QAction *> LibraryWindowActions::allActions() const
{
    QList<QAction *> actions;
    for (const ActionSpec &spec : actionSpecs)
        actions << this->*spec.member;
    return actions;
}

QList<QAction *> LibraryWindowActions::groupActions(const QString &group) const
{
    // indexOf gives -1 for an unknown name, which must not reach the array and yields an empty
    // list instead. "Lists" gives 2, so editorOrder[2] with its four actions is resolved. The cast
    // narrows Qt's size type; the index is at most 5.
    const int index = int(groupNames.indexOf(group));
    return index < 0 ? QList<QAction *>() : members(editorOrder[index]);
}

// Finds an action by the identifier buildActions stored as its data, for example "QUIT_ACTION_ZL"
// for quitAction. It searches the table from the start and returns the first match, or nullptr for
// an unknown identifier, so callers have to check the result. The cost grows with the table, which
// is fine for occasional lookups but not for tight loops.
QAction *LibraryWindowActions::action(const QString &identifier) const
{
    for (QAction *candidate : allActions()) {
        if (candidate && candidate->data().toString() == identifier)
            return candidate;
    }
    return nullptr;
}

QList<QAction *> LibraryWindowActions::selectionActions() const
{
    return members(selectionMembers);
}

// Selection actions first, then the rest. This is the same set that disableComicsActions switches,
// both being built from the same two lists.
QList<QAction *> LibraryWindowActions::comicsActions() const
{
    return members(selectionMembers) + members(otherComicMembers);
}

QList<QAction *> LibraryWindowActions::librariesActions() const
{
    return members(libraryMembers);
}

QList<QAction *> LibraryWindowActions::foldersActions() const
{
    return members(folderMembers);
}

// Turns a list of member pointers into this object's actions, keeping the list's order. This is
// what lets the sets above be constants written once: they name fields, and the actual actions are
// looked up only when a set is used. Before buildActions the fields hold no usable actions, and so
// neither does the result.
QList<QAction *> LibraryWindowActions::members(const QList<Member> &list) const
{
    QList<QAction *> actions;
    for (Member member : list)
        actions << this->*member;
    return actions;
}
