#ifndef LANCZOSRESAMPLER_H
#define LANCZOSRESAMPLER_H

#include <QImage>

#include <cstdint>

// How LanczosResampler::resample maps and steps the images. Strides below 1 mean
// 4 x width; a scale of 0 is derived from the sizes, a negative scale is used as
// its absolute value without the centring offset; offsets are in source pixels.
struct LanczosOptions {
    int sourceStride = 0;
    int destinationStride = 0;
    double horizontalScale = 0.0;
    double verticalScale = 0.0;
    double horizontalOffset = 0.0;
    double verticalOffset = 0.0;
    double kernelSize = 3.0;
};

// A separable windowed-sinc resampler for 8-bit four-channel pixels: vertical pass
// first, in strips of destination rows, then horizontal; kernels are computed once
// per fractional position. All state lives in one call, so several threads may
// resample at once; the floating-point rounding mode is restored before returning.
class LanczosResampler
{
public:
    // Rows written (the destination height), or 0 when the arguments are refused.
    // `channels` is ignored: pixels always have four 8-bit channels.
    static int resample(const uint8_t *source, int sourceWidth, int sourceHeight, uint8_t *destination,
                        int destinationWidth, int destinationHeight, int channels,
                        const LanczosOptions *options = nullptr);

    // Destination rows per strip, from the widths of one intermediate row (floats),
    // the source's size in bytes and the destination height.
    static int stripHeight(int destinationHeight, int extendedRowFloats, int sourceStride, int sourceHeight);
};

// The image scaled to width x height with a kernel of size 4, in Format_ARGB32;
// a null image when either size is below 1.
QImage scaleImageLanczos(const QImage &image, int width, int height);

#endif
