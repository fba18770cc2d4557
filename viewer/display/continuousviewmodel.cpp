/*
 * Turns page sizes, zoom, viewport and scroll position into a vertical layout. A setter that
 * affects the geometry stores its input and hands over to relayout, which picks a point to hold,
 * rebuilds m_layout through computeLayout, adjusts m_scrollY and emits stateChanged. pageAt and
 * currentPage answer from that stored layout. reset bypasses this path and clears the state
 * itself.
 */
#include "continuousviewmodel.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

bool isKnown(const QSize &size) { return size.width() >= 1 && size.height() >= 1; }

}

ContinuousViewModel::ContinuousViewModel(QObject *parent) : QObject(parent) { }

void ContinuousViewModel::setPageCount(int count)
{
    m_pageCount = std::max(0, count);
    // Entries of 0x0 count as unknown, so a new count forgets all sizes learned before.
    m_naturalSizes = QList<QSize>(m_pageCount, QSize(0, 0));
    m_fallbackSize = initialFallbackSize();
    relayout(RelayoutMode::NoAnchor);
}

void ContinuousViewModel::setNaturalSize(int index, const QSize &size)
{
    if (index < 0 || index >= m_pageCount || !isKnown(size))
        return;
    if (m_fallbackSize == initialFallbackSize())
        m_fallbackSize = size;
    if (m_naturalSizes[index] != size) {
        m_naturalSizes[index] = size;
        relayout(RelayoutMode::KeepAnchor);
    }
}

void ContinuousViewModel::setZoomPercent(int percent)
{
    if (percent != m_zoomPercent) {
        m_zoomPercent = percent;
        relayout(RelayoutMode::KeepAnchor);
    }
}

void ContinuousViewModel::setViewportSize(int width, int height)
{
    width = std::max(0, width);
    height = std::max(0, height);
    if (width != m_viewportWidth || height != m_viewportHeight) {
        m_viewportWidth = width;
        m_viewportHeight = height;
        relayout(RelayoutMode::KeepAnchor);
    }
}

void ContinuousViewModel::setScrollY(int y)
{
    // Only the lower bound is applied here; relayout pulls the value back to the end of the
    // content.
    m_scrollY = std::max(0, y);
    relayout(RelayoutMode::NoAnchor);
}

void ContinuousViewModel::scrollToPage(int page) { relayout(RelayoutMode::ToPage, page); }

void ContinuousViewModel::setAnchorHint(int page)
{
    if (page >= 0 && page < m_pageCount)
        m_anchorHint = page;
}

void ContinuousViewModel::reset()
{
    m_pageCount = 0;
    m_naturalSizes.clear();
    m_fallbackSize = initialFallbackSize();
    m_scrollY = 0;
    m_anchorHint = -1;
    m_layout = PageLayout();
    emit stateChanged();
}

PageLayout ContinuousViewModel::computeLayout(int width) const
{
    PageLayout layout;
    if (m_pageCount <= 0 || width <= 0)
        return layout;
    layout.pageTops.reserve(m_pageCount);
    layout.displaySizes.reserve(m_pageCount);
    qint64 sum = 0;
    for (int i = 0; i < m_pageCount; ++i) {
        // A top beyond the int range is held at INT_MAX instead of wrapping negative.
        layout.pageTops.append(sum > INT_MAX ? INT_MAX : int(sum));
        const QSize natural = isKnown(m_naturalSizes[i]) ? m_naturalSizes[i] : m_fallbackSize;
        const int w = natural.width(), h = natural.height();
        // At width 1000 and zoom 50, an 800x1200 page gets s = 1000 / 800 * 50 / 100 = 0.625 and
        // is drawn 500x750.
        const float s = w <= 0 ? 1.0f : float(width) / float(w) * float(m_zoomPercent) / 100.0f;
        const QSize drawn(std::max(1L, std::lround(float(w) * s)), std::max(1L, std::lround(float(h) * s)));
        layout.displaySizes.append(drawn);
        sum += drawn.height();
    }
    // The cap limits contentHeight but not pageTops, so pages of a very long strip can start below
    // the reported end.
    layout.contentHeight = int(std::min<qint64>(m_heightCap, sum));
    return layout;
}

