#ifndef ORGANIZELIBRARYUPDATE_H
#define ORGANIZELIBRARYUPDATE_H

#include "organizetypes.h"

#include <QList>
#include <QString>
#include <QVariantMap>

// The library database following an organize run, and the undo of the last run. Both open their
// own connection on the calling thread (a move or undo worker) and remove it before returning.
namespace OrganizeFiles {

// Moves the comic rows to their files' new places and creates and removes folder rows, in one
// transaction; the folder-row changes are appended to the journal. With `vanishedComics` given, a
// comic whose row no longer exists is skipped and listed there instead of failing the update.
bool updateLibraryDatabase(const QList<FileMove> &moves, const QList<QString> &removedFolders,
                           const QString &libraryPath, const QString &journalPath,
                           const QList<QVariantMap> &rowsToRestore, const QList<quint64> &foldersToRemove,
                           QString *error, QList<quint64> *vanishedComics = nullptr);

// Moves every file of the journal's run back and lets the database follow.
bool undoLastRun(const QString &libraryPath, const QString &journalPath, QList<FileFailure> *failures,
                 QString *error, const ProgressFunction &progress, const std::function<void()> &updatingLibrary);

}

#endif
