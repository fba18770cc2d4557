/*
 * Builds the table of default key bindings as a plain value: the name of a settings file, then
 * pairs of action name and key sequence. Nothing is read or registered here, and each call returns
 * a fresh table. The function is inline so that several source files can include the header
 * without duplicate definitions at link time.
 */
#ifndef LIBRARYSHORTCUTS_H
#define LIBRARYSHORTCUTS_H

#include "shortcutstore.h"

// The library manager's shortcut table, which its toolkit hands to the shortcut store
// (SHORTCUT_TABLE in its build); the viewer supplies its own "viewershortcuts.h" with
// the same function.
inline ShortcutTable programShortcutTable()
{
    // No sequence appears twice. F and Ctrl+F can stand side by side because the modifier is part
    // of the sequence; a new entry should likewise differ from the rest in key or modifier.
    return {QStringLiteral("ZimbrelLibrary.ini"),
            {
                {QStringLiteral("FOCUS_SEARCH_LINE_ACTION_ZL"), QKeySequence(Qt::CTRL | Qt::Key_F)},
                {QStringLiteral("CREATE_LIBRARY_ACTION_ZL"), QKeySequence(Qt::Key_A)},
                {QStringLiteral("OPEN_LIBRARY_ACTION_ZL"), QKeySequence(Qt::Key_O)},
                {QStringLiteral("UPDATE_LIBRARY_ACTION_ZL"), QKeySequence(Qt::Key_U)},
                {QStringLiteral("RENAME_LIBRARY_ACTION_ZL"), QKeySequence(Qt::Key_R)},
                {QStringLiteral("OPEN_COMIC_ACTION_ZL"), QKeySequence(Qt::Key_Return)},
                {QStringLiteral("SHOW_HIDE_MARKS_ACTION_ZL"), QKeySequence(Qt::Key_M)},
                {QStringLiteral("TOGGLE_FULL_SCREEN_ACTION_ZL"), QKeySequence(Qt::Key_F)},
                {QStringLiteral("HELP_ABOUT_ACTION_ZL"), QKeySequence(Qt::Key_F1)},
                {QStringLiteral("SET_ROOT_INDEX_ACTION_ZL"), QKeySequence(Qt::Key_0)},
                {QStringLiteral("EXPAND_ALL_NODES_ACTION_ZL"), QKeySequence(Qt::Key_Plus)},
                {QStringLiteral("COLAPSE_ALL_NODES_ACTION_ZL"), QKeySequence(Qt::Key_Minus)},
                {QStringLiteral("OPTIONS_ACTION_ZL"), QKeySequence(Qt::Key_C)},
                {QStringLiteral("SERVER_CONFIG_ACTION_ZL"), QKeySequence(Qt::Key_S)},
                {QStringLiteral("QUIT_ACTION_ZL"), QKeySequence(Qt::CTRL | Qt::Key_Q)},
                {QStringLiteral("TOGGLE_COMICS_VIEW_ACTION_ZL"), QKeySequence(Qt::Key_V)},
            }};
}

#endif
