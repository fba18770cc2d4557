#include "imageloader3d.h"

#include "zimbrelcomicflow3d.h"

#include <QImageReader>
#include <QMetaObject>
#include <QMutexLocker>

ImageLoader3D::ImageLoader3D(ZimbrelComicFlow3D *flow)
    : m_flow(flow)
{
    setObjectName(QStringLiteral("ImageLoader3D"));
}

ImageLoader3D::~ImageLoader3D()
{
    stop();
    wait();
}

void ImageLoader3D::stop()
{
    QMutexLocker locker(&m_mutex);
    m_stop = true;
    m_wake = true;
    m_condition.wakeOne();
}

ImageLoader3D::State ImageLoader3D::state() const
{
    QMutexLocker locker(&m_mutex);
    State state;
    state.busy = m_busy;
    state.index = m_index;
    state.answered = m_index >= 0 && !m_busy && m_resultSerial == m_serial;
    if (state.answered)
        state.result = m_result;
    return state;
}

bool ImageLoader3D::isBusy() const
{
    QMutexLocker locker(&m_mutex);
    return m_busy;
}

void ImageLoader3D::request(int index, const QString &path, int performance)
{
    {
        QMutexLocker locker(&m_mutex);
        if (m_stop)
            return;
        m_index = index;
        m_path = path;
        m_performance = performance;
        m_result = QImage();
        m_busy = true;
        ++m_serial;
        if (isRunning()) {
            m_wake = true;
            m_condition.wakeOne();
            return;
        }
    }
    start();
}

void ImageLoader3D::resetRequest()
{
    QMutexLocker locker(&m_mutex);
    m_index = -1;
    m_path.clear();
    ++m_serial;
}

int ImageLoader3D::widthForPerformance(int performance)
{
    switch (performance) {
    case 0:
        return 200;
    case 1:
        return 256;
    case 2:
        return 320;
    default:
        return 0;
    }
}

QImage ImageLoader3D::loadCover(const QString &path, int performance)
{
    QImageReader reader(path);
    QImage image = reader.read();
    if (image.isNull())
        return {};
    const int width = widthForPerformance(performance);
    if (width > 0)
        image = image.scaledToWidth(width, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_RGBA8888);
}

void ImageLoader3D::run()
{
    forever {
        QString path;
        int performance = 0;
        quint64 serial = 0;
        {
            QMutexLocker locker(&m_mutex);
            if (m_stop)
                return;
            m_busy = true;
            path = m_path;
            performance = m_performance;
            serial = m_serial;
        }
        const QImage image = path.isEmpty() ? QImage() : loadCover(path, performance);
        {
            QMutexLocker locker(&m_mutex);
            m_busy = false;
            m_result = image;
            m_resultSerial = serial;
        }
        ZimbrelComicFlow3D *flow = m_flow;
        QMetaObject::invokeMethod(flow, [flow] { flow->startAnimationTimer(); }, Qt::QueuedConnection);
        {
            QMutexLocker locker(&m_mutex);
            // A request made while decoding set m_wake and is not lost.
            while (!m_wake)
                m_condition.wait(&m_mutex);
            m_wake = false;
            if (m_stop)
                return;
        }
    }
}
