/*
 * Adjusts image channels through 256-entry lookup tables. Each filter resolves its level, returns
 * the input at the neutral level, and otherwise builds a table that mapChannels applies to red,
 * green and blue alike. applyImageFilters chains the three filters, each working on the clamped
 * result of the one before.
 */
#include "imagefilter.h"

#include "configuration.h"

#include <QSettings>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using ChannelTable = std::array<uchar, 256>;

int levelFromSettings(int level, const char *key, int missing)
{
    if (level != -1)
        return level;
    // A fresh handle per use, so level -1 follows the file without being told.
    QSettings settings(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    return settings.value(QLatin1String(key), missing).toInt();
}

uchar clampChannel(int v) { return uchar(std::clamp(v, 0, 255)); }

QImage mapChannels(const QImage &image, const ChannelTable &t)
{
    QImage result = image.copy();
    result.detach();
    // An indexed image needs only its colour table mapped; the pixel indexes stay as they are.
    // Other images become RGB32 so that a scan line can be read as QRgb values. qRgb sets full
    // opacity, so alpha is not kept on either path.
    if (result.colorCount() != 0) {
        QList<QRgb> colours = result.colorTable();
        for (QRgb &c : colours)
            c = qRgb(t[qRed(c)], t[qGreen(c)], t[qBlue(c)]);
        result.setColorTable(colours);
        return result;
    }
    if (result.format() != QImage::Format_RGB32)
        result = result.convertToFormat(QImage::Format_RGB32);
    const int width = result.width();
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb c = line[x];
            line[x] = qRgb(t[qRed(c)], t[qGreen(c)], t[qBlue(c)]);
        }
    }
    return result;
}

}

QImage adjustBrightness(const QImage &image, int level)
{
    // Level 10 gives 25, since the integer division drops the fraction of 25.5.
    const int offset = level * 255 / 100;
    ChannelTable t;
    for (int v = 0; v < 256; ++v)
        t[v] = clampChannel(v + offset);
    return mapChannels(image, t);
}

QImage adjustContrast(const QImage &image, int level)
{
    ChannelTable t;
    // The value 127 is the fixed point. Level 200 takes 100 to 127 - 54 = 73, and level 0 makes
    // every channel 127.
    for (int v = 0; v < 256; ++v)
        t[v] = clampChannel(127 + level * (v - 127) / 100);
    return mapChannels(image, t);
}

QImage adjustGamma(const QImage &image, int level)
{
    // Levels above 100 brighten: 200 gives exponent 0.5 and takes 64 to 127, while black and white
    // stay in place.
    const double exponent = 100.0 / std::max(1, level);
    ChannelTable t;
    for (int v = 0; v < 256; ++v) {
        const double mapped = 255.0 * std::pow(v / 255.0, exponent);
        t[v] = clampChannel(int(std::min(mapped, 255.0)));
    }
    return mapChannels(image, t);
}

// At a neutral level the result shares the input's pixels; it is still a
// separate image, since either copy detaches before it is written.
QImage BrightnessFilter::applyTo(const QImage &image)
{
    const int l = levelFromSettings(level, "BRIGHTNESS", 0);
    return l == 0 ? image : adjustBrightness(image, l);
}

QImage ContrastFilter::applyTo(const QImage &image)
{
    const int l = levelFromSettings(level, "CONTRAST", 100);
    return l == 100 ? image : adjustContrast(image, l);
}

QImage GammaFilter::applyTo(const QImage &image)
{
    const int l = levelFromSettings(level, "GAMMA", 100);
    return l == 100 ? image : adjustGamma(image, l);
}

QImage applyImageFilters(const QImage &image, int brightness, int contrast, int gamma)
{
    QImage result = BrightnessFilter(brightness).applyTo(image);
    result = ContrastFilter(contrast).applyTo(result);
    return GammaFilter(gamma).applyTo(result);
}
