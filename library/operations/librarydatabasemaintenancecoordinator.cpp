/*
 * Backs up, restores and repairs a library's database on worker threads, and talks to the user on
 * the GUI thread before and after. Each job copies its inputs and writes its outcome to a shared
 * result, which the handler reads once the thread has finished. When an outcome needs the user's
 * consent, the handler asks and starts the same job again with one more permission set. The window
 * follows through signals that ask it to reload, update or treat the database as unusable.
 * offerDatabaseRecovery leads into either the repair or the restore.
 */
#include "librarydatabasemaintenancecoordinator.h"

#include "databasemanagement.h"
#include "zimbrellibraries.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>

#include <memory>

namespace {


// Used by the save dialog of backups and the open dialog of restores, so a backup saved under this
// filter is also found under it.
const QString databaseFilter()
{
    return QCoreApplication::translate("LibraryWindow", "Zimbrel library database (*.zdb)");
}

// Written by the worker and read by the handler after it. It starts as a failure, and the error
// text is used only when success stays false.
struct BackupResult {
    bool success = false;
    QString error;
};

// A busy, window-modal progress dialog without a cancel button; its handler closes it with
// closeBusyDialog before anything else.
QPointer<QProgressDialog> busyDialog(QWidget *window, const QString &label)
{
    // Minimum and maximum both 0 make the bar show activity without progress, as the jobs report
    // none. The window owns the dialog, and the QPointer turns null if the window deletes it
    // first.
    auto *dialog = new QProgressDialog(label, QString(), 0, 0, window);
    dialog->setCancelButton(nullptr);
    dialog->setWindowModality(Qt::WindowModal);
    // Without this the dialog would wait some seconds before showing, and the window would take
    // input meanwhile.
    dialog->setMinimumDuration(0);
    return dialog;
}

// Gone at once, not later: a deferred deletion outlives the nested event loop of the box that
// follows, and the window-modal dialog (or its pending show) would sit above that box and take
// every click and key.
void closeBusyDialog(QPointer<QProgressDialog> &dialog)
{
    delete dialog.data();
    dialog.clear();
}

// Runs `work` on a thread of its own and `done` on the GUI thread once it has finished.
void runOnThread(QObject *context, std::function<void()> work, std::function<void()> done)
{
    // The thread emits finished after the work has returned, so the handler can read the result
    // without a lock. If the context is destroyed first the handler is dropped, but the work still
    // runs to its end and the thread deletes itself. The work must therefore own what it uses, and
    // must not touch the context.
    QThread *thread = QThread::create(std::move(work));
    QObject::connect(thread, &QThread::finished, context, std::move(done));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

}

// Shared by restore and repair, whose Yes starts the job again with removeStaleLock set. An empty
// holder gets a sentence of its own instead of a gap in the text.
QString foreignLockQuestion(const QString &lockHolder)
{
    const QString holder = lockHolder.isEmpty()
        ? QCoreApplication::translate("LibraryWindow", "The library maintenance lock is held on another computer, which is probably still using this "
             "library.")
        : QCoreApplication::translate("LibraryWindow", "The library maintenance lock is held by %1 on another computer, which is probably still using this "
             "library.")
              .arg(lockHolder);
    return holder + QStringLiteral("\n\n")
        + QCoreApplication::translate("LibraryWindow", "Remove the lock only if you are sure that nothing uses this library any more. Remove it and retry?");
}

// The window is the parent and the coordinator is the context of each job, so a job that ends
// after the window is gone calls no handler.
LibraryDatabaseMaintenanceCoordinator::LibraryDatabaseMaintenanceCoordinator(ZimbrelLibraries *libraries,
                                                                             QWidget *window,
                                                                             std::function<QString()> currentLibraryName)
    : QObject(window)
    , libraries(libraries)
    , window(window)
    , currentLibraryName(std::move(currentLibraryName))
    , m_askers(OperationAskers().completed())
{
}

// Year first and seconds last make the names sort by time, and the time has no colons, which some
// file systems refuse. An empty version gives a name ending in "-db-unknown-manual.zdb". Both
// values are filled in by one arg call, so a percent sign in the version is not taken for a
// placeholder.
QString LibraryDatabaseMaintenanceCoordinator::manualBackupFileName(const QString &version)
{
    return QStringLiteral("library-%1-db-%2-manual.zdb")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")),
             version.isEmpty() ? QStringLiteral("unknown") : version);
}

