// The magnifying glass: showing it and sampling the page under it.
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
#include "zimbrelutils.h"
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

// ---- Magnifying glass --------------------------------------------------------

void Viewer::magnifyingGlassSwitch()
{
    if (m_magnifyingGlassShown)
        hideMagnifyingGlass();
    else
        showMagnifyingGlass();
}

void Viewer::showMagnifyingGlass()
{
    // Without a comic there is nothing to sample, so the glass stays hidden and no signal is sent.
    if (!hasOpenComic())
        return;
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    m_magnifyingGlass->move(int(pointer.x() - m_magnifyingGlass->width() * 0.5f),
                            int(pointer.y() - m_magnifyingGlass->height() * 0.5f));
    m_magnifyingGlass->show();
    m_magnifyingGlass->updateImage(m_magnifyingGlass->x() + m_magnifyingGlass->width() / 2,
                                   m_magnifyingGlass->y() + m_magnifyingGlass->height() / 2);
    // Calling this with the glass already up just recentres it on the pointer; the signal goes out
    // on a real change only.
    if (!m_magnifyingGlassShown) {
        m_magnifyingGlassShown = true;
        emit magnifyingGlassVisibilityChanged(true);
        // This must follow the flag, which pushPageTarget() reads: with the glass up the target is
        // marked invalid, so the pipeline keeps the full picture for sampling. The strip doesn't
        // use that target.
        if (!m_continuousScroll)
            pushPageTarget();
    }
}

void Viewer::hideMagnifyingGlass()
{
    m_magnifyingGlass->hide();
    if (m_magnifyingGlassShown) {
        m_magnifyingGlassShown = false;
        emit magnifyingGlassVisibilityChanged(false);
        // With the flag down the target may become valid again, and pages can once more come
        // scaled to the view.
        if (!m_continuousScroll)
            pushPageTarget();
    }
}

bool Viewer::magnifyingGlassIsVisible() const { return m_magnifyingGlassShown; }

QPoint Viewer::easedMagnifierCenter(QPoint p, QSize glassSize, bool round) const
{
    const int vw = viewport()->width();
    const int vh = viewport()->height();
    // Pushes the point away from the viewport's centre, so the page's borders come into the glass
    // before the pointer reaches them. A viewport of 1 or less returns the point unchanged, which
    // also avoids dividing by zero below.
    if (!m_magnifyingGlassEdgeEase || vw <= 1 || vh <= 1)
        return p;
    const double nx = std::clamp((p.x() - vw / 2.0) / (vw / 2.0), -1.0, 1.0);
    const double ny = std::clamp((p.y() - vh / 2.0) / (vh / 2.0), -1.0, 1.0);

    bool easeX = true;
    bool easeY = true;
    if (const QWidget *current = widget()) {
        double cw = current->width();
        const double ch = current->height();
        if (m_continuousScroll && current == m_continuousWidget) {
            const PageLayout &layout = m_continuousModel->layout();
            const int count = m_continuousModel->pageCount();
            const int page = count > 0 ? std::clamp(m_continuousModel->pageAt(p.y() + verticalScrollBar()->value()),
                                                    0, count - 1)
                                       : -1;
            // A page without a laid-out size gives -1, which fails the test below, so there is no
            // sideways easing. Otherwise the width is that of the page under the point, not of the
            // whole strip.
            cw = page >= 0 && page < layout.displaySizes.size() ? layout.displaySizes[page].width() : -1;
        }
        // An axis is eased only when the content nearly fills or exceeds the viewport. In a
        // viewport 1100 wide, a page of 1001 passes (100.1 > 99) and one of 1000 does not (100 >
        // 100).
        easeX = cw * 0.1 > vw - cw;
        easeY = ch * 0.1 > vh - ch;
    }
    const auto smoothstep = [](double t) {
        t = std::clamp(t, 0.0, 1.0);
        return 3 * t * t - 2 * t * t * t;
    };
    // The shift grows smoothly and is complete at 40% of the way to the edge, where it is 15% of
    // the glass's side. With a glass of 200 in a viewport of 1000, x 600 moves by 15 to 615, and
    // from x 700 on the shift stays at 30.
    double dx = easeX ? smoothstep(std::abs(nx) / 0.4) * (glassSize.width() * 0.5 * 0.3) * (nx < 0 ? -1 : 1) : 0.0;
    double dy = easeY ? smoothstep(std::abs(ny) / 0.4) * (glassSize.height() * 0.5 * 0.3) * (ny < 0 ? -1 : 1) : 0.0;
    if (round) {
        const double length = std::hypot(dx, dy);
        const double limit = std::max(glassSize.width(), glassSize.height()) / 2.0;
        if (length > limit) {
            dx *= limit / length;
            dy *= limit / length;
        }
    }
    return QPoint(int(std::lround(p.x() + dx)), int(std::lround(p.y() + dy)));
}

