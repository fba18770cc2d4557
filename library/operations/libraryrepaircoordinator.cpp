/*
 * Runs one repair at a time on a worker thread and turns its outcome into boxes for the user. A
 * repair starts by remembering the library's name, path and box title; these stay in use for the
 * lock retry and the failure report, whichever library is current by then. When the thread
 * finishes, its result fields decide between the lock messages, the summary and silence, while a
 * failure arrives through a signal of its own.
 */
#include "libraryrepaircoordinator.h"

#include "comicinforepairer.h"
#include "databasemanagement.h"
#include "zimbrellibraries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

LibraryRepairCoordinator::LibraryRepairCoordinator(QSettings *settings, ZimbrelLibraries *libraries, QWidget *window,
                                                   std::function<QString()> currentLibraryName)
    : QObject(window)
    , libraries(libraries)
    , window(window)
    , currentLibraryName(std::move(currentLibraryName))
    , repairer(new Zimbrel::ComicInfoRepairer(settings))
    , m_askers(OperationAskers().completed())
{
    // The repairer is created without a parent, so this call ties its lifetime to the coordinator.
    // The destructor stops the thread first, because a QThread must not be destroyed while it is
    // running.
    repairer->setParent(this);
    connect(repairer, &QThread::finished, this, &LibraryRepairCoordinator::repairEnded);
    connect(repairer, &Zimbrel::ComicInfoRepairer::comicProcessed, this, &LibraryRepairCoordinator::comicProcessed);
    connect(repairer, &Zimbrel::ComicInfoRepairer::failed, this, &LibraryRepairCoordinator::repairFailed);
}

LibraryRepairCoordinator::~LibraryRepairCoordinator()
{
    stop();
}

bool LibraryRepairCoordinator::isRunning() const
{
    return repairer->isRunning();
}

void LibraryRepairCoordinator::repairCurrentLibrary(const QString &actionText)
{
    if (repairer->isRunning())
        return;
    // Read only after the running check, so a second click cannot replace the name, path and title
    // that the repair under way will still need.
    libraryName = currentLibraryName();
    libraryPath = libraries->getPath(libraryName);
    boxTitle = actionText;
    startRepair(false);
}

void LibraryRepairCoordinator::startRepair(bool removeStaleLock)
{
    // Leaves before repairStarted is emitted, so a library without a path never puts the window
    // into a repair state that no repairFinished would end.
    if (libraryPath.isEmpty())
        return;
    emit repairStarted();
    repairer->repair(libraryPath, QDir(libraryPath).filePath(QStringLiteral(".zimbrellibrary")), removeStaleLock);
}

void LibraryRepairCoordinator::stop()
{
    if (!repairer->isRunning())
        return;
    repairer->stop();
    // Blocks the calling thread until the worker has ended.
    repairer->wait();
}

void LibraryRepairCoordinator::repairEnded()
{
    // Copied before repairFinished goes out, so the boxes below do not depend on what the
    // connected slots do with the repairer.
    const int repaired = repairer->repairedCount;
    const int failed = repairer->failedCount;
    const int missing = repairer->missingCount;
    const bool stopped = repairer->stopped;
    const QString error = repairer->errorText;
    const QStringList failedComics = repairer->failedPaths;
    const bool lockBusy = repairer->lockBusy;
    const bool lockHere = repairer->lockHolderOnThisHost;
    const QString lockHolder = repairer->lockHolder;
    emit repairFinished();

    if (lockBusy && lockHere) {
        m_askers.inform(window, boxTitle,
                        QCoreApplication::translate("LibraryWindow", "A repair of this library is already running (%1). Wait for it to finish.").arg(lockHolder));
        return;
    }
    // The holder is unknown or not on this computer, so only the user can tell whether it is still
    // at work. No is the default button; Yes repeats the repair on the remembered path with the
    // lock removal allowed.
    if (lockBusy) {
        const QString text = (lockHolder.isEmpty() ? QCoreApplication::translate("LibraryWindow", "The library is locked by a repair that did not finish.")
                                                   : QCoreApplication::translate("LibraryWindow", "The library is locked by a repair started by %1.").arg(lockHolder))
            + QStringLiteral("\n\n")
            + QCoreApplication::translate("LibraryWindow", "If you are sure that no other repair is running, the lock can be removed. Remove the lock and "
                 "continue?");
        if (m_askers.question(window, QMessageBox::Question, boxTitle, text, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No, {})
            == QMessageBox::Yes)
            startRepair(true);
        return;
    }
    // A stopped repair ends without a summary, and one with an error text leaves the message to
    // repairFailed.
    if (!stopped && error.isEmpty()) {
        m_askers.inform(window, boxTitle,
                        QCoreApplication::translate("LibraryWindow", "Repaired: %1\nFailed: %2\nMissing files: %3").arg(repaired).arg(failed).arg(missing),
                        failedComics.join(QLatin1Char('\n')));
    }
}

void LibraryRepairCoordinator::repairFailed(const QString &error)
{
    if (!libraryPath.isEmpty()) {
        const QString database = libraryDatabaseFilePath(libraryPath);
        // Tells two failed validations apart: with busy false the recovery offer replaces the
        // error box, with busy true the plain error is shown. A database file that does not exist
        // also gets the plain error.
        bool busy = false;
        // Held by another program is not damaged.
        if (QFileInfo::exists(database) && !DataBaseManagement::validateDatabaseFile(database, nullptr, nullptr, &busy)
            && !busy) {
            emit databaseRecoveryRequested(libraryName);
            return;
        }
    }
    m_askers.fail(window, boxTitle, error);
}
