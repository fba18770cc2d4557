// Run by hand: time to paint the comics table while scrolling (stars drawn by the rating
// delegate for every visible row) and to draw busy-indicator frames, first rendered and
// then taken from the pixmap cache. Runs on the offscreen platform.
#include "busyindicator.h"
#include "zimbreltableview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QPixmapCache>
#include <QScrollBar>
#include <QStandardItemModel>

#include <cstdio>

namespace {

void benchTableScroll(int rows)
{
    QStandardItemModel model(rows, 12);
    for (int row = 0; row < rows; ++row) {
        model.setData(model.index(row, 1), QStringLiteral("Comic %1").arg(row));
        model.setData(model.index(row, 10), row % 6);
    }
    ZimbrelTableView view;
    view.setModel(&model);
    view.setColumnWidth(10, 110);
    view.resize(1200, 800);
    view.selectRow(3);
    view.show();
    QPixmap target(view.viewport()->size());
    QElapsedTimer clock;
    clock.start();
    int frames = 0;
    QScrollBar *bar = view.verticalScrollBar();
    for (int value = 0; value <= bar->maximum(); value += 3, ++frames) {
        bar->setValue(value);
        view.viewport()->render(&target);
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    std::printf("table scroll, %d rows: %d frames, %.3f ms per frame (%d visible rows)\n", rows, frames,
                ms / qMax(frames, 1), view.viewport()->height() / 24);
}

void benchBusyIndicator(int size)
{
    BusyIndicator indicator(nullptr, size);
    indicator.resize(size, size);
    QPixmap target(size, size);
    QPixmapCache::clear();
    QElapsedTimer clock;
    clock.start();
    // 40 angles make one turn: the first turn renders, the later ones hit the cache.
    for (int tick = 0; tick < 40; ++tick) {
        indicator.render(&target);
        QMetaObject::invokeMethod(&indicator, "rotate");
    }
    const double first = clock.nsecsElapsed() / 1e6;
    clock.restart();
    for (int tick = 0; tick < 400; ++tick) {
        indicator.render(&target);
        QMetaObject::invokeMethod(&indicator, "rotate");
    }
    const double cached = clock.nsecsElapsed() / 1e6;
    std::printf("busy indicator %d px: %.3f ms per rendered frame, %.3f ms per cached frame\n", size,
                first / 40, cached / 400);
}

}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    for (int rows : {1000, 10000})
        benchTableScroll(rows);
    for (int size : {12, 30, 200})
        benchBusyIndicator(size);
    return 0;
}
