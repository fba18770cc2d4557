#ifndef ORGANIZETYPES_H
#define ORGANIZETYPES_H

#include "organizejournal.h"
#include "organizepattern.h"

#include <QList>
#include <QString>

#include <functional>

namespace OrganizeFiles {

// A file that was not moved, with a readable reason.
struct FileFailure {
    QString path;
    QString reason;
};

// What the coordinator hands to the organize dialog.
struct DialogContext {
    Mode mode = OrganizeIntoFolders;
    QString libraryPath; // cleaned library root
    QString baseFolder; // cleaned; empty for the library root or none
    QList<ComicEntry> comics;
};

// (done moves, removed folders, journal path, error) -> the database follows the files.
using DatabaseUpdater = std::function<bool(const QList<FileMove> &, const QList<QString> &, const QString &, QString *)>;
using ProgressFunction = std::function<void(int, int, const QString &)>;
// (journal path, failures, error, progress, updating-library notice) -> everything was moved back.
using UndoRunner = std::function<bool(const QString &, QList<FileFailure> *, QString *, const ProgressFunction &,
                                      const std::function<void()> &)>;

}

#endif
