/*
 * Works out one reading step from a snapshot of the scroll bars: either a point to scroll to or a
 * page turn. Nothing is scrolled or remembered here, so the caller must pass fresh positions for
 * each step and carry out the Step it gets back. Each order tests the bars with atEdge, moves
 * along its first axis while there is room, and otherwise starts the next row or column or turns
 * the page.
 */
#include "scrollorder.h"

#include <algorithm>

namespace ScrollOrder {

namespace {

Step scrollTo(int x, int y)
{
    Step step;
    step.target = QPoint(x, y);
    return step;
}

Step turnPage(bool forward, bool horizontalToMaximum)
{
    Step step;
    step.turn = true;
    step.forward = forward;
    step.horizontalToMaximum = horizontalToMaximum;
    return step;
}

}

// The comparison is exact, so the position must lie within its range. An axis with nothing to
// scroll has equal minimum and maximum and counts as being at both of its edges.
bool Bars::atEdge(Edge edge) const
{
    switch (edge) {
    case Top:
        return position.y() == yMinimum;
    case Bottom:
        return position.y() == yMaximum;
    case Left:
        return position.x() == xMinimum;
    default:
        return position.x() == xMaximum;
    }
}

// The row's end is tested before the page's end, so the last row is still read across. The x
// target is not clamped here: at x 400 with a maximum of 500 and a step of 800 it is 1200.
Step forwardHorizontalFirst(const Bars &bars, bool manga)
{
    const int x = bars.position.x();
    const int y = bars.position.y();
    const int nextRow = std::min(bars.yMaximum, y + bars.stepY());
    if (!manga) {
        if (!bars.atEdge(Right))
            return scrollTo(x + bars.stepX(), y);
        if (bars.atEdge(Bottom))
            return turnPage(true, false);
        return scrollTo(bars.xMinimum, nextRow);
    }
    if (!bars.atEdge(Left))
        return scrollTo(x - bars.stepX(), y);
    if (bars.atEdge(Bottom))
        return turnPage(true, true);
    return scrollTo(bars.xMaximum, nextRow);
}

Step backwardHorizontalFirst(const Bars &bars, bool manga)
{
    const int x = bars.position.x();
    const int y = bars.position.y();
    const int previousRow = std::max(bars.yMinimum, y - bars.stepY());
    if (!manga) {
        if (!bars.atEdge(Left))
            return scrollTo(x - bars.stepX(), y);
        if (bars.atEdge(Top))
            return turnPage(false, true);
        return scrollTo(bars.xMaximum, previousRow);
    }
    if (!bars.atEdge(Right))
        return scrollTo(x + bars.stepX(), y);
    if (bars.atEdge(Top))
        return turnPage(false, false);
    return scrollTo(bars.xMinimum, previousRow);
}

Step forwardVerticalFirst(const Bars &bars, bool manga)
{
    const int x = bars.position.x();
    const int y = bars.position.y();
    if (!bars.atEdge(Bottom))
        return scrollTo(x, y + bars.stepY());
    if (bars.atEdge(manga ? Left : Right))
        return turnPage(true, manga);
    if (manga)
        return scrollTo(std::max(bars.xMinimum, x - bars.stepX()), bars.yMinimum);
    return scrollTo(std::min(bars.xMaximum, x + bars.stepX()), bars.yMinimum);
}

Step backwardVerticalFirst(const Bars &bars, bool manga) { return towardEdges(bars, Top, manga ? Right : Left, false); }

Step towardEdges(const Bars &bars, Edge first, Edge second, bool forward)
{
    const auto stepTowards = [&bars](Edge edge, int &x, int &y) {
        switch (edge) {
        case Top: y -= bars.stepY(); break;
        case Bottom: y += bars.stepY(); break;
        case Left: x -= bars.stepX(); break;
        default: x += bars.stepX(); break;
        }
    };
    int x = bars.position.x();
    int y = bars.position.y();
    if (!bars.atEdge(first)) {
        stepTowards(first, x, y);
        return scrollTo(x, y);
    }
    // Leaving by the left edge asks for the maximum, so that the next page is entered from its
    // right side.
    if (bars.atEdge(second))
        return turnPage(forward, first == Left || second == Left);
    // With Top then Left, x 500, y 0, a horizontal step of 800 and yMaximum 700, y jumps to 700
    // and x becomes -300, which the clamp turns into 0.
    switch (first) {
    case Top: y = bars.yMaximum; break;
    case Bottom: y = bars.yMinimum; break;
    case Left: x = bars.xMaximum; break;
    default: x = bars.xMinimum; break;
    }
    stepTowards(second, x, y);
    return scrollTo(std::clamp(x, bars.xMinimum, bars.xMaximum), std::clamp(y, bars.yMinimum, bars.yMaximum));
}

}
