// Moving through a comic: page turns, reading-order scrolling, the wheel, gestures and the mouse.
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

// ---- Page turns --------------------------------------------------------------

void Viewer::syncBeforeTurn()
{
    // The turn starts from what is on screen, not from where the pipeline was.
    if (m_continuousScroll && m_continuousModel->pageCount() > 0) {
        m_continuousPage = m_continuousModel->currentPage();
        // The render is synced only after m_continuousPage has been refreshed, so the nextPage or
        // previousPage that follows in next() or prev() counts from the page the reader sees.
        m_continuousModel->setAnchorHint(m_continuousPage);
        syncRenderToContinuousPage();
    }
}

// Turns one page forward, or two when double-page mode is on and the render reports the current
// page as a spread. That question comes after syncBeforeTurn(), because in continuous mode the
// render may lag behind the page on screen.
void Viewer::next()
{
    if (!hasOpenComic())
        return;
    m_direction = 1;
    // Drops a horizontal placement still waiting from an earlier turn. turnAndPlace() sets its own
    // value after this call returns, so it is not lost here.
    m_pendingHorizontalEdge = 0;
    syncBeforeTurn();
    if (m_doublePage && m_render->currentPageIsDoublePage())
        m_render->nextDoublePage();
    else
        m_render->nextPage();
    updateInformation();
    // Moving forward cancels a half-made attempt to leave through the cover, so the "Cover!"
    // notice has to appear again first. m_pendingNextComic stays as it is, because an attempt to
    // leave at the last page must still count when next() is called again.
    m_pendingPreviousComic = false;
}

// Mirrors next(), but the size of the step depends on the pages behind the current one. From a
// single page that follows a spread it goes back two pages, so it lands on the whole spread.
void Viewer::prev()
{
    if (!hasOpenComic())
        return;
    m_direction = -1;
    m_pendingHorizontalEdge = 0;
    syncBeforeTurn();
    if (m_doublePage && m_render->previousPageIsDoublePage())
        m_render->previousDoublePage();
    else
        m_render->previousPage();
    updateInformation();
    m_pendingNextComic = false;
}

void Viewer::left()
{
    if (!hasOpenComic())
        return;
    // With m_doubleMangaPage set, pages run from right to left, so going left means going forward.
    // right() is the exact opposite.
    if (m_doubleMangaPage)
        next();
    else
        prev();
}

void Viewer::right()
{
    if (!hasOpenComic())
        return;
    if (m_doubleMangaPage)
        prev();
    else
        next();
}

// Jumps to a zero-based page. Outside continuous mode the render does all the work; in continuous
// mode the model must also be told which page to hold on to and then scroll there.
void Viewer::goTo(unsigned int page)
{
    // The go-to flow and dialog may still hold the page numbers of a comic that is gone or loading.
    if (!hasOpenComic())
        return;
    m_direction = 1;
    if (!m_continuousScroll) {
        m_render->goTo(int(page));
        return;
    }
    m_continuousPage = int(page);
    // Guards the model calls below against a page that the model does not have, for example while
    // its page count is still zero. The render gets the request either way.
    const bool within = m_continuousPage >= 0 && m_continuousPage < m_continuousModel->pageCount();
    if (within)
        m_continuousModel->setAnchorHint(m_continuousPage);
    m_render->goTo(int(page));
    if (within) {
        m_continuousModel->setAnchorHint(m_continuousPage);
        m_continuousModel->scrollToPage(m_continuousPage);
    }
}

void Viewer::goToFirstPage() { goTo(0); }

// The max keeps an empty comic at page 0. Without it, -1 converted to unsigned would become a huge
// page number.
void Viewer::goToLastPage() { goTo(unsigned(std::max(0, pageCount() - 1))); }

// ---- Scrolling ---------------------------------------------------------------

int Viewer::scrollAnimationDuration() const { return setting("DISABLE_SCROLL_ANIMATION", false).toBool() ? 0 : 250; }

// The edge arrives as a plain int and must be a value of ScrollOrder::Edge, as nothing here checks
// the cast.
bool Viewer::isAtEdge(int edge) const { return scrollBars().atEdge(ScrollOrder::Edge(edge)); }