// Asks for the destination and copies the database there in the background. There is no busy
// dialog, so the window stays usable and the availability signal is what keeps a second backup
// from being started. An empty path or a cancelled dialog ends before that signal, so nothing has
// to be switched back.
void LibraryDatabaseMaintenanceCoordinator::backupLibrary(const QString &libraryPath, const QString &caption)
{
    if (libraryPath.isEmpty())
        return;
    const QString version = DataBaseManagement::readDatabaseVersion(libraryDatabaseFilePath(libraryPath));
    const QString proposed = QDir::home().filePath(manualBackupFileName(version));
    const QString destination = m_askers.files.saveFile(window, caption, proposed, databaseFilter());
    if (destination.isEmpty())
        return;

    auto result = std::make_shared<BackupResult>();
    emit backupAvailabilityChanged(false);
    // The worker gets copies and the shared result but not the coordinator, which may be gone
    // before the backup ends.
    runOnThread(
        this,
        [result, libraryPath, destination] {
            result->success = DataBaseManagement::backupDatabase(libraryPath, BackupReason::Manual, &result->error,
                                                                 destination);
        },
        [this, result, destination, caption] {
            // Sent first and for both outcomes, so the command does not stay disabled while the
            // message box is open or after a failure.
            emit backupAvailabilityChanged(true);
            if (result->success)
                m_askers.inform(window, caption, QCoreApplication::translate("LibraryWindow", "The library database backup was created at:\n%1").arg(destination));
            else
                m_askers.fail(window, caption, QCoreApplication::translate("LibraryWindow", "Unable to create the library database backup:\n%1").arg(result->error));
        });
}

void LibraryDatabaseMaintenanceCoordinator::restoreLibraryFromBackup(const QString &libraryName,
                                                                     const QString &libraryPath, const QString &caption)
{
    if (libraryPath.isEmpty())
        return;
    // The dialog opens in the library's own backups folder, but a file from elsewhere can be
    // chosen too.
    const QString backups = QDir(libraryDataFolderPath(libraryPath)).filePath(QStringLiteral("backups"));
    const QString backupPath = m_askers.files.openFile(window, caption, backups, databaseFilter());
    if (backupPath.isEmpty())
        return;
    // The database file is about to be replaced, so other programs should have let go of it.
    // Cancel is the default button, and only Yes goes on.
    const auto answer = m_askers.question(
        window, QMessageBox::Warning, caption,
        QCoreApplication::translate("LibraryWindow", "Close ZimbrelLibraryServer and any other Zimbrel application using this library before restoring. "
           "Continue?"),
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, {});
    if (answer == QMessageBox::Yes)
        startLibraryRestore(libraryName, libraryPath, backupPath, caption, false, false);
}

