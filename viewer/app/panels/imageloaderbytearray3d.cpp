#include "imageloaderbytearray3d.h"

#include "zimbrelpageflow3d.h"

#include <QMetaObject>
#include <QMutexLocker>

ImageLoaderByteArray3D::ImageLoaderByteArray3D(ZimbrelPageFlow3D *flow)
    : m_flow(flow)
{
    setObjectName(QStringLiteral("PageThumbnails"));
}

ImageLoaderByteArray3D::~ImageLoaderByteArray3D()
{
    stop();
    wait();
}

void ImageLoaderByteArray3D::stop()
{
    QMutexLocker locker(&m_mutex);
    m_stop = true;
    m_restart = true;
    m_condition.wakeOne();
}

ImageLoaderByteArray3D::State ImageLoaderByteArray3D::state() const
{
    QMutexLocker locker(&m_mutex);
    State state;
    state.working = m_working;
    state.idx = m_idx;
    state.answered = m_idx >= 0 && !m_working && m_resultSerial == m_serial && m_resultIdx == m_idx;
    if (state.answered)
        state.img = m_img;
    return state;
}

bool ImageLoaderByteArray3D::isWorking() const
{
    QMutexLocker locker(&m_mutex);
    return m_working;
}

void ImageLoaderByteArray3D::request(int idx, const QByteArray &rawData, int performance)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_stop)
            return;
        m_idx = idx;
        m_rawData = rawData;
        m_performance = performance;
        m_img = QImage();
        // Busy from the request on, so the next frame does not ask for the same page again.
        m_working = true;
        ++m_serial;
        if (isRunning()) {
            m_restart = true;
            m_condition.wakeOne();
            return;
        }
    }
    start();
}

void ImageLoaderByteArray3D::resetRequest()
{
    QMutexLocker locker(&m_mutex);
    m_idx = -1;
    m_rawData.clear();
    ++m_serial;
}

int ImageLoaderByteArray3D::widthForPerformance(int performance)
{
    switch (performance) {
    case 0:
        return 128;
    case 1:
        return 196;
    case 2:
        return 256;
    case 3:
        return 320;
    default:
        return 0;
    }
}

QImage ImageLoaderByteArray3D::decodeThumbnail(const QByteArray &rawData, int performance)
{
    QImage image = QImage::fromData(rawData);
    if (image.isNull())
        return {};
    const int width = widthForPerformance(performance);
    if (width > 0)
        image = image.scaledToWidth(width, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_RGBA8888);
}

void ImageLoaderByteArray3D::run()
{
    forever {
        QByteArray rawData;
        int performance = 0;
        int idx = -1;
        quint64 serial = 0;
        {
            QMutexLocker locker(&m_mutex);
            if (m_stop)
                return;
            m_working = true;
            rawData = m_rawData;
            performance = m_performance;
            idx = m_idx;
            serial = m_serial;
        }
        const QImage image = idx >= 0 ? decodeThumbnail(rawData, performance) : QImage();
        {
            QMutexLocker locker(&m_mutex);
            m_img = image;
            m_resultIdx = idx;
            m_resultSerial = serial;
            // A newer request keeps the loader busy until it is decoded too.
            m_working = m_restart;
        }
        ZimbrelPageFlow3D *flow = m_flow;
        QMetaObject::invokeMethod(flow, [flow] { flow->startAnimationTimer(); }, Qt::QueuedConnection);
        {
            QMutexLocker locker(&m_mutex);
            while (!m_restart)
                m_condition.wait(&m_mutex);
            m_restart = false;
            if (m_stop)
                return;
        }
    }
}