void Viewer::scrollForward()
{
    // scrollDown() reads m_scrollTarget, so it must be set first. At position 500 in a view 1000
    // high the target is 500 + 800 = 1300, which leaves a fifth of the old view visible for
    // orientation.
    m_scrollTarget = verticalScrollBar()->sliderPosition() + step80(height());
    scrollDown();
}

void Viewer::scrollBackward()
{
    m_scrollTarget = verticalScrollBar()->sliderPosition() - step80(height());
    scrollUp();
}

// Scrolls to m_scrollTarget, or moves on when the bar is already at its end. A bar that is short
// of the end by even one pixel still scrolls first, so the bottom of a page is shown before it is
// turned.
void Viewer::scrollDown()
{
    QScrollBar *bar = verticalScrollBar();
    if (bar->sliderPosition() == bar->maximum()) {
        // In continuous mode the strip holds the pages of the comic one after another, so its end
        // is the end of the comic and there is no page left to turn to.
        if (m_continuousScroll) {
            m_pendingNextComic = true;
            emit openNextComic();
        } else {
            next();
        }
        return;
    }
    animateVerticalTo(m_scrollTarget);
}

void Viewer::scrollUp()
{
    QScrollBar *bar = verticalScrollBar();
    if (bar->sliderPosition() == bar->minimum()) {
        if (m_continuousScroll) {
            m_pendingPreviousComic = true;
            emit openPreviousComic();
        } else {
            prev();
        }
        return;
    }
    animateVerticalTo(m_scrollTarget);
}

void Viewer::animateVerticalTo(int target)
{
    // Stopping first lets a repeated call take over in mid-movement: the new run starts from the
    // slider's present position, not from the old end. With a duration of 0 the bar jumps straight
    // to the target.
    m_verticalScrollAnimation->stop();
    m_verticalScrollAnimation->setDuration(scrollAnimationDuration());
    m_verticalScrollAnimation->setStartValue(verticalScrollBar()->sliderPosition());
    m_verticalScrollAnimation->setEndValue(target);
    m_verticalScrollAnimation->start();
    emit backgroundChanges();
}

// Moves both bars together for the reading-order steps. Unlike animateVerticalTo(), it ignores a
// call made while the group is still running, so a held key does not pile up steps computed from a
// half-finished position.
void Viewer::animateScrollTo(int x, int y)
{
    if (m_scrollAnimationGroup->state() == QAbstractAnimation::Running)
        return;
    const int duration = scrollAnimationDuration();
    m_horizontalScrollAnimation->setDuration(duration);
    m_horizontalScrollAnimation->setStartValue(horizontalScrollBar()->sliderPosition());
    m_horizontalScrollAnimation->setEndValue(x);
    m_verticalScrollAnimation->setDuration(duration);
    m_verticalScrollAnimation->setStartValue(verticalScrollBar()->sliderPosition());
    m_verticalScrollAnimation->setEndValue(y);
    m_scrollAnimationGroup->start();
    emit backgroundChanges();
}

// Turns a page and puts the horizontal bar at the side where reading continues. The page number is
// compared before and after, since next() and prev() do not report whether they moved.
void Viewer::turnAndPlace(bool forward, bool horizontalToMaximum)
{
    const int before = getCurrentPageNumber();
    if (forward)
        next();
    else
        prev();
    // At the comic's first or last page nothing moved.
    if (getCurrentPageNumber() == before)
        return;
    QScrollBar *h = horizontalScrollBar();
    h->setValue(horizontalToMaximum ? h->maximum() : h->minimum());
    // A page still decoding is placed once it is shown.
    m_pendingHorizontalEdge = widget() == m_content ? 0 : (horizontalToMaximum ? 1 : -1);
    emit backgroundChanges();
}

