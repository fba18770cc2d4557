#ifndef LOGCAPTURE_H
#define LOGCAPTURE_H

#include "qslog.h"

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

// A log destination that keeps the text of every line, so tests can check exact messages.
// Header-only: the tests that use it link the core library, the support library does not.
class CapturingDestination : public QsLogging::Destination
{
public:
    void write(const QsLogging::LogMessage &message) override
    {
        QMutexLocker locker(&m_lock);
        m_lines.append(message.text);
    }
    // Waits for queued lines first.
    QStringList lines()
    {
        QsLogging::Logger::instance().flush();
        QMutexLocker locker(&m_lock);
        return m_lines;
    }

private:
    QMutex m_lock;
    QStringList m_lines;
};

#endif
