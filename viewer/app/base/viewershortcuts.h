/*
 * Pairs the identifier of each viewer action with its key sequence and names the settings file the
 * table belongs to. The function is inline, so several source files can include the header without
 * clashing definitions, and it builds a fresh table at each call, so a caller may change its copy
 * freely. No identifier and no key sequence occurs twice, and both rules have to hold when an
 * entry is added. Qt treats one sequence on two enabled actions in the same context as ambiguous
 * and triggers neither.
 */
#ifndef VIEWERSHORTCUTS_H
#define VIEWERSHORTCUTS_H

#include "shortcutstore.h"

// The viewer's shortcut table, which the viewer's toolkit hands to the shortcut store
// (SHORTCUT_TABLE in its build); the library manager has its own.
inline ShortcutTable programShortcutTable()
{
    // The file name is bare, without a folder, and equals the last part of the path from
    // `Configuration::settingsFilePath`. The inner list holds the pairs. Modifiers are joined to
    // the key with `|`, so related actions can share a key: Left alone is the previous page
    // action, with Ctrl the previous comic, and with Ctrl and Shift the double page offset. Symbol
    // keys such as Asterisk and Underscore name the typed character, so no SHIFT is added even
    // where a keyboard needs it. On macOS Qt maps CTRL to the Command key.
    return {QStringLiteral("Zimbrel.ini"),
            {
                {QStringLiteral("OPEN_ACTION_Z"), QKeySequence(Qt::Key_O)},
                {QStringLiteral("OPEN_LATEST_COMIC_Z"), QKeySequence(Qt::CTRL | Qt::Key_R)},
                {QStringLiteral("OPEN_FOLDER_ACTION_Z"), QKeySequence(Qt::CTRL | Qt::Key_O)},
                {QStringLiteral("OPEN_PREVIOUS_COMIC_ACTION_Z"), QKeySequence(Qt::CTRL | Qt::Key_Left)},
                {QStringLiteral("OPEN_NEXT_COMIC_ACTION_Z"), QKeySequence(Qt::CTRL | Qt::Key_Right)},
                {QStringLiteral("PREV_ACTION_Z"), QKeySequence(Qt::Key_Left)},
                {QStringLiteral("NEXT_ACTION_Z"), QKeySequence(Qt::Key_Right)},
                {QStringLiteral("LEFT_ROTATION_ACTION_Z"), QKeySequence(Qt::Key_L)},
                {QStringLiteral("RIGHT_ROTATION_ACTION_Z"), QKeySequence(Qt::Key_R)},
                {QStringLiteral("DOUBLE_PAGE_ACTION_Z"), QKeySequence(Qt::Key_D)},
                {QStringLiteral("DOUBLE_MANGA_PAGE_ACTION_Z"), QKeySequence(Qt::Key_J)},
                {QStringLiteral("GO_TO_PAGE_ACTION_Z"), QKeySequence(Qt::Key_G)},
                {QStringLiteral("OPTIONS_ACTION_Z"), QKeySequence(Qt::Key_C)},
                {QStringLiteral("HELP_ABOUT_ACTION_Z"), QKeySequence(Qt::Key_F1)},
                {QStringLiteral("SHOW_MAGNIFYING_GLASS_ACTION_Z"), QKeySequence(Qt::Key_Z)},
                {QStringLiteral("SET_BOOKMARK_ACTION_Z"), QKeySequence(Qt::CTRL | Qt::Key_M)},
                {QStringLiteral("SHOW_BOOKMARKS_ACTION_Z"), QKeySequence(Qt::Key_M)},
                {QStringLiteral("SHOW_INFO_ACTION_Z"), QKeySequence(Qt::Key_I)},
                {QStringLiteral("CLOSE_ACTION_Z"), QKeySequence(Qt::Key_Escape)},
                {QStringLiteral("SHOW_DICTIONARY_ACTION_Z"), QKeySequence(Qt::Key_T)},
                {QStringLiteral("ADJUST_TO_FULL_SIZE_ACTION_Z"), QKeySequence(Qt::Key_W)},
                {QStringLiteral("SHOW_FLOW_ACTION_Z"), QKeySequence(Qt::Key_S)},
                {QStringLiteral("ZOOM_PLUS_ACTION_Z"), QKeySequence(Qt::Key_Plus)},
                {QStringLiteral("ZOOM_MINUS_ACTION_Z"), QKeySequence(Qt::Key_Minus)},
                {QStringLiteral("RESET_ZOOM_ACTION_Z"), QKeySequence(Qt::CTRL | Qt::Key_0)},
                {QStringLiteral("TOGGLE_FULL_SCREEN_ACTION_Z"), QKeySequence(Qt::Key_F)},
                {QStringLiteral("TOGGLE_TOOL_BARS_ACTION_Z"), QKeySequence(Qt::Key_H)},
                {QStringLiteral("CHANGE_FIT_ACTION_Z"), QKeySequence(Qt::Key_A)},
                {QStringLiteral("AUTO_SCROLL_FORWARD_ACTION_Z"), QKeySequence(Qt::Key_Space)},
                {QStringLiteral("AUTO_SCROLL_BACKWARD_ACTION_Z"), QKeySequence(Qt::Key_B)},
                {QStringLiteral("MOVE_DOWN_ACTION_Z"), QKeySequence(Qt::Key_Down)},
                {QStringLiteral("MOVE_UP_ACTION_Z"), QKeySequence(Qt::Key_Up)},
                {QStringLiteral("GO_TO_FIRST_PAGE_ACTION_Z"), QKeySequence(Qt::Key_Home)},
                {QStringLiteral("GO_TO_LAST_PAGE_ACTION_Z"), QKeySequence(Qt::Key_End)},
                {QStringLiteral("OFFSET_DOUBLE_PAGE_TO_THE_LEFT_Z"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Left)},
                {QStringLiteral("OFFSET_DOUBLE_PAGE_TO_THE_RIGHT_Z"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Right)},
                {QStringLiteral("SIZE_UP_MGLASS_ACTION_Z"), QKeySequence(Qt::Key_BracketRight)},
                {QStringLiteral("SIZE_DOWN_MGLASS_ACTION_Z"), QKeySequence(Qt::Key_BracketLeft)},
                {QStringLiteral("ZOOM_IN_MGLASS_ACTION_Z"), QKeySequence(Qt::Key_Asterisk)},
                {QStringLiteral("ZOOM_OUT_MGLASS_ACTION_Z"), QKeySequence(Qt::Key_Underscore)},
                {QStringLiteral("RESET_MGLASS_ACTION_Z"), QKeySequence(Qt::Key_Slash)},
            }};
}

#endif
