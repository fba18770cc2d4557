/*
 * Loads a comic from an archive, a folder of images or a PDF into memory as encoded page images,
 * reporting progress through signals. load() only notes the path, marks and start page; process()
 * does the reading, starting at the wanted page or the batch that holds it and coming back for the
 * earlier ones. Pages arrive through deliverPage() or failPage(), which update lists guarded by
 * m_pagesMutex, so other threads can ask for pages during the load. When process() ends, the
 * object is first moved back to the application thread and then sends its closing signals.
 */
#include "comic.h"

#include "archive/compressedarchive.h"
#include "bookmarks.h"
#include "comicdb.h"
#include "comicpageorder.h"
#include "naturalorder.h"
#include "pdf/pdfiumdocument.h"
#include "qslog.h"
#include "zimbrelconstants.h"
#include "zimbrelepub.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

// ---- Comic -------------------------------------------------------------------

Comic::Comic() : m_bookmarks(new Bookmarks)
{
    connect(this, &Comic::pageChanged, this, &Comic::checkIsBookmark);
    connect(this, qOverload<int>(&Comic::imageLoaded), this, &Comic::updateBookmarkImage);
    connect(this, qOverload<int>(&Comic::imageLoaded), this, &Comic::setPageLoaded);
    // Direct connections set the flag before the emit returns, on whichever thread emits.
    // process() sends some errors after moving the object to the application thread, where an
    // automatic connection would only queue the call.
    auto flag = [this] { markErrorReported(); };
    connect(this, qOverload<>(&Comic::errorOpening), this, flag, Qt::DirectConnection);
    connect(this, qOverload<const QString &>(&Comic::errorOpening), this, flag, Qt::DirectConnection);
    connect(this, &Comic::crcErrorFound, this, flag, Qt::DirectConnection);
}

Comic::~Comic()
{
    // Sent while the bookmarks still exist, so a directly connected listener can still use them.
    emit destroyed();
    delete m_bookmarks;
}

bool Comic::load(const QString &, const ComicDB &)
{
    return false;
}

QStringList Comic::supportedImageFormats()
{
    QStringList formats;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        formats.append(QString::fromLatin1(format));
    return formats;
}

QStringList Comic::supportedImageNameFilters()
{
    QStringList filters;
    for (const QString &format : supportedImageFormats())
        filters.append(QStringLiteral("*.") + format);
    return filters;
}

int Comic::numberOfPages() const
{
    QMutexLocker lock(&m_pagesMutex);
    return int(m_pages.size());
}

QByteArray Comic::pageData(int index) const
{
    QMutexLocker lock(&m_pagesMutex);
    // An index out of range gives an empty array, the same answer as for a page not loaded yet.
    return m_pages.value(index);
}

QList<QByteArray> Comic::allPages() const
{
    QMutexLocker lock(&m_pagesMutex);
    // The copy shares its data with the list, so the lock is held briefly, and pages delivered
    // later do not change what the caller got.
    return m_pages;
}

bool Comic::isPageLoaded(int index) const
{
    QMutexLocker lock(&m_pagesMutex);
    return m_loadedPages.value(index, false);
}

bool Comic::isPageFailed(int index) const
{
    QMutexLocker lock(&m_pagesMutex);
    return m_failedPages.contains(index);
}

// The marks come from the library record here, not from the bookmarks file. Its current page
// counts from 1: page 5 becomes index 4, while 0 becomes -1, which resolveFirstPage() ends up
// turning into page 0.
bool Comic::loadLibraryComic(const QString &path, const ComicDB &comic)
{
    if (!QFileInfo(path).exists()) {
        emit errorOpening();
        return false;
    }
    const QList<int> marks{comic.info.bookmark1, comic.info.bookmark2, comic.info.bookmark3};
    if (m_bookmarks->setBookmarks(marks, comic.info.currentPage - 1))
        emit bookmarksUpdated();
    m_firstPage = comic.info.currentPage - 1;
    m_path = QDir::cleanPath(path);
    return true;
}

bool Comic::loadPath(const QString &path, int atPage, bool clean)
{
    m_path = clean ? QDir::cleanPath(path) : path;
    // The stored marks are loaded for an explicit start page too, so that a later
    // save updates this comic's record instead of one under an empty key.
    m_bookmarks->loadForComic(m_path);
    emit bookmarksUpdated();
    // -1 asks resolveFirstPage() to continue at the last page stored for this comic.
    m_firstPage = atPage;
    return true;
}

