/*
 * Carries an organize run into the library's comic and folder rows, and takes a run back again
 * from its journal. The row changes of one update share a single transaction; the folder rows go
 * into the journal before the commit and the completion mark after it. The undo works on the disk
 * first, newest step first, then reduces what it did to one move per comic and passes that to the
 * same database update, with an empty journal path so that nothing is recorded. The journal is
 * deleted only when every file is back and the database has followed, so an undo that stopped
 * early can be run again.
 */
#include "organizelibraryupdate.h"

#include "databasemanagement.h"
#include "dbhelper.h"
#include "fileoperations.h"
#include "journalwriter.h"
#include "qslog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace OrganizeFiles {

namespace {

QString tr(const char *text, int n = -1)
{
    return QCoreApplication::translate("OrganizeFilesCoordinator", text, nullptr, n);
}

// A query that fails counts as "the row exists". The caller then gives up and rolls back, instead
// of taking a database error for a comic that was removed from the library.
bool comicRowExists(quint64 comicId, QSqlDatabase &db)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("SELECT 1 FROM comic WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), comicId);
    return !query.exec() || query.next();
}

// The library path of a journal entry, or empty when the entry would lead out of the library.
QString insideLibrary(const QString &root, const QString &recorded)
{
    // cleanPath resolves ".." before the comparison: with root "/lib", "../x/a.cbz" becomes
    // "/x/a.cbz" and is refused. The slash added to the root in the test keeps "/lib2/a.cbz" from
    // passing as part of "/lib", and also refuses the root itself.
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + recorded);
    return path.startsWith(root + QLatin1Char('/')) ? path : QString();
}

// Trouble here is only logged and does not stop the database update; the cost is that a later undo
// lacks the folder rows.
void appendFolderRecords(const QString &root, const QString &journalPath, const QList<QVariantMap> &removedRows,
                         const QList<quint64> &createdIds)
{
    JournalWriter journal(root);
    if (!journal.openForAppend(journalPath)) {
        QLOG_ERROR() << "organize: could not reopen the journal" << journalPath << "to record the folder rows:"
                     << journal.errorText;
        return;
    }
    for (const QVariantMap &row : removedRows)
        journal.writeRemovedFolder(row);
    for (const quint64 id : createdIds)
        journal.writeCreatedFolder(id);
    journal.writeFooter();
    if (journal.failed)
        QLOG_ERROR() << "organize: could not record the folder rows in" << journalPath << journal.errorText;
}

} // namespace

// Returns true once the commit succeeded, even if the last journal record could not be written. On
// false, `error` is set and the transaction, if one had begun, is rolled back. `error` must not be
// null.
bool updateLibraryDatabase(const QList<FileMove> &moves, const QList<QString> &removedFolders,
                           const QString &libraryPath, const QString &journalPath,
                           const QList<QVariantMap> &rowsToRestore, const QList<quint64> &foldersToRemove,
                           QString *error, QList<quint64> *vanishedComics)
{
    const QString root = QDir::cleanPath(libraryPath);
    const QDir rootDir(root);
    QList<QVariantMap> removedRows;
    QList<quint64> createdIds;
    bool result = false;
    {
        QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolderPath(root));
        if (!db.isOpen()) {
            *error = tr("the library database could not be opened");
            DataBaseManagement::removeConnection(db);
            return false;
        }
        // For exits after the transaction has begun. The two earlier exits have nothing to roll
        // back and only remove the connection; each way out of this block removes it.
        auto fail = [&](const QString &text) {
            *error = text;
            db.rollback();
            DataBaseManagement::removeConnection(db);
            return false;
        };
        if (!db.transaction()) {
            *error = tr("the library database could not be locked for writing");
            DataBaseManagement::removeConnection(db);
            return false;
        }
        // Old folder rows come back before the comics are placed, so that ensureFolderPath runs
        // with them already in the table.
        if (!rowsToRestore.isEmpty() && !DBHelper::restoreFolderRows(rowsToRestore, db))
            return fail(tr("a folder entry could not be restored"));

        for (const FileMove &move : moves) {
            // With root "/lib" and the target "/lib/A/b.cbz", the path is "/A/b.cbz", the folder
            // "/A" and the name "b.cbz". For a file directly in the root, the slash is at 0 and
            // the folder path is empty.
            const QString path = QLatin1Char('/') + rootDir.relativeFilePath(move.to);
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            const QString folderPath = path.left(slash);
            const quint64 folderId = DBHelper::ensureFolderPath(folderPath, db, &createdIds);
            const QString fileName = path.mid(slash + 1);
            if (folderId != 0 && DBHelper::updateComicLocation(move.comicId, folderId, fileName, path, db))
                continue;
            // A failed update is forgiven only when the caller gave a list, the folder was
            // available and the comic's row is really gone. In other cases one failure undoes the
            // whole batch, because rows and files must not be left half matched.
            if (vanishedComics && folderId != 0 && !comicRowExists(move.comicId, db)) {
                vanishedComics->append(move.comicId);
                continue;
            }
            return fail(tr("a comic entry could not be updated"));
        }

        QStringList removedPaths;
        for (const QString &folder : removedFolders)
            removedPaths.append(QLatin1Char('/') + rootDir.relativeFilePath(folder));
        // This has to follow the loop above: a folder can count as empty only after its comics'
        // rows point elsewhere. The rows removed by path are collected for the journal; those
        // removed by id are not.
        DBHelper::removeEmptyFolderPaths(removedPaths, db, &removedRows);
        DBHelper::removeEmptyFolderRows(foldersToRemove, db);
        DBHelper::syncFolderAddedFromContents(createdIds, db);
        DBHelper::updateChildrenInfo(db);
        // The folder rows are recorded before the commit: a process ended between the two still
        // leaves the undo what it needs. After a failed commit the records name rows that were
        // never changed, which the undo's inserts and emptiness tests leave alone.
        if ((!removedRows.isEmpty() || !createdIds.isEmpty()) && !journalPath.isEmpty())
            appendFolderRecords(root, journalPath, removedRows, createdIds);
        if (!db.commit())
            return fail(tr("the library database could not be saved: %1").arg(db.lastError().text()));
        DataBaseManagement::removeConnection(db);
        result = true;
    }
    // Until this record is there, the next opening of the library offers to finish or undo the run.
    if (!journalPath.isEmpty()) {
        // The commit cannot be taken back at this point, so a failure to write is logged and the
        // result stays true.
        JournalWriter journal(root);
        if (!journal.openForAppend(journalPath) || !journal.writeLibraryUpdated())
            QLOG_ERROR() << "organize: could not record the library update in" << journalPath << journal.errorText;
        journal.file.close();
    }
    return result;
}

