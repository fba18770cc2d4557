#include "pagerender.h"

#include "imagefilter.h"
#include "lanczosresampler.h"
#include "pagefitting.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutexLocker>
#include <QTransform>

#ifdef __GLIBC__
#include <malloc.h>
#endif

void RenderGate::expectCurrent()
{
    QMutexLocker locker(&m_mutex);
    ++m_pending;
}

void RenderGate::currentDone()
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
                       int gamma, const PageTarget &target, qint64 generation, RenderGate *gate, bool current,
                       QObject *parent)
    : QThread(parent),
      m_page(page),
      m_sourceData(sourceData),
      m_rotationDegrees(rotationDegrees),
      m_brightness(brightness),
      m_contrast(contrast),
      m_gamma(gamma),
      m_target(target),
      m_generation(generation),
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

QSize PageRender::naturalSizeOf(const QImage &image)
{
    const QStringList sides = image.text(naturalSizeKey()).split(QLatin1Char('x'));
    if (sides.size() != 2)
        return image.size();
    return QSize(sides[0].toInt(), sides[1].toInt());
}

namespace {

QImage scaledBy(const QImage &image, const QSize &size, int method)
{
    if (image.isNull() || image.size() == size || size.width() < 1 || size.height() < 1)
        return image;
    switch (method) {
    case 0:
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    case 1:
        return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    case 2:
        return scaleImageLanczos(image, size.width(), size.height());
    default:
        return image;
    }
}

}

QImage PageRender::renderPage(const QByteArray &data, int rotationDegrees, int brightness, int contrast, int gamma,
                              const PageTarget &target)
{
    if (!target.valid || target.scalingMethod < 0 || target.scalingMethod > 2)
        return renderPage(data, rotationDegrees, brightness, contrast, gamma);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize stored = reader.size();
    if (reader.format() != "jpeg" || !stored.isValid())
        return renderPage(data, rotationDegrees, brightness, contrast, gamma);
    const bool quarterTurn = rotationDegrees == 90 || rotationDegrees == 270;
    const QSize natural = quarterTurn ? stored.transposed() : stored;
    const QSize device = PageFitting::deviceSize(
        PageFitting::shownSize(natural, target.view, target.fitMode, target.enlarge, target.zoom),
        target.devicePixelRatio);
    // libjpeg decodes at 1/2, 1/4 or 1/8 for a fraction of the work; the smallest scale that
    // still covers the target keeps what the scaling method needs. A page shown at more than
    // half its size is decoded whole and left to the view, as any other picture.
    const QSize wanted = quarterTurn ? device.transposed() : device;
    QSize reduced;
    for (const int denominator : {8, 4, 2}) {
        const QSize candidate(stored.width() / denominator, stored.height() / denominator);
        if (candidate.width() >= wanted.width() && candidate.height() >= wanted.height()) {
            reduced = candidate;
            break;
        }
    }
    if (!reduced.isValid())
        return renderPage(data, rotationDegrees, brightness, contrast, gamma);
    reader.setScaledSize(reduced);
    // The accurate inverse DCT and smooth chroma upsampling, as a whole decode has them.
    reader.setQuality(100);
    QImage image = reader.read();
    if (image.isNull())
        return image;
    if (rotationDegrees != 0)
        image = image.transformed(QTransform().rotate(rotationDegrees), Qt::SmoothTransformation);
    image = scaledBy(applyImageFilters(image, brightness, contrast, gamma), device, target.scalingMethod);
    // A JPEG has no alpha: in the screen's format the view takes the picture without a pass over it.
    if (image.format() != QImage::Format_RGB32)
        image = std::move(image).convertToFormat(QImage::Format_RGB32);
    image.setText(naturalSizeKey(), QStringLiteral("%1x%2").arg(natural.width()).arg(natural.height()));
    return image;
}

void PageRender::returnFreedPagesToTheSystem()
{
#ifdef __GLIBC__
    // Pictures of a few megabytes come and go on many short-lived threads; kept in each thread's
    // heap once freed, they would add up to hundreds of megabytes that nothing uses.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

void PageRender::run()
{
    if (!m_current)
        m_gate->waitForCurrent();
    QImage image;
    if (!m_cancelled)
        image = renderPage(m_sourceData, m_rotationDegrees, m_brightness, m_contrast, m_gamma, m_target);
    if (m_current)
        m_gate->currentDone();
    if (!m_cancelled)
        emit pageReady(m_page, image);
}