// The lists change size under one lock, so a reader never finds them with different lengths.
void Comic::resetPages(int count)
{
    QMutexLocker lock(&m_pagesMutex);
    m_pages = QList<QByteArray>(count);
    m_storedBytes.store(0, std::memory_order_relaxed);
    m_loadedPages = QList<bool>(count, false);
    m_failedPages.clear();
}

// With 20 pages, a stored last page of 25 falls back to 0, as the file may have changed since the
// marks were saved. The result is also the current page until another is chosen.
int Comic::resolveFirstPage(int count)
{
    int first = m_firstPage == -1 ? m_bookmarks->getLastPage() : m_firstPage;
    if (first < 0 || first >= count)
        first = 0;
    m_firstPage = first;
    m_index = first;
    return first;
}

void Comic::deliverPage(int index, const QByteArray &bytes)
{
    // A buffer grown while extracting an entry of unknown size can hold up to twice its bytes;
    // pages stay in memory as long as the document, so they are kept at their size.
    QByteArray stored = bytes;
    // Slack of up to a sixteenth is left alone to avoid a copy. For 1,000,000 bytes the limit is
    // 62,500: a capacity of 1,048,576 stays, one of 2,000,000 is squeezed. This runs before the
    // lock, so readers do not wait for the copy.
    if (stored.capacity() - stored.size() > stored.size() / 16)
        stored.squeeze();
    {
        QMutexLocker lock(&m_pagesMutex);
        if (index < 0 || index >= m_pages.size())
            return;
        // Adds only the difference, so a page delivered again is not counted twice: 500 bytes over
        // 300 add 200. It needs the old size and so must come before the assignment.
        m_storedBytes.fetch_add(stored.size() - m_pages[index].size(), std::memory_order_relaxed);
        m_pages[index] = stored;
        m_loadedPages[index] = true;
    }
    // Sent after the lock is released, because connected slots such as setPageLoaded() and
    // updateBookmarkImage() take m_pagesMutex themselves.
    emit imageLoaded(index);
    emit imageLoaded(index, stored);
}

// Leaves the page's bytes and loaded flag untouched; only the failed set tells a page that failed
// from one still to come.
void Comic::failPage(int index, const QString &message)
{
    {
        QMutexLocker lock(&m_pagesMutex);
        if (index < 0 || index >= m_pages.size())
            return;
        m_failedPages.insert(index);
    }
    emit pageFailed(index, message);
}

// Qt lets an object be pushed only from the thread it lives in, so process() has to make this call
// itself while running there. The code after it still runs on the old thread; what changes is
// where queued calls to the object arrive. Does nothing when the object is already home or no
// application exists.
void Comic::returnToApplicationThread()
{
    if (auto *app = QCoreApplication::instance()) {
        if (thread() != app->thread())
            moveToThread(app->thread());
    }
}

void Comic::loadFinished()
{
    emit imagesLoaded();
}

void Comic::setBookmark()
{
    // A page not loaded yet gives a null image; updateBookmarkImage() puts in the real one when
    // the page arrives.
    const QImage image = QImage::fromData(pageData(m_index));
    m_bookmarks->setBookmark(m_index, image);
    emit bookmarksUpdated();
}

void Comic::removeBookmark()
{
    m_bookmarks->removeBookmark(m_index);
    emit bookmarksUpdated();
}

// The current page must be set first, since save() writes whatever the bookmarks hold at that
// moment. The image stays in memory and is not part of the saved record.
void Comic::saveBookmarks()
{
    m_bookmarks->setLastPage(m_index);
    m_bookmarks->setLastPageImage(QImage::fromData(pageData(m_index)));
    m_bookmarks->save();
}

void Comic::checkIsBookmark(int index)
{
    emit isBookmark(m_bookmarks->isBookmark(index));
}

// The two checks are independent, because one page can be both a bookmark and the last page read.
// Each match decodes the page, work that is skipped entirely when m_pagesOnly is set.
void Comic::updateBookmarkImage(int index)
{
    if (m_pagesOnly)
        return;
    if (m_bookmarks->isBookmark(index)) {
        // The page is already marked, so this swaps the image without changing the order of recent
        // bookmarks.
        m_bookmarks->setBookmark(index, QImage::fromData(pageData(index)));
        emit bookmarksUpdated();
    }
    if (m_bookmarks->getLastPage() == index) {
        m_bookmarks->setLastPageImage(QImage::fromData(pageData(index)));
        emit bookmarksUpdated();
    }
}

void Comic::setPageLoaded(int page)
{
    QMutexLocker lock(&m_pagesMutex);
    if (page >= 0 && page < m_loadedPages.size())
        m_loadedPages[page] = true;
}

