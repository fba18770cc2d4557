/*
 * Formats log messages and writes them to a file or to standard error. The file destination keeps
 * its own byte count and compares it with the limit before each line, rotating first when the line
 * would not fit. It has no lock of its own and relies on being called by one thread at a time.
 * Problems with the file go to standard error, since logging them would lead back here.
 */
#include "qslogdest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace QsLogging {

namespace {

// Upper bound for the old files kept, and the highest number rotate() looks for when clearing up.
constexpr int maxRotatedFiles = 10;

class FileDestination : public Destination
{
public:
    // Rotation without a positive size limit counts as no rotation, so the file is then truncated
    // on opening. The number of old files is forced into 0 to 10.
    FileDestination(const QString &filePath, bool rotation, qint64 maxSize, int maxOld)
        : m_file(filePath)
        , m_rotation(rotation && maxSize > 0)
        , m_maxSize(maxSize)
        , m_maxOld(std::clamp(maxOld, 0, maxRotatedFiles))
    {
        open(m_rotation ? QIODevice::Append : QIODevice::Truncate);
    }

    bool isValid() const override { return m_file.isOpen(); }

    void write(const LogMessage &message) override
    {
        // Encoded before the size check, because the limit is in bytes and a character may take
        // several. With a limit of 1000 and 950 bytes in the file, a 50-byte line including its
        // newline still fits; 51 bytes cause a rotation.
        const QByteArray line = formatLogLine(message).toUtf8() + '\n';
        // An empty file is never rotated, so one oversized line cannot rotate forever.
        if (m_rotation && m_size > 0 && m_size + line.size() > m_maxSize)
            rotate();
        // Lines are dropped while the file is not open.
        if (!m_file.isOpen())
            return;
        const qint64 written = m_file.write(line);
        // Hands every line to the system at once, so it is not lost in a buffer if the process
        // aborts.
        m_file.flush();
        if (written > 0)
            m_size += written;
    }

private:
    void open(QIODevice::OpenMode extra)
    {
        const QFileInfo info(m_file.fileName());
        // Creates missing parent directories, which opening the file would not do.
        QDir().mkpath(info.absolutePath());
        if (!m_file.open(QIODevice::WriteOnly | extra)) {
            std::fprintf(stderr, "Cannot open log file %s: %s\n", qPrintable(m_file.fileName()),
                         qPrintable(m_file.errorString()));
            m_size = 0;
            return;
        }
        // The existing length when appending, so the limit also covers lines from earlier runs; 0
        // after truncating.
        m_size = m_file.size();
    }

    QString numbered(int n) const { return m_file.fileName() + QLatin1Char('.') + QString::number(n); }

    // With three old files kept, .10 down to .3 are removed, .2 becomes .3, .1 becomes .2 and the
    // current file becomes .1. The order matters because QFile::rename does not overwrite an
    // existing file. Clearing from 10 down also removes leftovers from a higher setting. With none
    // kept, all numbered files and the current one are deleted.
    void rotate()
    {
        // Closed before the rename, which some platforms refuse for an open file.
        m_file.close();
        // Make room at the top, then move every old file one number up, highest first.
        for (int n = maxRotatedFiles; n >= std::max(m_maxOld, 1); --n)
            QFile::remove(numbered(n));
        for (int n = m_maxOld - 1; n >= 1; --n) {
            if (QFile::exists(numbered(n)))
                QFile::rename(numbered(n), numbered(n + 1));
        }
        if (m_maxOld > 0)
            QFile::rename(m_file.fileName(), numbered(1));
        else
            QFile::remove(m_file.fileName());
        open(QIODevice::Truncate);
    }

    QFile m_file;
    bool m_rotation;
    qint64 m_maxSize;
    int m_maxOld;
    qint64 m_size = 0;
};

class DebugOutputDestination : public Destination
{
public:
    void write(const LogMessage &message) override
    {
        // Straight to the stream: going through qDebug would feed the line back to the logger.
        const QByteArray line = formatLogLine(message).toLocal8Bit();
        std::fprintf(stderr, "%s\n", line.constData());
        std::fflush(stderr);
    }
};

} // namespace

Destination::~Destination() = default;

QString levelName(Level level)
{
    switch (level) {
    case TraceLevel:
        return QStringLiteral("TRACE");
    case DebugLevel:
        return QStringLiteral("DEBUG");
    case InfoLevel:
        return QStringLiteral("INFO ");
    case WarnLevel:
        return QStringLiteral("WARN ");
    case ErrorLevel:
        return QStringLiteral("ERROR");
    case FatalLevel:
        return QStringLiteral("FATAL");
    // OffLevel is a threshold for the logger rather than the level of a message, so it has no
    // name.
    case OffLevel:
        break;
    }
    return QString();
}

QString formatLogLine(const LogMessage &message)
{
    // Formatted by hand: lines are still written while the process exits, after
    // Qt's locale data may already be gone.
    const QDateTime local = message.time.toLocalTime();
    const QDate date = local.date();
    const QTime time = local.time();
    char stamp[40];
    // Zero padding keeps the columns aligned and the stamps sortable as text: 7 ms is written as
    // .007.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03d", date.year(), date.month(), date.day(),
                  time.hour(), time.minute(), time.second(), time.msec());
    return levelName(message.level) + QLatin1Char(' ') + QLatin1String(stamp) + QLatin1Char(' ') + message.text;
}

DestinationPtr makeFileDestination(const QString &filePath, bool rotation, qint64 maxSizeBytes, int maxOldLogCount)
{
    // Returns an object even if the file could not be opened; isValid() tells.
    return std::make_shared<FileDestination>(filePath, rotation, maxSizeBytes, maxOldLogCount);
}

DestinationPtr makeFileDestination(const QString &filePath, LogRotationOption rotation, MaxSizeBytes maxSize,
                                   MaxOldLogCount maxOldLogs)
{
    // The wrapper types keep the size and the count from being swapped at the call.
    return makeFileDestination(filePath, rotation == EnableLogRotation, maxSize.size, maxOldLogs.count);
}

DestinationPtr makeDebugOutputDestination()
{
    return std::make_shared<DebugOutputDestination>();
}

} // namespace QsLogging
