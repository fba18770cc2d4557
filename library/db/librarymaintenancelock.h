#ifndef LIBRARYMAINTENANCELOCK_H
#define LIBRARYMAINTENANCELOCK_H

#include <QString>

class QLockFile;

// Cross-process exclusion of library maintenance: the two lock files
// "maintenance.lock" and "repair.lock" of a library's metadata folder, always
// taken in that order and never waited for. Destroying the object releases
// whatever it holds. One object per operation and thread; not thread-safe.
class LibraryMaintenanceLock
{
public:
    explicit LibraryMaintenanceLock(const QString &libraryPath);
    ~LibraryMaintenanceLock();

    LibraryMaintenanceLock(const LibraryMaintenanceLock &) = delete;
    LibraryMaintenanceLock &operator=(const LibraryMaintenanceLock &) = delete;

    // Takes both lock files, or none.
    [[nodiscard]] bool tryLock(bool removeStale);
    // Takes one lock file without waiting; on failure records the file and its holder.
    [[nodiscard]] bool tryLockFile(QLockFile *lock, bool removeStale);
    // Fills lockHolder and lockHolderOnThisHost from the lock file, when it can be read.
    void readLockHolder(QLockFile *lock);
    QString errorMessage() const;

    // Owned; the scanner and the repair take them one by one in this order.
    QLockFile *maintenanceLock = nullptr;
    QLockFile *repairLock = nullptr;

    // Details of the last lock that could not be taken.
    QString failedLockFile;
    QString lockHolder;
    bool lockHolderOnThisHost = false;
};

#endif
