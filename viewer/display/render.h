#ifndef RENDER_H
#define RENDER_H

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>

#include "pagerender.h"

class Bookmarks;
class Comic;
class ComicDB;
class ImageFilter;
class QThread;

// The viewer's one owner of the open comic document: runs its extraction on a
// thread of its own and keeps a ring of nine decoded pages around the current
// one (four before, four after), each decoded on a PageRender thread of its own,
// a few side by side, the current page first, then ahead in the reading direction.
// Every slot runs on the GUI thread; decoded images come back to it queued and are
// stored only if their ring slot still expects them.
class Render : public QObject
{
    Q_OBJECT
public:
    explicit Render(QObject *parent = nullptr);
    ~Render() override;

    static constexpr int kPagesBefore = 4;
    static constexpr int kPagesAfter = 4;
    static constexpr int kRingSize = kPagesBefore + 1 + kPagesAfter;

signals:
    void currentPageReady();
    void processingPage();
    void imagesLoaded();
    void imageLoaded(int index);
    void imageLoaded(int index, const QByteArray &image);
    void pageChanged(int index);
    void numPages(unsigned int numPages);
    void errorOpening();
    void errorOpening(const QString &message);
    void crcError(const QString &message);
    void currentPageIsBookmark(bool);
    void isLast();
    void isCover();
    void pageRendered(int absolutePageIndex);
    void bookmarksUpdated();
    // Relayed from the comic: the page's bytes will not come.
    void pageFailed(int absolutePageIndex);

public slots:
    void createComic(const QString &path);
    void load(const QString &path, int atPage);
    void load(const QString &path, const ComicDB &comic);
    void loadComic(const QString &path, int atPage);
    void loadComic(const QString &path, const ComicDB &comic);
    void startLoad();
    void setComic(Comic *comic);
    void setNumPages(unsigned int numPages);
    void pageRawDataReady(int page);
    void pageRawDataFailed(int page);
    void renderAt(int page);
    void render();
    void update();
    void updateBuffer();
    void fillBuffer();
    void invalidate();
    void prepareAvailablePage(int page);
    void reset();
    void reload();

    void nextPage();
    void previousPage();
    void nextDoublePage();
    void previousDoublePage();
    void goTo(int index);
    void doublePageSwitch();
    void setManga(bool manga);
    void doubleMangaPageSwitch();
    void rotateRight();
    void rotateLeft();
    void setRotation(int degrees);
    void updateFilters(int brightness, int contrast, int gamma);

    bool currentPageIsDoublePage();
    bool nextPageIsDoublePage();
    bool previousPageIsDoublePage();
    QPixmap *getCurrentPage();
    QPixmap *getCurrentDoublePage();
    QPixmap *getCurrentDoubleMangaPage();
    const QImage *bufferedImage(int absolutePageIndex) const;
    QString getCurrentPagesInformation();
    unsigned int getIndex() const;
    unsigned int numPages() const;
    QByteArray getRawPage(int page) const;
    bool hasLoadedComic() const;

    void setBookmark();
    void removeBookmark();
    void save();
    Bookmarks *getBookmarks() const;

public:
    bool isDoublePageMode() const { return m_doublePageMode; }
    bool isMangaOrder() const { return m_mangaOrder; }
    int rotation() const { return m_rotationDegrees; }
    int currentIndex() const { return m_pageIndex; }
    Comic *comic() const { return m_activeComic; }
    // True while a decode of the page is queued or running in its ring slot.
    bool isRendering(int absolutePageIndex) const;
    // How the view will show single pages; a change renders the ring again, the old pictures
    // staying on show until the new ones come.
    void setPageTarget(const PageTarget &target);
    PageTarget pageTarget() const { return m_pageTarget; }
    // The current page's size before any scaling, or an invalid size without a picture.
    QSize currentPageNaturalSize() const;

private:
    void startPageRender(int slot, int page, bool current);
    void storeRenderedPage(PageRender *pageRender, const QImage &image);
    void discardRender(int slot);
    bool slotsArePortraitPair(int first, int second) const;
    QPixmap *composeDoublePage(bool manga);
    void moveComicTo(int index);
    void moveTo(int target);
    int pageCount() const;
    bool rawIsReady(int page) const;
    bool rawHasFailed(int page) const;
    // Decoded, or known never to decode: nothing more is coming for the page.
    bool pageIsSettled(int page) const;
    // The slot's picture was made for an older target.
    bool isStale(int slot) const;
    bool needsRender(int slot, int page) const;
    static bool coverIsSinglePage();
    void setFilterLevels(int brightness, int contrast, int gamma);

    Comic *m_activeComic = nullptr;
    bool m_doublePageMode = false;
    bool m_mangaOrder = false;
    int m_priorIndex = 0;
    int m_pageIndex = 0;
    int m_ringCentre = kPagesBefore;
    int m_pagesBefore = kPagesBefore;
    int m_pagesAfter = kPagesAfter;
    QList<PageRender *> m_ringRenders;
    QList<QImage *> m_ringImages;
    QList<int> m_rawArrivals;
    QList<bool> m_rawReady;
    int m_rotationDegrees = 0;
    QList<ImageFilter *> m_filterChain;
    RenderGate m_renderGate;
    PageTarget m_pageTarget;
    qint64 m_targetGeneration = 0;
    // The generation each slot's picture was made for.
    QList<qint64> m_ringGenerations;
    bool m_readingForward = true;
    // Renders no longer wanted, still running; waited for on destruction.
    QList<QPointer<PageRender>> m_abandoned;
    QPointer<QThread> m_comicThread;
};

#endif