int ContinuousViewModel::pageAt(const PageLayout &layout, int y)
{
    const QList<int> &tops = layout.pageTops;
    if (tops.isEmpty())
        return 0;
    // With tops 0, 750 and 1500, y = 750 gives page 1: the search stops at the first top greater
    // than y, and the page before it holds y. A negative y gives page 0.
    const auto above = std::upper_bound(tops.begin(), tops.end(), y);
    return std::max(0, int(above - tops.begin()) - 1);
}

int ContinuousViewModel::pageAt(int y) const { return pageAt(m_layout, y); }

int ContinuousViewModel::currentPage() const
{
    if (m_pageCount <= 0 || m_layout.pageTops.isEmpty())
        return 0;
    const int last = int(m_layout.pageTops.size()) - 1;
    const int lastTop = m_layout.pageTops[last];
    const int lastHeight = last < m_layout.displaySizes.size() ? m_layout.displaySizes[last].height() : -1;
    const qint64 bottom = qint64(m_scrollY) + (m_viewportHeight >= 2 ? m_viewportHeight - 1 : 0);
    // A short last page may never reach the middle of the view, so it counts as current once its
    // own middle is visible. With top 1500, height 200 and a 1000-pixel view at scroll 700, bottom
    // is 1699, past 1600, though the view's middle is at 1200.
    if (bottom < qint64(lastTop) + lastHeight / 2)
        return pageAt(m_scrollY + std::max(0, m_viewportHeight / 2));
    return last;
}

void ContinuousViewModel::relayout(RelayoutMode mode, int page)
{
    const int width = m_viewportWidth > 0 ? m_viewportWidth : m_fallbackSize.width();

    int anchorPage = -1;
    float anchorFraction = 0.0f;
    if (mode == RelayoutMode::KeepAnchor) {
        const PageLayout &old = m_layout;
        if (!old.pageTops.isEmpty() && m_viewportHeight > 0) {
            const int maxScroll = std::max(0, old.contentHeight - m_viewportHeight);
            const int centre = std::max(0, std::min(maxScroll, m_scrollY)) + m_viewportHeight / 2;
            const int p = pageAt(old, centre);
            if (p < old.displaySizes.size()) {
                anchorPage = p;
                // For a page at 750 of height 750, a centre of 1125 gives 0.5. If zoom doubles
                // both, a 600-pixel view scrolls to 1500 - 300 + 750 = 1950.
                const float fraction = float(centre - old.pageTops[p]) / float(std::max(1, old.displaySizes[p].height()));
                anchorFraction = std::clamp(fraction, 0.0f, 1.0f);
            }
        } else if (m_anchorHint >= 0) {
            anchorPage = m_anchorHint;
            anchorFraction = 0.5f;
        }
    }

    // The anchor must be taken before this line, because `old` refers to m_layout itself.
    m_layout = computeLayout(width);
    const int maxScroll = std::max(0, m_layout.contentHeight - m_viewportHeight);

    if (mode == RelayoutMode::ToPage) {
        m_scrollY = page >= 0 && page < m_layout.pageTops.size() ? m_layout.pageTops[page] : 0;
    } else if (mode == RelayoutMode::KeepAnchor && anchorPage >= 0 && m_viewportHeight > 0) {
        if (anchorPage < m_layout.pageTops.size()) {
            const int height = std::max(1, m_layout.displaySizes[anchorPage].height());
            const qint64 y = qint64(m_layout.pageTops[anchorPage]) - m_viewportHeight / 2
                + std::lround(float(height) * anchorFraction);
            m_scrollY = int(std::clamp<qint64>(y, 0, maxScroll));
        } else {
            m_scrollY = 0;
        }
    }
    // This also bounds a jump to a page near the end, whose top may lie below the last possible
    // scroll position.
    m_scrollY = std::clamp(m_scrollY, 0, maxScroll);
    emit stateChanged();
}
