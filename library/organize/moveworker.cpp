#include "moveworker.h"

#include "fileoperations.h"
#include "journalwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cerrno>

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

// A cycle of moves carried out as swaps of two files, each in one step: the first file's place
// trades with the place it wants, which puts the next file of the cycle there, and so on. Of a
// cycle of n files, n - 1 swaps; only a cycle of more than two has, between its swaps, one file
// that stands at neither its old nor its new place (at the first file's place). Every swap is
// recorded before it is made.
enum class CycleOutcome { Done, NotPossible, Failed, JournalFailed };

CycleOutcome exchangeCycle(const QList<OrderedMove> &cycle, JournalWriter &journal, QList<FileMove> *done,
                           QList<FileFailure> *failures, const std::function<void(const OrderedMove &)> &moved)
{
    // The cycle as its moves follow one another: each takes the place the one before it wants.
    QList<OrderedMove> forward { cycle.first() };
    for (qsizetype k = cycle.size() - 1; k > 0; --k)
        forward.append(cycle.at(k));
    // Names that match only when letter case is ignored are not places a swap can trade.
    for (qsizetype k = 0; k < forward.size(); ++k)
        if (forward.at(k).to != forward.at((k + 1) % forward.size()).from)
            return CycleOutcome::NotPossible;

    const QString pivot = forward.first().from;
    quint64 comicAtPivot = forward.first().comicId;
    QList<FileExchange> made;
    QString error;
    CycleOutcome outcome = CycleOutcome::Done;
    for (qsizetype k = 0; k + 1 < forward.size(); ++k) {
        FileExchange exchange;
        exchange.comicId = comicAtPivot;
        exchange.otherComicId = forward.at(k + 1).comicId;
        exchange.from = pivot;
        exchange.to = forward.at(k).to;
        exchange.fromFile = fileIdentity(exchange.from);
        exchange.toFile = fileIdentity(exchange.to);
        if (exchange.fromFile == 0 || exchange.toFile == 0) {
            error = errorText(ENOENT);
            outcome = CycleOutcome::Failed;
            break;
        }
        if (!journal.writeExchange(exchange)) {
            outcome = CycleOutcome::JournalFailed;
            break;
        }
        if (const int code = exchangeFiles(exchange.from, exchange.to)) {
            if (!journal.writeExchangeFailed(exchange)) {
                outcome = CycleOutcome::JournalFailed;
                break;
            }
            // File systems that cannot swap, and cycles across file systems, take the way through
            // a temporary name.
            if (made.isEmpty() && (code == EINVAL || code == ENOSYS || code == EXDEV))
                return CycleOutcome::NotPossible;
            error = errorText(code);
            outcome = CycleOutcome::Failed;
            break;
        }
        made.append(exchange);
        comicAtPivot = exchange.otherComicId;
        moved(forward.at(k));
        if (k + 2 == forward.size())
            moved(forward.at(k + 1));
    }
    if (outcome == CycleOutcome::Done) {
        for (const OrderedMove &m : std::as_const(forward))
            done->append({ m.comicId, m.from, m.to });
        return outcome;
    }

    // A cycle half done puts its files back; the undo tells a swap made from one that was not by
    // the files' identities, so swapping back needs no record.
    // A run stopped by its journal lists no failure for the moves it did not reach; this cycle is
    // one of them unless its files could not be put back.
    if (outcome == CycleOutcome::JournalFailed)
        error = journal.errorText;
    bool back = true;
    for (qsizetype k = made.size() - 1; k >= 0 && back; --k)
        back = exchangeFiles(made.at(k).from, made.at(k).to) == 0;
    for (const OrderedMove &m : std::as_const(forward)) {
        if (!back)
            failures->append({ m.from, translated("%1 (the files of this cycle were left half swapped)").arg(error) });
        else if (outcome == CycleOutcome::Failed)
            failures->append({ m.from, error });
    }
    return outcome;
}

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
    int reported = 0;
    auto reportMoved = [&](const OrderedMove &m) { emit progress(++reported, total, base.relativeFilePath(m.to)); };
    qsizetype cycleEnd = 0; // moves before it belong to a cycle already carried out by swaps

    // One step of a file, recorded before it is taken and taken back in the journal when it fails.
    enum class Step { Moved, Failed, JournalFailed };
    auto step = [&](quint64 id, const QString &from, const QString &to, const QString &then, QString *error) {
        if (!journal.writeMove(id, from, to, then))
            return Step::JournalFailed;
        const CopyRecorder recordCopy = [&](const QString &partial) { return journal.writeCopy(from, to, partial); };
        if (moveFile(from, to, error, recordCopy))
            return Step::Moved;
        journal.writeMoveFailed(id, from, to);
        return Step::Failed;
    };
    // A move; where letter case is ignored, a change of case only goes through a temporary name,
    // each of its two steps recorded, so a run cut off between them leaves no file the journal
    // does not know of.
    auto carry = [&](quint64 id, const QString &from, const QString &to, const QString &then, QString *error) {
        if (!sameFileByName(from, to))
            return step(id, from, to, then, error);
        const QString temporary = temporaryPathFor(from);
        Step result = step(id, from, temporary, to, error);
        if (result != Step::Moved)
            return result;
        result = step(id, temporary, to, then, error);
        if (result == Step::Moved)
            return result;
        if (result == Step::JournalFailed)
            *error = journal.errorText;
        QString backError;
        if (moveFile(temporary, from, &backError))
            journal.writeMoveFailed(id, from, temporary);
        else
            *error = translated("%1 (the file was left at %2)").arg(*error, QDir::toNativeSeparators(temporary));
        return journal.failed ? Step::JournalFailed : Step::Failed;
    };

    // A cycle taking the way through a temporary name: when one of its moves fails, the moves of
    // the cycle already made are taken back and the parked file returns, so no two comics end up
    // claiming one place.
    qsizetype cycleUntil = -1;
    qsizetype cycleDoneStart = 0;
    qsizetype cycleParked = -1;
    QString cycleError;
    auto breakCycle = [&](const QString &error) {
        cycleError = error;
        bool back = true;
        QList<FileMove> undone;
        while (doneMoves.size() > cycleDoneStart) {
            const FileMove d = doneMoves.takeLast();
            QString backError;
            if (!journal.failed)
                journal.writeMove(d.comicId, d.to, d.from);
            back = moveFile(d.to, d.from, &backError) && back;
            undone.append(d);
        }
        if (cycleParked >= 0 && cycleParked < parked.size()) {
            const ParkedMove p = parked.takeAt(cycleParked);
            QString backError;
            if (!journal.failed)
                journal.writeMove(p.comicId, p.temporary, p.from);
            back = moveFile(p.temporary, p.from, &backError) && back;
            undone.append({ p.comicId, p.from, p.to });
        }
        cycleParked = -1;
        if (!back)
            cycleError = translated("%1 (the files of this cycle were left half swapped)").arg(error);
        for (const FileMove &d : std::as_const(undone))
            failures.append({ d.from, cycleError });
    };

    int stoppedAt = total;
    for (int i = 0; i < total; ++i) {
        const OrderedMove &m = ordered.at(i);
        if (i < cycleEnd)
            continue;
        if (m.viaTemporaryName && m.cycleLength > 1) {
            const CycleOutcome outcome = exchangeCycle(ordered.mid(i, m.cycleLength), journal, &doneMoves, &failures, reportMoved);
            if (outcome == CycleOutcome::JournalFailed) {
                journalWriteError = journal.errorText;
                stoppedAt = i;
                break;
            }
            if (outcome != CycleOutcome::NotPossible) {
                // A failed cycle counts as handled, as a failed move does.
                for (int k = reported - i; k < m.cycleLength; ++k)
                    emit progress(++reported, total, base.relativeFilePath(ordered.at(i + k).to));
                cycleEnd = i + m.cycleLength;
                continue;
            }
            cycleUntil = i + m.cycleLength;
            cycleDoneStart = doneMoves.size();
            cycleParked = -1;
            cycleError.clear();
        }
        const bool inCycle = i < cycleUntil;
        if (inCycle && !cycleError.isEmpty()) {
            failures.append({ m.from, cycleError });
            reportMoved(m);
            continue;
        }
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
            stoppedAt = i;
            break;
        }
        QString error;
        Step result = Step::Failed;
        if (!QDir().mkpath(parent)) {
            error = translated("The destination folder could not be created.");
        } else {
            result = carry(m.comicId, m.from, destination, m.viaTemporaryName ? m.to : QString(), &error);
            if (result == Step::JournalFailed && error.isEmpty()) {
                journalWriteError = journal.errorText;
                stoppedAt = i;
                break;
            }
        }
        if (result == Step::Moved) {
            if (m.viaTemporaryName) {
                parked.append({ m.comicId, m.from, m.to, destination });
                if (inCycle)
                    cycleParked = parked.size() - 1;
            } else {
                doneMoves.append({ m.comicId, m.from, m.to });
            }
        } else {
            failures.append({ m.from, error });
            if (inCycle)
                breakCycle(error);
        }
        if (journal.failed) {
            journalWriteError = journal.errorText;
            stoppedAt = i;
            break;
        }
        reportMoved(m);
    }

    // A run stopped by its journal in the middle of such a cycle takes the cycle back as well.
    if (stoppedAt < cycleUntil && cycleError.isEmpty() && cycleParked >= 0)
        breakCycle(journal.errorText);

    // Parked files always leave their temporary names: on to their targets while the journal
    // records it, else back to their sources, else they stay where the journal last saw them.
    for (const ParkedMove &p : std::as_const(parked)) {
        QString error;
        if (!journal.failed) {
            if (step(p.comicId, p.temporary, p.to, {}, &error) == Step::Moved) {
                doneMoves.append({ p.comicId, p.from, p.to });
                continue;
            }
        }
        if (error.isEmpty())
            error = journal.errorText;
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