// Only raises a flag. The process() loops look at it between pages or batches, so work already
// begun is finished first.
void Comic::invalidate()
{
    m_invalidated = true;
    emit invalidated();
}

void Comic::process() { }

// ---- FileComic ---------------------------------------------------------------

FileComic::FileComic() = default;

FileComic::~FileComic() = default;

bool FileComic::load(const QString &path, const ComicDB &comic)
{
    return loadLibraryComic(path, comic);
}

bool FileComic::load(const QString &path, int atPage)
{
    if (!QFileInfo(path).exists()) {
        emit errorOpening();
        return false;
    }
    return loadPath(path, atPage, true);
}

bool FileComic::isSupportedImageEntry(const QString &name)
{
    // Built on the first call and reused, as the check runs for every entry of an archive.
    static const QStringList formats = supportedImageFormats();
    if (name.contains(QLatin1String("__MACOSX")))
        return false;
    return std::any_of(formats.cbegin(), formats.cend(),
                       [&name](const QString &format) { return name.endsWith(format, Qt::CaseInsensitive); });
}

QStringList FileComic::filterImageEntries(const QStringList &names)
{
    QStringList images;
    for (const QString &name : names) {
        if (isSupportedImageEntry(name))
            images.append(name);
    }
    return images;
}

ZimbrelEpub::PageIndex FileComic::epubPageIndex(const QStringList &fileNames, CompressedArchive &archive)
{
    // The reader function holds the archive by reference, so it must not be kept after this call
    // returns.
    return ZimbrelEpub::pageIndex(
        fileNames, [&archive](int position) { return archive.getRawDataAtIndex(position); },
        [](const QString &name) { return isSupportedImageEntry(name); });
}

ZimbrelEpub::ScanInfo FileComic::epubScanInfo(const QStringList &fileNames, CompressedArchive &archive, int coverPage)
{
    return ZimbrelEpub::scanInfo(
        fileNames, [&archive](int position) { return archive.getRawDataAtIndex(position); }, coverPage,
        [](const QString &name) { return isSupportedImageEntry(name); });
}

// Splits the entries, taken in page order, into runs of rising archive positions, each fit for one
// extraction pass, and cuts a run so that the start page's entry leads its batch. For entries 3,
// 5, 1, 4 and first page 1 the result is [3], [5], [1, 4] with request batch 1.
QList<QList<quint32>> FileComic::extractionBatches(const QList<int> &entryOfPage, int firstPage, int *requestBatch)
{
    QList<int> distinct;
    QSet<int> seen;
    for (int entry : entryOfPage) {
        // Several pages may show the same entry; it is extracted once and handed to all of them.
        if (!seen.contains(entry)) {
            seen.insert(entry);
            distinct.append(entry);
        }
    }
    // A first page out of range gives -1, which matches no entry, so the request stays at batch 0.
    const int firstEntry = entryOfPage.value(firstPage, -1);
    QList<QList<quint32>> batches;
    int request = 0;
    for (int entry : distinct) {
        // last().last() is valid because a new batch gets its first entry in the same round that
        // adds it.
        const bool startsRun = batches.isEmpty() || quint32(entry) <= batches.last().last();
        const bool cutHere = entry == firstEntry && !startsRun;
        if (startsRun || cutHere)
            batches.append(QList<quint32>());
        if (entry == firstEntry)
            request = int(batches.size() - 1);
        batches.last().append(quint32(entry));
    }
    if (requestBatch)
        *requestBatch = request;
    return batches;
}

