#ifndef ORGANIZETYPES_H
#define ORGANIZETYPES_H

#include "organizepattern.h"

#include <QList>
#include <QString>

#include <functional>

namespace OrganizeFiles {

// One file move: both paths absolute and cleaned.
struct FileMove {
    quint64 comicId = 0;
    QString from;
    QString to;
};

// Two files that trade places: the comic at `from` goes to `to`, the other comic the other way.
// `fromFile` and `toFile` are the identities of the files that stood at the two paths before.
struct FileExchange {
    quint64 comicId = 0;
    quint64 otherComicId = 0;
    QString from;
    QString to;
    quint64 fromFile = 0;
    quint64 toFile = 0;
    qsizetype movesBefore = 0; // when read: the number of move records read before it
};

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
