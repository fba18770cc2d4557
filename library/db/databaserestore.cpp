// Restore of a backup over the live database, recovery of interrupted restores, salvage of
// damaged databases, clearing a library for re-creation and the access probe.
//
// A restore moves through durable stages recorded in a marker file next to the database, so
// that whatever moment a crash hits, the recovery finds either the previous database or the
// restored one and puts exactly one of them in place.

#include "databasemaintenancehooks.h"
#include "databasemaintenanceprivate.h"
#include "databasemanagement.h"
#include "librarymaintenancelock.h"
#include "zimbrellibraries.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

using namespace DatabaseMaintenance;

namespace {

// The defaults also describe a marker that cannot be opened or lacks a line: no original recorded,
// and an empty stage that never equals "installed".
struct MarkerContent {
    bool original = false;
    QString stage;
};

// Matches whole lines and ignores the ones it does not know. For example, "original=1" followed by
// "stage=prepared" gives original true and the stage "prepared", the six characters of "stage="
// being cut off.
MarkerContent readMarker(const QString &path)
{
    MarkerContent content;
    QFile marker(path);
    if (!marker.open(QIODevice::ReadOnly))
        return content;
    const QList<QByteArray> lines = marker.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line == "original=1")
            content.original = true;
        else if (line.startsWith("stage="))
            content.stage = QString::fromUtf8(line.mid(6));
    }
    return content;
}

// True as soon as one file of the set is there. A side file without its database therefore counts
// as a remainder, unlike the plain existence checks on the live path.
bool anyDatabaseFileExists(const QString &databaseFile)
{
    for (const QString &file : databaseFileSet(databaseFile))
        if (QFileInfo::exists(file))
            return true;
    return false;
}

// Call this only when the live path holds the database to keep, because the rollback copy is
// deleted. The marker goes last, so a crash in between leaves it for the next recovery, which
// repeats the cleanup.
void cleanUpRestoreFiles(const QString &live)
{
    DataBaseManagement::removeDatabaseFiles(stagedPath(live));
    DataBaseManagement::removeDatabaseFiles(rollbackPath(live));
    QFile::remove(markerPath(live));
}

// Puts the previous database back after a failed restore. Stops short of deleting the rollback
// copy or the marker when it could not be moved back, so the recovery can still find it.
void rollBackRestore(const QString &live, bool hadOriginal, DatabaseRestoreResult &result)
{
    // The live path can hold the installed copy or a part of it and has to be empty before the
    // move back. The message set by the caller is kept.
    if (!DataBaseManagement::removeDatabaseFiles(live)) {
        result.status = DatabaseRestoreResult::RollbackFailed;
        return;
    }
    // Without an original, clearing the live path is the whole rollback: the library is again
    // without a database, as before the restore.
    if (hadOriginal) {
        QString moveError;
        if (!DataBaseManagement::moveDatabaseFiles(rollbackPath(live), live, &moveError)) {
            result.status = DatabaseRestoreResult::RollbackFailed;
            result.message = moveError;
            return;
        }
    }
    // The old database is in place from here on. Leftover copies are still reported as
    // RollbackFailed, because recoverInterruptedRestore acts on such files when it finds them.
    if (!DataBaseManagement::removeDatabaseFiles(stagedPath(live))
        || !DataBaseManagement::removeDatabaseFiles(rollbackPath(live))) {
        result.status = DatabaseRestoreResult::RollbackFailed;
        result.message = QStringLiteral("The original database was restored, but restore cleanup failed");
        return;
    }
    // QFile::remove returns false for a missing file, so existence is tested first and an absent
    // marker is not taken for a failure.
    if (QFileInfo::exists(markerPath(live)) && !QFile::remove(markerPath(live))) {
        result.status = DatabaseRestoreResult::RollbackFailed;
        result.message = QStringLiteral("The original database was restored, but the restore marker could not be removed");
        return;
    }
    // Failed means the restore did not go through but the state before it is back, with the reason
    // still in the caller's message.
    result.status = DatabaseRestoreResult::Failed;
}

}