// Takes a snapshot of both bars as plain numbers, so the ScrollOrder functions can choose a step
// without touching widgets. The view size is that of the whole viewer, the same height that
// scrollForward() uses for its step.
ScrollOrder::Bars Viewer::scrollBars() const
{
    const QScrollBar *h = horizontalScrollBar();
    const QScrollBar *v = verticalScrollBar();
    ScrollOrder::Bars bars;
    bars.position = QPoint(h->sliderPosition(), v->sliderPosition());
    bars.xMinimum = h->minimum();
    bars.xMaximum = h->maximum();
    bars.yMinimum = v->minimum();
    bars.yMaximum = v->maximum();
    bars.viewWidth = width();
    bars.viewHeight = height();
    return bars;
}

// Carries out what ScrollOrder decided: either a page turn with a horizontal placement or an
// animated move to a target point. The reading-order slots below all end here.
void Viewer::takeScrollStep(const ScrollOrder::Step &step)
{
    if (step.turn)
        turnAndPlace(step.forward, step.horizontalToMaximum);
    else
        animateScrollTo(step.target.x(), step.target.y());
}

void Viewer::scrollForwardHorizontalFirst()
{
    takeScrollStep(ScrollOrder::forwardHorizontalFirst(scrollBars(), m_doubleMangaPage));
}

void Viewer::scrollBackwardHorizontalFirst()
{
    takeScrollStep(ScrollOrder::backwardHorizontalFirst(scrollBars(), m_doubleMangaPage));
}

void Viewer::scrollForwardVerticalFirst()
{
    takeScrollStep(ScrollOrder::forwardVerticalFirst(scrollBars(), m_doubleMangaPage));
}

void Viewer::scrollBackwardVerticalFirst()
{
    takeScrollStep(ScrollOrder::backwardVerticalFirst(scrollBars(), m_doubleMangaPage));
}

// The edges are ScrollOrder::Edge values passed as int, and callers must keep to that range.
void Viewer::scrollStep(int firstEdge, int secondEdge, bool forward)
{
    takeScrollStep(ScrollOrder::towardEdges(scrollBars(), ScrollOrder::Edge(firstEdge), ScrollOrder::Edge(secondEdge),
                                            forward));
}

void Viewer::moveView(Qt::Key key)
{
    // The key press is made up and handed straight to the base class, so the standard scroll area
    // movement applies and the viewer's own key handling is bypassed.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), false, 1);
    QAbstractScrollArea::keyPressEvent(&press);
    emit backgroundChanges();
}

// ---- Wheel -------------------------------------------------------------------

void Viewer::wheelEvent(QWheelEvent *event)
{
    if (!hasOpenComic())
        return;
    // The comparison is exact, so Ctrl together with another modifier scrolls and does not zoom.
    if (event->modifiers() == Qt::ControlModifier && event->angleDelta().y() != 0) {
        ctrlWheelZoom(event);
        event->accept();
        return;
    }
    // A partial zoom notch must not survive ordinary scrolling, or the next Ctrl+wheel movement
    // would start with a leftover.
    m_ctrlWheelAccumulator = 0;
    if (event->pixelDelta().isNull())
        wheelAngleScroll(event);
    else
        wheelPixelScroll(event);
}

// Collects wheel movement until it makes whole notches of 120 and changes the zoom by 10 for each.
// Four events of 30 give one step, while an event of 240 gives two at once.
void Viewer::ctrlWheelZoom(QWheelEvent *event)
{
    m_verticalScrollAnimation->stop();
    m_horizontalScrollAnimation->stop();
    m_wheelAtEdge = false;
    // After a pause of more than 400 ms the remainder is forgotten, so a new movement starts from
    // zero.
    if (!m_ctrlWheelTimer.isValid() || m_ctrlWheelTimer.elapsed() > 400)
        m_ctrlWheelAccumulator = 0;
    m_ctrlWheelTimer.restart();
    m_ctrlWheelAccumulator += event->angleDelta().y();
    const int steps = m_ctrlWheelAccumulator / 120;
    // Division and remainder both round toward zero, so the sign is kept: -150 gives one step down
    // and leaves -30 for the next event.
    m_ctrlWheelAccumulator %= 120;
    if (steps != 0) {
        // The anchor is captured before the zoom changes, while the old layout can still tell
        // which point to hold.
        captureZoomAnchor();
        if (applyLiveZoom(m_zoom + 10 * steps))
            m_zoomIndicatorTimer->start(500);
    }
}

