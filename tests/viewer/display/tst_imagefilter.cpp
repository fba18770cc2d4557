/*
 * Checks the brightness, contrast and gamma filters on tiny in-memory images with hand-worked
 * pixel values. A table of levels, inputs and outputs drives one generic test, which builds the
 * filter through a factory and runs it on RGB, ARGB and indexed images. Other tests cover neutral
 * levels, alpha, untouched input and the order of the filter chain. A level of -1 means unset and
 * is looked up in the settings file, which the tests share: it is removed once at the start, and
 * the test that writes a key takes it out again.
 */
#include "configuration.h"
#include "imagefilter.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <functional>
#include <memory>

namespace {

enum class Kind { Brightness, Contrast, Gamma };

std::unique_ptr<ImageFilter> makeFilter(Kind kind, int level)
{
    switch (kind) {
    case Kind::Brightness:
        return std::make_unique<BrightnessFilter>(level);
    case Kind::Contrast:
        return std::make_unique<ContrastFilter>(level);
    case Kind::Gamma:
        return std::make_unique<GammaFilter>(level);
    }
    // Reached only by a value outside the enumerators. Callers dereference the result without a
    // check, so a new Kind needs its own case above.
    return nullptr;
}

// Fits only formats that store colours directly: for Format_Indexed8, setPixel() expects a table
// index, so the tests build those images by hand.
QImage onePixel(QImage::Format format, QRgb colour)
{
    QImage image(1, 1, format);
    image.setPixel(0, 0, colour);
    return image;
}

// An invalid QVariant removes the key, which returns a filter to its default. The QSettings object
// is local, and its destructor writes pending changes to disk, so the file is up to date when the
// function returns.
void writeSettings(const QString &key, const QVariant &value)
{
    QDir().mkpath(QFileInfo(Zimbrel::Configuration::settingsFilePath()).absolutePath());
    QSettings settings(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    if (value.isValid())
        settings.setValue(key, value);
    else
        settings.remove(key);
}

}

// Lets Kind be a test data column and be read by QFETCH. The macro has to stand at global scope,
// after the enum.
Q_DECLARE_METATYPE(Kind)

class TestImageFilter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void channelMapping_data();
    void channelMapping();
    void neutralLevelsKeepTheImage_data();
    void neutralLevelsKeepTheImage();
    void transparentImagesComeBackOpaque();
    void indexedImagesChangeOnlyTheirTable();
    void unsetLevelReadsTheSettingsFile_data();
    void unsetLevelReadsTheSettingsFile();
    void chainRunsInOrder();
};

// Runs before the other tests. The names are set before the settings path is asked for, and the
// file is removed so that rows with an unset level find no stored key.
void TestImageFilter::initTestCase()
{
    QCoreApplication::setOrganizationName("Zimbrel");
    QCoreApplication::setApplicationName("Zimbrel");
    QFile::remove(Zimbrel::Configuration::settingsFilePath());
}