// Runs one attempt and calls itself again for each permission the user grants. For example, an
// attempt with false, false finds the current database invalid; after a Yes it runs with true,
// false and meets a lock on another computer; after a second Yes it runs with true, true.
// maintenanceStarted is emitted for each attempt, so listeners must bear getting it more than
// once.
void LibraryDatabaseMaintenanceCoordinator::startLibraryRestore(const QString &libraryName, const QString &libraryPath,
                                                                const QString &backupPath, const QString &caption,
                                                                bool allowInvalidCurrent, bool removeStaleLock)
{
    QPointer<QProgressDialog> progress = busyDialog(window, QCoreApplication::translate("LibraryWindow", "Restoring library database..."));
    emit maintenanceStarted();
    auto result = std::make_shared<DatabaseRestoreResult>();
    runOnThread(
        this,
        [result, libraryPath, backupPath, allowInvalidCurrent, removeStaleLock] {
            *result = DataBaseManagement::restoreDatabase(libraryPath, backupPath, allowInvalidCurrent, removeStaleLock);
        },
        [=, this]() mutable {
            closeBusyDialog(progress);
            const auto ask = [&](const QString &text) {
                return m_askers.question(window, QMessageBox::Warning, caption, text,
                                         QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, {})
                    == QMessageBox::Yes;
            };
            // Asked only while the permission is still off; the same status after consent goes on
            // to the error box and cannot loop. A No does not ask for a reload, since the database
            // left in place has just been found invalid.
            if (result->status == DatabaseRestoreResult::CurrentDatabaseInvalid && !allowInvalidCurrent) {
                if (ask(QCoreApplication::translate("LibraryWindow", "The current library database is invalid. Restore the selected backup anyway?")))
                    startLibraryRestore(libraryName, libraryPath, backupPath, caption, true, false);
                else
                    emit invalidDatabaseRestoreCancelled();
                return;
            }
            // Only a lock from another computer can be removed here. One held on this computer
            // belongs to work that may still be running, so it ends in the error box below. The
            // retry keeps allowInvalidCurrent, or the user would be asked the first question
            // again.
            if (result->status == DatabaseRestoreResult::LockBusy && !result->lockHolderOnThisHost) {
                if (ask(foreignLockQuestion(result->lockHolder)))
                    startLibraryRestore(libraryName, libraryPath, backupPath, caption, allowInvalidCurrent, true);
                else
                    emit libraryReloadRequested(libraryName);
                return;
            }
            // The reload is requested before the question, so the library is already shown from
            // the restored database when the user chooses to update it.
            if (result->status == DatabaseRestoreResult::Restored) {
                emit libraryReloadRequested(libraryName);
                const auto answer = m_askers.question(
                    window, QMessageBox::Question, caption,
                    QCoreApplication::translate("LibraryWindow", "The library database was restored successfully. Update the library now?"),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, {});
                if (answer == QMessageBox::Yes)
                    emit libraryUpdateRequested();
                return;
            }
            // What is left are the failures. After a failed rollback no reload is requested, and
            // databaseUnavailableAfterRestore is sent instead; after the others the library is
            // loaded again.
            QString text = result->message;
            if (result->status == DatabaseRestoreResult::RollbackFailed)
                text += QCoreApplication::translate("LibraryWindow", "\n\nRestart ZimbrelLibrary before attempting recovery again.");
            m_askers.fail(window, caption, text);
            if (result->status == DatabaseRestoreResult::RollbackFailed)
                emit databaseUnavailableAfterRestore();
            else
                emit libraryReloadRequested(libraryName);
        });
}

// Lets the user choose between repair and restore. The path is looked up by name, and if it is
// empty both branches return at once without doing anything.
void LibraryDatabaseMaintenanceCoordinator::offerDatabaseRecovery(const QString &libraryName,
                                                                  const QString &restoreCaption)
{
    const QString libraryPath = libraries->getPath(libraryName);
    const int choice = m_askers.customQuestion(
        window, QMessageBox::Warning, QCoreApplication::translate("LibraryWindow", "Library database damaged"),
        QCoreApplication::translate("LibraryWindow", "The database of library '%1' is damaged, so normal updates, maintenance, and backups are unavailable. "
           "Zimbrel can attempt to repair the database. Some damaged data may not be recoverable. Existing backups "
           "will not be changed.")
            .arg(libraryName),
        {{QCoreApplication::translate("LibraryWindow", "Attempt repair"), QMessageBox::AcceptRole},
         {QCoreApplication::translate("LibraryWindow", "Restore a backup..."), QMessageBox::ActionRole},
         {QString(), QMessageBox::RejectRole, QMessageBox::Cancel}});
    // The answer is the button's position in the list above, so the order there and the numbers
    // here must change together. Any other answer, such as Cancel, leaves the database untouched.
    if (choice == 0)
        startDatabaseSalvage(libraryName, libraryPath, false);
    else if (choice == 1)
        restoreLibraryFromBackup(libraryName, libraryPath, restoreCaption);
}

