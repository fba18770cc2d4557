/*
 * Keeps a ring of decoded pages around the one being read and turns comic signals, page moves and
 * display changes into renders. Bytes reported by the comic mark a page as ready, update() slides
 * the ring and starts the centre page, fillBuffer() starts its neighbours, and a finished render
 * passes through storeRenderedPage() to prepareAvailablePage(), which tells the view. A page's
 * slot is page + m_ringCentre - m_pageIndex, so the three ring lists and both indexes have to move
 * together. A comic is opened by createComic(), loadComic() and startLoad(), in that order.
 */
#include "render.h"

#include "comic/comic.h"
#include "comicdb.h"
#include "configuration.h"
#include "imagefilter.h"
#include "pagerender.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPainter>
#include <QSettings>
#include <QThread>
#include <QTransform>

Render::Render(QObject *parent) : QObject(parent)
{
    // An empty slot holds a null QImage rather than a null pointer, so any slot's image can be
    // dereferenced. In m_ringRenders, a null pointer means that no render was started for the
    // slot.
    for (int i = 0; i < kRingSize; ++i) {
        m_ringRenders.append(nullptr);
        m_ringImages.append(new QImage());
        m_ringGenerations.append(0);
    }
    m_filterChain = {new BrightnessFilter(-1), new ContrastFilter(-1), new GammaFilter(-1)};
}

Render::~Render()
{
    // Cancels first and waits afterwards, so the renders can wind down side by side.
    // discardRender() deletes the finished ones and leaves the rest in m_abandoned.
    for (int slot = 0; slot < kRingSize; ++slot)
        discardRender(slot);
    // They wait on this object's gate and report to it.
    for (const QPointer<PageRender> &pageRender : std::as_const(m_abandoned)) {
        if (pageRender) {
            pageRender->wait();
            delete pageRender.data();
        }
    }
    qDeleteAll(m_filterChain);
    if (m_activeComic) {
        m_activeComic->invalidate();
        // Posted before quit(), because Qt carries out the pending deletions of a thread's objects
        // as that thread ends.
        m_activeComic->deleteLater();
        if (m_comicThread) {
            m_comicThread->quit();
            m_comicThread->wait();
        }
    }
    qDeleteAll(m_ringImages);
}

// ---- Opening -----------------------------------------------------------------

void Render::createComic(const QString &path)
{
    // Equal indexes keep the next updateBuffer() from sliding the ring. The old pictures are still
    // in it here; invalidate() clears them, below on an error or later in startLoad().
    m_priorIndex = 0;
    m_pageIndex = 0;
    m_readingForward = true;
    m_renderGate.setFocus(0, true);
    m_rawArrivals.clear();
    if (m_activeComic) {
        Comic *old = m_activeComic;
        // With no comic set, the old comic's signals still queued here do nothing.
        m_activeComic = nullptr;
        old->invalidate();
        // This also cuts the links that would end the comic's thread, which is why quit() is
        // called directly below.
        old->disconnect();
        QCoreApplication::sendPostedEvents(this);
        if (m_comicThread)
            m_comicThread->quit();
        m_comicThread = nullptr;
        old->deleteLater();
    }
    const QFileInfo info(path);
    if (!info.exists() || (!info.isFile() && !info.isDir())) {
        emit errorOpening();
        invalidate();
        return;
    }
    Comic *comic = createComicForPath(path);
    if (!comic) {
        emit errorOpening();
        invalidate();
        return;
    }
    m_activeComic = comic;
    // The comic emits from its own thread once startLoad() has moved it, while the slots here
    // touch the ring and must run on this object's thread. For imageLoaded(int), pageRawDataReady
    // is connected ahead of the relay, so the page is processed here before listeners hear of it.
    const auto queued = Qt::QueuedConnection;
    connect(comic, qOverload<>(&Comic::errorOpening), this, qOverload<>(&Render::errorOpening), queued);
    connect(comic, qOverload<const QString &>(&Comic::errorOpening), this,
            qOverload<const QString &>(&Render::errorOpening), queued);
    connect(comic, &Comic::crcErrorFound, this, &Render::crcError, queued);
    connect(comic, qOverload<>(&Comic::errorOpening), this, &Render::reset, queued);
    connect(comic, qOverload<int>(&Comic::imageLoaded), this, &Render::pageRawDataReady, queued);
    connect(comic, qOverload<int>(&Comic::imageLoaded), this, qOverload<int>(&Render::imageLoaded), queued);
    connect(comic, &Comic::openAt, this, &Render::renderAt, queued);
    connect(comic, &Comic::numPages, this, qOverload<unsigned int>(&Render::numPages), queued);
    connect(comic, &Comic::numPages, this, &Render::setNumPages, queued);
    connect(comic, qOverload<int, const QByteArray &>(&Comic::imageLoaded), this,
            qOverload<int, const QByteArray &>(&Render::imageLoaded), queued);
    connect(comic, &Comic::isBookmark, this, &Render::currentPageIsBookmark, queued);
    connect(comic, &Comic::bookmarksUpdated, this, &Render::bookmarksUpdated, queued);
    connect(comic, &Comic::pageFailed, this, &Render::pageRawDataFailed, queued);
    // Stays empty until setNumPages() sizes it. update(), fillBuffer() and setPageTarget() take an
    // empty list to mean that the page count is not known yet, and start no render.
    m_rawReady.clear();
}

