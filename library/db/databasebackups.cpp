// Validation of database files, VACUUM INTO copies, managed backups and their pruning.

#include "databasemaintenancehooks.h"
#include "databasemaintenanceprivate.h"
#include "databasemanagement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QVariant>

using namespace DatabaseMaintenance;

// The text ends a managed backup's file name and is also the filter by which managedBackups()
// finds it again, so changing a text here leaves existing files under the old one neither listed
// nor pruned.
QString backupReasonText(BackupReason reason)
{
    switch (reason) {
    case BackupReason::AutoUpdate:
        return QStringLiteral("auto-update");
    case BackupReason::BeforeUpgrade:
        return QStringLiteral("before-upgrade");
    case BackupReason::BeforeRepair:
        return QStringLiteral("before-repair");
    case BackupReason::BeforeRestore:
        return QStringLiteral("before-restore");
    case BackupReason::Manual:
        return QStringLiteral("manual");
    }
    return QString();
}

namespace {

// The local time stamped in a managed backup's name; invalid when the name carries none.
QDateTime backupStamp(const QFileInfo &backup)
{
    // Skips the eight characters of "library-" and takes the next fifteen. completeBaseName() cuts
    // only the last suffix, so dots in the version part of the name do no harm.
    const QString stamp = backup.completeBaseName().mid(8, 15);
    return QDateTime::fromString(stamp, backupTimestampFormat());
}

// Working copies of managed backups left by a process that died while copying. Only old ones go:
// a young one may belong to a backup still being written.
void removeStaleWorkingFiles(const QString &backupsFolder)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The pattern matches the names backupDatabase() gets by adding ".XXXXXX.tmp" to a managed
    // target; the two must change together.
    const QFileInfoList leftovers = QDir(backupsFolder).entryInfoList({ QStringLiteral("library-*.zdb.*.tmp") },
                                                                      QDir::Files | QDir::Hidden);
    for (const QFileInfo &leftover : leftovers) {
        // At 3599 seconds a file still stays, at 3600 it goes. A modification time in the future
        // gives a negative age and also stays.
        if (leftover.lastModified().secsTo(now) < 3600)
            continue;
        QLOG_INFO() << "Removing an unfinished database backup" << leftover.absoluteFilePath();
        QFile::remove(leftover.absoluteFilePath());
    }
}

bool samePath(const QString &a, const QString &b)
{
    const QFileInfo infoA(a);
    const QFileInfo infoB(b);
    if (infoA.absoluteFilePath() == infoB.absoluteFilePath())
        return true;
    // Canonical paths see through symbolic links but are empty for a file that does not exist.
    // Without the empty check, two different missing files would compare as equal.
    const QString canonicalA = infoA.canonicalFilePath();
    return !canonicalA.isEmpty() && canonicalA == infoB.canonicalFilePath();
}

}

// Valid means that db_info yields a version and quick_check reports "ok". Each out pointer may be
// null: error is written only on failure, version only on success, and busy on every return, so
// that a caller can tell a held file from a damaged one.
bool DataBaseManagement::validateDatabaseFile(const QString &databaseFilePath, QString *error,
                                              QString *version, bool *busy)
{
    // The name outlives the block below because removeDatabase() may run only after the
    // QSqlDatabase and its queries are destroyed; otherwise Qt warns that the connection is still
    // in use.
    QString connection;
    bool valid = false;
    bool locked = false;
    // SQLITE_BUSY and SQLITE_LOCKED: another connection holds the file, which says nothing of
    // its state.
    const auto heldElsewhere = [](const QSqlQuery &query) {
        const QString code = query.lastError().nativeErrorCode();
        return code == QLatin1String("5") || code == QLatin1String("6");
    };
    {
        QSqlDatabase db = loadDatabaseFromFile(databaseFilePath);
        connection = db.connectionName();
        if (!db.isOpen()) {
            if (error)
                *error = QStringLiteral("Unable to open database: %1").arg(databaseFilePath);
        } else {
            QString foundVersion;
            bool hasVersion = false;
            {
                QSqlQuery query(db);
                // A missing table and a table without rows both count as having no version, and
                // the file then fails validation.
                if (query.exec(QStringLiteral("SELECT version FROM db_info")) && query.next()) {
                    hasVersion = true;
                    foundVersion = query.value(0).toString();
                } else {
                    locked = heldElsewhere(query);
                }
            }
            bool checked = false;
            if (hasVersion) {
                QSqlQuery check(db);
                // A sound file gives the single row "ok", while a damaged one lists its problems
                // instead, so reading the first row is enough.
                checked = check.exec(QStringLiteral("PRAGMA quick_check")) && check.next()
                        && check.value(0).toString() == QLatin1String("ok");
                locked = !checked && heldElsewhere(check);
            }
            valid = hasVersion && checked;
            if (valid && version)
                *version = foundVersion;
            if (!valid && error)
                *error = locked ? QStringLiteral("The library database is in use by another program: %1").arg(databaseFilePath)
                                : QStringLiteral("Database validation failed: %1").arg(databaseFilePath);
        }
    }
    if (!connection.isEmpty())
        QSqlDatabase::removeDatabase(connection);
    if (busy)
        *busy = locked;
    return valid;
}