// Checks the backup, takes the lock, settles an older interrupted restore, stages a copy and then
// swaps it in. An existing live database is not moved before the staged copy has been validated.
// Failures up to that move only discard the new files, while later ones go through
// rollBackRestore. Returns that set just a message leave the status at the default of
// DatabaseRestoreResult.
DatabaseRestoreResult DataBaseManagement::restoreDatabase(const QString &libraryPath, const QString &backupFile,
                                                          bool allowInvalidCurrent, bool removeStaleLock)
{
    DatabaseRestoreResult result;
    const QString current = QString::fromLatin1(kCurrentVersion);

    QString backupVersion;
    // Done before the metadata folder is created or the lock is taken, so an unusable backup
    // changes nothing in the library.
    if (!validateDatabaseFile(backupFile, &result.message, &backupVersion)) {
        result.status = DatabaseRestoreResult::InvalidBackup;
        return result;
    }
    // Only a newer version is refused. An older backup is accepted here and upgraded once it is
    // installed.
    if (compareVersions(backupVersion, current) > 0) {
        result.status = DatabaseRestoreResult::BackupTooNew;
        result.message = newerVersionError(
                QStringLiteral("The backup database version %1 is newer than supported version %2"), backupVersion);
        return result;
    }

    if (!QFileInfo(libraryPath).isDir()) {
        result.message = QStringLiteral("Library folder does not exist: %1").arg(libraryPath);
        return result;
    }
    const QString metadataFolder = libraryDataFolderPath(libraryPath);
    if (!QDir().mkpath(metadataFolder)) {
        result.message = QStringLiteral("Unable to create library metadata folder: %1").arg(metadataFolder);
        return result;
    }

    // Lives until the function returns, so the lock also covers the upgrade and a rollback.
    LibraryMaintenanceLock lock(libraryPath);
    if (!lock.tryLock(removeStaleLock)) {
        result.status = lock.isBusy() ? DatabaseRestoreResult::LockBusy : DatabaseRestoreResult::Failed;
        result.message = lock.errorMessage();
        result.lockHolder = lock.lockHolder;
        result.lockHolderOnThisHost = lock.lockHolderOnThisHost;
        return result;
    }

    QString error;
    // An older restore must be settled first: its rollback copy may be the only previous database,
    // and the removals further down would delete it. The lock is already held, hence the true for
    // skipLock.
    if (!recoverInterruptedRestore(libraryPath, &error, true)) {
        result.message = error;
        return result;
    }

    const QString live = libraryDatabaseFilePath(libraryPath);
    const QString staged = stagedPath(live);
    const QString rollback = rollbackPath(live);
    const QString marker = markerPath(live);

    // Sampled after the recovery, which may itself have put a database back at the live path.
    const bool hadOriginal = QFileInfo::exists(live);
    if (hadOriginal) {
        QString liveVersion;
        // A valid database is replaced only after a backup of it succeeded. One that fails
        // validation gets no backup here and needs allowInvalidCurrent instead.
        if (validateDatabaseFile(live, nullptr, &liveVersion)) {
            if (!backupDatabase(libraryPath, BackupReason::BeforeRestore, &error, QString(), backupFile)) {
                result.message = error;
                return result;
            }
        } else if (!allowInvalidCurrent) {
            result.status = DatabaseRestoreResult::CurrentDatabaseInvalid;
            result.message = QStringLiteral("The current library database is invalid; confirmation is required before replacing it");
            return result;
        }
    }

    removeDatabaseFiles(staged);
    removeDatabaseFiles(rollback);
    QFile::remove(marker);
    // Side files left without their database would be taken as the installed copy's own: a
    // leftover journal would be played back into it.
    if (!hadOriginal)
        removeDatabaseFiles(live);
    // Copying first lets a failed or incomplete copy show up while the live database is still in
    // its place.
    if (!copyDatabaseFiles(backupFile, staged)) {
        removeDatabaseFiles(staged);
        result.message = QStringLiteral("Unable to stage backup: %1").arg(backupFile);
        return result;
    }

    QString stagedVersion;
    // The first check was on backupFile, this one is on the files that will be installed, which
    // may differ after an incomplete copy or a change in between. The version read here also
    // decides about the upgrade.
    if (!validateDatabaseFile(staged, &result.message, &stagedVersion)) {
        removeDatabaseFiles(staged);
        result.status = DatabaseRestoreResult::InvalidBackup;
        return result;
    }
    if (compareVersions(stagedVersion, current) > 0) {
        removeDatabaseFiles(staged);
        result.status = DatabaseRestoreResult::BackupTooNew;
        result.message = newerVersionError(
                QStringLiteral("The staged database version %1 is newer than supported version %2"), stagedVersion);
        return result;
    }

    // Has to be on disk before the first move, since a crash after that can leave the live path
    // empty. It records whether there is an original to bring back.
    if (!writeRestoreMarker(marker, hadOriginal, QStringLiteral("prepared"), &error)) {
        removeDatabaseFiles(staged);
        QFile::remove(marker);
        result.message = error;
        return result;
    }
    DatabaseMaintenanceHooks::reportRestoreStage(QStringLiteral("prepared"));

    if (hadOriginal) {
        // rollBackRestore must not be used for this failure: it begins by deleting the live files,
        // which can still be the original after a failed move.
        if (!moveDatabaseFiles(live, rollback, &error)) {
            removeDatabaseFiles(staged);
            QFile::remove(marker);
            result.message = error;
            return result;
        }
        // This stage is only reported to the hooks. The marker still says "prepared", and recovery
        // handles that moment through the rollback copy it finds.
        DatabaseMaintenanceHooks::reportRestoreStage(QStringLiteral("original-moved-aside"));
    }

    // Each failing step leaves its reason in error and ends in the one rollback below. The order
    // matters: "installed" may be written only after the staged files are in place, because
    // recovery takes it as leave to drop the rollback copy.
    const bool installed = [&] {
        if (!writeRestoreMarker(marker, hadOriginal, QStringLiteral("original-moved"), &error))
            return false;
        DatabaseMaintenanceHooks::reportRestoreStage(QStringLiteral("original-moved"));
        if (!moveDatabaseFiles(staged, live, &error))
            return false;
        DatabaseMaintenanceHooks::reportRestoreStage(QStringLiteral("staged-installed"));
        if (!writeRestoreMarker(marker, hadOriginal, QStringLiteral("installed"), &error))
            return false;
        DatabaseMaintenanceHooks::reportRestoreStage(QStringLiteral("installed"));
        return true;
    }();
    if (!installed) {
        result.message = error;
        rollBackRestore(live, hadOriginal, result);
        return result;
    }

    // A greater version was refused above, so anything not equal is older and needs the upgrade.
    // The rollback copy is kept until that has succeeded, so a failed upgrade can still go back to
    // the previous database.
    if (compareVersions(stagedVersion, current) == 0) {
        result.version = stagedVersion;
    } else if (updateToCurrentVersion(libraryPath, true, &error)) {
        result.upgraded = true;
        result.version = current;
    } else {
        result.message = QStringLiteral("Unable to upgrade the restored database");
        rollBackRestore(live, hadOriginal, result);
        return result;
    }
    DatabaseMaintenanceHooks::reportRestoreStage(QStringLiteral("upgraded"));

    // The marker goes before the rollback copy. If a crash follows, recovery finds a live database
    // without a marker and just deletes the leftover copies.
    QFile::remove(marker);
    syncFolder(metadataFolder);
    DatabaseMaintenanceHooks::reportRestoreStage(QStringLiteral("marker-removed"));
    removeDatabaseFiles(rollback);
    removeDatabaseFiles(staged);
    DatabaseMaintenanceHooks::reportRestoreStage(QStringLiteral("cleaned"));
    result.status = DatabaseRestoreResult::Restored;
    return result;
}

