/*
 * Checks the page layout and scroll arithmetic of ContinuousViewModel with exact numbers, without
 * a widget or a comic. Pages are stacked in one strip, scaled to the view's width times the zoom,
 * and a page of unknown size borrows the first size made known, or 800 x 1200 before that. A
 * change of zoom, page size or view recomputes the strip and then moves the scroll position to
 * keep the point at the middle of the view, within the strip's ends.
 */
#include "continuousviewmodel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// One setNaturalSize() call of a data row. The order in the list matters, since the first size
// given also shapes the pages still unknown.
struct KnownSize {
    int index;
    QSize size;
};

}

// Lets a test data column carry this list. The macro has to stand outside the namespace above.
Q_DECLARE_METATYPE(QList<KnownSize>)

class TestContinuousViewModel : public QObject
{
    Q_OBJECT
private slots:
    void layout_data();
    void layout();
    void pageAtAndCurrentPage();
    void zoomKeepsThePointAtTheMiddle();
    void aNewSizeKeepsThePointAtTheMiddle();
    void resizeKeepsThePointAtTheMiddle();
    void scrolling();
    void heightCap();
    void ignoredInput();
    void resetKeepsZoomAndViewport();
};

void TestContinuousViewModel::layout_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<QList<KnownSize>>("known");
    QTest::addColumn<QSize>("viewport");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QList<int>>("tops");
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<int>("contentHeight");
    // The built-in 800 x 1200 shape at width 1000 gives 1000 * 1200 / 800 = 1500 per page.
    QTest::addRow("sizes unknown") << 3 << QList<KnownSize>{} << QSize(1000, 800) << 100 << QList<int>{0, 1500, 3000}
                                   << QList<QSize>(3, QSize(1000, 1500)) << 4500;
    QTest::addRow("first known size shapes the rest")
        << 3 << QList<KnownSize>{{0, QSize(1000, 1000)}} << QSize(1000, 800) << 100 << QList<int>{0, 1000, 2000}
        << QList<QSize>(3, QSize(1000, 1000)) << 3000;
    // Page 1's 600 x 900 comes first, so page 0 takes its 2:3 shape and is 1500 high. Page 2 then
    // changes its own height alone: 1000 * 1000 / 2000 = 500.
    QTest::addRow("a later size keeps the first shape")
        << 3 << QList<KnownSize>{{1, QSize(600, 900)}, {2, QSize(2000, 1000)}} << QSize(1000, 800) << 100
        << QList<int>{0, 1500, 3000} << QList<QSize>{{1000, 1500}, {1000, 1500}, {1000, 500}} << 3500;
    // A page smaller than the view is enlarged: 250 x 100 becomes 1000 x 400.
    QTest::addRow("every page as wide as the strip")
        << 2 << QList<KnownSize>{{0, QSize(500, 500)}, {1, QSize(250, 100)}} << QSize(1000, 800) << 100
        << QList<int>{0, 1000} << QList<QSize>{{1000, 1000}, {1000, 400}} << 1400;
    QTest::addRow("half zoom") << 2 << QList<KnownSize>{} << QSize(1000, 800) << 50 << QList<int>{0, 750}
                               << QList<QSize>(2, QSize(500, 750)) << 1500;
    QTest::addRow("double zoom") << 2 << QList<KnownSize>{} << QSize(400, 300) << 200 << QList<int>{0, 1200}
                                 << QList<QSize>(2, QSize(800, 1200)) << 2400;
    // With a width of 0 the pages are laid out 800 wide, so they have usable sizes before the
    // first resize.
    QTest::addRow("no viewport width yet") << 2 << QList<KnownSize>{} << QSize(0, 0) << 100 << QList<int>{0, 1200}
                                           << QList<QSize>(2, QSize(800, 1200)) << 2400;
    // 100 * 1 / 5000 is 0.02 and would round to 0; a page without height could not be found by
    // position.
    QTest::addRow("at least one pixel") << 1 << QList<KnownSize>{{0, QSize(5000, 1)}} << QSize(100, 100) << 100
                                        << QList<int>{0} << QList<QSize>{{100, 1}} << 1;
    // 2 * 3 / 4 is 1.5, which becomes 2.
    QTest::addRow("halves round away from zero") << 1 << QList<KnownSize>{{0, QSize(4, 3)}} << QSize(2, 10) << 100
                                                 << QList<int>{0} << QList<QSize>{{2, 2}} << 2;
    QTest::addRow("no pages") << 0 << QList<KnownSize>{} << QSize(1000, 800) << 100 << QList<int>{} << QList<QSize>{}
                              << 0;
}

