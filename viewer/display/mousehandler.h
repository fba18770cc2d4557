#ifndef MOUSEHANDLER_H
#define MOUSEHANDLER_H

#include <QPointF>

class QMouseEvent;
class Viewer;

// The mouse state of the page view: left-button drags that pan, the back and
// forward buttons, click-to-turn by MOUSE_MODE and the pointer-driven overlays.
// Owned by its Viewer, which forwards its mouse events here; GUI thread only.
class MouseHandler
{
public:
    explicit MouseHandler(Viewer *viewer);

    void mousePressEvent(QMouseEvent *event);
    void mouseReleaseEvent(QMouseEvent *event);
    void mouseMoveEvent(QMouseEvent *event);

    // A release at most this far from the press still counts as a click.
    static constexpr double kClickDistance = 25.0;

private:
    Viewer *m_viewer;
    QPointF m_pressPosition;
    QPointF m_lastPosition;
};

#endif