// Can be repeated after a partial failure: a file already back at its old place is recognised,
// left alone and still counted as restored, so its row is corrected too. `failures` and `error`
// must not be null, while the two callbacks may be empty.
bool undoLastRun(const QString &libraryPath, const QString &journalPath, QList<FileFailure> *failures,
                 QString *error, const ProgressFunction &progress, const std::function<void()> &updatingLibrary)
{
    const QString root = QDir::cleanPath(libraryPath);
    Journal journal;
    if (!readJournal(root, journalPath, &journal)) {
        *error = tr("the record of the last organize run could not be read");
        return false;
    }
    // Moves and swaps are undone in the reverse of the order they were recorded in.
    struct Step {
        bool exchange;
        qsizetype index;
    };
    QList<Step> steps;
    qsizetype nextExchange = 0;
    // Merges two lists into recording order. With two moves and one exchange whose movesBefore is
    // 1, the steps are move 0, exchange 0, move 1. The index runs one past the last move so that
    // exchanges made after all moves are included.
    for (qsizetype i = 0; i <= journal.moves.size(); ++i) {
        for (; nextExchange < journal.exchanges.size() && journal.exchanges.at(nextExchange).movesBefore <= i; ++nextExchange)
            steps.append({ true, nextExchange });
        if (i < journal.moves.size())
            steps.append({ false, i });
    }
    // Partial copies of a run cut off during a copy never became anyone's file.
    for (const QString &partial : std::as_const(journal.copyPartials)) {
        const QString path = insideLibrary(root, partial);
        if (!path.isEmpty() && QFileInfo(path).isFile())
            QFile::remove(path);
    }
    // Compares the paths as the journal holds them, so it must be given a move from the journal
    // and not one with absolute paths.
    auto copied = [&journal](const FileMove &move) {
        for (const FileMove &copy : std::as_const(journal.copies))
            if (copy.from == move.from && copy.to == move.to)
                return true;
        return false;
    };
    const int total = int(steps.size());
    int done = 0;
    QList<FileMove> restored;
    const QDir rootDir(root);
    // The caller's list may already hold entries, so only the growth from here on counts as this
    // undo's failures.
    const qsizetype failuresBefore = failures->size();
    for (qsizetype s = steps.size() - 1; s >= 0; --s) {
        ++done;
        // Exactly one of the two pointers is set. They point into the journal's lists, which must
        // not change while the loop runs.
        const FileExchange *exchange = steps.at(s).exchange ? &journal.exchanges.at(steps.at(s).index) : nullptr;
        const FileMove *move = exchange ? nullptr : &journal.moves.at(steps.at(s).index);
        const QString recordedFrom = exchange ? exchange->from : move->from;
        const QString recordedTo = exchange ? exchange->to : move->to;
        const QString previous = insideLibrary(root, recordedFrom);
        const QString placed = insideLibrary(root, recordedTo);
        if (placed.isEmpty() || previous.isEmpty()) {
            // A journal is a file anyone can edit: it never moves files from or to outside the library.
            failures->append({ placed.isEmpty() ? recordedTo : placed,
                tr("the recorded path %1 lies outside the library")
                    .arg(QDir::toNativeSeparators(placed.isEmpty() ? recordedTo : recordedFrom)) });
            if (progress)
                progress(done, total, recordedFrom);
            continue;
        }
        if (progress)
            progress(done, total, rootDir.relativeFilePath(previous));

        if (exchange) {
            // The files' identities tell whether the swap was made before the run ended.
            const quint64 atFrom = fileIdentity(previous);
            const quint64 atTo = fileIdentity(placed);
            // Three outcomes: the files stand swapped and are exchanged back; they stand as before
            // the run and the disk is left alone; or at least one is a different file, and neither
            // is touched.
            const bool swapped = atFrom == exchange->toFile && atTo == exchange->fromFile;
            if (!swapped && !(atFrom == exchange->fromFile && atTo == exchange->toFile)) {
                failures->append({ previous, tr("the files at %1 and %2 are not the ones the run swapped")
                                                 .arg(QDir::toNativeSeparators(previous), QDir::toNativeSeparators(placed)) });
                continue;
            }
            if (swapped) {
                if (const int code = exchangeFiles(previous, placed)) {
                    failures->append({ previous, errorText(code) });
                    continue;
                }
            }
            // An exchange concerns two comics, so it yields two moves in opposite directions. They
            // are added even when no swap was needed, since the rows may still name the other
            // places.
            restored.append({ exchange->otherComicId, previous, placed });
            restored.append({ exchange->comicId, placed, previous });
            continue;
        }
        // Both names being taken is not enough to delete one. The journal must also list this move
        // as a copy and the contents must match; otherwise the file at the new place is treated as
        // a normal move back.
        if (QFileInfo::exists(placed) && QFileInfo::exists(previous) && copied(*move) && sameContents(placed, previous)) {
            // A copy across file systems that took its name before the original was deleted:
            // the original is still in its place.
            if (!QFile::remove(placed)) {
                failures->append({ placed, tr("the copy could not be deleted") });
                continue;
            }
        } else if (QFileInfo::exists(placed) || !QFileInfo::exists(previous)) {
            // Also reached when neither place holds the file: moveFile then decides the outcome,
            // and the comic is not silently taken as already back. Only a file missing at the new
            // place and present at the old one skips the move.
            const QString folder = QFileInfo(previous).path();
            if (!QDir().mkpath(folder)) {
                failures->append({ placed, tr("the folder %1 could not be created").arg(QDir::toNativeSeparators(folder)) });
                continue;
            }
            QString moveError;
            if (!moveFile(placed, previous, &moveError)) {
                failures->append({ placed, moveError });
                continue;
            }
        }
        restored.append({ move->comicId, placed, previous });
    }

    // The earliest move of each comic tells where it was before the run.
    QList<FileMove> kept;
    // `restored` runs backwards in time, so a comic's last entry is its earliest move. If comic 7
    // went from a to t to b, the list holds b to t at index 0 and t to a at index 1; the later
    // insert wins and only t to a is kept. Had that second step failed, b to t would remain, which
    // is where the file then is.
    QHash<quint64, qsizetype> lastIndex;
    for (qsizetype i = 0; i < restored.size(); ++i)
        lastIndex.insert(restored.at(i).comicId, i);
    for (qsizetype i = 0; i < restored.size(); ++i)
        if (lastIndex.value(restored.at(i).comicId) == i)
            kept.append(restored.at(i));

    QStringList createdDirs;
    for (const QString &dir : std::as_const(journal.createdDirs)) {
        const QString path = insideLibrary(root, dir);
        if (!path.isEmpty())
            createdDirs.append(path);
    }
    const QStringList removedDirs = removeEmptyFolders(createdDirs);
    // Counted before the database update, so comics that turn out to have no row are reported
    // below but do not keep the journal alive.
    const qsizetype moveFailures = failures->size() - failuresBefore;

    // Folder rows can need restoring or removing even when no file was moved back.
    if (!kept.isEmpty() || !journal.removedFolders.isEmpty() || !journal.createdFolders.isEmpty()) {
        if (updatingLibrary)
            updatingLibrary();
        // Last created, first removed: a nested folder recorded after its parent is gone by the
        // time the parent is tested for being empty.
        QList<quint64> reversed(journal.createdFolders.crbegin(), journal.createdFolders.crend());
        QList<quint64> vanished;
        // The journal's removed rows are passed as rows to restore and its created ones as folders
        // to remove, the mirror image of the run. On failure the files are back but the journal
        // stays, so another undo can redo the database part.
        if (!updateLibraryDatabase(kept, removedDirs, root, QString(), journal.removedFolders, reversed, error, &vanished))
            return false;
        // The file is back; only its row is gone (removed from the library meanwhile).
        const QSet<quint64> gone(vanished.cbegin(), vanished.cend());
        for (const FileMove &move : std::as_const(kept))
            if (gone.contains(move.comicId))
                failures->append({ move.to, tr("the file was moved back, but the comic is no longer in the library") });
    }

    // The database has already followed the files that did move; the kept journal allows another
    // try at the rest.
    if (moveFailures > 0) {
        *error = tr("%n file(s) could not be moved back", int(moveFailures));
        return false;
    }
    QFile::remove(journalPath);
    return true;
}

}
