#include "librarymaintenancelock.h"

#include <QDir>
#include <QLockFile>
#include <QSysInfo>

namespace {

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
    if (removeStale && lock->removeStaleLockFile() && lock->tryLock(0))
        return true;
    readLockHolder(lock);
    failedLockFile = lock->fileName();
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
    return QStringLiteral("Another maintenance operation is using this library (%1)%2")
            .arg(failedLockFile,
                 lockHolder.isEmpty() ? QString() : QStringLiteral(": ") + lockHolder);
}
