#ifndef LIBRARYDATABASEMAINTENANCECOORDINATOR_H
#define LIBRARYDATABASEMAINTENANCECOORDINATOR_H

#include "operationaskers.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;
class ZimbrelLibraries;

// Manual backup, restore from a backup and salvage of a library's database, and the offer of
// salvage or restore when the database was found damaged. The database work runs on one thread
// per operation; its result is read in the handler of the thread's finished signal, on the GUI
// thread, where the coordinator lives.
class LibraryDatabaseMaintenanceCoordinator : public QObject
{
    Q_OBJECT
public:
    LibraryDatabaseMaintenanceCoordinator(ZimbrelLibraries *libraries, QWidget *window,
                                          std::function<QString()> currentLibraryName);
    void setAskers(const OperationAskers &askers) { m_askers = askers.completed(); }

    void backupLibrary(const QString &libraryPath, const QString &caption);
    void restoreLibraryFromBackup(const QString &libraryName, const QString &libraryPath, const QString &caption);
    void offerDatabaseRecovery(const QString &libraryName, const QString &restoreCaption);

    // The name a manual backup of a database of `version` made now is proposed under.
    static QString manualBackupFileName(const QString &version);

signals:
    void backupAvailabilityChanged(bool available);
    void maintenanceStarted();
    void libraryReloadRequested(const QString &libraryName);
    void libraryUpdateRequested();
    void invalidDatabaseRestoreCancelled();
    void databaseUnavailableAfterRestore();
    void databaseSalvageFailed();

private:
    void startLibraryRestore(const QString &libraryName, const QString &libraryPath, const QString &backupPath,
                             const QString &caption, bool allowInvalidCurrent, bool removeStaleLock);
    void startDatabaseSalvage(const QString &libraryName, const QString &libraryPath, bool removeStaleLock);

    ZimbrelLibraries *libraries;
    QWidget *window;
    std::function<QString()> currentLibraryName;
    OperationAskers m_askers;
};

// The question put when a maintenance lock is held by another computer: it is probably in use
// there, so removing it is offered only with Cancel as the default.
QString foreignLockQuestion(const QString &lockHolder);

#endif
