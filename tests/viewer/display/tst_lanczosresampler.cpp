/*
 * Checks the Lanczos image scaler against two independent results: a slow double-precision version
 * written here, and ImageMagick when it is installed. Generated images go through
 * scaleImageLanczos(), and these comparisons allow one level of difference per byte. Other tests
 * check exact properties such as flat colours and the caller's rounding mode, or call
 * LanczosResampler directly on raw buffers to check refused arguments, empty sources and strip
 * sizes. In those calls resample() returns the number of destination rows, or 0 when it refuses
 * its arguments.
 */
#include "lanczosresampler.h"
#include "testsupport.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cfenv>
#include <cmath>
#include <vector>

namespace {

// Has to agree with the kernel of scaleImageLanczos() and with the filter:lobes=4 passed to
// ImageMagick; the edge margin in that comparison is derived from it too.
constexpr double kLobes = 4.0;

// One axis of the resampler written from its definition, in double precision:
// pixel centres mapped onto pixel centres, a windowed sinc of radius a/d over the
// source pixels nearer than the radius, weights normalised, edges replicated.
std::vector<double> referenceAxis(const std::vector<double> &in, int outSize)
{
    const int inSize = int(in.size());
    const double s = double(inSize) / outSize;
    // When shrinking, the kernel is stretched by the scale so that it also removes detail the
    // output cannot hold. For 40 to 20 pixels s is 2, d is 0.5 and the radius is 8 source pixels;
    // when enlarging, d stays 1 and the radius is 4.
    const double d = s <= 1.0 ? 1.0 : 1.0 / s;
    const double alpha = M_PI * d;
    const double beta = alpha / kLobes;
    const double radius = kLobes / d;
    std::vector<double> out(static_cast<size_t>(outSize));
    for (int j = 0; j < outSize; ++j) {
        const double p = (j + 0.5) * s - 0.5;
        double sum = 0.0, weights = 0.0;
        // For 40 to 20 pixels, output 0 sits at p = 0.5. The loop runs from -8 to 9, and the test
        // on t keeps -7 to 8.
        for (int i = int(std::floor(p - radius)); i <= int(std::ceil(p + radius)); ++i) {
            const double t = i - p;
            if (std::abs(t) >= radius)
                continue;
            // At t = 0 the quotient is 0/0, and its limit is alpha * beta. The usual constant
            // factor 1 / (alpha * beta) is left out because the division by the weights cancels
            // it.
            const double w = std::abs(t) < 1e-12 ? alpha * beta : std::sin(alpha * t) * std::sin(beta * t) / (t * t);
            sum += w * in[size_t(std::clamp(i, 0, inSize - 1))];
            weights += w;
        }
        out[j] = sum / weights;
    }
    return out;
}

// The reference scaling of one channel (byte c of each pixel), vertical pass first.
QImage referenceScale(const QImage &source, int width, int height)
{
    const int sw = source.width(), sh = source.height();
    QImage result(width, height, QImage::Format_ARGB32);
    // The four bytes, alpha included, are scaled independently, with no weighting of colour by
    // alpha. Values stay double between the two passes and are rounded once at the end.
    for (int c = 0; c < 4; ++c) {
        std::vector<std::vector<double>> columns(static_cast<size_t>(sw));
        for (int x = 0; x < sw; ++x) {
            std::vector<double> column(static_cast<size_t>(sh));
            for (int y = 0; y < sh; ++y)
                column[y] = source.constScanLine(y)[x * 4 + c];
            columns[x] = referenceAxis(column, height);
        }
        for (int y = 0; y < height; ++y) {
            std::vector<double> row(static_cast<size_t>(sw));
            for (int x = 0; x < sw; ++x)
                row[x] = columns[x][y];
            const std::vector<double> scaled = referenceAxis(row, width);
            // Some Lanczos weights are negative, so the sum can overshoot 0..255 near hard edges;
            // without the clamp the cast to uchar would wrap.
            for (int x = 0; x < width; ++x)
                result.scanLine(y)[x * 4 + c] = uchar(std::clamp(std::lround(scaled[x]), 0L, 255L));
        }
    }
    return result;
}

// The fixed seed gives the same image on each run. The 32 random bits fill alpha as well, so alpha
// is tested like a colour.
QImage noise(int width, int height, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, random.generate());
    return image;
}

QImage checkerboard(int width, int height, int square)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, ((x / square + y / square) % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

// Smooth shading and hard edges, opaque: a picture rather than noise.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int r = int(127 + 120 * std::sin(x * 0.21) * std::cos(y * 0.13));
            const int g = (x * 255) / width;
            const int b = ((x / 9 + y / 7) % 2) ? 220 : 30;
            image.setPixel(x, y, qRgb(r, g, b));
        }
    return image;
}

