#ifndef PLATFORMTRASH_H
#define PLATFORMTRASH_H

#include <QString>

// The desktop trash (the freedesktop.org layout): a trashed file or folder goes to "files/" of a
// trash folder, with a ".trashinfo" file in "info/" that records where it came from and when.
// Items on the home trash's file system go to $XDG_DATA_HOME/Trash (~/.local/share/Trash when
// unset); items on another file system go to "<mount point>/.Trash-<uid>". Nothing is copied
// across file systems: an item that cannot be renamed into a trash is left where it is and the
// call fails, so the caller can delete it instead. Safe to call from any thread.
namespace PlatformTrash {

// Moves `path` (a file, a folder with its contents, or a link itself) into the trash.
[[nodiscard]] bool moveToTrash(const QString &path, QString *error = nullptr);

// The home trash folder this process uses.
QString homeTrashPath();

}

// Renames without ever replacing an existing `to`; false (errno set) when `to` exists or the
// rename fails.
[[nodiscard]] bool renameNoReplace(const QString &from, const QString &to);

#endif
