#ifndef SCROLLORDER_H
#define SCROLLORDER_H

#include <QPoint>

// The reading orders that walk a page larger than the view in steps of 80 % of the view:
// where the next step goes, or that the page turns and where the horizontal bar then
// stands. No widgets; the Viewer gives the bars' positions and ranges.
namespace ScrollOrder {

// Edges, as the Viewer numbers them.
enum Edge { Top = 0, Bottom = 1, Left = 2, Right = 3 };

struct Bars {
    QPoint position;
    int xMinimum = 0;
    int xMaximum = 0;
    int yMinimum = 0;
    int yMaximum = 0;
    // The view's size; a step is the integer part of 80 % of it.
    int viewWidth = 0;
    int viewHeight = 0;

    bool atEdge(Edge edge) const;
    int stepX() const { return int(0.8 * viewWidth); }
    int stepY() const { return int(0.8 * viewHeight); }
};

struct Step {
    // Either the bars scroll to `target`, or the page turns (`forward` or back) and the
    // horizontal bar goes to its maximum when `horizontalToMaximum`, else to its minimum.
    bool turn = false;
    QPoint target;
    bool forward = true;
    bool horizontalToMaximum = false;
};

// Rows across, then down (right to left in manga order).
Step forwardHorizontalFirst(const Bars &bars, bool manga);
Step backwardHorizontalFirst(const Bars &bars, bool manga);
// Columns down, then across (right to left in manga order).
Step forwardVerticalFirst(const Bars &bars, bool manga);
Step backwardVerticalFirst(const Bars &bars, bool manga);
// Towards `first` until it is reached, then jump back along it and step towards `second`;
// at both edges the page turns.
Step towardEdges(const Bars &bars, Edge first, Edge second, bool forward);

}

#endif
