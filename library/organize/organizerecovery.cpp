/*
 * Brings a run that was cut off to a consistent end without undoing it. The journal tells where
 * each file should be; leftovers of copying are cleared, files parked under temporary names are
 * moved on or back, and the database is then set to wherever the files really are. Moves are
 * journalled here as in the run itself. The database is updated even when some files could not be
 * settled, so a false result does not mean that nothing changed.
 */
#include "organizerecovery.h"

#include "fileoperations.h"
#include "journalwriter.h"
#include "organizelibraryupdate.h"
#include "qslog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace OrganizeFiles {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("OrganizeFilesCoordinator", text);
}

// An identity of 0 stands for "no file there".
bool exists(const QString &path)
{
    return fileIdentity(path) != 0;
}

} // namespace

bool finishInterruptedRun(const QString &libraryPath, const QString &journalPath, QList<FileFailure> *failures,
                          QString *error)
{
    const QString root = QDir::cleanPath(libraryPath);
    Journal journal;
    if (!readJournal(root, journalPath, &journal)) {
        *error = tr("the record of the last organize run could not be read");
        return false;
    }
    // Partial copies never became a comic's file.
    for (const QString &partial : std::as_const(journal.copyPartials)) {
        const QString path = journalPathInLibrary(root, partial);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            QFile::remove(path);
    }

    JournalWriter writer(root);
    bool writerOpen = false;
    // Each step is recorded before it is taken, as during the run.
    auto record = [&](quint64 id, const QString &from, const QString &to) {
        // The journal is opened at the first move only. If that fails, no move is made, since it
        // would go unrecorded.
        if (!writerOpen)
            writerOpen = writer.openForAppend(journalPath);
        return writerOpen && writer.writeMove(id, from, to);
    };

    QList<RunFileLocation> located = locateRunFiles(root, journal);
    const qsizetype failuresBefore = failures->size();
    // Refuses a target that is taken. The by-value parameter matters when a file steps back:
    // `next` is then the location's own `back`, which is overwritten before `next` is read for
    // `at`.
    auto step = [&](RunFileLocation &location, const QString next) { // a copy: `next` may be one of its fields
        if (exists(next) || !record(location.comicId, location.at, next))
            return false;
        QString moveError;
        if (moveFile(location.at, next, &moveError)) {
            location.back = location.at;
            location.at = next;
            return true;
        }
        // Cancels the record written just before, so the journal does not claim a move that never
        // happened.
        writer.writeMoveFailed(location.comicId, location.at, next);
        return false;
    };
    for (RunFileLocation &location : located) {
        if (location.at.isEmpty() || location.duplicate.isEmpty())
            continue;
        if (sameContents(location.at, location.duplicate)) {
            QFile::remove(location.duplicate);
        } else {
            failures->append({ location.duplicate, tr("the copy differs from the original; both were kept") });
            // The comic follows the duplicate from here on, and its row will point there.
            location.at = location.duplicate;
        }
    }
    for (RunFileLocation &location : located) {
        if (location.at.isEmpty() || location.then.isEmpty())
            continue;
        // Parked under a temporary name: on to its target, else back to where it was. When the
        // cycle it belongs to was cut off half-way, the files that took places in it step back,
        // the last first, so that it can return.
        if (!step(location, location.then) && !step(location, location.origin)) {
            QList<RunFileLocation *> chain;
            QString place = location.origin;
            // Say A goes 1 to 2, B 2 to 3 and C 3 to 1, and the run stopped with A parked and C
            // already at 1. Place 1 is held by C, which came from 3, and 3 is free: C returns to
            // 3, then A to 1. The size limit ends the search if the occupants form a ring.
            while (exists(place) && chain.size() < located.size()) {
                const auto occupant = std::find_if(located.begin(), located.end(), [&place](const RunFileLocation &other) {
                    // Only a settled file of this run with a known earlier place may be asked to
                    // step back; anything else ends the search.
                    return other.at == place && !other.back.isEmpty() && other.then.isEmpty();
                });
                if (occupant == located.end())
                    break;
                chain.append(&*occupant);
                place = occupant->back;
            }
            if (!exists(place)) {
                bool back = true;
                // The file next to the free place goes first, and each step frees the place for
                // the one before it. One failure stops the rest.
                for (qsizetype k = chain.size() - 1; k >= 0 && back; --k)
                    back = step(*chain.at(k), chain.at(k)->back);
                if (back)
                    step(location, location.origin);
            }
        }
        if (location.at != location.then && location.at != location.origin)
            failures->append({ location.origin, tr("the file was left at %1").arg(QDir::toNativeSeparators(location.at)) });
    }
    QList<FileMove> moves;
    for (const RunFileLocation &location : std::as_const(located)) {
        if (location.at.isEmpty())
            failures->append({ location.origin, tr("the file was not found where the organize run left it") });
        else
            moves.append({ location.comicId, location.origin, location.at });
    }
    // Closed before updateLibraryDatabase opens the same journal to append to it.
    if (writerOpen)
        writer.file.close();

    QStringList created;
    for (const QString &dir : std::as_const(journal.createdDirs))
        if (const QString path = journalPathInLibrary(root, dir); !path.isEmpty())
            created.append(path);
    removeEmptyFolders(created);
    QStringList removed;
    // A folder that exists again is left out, so its row is not offered for removal.
    for (const QString &dir : std::as_const(journal.removedDirs))
        if (const QString path = journalPathInLibrary(root, dir); !path.isEmpty() && !QFileInfo::exists(path))
            removed.append(path);

    QList<quint64> vanished;
    // Passing `vanished` lets comics without a row be skipped instead of failing the update; the
    // list itself is not reported.
    if (!updateLibraryDatabase(moves, removed, root, journalPath, {}, {}, error, &vanished))
        return false;
    if (failures->size() > failuresBefore) {
        *error = QCoreApplication::translate("OrganizeFilesCoordinator", "%n file(s) were not where the organize run left them",
            nullptr, int(failures->size() - failuresBefore));
        QLOG_WARN() << "organize: finishing" << journalPath << "left" << failures->size() - failuresBefore << "file(s) behind";
        return false;
    }
    return true;
}

}
