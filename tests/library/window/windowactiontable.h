/*
 * Holds the expected values as plain constant data, so a test can walk the rows and compare each
 * with the action the program built. The string lists name the rows that are enabled or disabled
 * together, and keyOf() gives a row the same key that those lists use. The lists share no entry,
 * apart from comicIds containing all of selectionIds. Every action they name starts disabled in
 * the table, and the only other rows that do are back and forward. An action that is added,
 * renamed or moved between switches therefore has to be changed in the table and in its list
 * together.
 */
#ifndef WINDOWACTIONTABLE_H
#define WINDOWACTIONTABLE_H

// The library window's 76 actions as this program documents them: identifier, texts, default
// key, shortcut group, state once built and whether the window lists it, and the groups that the
// enabling switches act on. Shared by the tests of the action set and of the whole window.
#include <QString>
#include <QStringList>

#include <iterator>

namespace WindowActionTable {

// Rows are filled by position, and neighbouring fields share a type, so swapping a text with a
// tool tip, or the two flags, still compiles and only shows as a wrong expectation. The pointers
// refer to string literals, which live as long as the program, so a row can be copied freely.
struct Row {
    // Null for three actions, which are then known by their text. It is the only field that may be
    // null; the other strings use "" for a missing value.
    const char *identifier;
    // Not unique: "Rename files..." stands for both a comics and a folders action, so a lookup by
    // text alone can hit the wrong row.
    const char *text;    // "" when the action has no text
    // Back and forward have neither text nor tool tip, so a failure message about them needs the
    // identifier.
    const char *toolTip; // "" when none is set
    // No key is given to two rows; a new default key has to keep it that way, or the two shortcuts
    // become ambiguous.
    const char *keys;    // portable text, "" for none
    // Independent of the switch lists below: the action that updates the current folder is in
    // "Folders" here but in comicIds there.
    const char *group;   // "" for none
    // Describes the state before any switch has acted, so it has to be compared before a library
    // or a selection enables anything.
    bool off;            // disabled once built
    // Independent of the disabled flag, and all four combinations occur: opening a comic is
    // disabled and listed, back is disabled and not listed, focusing the search line is enabled
    // and listed, the options action is enabled and not listed.
    bool window;         // in the window's own action list
};

// The length follows from the initialisers, so loops should take it from the array and not repeat
// the number. Being inline, the table is one object even when several source files include it. The
// long tool tip of the XML rescan is two adjacent literals joined into one string; a comma between
// them would shift the fields after it.
inline const Row rows[] = {
    // Comics
    { "OPEN_COMIC_ACTION_ZL", "Open current comic", "Open current comic on Zimbrel", "Return", "Comics", true, true },
    { "SAVE_COVERS_TO_ACTION_ZL", "Save selected covers to...", "Save covers of the selected comics as JPG files", "", "Comics", true, true },
    { "SET_AS_READ_ACTION_ZL", "Set as read", "Set comic as read", "", "Comics", true, false },
    { "SET_AS_NON_READ_ACTION_ZL", "Set as unread", "Set comic as unread", "", "Comics", true, false },
    { "SET_AS_MANGA_ACTION_ZL", "manga", "Set issue as manga", "", "Comics", true, false },
    { "SET_AS_NORMAL_ACTION_ZL", "comic", "Set issue as normal", "", "Comics", true, false },
    { "OPEN_CONTAINING_FOLDER_COMIC_ACTION_ZL", "Open containing folder...", "", "", "Comics", true, true },
    { "RENAME_COMICS_FILES_ACTION_ZL", "Rename files...", "", "", "Comics", true, true },
    { "ORGANIZE_COMICS_FILES_ACTION_ZL", "Organize into folders...", "", "", "Comics", true, true },
    { "RESET_COMIC_RATING_ACTION_ZL", "Reset rating", "", "", "Comics", true, true },
    { "SELECT_ALL_COMICS_ACTION_ZL", "Select all comics", "", "", "Comics", true, false },
    { "EDIT_SELECTED_COMICS_ACTION_ZL", "Edit", "", "", "Comics", true, false },
    { "ASIGN_ORDER_ACTION_ZL", "Assign current order to comics", "", "", "Comics", true, false },
    { "DELETE_METADATA_FROM_COMICS_ACTION_ZL", "Delete metadata from selected comics", "", "", "Comics", true, true },
    { "DELETE_COMICS_ACTION_ZL", "Delete selected comics", "", "", "Comics", true, false },
    { "GET_INFO_ACTION_ZL", "Download tags from Comic Vine", "", "", "Comics", true, false },
    // Folders
    { "ADD_FOLDER_ACTION_ZL", "Add new folder", "Add new folder to the current library", "", "Folders", false, false },
    { nullptr, "Rename folder", "Rename the current folder on disk and in the library", "", "Folders", true, false },
    { "REMOVE_FOLDER_ACTION_ZL", "Delete folder", "Delete current folder from disk", "", "Folders", false, false },
    { "SET_ROOT_INDEX_ACTION_ZL", "", "Select root node", "0", "Folders", true, false },
    { "EXPAND_ALL_NODES_ACTION_ZL", "", "Expand all nodes", "+", "Folders", true, false },
    { "COLAPSE_ALL_NODES_ACTION_ZL", "", "Collapse all nodes", "-", "Folders", true, false },
    { "OPEN_CONTAINING_FOLDER_ACTION_ZL", "Open folder...", "", "", "Folders", true, true },
    { "RENAME_FILES_ACTION_ZL", "Rename files...", "", "", "Folders", true, true },
    { "ORGANIZE_FILES_ACTION_ZL", "Organize into folders...", "", "", "Folders", true, true },
    { "SET_FOLDER_AS_NOT_COMPLETED_ACTION_ZL", "Set as uncompleted", "", "", "Folders", false, true },
    { "SET_FOLDER_AS_COMPLETED_ACTION_ZL", "Set as completed", "", "", "Folders", false, true },
    { "SET_FOLDER_AS_READ_ACTION_ZL", "Set as read", "", "", "Folders", false, true },
    { "SET_FOLDER_AS_UNREAD_ACTION_ZL", "Set as unread", "", "", "Folders", false, true },
    { "SET_FOLDER_AS_MANGA_ACTION_ZL", "manga", "", "", "Folders", false, true },
    { "SET_FOLDER_AS_NORMAL_ACTION_ZL", "comic", "", "", "Folders", false, true },
    { "UPDATE_CURRENT_FOLDER_ACTION_ZL", "Update current folder", "", "", "Folders", true, true },
    { "SCAN_XML_FROM_CURRENT_FOLDER_ACTION_ZL", "Scan legacy XML metadata", "", "", "Folders", true, true },
    { "SET_FOLDER_COVER_ACTION_ZL", "Set custom cover", "", "", "Folders", false, true },
    { "DELETE_CUSTOM_FOLDER_COVER_ACTION_ZL", "Delete custom cover", "", "", "Folders", false, true },
    // Lists
    { "ADD_READING_LIST_ACTION_ZL", "Add new reading list", "Add a new reading list to the current library", "", "Lists", false, false },
    { "REMOVE_READING_LIST_ACTION_ZL", "Remove reading list", "Remove current reading list from the library", "", "Lists", false, false },
    { "ADD_LABEL_ACTION_ZL", "Add new label", "Add a new label to this library", "", "Lists", false, false },
    { "RENAME_LIST_ACTION_ZL", "Rename selected list", "Rename any selected labels or lists", "", "Lists", false, false },
    // General
    { "BACK_ACTION_ZL", "", "", "", "General", true, false },
    { "FORWARD_ACTION_ZL", "", "", "", "General", true, false },
    { "FOCUS_SEARCH_LINE_ACTION_ZL", "Focus search line", "", "Ctrl+F", "General", false, true },
    { "FOCUS_COMICS_VIEW_ACTION_ZL", "Focus comics view", "", "", "General", false, true },
    { "HELP_ABOUT_ACTION_ZL", "", "Help, About Zimbrel", "F1", "General", false, false },
    { "OPTIONS_ACTION_ZL", "", "Show options dialog", "C", "General", false, false },
    { "SERVER_CONFIG_ACTION_ZL", "", "Show comics server options dialog", "S", "General", false, false },
    { "SHOW_EDIT_SHORTCUTS_ACTION_ZL", "Edit shortcuts", "", "", "General", false, true },
    { "QUIT_ACTION_ZL", "&Quit", "", "Ctrl+Q", "General", false, true },
    // Libraries
    { "CREATE_LIBRARY_ACTION_ZL", "", "Create a new library", "A", "Libraries", false, false },
    { "OPEN_LIBRARY_ACTION_ZL", "", "Open an existing library", "O", "Libraries", false, false },
    { "EXPORT_COMICS_INFO_ACTION_ZL", "Export comics info", "Export comics info", "", "Libraries", true, false },
    { "IMPORT_COMICS_INFO_ACTION_ZL", "Import comics info", "Import comics info", "", "Libraries", true, false },
    { "EXPORT_LIBRARY_ACTION_ZL", "Pack covers", "Pack the covers of the selected library", "", "Libraries", true, false },
    { "IMPORT_LIBRARY_ACTION_ZL", "Unpack covers", "Unpack a catalog", "", "Libraries", false, false },
    { "UPDATE_LIBRARY_ACTION_ZL", "Update library", "Update current library", "U", "Libraries", true, false },
    { "BACKUP_LIBRARY_ACTION_ZL", "Back up library database", "Create a backup of the current library database", "", "Libraries", true, false },
    { "RESTORE_LIBRARY_ACTION_ZL", "Restore library database backup", "Restore the current library database from a backup", "", "Libraries", true, false },
    { "REPAIR_LIBRARY_ACTION_ZL", "Repair covers and comic info", "Retry comics with missing covers or incomplete information", "", "Libraries", true, false },
    { "RENAME_LIBRARY_ACTION_ZL", "Rename library", "Rename current library", "R", "Libraries", true, false },
    { "REMOVE_LIBRARY_ACTION_ZL", "Remove library", "Remove current library from your collection", "", "Libraries", true, false },
    { "RESCAN_LIBRARY_XML_INFO_ACTION_ZL", "Rescan library for XML info",
      "Tries to find XML info embedded in comic files. You only need to do this if the library was created with 9.8.2 or "
      "earlier versions or if you are using third party software to embed XML info in the files.",
      "", "Libraries", true, false },
    { "OPEN_LIBRARY_FOLDER_ACTION_ZL", "Open library folder...", "Open the root folder of the current library", "", "Libraries", false, false },
    { "SHOW_LIBRARY_INFO_ACTION_ZL", "Show library info", "Show information about the current library", "", "Libraries", false, false },
    // Visualization
    { "SHOW_HIDE_MARKS_ACTION_ZL", "Show/Hide marks", "Show or hide read marks", "M", "Visualization", true, false },
    { "SHOW_HIDE_RECENT_INDICATOR_ACTION_ZL", "Show/Hide recent indicator", "Show or hide recent indicator", "", "Visualization", false, false },
    { "TOGGLE_FULL_SCREEN_ACTION_ZL", "Fullscreen mode on/off", "Fullscreen mode on/off", "F", "Visualization", true, true },
    { "TOGGLE_COMICS_VIEW_ACTION_ZL", "Change between comics views", "Change between comics views", "V", "Visualization", false, false },
    // No group
    { "SET_AS_WESTERN_MANGA_ACTION_ZL", "western manga", "Set issue as western manga", "", "", true, false },
    { "SET_AS_WEB_COMIC_ACTION_ZL", "web comic", "Set issue as web comic", "", "", true, false },
    { "SET_AS_YONKOMA_ACTION_ZL", "yonkoma", "Set issue as yonkoma", "", "", true, false },
    { "SET_FOLDER_AS_WESTERN_MANGA_ACTION_ZL", "western manga (left to right)", "", "", "", false, true },
    { "SET_FOLDER_AS_WEB_COMIC_ACTION_ZL", "web comic", "", "", "", false, true },
    { "SET_FOLDER_AS_YONKOMA_ACTION_ZL", "yonkoma", "", "", "", false, true },
    { nullptr, "Update folder", "", "", "", true, false },
    { nullptr, "Add to...", "", "", "", true, false },
    { "ADD_TO_FAVORITES_ACTION_ZL", "Favorites", "Add selected comics to favorites list", "", "", true, false },
};

// The groups that the switches act on.
inline const QStringList selectionIds = {
    "OPEN_COMIC_ACTION_ZL", "SAVE_COVERS_TO_ACTION_ZL", "EDIT_SELECTED_COMICS_ACTION_ZL", "ASIGN_ORDER_ACTION_ZL",
    "SET_AS_READ_ACTION_ZL", "SET_AS_NON_READ_ACTION_ZL", "SET_AS_NORMAL_ACTION_ZL", "SET_AS_MANGA_ACTION_ZL",
    "SET_AS_WEB_COMIC_ACTION_ZL", "SET_AS_WESTERN_MANGA_ACTION_ZL", "SET_AS_YONKOMA_ACTION_ZL",
    "DELETE_METADATA_FROM_COMICS_ACTION_ZL", "DELETE_COMICS_ACTION_ZL", "OPEN_CONTAINING_FOLDER_COMIC_ACTION_ZL",
    "RENAME_COMICS_FILES_ACTION_ZL", "ORGANIZE_COMICS_FILES_ACTION_ZL", "RESET_COMIC_RATING_ACTION_ZL", "GET_INFO_ACTION_ZL",
    "Add to...", "ADD_TO_FAVORITES_ACTION_ZL",
};
// Everything that depends on a selection plus four actions that do not: 20 + 4 = 24 keys. The
// concatenation makes a new list and leaves selectionIds as it is. It reads selectionIds while
// being initialised, so it has to stay below it.
inline const QStringList comicIds = selectionIds
    + QStringList { "TOGGLE_FULL_SCREEN_ACTION_ZL", "SELECT_ALL_COMICS_ACTION_ZL", "SHOW_HIDE_MARKS_ACTION_ZL",
                    "UPDATE_CURRENT_FOLDER_ACTION_ZL" };
// Ten of the fifteen rows in "Libraries". The others, such as creating, opening or unpacking a
// library, start enabled and do not belong here.
inline const QStringList libraryIds = {
    "UPDATE_LIBRARY_ACTION_ZL", "BACKUP_LIBRARY_ACTION_ZL", "RESTORE_LIBRARY_ACTION_ZL", "REPAIR_LIBRARY_ACTION_ZL",
    "RENAME_LIBRARY_ACTION_ZL", "REMOVE_LIBRARY_ACTION_ZL", "EXPORT_COMICS_INFO_ACTION_ZL", "IMPORT_COMICS_INFO_ACTION_ZL",
    "EXPORT_LIBRARY_ACTION_ZL", "RESCAN_LIBRARY_XML_INFO_ACTION_ZL",
};
// Two entries are texts and not identifiers, because those rows have none; they must match the
// table letter for letter, or the key finds no row.
inline const QStringList folderIds = {
    "SET_ROOT_INDEX_ACTION_ZL", "EXPAND_ALL_NODES_ACTION_ZL", "COLAPSE_ALL_NODES_ACTION_ZL",
    "OPEN_CONTAINING_FOLDER_ACTION_ZL", "RENAME_FILES_ACTION_ZL", "ORGANIZE_FILES_ACTION_ZL", "Rename folder",
    "Update folder", "SCAN_XML_FROM_CURRENT_FOLDER_ACTION_ZL",
};

// A row's key: its identifier, or its text for the three actions without one.
inline QString keyOf(const Row &row)
{
    // Only a null identifier falls back to the text; an empty one would give an empty key. The row
    // for opening a comic gives "OPEN_COMIC_ACTION_ZL", the one with a null identifier and the
    // text "Add to..." gives "Add to...", just as selectionIds spells it. The three texts used
    // this way occur once each in the table, and another row without an identifier needs a text as
    // distinct.
    return QString::fromLatin1(row.identifier ? row.identifier : row.text);
}

}

#endif
