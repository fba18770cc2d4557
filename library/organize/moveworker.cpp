#include "moveworker.h"

#include "fileoperations.h"
#include "journalwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace OrganizeFiles {

namespace {

QString translated(const char *text)
{
    return QCoreApplication::translate("OrganizeFiles", text);
}

struct ParkedMove {
    quint64 comicId;
    QString from;
    QString to;
    QString temporary;
};

} // namespace

void MoveWorker::process()
{
    JournalWriter journal(libraryPath);
    if (!journal.open(basePath)) {
        journalOpenError = journal.errorText;
        emit finished();
        return;
    }
    journalPath = journal.journalPath;
    const QList<OrderedMove> ordered = orderMoves(moves);
    const int total = int(ordered.size());
    const QString baseKey = QDir::cleanPath(basePath).toLower() + QLatin1Char('/');
    QSet<QString> createdFolders;
    QStringList createdInOrder;
    QList<ParkedMove> parked;
    const QDir base(basePath);

    for (int i = 0; i < total; ++i) {
        const OrderedMove &m = ordered.at(i);
        const QString destination = m.viaTemporaryName ? temporaryPathFor(m.from) : m.to;
        const QString parent = QFileInfo(destination).path();

        QStringList toCreate;
        for (QString d = parent; !d.isEmpty() && !QFileInfo::exists(d) && d.toLower().startsWith(baseKey);
             d = QFileInfo(d).path())
            toCreate.prepend(d);

        // Folders are recorded before they are made, as moves are: whatever this run leaves on
        // disk, the journal knows of.
        for (const QString &folder : std::as_const(toCreate)) {
            if (createdFolders.contains(folder))
                continue;
            createdFolders.insert(folder);
            createdInOrder.append(folder);
            journal.writeCreatedDir(folder);
        }
        if (journal.failed) {
            journalWriteError = journal.errorText;
            break;
        }
        if (!QDir().mkpath(parent)) {
            failures.append({ m.from, translated("The destination folder could not be created.") });
        } else {
            // The move is recorded before it is made: a move that cannot be recorded is not made,
            // and one cut off half-way is still known to the undo.
            if (!journal.writeMove(m.comicId, m.from, destination)) {
                journalWriteError = journal.errorText;
                break;
            }
            QString error;
            if (moveFile(m.from, destination, &error)) {
                if (m.viaTemporaryName)
                    parked.append({ m.comicId, m.from, m.to, destination });
                else
                    doneMoves.append({ m.comicId, m.from, m.to });
            } else {
                failures.append({ m.from, error });
                journal.writeMoveFailed(m.comicId, m.from, destination);
            }
        }
        if (journal.failed) {
            journalWriteError = journal.errorText;
            break;
        }
        emit progress(i + 1, total, base.relativeFilePath(m.to));
    }

    // Parked files always leave their temporary names: on to their targets while the journal
    // records it, else back to their sources, else they stay where the journal last saw them.
    for (const ParkedMove &p : std::as_const(parked)) {
        QString error;
        if (!journal.failed && journal.writeMove(p.comicId, p.temporary, p.to)) {
            if (moveFile(p.temporary, p.to, &error)) {
                doneMoves.append({ p.comicId, p.from, p.to });
                continue;
            }
            journal.writeMoveFailed(p.comicId, p.temporary, p.to);
        } else {
            error = journal.errorText;
        }
        QString backError;
        if (moveFile(p.temporary, p.from, &backError))
            failures.append({ p.from, error });
        else
            failures.append({ p.from, translated("%1 (the file was left at %2)").arg(error, QDir::toNativeSeparators(p.temporary)) });
    }
    if (journal.failed && journalWriteError.isEmpty())
        journalWriteError = journal.errorText;

    if (pruneEmptiedFolders) {
        QStringList folders;
        folders.reserve(doneMoves.size());
        for (const FileMove &move : std::as_const(doneMoves))
            folders.append(QFileInfo(move.from).path());
        removedFolders = removeEmptiedFolders(folders, basePath);
        for (const QString &folder : std::as_const(removedFolders))
            journal.writeRemovedDir(folder);
    }
    removeEmptyFolders(createdInOrder);
    journal.writeFooter();
    pruneJournals(libraryPath);

    if (databaseUpdater && !doneMoves.isEmpty()) {
        emit updatingLibrary();
        databaseUpdated = databaseUpdater(doneMoves, removedFolders, journalPath, &databaseError);
    }
    emit finished();
}

void UndoWorker::process()
{
    succeeded = runner(&failures, &error,
        [this](int done, int total, const QString &file) { emit progress(done, total, file); },
        [this] { emit updatingLibrary(); });
    emit finished();
}

}
