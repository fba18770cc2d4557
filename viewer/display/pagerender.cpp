#include "pagerender.h"

#include "imagefilter.h"

#include <QMutexLocker>
#include <QTransform>

void RenderGate::expectCurrent()
{
    QMutexLocker locker(&m_mutex);
    ++m_pending;
}

void RenderGate::currentHasLock()
{
    QMutexLocker locker(&m_mutex);
    --m_pending;
    m_changed.wakeAll();
}

void RenderGate::waitForCurrent()
{
    QMutexLocker locker(&m_mutex);
    while (m_pending > 0)
        m_changed.wait(&m_mutex);
}

PageRender::PageRender(int page, const QByteArray &sourceData, int rotationDegrees, int brightness, int contrast,
                       int gamma, QMutex *lock, RenderGate *gate, bool current, QObject *parent)
    : QThread(parent),
      m_page(page),
      m_sourceData(sourceData),
      m_rotationDegrees(rotationDegrees),
      m_brightness(brightness),
      m_contrast(contrast),
      m_gamma(gamma),
      m_lock(lock),
      m_gate(gate),
      m_current(current)
{
}

QImage PageRender::renderPage(const QByteArray &data, int rotationDegrees, int brightness, int contrast, int gamma)
{
    QImage image = QImage::fromData(data);
    if (image.isNull())
        return image;
    if (rotationDegrees != 0)
        image = image.transformed(QTransform().rotate(rotationDegrees), Qt::SmoothTransformation);
    return applyImageFilters(image, brightness, contrast, gamma);
}

void PageRender::run()
{
    if (!m_current)
        m_gate->waitForCurrent();
    QMutexLocker locker(m_lock);
    if (m_current)
        m_gate->currentHasLock();
    const QImage image = renderPage(m_sourceData, m_rotationDegrees, m_brightness, m_contrast, m_gamma);
    emit pageReady(m_page, image);
}
