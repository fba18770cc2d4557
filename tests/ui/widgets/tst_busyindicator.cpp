/*
 * Checks how a busy indicator is painted, turned and clicked, and how it is set up inside a larger
 * holder widget. The painting tests grab the widget into an image and measure it with two helpers,
 * one for the horizontal extent of the drawing and one for its mean colour. Widget sizes are
 * logical while image sizes count device pixels, and the expected numbers assume a device pixel
 * ratio of 2, so the tests must run at that scale.
 */
#include "busyindicator.h"
#include "zimbrelbusywidget.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Columns (in image pixels) that hold any visible pixel.
QPair<int, int> paintedColumns(const QImage &image)
{
    // Both stay -1 for a fully transparent image, so the range checks in the tests fail when
    // nothing was drawn.
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                if (first < 0)
                    first = x;
                last = x;
                // One visible pixel settles the column, so its remaining rows are skipped.
                break;
            }
        }
    }
    return {first, last};
}

// The average colour of the clearly visible pixels.
QColor meanVisibleColor(const QImage &image)
{
    qint64 r = 0, g = 0, b = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = QColor::fromRgba(image.pixel(x, y));
            // Smoothed edges at about half opacity or less are left out of the mean.
            if (c.alpha() > 128) {
                r += c.red();
                g += c.green();
                b += c.blue();
                ++n;
            }
        }
    // An invalid colour means no pixel passed the alpha test; returning here also avoids dividing
    // by zero.
    if (n == 0)
        return {};
    return QColor(int(r / n), int(g / n), int(b / n));
}

QImage grabIndicator(BusyIndicator &indicator)
{
    // A transparent parent-less grab keeps the frame's own alpha.
    indicator.setAttribute(Qt::WA_TranslucentBackground);
    // ARGB32 stores colours not multiplied by alpha, so a half transparent red pixel still reads
    // as full red.
    return indicator.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

}

class TestBusyIndicator : public QObject
{
    Q_OBJECT

private slots:
    void framesFollowTheDevicePixelRatio();
    void indicatorIsCentredInAWideWidget();
    void everyStyleDrawsInTheChosenColour_data();
    void everyStyleDrawsInTheChosenColour();
    void turnsNineDegreesPerTick();
    void clickedOnReleaseOnly();
    void busyWidgetHoldsAWhiteRing();
};

void TestBusyIndicator::framesFollowTheDevicePixelRatio()
{
    BusyIndicator indicator(nullptr, 12);
    indicator.resize(indicator.sizeHint());
    QCOMPARE(indicator.sizeHint(), QSize(12, 12));
    QCOMPARE(indicator.minimumSizeHint(), QSize(12, 12));
    // The image sizes below rest on this ratio: 12 logical pixels become 24 image pixels.
    QCOMPARE(indicator.devicePixelRatioF(), 2.0);
    const QImage image = grabIndicator(indicator);
    QCOMPARE(image.size(), QSize(24, 24));
    QCOMPARE(image.devicePixelRatio(), 2.0);
    // A ring: the centre stays clear while the band near the edge is drawn.
    QCOMPARE(qAlpha(image.pixel(12, 12)), 0);
    // Out of columns 0 to 23, the ring has to reach into the first four and the last four.
    const auto [first, last] = paintedColumns(image);
    QVERIFY(first <= 3 && last >= 20);
}

void TestBusyIndicator::indicatorIsCentredInAWideWidget()
{
    BusyIndicator indicator(nullptr, 20);
    indicator.setIndicatorStyle(BusyIndicator::StyleRect);
    indicator.resize(40, 20);
    const QImage image = grabIndicator(indicator);
    QCOMPARE(image.size(), QSize(80, 40));
    const auto [first, last] = paintedColumns(image);
    // The 20 x 20 square sits at logical x = 10..30, image x = 20..60.
    QVERIFY2(first >= 20 && last < 60, qPrintable(QStringLiteral("%1..%2").arg(first).arg(last)));
    // A drawing only 20 image pixels wide, such as columns 20 to 39, gives 19 here and fails.
    QVERIFY(last - first > 20);
}

void TestBusyIndicator::everyStyleDrawsInTheChosenColour_data()
{
    QTest::addColumn<int>("style");
    QTest::addRow("rect") << int(BusyIndicator::StyleRect);
    QTest::addRow("ellipse") << int(BusyIndicator::StyleEllipse);
    QTest::addRow("arc") << int(BusyIndicator::StyleArc);
}

void TestBusyIndicator::everyStyleDrawsInTheChosenColour()
{
    QFETCH(int, style);
    BusyIndicator indicator(nullptr, 30);
    // The arc is the default style, checked before the row's own style replaces it.
    QCOMPARE(indicator.indicatorStyle(), BusyIndicator::StyleArc);
    indicator.setIndicatorStyle(BusyIndicator::IndicatorStyle(style));
    indicator.resize(30, 30);
    indicator.setColor(QColor(255, 0, 0));
    const QColor red = meanVisibleColor(grabIndicator(indicator));
    QVERIFY(red.isValid());
    QVERIFY(red.red() > 200 && red.blue() < 60);
    // Frames of an angle already drawn are cached; a new colour must not reuse them.
    indicator.setColor(QColor(0, 0, 255));
    const QColor blue = meanVisibleColor(grabIndicator(indicator));
    QVERIFY(blue.blue() > 200 && blue.red() < 60);
}

void TestBusyIndicator::turnsNineDegreesPerTick()
{
    BusyIndicator indicator(nullptr, 12);
    QCOMPARE(indicator.angle(), 0);
    // The angle changes only while events are processed, so this macro keeps the event loop
    // running until it does. The widget is never shown, so turning must not depend on being
    // visible.
    QTRY_VERIFY(indicator.angle() != 0);
    // Several ticks may pass before the angle is read, so 9, 18 or 27 are equally good.
    QCOMPARE(indicator.angle() % 9, 0);
    QVERIFY(indicator.angle() < 360);
}

void TestBusyIndicator::clickedOnReleaseOnly()
{
    BusyIndicator indicator(nullptr, 12);
    indicator.resize(12, 12);
    indicator.show();
    QVERIFY(QTest::qWaitForWindowExposed(&indicator));
    QSignalSpy clicked(&indicator, &BusyIndicator::clicked);
    QTest::mousePress(&indicator, Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(clicked.count(), 0);
    QTest::mouseRelease(&indicator, Qt::LeftButton, {}, QPoint(6, 6));
    QCOMPARE(clicked.count(), 1);
}

void TestBusyIndicator::busyWidgetHoldsAWhiteRing()
{
    ZimbrelBusyWidget widget;
    QCOMPARE(widget.size(), QSize(70, 70));
    // A 30 pixel ring centred in 70 leaves (70 - 30) / 2 = 20 on each side.
    QCOMPARE(widget.busyIndicator->geometry().topLeft(), QPoint(20, 20));
    QCOMPARE(widget.busyIndicator->color(), QColor(Qt::white));
    QCOMPARE(widget.busyIndicator->indicatorStyle(), BusyIndicator::StyleArc);
    QCOMPARE(widget.busyIndicator->sizeHint(), QSize(30, 30));
}

QTEST_MAIN(TestBusyIndicator)
#include "tst_busyindicator.moc"
