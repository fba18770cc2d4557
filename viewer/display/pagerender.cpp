#include "pagerender.h"

#include "imagefilter.h"

#include <QMutexLocker>
#include <QTransform>

PageRender::PageRender(int page, const QByteArray &sourceData, int rotationDegrees, int brightness, int contrast,
                       int gamma, QMutex *lock, QObject *parent)
    : QThread(parent),
      m_page(page),
      m_sourceData(sourceData),
      m_rotationDegrees(rotationDegrees),
      m_brightness(brightness),
      m_contrast(contrast),
      m_gamma(gamma),
      m_lock(lock)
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
    QMutexLocker locker(m_lock);
    const QImage image = renderPage(m_sourceData, m_rotationDegrees, m_brightness, m_contrast, m_gamma);
    emit pageReady(m_page, image);
}