void TestContinuousViewModel::layout()
{
    QFETCH(int, pages);
    QFETCH(QList<KnownSize>, known);
    QFETCH(QSize, viewport);
    QFETCH(int, zoom);
    QFETCH(QList<int>, tops);
    QFETCH(QList<QSize>, sizes);
    QFETCH(int, contentHeight);
    ContinuousViewModel model;
    model.setViewportSize(viewport.width(), viewport.height());
    model.setZoomPercent(zoom);
    // The count has to be set before the sizes, because a size for an index outside the count is
    // ignored.
    model.setPageCount(pages);
    for (const KnownSize &k : known)
        model.setNaturalSize(k.index, k.size);
    QCOMPARE(model.layout().pageTops, tops);
    QCOMPARE(model.layout().displaySizes, sizes);
    QCOMPARE(model.layout().contentHeight, contentHeight);
}

void TestContinuousViewModel::pageAtAndCurrentPage()
{
    ContinuousViewModel model;
    model.setViewportSize(1000, 800);
    model.setPageCount(3);
    // Page 0 covers 0 to 1499. Positions above the strip or below its end give the nearest page
    // rather than an error value.
    QCOMPARE(model.pageAt(-5), 0);
    QCOMPARE(model.pageAt(0), 0);
    QCOMPARE(model.pageAt(1499), 0);
    QCOMPARE(model.pageAt(1500), 1);
    QCOMPARE(model.pageAt(4500 + 100), 2);
    QCOMPARE(model.currentPage(), 0);
    // The page under the middle of the view.
    model.setScrollY(1200);
    QCOMPARE(model.currentPage(), 1);
    model.setScrollY(100000);
    QCOMPARE(model.scrollY(), 4500 - 800);
    QCOMPARE(model.currentPage(), 2);
    // A short last page: with the bottom edge past its middle it is the current
    // page, though page 1 is under the centre.
    model.setNaturalSize(0, QSize(1000, 1500));
    // Page 2 now runs from 3000 to 3200 with its middle at 3100. Page 0 was given its size first
    // so that this flat shape is not borrowed by page 1.
    model.setNaturalSize(2, QSize(1000, 200));
    // The view ends at 3200, past 3100, while its centre at 2800 is still in page 1.
    model.setScrollY(2400);
    QCOMPARE(model.pageAt(2400 + 400), 1);
    QCOMPARE(model.currentPage(), 2);
    // The view now ends at 3000, short of page 2's middle, so the page under the centre counts
    // again.
    model.setScrollY(2200);
    QCOMPARE(model.currentPage(), 1);

    ContinuousViewModel empty;
    QCOMPARE(empty.pageAt(10), 0);
    QCOMPARE(empty.currentPage(), 0);
}

void TestContinuousViewModel::zoomKeepsThePointAtTheMiddle()
{
    ContinuousViewModel model;
    model.setViewportSize(1000, 800);
    model.setPageCount(20);
    // 40 % down page 7 (top 10500, 1500 high) at the middle of the view.
    model.setScrollY(10500 + 600 - 400);
    QCOMPARE(model.currentPage(), 7);
    QSignalSpy changed(&model, &ContinuousViewModel::stateChanged);
    model.setZoomPercent(50);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.layout().pageTops[7], 5250);
    // Page 7 is now 750 high and 40 % of that is 300, so the middle is at 5550 and the scroll
    // position at 5150.
    QCOMPARE(model.scrollY(), 5250 - 400 + 300);
    model.setZoomPercent(50);
    QCOMPARE(changed.size(), 1); // unchanged zoom: no relayout
    model.setZoomPercent(150);
    const int top = model.layout().pageTops[7];
    const int height = model.layout().displaySizes[7].height();
    // At 150 % the page is 2250 high with its top at 15750; 40 % is 900, which puts the scroll
    // position at 16250.
    QCOMPARE(model.scrollY() + 400 - top, qRound(height * 0.4));
}

void TestContinuousViewModel::aNewSizeKeepsThePointAtTheMiddle()
{
    ContinuousViewModel model;
    model.setViewportSize(1000, 800);
    model.setPageCount(20);
    model.setScrollY(10500 + 600 - 400);
    // Page 0's square size becomes the shape of the unknown pages too, so the pages above page 7
    // shrink from 10500 to 7000 in total.
    model.setNaturalSize(0, QSize(1000, 1000));
    QCOMPARE(model.fallbackSize(), QSize(1000, 1000));
    QCOMPARE(model.layout().pageTops[7], 7000);
    // 40 % of the new height of 1000 is 400, and half the view takes the same 400 off again.
    QCOMPARE(model.scrollY(), 7000 - 400 + 400);
    // Near the end, the view stops at the end of the strip.
    model.setScrollY(1000000);
    // The old middle is 60 % down the last page, which would ask for 19060 - 400 = 18660. The
    // shorter strip allows no more than 18300.
    model.setNaturalSize(19, QSize(1000, 100));
    QCOMPARE(model.layout().contentHeight, 19 * 1000 + 100);
    QCOMPARE(model.scrollY(), 19 * 1000 + 100 - 800);
}

