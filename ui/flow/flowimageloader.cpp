/*
 * Passes one image request at a time from the flow to a worker thread and holds the latest result
 * for collection. request() stores the job under the mutex and raises a serial number; run()
 * copies the job, decodes it unlocked and stores the image with the serial it started from.
 * state() hands out an image only while the two serials match, so a late result for an older
 * request stays hidden.
 */
#include "flowimageloader.h"

#include "zimbrelflow3d.h"
#include "zimbrelutils.h"

#include <QMetaObject>
#include <QMutexLocker>

FlowImageLoader::FlowImageLoader(ZimbrelFlow3D *flow)
    : m_flow(flow)
{
}

FlowImageLoader::~FlowImageLoader()
{
    stop();
    wait();
}

void FlowImageLoader::stop()
{
    // The sleeping thread waits on m_wake alone, so m_stop by itself would not end it. Nothing
    // clears m_stop: later requests are ignored.
    QMutexLocker locker(&m_mutex);
    m_stop = true;
    m_wake = true;
    m_condition.wakeOne();
}

FlowImageLoader::State FlowImageLoader::state() const
{
    QMutexLocker locker(&m_mutex);
    State state;
    state.busy = m_busy;
    state.index = m_index;
    // A failed decode counts as answered too, with a null result, so the caller can tell it from
    // one still pending.
    state.answered = m_index >= 0 && !m_busy && m_resultSerial == m_serial;
    if (state.answered)
        state.result = m_result;
    return state;
}

bool FlowImageLoader::isBusy() const
{
    QMutexLocker locker(&m_mutex);
    return m_busy;
}

// Replaces any request not yet taken up; several made during one decode leave just the last to be
// decoded.
void FlowImageLoader::request(int index, const QVariant &source, int performance)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_stop)
            return;
        m_index = index;
        m_source = source;
        m_performance = performance;
        m_result = QImage();
        // Busy from the request on, so the next frame does not ask for it again.
        m_busy = true;
        ++m_serial;
        // The first request starts the thread and leaves m_wake false, since run() reads the job
        // before it first waits.
        if (isRunning()) {
            m_wake = true;
            m_condition.wakeOne();
            return;
        }
    }
    start();
}

// Does not interrupt a decode in progress, so the loader may stay busy for a while; the raised
// serial makes that result stale.
void FlowImageLoader::resetRequest()
{
    QMutexLocker locker(&m_mutex);
    m_index = -1;
    m_source = QVariant();
    ++m_serial;
}

void FlowImageLoader::run()
{
    // If request 8 arrives while 7 is decoding, the image is stored under 7 and not delivered.
    // m_wake is then already set, so the wait ends at once and the next round decodes 8.
    forever {
        QVariant source;
        int performance = 0;
        int index = -1;
        quint64 serial = 0;
        {
            QMutexLocker locker(&m_mutex);
            if (m_stop)
                return;
            m_busy = true;
            source = m_source;
            performance = m_performance;
            index = m_index;
            serial = m_serial;
        }
        const QImage image = index >= 0 ? decode(source, performance) : QImage();
        {
            QMutexLocker locker(&m_mutex);
            m_result = image;
            m_resultSerial = serial;
            // A request made meanwhile keeps the loader busy until it is decoded too.
            m_busy = m_wake;
        }
        ZimbrelFlow3D *flow = m_flow;
        QMetaObject::invokeMethod(flow, [flow] { flow->startAnimationTimer(); }, Qt::QueuedConnection);
        {
            QMutexLocker locker(&m_mutex);
            while (!m_wake)
                m_condition.wait(&m_mutex);
            m_wake = false;
            if (m_stop)
                return;
        }
    }
}

QImage FlowImageLoader::toTextureImage(QImage image, int width)
{
    if (image.isNull())
        return {};
    // A plain page (a 1-bit palette file) would otherwise turn into noise.
    image = smoothlyScalable(image);
    // Scaling keeps the aspect ratio and comes before the format change, so the final conversion
    // fixes the layout whatever format scaling returned.
    if (width > 0)
        image = image.scaledToWidth(width, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_RGBA8888);
}
