#ifndef QSLOGDEST_H
#define QSLOGDEST_H

#include "qsloglevel.h"

#include <QDateTime>
#include <QString>

#include <memory>

namespace QsLogging {

struct LogMessage
{
    QDateTime time;
    QString text;
    Level level = InfoLevel;
};

// "%1 %2 %3": the level name five characters wide, the local time and the text.
QString formatLogLine(const LogMessage &message);
// "TRACE", "DEBUG", "INFO ", "WARN ", "ERROR", "FATAL"; "" for OffLevel.
QString levelName(Level level);

// Where lines end up. Called only from one thread at a time (the writer thread,
// or the caller once the writer has ended).
class Destination
{
public:
    virtual ~Destination();
    virtual void write(const LogMessage &message) = 0;
    virtual bool isValid() const { return true; }
};

using DestinationPtr = std::shared_ptr<Destination>;

enum LogRotationOption { DisableLogRotation = 0, EnableLogRotation = 1 };

struct MaxSizeBytes
{
    explicit MaxSizeBytes(qint64 bytes)
        : size(bytes)
    {
    }
    qint64 size;
};

struct MaxOldLogCount
{
    explicit MaxOldLogCount(int count)
        : count(count)
    {
    }
    int count;
};

// Appends to filePath when rotation is on (truncates otherwise). With rotation on,
// a line that would take the file past maxSizeBytes first moves the file to
// ".1" (older ones one number up), keeping at most maxOldLogCount old files (10 at most).
DestinationPtr makeFileDestination(const QString &filePath, bool rotation = false, qint64 maxSizeBytes = 0,
                                   int maxOldLogCount = 0);
DestinationPtr makeFileDestination(const QString &filePath, LogRotationOption rotation, MaxSizeBytes maxSize,
                                   MaxOldLogCount maxOldLogs);

// Writes each line to the debugger output (standard error here).
DestinationPtr makeDebugOutputDestination();

} // namespace QsLogging

#endif