void TestImageFilter::channelMapping_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    // Brightness: v + level*255/100 with the offset truncated once.
    QTest::addRow("brightness 50 of 0") << Kind::Brightness << 50 << 0 << 127;
    QTest::addRow("brightness 50 of 100") << Kind::Brightness << 50 << 100 << 227;
    QTest::addRow("brightness 50 clamps") << Kind::Brightness << 50 << 200 << 255;
    // -50 * 255 / 100 is -127.5 and truncates to -127, so 255 becomes 128, not 127.
    QTest::addRow("brightness -50 of 255") << Kind::Brightness << -50 << 255 << 128;
    QTest::addRow("brightness -50 clamps") << Kind::Brightness << -50 << 100 << 0;
    QTest::addRow("brightness 100 of 0") << Kind::Brightness << 100 << 0 << 255;
    QTest::addRow("brightness -100 of 255") << Kind::Brightness << -100 << 255 << 0;
    QTest::addRow("brightness 1 of 10") << Kind::Brightness << 1 << 10 << 12;
    // Contrast: 127 + level*(v-127)/100, truncating toward zero.
    QTest::addRow("contrast 0 of 0") << Kind::Contrast << 0 << 0 << 127;
    QTest::addRow("contrast 0 of 255") << Kind::Contrast << 0 << 255 << 127;
    QTest::addRow("contrast 200 of 100") << Kind::Contrast << 200 << 100 << 73;
    QTest::addRow("contrast 200 clamps high") << Kind::Contrast << 200 << 200 << 255;
    QTest::addRow("contrast 200 clamps low") << Kind::Contrast << 200 << 0 << 0;
    // 50 * (0 - 127) / 100 is -63.5 and truncates to -63, giving 64; rounding down would give 63.
    QTest::addRow("contrast 50 of 0") << Kind::Contrast << 50 << 0 << 64;
    QTest::addRow("contrast 50 of 255") << Kind::Contrast << 50 << 255 << 191;
    QTest::addRow("contrast keeps 127") << Kind::Contrast << 170 << 127 << 127;
    // Gamma: 255*(v/255)^(100/level), truncated.
    QTest::addRow("gamma 200 of 64") << Kind::Gamma << 200 << 64 << 127;
    QTest::addRow("gamma 200 of 255") << Kind::Gamma << 200 << 255 << 255;
    QTest::addRow("gamma 200 of 0") << Kind::Gamma << 200 << 0 << 0;
    QTest::addRow("gamma 50 of 128") << Kind::Gamma << 50 << 128 << 64;
    QTest::addRow("gamma 150 of 100") << Kind::Gamma << 150 << 100 << 136;
    QTest::addRow("gamma 80 of 30") << Kind::Gamma << 80 << 30 << 17;
    // Levels below 1 act as 1 instead of dividing by zero.
    QTest::addRow("gamma 1 of 254") << Kind::Gamma << 1 << 254 << 172;
    // Same result as level 1: the exponent is 100, (254/255)^100 is about 0.675, and 255 times
    // that truncates to 172.
    QTest::addRow("gamma 0 of 254") << Kind::Gamma << 0 << 254 << 172;
    QTest::addRow("gamma -5 of 254") << Kind::Gamma << -5 << 254 << 172;
    QTest::addRow("gamma 0 keeps 255") << Kind::Gamma << 0 << 255 << 255;
}

void TestImageFilter::channelMapping()
{
    QFETCH(Kind, kind);
    QFETCH(int, level);
    QFETCH(int, in);
    QFETCH(int, out);
    // Each channel separately, and through a colour table.
    const QList<QRgb> inputs{qRgb(in, 0, 0), qRgb(0, in, 0), qRgb(0, 0, in), qRgb(in, in, in)};
    for (QRgb input : inputs) {
        // Channels left at 0 need not stay 0: contrast 0 turns them into 127. Their expected value
        // comes from running the same filter on a black pixel, so only the channel holding the
        // input is checked against the table. Rows whose input is 0 take the table value for all
        // three channels and so check the black case itself.
        const auto map = [&](int v) {
            const int zeroMapped = qRed(makeFilter(kind, level)->applyTo(onePixel(QImage::Format_RGB32, 0)).pixel(0, 0));
            return v == in ? out : zeroMapped;
        };
        const QRgb expected = qRgb(map(qRed(input)), map(qGreen(input)), map(qBlue(input)));
        for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888}) {
            const QImage result = makeFilter(kind, level)->applyTo(onePixel(format, input));
            QCOMPARE(result.format(), QImage::Format_RGB32);
            QCOMPARE(result.pixel(0, 0), expected);
        }
        QImage indexed(1, 1, QImage::Format_Indexed8);
        indexed.setColorTable({input});
        indexed.setPixel(0, 0, 0);
        const QImage result = makeFilter(kind, level)->applyTo(indexed);
        QCOMPARE(result.format(), QImage::Format_Indexed8);
        QCOMPARE(result.colorTable().value(0), expected);
    }
}

void TestImageFilter::neutralLevelsKeepTheImage_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("level");
    QTest::addRow("brightness 0") << Kind::Brightness << 0;
    QTest::addRow("contrast 100") << Kind::Contrast << 100;
    QTest::addRow("gamma 100") << Kind::Gamma << 100;
    // No key in the settings file: the defaults are the neutral levels.
    QTest::addRow("brightness unset") << Kind::Brightness << -1;
    QTest::addRow("contrast unset") << Kind::Contrast << -1;
    QTest::addRow("gamma unset") << Kind::Gamma << -1;
}

// Neutral levels must hand back the input exactly, with its format, alpha and colour table,
// although a level that changes something turns ARGB32 into opaque RGB32. Both images hold
// translucent colours, which a needless conversion would lose.
void TestImageFilter::neutralLevelsKeepTheImage()
{
    QFETCH(Kind, kind);
    QFETCH(int, level);
    QImage argb(2, 1, QImage::Format_ARGB32);
    argb.setPixel(0, 0, qRgba(10, 20, 30, 0));
    argb.setPixel(1, 0, qRgba(200, 100, 50, 128));
    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgba(1, 2, 3, 40), qRgb(4, 5, 6)});
    indexed.setPixel(0, 0, 1);
    indexed.setPixel(1, 0, 0);
    for (const QImage &image : {argb, indexed}) {
        const QImage result = makeFilter(kind, level)->applyTo(image);
        QCOMPARE(result.format(), image.format());
        QCOMPARE(result, image);
    }
}

