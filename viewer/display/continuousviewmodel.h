#ifndef CONTINUOUSVIEWMODEL_H
#define CONTINUOUSVIEWMODEL_H

#include <QList>
#include <QObject>
#include <QSize>

// The drawn geometry of the continuous strip: where each page lies and how large.
struct PageLayout {
    QList<int> pageTops;
    QList<QSize> displaySizes;
    int contentHeight = 0;
};

// The geometry of continuous-scroll mode: all pages one below the other, each
// drawn at the zoom's share of the strip width, pages of unknown size taking the
// shape of the first known one. Keeps the point at the middle of the view in
// place when sizes, width or zoom change. No drawing, no decoding; GUI thread.
class ContinuousViewModel : public QObject
{
    Q_OBJECT
public:
    enum class RelayoutMode { KeepAnchor, NoAnchor, ToPage };

    static constexpr int kDefaultHeightCap = 16777215;
    static QSize initialFallbackSize() { return QSize(800, 1200); }

    explicit ContinuousViewModel(QObject *parent = nullptr);

    void setPageCount(int count);
    void setNaturalSize(int index, const QSize &size);
    void setZoomPercent(int percent);
    void setViewportSize(int width, int height);
    void setScrollY(int y);
    void scrollToPage(int page);
    void setAnchorHint(int page);
    void reset();

    int pageAt(int y) const;
    int currentPage() const;
    void relayout(RelayoutMode mode, int page = -1);
    PageLayout computeLayout(int width) const;

    int pageCount() const { return m_pageCount; }
    const QList<QSize> &naturalSizes() const { return m_naturalSizes; }
    QSize fallbackSize() const { return m_fallbackSize; }
    int zoomPercent() const { return m_zoomPercent; }
    int viewportWidth() const { return m_viewportWidth; }
    int viewportHeight() const { return m_viewportHeight; }
    int scrollY() const { return m_scrollY; }
    int anchorHint() const { return m_anchorHint; }
    int heightCap() const { return m_heightCap; }
    const PageLayout &layout() const { return m_layout; }

signals:
    void stateChanged();

private:
    static int pageAt(const PageLayout &layout, int y);

    int m_pageCount = 0;
    QList<QSize> m_naturalSizes;
    QSize m_fallbackSize = initialFallbackSize();
    int m_zoomPercent = 100;
    int m_viewportWidth = 0;
    int m_viewportHeight = 0;
    int m_scrollY = 0;
    int m_anchorHint = -1;
    int m_heightCap = kDefaultHeightCap;
    PageLayout m_layout;
};

#endif