// Both images need four bytes per pixel, and b must be at least as large as a. The margin is
// skipped on all four sides. With channels = 3 the last byte is left out, which is alpha for
// ARGB32 on little-endian machines.
int largestDifference(const QImage &a, const QImage &b, int margin = 0, int channels = 4)
{
    int largest = 0;
    for (int y = margin; y < a.height() - margin; ++y)
        for (int x = margin; x < a.width() - margin; ++x)
            for (int c = 0; c < channels; ++c)
                largest = std::max(largest, std::abs(int(a.constScanLine(y)[x * 4 + c]) - int(b.constScanLine(y)[x * 4 + c])));
    return largest;
}

}

class TestLanczosResampler : public QObject
{
    Q_OBJECT
private slots:
    void matchesTheReference_data();
    void matchesTheReference();
    void matchesImageMagickInside_data();
    void matchesImageMagickInside();
    void constantImagesStayConstant_data();
    void constantImagesStayConstant();
    void roundingModeIsRestored();
    void transparentPixelsKeepTheirColour();
    void positionNearTheNextPixelUsesItsKernel();
    void otherFormatsAreConverted();
    void refusedArguments();
    void emptySourceGivesZeroRows();
    void stripHeight_data();
    void stripHeight();
};

void TestLanczosResampler::matchesTheReference_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QSize>("target");
    QTest::addRow("down both axes") << noise(37, 23, 1) << QSize(13, 9);
    QTest::addRow("up both axes") << noise(10, 7, 2) << QSize(23, 31);
    QTest::addRow("down by 4 across only") << noise(64, 16, 3) << QSize(16, 16);
    // At scale 1 each output centre falls on a source centre, where the other weights are sin(pi *
    // n) = 0, so the expected image is the source itself.
    QTest::addRow("same size") << noise(20, 12, 4) << QSize(20, 12);
    QTest::addRow("axes of other scales") << noise(1000, 10, 5) << QSize(100, 10);
    QTest::addRow("up across, down along") << noise(9, 9, 6) << QSize(20, 5);
    QTest::addRow("down by 2") << noise(40, 60, 7) << QSize(20, 30);
    QTest::addRow("checkerboard up by 2 rings and clamps") << checkerboard(16, 16, 2) << QSize(32, 32);
    QTest::addRow("one pixel to many") << noise(1, 1, 8) << QSize(7, 5);
}

void TestLanczosResampler::matchesTheReference()
{
    QFETCH(QImage, source);
    QFETCH(QSize, target);
    const QImage scaled = scaleImageLanczos(source, target.width(), target.height());
    QCOMPARE(scaled.size(), target);
    QCOMPARE(scaled.format(), QImage::Format_ARGB32);
    QVERIFY2(largestDifference(scaled, referenceScale(source, target.width(), target.height())) <= 1,
             "more than one level from the reference");
}

void TestLanczosResampler::matchesImageMagickInside_data()
{
    QTest::addColumn<QSize>("target");
    QTest::addRow("down") << QSize(50, 37);
    QTest::addRow("down by 3") << QSize(40, 30);
    QTest::addRow("up") << QSize(200, 150);
}

void TestLanczosResampler::matchesImageMagickInside()
{
    QFETCH(QSize, target);
    if (!TestSupport::haveProgram("convert"))
        QSKIP("ImageMagick is not installed");
    QTemporaryDir dir;
    const QImage source = picture(120, 90);
    QVERIFY(source.save(dir.filePath("in.png")));
    // The ! makes ImageMagick take both sizes literally. Without it the aspect ratio would be
    // kept, and 120 x 90 fitted into 50 x 37 would come back narrower than 50.
    const QString geometry = QStringLiteral("%1x%2!").arg(target.width()).arg(target.height());
    // ImageMagick's Lanczos filter has 3 lobes by default, so the count is set to match kLobes.
    QCOMPARE(TestSupport::run("convert", {dir.filePath("in.png"), "-filter", "Lanczos", "-define", "filter:lobes=4",
                                          "-resize", geometry, "-depth", "8", "PNG32:" + dir.filePath("out.png")}),
             0);
    const QImage magick = QImage(dir.filePath("out.png")).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(magick.size(), target);
    const QImage scaled = scaleImageLanczos(source, target.width(), target.height());
    // Inside, away from where each program treats the edges its own way.
    const double s = 120.0 / target.width();
    // The kernel radius in source pixels, 4 * max(1, s), divided by s gives output pixels. For
    // width 50, s is 2.4 and the margin is 4 + 1 = 5; for width 200, s is 0.6 and the margin is 7
    // + 1 = 8.
    const int margin = int(std::ceil(kLobes * std::max(1.0, s) / s)) + 1;
    const int difference = largestDifference(scaled, magick, margin, 3);
    QVERIFY2(difference <= 1, qPrintable(QStringLiteral("%1 levels from ImageMagick").arg(difference)));
}