void Render::load(const QString &path, int atPage)
{
    createComic(path);
    if (m_activeComic) {
        loadComic(path, atPage);
        startLoad();
    }
}

void Render::load(const QString &path, const ComicDB &comic)
{
    // A stored -1 means no level of its own: it becomes 0 for brightness and 100 for contrast and
    // gamma. All three are set on each load with a record, so levels from the comic before do not
    // carry over.
    const int brightness = comic.info.brightness == -1 ? 0 : comic.info.brightness;
    const int contrast = comic.info.contrast == -1 ? 100 : comic.info.contrast;
    const int gamma = comic.info.gamma == -1 ? 100 : comic.info.gamma;
    setFilterLevels(brightness, contrast, gamma);
    createComic(path);
    if (m_activeComic) {
        loadComic(path, comic);
        startLoad();
    }
}

void Render::loadComic(const QString &path, int atPage)
{
    if (m_activeComic)
        (void)m_activeComic->load(path, atPage);
}

void Render::loadComic(const QString &path, const ComicDB &comic)
{
    if (m_activeComic)
        (void)m_activeComic->load(path, comic);
}

void Render::startLoad()
{
    if (!m_activeComic)
        return;
    // The comic is moved before the thread starts, so process(), triggered by started, runs on the
    // new thread. Finishing, failing, being invalidated or being destroyed each end that thread's
    // event loop, after which the QThread deletes itself.
    auto *thread = new QThread;
    m_activeComic->moveToThread(thread);
    const auto queued = Qt::QueuedConnection;
    connect(m_activeComic, qOverload<>(&Comic::errorOpening), thread, &QThread::quit, queued);
    connect(m_activeComic, qOverload<const QString &>(&Comic::errorOpening), thread, &QThread::quit, queued);
    connect(m_activeComic, &Comic::imagesLoaded, thread, &QThread::quit, queued);
    connect(m_activeComic, qOverload<>(&Comic::destroyed), thread, &QThread::quit, queued);
    connect(m_activeComic, &Comic::invalidated, thread, &QThread::quit, queued);
    connect(thread, &QThread::started, m_activeComic, &Comic::process);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_comicThread = thread;
    thread->start();
    // Must come before update(), which would otherwise find the previous comic's picture in the
    // centre slot and announce it as the current page.
    invalidate();
    update();
}

void Render::setComic(Comic *comic)
{
    if (m_activeComic) {
        // Only the thread a comic lives on may move it; one still extracting stays there.
        if (QCoreApplication::instance() && m_activeComic->thread() == QThread::currentThread())
            m_activeComic->moveToThread(QCoreApplication::instance()->thread());
        m_activeComic->disconnect();
        m_activeComic->deleteLater();
    }
    m_comicThread = nullptr;
    m_activeComic = comic;
}