// Runs one repair attempt and reports how it ended. Called with removeStaleLock false at first,
// and with true only after the user agreed to drop a lock held on another computer. Unlike a
// restore, it does not emit maintenanceStarted.
void LibraryDatabaseMaintenanceCoordinator::startDatabaseSalvage(const QString &libraryName,
                                                                 const QString &libraryPath, bool removeStaleLock)
{
    if (libraryPath.isEmpty())
        return;
    QPointer<QProgressDialog> progress = busyDialog(window, QCoreApplication::translate("LibraryWindow", "Repairing library database..."));
    auto result = std::make_shared<DatabaseSalvageResult>();
    runOnThread(
        this, [result, libraryPath, removeStaleLock] { *result = DataBaseManagement::salvageDatabase(libraryPath, removeStaleLock); },
        [=, this]() mutable {
            closeBusyDialog(progress);
            const QString repairTitle = QCoreApplication::translate("LibraryWindow", "Library database repair");
            switch (result->status) {
            case DatabaseSalvageResult::LockBusy:
                // As in a restore, only a foreign lock may be removed. A No ends without a reload
                // or a message, and a lock on this computer gives the advice to try again later.
                if (!result->lockHolderOnThisHost) {
                    if (m_askers.question(window, QMessageBox::Warning, repairTitle, foreignLockQuestion(result->lockHolder),
                                          QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel, {})
                        == QMessageBox::Yes)
                        startDatabaseSalvage(libraryName, libraryPath, true);
                } else {
                    m_askers.warn(window, repairTitle,
                                  QCoreApplication::translate("LibraryWindow", "Another maintenance operation is currently using this library. Try again after "
                                     "it finishes."));
                }
                return;
            // For this and the next two outcomes the database is usable, so the reload is
            // requested before the box opens and does not wait for the user.
            case DatabaseSalvageResult::AlreadyValid:
                emit libraryReloadRequested(libraryName);
                m_askers.inform(window, repairTitle, QCoreApplication::translate("LibraryWindow", "The library database is already valid."));
                return;
            // Only the indexes were rebuilt here, so no update is offered; the box just tells
            // where the damaged file was kept.
            case DatabaseSalvageResult::Reindexed:
                emit libraryReloadRequested(libraryName);
                m_askers.inform(window, QCoreApplication::translate("LibraryWindow", "Library database repaired"),
                                QCoreApplication::translate("LibraryWindow", "The library database was repaired by rebuilding its indexes. The damaged original "
                                   "was preserved at:\n%1")
                                    .arg(result->damagedCopyPath));
                return;
            // A rebuild ends with the offer to update the library. The reload request goes out
            // first, so the update that may follow comes after it.
            case DatabaseSalvageResult::Rebuilt:
                emit libraryReloadRequested(libraryName);
                if (m_askers.question(window, QMessageBox::Question, QCoreApplication::translate("LibraryWindow", "Library database rebuilt"),
                                      QCoreApplication::translate("LibraryWindow", "The library database was rebuilt successfully. The damaged original was "
                                         "preserved at:\n%1\n\nUpdate the library now?")
                                          .arg(result->damagedCopyPath),
                                      QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes, {})
                    == QMessageBox::Yes)
                    emit libraryUpdateRequested();
                return;
            // Takes every status without a case of its own. The damaged copy is mentioned only if
            // its path is known, as a repair can fail before making one.
            default: {
                const QString suffix = result->damagedCopyPath.isEmpty()
                    ? QString()
                    : QCoreApplication::translate("LibraryWindow", "\n\nThe damaged original was preserved at:\n%1").arg(result->damagedCopyPath);
                // One arg call fills both places at once, so a "%2" inside the error message is
                // not replaced by the suffix.
                m_askers.fail(window, QCoreApplication::translate("LibraryWindow", "Library database repair failed"),
                              QCoreApplication::translate("LibraryWindow", "The library database could not be repaired:\n%1%2\n\nYou can restore a backup from "
                                 "the Library menu or recreate the library.")
                                  .arg(result->message, suffix));
                // Sent after the box is closed, so listeners act once the user has read why the
                // repair failed. No reload is requested on this path.
                emit databaseSalvageFailed();
                return;
            }
            }
        });
}
