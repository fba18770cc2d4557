/*
 * Collapses a burst of text changes into one signal, using a single-shot timer that each new text
 * restarts.
 */
#include "kdstringsignaldebouncer.h"

namespace KDToolBox {

KDStringSignalDebouncer::KDStringSignalDebouncer(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] { emit triggered(m_text); });
}

void KDStringSignalDebouncer::setTimeout(int milliseconds)
{
    m_timer.setInterval(milliseconds);
}

int KDStringSignalDebouncer::timeout() const
{
    return m_timer.interval();
}

void KDStringSignalDebouncer::throttle(const QString &text)
{
    m_text = text;
    // Restarts a countdown already under way: with 300 ms set, calls at 0 and 200 ms give one
    // signal, at about 500 ms.
    m_timer.start();
}

} // namespace KDToolBox
