/*
 * Paints the pages as one tall column, with positions from the view model, decoded images from the
 * provider and scaled copies from a cache of its own. Painting drives the work: it requests the
 * pages around the viewport, draws a matching scaled copy where there is one, and otherwise draws
 * the decoded image directly and queues a PageScaleTask. The result comes back through
 * onScaledImageReady, which caches it and repaints that page. The cache and the table of running
 * jobs are used on the GUI thread, while the tasks work on values handed to them.
 */
#include "continuouspagewidget.h"

#include "configuration.h"
#include "continuouspageprovider.h"
#include "continuousviewmodel.h"
#include "lanczosresampler.h"
#include "render.h"
#include "zimbrelutils.h"

#include <QCoreApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QThread>

#include <cmath>

namespace {

// The tolerance is relative, one part in 10^12 of the smaller value, so rounding noise passes
// while 1.25 and 1.5 differ. Zero matches nothing but zero.
bool sameRatio(double a, double b) { return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b)); }

QSize pixelSizeFor(const QSize &displaySize, double ratio)
{
    // Rounds to whole device pixels, with at least one each way: 333 x 500 at a ratio of 1.5 gives
    // 500 x 750.
    return QSize(std::max(1L, std::lround(displaySize.width() * ratio)),
                 std::max(1L, std::lround(displaySize.height() * ratio)));
}

}

ContinuousPageWidget::ContinuousPageWidget(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Makes a layout ask heightForWidth, as the height of the column depends on its width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setMouseTracking(true);
    m_scalePool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
    watchTheme(this);
}

ContinuousPageWidget::~ContinuousPageWidget()
{
    // The tasks call back through a plain pointer to this widget, so none may outlive it; queued
    // ones are dropped first to shorten the wait.
    m_scalePool.clear();
    m_scalePool.waitForDone();
}

void ContinuousPageWidget::setRender(Render *render) { m_render = render; }

void ContinuousPageWidget::setProvider(ContinuousPageProvider *provider) { m_provider = provider; }

void ContinuousPageWidget::setViewModel(ContinuousViewModel *model)
{
    if (model == m_model)
        return;
    // The null slot removes whatever this widget connected to that signal, so the overload need
    // not be named.
    if (m_model)
        disconnect(m_model, &ContinuousViewModel::stateChanged, this, nullptr);
    m_model = model;
    if (m_model)
        connect(m_model, &ContinuousViewModel::stateChanged, this, qOverload<>(&QWidget::update));
    updateGeometry();
    invalidateScaledImageCache();
    update();
}

QRect ContinuousPageWidget::pageRect(int page) const
{
    // Both the page count and the table of tops are checked, since the two may disagree; a page
    // without a place gets an empty rectangle. displaySizes is expected to be as long as pageTops.
    if (!m_model || page < 0 || page >= m_model->pageCount() || page >= m_model->layout().pageTops.size())
        return QRect();
    const QSize size = m_model->layout().displaySizes[page];
    // Narrow pages are centred: 600 wide in a widget of 1000 starts at 200. A page wider than the
    // widget starts at 0 rather than at a negative position.
    return QRect(std::max(0, (width() - size.width()) / 2), m_model->layout().pageTops[page], size.width(),
                 size.height());
}

QSize ContinuousPageWidget::sizeHint() const
{
    return m_model ? QSize(width(), m_model->layout().contentHeight) : QSize(800, 0);
}

bool ContinuousPageWidget::hasHeightForWidth() const { return true; }

int ContinuousPageWidget::heightForWidth(int width) const
{
    // The given width does not enter the result: the layout was computed for the model's viewport
    // width, which resizeEvent keeps in step.
    return m_model && width > 0 ? m_model->layout().contentHeight : 0;
}

void ContinuousPageWidget::onPageAvailable(int absolutePageIndex)
{
    if (!m_provider || !m_model || absolutePageIndex < 0 || absolutePageIndex >= m_model->pageCount())
        return;
    const QImage *image = m_provider->image(absolutePageIndex);
    if (!image || image->isNull()) {
        // A failed page is repainted to change its text from loading to not available. A page
        // still on its way looks the same as before.
        if (m_provider->isFailed(absolutePageIndex))
            update(pageRect(absolutePageIndex));
        return;
    }
    // The copy was made from an earlier image of this page. Removing the pending entry as well
    // makes a running job's result unwelcome and lets the next paint queue a new one.
    m_scaledCache.remove(absolutePageIndex);
    m_scalesInFlight.remove(absolutePageIndex);
    update(pageRect(absolutePageIndex));
}

void ContinuousPageWidget::dropScaledCopies()
{
    m_scaledCache.clear();
    m_scalesInFlight.clear();
    // Clearing the pool does not stop tasks already running; the new number tells their results
    // from those of later jobs.
    ++m_scaleGeneration;
    m_scalePool.clear();
}

void ContinuousPageWidget::invalidateScaledImageCache()
{
    // No painted width is below 1, so the next paint takes this as a change and records the width
    // anew.
    m_cachedPixelWidth = -1;
    dropScaledCopies();
}

void ContinuousPageWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (!m_model || !m_followsOwnWidth)
        return;
    const int w = std::max(0, width());
    // A resize that changed the height alone leaves the model untouched, so a height taken from
    // the layout does not trigger another layout.
    if (w != m_model->viewportWidth())
        m_model->setViewportSize(w, m_model->viewportHeight());
}

const QImage *ContinuousPageWidget::lookupScaled(int page, const QImage &source, const QSize &displaySize,
                                                 const QSize &pixelSize, double pixelRatio) const
{
    const auto it = m_scaledCache.constFind(page);
    if (it == m_scaledCache.constEnd())
        return nullptr;
    const ScaledPage &entry = it.value();
    // The cache key differs for a newly decoded image even when its size is the same, so a page
    // with new filter levels does not show its old copy. The other fields catch changes of zoom
    // and screen.
    if (entry.sourceKey != source.cacheKey() || entry.sourceSize != source.size() || entry.displaySize != displaySize
        || entry.pixelSize != pixelSize || !sameRatio(entry.pixelRatio, pixelRatio) || entry.image.isNull())
        return nullptr;
    return &entry.image;
}

void ContinuousPageWidget::scheduleScale(int page, const QImage &image, const QSize &displaySize,
                                         const QSize &pixelSize, double pixelRatio)
{
    if (image.isNull() || pixelSize.width() < 1 || pixelSize.height() < 1)
        return;
    const auto it = m_scalesInFlight.constFind(page);
    // Repeated paints ask for the same copy until it is ready; this keeps one job for it. A
    // request for another size replaces the entry, and the older job's result is then refused on
    // return.
    if (it != m_scalesInFlight.constEnd() && it->sourceKey == image.cacheKey() && it->pixelSize == pixelSize
        && sameRatio(it->pixelRatio, pixelRatio) && it->generation == m_scaleGeneration)
        return;
    m_scalesInFlight.insert(page, PendingScale{image.cacheKey(), pixelSize, pixelRatio, m_scaleGeneration});
    // Read here and passed as a number, so the task itself does not touch the configuration.
    const int method = Zimbrel::Configuration::instance().getScalingMethod();
    m_scalePool.start(
        new PageScaleTask(this, page, m_scaleGeneration, image, displaySize, pixelSize, pixelRatio, method), 0);
}

void ContinuousPageWidget::onScaledImageReady(int page, qint64 generation, const QImage &result, qint64 sourceKey,
                                              const QSize &sourceSize, const QSize &displaySize,
                                              const QSize &pixelSize, double pixelRatio)
{
    // A result must match the job now pending for the page. One made for a former size leaves the
    // entry of its successor in place.
    const auto it = m_scalesInFlight.constFind(page);
    if (it == m_scalesInFlight.constEnd() || it->sourceKey != sourceKey || it->pixelSize != pixelSize
        || !sameRatio(it->pixelRatio, pixelRatio) || it->generation != generation)
        return;
    m_scalesInFlight.remove(page);
    // A null result is not cached; since the pending entry is gone, a later paint can queue the
    // job again.
    if (generation != m_scaleGeneration || result.isNull())
        return;
    m_scaledCache.insert(page, ScaledPage{sourceKey, sourceSize, displaySize, pixelSize, pixelRatio, result});
    update(pageRect(page));
}

void ContinuousPageWidget::evictScaledOutside(int first, int last)
{
    for (auto it = m_scaledCache.begin(); it != m_scaledCache.end();) {
        if (it.key() < first || it.key() > last)
            it = m_scaledCache.erase(it);
        else
            ++it;
    }
}

QString ContinuousPageWidget::placeholderText(int page) const
{
    if (m_provider && m_provider->isFailed(page))
        return QCoreApplication::translate("Viewer", "Page not available!");
    // Pages count from 0 inside and from 1 for the reader, so page 0 reads as 1.
    return tr("Loading page %1").arg(page + 1);
}

// Colours are read at paint time, so a new theme only needs a repaint.
void ContinuousPageWidget::restyle(const Theme &) { update(); }