void Render::setNumPages(unsigned int numPages)
{
    m_rawReady = QList<bool>(int(numPages), false);
}

void Render::pageRawDataReady(int page)
{
    if (!m_activeComic || !m_activeComic->isLoaded())
        return;
    m_rawArrivals.append(page);
    // Walks a copy, because update() emits signals and a slot run by them could lead back here and
    // change the list.
    const QList<int> arrivals = m_rawArrivals;
    for (int entry : arrivals) {
        if (entry < 0 || entry >= m_rawReady.size())
            break;
        m_rawReady[entry] = true;
        // The current page needs update(), which also fills the neighbours; for a page near it
        // fillBuffer() is enough, and nothing is announced until its picture is there.
        if (entry == m_pageIndex)
            update();
        else if (m_pageIndex - m_pagesBefore < entry && entry < m_pageIndex + m_pagesAfter)
            fillBuffer();
    }
    m_rawArrivals.clear();
}

void Render::pageRawDataFailed(int page)
{
    if (!m_activeComic || page < 0 || page >= pageCount())
        return;
    emit pageFailed(page);
    // A page that will never arrive is shown as failed, not as loading.
    if (page == m_pageIndex || (m_doublePageMode && page == m_pageIndex + 1))
        prepareAvailablePage(page);
}

void Render::renderAt(int page)
{
    // Both indexes are set alike, so the ring is not slid for this jump. No render starts here;
    // that follows when the page's bytes are reported to pageRawDataReady().
    m_pageIndex = page;
    m_priorIndex = page;
    m_renderGate.setFocus(page, m_readingForward);
    emit pageChanged(page);
}

// ---- The ring ----------------------------------------------------------------

void Render::render() { update(); }

void Render::update()
{
    // The ring has to be slid first: only then does the centre slot belong to m_pageIndex. Every
    // path below ends in fillBuffer(), so the neighbours are requested whatever state the current
    // page is in.
    updateBuffer();
    const int c = m_ringCentre;
    if (PageRender *current = m_ringRenders[c]) {
        // A delivered page that did not decode is reported as ready: the view shows it failed.
        // An older picture stays on show while the page is rendered for the new target.
        if (current->isDelivered() || !m_ringImages[c]->isNull())
            prepareAvailablePage(m_pageIndex);
        else
            emit processingPage();
        fillBuffer();
        return;
    }
    if (!m_ringImages[c]->isNull()) {
        prepareAvailablePage(m_pageIndex);
        // The old picture has just been announced, so the view has something to show while the
        // replacement for the present target is made.
        if (isStale(c) && rawIsReady(m_pageIndex))
            startPageRender(c, m_pageIndex, true);
        fillBuffer();
        return;
    }
    // Tested before readiness, since the bytes of a failed page are not coming and the page would
    // otherwise stay at processingPage.
    if (rawHasFailed(m_pageIndex)) {
        prepareAvailablePage(m_pageIndex);
        fillBuffer();
        return;
    }
    if (m_rawReady.isEmpty() || !rawIsReady(m_pageIndex)) {
        emit processingPage();
        fillBuffer();
        return;
    }
    startPageRender(c, m_pageIndex, true);
    fillBuffer();
}

void Render::startPageRender(int slot, int page, bool current)
{
    // A level stays -1 when the chain has no filter of that kind. Levels are read at this point
    // and copied into the render, so a later setFilterLevels() does not affect it.
    int levels[3] = {-1, -1, -1};
    for (ImageFilter *filter : std::as_const(m_filterChain)) {
        if (dynamic_cast<BrightnessFilter *>(filter))
            levels[0] = filter->level;
        else if (dynamic_cast<ContrastFilter *>(filter))
            levels[1] = filter->level;
        else if (dynamic_cast<GammaFilter *>(filter))
            levels[2] = filter->level;
    }
    // Double pages are composed from full pictures; the view scales those itself.
    PageTarget target = m_pageTarget;
    target.valid = target.valid && !m_doublePageMode;
    // The generation is passed along now so that the picture is stamped with the target it was
    // made for, which isStale() later compares with the newest one.
    auto *pageRender = new PageRender(page, m_activeComic->pageData(page), m_rotationDegrees, levels[0], levels[1],
                                      levels[2], target, m_targetGeneration, &m_renderGate);
    m_ringRenders[slot] = pageRender;
    // The render is the context: deleting it drops a result still on its way.
    connect(pageRender, &PageRender::pageReady, pageRender,
            [this, pageRender](int, const QImage &image) { storeRenderedPage(pageRender, image); });
    if (current && m_ringImages[slot]->isNull())
        emit processingPage();
    // Started only after pageReady is connected, so no result can be missed. setPriority() has an
    // effect only on a running thread and therefore has to follow start().
    pageRender->start(QThread::InheritPriority);
    if (current)
        pageRender->setPriority(QThread::TimeCriticalPriority);
}

