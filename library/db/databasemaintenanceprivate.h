#ifndef DATABASEMAINTENANCEPRIVATE_H
#define DATABASEMAINTENANCEPRIVATE_H

// Helpers shared by the database maintenance sources; not part of the library's interface.

#include <QString>
#include <QStringList>

#include "qslog.h"

namespace DatabaseMaintenance {

inline const QStringList &sideFileSuffixes()
{
    static const QStringList suffixes { QStringLiteral("-journal"), QStringLiteral("-wal"),
                                        QStringLiteral("-shm") };
    return suffixes;
}

// The database file first, then its side files.
inline QStringList databaseFileSet(const QString &databaseFile)
{
    QStringList files { databaseFile };
    for (const QString &suffix : sideFileSuffixes())
        files << databaseFile + suffix;
    return files;
}

inline QString backupTimestampFormat() { return QStringLiteral("yyyyMMdd-HHmmss"); }

inline QString stagedPath(const QString &live) { return live + QStringLiteral(".staged"); }
inline QString rollbackPath(const QString &live) { return live + QStringLiteral(".rollback"); }
inline QString markerPath(const QString &live) { return live + QStringLiteral(".restore"); }
inline QString salvagePath(const QString &live) { return live + QStringLiteral(".salvage"); }

// Makes a rename, creation or deletion inside `folder` durable.
bool syncFolder(const QString &folder);
// Flushes a written file's content to disk.
bool syncFile(const QString &filePath, QString *error = nullptr);
// Renames without ever replacing an existing destination, then syncs the folder.
bool renameNoReplace(const QString &from, const QString &to, QString *error = nullptr);
// Copies `from` to the absent `to` through a flushed temporary file.
bool copyFileDurably(const QString &from, const QString &to, QString *error = nullptr);
// Replaces `to` by `from` in one atomic step after `from` is on disk.
bool replaceFileDurably(const QString &from, const QString &to, QString *error = nullptr);

}

#endif
