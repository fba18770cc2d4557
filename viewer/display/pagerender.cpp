#include "pagerender.h"

#include "zimbrelutils.h"

#include "imagefilter.h"
#include "lanczosresampler.h"
#include "pagefitting.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutexLocker>
#include <QTransform>

#include <algorithm>

#ifdef __GLIBC__
#include <malloc.h>
#endif

RenderGate::RenderGate(int places) : m_places(std::max(2, places)) { }

int RenderGate::defaultPlaces()
{
    // More decodes than cores only share them; past a handful the ring is filled faster than
    // anyone turns pages, and each running decode holds a picture of several megabytes.
    return std::clamp(QThread::idealThreadCount(), 2, 6);
}

void RenderGate::setFocus(int page, bool forward)
{
    QMutexLocker locker(&m_mutex);
    m_focus = page;
    m_forward = forward;
    m_changed.wakeAll();
}

int RenderGate::rankOf(int page) const
{
    const int ahead = m_forward ? page - m_focus : m_focus - page;
    return ahead >= 0 ? ahead : 1000 - ahead;
}

bool RenderGate::goesFirst(const Waiter &waiter) const
{
    const int rank = rankOf(waiter.page);
    // One place is kept for the current page, and the neighbours wait while it is decoded:
    // the page the reader looks at gets the machine first. A page the reader caught up with
    // while it was decoded as a neighbour does not hold the others back: they go on reading
    // ahead, or quick turns would have every page decoded on its own.
    if (m_running.size() >= (rank == 0 ? m_places : m_places - 1))
        return false;
    if (rank > 0 && m_runningAsCurrent.contains(m_focus))
        return false;
    for (const Waiter &other : m_waiting) {
        if (other.order == waiter.order)
            continue;
        const int otherRank = rankOf(other.page);
        if (otherRank < rank || (otherRank == rank && other.order < waiter.order))
            return false;
    }
    return true;
}

qint64 RenderGate::queue(int page)
{
    QMutexLocker locker(&m_mutex);
    const qint64 ticket = m_nextOrder++;
    m_waiting.append(Waiter{page, ticket});
    return ticket;
}

bool RenderGate::enter(qint64 ticket)
{
    QMutexLocker locker(&m_mutex);
    for (;;) {
        const auto it = std::find_if(m_waiting.cbegin(), m_waiting.cend(),
                                     [ticket](const Waiter &w) { return w.order == ticket; });
        if (it == m_waiting.cend())
            return false;
        if (goesFirst(*it)) {
            m_running.append(it->page);
            if (it->page == m_focus)
                m_runningAsCurrent.append(it->page);
            m_waiting.erase(it);
            // The next in line may fit beside it.
            m_changed.wakeAll();
            return true;
        }
        m_changed.wait(&m_mutex);
    }
}

void RenderGate::leave(int page)
{
    QMutexLocker locker(&m_mutex);
    m_running.removeOne(page);
    m_runningAsCurrent.removeOne(page);
    m_changed.wakeAll();
}

void RenderGate::withdraw(qint64 ticket)
{
    QMutexLocker locker(&m_mutex);
    if (m_waiting.removeIf([ticket](const Waiter &w) { return w.order == ticket; }) > 0)
        m_changed.wakeAll();
}

PageRender::PageRender(int page, const QByteArray &sourceData, int rotationDegrees, int brightness, int contrast,
                       int gamma, const PageTarget &target, qint64 generation, RenderGate *gate, QObject *parent)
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
      m_ticket(gate->queue(page))
{
}

PageRender::~PageRender() { m_gate->withdraw(m_ticket); }

void PageRender::cancel()
{
    m_cancelled = true;
    m_gate->withdraw(m_ticket);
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
    // A page past the image limit is not decoded, not even at a reduced scale: it shows as failed.
    if (exceedsImageAllocationLimit(stored))
        return {};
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
    if (!m_gate->enter(m_ticket))
        return;
    const QImage image = renderPage(m_sourceData, m_rotationDegrees, m_brightness, m_contrast, m_gamma, m_target);
    // Handed over before the place is given up: a neighbour let in by the leave could
    // otherwise deliver before the current page, on a busy machine.
    if (!m_cancelled)
        emit pageReady(m_page, image);
    m_gate->leave(m_page);
}
