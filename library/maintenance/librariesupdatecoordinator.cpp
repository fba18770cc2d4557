/*
 * Runs library updates and XML rescans on one background task at a time. A request is checked on
 * the caller's thread, then startUpdate() or startXmlRescan() creates the task, which starts each
 * library's job and blocks until that job's thread ends. m_taskMutex guards the task,
 * m_workerMutex the pointers through which stop() and cancel() reach the current job, and two
 * atomic flags carry their request to the task. init() starts the timer behind the scheduled
 * updates.
 */
#include "librariesupdatecoordinator.h"

#include "librarycreator.h"
#include "qslog.h"
#include "xmlinfolibraryscanner.h"
#include "zimbrellibraries.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QSettings>
#include <QThread>

namespace {

// Indexed by the interval setting, from 30 minutes at 0 to 24 hours at 6. The range check in
// checkUpdatePolicy() has to match the length of this table.
constexpr qint64 periodicIntervalsMs[]
    = { 1800000, 3600000, 7200000, 14400000, 28800000, 43200000, 86400000 };

QVariant setting(QSettings *settings, const char *key, const QVariant &defaultValue)
{
    // Without settings each option takes its default, which leaves the start-up and scheduled
    // updates off.
    if (!settings)
        return defaultValue;
    return settings->value(QStringLiteral("libraryConfig/") + QLatin1String(key), defaultValue);
}

} // namespace

