#ifndef PAGEFITTING_H
#define PAGEFITTING_H

#include <QSize>

// The arithmetic of putting a page into the paged view: the fit modes, the zoom and the
// size in device pixels. No widgets; the Viewer feeds it its own size and settings.
namespace PageFitting {

// Fit modes as stored in FITMODE: any other value fits the whole page.
enum FitMode { FitToWidth = 1, FitToHeight = 2, ActualSize = 3, FitToPage = 4 };

// The size `page` is shown at in a view of `view`: fitted by `fitMode` (width and height
// enlarge small pages only when `enlarge`; the whole page always fits), then `zoom` percent
// of that width, the aspect ratio kept.
QSize shownSize(QSize page, QSize view, int fitMode, bool enlarge, int zoom);

// The shown size in device pixels, each side rounded to the nearest pixel.
QSize deviceSize(QSize shown, double devicePixelRatio);

}

#endif