QImage Viewer::grabMagnifiedRegion(QPoint centre, QSize glassSize, float zoomLevel) const
{
    // zoomLevel is the share of the glass's size that is sampled, so a smaller value magnifies
    // more: a glass of 300 at 0.5 covers 150 pixels of the view. The returned image is in the
    // picture's own pixels and so may be larger or smaller than that.
    const int rw = int(float(glassSize.width()) * zoomLevel);
    const int rh = int(float(glassSize.height()) * zoomLevel);
    const QColor fill = backgroundColor();
    const int cx = centre.x();
    const int cy = centre.y();

    if (m_continuousScroll) {
        const int count = m_continuousModel->pageCount();
        const PageLayout &layout = m_continuousModel->layout();
        const int scrollY = verticalScrollBar()->value();
        // The layout may hold fewer entries than the page asked for; the invalid size returned
        // then makes callers skip that page.
        const auto laidOut = [&](int page) {
            return page >= 0 && page < layout.displaySizes.size() ? layout.displaySizes[page] : QSize();
        };
        double m = 1.0;
        double o = 1.0;
        if (count > 0) {
            const int page = std::clamp(m_continuousModel->pageAt(scrollY + cy), 0, count - 1);
            const QImage *decoded = m_continuousProvider->image(page);
            const QSize size = laidOut(page);
            if (decoded && !decoded->isNull() && size.width() > 0 && size.height() > 0) {
                // Decoded pixels per strip pixel, taken from the page under the centre. A page
                // decoded 2000 wide and laid out at 1000 gives 2, so a region of 150 yields 300
                // pixels of real detail. An undecoded page leaves both factors at 1.
                m = double(decoded->width()) / size.width();
                o = double(decoded->height()) / size.height();
            }
        }
        QImage result(int(rw * m), int(rh * o), QImage::Format_RGB32);
        result.fill(fill);
        if (count <= 0)
            return result;
        const int left = horizontalScrollBar()->value() + cx - rw / 2;
        const int top = scrollY + cy - rh / 2;
        const int right = left + rw;
        const int bottom = top + rh;
        // The region can reach over several pages, or beyond either end of the strip, where the
        // clamp keeps to a real page.
        const int first = std::clamp(m_continuousModel->pageAt(top), 0, count - 1);
        const int last = std::clamp(m_continuousModel->pageAt(bottom), 0, count - 1);
        QPainter painter(&result);
        for (int page = first; page <= last; ++page) {
            const QImage *decoded = m_continuousProvider->image(page);
            const QSize size = laidOut(page);
            // A page not decoded yet is passed over, and the background fill stays in its place.
            if (!decoded || decoded->isNull() || size.isEmpty() || page >= layout.pageTops.size())
                continue;
            const int e = size.width();
            const int g = size.height();
            const int f = layout.pageTops[page];
            // Pages narrower than the strip are centred in it, so this is the page's left margin
            // in strip coordinates.
            const int h = std::max(0, (m_continuousWidget->width() - e) / 2);
            const int x0 = std::max(left, h);
            const int y0 = std::max(top, f);
            const int x1 = std::min(right, h + e);
            const int y1 = std::min(bottom, f + g);
            if (x0 >= x1 || y0 >= y1)
                continue;
            const int dw = decoded->width();
            const int dh = decoded->height();
            // The overlap is converted from laid-out to decoded pixels. Multiplying first matters
            // in integer arithmetic: 150 * 2000 / 1000 is 300, while 150 / 1000 would already be
            // 0.
            QImage piece = decoded->copy((x0 - h) * dw / e, (y0 - f) * dh / g, (x1 - x0) * dw / e, (y1 - y0) * dh / g);
            // Neighbouring pages may be decoded at another density, so each piece is brought to
            // that of the centre page. With a factor of 2, a piece 100 wide must be 200, even if
            // its own page supplied only 150.
            const QSize wanted(int((x1 - x0) * m), int((y1 - y0) * o));
            if (piece.size() != wanted)
                // A plain page (a 1-bit palette file) would otherwise turn into noise.
                piece = smoothlyScalable(piece).scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(QPoint(int((x0 - left) * m), int((y0 - top) * o)), piece);
        }
        return result;
    }

    if (!m_currentPage || m_currentPage->isNull() || m_content->width() <= 0 || m_content->height() <= 0) {
        // At least one pixel each way, because a QImage with a zero side is a null image.
        QImage empty(std::max(1, rw), std::max(1, rh), QImage::Format_RGB32);
        empty.setDevicePixelRatio(devicePixelRatioF());
        empty.fill(fill);
        return empty;
    }
    const int pw = m_currentPage->width();
    const int ph = m_currentPage->height();
    const int lw = m_content->width();
    const int lh = m_content->height();
    // Picture pixels per label pixel across; the vertical ratio is worked out separately, as
    // rounding can make the two differ. A picture 2000 wide in a label of 1000 turns a region of
    // 150 into 300.
    const float d = float(pw) / float(lw);
    const int sw = int(float(rw) * d);
    const int sh = int(float(rh) * float(ph) / float(lh));
    const QScrollBar *bar = verticalScrollBar();
    // When the page scrolls vertically, the bar's value leads from viewport to label coordinates;
    // otherwise the label's own offset in the viewport is taken off.
    const int y = bar->maximum() > bar->minimum() ? cy + bar->value() : cy - m_content->y();
    int sx = int(float(cx - m_content->x()) * d - float(sw / 2));
    int sy = int(float(ph) / float(lh) * float(y) - float(sh / 2));
    if (sw <= 0 || sh <= 0) {
        QImage empty(1, 1, QImage::Format_RGB32);
        empty.fill(fill);
        return empty;
    }
    int offsetX = 0;
    int offsetY = 0;
    // A region starting left of or above the page keeps its place through an offset: with sx -40
    // and sw 300, 260 pixels are drawn from x 40, and the strip before them stays background.
    if (sx < 0) {
        offsetX = -sx;
        sx = 0;
    }
    if (sy < 0) {
        offsetY = -sy;
        sy = 0;
    }
    if (offsetX == 0 && offsetY == 0 && sx + sw <= pw && sy + sh <= ph)
        return m_currentPage->copy(sx, sy, sw, sh).toImage();
    QImage result(sw, sh, QImage::Format_RGB32);
    result.fill(fill);
    QPainter painter(&result);
    // The intersection cuts off what hangs over the right and bottom edges; it is empty when the
    // region misses the page altogether.
    const QRect source = QRect(sx, sy, sw - offsetX, sh - offsetY).intersected(m_currentPage->rect());
    if (!source.isEmpty())
        painter.drawPixmap(QPoint(offsetX, offsetY), *m_currentPage, source);
    return result;
}

// The QPointer turns null once the dialog is destroyed, so callers must be ready for a null
// result.
BookmarksDialog *Viewer::bookmarksDialogWidget() const { return m_bookmarksDialog; }