void TestContinuousViewModel::resizeKeepsThePointAtTheMiddle()
{
    ContinuousViewModel model;
    model.setViewportSize(1000, 800);
    model.setPageCount(10);
    model.setScrollY(3000 + 750 - 400); // the middle of page 2
    model.setViewportSize(500, 600);
    QCOMPARE(model.layout().displaySizes[2], QSize(500, 750));
    // The anchor is the middle of the new view height over the old layout:
    // 650 of page 2's 1500, kept at 325 of its new 750.
    QCOMPARE(model.scrollY(), 1500 + 325 - 300);
    QCOMPARE(model.currentPage(), 2);
}

void TestContinuousViewModel::scrolling()
{
    ContinuousViewModel model;
    model.setViewportSize(1000, 800);
    model.setPageCount(5);
    model.setScrollY(-20);
    QCOMPARE(model.scrollY(), 0);
    model.scrollToPage(3);
    QCOMPARE(model.scrollY(), 4500);
    model.scrollToPage(4);
    QCOMPARE(model.scrollY(), 6000);
    // The strip is 5 * 1500 = 7500 high, so a view of 2000 can scroll no further than 5500, short
    // of page 4's top at 6000.
    model.setViewportSize(1000, 2000);
    model.scrollToPage(4);
    QCOMPARE(model.scrollY(), 7500 - 2000); // limited to the strip
    // A page outside the comic sends the view to the top; the call is not ignored.
    model.scrollToPage(9);
    QCOMPARE(model.scrollY(), 0);
    model.scrollToPage(-1);
    QCOMPARE(model.scrollY(), 0);
}

void TestContinuousViewModel::heightCap()
{
    ContinuousViewModel model;
    model.setViewportSize(1000, 800);
    model.setPageCount(12000);
    // 12000 * 1500 is 18000000, more than the cap. The cap limits the reported height and with it
    // the scrolling, while the page tops below keep their true positions.
    QCOMPARE(model.layout().contentHeight, ContinuousViewModel::kDefaultHeightCap);
    QCOMPARE(model.layout().pageTops.last(), 11999 * 1500);
    // The largest int must be limited without an overflow on the way.
    model.setScrollY(INT_MAX);
    QCOMPARE(model.scrollY(), ContinuousViewModel::kDefaultHeightCap - 800);
    QCOMPARE(model.pageAt(model.scrollY()), (ContinuousViewModel::kDefaultHeightCap - 800) / 1500);
}

void TestContinuousViewModel::ignoredInput()
{
    ContinuousViewModel model;
    model.setViewportSize(1000, 800);
    model.setPageCount(3);
    QSignalSpy changed(&model, &ContinuousViewModel::stateChanged);
    // One bad size and two indexes just outside 0 to 2. None may emit a signal or become the shape
    // for unknown pages.
    model.setNaturalSize(0, QSize(0, 5));
    model.setNaturalSize(3, QSize(100, 100));
    model.setNaturalSize(-1, QSize(100, 100));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(model.fallbackSize(), QSize(800, 1200));
    // This equals the built-in size, so no page moves, but it is the first size recorded and is
    // still announced once.
    model.setNaturalSize(1, QSize(800, 1200));
    QCOMPARE(changed.size(), 1);
    model.setNaturalSize(1, QSize(800, 1200));
    QCOMPARE(changed.size(), 1); // same size again: no relayout
    model.setAnchorHint(3);
    // A hint outside the pages is refused and the value stays at -1, which stands for no hint.
    QCOMPARE(model.anchorHint(), -1);
    model.setAnchorHint(2);
    QCOMPARE(model.anchorHint(), 2);
    model.setViewportSize(-5, -5);
    QCOMPARE(model.viewportWidth(), 0);
    QCOMPARE(model.viewportHeight(), 0);
    // A negative count is treated as 0, and the old layout goes with it.
    model.setPageCount(-4);
    QCOMPARE(model.pageCount(), 0);
    QVERIFY(model.layout().pageTops.isEmpty());
}

void TestContinuousViewModel::resetKeepsZoomAndViewport()
{
    ContinuousViewModel model;
    model.setViewportSize(1000, 800);
    model.setZoomPercent(75);
    model.setPageCount(4);
    model.setNaturalSize(0, QSize(10, 20));
    model.setScrollY(500);
    // Made after the setup, so the one signal counted below is reset()'s own.
    QSignalSpy changed(&model, &ContinuousViewModel::stateChanged);
    model.reset();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(model.pageCount(), 0);
    QCOMPARE(model.scrollY(), 0);
    QCOMPARE(model.fallbackSize(), QSize(800, 1200));
    QVERIFY(model.layout().pageTops.isEmpty());
    QCOMPARE(model.zoomPercent(), 75);
    QCOMPARE(model.viewportWidth(), 1000);
    // A new comic's pages start with the built-in shape again.
    model.setPageCount(2);
    // The width is 1000 * 75 % = 750 and the height 750 * 1.5 = 1125. Had the old comic's 10 x 20
    // shape survived, it would be 1500.
    QCOMPARE(model.layout().displaySizes[0], QSize(750, 1125));
}

// The model needs no window or screen, so a core application is enough to run these tests.
QTEST_GUILESS_MAIN(TestContinuousViewModel)
#include "tst_continuousviewmodel.moc"