// Handles wheels that report only angles. Sideways movement wins over vertical, continuous mode
// just scrolls, and single-page mode may turn the page at the ends of the vertical bar.
void Viewer::wheelAngleScroll(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (delta.x() != 0) {
        animateWheelScroll(m_horizontalScrollAnimation, horizontalScrollBar(), delta.x());
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    if (m_continuousScroll && event->modifiers() == Qt::ShiftModifier) {
        animateWheelScroll(m_horizontalScrollAnimation, horizontalScrollBar(), delta.y());
        return;
    }
    if (m_continuousScroll) {
        animateWheelScroll(m_verticalScrollAnimation, bar, delta.y());
        return;
    }
    const bool noTurn = Zimbrel::Configuration::instance().getDoNotTurnPageOnScroll();
    const bool singleStep = Zimbrel::Configuration::instance().getUseSingleScrollStepToTurnPage();
    const bool noRange = bar->minimum() == bar->maximum();
    const int ay = delta.y();
    if (!noTurn && ((ay < 0 && bar->sliderPosition() == bar->maximum()) ||
                    (ay > 0 && bar->sliderPosition() == bar->minimum()))) {
        const bool forward = ay < 0;
        // Normally the first notch at an edge only sets m_wheelAtEdge and the second one turns the
        // page, which prevents turning by accident. The single-step setting skips the first notch,
        // and so does a page that fits the view, as it has nothing to scroll.
        if (m_wheelAtEdge || singleStep || noRange) {
            // If getMovement() does not confirm the direction, the event ends here without a turn
            // and the edge flag stays set for the next one.
            if (getMovement(event) == (forward ? Forward : Backward)) {
                if (forward)
                    next();
                else
                    prev();
                // An animation still running would go on moving the bar over the page just turned
                // to.
                m_verticalScrollAnimation->stop();
                event->accept();
                m_wheelAtEdge = false;
            }
            return;
        }
        m_wheelAtEdge = true;
    }
    animateWheelScroll(m_verticalScrollAnimation, bar, ay);
}

// Follows devices that report pixels directly, without animation. The bars move first and the edge
// is tested afterwards, so an event of -30 that starts 20 above the end reaches the end and sets
// m_wheelAtEdge at once; a following one can then turn the page.
void Viewer::wheelPixelScroll(QWheelEvent *event)
{
    m_verticalScrollAnimation->stop();
    m_horizontalScrollAnimation->stop();
    const QPoint delta = event->pixelDelta();
    QScrollBar *bar = verticalScrollBar();
    if (delta.x() != 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
    if (delta.y() != 0)
        bar->setValue(bar->value() - delta.y());
    if (m_continuousScroll)
        return;
    const bool noTurn = Zimbrel::Configuration::instance().getDoNotTurnPageOnScroll();
    const bool singleStep = Zimbrel::Configuration::instance().getUseSingleScrollStepToTurnPage();
    const bool noRange = bar->minimum() == bar->maximum();
    const int py = delta.y();
    if (noTurn || !((py < 0 && bar->sliderPosition() == bar->maximum()) ||
                    (py > 0 && bar->sliderPosition() == bar->minimum())))
        return;
    const bool forward = py < 0;
    if (m_wheelAtEdge || singleStep || noRange) {
        if (getMovement(event) == (forward ? Forward : Backward)) {
            if (forward)
                next();
            else
                prev();
            event->accept();
            m_wheelAtEdge = false;
        }
    } else {
        m_wheelAtEdge = true;
    }
}

// Adds a wheel notch to a movement still in progress, so fast turning speeds the scroll up. With
// an animation from 0 to 120 stopped at 60, span is -120, and a further delta of -120 gives the
// end 60 + 120 + 120 = 300.
void Viewer::animateWheelScroll(QPropertyAnimation *animation, QScrollBar *bar, int delta)
{
    int span = 0;
    if (animation->state() == QAbstractAnimation::Running) {
        span = animation->startValue().toInt() - animation->endValue().toInt();
        animation->stop();
    }
    animation->setDuration(scrollAnimationDuration());
    animation->setStartValue(bar->sliderPosition());
    animation->setEndValue(bar->sliderPosition() - delta - span);
    animation->start();
}

// ---- Gestures, mouse and cursor ----------------------------------------------

bool Viewer::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gesture = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gesture->gesture(Qt::PinchGesture))) {
            if (hasOpenComic()) {
                if (pinch->state() == Qt::GestureStarted) {
                    m_zoomIndicatorTimer->stop();
                    // totalScaleFactor() is relative to the start of the gesture, so it must
                    // multiply the zoom of that moment and not the current one. From 150 a factor
                    // of 1.2 gives 180, and rounding errors do not add up between updates.
                    m_pinchStartZoom = m_zoom;
                    captureZoomAnchor();
                }
                applyLiveZoom(clampZoom(int(std::lround(pinch->totalScaleFactor() * m_pinchStartZoom))));
                if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled) {
                    finishLiveZoom();
                    m_zoomIndicator->hide();
                }
            }
            gesture->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture && nativePinch(static_cast<QNativeGestureEvent *>(event)))
        return true;
    return QScrollArea::event(event);
}

