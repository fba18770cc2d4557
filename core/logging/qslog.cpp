/*
 * Passes log lines from the calling threads to one writer thread, so callers do not wait for the
 * disk. A Helper collects the text and queues it when destroyed; the writer takes the whole queue
 * in one swap and hands each line to every destination. Two counters let flush() wait for a given
 * line. Once shutdown has begun, callers write their lines directly.
 */
#include "qslog.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace QsLogging {

// The writer runs on a std::thread so it works before a QCoreApplication exists
// and after it is gone (static destruction still logs).
class LoggerPrivate
{
public:
    void writerLoop();
    void writeToDestinations(const std::deque<LogMessage> &batch);

    // Read for every log statement, so it is atomic rather than locked; relaxed order is enough
    // because no other data depends on it.
    std::atomic<int> level { InfoLevel };

    // Held during the writing itself. It is separate from queueLock so that a slow destination
    // does not hold up threads that are queueing.
    std::mutex destinationsLock;
    std::vector<DestinationPtr> destinations;

    std::mutex queueLock;
    std::condition_variable workAvailable;
    std::condition_variable queueDrained;
    std::deque<LogMessage> queue;
    // Both counters only grow and are guarded by queueLock. Their difference is the number of
    // lines waiting in the queue or in the batch being written.
    quint64 queuedCount = 0;
    quint64 writtenCount = 0;
    bool stopping = false;
    bool threadEnded = false;
    std::thread writer;
};

void LoggerPrivate::writeToDestinations(const std::deque<LogMessage> &batch)
{
    std::lock_guard<std::mutex> locker(destinationsLock);
    for (const LogMessage &message : batch) {
        for (const DestinationPtr &destination : destinations)
            destination->write(message);
    }
}

void LoggerPrivate::writerLoop()
{
    std::unique_lock<std::mutex> locker(queueLock);
    for (;;) {
        workAvailable.wait(locker, [this] { return stopping || !queue.empty(); });
        // Stopping alone does not end the loop: whatever is still queued is written first.
        if (queue.empty() && stopping)
            break;
        std::deque<LogMessage> batch;
        batch.swap(queue);
        locker.unlock();
        writeToDestinations(batch);
        locker.lock();
        // Counted after the writing, so a flush() that sees this number knows the lines have
        // reached the destinations.
        writtenCount += batch.size();
        queueDrained.notify_all();
    }
    // Set under the lock and announced, so that a waiting flush() wakes up even if its target is
    // not met.
    threadEnded = true;
    queueDrained.notify_all();
}

Logger &Logger::instance()
{
    // Never deleted: code run during static destruction may still log. Normal exit
    // drains the queue through the atexit hook.
    static Logger *logger = [] {
        auto *created = new Logger;
        std::atexit([] { Logger::instance().shutDownLoggerThread(); });
        return created;
    }();
    return *logger;
}

Logger::Logger()
    : d(std::make_unique<LoggerPrivate>())
{
    // Started after LoggerPrivate is complete, because the loop uses its locks and queue at once.
    d->writer = std::thread([this] { d->writerLoop(); });
}

Logger::~Logger()
{
    shutDownLoggerThread();
}

void Logger::addDestination(DestinationPtr destination)
{
    if (!destination)
        return;
    std::lock_guard<std::mutex> locker(d->destinationsLock);
    d->destinations.push_back(std::move(destination));
}

void Logger::removeAllDestinations()
{
    // Lines queued before this call still go to the old destinations. The lock is taken only
    // afterwards, since the writer needs it to finish.
    flush();
    std::lock_guard<std::mutex> locker(d->destinationsLock);
    d->destinations.clear();
}

void Logger::setLoggingLevel(Level level)
{
    d->level.store(level, std::memory_order_relaxed);
}

Level Logger::loggingLevel() const
{
    return static_cast<Level>(d->level.load(std::memory_order_relaxed));
}

void Logger::enqueue(const QDateTime &time, const QString &text, Level level)
{
    // Moved from only in the branch that returns, so the direct write further down still has the
    // full message.
    LogMessage message { time, text, level };
    {
        std::unique_lock<std::mutex> locker(d->queueLock);
        if (!d->threadEnded && !d->stopping) {
            d->queue.push_back(std::move(message));
            ++d->queuedCount;
            // Released before the notify, so the woken writer does not run straight into a held
            // lock.
            locker.unlock();
            d->workAvailable.notify_one();
            return;
        }
    }
    // No writer any more: write here so nothing is lost.
    d->writeToDestinations({ message });
}

void Logger::flush()
{
    std::unique_lock<std::mutex> locker(d->queueLock);
    // Fixed at entry, so lines queued later by other threads do not prolong the wait. With 12
    // queued and 9 written it waits for 12, even if the queue grows to 20 meanwhile. A destination
    // must not call this from write(): the writer would be waiting for itself.
    const quint64 target = d->queuedCount;
    d->queueDrained.wait(locker, [this, target] { return d->threadEnded || d->writtenCount >= target; });
}

void Logger::shutDownLoggerThread()
{
    {
        std::lock_guard<std::mutex> locker(d->queueLock);
        // Makes a repeated call, such as the atexit hook after an explicit shutdown, return
        // without joining twice.
        if (d->stopping)
            return;
        d->stopping = true;
    }
    // Called without queueLock, which the writer needs to drain the queue before it can be joined.
    d->workAvailable.notify_all();
    if (d->writer.joinable())
        d->writer.join();
}

Logger::Helper::Helper(Level level)
    : m_level(level)
    , m_time(QDateTime::currentDateTime())
{
    // The stream keeps a pointer to m_buffer, which is why the helper cannot be copied.
    m_debug.emplace(&m_buffer);
}

Logger::Helper::~Helper()
{
    m_debug.reset(); // finishes writing into m_buffer
    // QDebug adds a blank after each item, so exactly one is surplus at the end.
    if (m_buffer.endsWith(QLatin1Char(' ')))
        m_buffer.chop(1);
    Logger::instance().enqueue(m_time, m_buffer, m_level);
}

std::optional<Level> levelFromName(const QString &name)
{
    static const QList<QPair<QString, Level>> levels = {
        { QStringLiteral("trace"), TraceLevel }, { QStringLiteral("debug"), DebugLevel },
        { QStringLiteral("info"), InfoLevel },   { QStringLiteral("warn"), WarnLevel },
        { QStringLiteral("error"), ErrorLevel },
    };
    for (const auto &[word, level] : levels) {
        if (word == name)
            return level;
    }
    return std::nullopt;
}

void qtMessageToLog(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    Level level = DebugLevel;
    switch (type) {
    case QtDebugMsg:
        level = DebugLevel;
        break;
    case QtInfoMsg:
        level = InfoLevel;
        break;
    case QtWarningMsg:
        level = WarnLevel;
        break;
    case QtCriticalMsg:
        level = ErrorLevel;
        break;
    case QtFatalMsg:
        level = FatalLevel;
        break;
    }
    Logger &logger = Logger::instance();
    // Streamed as a C string because QDebug would put quotes round a QString. The helper is a
    // temporary that dies with this statement, so the line is already queued when flush() runs.
    if (logger.loggingLevel() <= level)
        Logger::Helper(level).stream() << message.toLocal8Bit().constData();
    // Qt aborts right after a fatal message: get it on disk first.
    if (type == QtFatalMsg)
        logger.flush();
}

} // namespace QsLogging
