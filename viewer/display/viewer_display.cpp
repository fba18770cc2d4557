// The paged view: showing, fitting, zooming and scaling the current page.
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

// ---- Showing a page ----------------------------------------------------------

void Viewer::updatePage()
{
    // In continuous mode the strip is the active widget, and going on would replace it with the
    // single-page label.
    if (m_continuousScroll)
        return;
    setActiveWidget(m_content);
    // The viewer owns the pixmap it takes from the pipeline. The old one is deleted further down,
    // after both m_currentPage and the label have moved on to the new one.
    QPixmap *previous = m_currentPage;
    QPixmap *page = nullptr;
    if (m_doublePage)
        page = m_doubleMangaPage ? m_render->getCurrentDoubleMangaPage() : m_render->getCurrentDoublePage();
    // The pipeline may give no double page, and then the single page is shown although double mode
    // is on. The natural size follows what was really obtained, not the mode.
    const bool single = !page;
    if (single)
        page = m_render->getCurrentPage();
    m_currentPage = page;
    // A single page may come scaled already: it is fitted by the size it has in the comic.
    m_currentPageNaturalSize = single ? m_render->currentPageNaturalSize() : QSize();
    // An absent page clears the label here, because updateContentSize() returns early without a
    // picture and would leave the old one standing.
    m_content->setPixmap(page ? *page : QPixmap());
    updateContentSize();
    updateVerticalScrollBar();
    // The bar's range depends on the size just given to the label, so the edge can be applied only
    // now. It is then reset to 0, so a later refresh of the same page leaves the bar alone.
    if (m_pendingHorizontalEdge != 0) {
        QScrollBar *h = horizontalScrollBar();
        h->setValue(m_pendingHorizontalEdge > 0 ? h->maximum() : h->minimum());
        m_pendingHorizontalEdge = 0;
    }
    if (m_goToFlow->isVisible())
        m_goToFlow->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    delete previous;
    if (!m_currentPage || m_currentPage->isNull())
        setPageUnavailableMessage();
    else
        emit pageAvailable(true);
    emit backgroundChanges();
    if (m_restoreMagnifyingGlass) {
        m_restoreMagnifyingGlass = false;
        showMagnifyingGlass();
    }
}

void Viewer::updateVerticalScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    // A positive m_direction starts the page at its top; 0 or less starts it at the bottom, where
    // someone reading backwards carries on.
    bar->setSliderPosition(m_direction <= 0 ? bar->maximum() : bar->minimum());
}

void Viewer::endLiveZoom()
{
    // Drops the stretched preview without redrawing, for updateContentSize(), which is about to
    // build the proper picture itself. finishLiveZoom() is the variant that also redraws.
    if (!m_liveZoomActive)
        return;
    m_liveZoomTimer->stop();
    m_content->setScaledContents(m_liveZoomSavedScaledContents);
    m_liveZoomActive = false;
}

void Viewer::pushPageTarget()
{
    // Hands over the same inputs updateContentSize() fits with, so a page can arrive already at
    // its final size and need no scaling there.
    PageTarget target;
    // The glass and zooms above the fit look closer than the screen: they keep the full picture.
    target.valid = !m_doublePage && !m_continuousScroll && !m_magnifyingGlassShown && m_zoom <= 100;
    target.view = size();
    target.fitMode = Zimbrel::Configuration::instance().getFitMode();
    target.enlarge = setting("ENLARGE_IMAGES", true).toBool();
    target.zoom = m_zoom;
    target.devicePixelRatio = devicePixelRatioF();
    target.scalingMethod = Zimbrel::Configuration::instance().getScalingMethod();
    m_render->setPageTarget(target);
}

void Viewer::updateContentSize()
{
    endLiveZoom();
    pushPageTarget();
    if (!m_currentPage || m_currentPage->isNull()) {
        m_content->update();
        return;
    }
    // A single page is fitted by its size in the comic, as its pixmap may already be reduced and
    // would pass for a smaller page. Double pages carry an invalid natural size and use their
    // pixmap's.
    const QSize natural = m_currentPageNaturalSize.isValid() ? m_currentPageNaturalSize : m_currentPage->size();
    const QSize size = PageFitting::shownSize(natural, this->size(),
                                              Zimbrel::Configuration::instance().getFitMode(),
                                              setting("ENLARGE_IMAGES", true).toBool(), m_zoom);
    m_content->resize(size);

    const qreal dpr = devicePixelRatioF();
    // The label is sized in logical pixels, the picture in device pixels: at a ratio of 2, a label
    // of 800x1200 takes a pixmap of 1600x2400.
    const QSize target = PageFitting::deviceSize(size, dpr);
    QPixmap shown;
    // A picture that already has the target size is used as it is, which saves the work and the
    // blur of a second scaling.
    if (m_currentPage->size() == target) {
        shown = *m_currentPage;
    } else {
        switch (Zimbrel::Configuration::instance().getScalingMethod()) {
        case 0:
            shown = m_currentPage->scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            break;
        case 1:
            shown = m_currentPage->scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            break;
        case 2:
            shown = QPixmap::fromImage(
                scaleImageLanczos(m_currentPage->toImage(), target.width(), target.height()));
            break;
        default:
            shown = *m_currentPage;
            break;
        }
    }
    // The ratio is set on the copy, so m_currentPage keeps its plain pixel size, which the
    // magnifying glass samples from.
    shown.setDevicePixelRatio(dpr);
    m_content->setPixmap(shown);
    emit backgroundChanges();
    m_content->update();
}