// Touchpad pinches reach X11 programs as native zoom gestures, not as pinch gestures:
// each step carries the change of the total scale since the previous step.
bool Viewer::nativePinch(QNativeGestureEvent *event)
{
    const Qt::NativeGestureType type = event->gestureType();
    // Other native gestures, such as rotation, return false and go on to the base class.
    if (type != Qt::BeginNativeGesture && type != Qt::ZoomNativeGesture && type != Qt::EndNativeGesture)
        return false;
    event->accept();
    if (!hasOpenComic())
        return true;
    if (type == Qt::EndNativeGesture) {
        if (m_nativePinchActive) {
            m_nativePinchActive = false;
            finishLiveZoom();
            m_zoomIndicator->hide();
        }
        return true;
    }
    // The pinch is set up on its first event, whether that is a begin or already a zoom step, so a
    // missing begin does no harm.
    if (!m_nativePinchActive) {
        m_nativePinchActive = true;
        m_nativePinchScale = 1.0;
        m_zoomIndicatorTimer->stop();
        m_pinchStartZoom = m_zoom;
        captureZoomAnchor();
    }
    if (type == Qt::ZoomNativeGesture) {
        // The steps are added, not multiplied: 0.1 and then 0.05 make the scale 1.15, which turns
        // a starting zoom of 200 into 230.
        m_nativePinchScale += event->value();
        applyLiveZoom(clampZoom(int(std::lround(m_nativePinchScale * m_pinchStartZoom))));
    }
    return true;
}

bool Viewer::eventFilter(QObject *watched, QEvent *event)
{
    // The model lays out its pages by the viewport size, so it has to hear of each resize in
    // continuous mode. The event is not consumed and continues to the base class.
    if (watched == viewport() && event->type() == QEvent::Resize && m_continuousScroll)
        m_continuousModel->setViewportSize(std::max(0, viewport()->width()), std::max(0, viewport()->height()));
    if (watched == m_continuousWidget && event->type() == QEvent::MouseMove) {
        auto *move = static_cast<QMouseEvent *>(event);
        const QPointF global = move->globalPosition();
        const QPointF local = mapFromGlobal(global.toPoint());
        // The event's local position belongs to m_continuousWidget, while the mouse handler
        // expects viewer coordinates. The position is therefore mapped through the screen into a
        // new event, and the original is consumed so that the move is not handled twice.
        QMouseEvent mapped(QEvent::MouseMove, local, global, move->button(), move->buttons(), move->modifiers(),
                           QPointingDevice::primaryPointingDevice());
        m_mouseHandler->mouseMoveEvent(&mapped);
        event->accept();
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

void Viewer::mousePressEvent(QMouseEvent *event) { m_mouseHandler->mousePressEvent(event); }

void Viewer::mouseReleaseEvent(QMouseEvent *event) { m_mouseHandler->mouseReleaseEvent(event); }

void Viewer::mouseMoveEvent(QMouseEvent *event) { m_mouseHandler->mouseMoveEvent(event); }

void Viewer::showCursor() { setCursor(m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor); }

void Viewer::hideCursor() { setCursor(Qt::BlankCursor); }