void ContinuousPageWidget::paintEvent(QPaintEvent *event)
{
    if (!m_model || !m_provider || m_model->pageCount() < 1 || m_model->layout().pageTops.isEmpty())
        return;
    const int n = m_model->pageCount();
    const double ratio = devicePixelRatioF();

    const int pixelWidth = std::max(1L, std::lround(width() * ratio));
    // A move to a screen with another ratio counts as well: 800 wide is 800 pixels at 1.0 and 1000
    // at 1.25. Copies for the old width would no longer match and would merely hold memory.
    if (pixelWidth != m_cachedPixelWidth) {
        m_cachedPixelWidth = pixelWidth;
        dropScaledCopies();
    }

    const QRect exposed = event->rect();
    // These two bound the drawing to the area that needs repainting, which may be a small strip of
    // the viewport.
    const int first = std::clamp(m_model->pageAt(exposed.top()), 0, n - 1);
    const int last = std::clamp(m_model->pageAt(exposed.bottom()), 0, n - 1);

    // Until the model knows a viewport height, the widget's own height stands in for it.
    const int h = m_model->viewportHeight() < 1 ? height() : m_model->viewportHeight();
    const int y = m_model->scrollY();
    // What to keep follows the scroll position, not the exposed strip; otherwise repainting one
    // page would evict the copies of its visible neighbours.
    const int firstVisible = std::min(m_model->pageAt(y), n - 1);
    const int lastVisible = std::min(m_model->pageAt(y + h - 1), n - 1);
    // One page before and two after the visible ones: with 4 and 5 in view, 3 to 7 are kept, or 3
    // to 6 if there are just 7 pages.
    const int keepFirst = std::max(0, firstVisible - 1);
    const int keepLast = std::min(lastVisible + 2, n - 1);

    evictScaledOutside(keepFirst, keepLast);
    // Comes before any image pointer is fetched below, because the provider may drop decoded pages
    // here.
    m_provider->requestPages(keepFirst, keepLast);

    QPainter painter(this);
    for (int page = first; page <= last; ++page) {
        const QRect rect = pageRect(page);
        const QImage *image = m_provider->image(page);
        if (image && !image->isNull()) {
            const QSize pixelSize = pixelSizeFor(rect.size(), ratio);
            if (const QImage *scaled = lookupScaled(page, *image, rect.size(), pixelSize, ratio)) {
                painter.drawImage(rect, *scaled);
            } else {
                scheduleScale(page, *image, rect.size(), pixelSize, ratio);
                // The painter stretches the decoded image for the moment; the fast mode keeps
                // scrolling fluid until the scaled copy arrives.
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                painter.drawImage(rect, *image);
            }
        } else {
            painter.fillRect(rect, QColor(45, 45, 45));
            painter.setPen(theme.viewer.defaultTextColor);
            painter.drawText(rect, Qt::AlignCenter, placeholderText(page));
        }
    }
    // Neighbours are scaled before they scroll into view.
    for (int page = keepFirst; page <= keepLast; ++page) {
        // The first loop has already drawn or scheduled these.
        if (page >= first && page <= last)
            continue;
        const QImage *image = m_provider->image(page);
        const QRect rect = pageRect(page);
        if (!image || image->isNull() || rect.width() < 1 || rect.height() < 1)
            continue;
        const QSize pixelSize = pixelSizeFor(rect.size(), ratio);
        if (!lookupScaled(page, *image, rect.size(), pixelSize, ratio))
            scheduleScale(page, *image, rect.size(), pixelSize, ratio);
    }
}

// Copying a QImage shares its pixels, so queuing a task is cheap. Size and key are taken now, to
// name the source when the result returns.
PageScaleTask::PageScaleTask(ContinuousPageWidget *widget, int page, qint64 generation, const QImage &source,
                             const QSize &displaySize, const QSize &pixelSize, double pixelRatio, int method)
    : m_widget(widget),
      m_page(page),
      m_generation(generation),
      m_source(source),
      m_sourceSize(source.size()),
      m_sourceKey(source.cacheKey()),
      m_displaySize(displaySize),
      m_pixelSize(pixelSize),
      m_pixelRatio(pixelRatio),
      m_method(method)
{
    setAutoDelete(true);
}

QImage PageScaleTask::scale(const QImage &source, const QSize &pixelSize, int method)
{
    // An image that already has the target size skips the resampling and its loss of sharpness.
    if (source.isNull() || source.size() == pixelSize)
        return source;
    switch (method) {
    case 0:
        // The aspect ratio is ignored because the target was already rounded to the page's
        // rectangle; keeping it could miss that size by a pixel.
        return source.scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    case 1:
        // A plain page (a 1-bit palette file) would otherwise turn into noise.
        return smoothlyScalable(source).scaled(pixelSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    case 2:
        return scaleImageLanczos(source, pixelSize.width(), pixelSize.height());
    default:
        // An unknown method leaves the size as it is, and the painter then stretches the image
        // into the page's rectangle.
        return source;
    }
}

void PageScaleTask::run()
{
    QImage result = scale(m_source, m_pixelSize, m_method);
    // Makes the image state its size in display units: 1000 pixels at 1.25 count as 800. If scale
    // returned the source itself, the change separates the result from the shared pixels and
    // leaves the source alone.
    if (!result.isNull())
        result.setDevicePixelRatio(m_pixelRatio);
    ContinuousPageWidget *widget = m_widget;
    const int page = m_page;
    const qint64 generation = m_generation, sourceKey = m_sourceKey;
    const QSize sourceSize = m_sourceSize, displaySize = m_displaySize, pixelSize = m_pixelSize;
    const double pixelRatio = m_pixelRatio;
    QMetaObject::invokeMethod(
        widget,
        [=] {
            // Everything that identified the job travels back with the image, since the widget
            // compares it with its pending entry before accepting the result.
            widget->onScaledImageReady(page, generation, result, sourceKey, sourceSize, displaySize, pixelSize,
                                       pixelRatio);
        },
        Qt::QueuedConnection);
}
