#ifndef LIBRARYREPAIRCOORDINATOR_H
#define LIBRARYREPAIRCOORDINATOR_H

#include "operationaskers.h"

#include <QObject>
#include <QString>

#include <functional>

class QSettings;
class QWidget;
class ZimbrelLibraries;

namespace Zimbrel {
class ComicInfoRepairer;
}

// Repairs the current library's comic information and covers on the repairer's thread, relays
// its progress, and afterwards shows the summary, the lock questions or the failure; a failure
// that comes from a damaged database is handed to the database recovery offer instead.
// Lives on the GUI thread; the repairer's signals arrive queued.
class LibraryRepairCoordinator : public QObject
{
    Q_OBJECT
public:
    LibraryRepairCoordinator(QSettings *settings, ZimbrelLibraries *libraries, QWidget *window,
                             std::function<QString()> currentLibraryName);
    ~LibraryRepairCoordinator() override;
    void setAskers(const OperationAskers &askers) { m_askers = askers.completed(); }

    // The repair action: repairs the current library unless a repair is running.
    void repairCurrentLibrary(const QString &actionText);
    void startRepair(bool removeStaleLock);
    // Stops the running repair and waits for it.
    void stop();
    bool isRunning() const;

signals:
    void repairStarted();
    void repairFinished();
    void comicProcessed(const QString &relativePath, const QString &coverPath);
    void databaseRecoveryRequested(const QString &libraryName);

private:
    void repairEnded();
    void repairFailed(const QString &error);

    ZimbrelLibraries *libraries;
    QWidget *window;
    std::function<QString()> currentLibraryName;
    Zimbrel::ComicInfoRepairer *repairer = nullptr;
    QString libraryName;
    QString libraryPath;
    QString boxTitle;
    OperationAskers m_askers;
};

#endif
