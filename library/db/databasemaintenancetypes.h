#ifndef DATABASEMAINTENANCETYPES_H
#define DATABASEMAINTENANCETYPES_H

#include <QString>

// Why a database backup is made. The reason text is part of the backup's file
// name and selects how many such backups are kept.
enum class BackupReason : int {
    AutoUpdate = 0,
    BeforeUpgrade = 1,
    BeforeRepair = 2,
    BeforeRestore = 3,
    Manual = 4,
};

// "auto-update", "before-upgrade", ...; empty for a value outside the enum.
QString backupReasonText(BackupReason reason);

// Outcome of replacing a library's live database by a backup.
struct DatabaseRestoreResult {
    enum Status : int {
        Restored = 0,
        InvalidBackup = 1,
        BackupTooNew = 2,
        CurrentDatabaseInvalid = 3,
        LockBusy = 4,
        Failed = 5,
        RollbackFailed = 6,
    };

    int status = Failed;
    QString message;
    QString version;
    QString lockHolder;
    bool lockHolderOnThisHost = false;
    bool upgraded = false;
};

// Outcome of repairing a damaged library database.
struct DatabaseSalvageResult {
    enum Status : int {
        AlreadyValid = 0,
        Reindexed = 1,
        Rebuilt = 2,
        LockBusy = 3,
        Failed = 4,
    };

    int status = Failed;
    QString message;
    QString damagedCopyPath;
    QString lockHolder;
    bool lockHolderOnThisHost = false;
};

// What the start-up status log reports about a library's database and metadata folder.
struct LibraryAccessStatus {
    bool databaseExists = false;
    bool canReadDatabase = false;
    bool canWriteDatabase = false;
    bool canWriteToDisk = false;
};

#endif
