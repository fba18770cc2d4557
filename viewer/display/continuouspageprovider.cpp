/*
 * Turns the raw bytes of pages into rendered images for a window of pages that moves with the
 * reader. A page is decoded once its bytes are announced and it lies in the window, whichever
 * comes last: onRawDataReady covers late bytes, requestPages a moved window. PageDecodeTask
 * renders on the pool and queues its image to onPageDecoded, which stores it and emits pageReady.
 * A change of source, page count, rotation or levels raises the generation, which marks running
 * decodes as outdated. Pages dropped that way return with a later requestPages call or arrival
 * signal.
 */
#include "continuouspageprovider.h"

#include "pagerender.h"
#include "render.h"

#include <QThread>

ContinuousPageProvider::ContinuousPageProvider(QObject *parent) : QObject(parent)
{
    // Half the cores, but at least one thread: 8 cores give 4, a single core gives 1.
    m_pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
}

ContinuousPageProvider::~ContinuousPageProvider()
{
    // Running tasks hold a plain pointer to this object, so they must end before it goes. Clearing
    // first spares the wait for tasks not yet started.
    m_pool.clear();
    m_pool.waitForDone();
}

void ContinuousPageProvider::onRawDataReady(int page)
{
    // Noted even for a page outside the window, so that requestPages can start it later without a
    // new signal.
    if (page >= 0)
        m_rawArrived.insert(page);
    if (page < m_wantedFirst || page > m_wantedLast || m_decodedPages.contains(page) || m_decodesInFlight.contains(page))
        return;
    startDecode(page);
}

void ContinuousPageProvider::requestPages(int first, int last)
{
    if (!m_render || m_pageCount <= 0)
        return;
    // With 10 pages, a request for 8 to 12 becomes 8 to 9, and the decoded pages from 6 to 9 are
    // kept.
    first = std::clamp(first, 0, m_pageCount - 1);
    last = std::clamp(last, 0, m_pageCount - 1);
    if (last < first)
        return;
    m_wantedFirst = first;
    m_wantedLast = last;
    // The margin keeps pages already decoded but starts none, so a short scroll back needs no new
    // decode.
    const int keepFirst = std::max(0, m_wantedFirst - 2);
    const int keepLast = std::min(m_wantedLast + 2, m_pageCount - 1);
    for (auto it = m_decodedPages.begin(); it != m_decodedPages.end();) {
        if (it.key() < keepFirst || it.key() > keepLast)
            it = m_decodedPages.erase(it);
        else
            ++it;
    }
    for (int page = m_wantedFirst; page <= m_wantedLast; ++page) {
        if (m_rawArrived.contains(page) && !m_decodedPages.contains(page) && !m_decodesInFlight.contains(page))
            startDecode(page);
    }
}

const QImage *ContinuousPageProvider::image(int page) const
{
    const auto it = m_decodedPages.constFind(page);
    return it == m_decodedPages.constEnd() ? nullptr : &it.value();
}

void ContinuousPageProvider::startDecode(int page)
{
    if (!m_render || page < 0 || page >= m_pageCount)
        return;
    const QByteArray bytes = m_render->getRawPage(page);
    // The page is not marked as in flight here, so a later request can try it again.
    if (bytes.isEmpty())
        return;
    m_decodesInFlight.insert(page);
    // The task gets the current generation and levels by value; later changes do not reach it.
    m_pool.start(new PageDecodeTask(this, page, m_decodeGeneration, bytes, m_rotationDegrees, m_brightness,
                                    m_contrast, m_gamma),
                 0);
}

void ContinuousPageProvider::invalidate()
{
    ++m_decodeGeneration;
    m_decodedPages.clear();
    // Forgetting the running decodes lets the same pages start again at once under the new
    // settings. The record of arrived bytes stays, as it does not depend on them.
    m_decodesInFlight.clear();
    m_pool.clear();
}