void Render::storeRenderedPage(PageRender *pageRender, const QImage &image)
{
    // The slot is looked up by pointer because the ring may have slid since the render began. A
    // render no longer in the ring gives -1 and its image is dropped.
    const int slot = m_ringRenders.indexOf(pageRender);
    if (slot < 0)
        return;
    *m_ringImages[slot] = image;
    m_ringGenerations[slot] = pageRender->targetGeneration();
    // The render stays in its slot after delivery. If the image is null, this is how
    // pageIsSettled() knows that decoding is over, and needsRender() does not start the same page
    // again. It must be set before prepareAvailablePage(), which relies on it.
    pageRender->setDelivered();
    prepareAvailablePage(pageRender->page());
}

void Render::discardRender(int slot)
{
    PageRender *pageRender = m_ringRenders[slot];
    if (!pageRender)
        return;
    // The slot is emptied before anything else, so storeRenderedPage() can no longer find this
    // render and the slot is free for a new one.
    m_ringRenders[slot] = nullptr;
    // Not waited for: a render still running is told to stop and goes once its thread ends.
    pageRender->cancel();
    // Connected before isFinished() is tested: a thread ending between the two steps is caught by
    // one or the other. Deleting the object directly also removes a deleteLater() already posted
    // to it.
    connect(pageRender, &QThread::finished, pageRender, &QObject::deleteLater);
    if (pageRender->isFinished()) {
        delete pageRender;
        return;
    }
    // Entries are QPointers that turn null when a render deletes itself; clearing them here keeps
    // the list from growing with every page turn.
    m_abandoned.removeAll(nullptr);
    m_abandoned.append(pageRender);
}

void Render::updateBuffer()
{
    // Slides the ring by the distance moved. Going from page 5 to 7 gives d = 2: two slots leave
    // at the front, two empty ones join at the end, and page 7, decoded or still decoding at
    // centre + 2, is now at the centre. A jump of kRingSize or more replaces every slot.
    const int d = m_pageIndex - m_priorIndex;
    if (d > 0) {
        for (int k = 0; k < std::min(d, kRingSize); ++k) {
            discardRender(0);
            m_ringRenders.removeFirst();
            m_ringRenders.append(nullptr);
            delete m_ringImages.takeFirst();
            m_ringImages.append(new QImage());
            m_ringGenerations.removeFirst();
            m_ringGenerations.append(0);
        }
    } else if (d < 0) {
        for (int k = 0; k < std::min(-d, kRingSize); ++k) {
            discardRender(kRingSize - 1);
            m_ringRenders.removeLast();
            m_ringRenders.prepend(nullptr);
            m_ringImages.prepend(new QImage());
            delete m_ringImages.takeLast();
            m_ringGenerations.removeLast();
            m_ringGenerations.prepend(0);
        }
    }
    // Marks the move as done, so calling update() again for the same page slides nothing.
    m_priorIndex = m_pageIndex;
}