void FileComic::process()
{
    CompressedArchive archive(m_path);
    // Asked before isValid(), so that a missing library is not reported as an unsupported format.
    if (!archive.toolsLoaded()) {
        // The move comes before the signal, so a listener that handles the error finds the object
        // on the application thread.
        returnToApplicationThread();
        emit errorOpening(tr("7z not found"));
        return;
    }
    if (!archive.isValid()) {
        returnToApplicationThread();
        emit errorOpening(tr("Format not supported"));
        return;
    }

    m_entryOfPage.clear();
    m_pagesOfEntry.clear();
    const QStringList fileNames = archive.getFileNames();
    if (isEpubFile(m_path)) {
        const ZimbrelEpub::PageIndex index = epubPageIndex(fileNames, archive);
        if (!index.error.isEmpty() || index.pages.isEmpty()) {
            QLOG_INFO().noquote() << "Unable to open EPUB, it is not an image based comic" << m_path << index.error;
            returnToApplicationThread();
            emit errorOpening(tr("Format not supported"));
            return;
        }
        for (const ZimbrelEpub::PageEntry &page : index.pages)
            m_entryOfPage.append(page.position);
    } else {
        // Sorting loses the archive positions, so they are looked up again by name below.
        QStringList names = filterImageEntries(fileNames);
        sortComicPages(names);
        // First exact match of each name, looked up without rescanning the list per page.
        QHash<QString, int> firstPosition;
        firstPosition.reserve(fileNames.size());
        for (int i = 0; i < fileNames.size(); ++i) {
            if (!firstPosition.contains(fileNames[i]))
                firstPosition.insert(fileNames[i], i);
        }
        for (const QString &name : std::as_const(names))
            m_entryOfPage.append(firstPosition.value(name));
    }

    const int count = int(m_entryOfPage.size());
    if (count == 0) {
        returnToApplicationThread();
        emit errorOpening();
        return;
    }
    // Sizes the lists before the signals, so a slot that runs at once and asks for the page count
    // gets the new one.
    resetPages(count);
    emit pageChanged(0);
    emit numPages(unsigned(count));
    m_loaded = true;
    // The reverse of m_entryOfPage, needed by the extraction callbacks and so filled before the
    // first getAllData(). If pages 0 and 2 both show entry 7, it maps 7 to [0, 2].
    for (int page = 0; page < count; ++page)
        m_pagesOfEntry[m_entryOfPage[page]].append(page);
    const int first = resolveFirstPage(count);
    emit openAt(first);

    int request = 0;
    const QList<QList<quint32>> batches = extractionBatches(m_entryOfPage, first, &request);
    QList<int> order;
    // Goes from the requested batch to the end, then back to the start: with three batches and
    // request 1 the order is 1, 2, 0.
    for (int i = request; i < batches.size(); ++i)
        order.append(i);
    for (int i = 0; i < request; ++i)
        order.append(i);
    for (int batch : std::as_const(order)) {
        // An abandoned load ends here without imagesLoaded().
        if (m_invalidated) {
            returnToApplicationThread();
            return;
        }
        // Runs synchronously: fileExtracted(), crcError() and unknownError() are called on this
        // thread before it returns.
        archive.getAllData(batches[batch], this);
    }
    returnToApplicationThread();
    emit imagesLoaded();
}

// The index is a position in the archive, not a page. An entry that no page shows gives an empty
// list and is ignored.
void FileComic::fileExtracted(int index, const QByteArray &rawData)
{
    for (int page : m_pagesOfEntry.value(index))
        deliverPage(page, rawData);
}

// Fails each page that shows the entry, then sends one message naming them all, counted from 1:
// pages 0 and 2 read "1, 3". An entry without pages is named by its archive position plus one.
void FileComic::crcError(int index)
{
    const QList<int> pages = m_pagesOfEntry.value(index);
    QStringList numbers;
    for (int page : pages)
        numbers.append(QString::number(page + 1));
    if (numbers.isEmpty())
        numbers.append(QString::number(index + 1));
    for (int page : pages)
        failPage(page, tr("CRC error"));
    emit crcErrorFound(tr("CRC error on page (%1): some of the pages will not be displayed correctly")
                           .arg(numbers.join(QStringLiteral(", "))));
}

// The error signal does not end the load; process() goes on with the remaining batches.
void FileComic::unknownError(int index)
{
    for (int page : m_pagesOfEntry.value(index))
        failPage(page, tr("Unknown error opening the file"));
    emit errorOpening(tr("Unknown error opening the file"));
}

// ---- FolderComic -------------------------------------------------------------

FolderComic::FolderComic() = default;

FolderComic::~FolderComic() = default;

bool FolderComic::load(const QString &, const ComicDB &)
{
    return false;
}

bool FolderComic::load(const QString &path, int atPage)
{
    // There is no check that the folder exists: a missing one lists no files, and process() then
    // reports the error.
    return loadPath(path, atPage, false);
}

void FolderComic::process()
{
    QDir dir(m_path);
    QFileInfoList files = dir.entryInfoList(supportedImageNameFilters(), QDir::Files | QDir::NoDotAndDotDot);
    std::sort(files.begin(), files.end(), fileInfoNaturalLessThan);
    const int count = int(files.size());
    resetPages(count);
    if (count == 0) {
        returnToApplicationThread();
        emit errorOpening();
        emit imagesLoaded();
        return;
    }
    // The page count goes first: the viewer places the start page within it.
    emit pageChanged(0);
    emit numPages(unsigned(count));
    m_loaded = true;
    const int first = resolveFirstPage(count);
    emit openAt(first);

    for (int step = 0; step < count; ++step) {
        if (m_invalidated) {
            returnToApplicationThread();
            return;
        }
        // Wraps round so that each page is visited once: 5 pages starting at 3 give 3, 4, 0, 1, 2.
        const int page = (first + step) % count;
        QFile file(files[page].absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly)) {
            QLOG_WARN().noquote() << "Unable to read page" << file.fileName() << file.errorString();
            failPage(page, tr("Unable to read %1").arg(files[page].fileName()));
            // One unreadable file costs only its own page.
            continue;
        }
        deliverPage(page, file.readAll());
    }
    returnToApplicationThread();
    emit imagesLoaded();
}