bool DataBaseManagement::isLibraryDatabaseValid(const QString &libraryPath)
{
    return validateDatabaseFile(libraryDatabaseFilePath(libraryPath));
}

// SQLite reads the source through a connection, so committed changes still in a write-ahead log
// reach the copy too, which copying the main file alone would miss. The result is one
// self-contained file.
bool DataBaseManagement::vacuumInto(const QString &sourceFile, const QString &destinationFile,
                                    QString *error)
{
    QString connection;
    bool ok = false;
    {
        QSqlDatabase db = loadDatabaseFromFile(sourceFile);
        connection = db.connectionName();
        if (!db.isOpen()) {
            if (error)
                *error = QStringLiteral("Unable to open database: %1").arg(sourceFile);
        } else {
            // The destination is bound, not spliced into the statement, so no file name can
            // change what the statement does.
            QSqlQuery query(db);
            ok = query.prepare(QStringLiteral("VACUUM main INTO ?"));
            if (ok) {
                query.addBindValue(QDir::toNativeSeparators(destinationFile));
                ok = query.exec();
            }
            if (!ok && error)
                *error = query.lastError().text();
        }
    }
    if (!connection.isEmpty())
        QSqlDatabase::removeDatabase(connection);
    // The copy only counts once it is on disk.
    if (ok && !syncFile(destinationFile, error))
        ok = false;
    return ok;
}

// Reversed name order puts the newest first as long as the timestamp format sorts as text, because
// the stamp follows the fixed prefix. pruneBackups() and backupDatabase() both depend on this
// order. The wildcards also accept names without a readable stamp.
QFileInfoList DataBaseManagement::managedBackups(const QString &backupsFolder, const QString &reasonText)
{
    const QDir folder(backupsFolder);
    return folder.entryInfoList({ QStringLiteral("library-*-*-%1.zdb").arg(reasonText) },
                                QDir::Files, QDir::Name | QDir::Reversed);
}

// Only backups with the given reason are looked at, so many manual backups cannot push out an
// automatic one. The files to keep are collected first, and the listed files outside that set are
// then deleted.
void DataBaseManagement::pruneBackups(const QString &backupsFolder, BackupReason reason,
                                      const QString &justMadeBackup, const QString &protectedFile)
{
    const QFileInfoList backups = managedBackups(backupsFolder, backupReasonText(reason));
    // These two paths stay whatever the rules below decide. The set holds absolute paths, the same
    // form in which the listed files are looked up.
    QSet<QString> keep { QFileInfo(justMadeBackup).absoluteFilePath() };
    if (!protectedFile.isEmpty())
        keep << QFileInfo(protectedFile).absoluteFilePath();

    if (reason == BackupReason::AutoUpdate) {
        const QDate today = DatabaseMaintenanceHooks::now().date();
        QSet<QString> monthsSeen;
        for (const QFileInfo &backup : backups) {
            const QDateTime stamp = backupStamp(backup);
            if (!stamp.isValid())
                continue;
            const qint64 days = stamp.date().daysTo(today);
            // With today at 31 March, a backup of 18 March is 13 days old and stays without being
            // validated; one of 17 March is 14 days old and falls under the monthly rule. From 380
            // days on, nothing here keeps it.
            if (days < 14) {
                keep << backup.absoluteFilePath();
            } else if (days < 380) {
                // A broken file must not hold the month's place of a valid backup.
                const QString month = stamp.toString(QStringLiteral("yyyy-MM"));
                // As the list runs from new to old, the newest valid file of a month takes its
                // place. The month is tested first to spare a full check of files that could not
                // be kept anyway. The branch for recent files marks no month, so a month cut by
                // the 14-day limit can still keep one older file.
                if (!monthsSeen.contains(month) && validateDatabaseFile(backup.absoluteFilePath())) {
                    monthsSeen << month;
                    keep << backup.absoluteFilePath();
                }
            }
        }
    } else {
        const int newest = reason == BackupReason::Manual ? 10 : 3;
        int kept = 0;
        // Only valid files use up the quota. With a quota of 3 and the files A valid, B broken, C
        // valid and D valid, the loop keeps A, C and D, and B is deleted below unless it was
        // already in the set. The new backup is in the list as well and counts.
        for (int i = 0; i < backups.size() && kept < newest; ++i) {
            if (validateDatabaseFile(backups[i].absoluteFilePath())) {
                keep << backups[i].absoluteFilePath();
                ++kept;
            }
        }
    }

    for (const QFileInfo &backup : backups) {
        if (keep.contains(backup.absoluteFilePath()))
            continue;
        QLOG_INFO() << "Removing old database backup" << backup.absoluteFilePath();
        QFile::remove(backup.absoluteFilePath());
    }
}

