#ifndef COMIC_H
#define COMIC_H

#include "archive/extractdelegate.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

class Bookmarks;
class ComicDB;
class CompressedArchive;
class PdfiumDocument;

namespace ZimbrelEpub {
struct PageIndex;
struct ScanInfo;
}

// An opened comic document: its pages in reading order, delivered one signal
// per page from a worker thread, the requested page first.
//
// Threads: the user creates the document and calls load() on its own thread,
// moves it to a worker thread and runs process() there; page signals come from
// that thread (connect queued). invalidate() may be called from any thread.
// The page accessors are safe from any thread: a page's bytes are stored
// before it is marked loaded. process() ends by moving the document back to
// the application object's thread.
class Comic : public QObject
{
    Q_OBJECT
public:
    Comic();
    ~Comic() override;

    // Opens with the reading state of a library comic.
    virtual bool load(const QString &path, const ComicDB &comic);
    // atPage -1 starts at the last page stored in the bookmarks file.
    virtual bool load(const QString &path, int atPage = -1) = 0;

    // Image formats the image reader supports, as bare suffixes, and as "*.x" patterns.
    static QStringList supportedImageFormats();
    static QStringList supportedImageNameFilters();

    int numberOfPages() const;
    QByteArray pageData(int index) const;
    QList<QByteArray> allPages() const;
    bool isPageLoaded(int index) const;
    // True for a page that will not arrive (it failed to extract or render).
    bool isPageFailed(int index) const;
    bool isLoaded() const { return m_loaded; }
    bool hasBeenAnErrorOpening() const { return m_errorReported; }
    bool isInvalidated() const { return m_invalidated; }
    QString getPath() const { return m_path; }
    int firstPage() const { return m_firstPage; }
    int getIndex() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    Bookmarks *bookmarks() const { return m_bookmarks; }
    // For documents whose pages are only passed on (the HTTP API): arriving pages are never
    // decoded for the bookmark and last-page pictures, and an invalidated archive stops within
    // its running batch instead of after it. Set before process() starts.
    void setPagesOnly(bool pagesOnly) { m_pagesOnly = pagesOnly; }
    bool isPagesOnly() const { return m_pagesOnly; }
    // The bytes of the pages stored so far; readable from any thread.
    qint64 storedBytes() const { return m_storedBytes.load(std::memory_order_relaxed); }

signals:
    void invalidated();
    void destroyed();
    void imagesLoaded();
    void imageLoaded(int index);
    void imageLoaded(int index, const QByteArray &image);
    // A page that will not arrive, with why; the other pages still come.
    void pageFailed(int index, const QString &message);
    void pageChanged(int index);
    void openAt(int index);
    void numPages(unsigned int numPages);
    void errorOpening();
    void errorOpening(const QString &message);
    void crcErrorFound(const QString &message);
    void isBookmark(bool);
    void bookmarksUpdated();
    void isCover();
    void isLast();

public slots:
    void loadFinished();
    void setBookmark();
    void removeBookmark();
    void saveBookmarks();
    void checkIsBookmark(int index);
    void updateBookmarkImage(int index);
    void setPageLoaded(int page);
    void invalidate();
    virtual void process();

protected:
    bool loadLibraryComic(const QString &path, const ComicDB &comic);
    bool loadPath(const QString &path, int atPage, bool clean);
    void resetPages(int count);
    int resolveFirstPage(int count);
    void deliverPage(int index, const QByteArray &bytes);
    void failPage(int index, const QString &message);
    void returnToApplicationThread();

    QString m_path;
    int m_firstPage = 0;
    int m_index = 0;
    bool m_loaded = false;
    std::atomic_bool m_invalidated{false};
    std::atomic_bool m_errorReported{false};
    Bookmarks *m_bookmarks;

private:
    void markErrorReported() { m_errorReported = true; }

    bool m_pagesOnly = false;
    std::atomic<qint64> m_storedBytes{0};
    mutable QMutex m_pagesMutex;
    QList<QByteArray> m_pages;
    QList<bool> m_loadedPages;
    QSet<int> m_failedPages;
};

// An archive (zip, rar, 7z, tar, arj) or an image-only EPUB book.
class FileComic : public Comic, public ExtractDelegate
{
    Q_OBJECT
public:
    FileComic();
    ~FileComic() override;

    bool load(const QString &path, const ComicDB &comic) override;
    bool load(const QString &path, int atPage = -1) override;

    void fileExtracted(int index, const QByteArray &rawData) override;
    void crcError(int index) override;
    void unknownError(int index) override;
    bool wantsMoreEntries() const override { return !(isPagesOnly() && isInvalidated()); }

    // Names that are supported images outside "__MACOSX", in their order.
    static QStringList filterImageEntries(const QStringList &names);
    static bool isSupportedImageEntry(const QString &name);

    static ZimbrelEpub::PageIndex epubPageIndex(const QStringList &fileNames, CompressedArchive &archive);
    static ZimbrelEpub::ScanInfo epubScanInfo(const QStringList &fileNames, CompressedArchive &archive,
                                              int coverPage);

    // The extraction batches for pages whose archive entries are `entryOfPage`:
    // strictly increasing runs of distinct entries, the run holding the first
    // page's entry cut in front of it. `requestBatch` receives the index of the
    // batch that starts with the first page's entry.
    static QList<QList<quint32>> extractionBatches(const QList<int> &entryOfPage, int firstPage, int *requestBatch);

public slots:
    void process() override;

private:
    QList<int> m_entryOfPage;
    QHash<int, QList<int>> m_pagesOfEntry;
};

// A folder of image files, read in natural order of their names.
class FolderComic : public Comic
{
    Q_OBJECT
public:
    FolderComic();
    ~FolderComic() override;

    bool load(const QString &path, const ComicDB &comic) override;
    bool load(const QString &path, int atPage = -1) override;

public slots:
    void process() override;
};

// A PDF file, its pages rendered one after another.
class PDFComic : public Comic
{
    Q_OBJECT
public:
    PDFComic();
    ~PDFComic() override;

    bool load(const QString &path, const ComicDB &comic) override;
    bool load(const QString &path, int atPage = -1) override;

public slots:
    void process() override;

private:
    std::unique_ptr<PdfiumDocument> m_document;
};

// The document for a path: PDFComic for a ".pdf" file (any letter case),
// FileComic for any other file, FolderComic for a folder, null otherwise.
Comic *createComicForPath(const QString &path);
bool isEpubFile(const QString &path);
// Every comic file below a folder, sub-folders searched where they are listed.
QStringList findValidComicFilesInFolder(const QString &path);

#endif