// ---- PDFComic ----------------------------------------------------------------

PDFComic::PDFComic() = default;

PDFComic::~PDFComic() = default;

bool PDFComic::load(const QString &path, const ComicDB &comic)
{
    return loadLibraryComic(path, comic);
}

bool PDFComic::load(const QString &path, int atPage)
{
    if (!QFileInfo(path).exists()) {
        emit errorOpening();
        return false;
    }
    return loadPath(path, atPage, false);
}

void PDFComic::process()
{
    m_document = std::make_unique<PdfiumDocument>();
    if (!m_document->load(m_path)) {
        QLOG_INFO().noquote() << "Unable to open PDF" << m_path << m_document->errorString();
        returnToApplicationThread();
        emit errorOpening();
        return;
    }
    const int count = m_document->numPages();
    // Covers a document without pages as well as a negative count.
    if (count <= 0) {
        returnToApplicationThread();
        emit errorOpening();
        return;
    }
    emit pageChanged(0);
    emit numPages(unsigned(count));
    m_loaded = true;
    resetPages(count);
    const int first = resolveFirstPage(count);
    emit openAt(first);

    for (int step = 0; step < count; ++step) {
        if (m_invalidated) {
            returnToApplicationThread();
            return;
        }
        const int page = (first + step) % count;
        const QImage image = m_document->renderPage(page);
        if (image.isNull()) {
            // Reported, so that nothing waits for this page.
            QLOG_WARN().noquote() << "Unable to render page" << page + 1 << "of" << m_path << m_document->errorString();
            failPage(page, m_document->errorString());
            continue;
        }
        // The rendered page is stored as an encoded JPEG, so pageData() returns image file bytes
        // that QImage::fromData() can decode, as for the other kinds of comic, and takes far less
        // memory than raw pixels.
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "jpg", 96)) {
            failPage(page, tr("Unable to encode page %1").arg(page + 1));
            continue;
        }
        deliverPage(page, bytes);
    }
    returnToApplicationThread();
    emit imagesLoaded();
}

// ---- Free functions -----------------------------------------------------------

Comic *createComicForPath(const QString &path)
{
    const QFileInfo info(path);
    // Any file that is not a PDF goes to FileComic, whose process() finds out whether it can be
    // read. The result has no parent and belongs to the caller; it is null when the path is
    // neither a file nor a folder.
    if (info.isFile()) {
        if (info.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
            return new PDFComic;
        return new FileComic;
    }
    if (info.isDir())
        return new FolderComic;
    return nullptr;
}

bool isEpubFile(const QString &path)
{
    return QFileInfo(path).suffix().compare(QLatin1String("epub"), Qt::CaseInsensitive) == 0;
}

namespace {

// `searching` holds the real paths of the folders being searched on the way
// down, so that a symbolic link back up the tree is not followed round and round.
QStringList findComicFiles(const QString &path, QSet<QString> &searching)
{
    QLOG_DEBUG().noquote() << "-findValidComicFilesInFolder-" << path;
    const QFileInfo info(path);
    if (!info.isDir())
        return {};
    // Symbolic links are resolved, so a folder has one name however it was reached. With a link in
    // /a/b back to /a, the link resolves to /a, which is already in the set, and yields nothing.
    // The path is empty when the target does not exist.
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || searching.contains(real))
        return {};
    searching.insert(real);
    QStringList result;
    QDir dir(path);
    dir.setNameFilters(comicFileNameFilters);
    // AllDirs lists folders whatever the name filters say; without it, subfolders that do not look
    // like comic files would never be searched.
    dir.setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : dir.entryInfoList()) {
        if (entry.isDir()) {
            result.append(findComicFiles(entry.absoluteFilePath(), searching));
        } else if (comicExtensions.contains(entry.suffix(), Qt::CaseInsensitive)) {
            result.append(entry.absoluteFilePath());
        }
    }
    // Taken out on the way up, so only the folders above block a search; one reached by two
    // separate paths is listed under both.
    searching.remove(real);
    return result;
}

}

QStringList findValidComicFilesInFolder(const QString &path)
{
    QSet<QString> searching;
    return findComicFiles(path, searching);
}