// An empty destinationFile asks for a managed backup, which is named here, never overwrites a file
// and is followed by pruning. A given destination is replaced if it exists, and nothing is pruned.
// True can also mean that a recent automatic backup made a new one unnecessary.
bool DataBaseManagement::backupDatabase(const QString &libraryPath, BackupReason reason, QString *error,
                                        const QString &destinationFile, const QString &protectedFile)
{
    const QString source = libraryDatabaseFilePath(libraryPath);
    const QString backupsFolder = libraryDataFolderPath(libraryPath) + QStringLiteral("/backups");
    const bool managed = destinationFile.isEmpty();

    if (managed && !QDir().mkpath(backupsFolder)) {
        if (error)
            *error = QStringLiteral("Unable to create backup directory: %1").arg(backupsFolder);
        return false;
    }

    const QDateTime now = DatabaseMaintenanceHooks::now();
    if (managed && (reason == BackupReason::AutoUpdate || reason == BackupReason::BeforeRepair)) {
        // Both reasons are measured against automatic backups. One that is 5 hours old, 18000
        // seconds, is recent enough to skip an automatic backup but not the one before a repair.
        const qint64 recentSeconds = reason == BackupReason::AutoUpdate ? 86400 : 3600;
        const QFileInfoList autoBackups = managedBackups(backupsFolder, backupReasonText(BackupReason::AutoUpdate));
        for (const QFileInfo &backup : autoBackups) {
            const QDateTime stamp = backupStamp(backup);
            if (!stamp.isValid())
                continue;
            // A broken file under a backup name (an older program killed while copying, a damaged
            // disk) is no backup: it must not stop the next one from being made.
            if (!validateDatabaseFile(backup.absoluteFilePath())) {
                QLOG_WARN() << "Ignoring an invalid database backup" << backup.absoluteFilePath();
                continue;
            }
            if (stamp.secsTo(now) < recentSeconds) {
                QLOG_INFO() << "Skipping database backup: a recent automatic backup exists"
                            << backup.absoluteFilePath();
                return true;
            }
            // The newest valid backup is already too old, and the ones after it in the list are
            // older still.
            break;
        }
    }

    QString version;
    if (!validateDatabaseFile(source, error, &version)) {
        QLOG_ERROR() << "Database backup blocked: source database is invalid" << source;
        return false;
    }

    // Passing the three values in one arg() call replaces the markers together, so a percent sign
    // in the version is not taken for another marker.
    const QString target = managed
            ? backupsFolder + QLatin1Char('/')
                    + QStringLiteral("library-%1-db-%2-%3.zdb")
                              .arg(now.toString(backupTimestampFormat()), version, backupReasonText(reason))
            : QDir::cleanPath(destinationFile);

    // Without this check, a destination that is the live database, even through a symbolic link,
    // could be replaced by its own copy while in use.
    if (samePath(target, source)) {
        if (error)
            *error = QStringLiteral("The backup destination cannot be the live library database");
        return false;
    }

    if (managed) {
        removeStaleWorkingFiles(backupsFolder);
        // This early test spares a useless copy; renameNoReplace() below still decides if a file
        // appears in the meantime.
        if (QFileInfo::exists(target)) {
            if (error)
                *error = QStringLiteral("Backup file already exists: %1").arg(target);
            return false;
        }
    }

    // Every backup is copied under a working name and only renamed once it is complete, on disk
    // and valid, so a process killed while copying never leaves a broken file under a backup name.
    QString working;
    {
        // The working file lies beside the target, so the final rename stays within one folder.
        QTemporaryFile temporary(target + QStringLiteral(".XXXXXX.tmp"));
        temporary.setAutoRemove(false);
        if (!temporary.open()) {
            if (error)
                *error = temporary.errorString();
            return false;
        }
        working = temporary.fileName();
        temporary.close();
        // The temporary file only served to find an unused name. VACUUM INTO creates the file
        // itself, and as the name is free again from here on, it is tested once more below.
        QFile::remove(working);
    }

    if (QFileInfo::exists(working)) {
        if (error)
            *error = QStringLiteral("Backup file already exists: %1").arg(working);
        return false;
    }

    QString copyError;
    if (!vacuumInto(source, working, &copyError)
        || !validateDatabaseFile(working, &copyError)) {
        QFile::remove(working);
        if (error)
            *error = copyError;
        QLOG_ERROR() << "Database backup failed" << working << copyError;
        return false;
    }

    if (managed) {
        QString renameError;
        if (!renameNoReplace(working, target, &renameError)) {
            QFile::remove(working);
            if (error)
                *error = QFileInfo::exists(target) ? QStringLiteral("Backup file already exists: %1").arg(target)
                                                   : renameError;
            QLOG_ERROR() << "Database backup failed" << target << renameError;
            return false;
        }
    } else {
        QString replaceError;
        // An existing file at the destination stays whole until this step, so a failed copy or
        // validation does not cost the user the earlier backup.
        if (!replaceFileDurably(working, target, &replaceError)) {
            if (error)
                *error = QStringLiteral("Unable to replace destination file: %1").arg(target);
            QFile::remove(working);
            QLOG_ERROR() << "Database backup replacement failed" << target << replaceError;
            return false;
        }
    }

    QLOG_INFO() << "Database backup created" << target;
    // Pruning waits until the new backup stands under its final name, so a failed attempt deletes
    // no older backup.
    if (managed)
        pruneBackups(backupsFolder, reason, target, protectedFile);
    return true;
}