void Render::fillBuffer()
{
    if (m_rawReady.isEmpty() || !m_activeComic)
        return;
    // Ahead in the reading direction first, then behind.
    for (const bool ahead : {m_readingForward, !m_readingForward}) {
        // Neither reach may lead outside the ring: needsRender() checks the page against the comic
        // but uses the slot as it is.
        const int reach = ahead ? m_pagesAfter : m_pagesBefore;
        for (int i = 1; i <= reach; ++i) {
            const int page = ahead ? m_pageIndex + i : m_pageIndex - i;
            const int slot = ahead ? m_ringCentre + i : m_ringCentre - i;
            if (needsRender(slot, page))
                startPageRender(slot, page, false);
        }
    }
}

bool Render::needsRender(int slot, int page) const
{
    // A slot that holds a render, running or delivered, is left alone. One without qualifies if it
    // has no picture or one from an older target, and only once the page's bytes are there.
    return page >= 0 && page < pageCount() && !m_ringRenders[slot]
        && (m_ringImages[slot]->isNull() || isStale(slot)) && rawIsReady(page);
}

bool Render::isStale(int slot) const
{
    return !m_ringImages[slot]->isNull() && m_ringGenerations[slot] != m_targetGeneration;
}

void Render::setPageTarget(const PageTarget &target)
{
    // An unchanged target returns early, so repeated calls with the same layout neither cancel
    // running decodes nor render the pages again.
    if (target == m_pageTarget)
        return;
    m_pageTarget = target;
    // Makes every picture now in the ring stale at once. The renders must then be discarded,
    // delivered ones too, because needsRender() turns down any slot that still holds one.
    ++m_targetGeneration;
    // Renders for the old target are dropped; the pictures they made stay until replaced.
    for (int slot = 0; slot < kRingSize; ++slot)
        discardRender(slot);
    if (!m_activeComic || m_rawReady.isEmpty())
        return;
    if (needsRender(m_ringCentre, m_pageIndex))
        startPageRender(m_ringCentre, m_pageIndex, true);
    fillBuffer();
}

QSize Render::currentPageNaturalSize() const
{
    // The ring may hold a picture already scaled for the target, so its own size() is not always
    // the page's size.
    const QImage &image = *m_ringImages[m_ringCentre];
    return image.isNull() ? QSize() : PageRender::naturalSizeOf(image);
}

void Render::invalidate()
{
    // Empties the slots in place; the indexes and m_rawReady are kept, so a following update() can
    // render the same pages again from the comic's bytes.
    for (int slot = 0; slot < kRingSize; ++slot) {
        discardRender(slot);
        *m_ringImages[slot] = QImage();
    }
}

void Render::prepareAvailablePage(int page)
{
    emit pageRendered(page);
    // pageRendered goes out for every page, but currentPageReady in double-page mode waits for
    // both halves. At index 4, page 4 arriving first emits nothing more; page 5 then finds page 4
    // settled and emits it. A last page has no partner to wait for.
    if (!m_doublePageMode) {
        if (page == m_pageIndex)
            emit currentPageReady();
        return;
    }
    if (page == m_pageIndex) {
        if (m_pageIndex + 1 >= pageCount() || pageIsSettled(m_pageIndex + 1))
            emit currentPageReady();
    } else if (page == m_pageIndex + 1 && pageIsSettled(m_pageIndex)) {
        emit currentPageReady();
    }
}

void Render::reset() { invalidate(); }

void Render::reload()
{
    if (m_activeComic) {
        invalidate();
        update();
    }
}

// ---- Navigation --------------------------------------------------------------

void Render::moveComicTo(int index)
{
    // Keeps the comic's own index in step with m_pageIndex, which moveTo() sets separately. Only
    // the upper end is limited here, so callers pass an index of 0 or more and must have an active
    // comic.
    const int limited = std::min(index, pageCount() - 1);
    if (limited != m_activeComic->getIndex()) {
        m_activeComic->setIndex(limited);
        emit m_activeComic->pageChanged(limited);
    }
}

void Render::moveTo(int target)
{
    m_readingForward = target >= m_pageIndex;
    // The old index is saved before it is overwritten, since updateBuffer() slides by the
    // difference. The gate's focus moves before update(), so renders queued there are ranked by
    // the new place, and pageChanged goes out after the ring has been slid.
    m_priorIndex = m_pageIndex;
    m_pageIndex = target;
    m_renderGate.setFocus(target, m_readingForward);
    update();
    emit pageChanged(m_pageIndex);
}

