#include "librarymaintenancelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSysInfo>
#include <QUuid>

namespace {

// The reason the system gives for not making a file beside `lockFile`: the lock file itself
// does not tell it.
QString fileCreationError(const QString &lockFile)
{
    const QFileInfo info(lockFile);
    if (!info.dir().exists())
        return QStringLiteral("the folder %1 does not exist").arg(info.absolutePath());
    QFile probe(info.dir().filePath(QStringLiteral(".lock-probe-") + QUuid::createUuid().toString(QUuid::Id128)));
    const bool written = probe.open(QIODevice::WriteOnly) && probe.write(QByteArray(512, '\0')) == 512 && probe.flush();
    const QString error = probe.errorString();
    probe.close();
    probe.remove();
    return written ? QStringLiteral("unknown error") : error;
}

QLockFile *makeLock(const QString &libraryPath, const QString &name)
{
    const QString metadataFolder = QDir(libraryPath).filePath(QStringLiteral(".zimbrellibrary"));
    auto *lock = new QLockFile(metadataFolder + QLatin1Char('/') + name);
    // Only a dead holder makes a lock stale, never its age: maintenance runs can take hours.
    lock->setStaleLockTime(0);
    return lock;
}

}

LibraryMaintenanceLock::LibraryMaintenanceLock(const QString &libraryPath)
    : maintenanceLock(makeLock(libraryPath, QStringLiteral("maintenance.lock")))
    , repairLock(makeLock(libraryPath, QStringLiteral("repair.lock")))
{
}

LibraryMaintenanceLock::~LibraryMaintenanceLock()
{
    delete repairLock;
    delete maintenanceLock;
}

bool LibraryMaintenanceLock::tryLock(bool removeStale)
{
    failedLockFile.clear();
    lockHolder.clear();
    lockHolderOnThisHost = false;
    lockFileError.clear();

    if (!tryLockFile(maintenanceLock, removeStale))
        return false;
    if (!tryLockFile(repairLock, removeStale)) {
        maintenanceLock->unlock();
        return false;
    }
    return true;
}

bool LibraryMaintenanceLock::tryLockFile(QLockFile *lock, bool removeStale)
{
    if (lock->tryLock(0))
        return true;
    // The platform refuses the removal while a live holder keeps the file locked.
    if (lock->error() == QLockFile::LockFailedError && removeStale && lock->removeStaleLockFile() && lock->tryLock(0))
        return true;
    failedLockFile = lock->fileName();
    if (lock->error() != QLockFile::LockFailedError) {
        // Nobody holds it: the file could not be made, and there is no holder to tell about.
        lockFileError = fileCreationError(lock->fileName());
        return false;
    }
    readLockHolder(lock);
    return false;
}

void LibraryMaintenanceLock::readLockHolder(QLockFile *lock)
{
    qint64 pid = 0;
    QString hostName;
    QString appName;
    if (!lock->getLockInfo(&pid, &hostName, &appName))
        return;
    lockHolder = QStringLiteral("%1 (PID %2) on %3")
                         .arg(appName)
                         .arg(pid)
                         .arg(hostName.isEmpty() ? QStringLiteral("unknown host") : hostName);
    lockHolderOnThisHost = !hostName.isEmpty() && hostName == QSysInfo::machineHostName();
}

QString LibraryMaintenanceLock::errorMessage() const
{
    if (!lockFileError.isEmpty())
        return QStringLiteral("The library lock file %1 could not be created: %2").arg(failedLockFile, lockFileError);
    return QStringLiteral("Another maintenance operation is using this library (%1)%2")
            .arg(failedLockFile,
                 lockHolder.isEmpty() ? QString() : QStringLiteral(": ") + lockHolder);
}
