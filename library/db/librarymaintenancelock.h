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
    // Why the last lock could not be taken: held by another operation, or (with `lockFileError`
    // set) the lock file could not be made at all.
    QString errorMessage() const;
    // The last failure was a lock held by someone else, not a file that could not be made.
    bool isBusy() const { return !failedLockFile.isEmpty() && lockFileError.isEmpty(); }

    // Owned; the scanner and the repair take them one by one in this order.
    QLockFile *maintenanceLock = nullptr;
    QLockFile *repairLock = nullptr;

    // Details of the last lock that could not be taken.
    QString failedLockFile;
    QString lockHolder;
    bool lockHolderOnThisHost = false;
    // Why the lock file could not be made (a full or read-only disk, no permission); empty when
    // the lock was held by someone else.
    QString lockFileError;
};

#endif