void TestLanczosResampler::constantImagesStayConstant_data()
{
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<uint>("colour");
    QTest::addRow("one pixel") << QSize(1, 1) << QSize(33, 17) << uint(qRgba(12, 200, 77, 140));
    QTest::addRow("down") << QSize(300, 200) << QSize(71, 19) << uint(qRgb(255, 255, 255));
    QTest::addRow("up") << QSize(13, 9) << QSize(100, 90) << uint(qRgba(0, 0, 0, 0));
    QTest::addRow("mixed") << QSize(50, 5) << QSize(17, 40) << uint(qRgba(1, 254, 128, 3));
}

// Normalised weights sum to 1, so a flat colour has to survive exactly, with no tolerance. Values
// such as 1, 254 and alpha 3 sit close to the ends of the range, where rounding drift or clamping
// would show.
void TestLanczosResampler::constantImagesStayConstant()
{
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(uint, colour);
    QImage source(from, QImage::Format_ARGB32);
    source.fill(colour);
    const QImage scaled = scaleImageLanczos(source, to.width(), to.height());
    QCOMPARE(scaled.size(), to);
    for (int y = 0; y < to.height(); ++y)
        for (int x = 0; x < to.width(); ++x)
            QCOMPARE(scaled.pixel(x, y), QRgb(colour));
}

void TestLanczosResampler::roundingModeIsRestored()
{
    const QImage source = noise(31, 17, 9);
    const QImage nearest = scaleImageLanczos(source, 11, 40);
    for (int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        QCOMPARE(std::fesetround(mode), 0);
        const QImage scaled = scaleImageLanczos(source, 11, 40);
        // The mode is read and then set back to nearest before the comparisons, because a failing
        // QCOMPARE returns at once and would leave the changed mode to later tests.
        const int after = std::fegetround();
        std::fesetround(FE_TONEAREST);
        QCOMPARE(after, mode);
        QCOMPARE(scaled, nearest); // the caller's mode does not change the result
    }
}

void TestLanczosResampler::transparentPixelsKeepTheirColour()
{
    // Colours are not weighted by alpha: a transparent red still tints its neighbours.
    QImage source(2, 1, QImage::Format_ARGB32);
    source.setPixel(0, 0, qRgba(255, 0, 0, 0));
    source.setPixel(1, 0, qRgba(0, 0, 255, 255));
    const QImage scaled = scaleImageLanczos(source, 8, 1);
    // Output pixel 4 lies at 4.5 * 0.25 - 0.5 = 0.625, between red at 0 and blue at 1. Weighting
    // by alpha would drop the red entirely, since its alpha is 0.
    const QRgb middle = scaled.pixel(4, 0);
    QVERIFY(qRed(middle) > 50);
    QVERIFY(qAlpha(middle) > 50 && qAlpha(middle) < 255);
}

void TestLanczosResampler::positionNearTheNextPixelUsesItsKernel()
{
    // Scale 1 without centring: output u samples at u + offset. Offsets from 0.9995
    // on are quantized to the next whole pixel, so the row is shifted exactly by one.
    const QImage source = noise(40, 3, 10);
    // 0.99 is the counter-case: it lies below the threshold, so the blended row must differ from a
    // plain shift.
    for (const auto &[offset, exact] : {std::pair{0.9996, true}, std::pair{0.9995, true}, std::pair{0.99, false}}) {
        // One column narrower than the source, so a shift by one ends on source column 39 and no
        // replicated edge enters the comparison.
        QImage result(39, 3, QImage::Format_ARGB32);
        LanczosOptions options;
        options.horizontalScale = -1.0;
        options.verticalScale = -1.0;
        options.horizontalOffset = offset;
        options.kernelSize = 4.0;
        // ARGB32 rows of a QImage take 4 * width bytes with no padding, so whole images can be
        // passed as buffers without setting a stride.
        QCOMPARE(LanczosResampler::resample(source.constBits(), 40, 3, result.bits(), 39, 3, 4, &options), 3);
        const QImage shifted = source.copy(1, 0, 39, 3);
        QCOMPARE(result == shifted, exact);
    }
}

// The flat colour keeps scaling out of the picture, so a wrong value points to the conversion from
// RGB888. Target sizes of zero or below give a null image.
void TestLanczosResampler::otherFormatsAreConverted()
{
    QImage source(30, 20, QImage::Format_RGB888);
    source.fill(QColor(10, 100, 200));
    const QImage scaled = scaleImageLanczos(source, 7, 9);
    QCOMPARE(scaled.format(), QImage::Format_ARGB32);
    QCOMPARE(scaled.pixel(3, 4), qRgb(10, 100, 200));
    QVERIFY(scaleImageLanczos(source, 0, 9).isNull());
    QVERIFY(scaleImageLanczos(source, 9, -1).isNull());
}