// Returns true when nothing is left to recover, which does not promise a database: with only a
// staged leftover, the result is true and the live path stays empty. With skipLock no lock is
// taken, as for restoreDatabase, which already holds it.
bool DataBaseManagement::recoverInterruptedRestore(const QString &libraryPath, QString *error, bool skipLock)
{
    const QString live = libraryDatabaseFilePath(libraryPath);
    const QString staged = stagedPath(live);
    const QString rollback = rollbackPath(live);
    const QString marker = markerPath(live);

    const bool markerExists = QFileInfo::exists(marker);
    const bool rollbackExists = anyDatabaseFileExists(rollback);
    // The usual case, with no remains of a restore, ends here before any lock is taken.
    if (!markerExists && !rollbackExists && !anyDatabaseFileExists(staged))
        return true;

    std::unique_ptr<LibraryMaintenanceLock> lock;
    if (!skipLock) {
        lock = std::make_unique<LibraryMaintenanceLock>(libraryPath);
        if (!lock->tryLock(false)) {
            if (error)
                *error = lock->errorMessage();
            return false;
        }
    }

    const bool liveExists = QFileInfo::exists(live);
    const auto setError = [error](const QString &text) {
        if (error)
            *error = text;
    };

    // The cases are tried in order: a rollback copy exists, a live database exists, only a staged
    // copy is left of a library that had an original, and finally nothing usable.
    if (markerExists) {
        const MarkerContent content = readMarker(marker);
        if (rollbackExists) {
            // Once the marker says "installed", the restored database is the one to keep; before
            // that, the previous one goes back, unless it was a damaged database the restore was
            // allowed to replace and the restored copy is already complete in its place.
            const bool keepRestored = liveExists
                    && (content.stage == QLatin1String("installed") || !validateDatabaseFile(rollback))
                    && validateDatabaseFile(live);
            // Even at "installed", a live file that fails validation, perhaps after a crash during
            // the upgrade, is dropped in favour of the rollback copy.
            if (keepRestored) {
                QLOG_INFO() << "Interrupted restore: keeping the installed database" << live;
                cleanUpRestoreFiles(live);
                return true;
            }
            QString moveError;
            if (!removeDatabaseFiles(live)) {
                setError(QStringLiteral("Unable to remove %1").arg(live));
                return false;
            }
            // Marker and remaining copies are cleaned up only after this move succeeded, so a
            // failure can be retried by the next recovery.
            if (!moveDatabaseFiles(rollback, live, &moveError)) {
                setError(moveError);
                return false;
            }
            QLOG_INFO() << "Interrupted restore: the previous database was put back" << live;
            cleanUpRestoreFiles(live);
            return true;
        }
        // Without a rollback copy the live file stays, valid or not. It can be an original that
        // was never moved, or a copy installed where there was none.
        if (liveExists) {
            // The warning is limited to libraries without an original, where the live file came
            // from the restore. Otherwise it may be an original that was damaged before.
            if (!content.original && !validateDatabaseFile(live)) {
                QLOG_WARN() << "Interrupted restore left an invalid database" << live;
            }
            cleanUpRestoreFiles(live);
            // Cleared so that old text is not mistaken for the note that the next branch returns
            // together with true.
            if (error)
                error->clear();
            return true;
        }
        // Without a recorded original the library had no database before the restore, so the
        // staged copy is discarded instead and the caller is told to retry.
        if (content.original && QFileInfo::exists(staged) && validateDatabaseFile(staged)) {
            // Neither the previous database nor its rollback copy is left: the validated staged
            // copy is the only database there is, so it becomes the live one.
            QString moveError;
            removeDatabaseFiles(live);    // side files without their database
            if (!moveDatabaseFiles(staged, live, &moveError)) {
                setError(moveError);
                return false;
            }
            cleanUpRestoreFiles(live);
            const QString done = QStringLiteral("Interrupted restore: the previous database was missing; the staged backup copy was installed as the library database");
            QLOG_WARN() << done << live;
            // Success with a message: the library has a database again, but not the one it had
            // before.
            setError(done);
            return true;
        }
        // Once these remains are gone, the next call finds nothing to recover and returns true, so
        // a new restore can start.
        removeDatabaseFiles(staged);
        QFile::remove(marker);
        setError(QStringLiteral("Interrupted restore did not install a database; retry the restore"));
        return false;
    }

    // Without a marker the live database wins. This is the state after restoreDatabase removed its
    // marker, and also the one while it is still staging.
    if (liveExists) {
        removeDatabaseFiles(staged);
        removeDatabaseFiles(rollback);
        return true;
    }
    // A staged copy without a marker may be half written and is never installed, whereas a
    // rollback copy was the live database once and is put back.
    removeDatabaseFiles(staged);
    if (rollbackExists) {
        QString moveError;
        removeDatabaseFiles(live);    // side files without their database
        if (!moveDatabaseFiles(rollback, live, &moveError)) {
            setError(moveError);
            return false;
        }
    }
    return true;
}