void Render::nextPage()
{
    Comic *comic = m_activeComic;
    const int last = pageCount() - 1;
    // The comic's index moves first and the ring follows if the two differ. If neither moves, this
    // object's isLast is emitted only once the comic is loaded.
    if (comic->getIndex() < last) {
        comic->setIndex(comic->getIndex() + 1);
        emit comic->pageChanged(comic->getIndex());
    } else {
        emit comic->isLast();
    }
    if (comic->getIndex() != m_pageIndex)
        moveTo(comic->getIndex());
    else if (comic->isLoaded() && m_pageIndex == last)
        emit isLast();
}

void Render::previousPage()
{
    Comic *comic = m_activeComic;
    if (comic->getIndex() > 0) {
        comic->setIndex(comic->getIndex() - 1);
        emit comic->pageChanged(comic->getIndex());
    } else {
        emit comic->isCover();
    }
    if (comic->getIndex() != m_pageIndex)
        moveTo(comic->getIndex());
    else if (comic->isLoaded() && m_pageIndex == 0)
        emit isCover();
}

void Render::nextDoublePage()
{
    const int count = pageCount();
    // With 10 pages, index 7 goes to 9; from index 8 the target would be 10, so the index stays
    // and isLast is emitted if the comic is loaded.
    const int target = m_pageIndex + 2 < count ? m_pageIndex + 2 : m_pageIndex;
    if (target != m_pageIndex) {
        moveComicTo(target);
        moveTo(target);
    } else if (m_activeComic->isLoaded() && m_pageIndex >= count - 2) {
        emit isLast();
    }
}

void Render::previousDoublePage()
{
    // Index 1 moves to 0 rather than to -1; at 0 there is nothing to do.
    const int target = std::max(0, m_pageIndex - 2);
    if (target == m_pageIndex)
        return;
    moveComicTo(target);
    moveTo(target);
}

void Render::goTo(int index)
{
    // Nothing to go to before the page count is known; indexes outside the comic land on
    // its first or last page.
    const int count = pageCount();
    if (!m_activeComic || count <= 0)
        return;
    // std::clamp needs its lower bound not to exceed the upper one, which the count check above
    // ensures.
    index = std::clamp(index, 0, count - 1);
    if (index == m_pageIndex)
        return;
    moveComicTo(index);
    moveTo(index);
}

void Render::doublePageSwitch()
{
    m_doublePageMode = !m_doublePageMode;
    if (m_activeComic)
        update();
}

void Render::setManga(bool manga)
{
    // The order is applied when a pair is composed, so the ring's pictures stay as they are and
    // update() only announces the page again.
    m_mangaOrder = manga;
    if (m_activeComic && m_doublePageMode)
        update();
}

void Render::doubleMangaPageSwitch() { setManga(!m_mangaOrder); }

void Render::rotateRight()
{
    // Wraps 270 to 0. The angle has to remain 0, 90, 180 or 270, the values the pair checks and
    // composeDoublePage() handle. Pictures in the ring are already rotated, so reload() has to
    // discard them.
    m_rotationDegrees = (m_rotationDegrees + 90) % 360;
    reload();
}

void Render::rotateLeft()
{
    m_rotationDegrees = m_rotationDegrees == 0 ? 270 : m_rotationDegrees - 90;
    reload();
}

void Render::setRotation(int) { }

void Render::setFilterLevels(int brightness, int contrast, int gamma)
{
    // Changes only the stored levels, so load() can call it before a comic is opened;
    // updateFilters() adds the reload that brings new levels to pages already rendered.
    for (ImageFilter *filter : std::as_const(m_filterChain)) {
        if (dynamic_cast<BrightnessFilter *>(filter))
            filter->level = brightness;
        else if (dynamic_cast<ContrastFilter *>(filter))
            filter->level = contrast;
        else if (dynamic_cast<GammaFilter *>(filter))
            filter->level = gamma;
    }
}