void TestImageFilter::transparentImagesComeBackOpaque()
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(100, 100, 100, 0));
    image.setPixel(1, 0, qRgba(10, 20, 30, 200));
    // copy() makes a deep copy, so a write into the input's own pixel buffer would show in the
    // last comparison.
    const QImage before = image.copy();
    const QImage result = BrightnessFilter(10).applyTo(image);
    QCOMPARE(result.format(), QImage::Format_RGB32);
    // 10 * 255 / 100 truncates to 25, which is added to the stored 100 although the pixel is fully
    // transparent: the colour is not multiplied by alpha first.
    QCOMPARE(result.pixel(0, 0), qRgb(125, 125, 125));
    QCOMPARE(qAlpha(result.pixel(1, 0)), 255);
    QCOMPARE(image, before); // the input is never changed
}

void TestImageFilter::indexedImagesChangeOnlyTheirTable()
{
    QImage image(3, 2, QImage::Format_Indexed8);
    image.setColorTable({qRgba(0, 50, 100, 0), qRgba(200, 220, 240, 128), qRgb(127, 127, 127)});
    const uchar indexes[2][3] = {{2, 0, 1}, {1, 1, 0}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            image.setPixel(x, y, indexes[y][x]);
    // Contrast 0 sends the three table entries to the same grey, so colours alone could not tell a
    // wrong index from a right one. The indexes are therefore compared directly.
    const QImage result = ContrastFilter(0).applyTo(image);
    QCOMPARE(result.format(), QImage::Format_Indexed8);
    QCOMPARE(result.colorCount(), 3);
    for (QRgb c : result.colorTable())
        QCOMPARE(c, qRgb(127, 127, 127));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            QCOMPARE(result.pixelIndex(x, y), int(indexes[y][x]));
    QCOMPARE(image.colorTable().value(0), qRgba(0, 50, 100, 0));
}

void TestImageFilter::unsetLevelReadsTheSettingsFile_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("in");
    QTest::addColumn<int>("out");
    QTest::addRow("brightness 20") << Kind::Brightness << "BRIGHTNESS" << 20 << 10 << 61;
    QTest::addRow("contrast 0") << Kind::Contrast << "CONTRAST" << 0 << 10 << 127;
    QTest::addRow("gamma 200") << Kind::Gamma << "GAMMA" << 200 << 64 << 127;
    QTest::addRow("gamma 0 stored") << Kind::Gamma << "GAMMA" << 0 << 254 << 172;
}

void TestImageFilter::unsetLevelReadsTheSettingsFile()
{
    QFETCH(Kind, kind);
    QFETCH(QString, key);
    QFETCH(int, stored);
    QFETCH(int, in);
    QFETCH(int, out);
    // The filter is made before the key is written, so a level read in the constructor would fail
    // here. The level must still be -1 after the first use; a remembered value would hide the
    // later removal of the key.
    auto filter = makeFilter(kind, -1);
    const QImage image = onePixel(QImage::Format_RGB32, qRgb(in, in, in));
    writeSettings(key, stored);
    QCOMPARE(qRed(filter->applyTo(image).pixel(0, 0)), out);
    QCOMPARE(filter->level, -1);
    // The file is read again at the next use.
    writeSettings(key, QVariant());
    QCOMPARE(filter->applyTo(image), image);
}

void TestImageFilter::chainRunsInOrder()
{
    // Brightness before contrast: (100 + 25) -> 127 + 2*(125-127) = 123; the
    // other order would give 127 + 2*(100-127) + 25 = 98.
    const QImage image = onePixel(QImage::Format_RGB32, qRgb(100, 100, 100));
    // Gamma stays at its neutral 100, so this pins only the order of the first two steps.
    QCOMPARE(applyImageFilters(image, 10, 200, 100).pixel(0, 0), qRgb(123, 123, 123));
    QCOMPARE(applyImageFilters(image, 0, 100, 100), image);
}

QTEST_GUILESS_MAIN(TestImageFilter)
#include "tst_imagefilter.moc"
