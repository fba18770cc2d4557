// Fitting a page into the paged view, zooming it and sizing it in device pixels.
#include "pagefitting.h"

#include <QTest>

// Each slot runs once per row of the table its _data partner fills. Both functions under test are
// called statically on plain sizes, so no page is loaded and no state passes between rows.
class TestPageFitting : public QObject
{
    Q_OBJECT
private slots:
    void shownSize_data();
    void shownSize();
    void deviceSize_data();
    void deviceSize();
};

// The fit mode is a bare number: 1 fits the width, 2 the height, 3 keeps the page's own size, and
// 4 fits the whole page, as do the values 0 and 9 tried below.
void TestPageFitting::shownSize_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<int>("fitMode");
    QTest::addColumn<bool>("enlarge");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QSize>("shown");
    // The view is 400 x 300 in every row.
    QTest::addRow("width, enlarged") << QSize(200, 100) << 1 << true << 100 << QSize(400, 200);
    // Without enlarging, the factor 400 / 200 = 2 is refused and the page keeps its size. The flag
    // limits growth only: 800 x 400 below is still halved.
    QTest::addRow("width, small page kept") << QSize(200, 100) << 1 << false << 100 << QSize(200, 100);
    QTest::addRow("width, page as wide as the view") << QSize(400, 100) << 1 << false << 100 << QSize(400, 100);
    QTest::addRow("width, large page shrunk") << QSize(800, 400) << 1 << false << 100 << QSize(400, 200);
    // Only the fitted side is bound to the view: 400 / 100 = 4 makes the height 1600, far past
    // 300.
    QTest::addRow("width, tall page overflows") << QSize(100, 400) << 1 << true << 100 << QSize(400, 1600);
    QTest::addRow("height, enlarged") << QSize(100, 200) << 2 << true << 100 << QSize(150, 300);
    QTest::addRow("height, small page kept") << QSize(100, 200) << 2 << false << 100 << QSize(100, 200);
    QTest::addRow("height, large page shrunk") << QSize(300, 600) << 2 << false << 100 << QSize(150, 300);
    QTest::addRow("height, wide page overflows") << QSize(600, 100) << 2 << true << 100 << QSize(1800, 300);
    QTest::addRow("actual size") << QSize(200, 100) << 3 << true << 100 << QSize(200, 100);
    QTest::addRow("actual size, larger than the view") << QSize(1000, 800) << 3 << false << 100 << QSize(1000, 800);
    // Mode 4 ignores the enlarge flag: min(400 / 200, 300 / 100) = 2 is applied although it is
    // false.
    QTest::addRow("page enlarges regardless") << QSize(200, 100) << 4 << false << 100 << QSize(400, 200);
    QTest::addRow("page, tall") << QSize(100, 200) << 4 << true << 100 << QSize(150, 300);
    QTest::addRow("page, large") << QSize(1800, 2700) << 4 << true << 100 << QSize(200, 300);
    QTest::addRow("unknown mode fits the page") << QSize(100, 200) << 9 << true << 100 << QSize(150, 300);
    QTest::addRow("zero mode fits the page") << QSize(100, 200) << 0 << true << 100 << QSize(150, 300);
    // Zoom multiplies the fitted size, 400 x 200 here, and the result may exceed the view.
    QTest::addRow("width, zoom 110") << QSize(200, 100) << 1 << true << 110 << QSize(440, 220);
    QTest::addRow("actual size, zoom 50") << QSize(200, 100) << 3 << true << 50 << QSize(100, 50);
    // 1000 x 1.1 is 1100 exactly in single precision.
    QTest::addRow("actual size, zoom 110 of 1000") << QSize(1000, 500) << 3 << true << 110 << QSize(1100, 550);
    QTest::addRow("page, zoom 30") << QSize(100, 200) << 4 << true << 30 << QSize(45, 90);
    QTest::addRow("page, zoom 500") << QSize(100, 200) << 4 << true << 500 << QSize(750, 1500);
    // 150 x 0.33 = 49.5, floored to 49; the height follows the width.
    QTest::addRow("page, zoom floored") << QSize(100, 200) << 4 << true << 33 << QSize(49, 98);
}

void TestPageFitting::shownSize()
{
    QFETCH(QSize, page);
    QFETCH(int, fitMode);
    QFETCH(bool, enlarge);
    QFETCH(int, zoom);
    QFETCH(QSize, shown);
    QCOMPARE(PageFitting::shownSize(page, QSize(400, 300), fitMode, enlarge, zoom), shown);
}

void TestPageFitting::deviceSize_data()
{
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("device");
    QTest::addRow("one to one") << QSize(133, 200) << 1.0 << QSize(133, 200);
    QTest::addRow("double") << QSize(133, 200) << 2.0 << QSize(266, 400);
    // Both sides end in a half and go up: 199.5 to 200 and 301.5 to 302.
    QTest::addRow("one and a half, rounded") << QSize(133, 201) << 1.5 << QSize(200, 302);
    // 166.25 and 251.25 go to the nearest whole pixel, so not every fraction is rounded up.
    QTest::addRow("one and a quarter, rounded down") << QSize(133, 201) << 1.25 << QSize(166, 251);
}

void TestPageFitting::deviceSize()
{
    QFETCH(QSize, shown);
    QFETCH(double, ratio);
    QFETCH(QSize, device);
    QCOMPARE(PageFitting::deviceSize(shown, ratio), device);
}

// No application object is created; arithmetic on QSize needs none.
QTEST_APPLESS_MAIN(TestPageFitting)
#include "tst_pagefitting.moc"