// Tries the smaller repair first: REINDEX in place, then a rebuild into a new file that
// restoreDatabase installs. The damaged files are copied before either, and the path of that copy
// stays in the result even when the repair fails.
DatabaseSalvageResult DataBaseManagement::salvageDatabase(const QString &libraryPath, bool removeStaleLock)
{
    DatabaseSalvageResult result;
    const QString live = libraryDatabaseFilePath(libraryPath);
    if (!QFileInfo::exists(live)) {
        result.message = QStringLiteral("Library database not found: %1").arg(live);
        return result;
    }
    if (validateDatabaseFile(live)) {
        result.status = DatabaseSalvageResult::AlreadyValid;
        return result;
    }

    auto lock = std::make_unique<LibraryMaintenanceLock>(libraryPath);
    if (!lock->tryLock(removeStaleLock)) {
        result.status = lock->isBusy() ? DatabaseSalvageResult::LockBusy : DatabaseSalvageResult::Failed;
        result.message = lock->errorMessage();
        result.lockHolder = lock->lockHolder;
        result.lockHolderOnThisHost = lock->lockHolderOnThisHost;
        return result;
    }

    result.damagedCopyPath = damagedCopyPath(libraryPath);
    QString error;
    // REINDEX writes to the live file, so there is no repair without this copy. The path is
    // cleared on failure so that the caller is not sent to an incomplete copy.
    if (!copyDatabaseFiles(live, result.damagedCopyPath, &error)) {
        result.damagedCopyPath.clear();
        result.message = error;
        return result;
    }

    {
        // Qt requires the QSqlDatabase and QSqlQuery objects of a connection to be gone before
        // removeDatabase, so they live in an inner block and only the name outlives it.
        QString connection;
        {
            QSqlDatabase db = loadDatabaseFromFile(live);
            connection = db.connectionName();
            if (db.isOpen()) {
                QSqlQuery reindex(db);
                // REINDEX rebuilds indexes from the table contents and so helps when only indexes
                // are damaged. Its failure is just logged, since the validation below decides.
                if (!reindex.exec(QStringLiteral("REINDEX"))) {
                    QLOG_INFO() << "REINDEX did not complete during salvage:" << reindex.lastError().text();
                }
            }
        }
        if (!connection.isEmpty())
            QSqlDatabase::removeDatabase(connection);
    }
    if (validateDatabaseFile(live)) {
        QLOG_INFO() << "Library database salvaged with REINDEX" << live;
        result.status = DatabaseSalvageResult::Reindexed;
        return result;
    }

    const QString salvage = salvagePath(live);
    removeDatabaseFiles(salvage);
    // The second step runs only if the first succeeded, so error holds the reason of the one that
    // failed.
    if (!vacuumInto(live, salvage, &error) || !validateDatabaseFile(salvage, &error)) {
        removeDatabaseFiles(salvage);
        result.message = QStringLiteral("The library database could not be repaired: %1").arg(error);
        QLOG_ERROR() << "Library database salvage failed" << live << error;
        return result;
    }

    // The restore takes the lock itself.
    lock.reset();
    // The true allows replacing the live database, which is known to be invalid here. The restore
    // also brings its marker, its rollback copy and the upgrade of an older version.
    const DatabaseRestoreResult restored = restoreDatabase(libraryPath, salvage, true, false);
    removeDatabaseFiles(salvage);
    if (restored.status != DatabaseRestoreResult::Restored) {
        result.message = restored.message;
        result.lockHolder = restored.lockHolder;
        result.lockHolderOnThisHost = restored.lockHolderOnThisHost;
        return result;
    }
    QLOG_INFO() << "Library database salvaged by rebuilding it" << live;
    result.status = DatabaseSalvageResult::Rebuilt;
    return result;
}

