#ifndef SCROLLMANAGEMENT_H
#define SCROLLMANAGEMENT_H

#include <QElapsedTimer>
#include <QPoint>

class QWheelEvent;

// Decides when a stream of wheel or touch-pad events amounts to one turn to the next or
// previous item. Used as a second base class by the cover flows and the viewer's page
// view; GUI thread only.
class ScrollManagement
{
public:
    enum Movement {
        None = 0,
        Forward = 1,
        Backward = 2,
    };

    ScrollManagement();

    // Accepts the event in every case.
    Movement getMovement(QWheelEvent *event);

    // The rule itself, with the time since the last turn given by the caller.
    // Restarts wheelTimer when it turns.
    Movement movementFor(QPoint pixelDelta, QPoint angleDelta, qint64 msSinceLastTurn);

    int accumulatedDelta() const { return wheelAccumulator; }

protected:
    QElapsedTimer wheelTimer;
    int wheelAccumulator = 0;
};

#endif
