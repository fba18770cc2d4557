#ifndef LIBRARIESUPDATECOORDINATOR_H
#define LIBRARIESUPDATECOORDINATOR_H

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QTime>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class LibraryCreator;
class QSettings;
class QThread;
class ZimbrelLibraries;

namespace Zimbrel {
class XMLInfoLibraryScanner;
}

// Updates the user's libraries in the background: on the schedule of the settings, once at
// start-up when asked, and on request. At most one task runs at a time, one library after the
// other, on a background thread of its own; each library job runs on the job's own thread.
// Requests, stop and cancel come from the owner's thread or any other; the task's signals reach
// receivers queued.
class LibrariesUpdateCoordinator : public QObject {
    Q_OBJECT
public:
    enum UpdateRequestResult : int {
        Started = 0,
        AlreadyRunning = 1,
        NotAllowed = 2,
        LibraryNotFound = 3,
    };
    Q_ENUM(UpdateRequestResult)

    // The clocks the schedule reads: a monotonic one in milliseconds and the local time of day.
    struct Clock {
        std::function<qint64()> monotonicMs;
        std::function<QTime()> localTime;
    };

    LibrariesUpdateCoordinator(QSettings *settings, ZimbrelLibraries *libraries,
        std::function<bool()> mayUpdate, QObject *parent = nullptr);
    // Waits for a running task to end.
    ~LibrariesUpdateCoordinator() override;

    void init();
    bool isUpdating();
    UpdateRequestResult rescanLibraryForXMLInfo(int id);

    // Replaces the real clocks (before init()).
    void setClock(Clock clock);
    // Called on the task's thread with each library job after its set-up and before it starts.
    void setJobHook(std::function<void(QThread *job)> hook);
    // Asked on the update thread before a library is updated; false skips it (a tool's run on it
    // was cut off and waits to be settled when the library is opened).
    void setLibraryCheck(std::function<bool(const QString &libraryPath)> check) { m_libraryCheck = std::move(check); }

public slots:
    UpdateRequestResult updateLibraries();
    UpdateRequestResult updateSingleLibrary(int id);
    void stop();
    void cancel();

signals:
    void updateStarted();
    void updateEnded();
    // A library job of a task failed; the task goes on with the next library.
    void libraryJobFailed(QString libraryPath, QString error);

private slots:
    void checkUpdatePolicy();

private:
    UpdateRequestResult startUpdate(const QStringList &paths);
    UpdateRequestResult startXmlRescan(const QString &path);
    bool taskRunning() const;
    void updateOneLibrary(const QString &path);
    void rescanOneLibrary(const QString &path);
    void reportFailure(const QString &path, const QString &error);

    QSettings *m_settings = nullptr;
    ZimbrelLibraries *m_libraries = nullptr;
    QTimer m_checkTimer;
    qint64 m_periodicStartMs = 0;
    std::unique_ptr<QThread> m_task;
    mutable QMutex m_taskMutex;
    std::atomic_bool m_cancelRequested { false };
    // The request behind m_cancelRequested was a cancel (roll back), not a stop.
    std::atomic_bool m_rollbackRequested { false };
    QMutex m_workerMutex;
    LibraryCreator *m_currentCreator = nullptr;
    Zimbrel::XMLInfoLibraryScanner *m_currentScanner = nullptr;
    std::function<bool()> m_mayUpdate;
    Clock m_clock;
    std::function<void(QThread *)> m_jobHook;
    std::function<bool(const QString &)> m_libraryCheck;
};

#endif