// An unfinished restore is settled first, and if that fails nothing is deleted. Success means that
// everything found here could be removed.
bool DataBaseManagement::prepareLibraryRecreation(const QString &libraryPath, QString *error)
{
    if (!recoverInterruptedRestore(libraryPath, error, true))
        return false;

    const QString live = libraryDatabaseFilePath(libraryPath);
    // In the lines below the removal stands before "&& ok", so each one is tried even after an
    // earlier failure. With the operands swapped, the first failure would skip the rest.
    bool ok = removeDatabaseFiles(live);
    ok = removeDatabaseFiles(stagedPath(live)) && ok;
    ok = removeDatabaseFiles(rollbackPath(live)) && ok;
    ok = removeDatabaseFiles(salvagePath(live)) && ok;
    if (QFileInfo::exists(markerPath(live)))
        ok = QFile::remove(markerPath(live)) && ok;
    QDir covers(libraryCoversFolderPath(libraryPath));
    if (covers.exists())
        ok = covers.removeRecursively() && ok;
    const QString idFile = ZimbrelLibraries::idFilePath(libraryPath);
    if (QFileInfo::exists(idFile))
        ok = QFile::remove(idFile) && ok;

    if (!ok) {
        if (error)
            *error = QStringLiteral("Unable to prepare library metadata for recreation: %1")
                             .arg(libraryDataFolderPath(libraryPath));
        return false;
    }
    return true;
}