void TestLanczosResampler::refusedArguments()
{
    std::vector<uint8_t> source(4 * 4 * 4, 77);
    std::vector<uint8_t> destination(4 * 3 * 3, 5);
    LanczosOptions smallKernel;
    smallKernel.kernelSize = 1.9;
    struct Case {
        const char *name;
        const uint8_t *src;
        int sw, sh;
        uint8_t *dst;
        int dw, dh;
        const LanczosOptions *options;
    };
    // Each row spoils one thing, listed in the field order of Case, and must leave the destination
    // untouched. A source width or height of 0 is not among them: it is accepted and clears the
    // destination, as emptySourceGivesZeroRows() checks.
    const Case cases[] = {
        {"same buffer", destination.data(), 3, 3, destination.data(), 3, 3, nullptr},
        {"no source", nullptr, 4, 4, destination.data(), 3, 3, nullptr},
        {"no destination", source.data(), 4, 4, nullptr, 3, 3, nullptr},
        {"negative source width", source.data(), -1, 4, destination.data(), 3, 3, nullptr},
        {"negative source height", source.data(), 4, -2, destination.data(), 3, 3, nullptr},
        {"no destination width", source.data(), 4, 4, destination.data(), 0, 3, nullptr},
        {"no destination height", source.data(), 4, 4, destination.data(), 3, 0, nullptr},
        {"kernel below 2", source.data(), 4, 4, destination.data(), 3, 3, &smallKernel},
    };
    for (const Case &c : cases) {
        QCOMPARE(LanczosResampler::resample(c.src, c.sw, c.sh, c.dst, c.dw, c.dh, 4, c.options), 0);
        QVERIFY2(std::all_of(destination.begin(), destination.end(), [](uint8_t b) { return b == 5; }), c.name);
    }
    // The same buffers with valid arguments succeed, which ties the refusals above to the spoiled
    // argument.
    QCOMPARE(LanczosResampler::resample(source.data(), 4, 4, destination.data(), 3, 3, 4), 3);
    QVERIFY(std::all_of(destination.begin(), destination.end(), [](uint8_t b) { return b == 77; }));
}

void TestLanczosResampler::emptySourceGivesZeroRows()
{
    std::vector<uint8_t> source(16, 9);
    // Rows of 5 pixels in a stride of 28 bytes: the 8 bytes past each row stay.
    std::vector<uint8_t> destination(28 * 3, 5);
    LanczosOptions options;
    options.destinationStride = 28;
    for (const QSize &empty : {QSize(0, 4), QSize(4, 0)}) {
        // Refilled for each case, or the zeros left by the first would let the second pass without
        // writing anything.
        std::fill(destination.begin(), destination.end(), 5);
        QCOMPARE(LanczosResampler::resample(source.data(), empty.width(), empty.height(), destination.data(), 5, 3, 4,
                                            &options),
                 3);
        for (int row = 0; row < 3; ++row)
            for (int b = 0; b < 28; ++b)
                QCOMPARE(int(destination[row * 28 + b]), b < 20 ? 0 : 5);
    }
}

void TestLanczosResampler::stripHeight_data()
{
    QTest::addColumn<int>("destinationHeight");
    QTest::addColumn<int>("rowFloats");
    QTest::addColumn<int>("sourceStride");
    QTest::addColumn<int>("sourceHeight");
    QTest::addColumn<int>("expected");
    // 2000 x 3000 down to 1000 x 1500: rows of 7 + 2000 + 7 pixels.
    QTest::addRow("page down by 2") << 1500 << 8056 << 8000 << 3000 << 114;
    // The stride of 4000 bytes means 1000 source pixels; the row holds 12 more at its ends, with
    // four floats per pixel.
    QTest::addRow("page up by 2") << 3000 << 4 * 1012 << 4000 << 1500 << 302;
    QTest::addRow("height 400") << 400 << 4000 << 4000 << 800 << 229;
    QTest::addRow("at least 8") << 5000 << 400000 << 40000 << 9000 << 8;
    // The height wins over the minimum: 5 rows give a strip of 5, not 8.
    QTest::addRow("at most the height") << 5 << 100 << 40 << 10 << 5;
}

void TestLanczosResampler::stripHeight()
{
    QFETCH(int, destinationHeight);
    QFETCH(int, rowFloats);
    QFETCH(int, sourceStride);
    QFETCH(int, sourceHeight);
    QFETCH(int, expected);
    QCOMPARE(LanczosResampler::stripHeight(destinationHeight, rowFloats, sourceStride, sourceHeight), expected);
}

QTEST_GUILESS_MAIN(TestLanczosResampler)
#include "tst_lanczosresampler.moc"
