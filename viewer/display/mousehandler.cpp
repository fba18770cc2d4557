/*
 * Turns the Viewer's mouse events into panning, page turns and overlay changes. A left press
 * starts a drag and records where it began, moves pan by the distance since the previous event,
 * and the release ends the drag. If the pointer is then still close to the press, the release
 * counts as a click that may turn a page. The drag flag lives in the Viewer, the positions here.
 */
#include "mousehandler.h"

#include "configuration.h"
#include "gotoflowwidget.h"
#include "magnifyingglass.h"
#include "viewer.h"

#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTimer>

#include <cmath>

MouseHandler::MouseHandler(Viewer *viewer)
    : m_viewer(viewer)
{
}

void MouseHandler::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_viewer->m_dragging = true;
    m_pressPosition = m_lastPosition = event->position();
    m_viewer->setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void MouseHandler::mouseReleaseEvent(QMouseEvent *event)
{
    const bool open = m_viewer->hasOpenComic();
    // The side buttons act in every mouse mode and return before the click test.
    if (event->button() == Qt::ForwardButton) {
        if (open)
            m_viewer->right();
        event->accept();
        return;
    }
    if (event->button() == Qt::BackButton) {
        if (open)
            m_viewer->left();
        event->accept();
        return;
    }
    // Read before it is cleared below. Without a left drag the distance is ignored, because the
    // press position is recorded for the left button only.
    const bool wasDragging = m_viewer->m_dragging;
    if (event->button() == Qt::LeftButton) {
        m_viewer->m_dragging = false;
        m_viewer->setCursor(Qt::OpenHandCursor);
        event->accept();
    }
    const QPointF moved = event->position() - m_pressPosition;
    const double distance = std::hypot(moved.x(), moved.y());
    // A move of 15 by 20 pixels is exactly 25 and still a click; 20 by 20, about 28.3, is a drag.
    const bool click = !wasDragging || distance <= kClickDistance;
    if (!click)
        return;
    switch (Zimbrel::Configuration::instance().getMouseMode()) {
    case 1:
        if (event->button() == Qt::LeftButton)
            m_viewer->left();
        else if (event->button() == Qt::RightButton)
            m_viewer->right();
        break;
    case 2:
        if (event->button() == Qt::LeftButton) {
            if (event->position().x() < m_viewer->width() / 2)
                m_viewer->left();
            else
                m_viewer->right();
        }
        break;
    default:
        break;
    }
}

void MouseHandler::mouseMoveEvent(QMouseEvent *event)
{
    m_viewer->showCursor();
    m_viewer->m_hideCursorTimer->start(2500);
    const QPointF position = event->position();
    if (m_viewer->m_magnifyingGlassShown)
        m_viewer->m_magnifyingGlass->updateImage(int(position.x()), int(position.y()));
    if (!m_viewer->hasOpenComic())
        return;

    QWidget *flow = m_viewer->m_goToFlow;
    if (m_viewer->m_goToFlowAnimation->state() != QAbstractAnimation::Running &&
        !Zimbrel::Configuration::instance().getDisableMouseOverGoToFlow()) {
        const QPoint inFlow = flow->mapFrom(m_viewer, position.toPoint());
        // The margin beside a centred flow: a view of 1000 and a flow of 600 give 200, so the
        // bottom edge opens it between x 200 and 800.
        const int band = (m_viewer->width() - flow->width()) / 2;
        if (flow->isVisible()) {
            if (inFlow.y() < 0 || inFlow.x() < 0 || inFlow.x() > flow->width())
                m_viewer->animateHideGoToFlow();
        } else if (!m_viewer->m_magnifyingGlassShown && position.y() > m_viewer->height() - 15 &&
                   band < position.x() && position.x() < m_viewer->width() - band) {
            m_viewer->animateShowGoToFlow();
            m_viewer->m_hideCursorTimer->stop();
        }
    }

    if (m_viewer->m_dragging) {
        QScrollBar *v = m_viewer->verticalScrollBar();
        QScrollBar *h = m_viewer->horizontalScrollBar();
        const int oldV = v->sliderPosition();
        const int oldH = h->sliderPosition();
        // Subtracting the pointer's movement makes the page follow it: moving down 10 pixels
        // lowers the slider position by 10.
        v->setSliderPosition(int(m_lastPosition.y() - position.y() + oldV));
        h->setSliderPosition(int(m_lastPosition.x() - position.x() + oldH));
        m_lastPosition = position;
    }
}