LibrariesUpdateCoordinator::LibrariesUpdateCoordinator(
    QSettings *settings, ZimbrelLibraries *libraries, std::function<bool()> mayUpdate, QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_libraries(libraries)
    , m_mayUpdate(std::move(mayUpdate))
{
    if (m_libraries)
        m_libraries->load();
    // Shared because std::function needs a copyable callable; the clock's copies keep the timer
    // alive.
    auto monotonic = std::make_shared<QElapsedTimer>();
    monotonic->start();
    m_clock.monotonicMs = [monotonic] { return monotonic->elapsed(); };
    m_clock.localTime = [] { return QTime::currentTime(); };
    m_checkTimer.setInterval(60000);
    connect(&m_checkTimer, &QTimer::timeout, this, &LibrariesUpdateCoordinator::checkUpdatePolicy);
}

LibrariesUpdateCoordinator::~LibrariesUpdateCoordinator()
{
    QMutexLocker locker(&m_taskMutex);
    // Asks for no stop, so the wait lasts until the task is through unless stop() or cancel() came
    // first. The task uses this object and must not outlive it.
    if (m_task)
        m_task->wait();
}

void LibrariesUpdateCoordinator::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

void LibrariesUpdateCoordinator::setJobHook(std::function<void(QThread *)> hook)
{
    m_jobHook = std::move(hook);
}

void LibrariesUpdateCoordinator::init()
{
    m_checkTimer.start();
    // The first periodic update is due a full interval after this, whether or not one runs at
    // start-up.
    m_periodicStartMs = m_clock.monotonicMs();
    if (setting(m_settings, "UPDATE_LIBRARIES_AT_STARTUP", false).toBool())
        updateLibraries();
}

// The caller holds m_taskMutex, since m_task may be replaced by another thread.
bool LibrariesUpdateCoordinator::taskRunning() const
{
    return m_task && !m_task->isFinished();
}

bool LibrariesUpdateCoordinator::isUpdating()
{
    QMutexLocker locker(&m_taskMutex);
    return taskRunning();
}

void LibrariesUpdateCoordinator::checkUpdatePolicy()
{
    if (setting(m_settings, "UPDATE_LIBRARIES_PERIODICALLY", false).toBool()) {
        bool ok = false;
        const int index = setting(m_settings, "UPDATE_LIBRARIES_PERIODICALLY_INTERVAL", 2).toInt(&ok);
        // A value that is no number or lies outside the table turns the periodic update off rather
        // than picking another interval.
        if (ok && index >= 0 && index <= 6) {
            const qint64 now = m_clock.monotonicMs();
            if (now - m_periodicStartMs >= periodicIntervalsMs[index]) {
                // Reset before the request, so one that is refused waits a whole interval and is
                // not tried again a minute later.
                m_periodicStartMs = now;
                updateLibraries();
                return;
            }
        }
    }
    if (setting(m_settings, "UPDATE_LIBRARIES_AT_CERTAIN_TIME", false).toBool()) {
        const QTime time
            = setting(m_settings, "UPDATE_LIBRARIES_AT_CERTAIN_TIME_TIME", QStringLiteral("00:00")).toTime();
        const QTime now = m_clock.localTime();
        // Compares hour and minute only, with no catching up: if no check falls within that
        // minute, the update waits for the next day.
        if (time.isValid() && now.hour() == time.hour() && now.minute() == time.minute())
            updateLibraries();
    }
}

LibrariesUpdateCoordinator::UpdateRequestResult LibrariesUpdateCoordinator::updateLibraries()
{
    if (isUpdating())
        return AlreadyRunning;
    // Asked on the caller's thread, and only when nothing is running; an empty function allows the
    // update.
    if (m_mayUpdate && !m_mayUpdate())
        return NotAllowed;
    // An empty list stands for all libraries.
    return startUpdate({});
}

LibrariesUpdateCoordinator::UpdateRequestResult LibrariesUpdateCoordinator::updateSingleLibrary(int id)
{
    if (isUpdating())
        return AlreadyRunning;
    const QString path = m_libraries ? m_libraries->getPath(id) : QString();
    // Has to end here: QDir takes an empty path for the working directory.
    if (path.isEmpty())
        return LibraryNotFound;
    if (m_mayUpdate && !m_mayUpdate())
        return NotAllowed;
    return startUpdate({ path });
}

LibrariesUpdateCoordinator::UpdateRequestResult LibrariesUpdateCoordinator::rescanLibraryForXMLInfo(int id)
{
    if (isUpdating())
        return AlreadyRunning;
    const QString path = m_libraries ? m_libraries->getPath(id) : QString();
    if (path.isEmpty())
        return LibraryNotFound;
    if (m_mayUpdate && !m_mayUpdate())
        return NotAllowed;
    return startXmlRescan(path);
}

LibrariesUpdateCoordinator::UpdateRequestResult LibrariesUpdateCoordinator::startUpdate(
    const QStringList &paths)
{
    QMutexLocker locker(&m_taskMutex);
    // Checked again because isUpdating() released the mutex: two threads may both have passed it,
    // and only one may start a task.
    if (taskRunning())
        return AlreadyRunning;
    // Cleared before the thread exists, so a stop that arrives once the task has started is not
    // wiped out.
    m_cancelRequested = false;
    m_rollbackRequested = false;
    QStringList list = paths;
    // The paths are copied on the caller's thread, so the task does not touch m_libraries.
    if (list.isEmpty() && m_libraries) {
        for (const LibraryEntry &entry : m_libraries->getLibraries())
            list.append(entry.path);
    }
    if (m_task)
        m_task->wait();
    m_task.reset(QThread::create([this, list] {
        emit updateStarted();
        for (const QString &path : list) {
            if (m_cancelRequested)
                break;
            updateOneLibrary(path);
        }
        // Sent from the task while its thread is still running, also after a stop, so a request
        // made at once on this signal can still get AlreadyRunning.
        emit updateEnded();
    }));
    m_task->start();
    return Started;
}

LibrariesUpdateCoordinator::UpdateRequestResult LibrariesUpdateCoordinator::startXmlRescan(
    const QString &path)
{
    QMutexLocker locker(&m_taskMutex);
    if (taskRunning())
        return AlreadyRunning;
    m_cancelRequested = false;
    m_rollbackRequested = false;
    if (m_task)
        m_task->wait();
    // Uses the same m_task as the updates, which is what keeps a rescan and an update from running
    // together.
    m_task.reset(QThread::create([this, path] {
        emit updateStarted();
        if (!m_cancelRequested)
            rescanOneLibrary(path);
        emit updateEnded();
    }));
    m_task->start();
    return Started;
}

// Runs on the job's thread, through the direct connections made below.
void LibrariesUpdateCoordinator::reportFailure(const QString &path, const QString &error)
{
    QLOG_ERROR() << "Library job failed for" << path << ":" << error;
    emit libraryJobFailed(path, error);
}

void LibrariesUpdateCoordinator::updateOneLibrary(const QString &path)
{
    if (!QDir(path).exists())
        return;
    // The cleaned absolute path is used for the check, the job and the failure reports, so all of
    // them name the library alike.
    const QString root = QDir::cleanPath(QDir(path).absolutePath());
    const QString metadata = root + QStringLiteral("/.zimbrellibrary");
    if (m_libraryCheck && !m_libraryCheck(root)) {
        QLOG_INFO() << "Library update skipped for" << root << ": it waits to be settled when it is opened";
        return;
    }

    auto creator = std::make_unique<LibraryCreator>(m_settings);
    creator->updateLibrary(root, metadata);
    // Direct, so the failure is reported while the job emits it, without needing an event loop on
    // the owner's thread.
    connect(
        creator.get(), &LibraryCreator::failedOpeningDB, this,
        [this, root](const QString &error) { reportFailure(root, error); }, Qt::DirectConnection);
    connect(
        creator.get(), &LibraryCreator::failedCreatingDB, this,
        [this, root](const QString &error) { reportFailure(root, error); }, Qt::DirectConnection);
    {
        QMutexLocker locker(&m_workerMutex);
        m_currentCreator = creator.get();
    }
    if (m_jobHook)
        m_jobHook(creator.get());
    // A job clears its stop and cancel flags when its run begins, so a request that came in
    // before that would be lost: one that came before the start skips the library, and a later
    // one is passed on again until the job ends.
    if (!m_cancelRequested) {
        creator->start();
        // Looks for a request every 50 ms, while the end of the job ends the wait at once.
        while (!creator->wait(QDeadlineTimer(50))) {
            if (!m_cancelRequested)
                continue;
            // The two differ in what stays: a cancelled update is rolled back and its new covers
            // removed, a stopped one commits the changes it had already queued.
            if (m_rollbackRequested)
                creator->cancel();
            else
                creator->stop();
        }
    }
    {
        // The pointer goes before the job is destroyed at the end of this function; otherwise
        // stop() or cancel() could call a deleted object.
        QMutexLocker locker(&m_workerMutex);
        m_currentCreator = nullptr;
    }
}

void LibrariesUpdateCoordinator::rescanOneLibrary(const QString &path)
{
    if (!QDir(path).exists())
        return;
    auto scanner = std::make_unique<Zimbrel::XMLInfoLibraryScanner>();
    // The scanner takes its set-up through plain fields, so they are filled in before start().
    scanner->libraryPath = QDir::cleanPath(QDir(path).absolutePath());
    scanner->metadataPath = scanner->libraryPath + QStringLiteral("/.zimbrellibrary");
    scanner->stopRequested = false;
    scanner->folderMode = false;
    connect(
        scanner.get(), &Zimbrel::XMLInfoLibraryScanner::failed, this,
        [this, path = scanner->libraryPath](const QString &error) { reportFailure(path, error); },
        Qt::DirectConnection);
    {
        QMutexLocker locker(&m_workerMutex);
        m_currentScanner = scanner.get();
    }
    if (m_jobHook)
        m_jobHook(scanner.get());
    scanner->start();
    scanner->wait();
    {
        QMutexLocker locker(&m_workerMutex);
        m_currentScanner = nullptr;
    }
}

void LibrariesUpdateCoordinator::stop()
{
    // Set before the lock is taken: an update job registered just after the block below misses the
    // direct call but still meets the flag.
    m_cancelRequested = true;
    QMutexLocker locker(&m_workerMutex);
    if (m_currentCreator)
        m_currentCreator->stop();
    if (m_currentScanner)
        m_currentScanner->stop();
}

void LibrariesUpdateCoordinator::cancel()
{
    // Set first because updateOneLibrary() tests m_cancelRequested before this flag; the other way
    // round it could pass a cancel on as a stop, and the changes would be committed.
    m_rollbackRequested = true;
    m_cancelRequested = true;
    QMutexLocker locker(&m_workerMutex);
    if (m_currentCreator)
        m_currentCreator->cancel();
    // A rescan is only stopped, also on a cancel.
    if (m_currentScanner)
        m_currentScanner->stop();
}
