#ifndef IMAGEFILTER_H
#define IMAGEFILTER_H

#include <QImage>

// A brightness, contrast or gamma adjustment with an integer level; -1 reads the
// level from the viewer's settings file at every application. applyTo never
// changes its input. Reentrant: tasks on worker threads build their own filters.
class ImageFilter
{
public:
    explicit ImageFilter(int level = -1) : level(level) { }
    virtual ~ImageFilter() = default;
    virtual QImage applyTo(const QImage &image) = 0;

    int level;
};

class BrightnessFilter : public ImageFilter
{
public:
    using ImageFilter::ImageFilter;
    QImage applyTo(const QImage &image) override;
};

class ContrastFilter : public ImageFilter
{
public:
    using ImageFilter::ImageFilter;
    QImage applyTo(const QImage &image) override;
};

class GammaFilter : public ImageFilter
{
public:
    using ImageFilter::ImageFilter;
    QImage applyTo(const QImage &image) override;
};

QImage adjustBrightness(const QImage &image, int level);
QImage adjustContrast(const QImage &image, int level);
// Levels below 1 are taken as 1 (the exponent 100/level has no meaning there).
QImage adjustGamma(const QImage &image, int level);

// The image after brightness, contrast and gamma at the given levels, in that order.
QImage applyImageFilters(const QImage &image, int brightness, int contrast, int gamma);

#endif