// ---- Zoom --------------------------------------------------------------------

void Viewer::stepZoom(int delta)
{
    m_zoom = clampZoom(m_zoom + delta);
    if (m_continuousScroll)
        applyContinuousZoom();
    else
        updateContentSize();
    showNotification(QString::number(m_zoom) + QLatin1Char('%'));
    emit zoomUpdated(m_zoom);
}

void Viewer::increaseZoomFactor() { stepZoom(10); }

void Viewer::decreaseZoomFactor() { stepZoom(-10); }

void Viewer::setZoomFactor(int zoom)
{
    // Stores and announces the zoom without redrawing; the caller has to refresh the view.
    // updateZoomRatio() is the reverse: it redraws but emits nothing.
    m_zoom = clampZoom(zoom);
    emit zoomUpdated(m_zoom);
}

int Viewer::getZoomFactor() const { return m_zoom; }

void Viewer::updateZoomRatio(int ratio)
{
    // Clamped as every other zoom: a zoom of 0 would later divide by zero.
    m_zoom = clampZoom(ratio);
    if (m_continuousScroll)
        applyContinuousZoom();
    else
        updateContentSize();
}

bool Viewer::applyLiveZoom(int ratio)
{
    // Zooms during a gesture. In paged mode the label merely stretches the picture it has, which
    // is quick, and finishLiveZoom() later replaces it with a properly scaled one. Returns false
    // when clamping leaves the zoom unchanged.
    ratio = clampZoom(ratio);
    if (ratio == m_zoom)
        return false;
    if (m_continuousScroll) {
        updateZoomRatio(ratio);
    } else {
        const int oldZoom = m_zoom;
        m_zoom = ratio;
        // The base is taken once per gesture and every step is computed from it, so rounding
        // doesn't pile up: a label 500 wide at zoom 80 becomes 750 at 120, whatever steps came
        // between.
        if (!m_liveZoomActive) {
            m_liveZoomSavedScaledContents = m_content->hasScaledContents();
            m_liveZoomBaseSize = m_content->size();
            m_liveZoomBaseZoom = oldZoom;
            m_content->setScaledContents(true);
            m_liveZoomActive = true;
        }
        const double factor = double(ratio) / m_liveZoomBaseZoom;
        m_content->resize(std::max(1, int(std::lround(m_liveZoomBaseSize.width() * factor))),
                          std::max(1, int(std::lround(m_liveZoomBaseSize.height() * factor))));
        restoreZoomAnchor();
        // Starting a running QTimer restarts it, so the wait counts from the latest step.
        m_liveZoomTimer->start();
    }
    m_zoomIndicator->setText(QStringLiteral("<span style=\"color:white; font-size:12px;\">%1%</span>").arg(m_zoom));
    m_zoomIndicator->move(width() - m_zoomIndicator->width() - 16, height() - m_zoomIndicator->height() - 16);
    m_zoomIndicator->raise();
    m_zoomIndicator->show();
    emit zoomUpdated(m_zoom);
    return true;
}

void Viewer::finishLiveZoom()
{
    if (!m_liveZoomActive)
        return;
    m_liveZoomTimer->stop();
    m_content->setScaledContents(m_liveZoomSavedScaledContents);
    m_liveZoomActive = false;
    // The active flag is already down, so endLiveZoom() inside this call does nothing. The anchor
    // comes last because the label may have changed size.
    updateContentSize();
    restoreZoomAnchor();
}

void Viewer::captureZoomAnchor()
{
    // Remembers the viewport point under the pointer and the fraction of the page lying there, for
    // restoreZoomAnchor(). A pointer beside the page counts as its nearest edge, and an empty
    // label, which would divide by zero, as its middle.
    m_zoomAnchor = viewport()->mapFromGlobal(QCursor::pos());
    if (m_content->width() < 1 || m_content->height() < 1) {
        m_zoomAnchorRelative = QPointF(0.5, 0.5);
        return;
    }
    const QPoint inContent = m_content->mapFrom(viewport(), m_zoomAnchor);
    m_zoomAnchorRelative = QPointF(std::clamp(double(inContent.x()) / m_content->width(), 0.0, 1.0),
                                   std::clamp(double(inContent.y()) / m_content->height(), 0.0, 1.0));
}

void Viewer::restoreZoomAnchor()
{
    const int vw = viewport()->width();
    const int vh = viewport()->height();
    const int cw = m_content->width();
    const int ch = m_content->height();
    // Scrolls so the remembered fraction is under the remembered point again. With a fraction of
    // 0.25, a label 1500 wide, a viewport of 800 and the point at x 100, the bar goes to 375 - 100
    // = 275. The margin term counts only when the label is narrower than the viewport.
    horizontalScrollBar()->setValue(std::max(0, (vw - cw) / 2) + int(std::lround(cw * m_zoomAnchorRelative.x())) -
                                    m_zoomAnchor.x());
    const int centring = (vh - ch) / 2 > 0 ? (vh - ch) / 2 : 0;
    verticalScrollBar()->setValue(int(std::lround(ch * m_zoomAnchorRelative.y())) + centring - m_zoomAnchor.y());
}
