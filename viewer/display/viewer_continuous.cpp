// The bridge to continuous mode: the strip, its model and provider kept in step with the pipeline.
#include "viewer.h"

#include "viewersettings_p.h"

#include "bookmarksdialog.h"
#include "comic/bookmarks.h"
#include "comic/comic.h"
#include "comicdb.h"
#include "configuration.h"
#include "continuouspageprovider.h"
#include "continuouspagewidget.h"
#include "continuousviewmodel.h"
#include "gotodialog.h"
#include "gotoflowwidget.h"
#include "lanczosresampler.h"
#include "magnifyingglass.h"
#include "mousehandler.h"
#include "notificationslabelwidget.h"
#include "pagefitting.h"
#include "pagelabelwidget.h"
#include "readingprogress.h"
#include "render.h"
#include "zimbreltranslator.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPinchGesture>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>


using namespace ViewerSettings;

// ---- Continuous mode ---------------------------------------------------------

void Viewer::setContinuousScroll(bool enabled) { setContinuousScrollMode(enabled, true); }

void Viewer::setContinuousScrollWithoutStoringSetting(bool enabled) { setContinuousScrollMode(enabled, false); }

// Asking for the mode already on returns at once, so a repeated call neither rewrites the setting
// nor moves the reader. The flag changes before anything else because updatePage() and the strip's
// handlers test it: with the old value still set, updatePage() would return without drawing.
void Viewer::setContinuousScrollMode(bool enabled, bool storeSetting)
{
    if (m_continuousScroll == enabled)
        return;
    m_continuousScroll = enabled;
    if (storeSetting)
        writeSetting("CONTINUOUS_SCROLL", enabled);

    if (!enabled) {
        // Scrolling the strip moves only m_continuousPage and leaves the pipeline where it was, so
        // the pipeline is brought to the page on show before the paged view draws from it.
        if (hasOpenComic() && m_continuousPage >= 0) {
            const int target = std::clamp(m_continuousPage, 0, std::max(0, pageCount() - 1));
            if (target != comicIndex())
                m_render->goTo(target);
        }
        // -1 means no page is chosen; onContinuousPageCount() then starts from the pipeline's
        // index instead.
        m_continuousPage = -1;
        if (hasOpenComic())
            updatePage();
        return;
    }

    // The zoom goes to the model even with no comic open, because onContinuousPageCount() later
    // passes on the size and count but not the zoom.
    m_continuousModel->setZoomPercent(m_zoom);
    if (!hasOpenComic())
        return;
    m_continuousModel->setViewportSize(std::max(0, viewport()->width()), std::max(0, viewport()->height()));
    m_continuousModel->setPageCount(pageCount());
    m_continuousProvider->setPageCount(std::max(0, pageCount()));
    // The % operator keeps the sign of its left side, so 360 is added before the second one: -90
    // becomes 270, and 450 becomes 90.
    m_continuousProvider->setRotation(((m_rotation % 360) + 360) % 360);
    m_continuousPage = comicIndex();
    m_continuousModel->setAnchorHint(m_continuousPage);
    m_continuousProvider->requestPages(m_continuousPage - 2, m_continuousPage + 4);
    setActiveWidget(m_continuousWidget);
    if (m_continuousPage >= 0 && m_continuousPage < m_continuousModel->pageCount()) {
        m_continuousModel->setAnchorHint(m_continuousPage);
        m_continuousModel->scrollToPage(m_continuousPage);
    }
    m_continuousWidget->update();
    viewport()->update();
}

void Viewer::onContinuousPageCount(unsigned int count)
{
    // A count of 0 must stop here, since the clamp to 0..n - 1 below needs an upper bound that is
    // not under the lower one. With 20 pages, a remembered page 25 becomes 19.
    if (!m_continuousScroll || count == 0)
        return;
    const int n = int(count);
    setActiveWidget(m_continuousWidget);
    m_continuousModel->setViewportSize(std::max(0, viewport()->width()), std::max(0, viewport()->height()));
    m_continuousModel->setPageCount(n);
    m_continuousProvider->setPageCount(n);
    m_continuousPage = std::clamp(m_continuousPage == -1 ? comicIndex() : m_continuousPage, 0, n - 1);
    m_continuousModel->setAnchorHint(m_continuousPage);
    m_continuousProvider->requestPages(m_continuousPage - 2, m_continuousPage + 4);
    m_continuousModel->scrollToPage(m_continuousPage);
}