// Finds out by trying instead of reading permissions. The flags are set independently, so a
// database can turn out readable but not writable. Without a live database the default status is
// returned.
LibraryAccessStatus DataBaseManagement::checkLibraryAccess(const QString &libraryPath)
{
    LibraryAccessStatus status;
    const QString live = libraryDatabaseFilePath(libraryPath);
    if (!QFileInfo::exists(live))
        return status;
    status.databaseExists = true;

    {
        QFile probe(libraryDataFolderPath(libraryPath) + QStringLiteral("/test"));
        status.canWriteToDisk = probe.open(QIODevice::WriteOnly);
        if (status.canWriteToDisk) {
            probe.close();
            probe.remove();
        }
    }

    QString connection;
    {
        QSqlDatabase db = loadDatabaseFromFile(live);
        connection = db.connectionName();
        if (db.isOpen()) {
            {
                // The block destroys this query before the transaction starts, leaving no open
                // SELECT on the connection.
                QSqlQuery read(db);
                // A db_info table without rows, or with an empty version, counts as not readable.
                status.canReadDatabase = read.exec(QStringLiteral("SELECT version FROM db_info")) && read.next()
                        && !read.value(0).toString().isEmpty();
            }
            if (db.transaction()) {
                bool created = false;
                {
                    QSqlQuery write(db);
                    created = write.exec(QStringLiteral("CREATE TABLE test_write (id INTEGER);"));
                }
                // SQLite includes CREATE TABLE in transactions, so the rollback removes the test
                // table again. Access counts as writable only if both the creation and the
                // rollback worked.
                const bool rolledBack = db.rollback();
                status.canWriteDatabase = created && rolledBack;
            }
        }
    }
    if (!connection.isEmpty())
        QSqlDatabase::removeDatabase(connection);
    return status;
}