void Render::updateFilters(int brightness, int contrast, int gamma)
{
    // Running decodes hold copies of the old levels; invalidate waits for them.
    setFilterLevels(brightness, contrast, gamma);
    reload();
}

// ---- Double pages and the page counter --------------------------------------

bool Render::coverIsSinglePage()
{
    QSettings *settings = Zimbrel::Configuration::instance().getSettings();
    return settings ? settings->value(QStringLiteral("COVER_IS_SP"), true).toBool() : true;
}

bool Render::slotsArePortraitPair(int first, int second) const
{
    if (first < 0 || second < 0 || first >= kRingSize || second >= kRingSize)
        return false;
    const QImage &a = *m_ringImages[first];
    const QImage &b = *m_ringImages[second];
    if (a.isNull() || b.isNull())
        return false;
    // The pictures are already rotated, so at 90 and 270 degrees a portrait page is wider than it
    // is high. A square page does not count as portrait, and neither does a slot without a
    // picture.
    switch (m_rotationDegrees) {
    case 0:
    case 180:
        return a.height() > a.width() && b.height() > b.width();
    case 90:
    case 270:
        return a.width() > a.height() && b.width() > b.height();
    default:
        return false;
    }
}

bool Render::currentPageIsDoublePage()
{
    // The cover is kept single when the setting says so, whatever the shape of the first two
    // pages.
    if (m_pageIndex == 0 && coverIsSinglePage())
        return false;
    return slotsArePortraitPair(m_ringCentre, m_ringCentre + 1);
}

bool Render::nextPageIsDoublePage() { return slotsArePortraitPair(m_ringCentre + 2, m_ringCentre + 3); }

bool Render::previousPageIsDoublePage()
{
    // From index 2 the pair before would be pages 0 and 1, which is ruled out when the cover
    // stands alone.
    if (m_pageIndex == 2 && coverIsSinglePage())
        return false;
    return slotsArePortraitPair(m_ringCentre - 1, m_ringCentre - 2);
}

// Returns a new pixmap owned by the caller, or nullptr when the current page and the next do not
// form a pair.
QPixmap *Render::composeDoublePage(bool manga)
{
    if (!currentPageIsDoublePage())
        return nullptr;
    const QImage &a = *m_ringImages[m_ringCentre];
    const QImage &b = *m_ringImages[m_ringCentre + 1];
    QSize sizeA = a.size(), sizeB = b.size();
    const bool sideBySide = m_rotationDegrees == 0 || m_rotationDegrees == 180;
    if (sideBySide) {
        // The smaller page is enlarged to the other's height, keeping its proportions. Pages of
        // 1000x1500 and 900x1200 give h = 1500, the second becomes 1125x1500, and the total is
        // 2125x1500.
        const int h = std::max(sizeA.height(), sizeB.height());
        sizeA.scale(sizeA.width(), h, Qt::KeepAspectRatioByExpanding);
        sizeB.scale(sizeB.width(), h, Qt::KeepAspectRatioByExpanding);
    } else if (m_rotationDegrees == 90 || m_rotationDegrees == 270) {
        const int w = std::max(sizeA.width(), sizeB.width());
        sizeA.scale(w, sizeA.height(), Qt::KeepAspectRatioByExpanding);
        sizeB.scale(w, sizeB.height(), Qt::KeepAspectRatioByExpanding);
    } else {
        return nullptr;
    }
    // The current page comes first (left or top) at 0 and 90 degrees, unless in manga order.
    const bool currentFirst = (m_rotationDegrees == 0 || m_rotationDegrees == 90) != manga;
    const QSize firstSize = currentFirst ? sizeA : sizeB;
    const QSize total = sideBySide ? QSize(sizeA.width() + sizeB.width(), sizeA.height())
                                   : QSize(sizeA.width(), sizeA.height() + sizeB.height());
    QRect rectA(QPoint(0, 0), sizeA), rectB(QPoint(0, 0), sizeB);
    // Only the rectangle that comes second is shifted, by the width or height of the first; the
    // other stays at the origin.
    QRect &second = currentFirst ? rectB : rectA;
    if (sideBySide)
        second.moveLeft(firstSize.width());
    else
        second.moveTop(firstSize.height());

    auto *pixmap = new QPixmap(total);
    pixmap->fill(Qt::transparent);
    QPainter painter(pixmap);
    painter.drawImage(rectA, a);
    painter.drawImage(rectB, b);
    return pixmap;
}

