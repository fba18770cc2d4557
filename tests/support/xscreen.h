#ifndef XSCREEN_H
#define XSCREEN_H

#include "testsupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QRect>
#include <QString>

#include <cstdlib>
#include <functional>

namespace TestSupport {

// What the X server shows, taken from outside the programs on it (ImageMagick's import), the
// way a person sees it: whatever a program draws in windows of its own is there, and only
// once it reached the screen. Null when the screen could not be read.
inline QImage grabXScreen()
{
    QByteArray png;
    if (run(QStringLiteral("import"), { QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-") }, {}, &png,
            30000)
        != 0)
        return {};
    return QImage::fromData(png, "PNG").convertToFormat(QImage::Format_RGB32);
}

// Takes the screen again and again until `shows` holds for it or `deadlineMs` have passed; the
// last screen taken is left in `screen`. Each look costs a screenshot, so the deadline is
// measured, not counted in looks; between looks this process's own events are handled.
inline bool waitForScreen(const std::function<bool(const QImage &)> &shows, int deadlineMs, QImage *screen)
{
    QElapsedTimer timer;
    timer.start();
    forever {
        *screen = grabXScreen();
        if (!screen->isNull() && shows(*screen))
            return true;
        if (timer.elapsed() > deadlineMs)
            return false;
        // A window of this very process draws only from its event loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

// Keeps a screen for a person to look at, under the test's screenshot folder.
inline void keepScreenshot(const QImage &screen, const QString &name)
{
    const QString folder = qEnvironmentVariable("ZIMBREL_SCREENSHOT_DIR");
    if (folder.isEmpty() || screen.isNull())
        return;
    QDir().mkpath(folder);
    screen.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

// Pixels within `rect` of `colour` give or take `tolerance` in each channel.
inline int pixelsOf(const QImage &screen, const QRect &rect, const QColor &colour, int tolerance = 12)
{
    int count = 0;
    const QRect inside = rect & screen.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = line[x];
            if (std::abs(qRed(p) - colour.red()) <= tolerance && std::abs(qGreen(p) - colour.green()) <= tolerance
                && std::abs(qBlue(p) - colour.blue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

// Pixels within `rect` showing the hue of `colour` (within `degrees`), clearly coloured: a card
// of that colour faded or shaded towards a grey background keeps its hue.
inline int pixelsOfHue(const QImage &screen, const QRect &rect, const QColor &colour, int degrees = 5)
{
    const int hue = colour.hsvHue();
    int count = 0;
    const QRect inside = rect & screen.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel(line[x]);
            if (pixel.hsvSaturation() < 40 || pixel.value() < 60)
                continue;
            const int distance = std::abs(pixel.hsvHue() - hue);
            if (std::min(distance, 360 - distance) <= degrees)
                ++count;
        }
    }
    return count;
}

}

#endif