void ContinuousPageProvider::setRender(Render *render)
{
    if (render == m_render)
        return;
    if (m_render) {
        // The former source must stop reporting, or its page numbers would be noted as arrivals of
        // the new one.
        disconnect(m_render, qOverload<int>(&Render::imageLoaded), this, &ContinuousPageProvider::onRawDataReady);
        disconnect(m_render, &Render::pageFailed, this, &ContinuousPageProvider::onPageFailed);
    }
    m_render = render;
    if (m_render) {
        connect(m_render, qOverload<int>(&Render::imageLoaded), this, &ContinuousPageProvider::onRawDataReady);
        connect(m_render, &Render::pageFailed, this, &ContinuousPageProvider::onPageFailed);
    }
    invalidate();
}

void ContinuousPageProvider::setPageCount(int count)
{
    m_pageCount = std::max(0, count);
    invalidate();
}

void ContinuousPageProvider::setRotation(int degrees)
{
    // The remainder keeps the sign of its left side, hence the second step: -90 becomes 270, and
    // 450 becomes 90.
    const int normalised = ((degrees % 360) + 360) % 360;
    if (normalised != m_rotationDegrees) {
        m_rotationDegrees = normalised;
        invalidate();
    }
}

void ContinuousPageProvider::setFilterLevels(int brightness, int contrast, int gamma)
{
    if (brightness != m_brightness || contrast != m_contrast || gamma != m_gamma) {
        m_brightness = brightness;
        m_contrast = contrast;
        m_gamma = gamma;
        invalidate();
    }
}

void ContinuousPageProvider::reset()
{
    m_pageCount = 0;
    m_wantedFirst = 0;
    // A last page before the first makes the window empty, so arriving bytes start no decode until
    // the next request.
    m_wantedLast = -1;
    m_rawArrived.clear();
    m_failedPages.clear();
    invalidate();
}

void ContinuousPageProvider::onPageFailed(int page)
{
    // A page is reported once until reset, however often its decode fails.
    if (page < 0 || m_failedPages.contains(page))
        return;
    m_failedPages.insert(page);
    emit pageFailed(page);
}

void ContinuousPageProvider::onPageDecoded(int page, qint64 generation, const QImage &image)
{
    // A reply of an older generation leaves the bookkeeping of the current one alone.
    if (generation != m_decodeGeneration)
        return;
    m_decodesInFlight.remove(page);
    if (image.isNull()) {
        onPageFailed(page);
        return;
    }
    // The window may have moved during the decode. With 5 to 7 wanted, page 3 is still stored and
    // page 2 is dropped.
    if (page < std::max(0, m_wantedFirst - 2) || page > m_wantedLast + 2)
        return;
    m_decodedPages.insert(page, image);
    emit pageReady(page);
}

PageDecodeTask::PageDecodeTask(ContinuousPageProvider *provider, int page, qint64 generation,
                               const QByteArray &sourceData, int rotationDegrees, int brightness, int contrast,
                               int gamma)
    : m_provider(provider),
      m_page(page),
      m_generation(generation),
      m_sourceData(sourceData),
      m_rotationDegrees(rotationDegrees),
      m_brightness(brightness),
      m_contrast(contrast),
      m_gamma(gamma)
{
    setAutoDelete(true);
}

void PageDecodeTask::run()
{
    const QImage image =
        PageRender::renderPage(m_sourceData, m_rotationDegrees > 0 ? m_rotationDegrees : 0, m_brightness, m_contrast,
                               m_gamma);
    // The pool deletes the task after run, before the queued call may happen, so the lambda
    // captures these copies and not the task's members.
    ContinuousPageProvider *provider = m_provider;
    const int page = m_page;
    const qint64 generation = m_generation;
    // Queued with the provider as context: dropped if the provider is gone by then.
    QMetaObject::invokeMethod(
        provider, [provider, page, generation, image] { provider->onPageDecoded(page, generation, image); },
        Qt::QueuedConnection);
}
