#include "scrollmanagement.h"

#include <QWheelEvent>

namespace {
constexpr int pixelThreshold = 30;
constexpr int angleThreshold = 8;
constexpr qint64 minimumGapMs = 16;
} // namespace

ScrollManagement::ScrollManagement()
{
    wheelTimer.start();
}

ScrollManagement::Movement ScrollManagement::getMovement(QWheelEvent *event)
{
    event->accept();
    return movementFor(event->pixelDelta(), event->angleDelta(), wheelTimer.elapsed());
}

ScrollManagement::Movement ScrollManagement::movementFor(QPoint pixelDelta, QPoint angleDelta, qint64 msSinceLastTurn)
{
    int delta = 0;
    int threshold = 0;
    if (!pixelDelta.isNull()) {
        delta = pixelDelta.x() + pixelDelta.y();
        threshold = pixelThreshold;
    } else {
        // Angle deltas count eighths of a degree; integer division truncates towards zero.
        delta = angleDelta.y() / 8 + angleDelta.x() / 8;
        threshold = angleThreshold;
    }
    // Deltas add up even while turns are held back, so a fast stream is not lost.
    wheelAccumulator += delta;

    if (msSinceLastTurn < minimumGapMs)
        return None;

    if (wheelAccumulator >= threshold || wheelAccumulator <= -threshold) {
        const bool towardsNext = wheelAccumulator < 0;
        wheelAccumulator = 0;
        wheelTimer.restart();
        return towardsNext ? Forward : Backward;
    }
    return None;
}
