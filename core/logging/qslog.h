#ifndef QSLOG_H
#define QSLOG_H

#include "qslogdest.h"
#include "qsloglevel.h"

#include <QDateTime>
#include <QDebug>
#include <QString>

#include <memory>
#include <optional>

// The process-wide logger. Lines are queued by any thread and written by the
// logger's own writer thread to every destination, in the order they were added.
// Test the level before building a message: the QLOG_* macros below do.
namespace QsLogging {

class LoggerPrivate;

class Logger
{
public:
    // Created, with its writer thread, on first use; lives until the process ends.
    static Logger &instance();

    void addDestination(DestinationPtr destination);
    // Drops every destination (tests and re-configuration).
    void removeAllDestinations();

    void setLoggingLevel(Level level);
    Level loggingLevel() const;

    // Blocks until every line queued so far has reached the destinations.
    void flush();

    // Ends the writer thread after it has written what is queued; later lines
    // are written by the calling thread. Does nothing when already ended.
    void shutDownLoggerThread();

    // One message: items streamed into stream() are joined by blanks; the
    // message is queued when the helper goes away.
    class Helper
    {
    public:
        explicit Helper(Level level);
        ~Helper();
        Helper(const Helper &) = delete;
        Helper &operator=(const Helper &) = delete;

        QDebug &stream() { return *m_debug; }

    private:
        Level m_level;
        QDateTime m_time;
        QString m_buffer;
        std::optional<QDebug> m_debug;
    };

    // Queues a finished message; the writer thread formats and writes it.
    void enqueue(const QDateTime &time, const QString &text, Level level);

private:
    Logger();
    ~Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

    std::unique_ptr<LoggerPrivate> d;
};

// The level named by a "loglevel" option: "trace", "debug", "info", "warn" or "error",
// compared case-sensitively; nothing for any other text.
std::optional<Level> levelFromName(const QString &name);

// Qt message handler: debug, info, warning, critical and fatal become levels 1 to 5.
void qtMessageToLog(QtMsgType type, const QMessageLogContext &context, const QString &message);

} // namespace QsLogging

// A one-pass loop rather than if/else, so "if (x) QLOG_INFO() << y;" has no dangling else.
#define QSLOG_AT_LEVEL(level)                                                                                \
    for (bool qslogEnabled = QsLogging::Logger::instance().loggingLevel() <= (level); qslogEnabled;          \
         qslogEnabled = false)                                                                               \
    QsLogging::Logger::Helper(level).stream()

#define QLOG_TRACE() QSLOG_AT_LEVEL(QsLogging::TraceLevel)
#define QLOG_DEBUG() QSLOG_AT_LEVEL(QsLogging::DebugLevel)
#define QLOG_INFO() QSLOG_AT_LEVEL(QsLogging::InfoLevel)
#define QLOG_WARN() QSLOG_AT_LEVEL(QsLogging::WarnLevel)
#define QLOG_ERROR() QSLOG_AT_LEVEL(QsLogging::ErrorLevel)
#define QLOG_FATAL() QSLOG_AT_LEVEL(QsLogging::FatalLevel)

#endif