void Viewer::onContinuousPageDecoded(int page)
{
    if (!m_continuousScroll || !hasOpenComic())
        return;
    // The model is given the size of the decoded picture, so the page can be laid out by its real
    // proportions. Pages decoded ahead of the reader stop there; just the current one is announced
    // as shown.
    const QImage *image = m_continuousProvider->image(page);
    if (image && !image->isNull())
        m_continuousModel->setNaturalSize(page, image->size());
    if (page == m_continuousPage)
        continuousPageShown();
}

void Viewer::continuousPageShown()
{
    emit pageAvailable(true);
    // The flag is cleared before the glass is shown, so one request brings the glass back once and
    // not on each later page.
    if (m_restoreMagnifyingGlass) {
        m_restoreMagnifyingGlass = false;
        showMagnifyingGlass();
    }
}

void Viewer::onContinuousLayoutChanged()
{
    if (!m_continuousScroll)
        return;
    // setRange() may itself clamp the bar and send a value change before the signals are blocked.
    // The flag makes onContinuousScrollValueChanged() ignore it, so a passing value can't
    // overwrite the model's scroll position. The earlier value is put back, not false, so a nested
    // call doesn't lift an outer suppression.
    const bool saved = m_suppressScrollSync;
    m_suppressScrollSync = true;
    m_continuousWidget->setFixedHeight(m_continuousModel->layout().contentHeight);
    int widest = 0;
    for (const QSize &size : m_continuousModel->layout().displaySizes)
        widest = std::max(widest, size.width());
    // A page 1500 wide in a viewport of 1200 forces the strip to 1500; when all pages fit, 0 lifts
    // the minimum again.
    m_continuousWidget->setMinimumWidth(widest > viewport()->width() ? widest : 0);
    m_continuousWidget->updateGeometry();
    QScrollBar *bar = verticalScrollBar();
    // The bar's range follows the new height only after the layout pass.
    bar->setRange(0, std::max(0, m_continuousModel->layout().contentHeight - viewport()->height()));
    const bool blocked = bar->blockSignals(true);
    bar->setValue(std::clamp(m_continuousModel->scrollY(), bar->minimum(), bar->maximum()));
    bar->blockSignals(blocked);
    m_suppressScrollSync = saved;
    m_continuousWidget->update();
    viewport()->update();
}

void Viewer::onContinuousScrollValueChanged(int value)
{
    if (!m_continuousScroll || !hasOpenComic() || m_suppressScrollSync)
        return;
    // The bar drives the model here, and the model says which page is current. The pipeline is not
    // moved while scrolling; syncRenderToContinuousPage() does that when it is called.
    m_continuousModel->setScrollY(std::max(0, value));
    const int page = m_continuousModel->currentPage();
    if (page >= 0 && page != m_continuousPage) {
        m_continuousPage = page;
        m_continuousModel->setAnchorHint(page);
        updateInformation();
        continuousPageShown();
    }
}

void Viewer::onRenderPageChanged(int index)
{
    // Moves the strip when the pipeline turns to another page. m_syncingRender marks a turn that
    // began in the strip: scrolling for it would lose the reader's place within the page.
    if (!m_continuousScroll || index < 0 || index == m_continuousPage || m_syncingRender)
        return;
    m_continuousPage = index;
    m_continuousModel->setAnchorHint(index);
    m_continuousModel->scrollToPage(index);
}

void Viewer::syncRenderToContinuousPage()
{
    if (!m_continuousScroll || !hasOpenComic() || m_continuousPage < 0)
        return;
    const int target = std::clamp(m_continuousPage, 0, std::max(0, pageCount() - 1));
    if (target != comicIndex()) {
        // The flag is up just while goTo() runs, so it covers the page change signalled during
        // that call.
        m_syncingRender = true;
        m_render->goTo(target);
        m_syncingRender = false;
    }
}