QPixmap *Render::getCurrentDoublePage() { return composeDoublePage(false); }

QPixmap *Render::getCurrentDoubleMangaPage() { return composeDoublePage(true); }

// The caller owns the result. Without a picture in the centre slot the pointer is still valid but
// the pixmap it points to is null.
QPixmap *Render::getCurrentPage() { return new QPixmap(QPixmap::fromImage(*m_ringImages[m_ringCentre])); }

const QImage *Render::bufferedImage(int absolutePageIndex) const
{
    // The returned pointer belongs to the ring: invalidate() or a new render replaces the picture
    // behind it, and sliding the ring may delete it, so it should not be kept across such calls.
    const int slot = absolutePageIndex + m_ringCentre - m_pageIndex;
    if (slot < 0 || slot >= kRingSize || m_ringImages[slot]->isNull())
        return nullptr;
    return m_ringImages[slot];
}

bool Render::isRendering(int absolutePageIndex) const
{
    const int slot = absolutePageIndex + m_ringCentre - m_pageIndex;
    if (slot < 0 || slot >= kRingSize || !m_ringRenders[slot])
        return false;
    // A delivered render remains in its slot, so its presence alone does not mean that decoding is
    // still going on.
    return !m_ringRenders[slot]->isDelivered();
}

QString Render::getCurrentPagesInformation()
{
    const int total = pageCount();
    const QString n = QString::number(m_pageIndex + 1);
    QString text = n;
    // At index 4 of 20 a pair reads 5-6/20, or 6-5/20 in manga order; a page without a partner
    // reads 5/20.
    if (m_doublePageMode && m_pageIndex + 1 < total && currentPageIsDoublePage()) {
        const QString m = QString::number(m_pageIndex + 2);
        text = m_mangaOrder ? m + QLatin1Char('-') + n : n + QLatin1Char('-') + m;
    }
    return text + QLatin1Char('/') + QString::number(total);
}

// ---- The comic ---------------------------------------------------------------

int Render::pageCount() const { return m_activeComic ? m_activeComic->numberOfPages() : 0; }

bool Render::rawIsReady(int page) const { return page >= 0 && page < m_rawReady.size() && m_rawReady[page]; }

bool Render::rawHasFailed(int page) const { return m_activeComic && m_activeComic->isPageFailed(page); }

bool Render::pageIsSettled(int page) const
{
    // Settled means that nothing more is expected for the page: it has a picture, its bytes failed
    // to arrive, or its render delivered an image that is null. A page outside the ring is never
    // settled.
    const int slot = page + m_ringCentre - m_pageIndex;
    if (slot < 0 || slot >= kRingSize)
        return false;
    if (!m_ringImages[slot]->isNull() || rawHasFailed(page))
        return true;
    const PageRender *pageRender = m_ringRenders[slot];
    return pageRender && pageRender->isDelivered();
}

unsigned int Render::getIndex() const { return m_activeComic ? unsigned(m_activeComic->getIndex()) : 0; }

unsigned int Render::numPages() const { return unsigned(pageCount()); }

QByteArray Render::getRawPage(int page) const
{
    // Gives an empty array for a page outside the comic or when no comic is open.
    if (!m_activeComic || page < 0 || page >= pageCount())
        return QByteArray();
    return m_activeComic->pageData(page);
}

bool Render::hasLoadedComic() const { return m_activeComic && m_activeComic->isLoaded(); }

void Render::setBookmark()
{
    if (m_activeComic)
        m_activeComic->setBookmark();
}

void Render::removeBookmark()
{
    if (m_activeComic)
        m_activeComic->removeBookmark();
}

void Render::save()
{
    if (m_activeComic)
        m_activeComic->saveBookmarks();
}

Bookmarks *Render::getBookmarks() const { return m_activeComic ? m_activeComic->bookmarks() : nullptr; }
