/*
 * Computes a page's size in steps: fit to the view, then zoom, then, in a separate call,
 * conversion to device pixels.
 */
#include "pagefitting.h"

#include <cmath>

namespace PageFitting {

QSize shownSize(QSize page, QSize view, int fitMode, bool enlarge, int zoom)
{
    QSize size = page;
    switch (fitMode) {
    case FitToWidth:
        // With a height of zero, expanding lets the width alone decide: 1000x1500 in a view 800
        // wide becomes 800x1200.
        if (enlarge || size.width() >= view.width())
            size.scale(view.width(), 0, Qt::KeepAspectRatioByExpanding);
        break;
    case FitToHeight:
        if (enlarge || size.height() >= view.height())
            size.scale(0, view.height(), Qt::KeepAspectRatioByExpanding);
        break;
    case ActualSize:
        break;
    default:
        size.scale(view.width(), view.height(), Qt::KeepAspectRatio);
        break;
    }
    if (zoom != 100) {
        // In single precision, as the zoom steps were always computed.
        const int zoomedWidth = int(std::floor(float(zoom) * float(size.width()) / 100.0f));
        // The height follows from the floored width: 150 percent of 800x1200 gives 1200x1800.
        size.scale(zoomedWidth, 0, Qt::KeepAspectRatioByExpanding);
    }
    return size;
}

QSize deviceSize(QSize shown, double devicePixelRatio)
{
    return QSize(int(std::lround(shown.width() * devicePixelRatio)), int(std::lround(shown.height() * devicePixelRatio)));
}

}
