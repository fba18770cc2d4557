// The reading orders that walk a page larger than the view, in both directions and in
// manga order, driven like the view's scroll bars drive them: every target clamped.
#include "scrollorder.h"

#include <QList>
#include <QTest>

#include <algorithm>

using ScrollOrder::Bars;
using ScrollOrder::Step;

namespace {

enum class Order { ForwardHorizontal, BackwardHorizontal, ForwardVertical, BackwardVertical };

Step stepOf(Order order, const Bars &bars, bool manga)
{
    switch (order) {
    case Order::ForwardHorizontal: return ScrollOrder::forwardHorizontalFirst(bars, manga);
    case Order::BackwardHorizontal: return ScrollOrder::backwardHorizontalFirst(bars, manga);
    case Order::ForwardVertical: return ScrollOrder::forwardVerticalFirst(bars, manga);
    default: return ScrollOrder::backwardVerticalFirst(bars, manga);
    }
}

struct Walk {
    QList<QPoint> visited;
    Step turn;
};

// Steps from `start` until the page turns; the bars keep every target within their range.
// The page is 600 x 500 beyond a 400 x 300 view: steps of 320 across and 240 down.
Walk walk(Order order, bool manga, QPoint start)
{
    Bars bars;
    bars.xMaximum = 600;
    bars.yMaximum = 500;
    bars.viewWidth = 400;
    bars.viewHeight = 300;
    bars.position = start;
    Walk result;
    for (int guard = 0; guard < 50; ++guard) {
        const Step step = stepOf(order, bars, manga);
        if (step.turn) {
            result.turn = step;
            return result;
        }
        bars.position = QPoint(std::clamp(step.target.x(), 0, 600), std::clamp(step.target.y(), 0, 500));
        result.visited.append(bars.position);
    }
    return result;
}

}

Q_DECLARE_METATYPE(Order)

class TestScrollOrder : public QObject
{
    Q_OBJECT
private slots:
    void walksThePage_data();
    void walksThePage();
    void pageWithoutRangeTurnsAtOnce_data();
    void pageWithoutRangeTurnsAtOnce();
};

void TestScrollOrder::walksThePage_data()
{
    QTest::addColumn<Order>("order");
    QTest::addColumn<bool>("manga");
    QTest::addColumn<QPoint>("start");
    QTest::addColumn<QList<QPoint>>("visited");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("horizontalToMaximum");

    // Rows from left to right, top to bottom; the next page starts at its left edge.
    QTest::addRow("forward, rows")
        << Order::ForwardHorizontal << false << QPoint(0, 0)
        << QList<QPoint>{{320, 0},   {600, 0},   {0, 240},   {320, 240}, {600, 240},
                         {0, 480},   {320, 480}, {600, 480}, {0, 500},   {320, 500}, {600, 500}}
        << true << false;
    // Manga: rows from right to left; the next page starts at its right edge.
    QTest::addRow("forward, rows, manga")
        << Order::ForwardHorizontal << true << QPoint(600, 0)
        << QList<QPoint>{{280, 0},   {0, 0},     {600, 240}, {280, 240}, {0, 240},
                         {600, 480}, {280, 480}, {0, 480},   {600, 500}, {280, 500}, {0, 500}}
        << true << true;
    // Backwards from the page's end; the previous page is entered at its right (manga: left) edge.
    QTest::addRow("backward, rows")
        << Order::BackwardHorizontal << false << QPoint(600, 500)
        << QList<QPoint>{{280, 500}, {0, 500},   {600, 260}, {280, 260}, {0, 260},
                         {600, 20},  {280, 20},  {0, 20},    {600, 0},   {280, 0},   {0, 0}}
        << false << true;
    QTest::addRow("backward, rows, manga")
        << Order::BackwardHorizontal << true << QPoint(0, 500)
        << QList<QPoint>{{320, 500}, {600, 500}, {0, 260},   {320, 260}, {600, 260},
                         {0, 20},    {320, 20},  {600, 20},  {0, 0},     {320, 0},   {600, 0}}
        << false << false;
    // Columns from top to bottom, left to right.
    QTest::addRow("forward, columns")
        << Order::ForwardVertical << false << QPoint(0, 0)
        << QList<QPoint>{{0, 240},   {0, 480},   {0, 500},   {320, 0},   {320, 240}, {320, 480},
                         {320, 500}, {600, 0},   {600, 240}, {600, 480}, {600, 500}}
        << true << false;
    QTest::addRow("forward, columns, manga")
        << Order::ForwardVertical << true << QPoint(600, 0)
        << QList<QPoint>{{600, 240}, {600, 480}, {600, 500}, {280, 0},   {280, 240}, {280, 480},
                         {280, 500}, {0, 0},     {0, 240},   {0, 480},   {0, 500}}
        << true << true;
    // Backwards: up each column, then to the bottom of the column to the left (manga: right).
    QTest::addRow("backward, columns")
        << Order::BackwardVertical << false << QPoint(600, 500)
        << QList<QPoint>{{600, 260}, {600, 20},  {600, 0},   {280, 500}, {280, 260}, {280, 20},
                         {280, 0},   {0, 500},   {0, 260},   {0, 20},    {0, 0}}
        << false << true;
    QTest::addRow("backward, columns, manga")
        << Order::BackwardVertical << true << QPoint(0, 500)
        << QList<QPoint>{{0, 260},   {0, 20},    {0, 0},     {320, 500}, {320, 260}, {320, 20},
                         {320, 0},   {600, 500}, {600, 260}, {600, 20},  {600, 0}}
        << false << false;
}

void TestScrollOrder::walksThePage()
{
    QFETCH(Order, order);
    QFETCH(bool, manga);
    QFETCH(QPoint, start);
    QFETCH(QList<QPoint>, visited);
    QFETCH(bool, forward);
    QFETCH(bool, horizontalToMaximum);
    const Walk result = walk(order, manga, start);
    QCOMPARE(result.visited, visited);
    QVERIFY(result.turn.turn);
    QCOMPARE(result.turn.forward, forward);
    QCOMPARE(result.turn.horizontalToMaximum, horizontalToMaximum);
}

void TestScrollOrder::pageWithoutRangeTurnsAtOnce_data()
{
    QTest::addColumn<Order>("order");
    QTest::addColumn<bool>("manga");
    QTest::addColumn<bool>("forward");
    QTest::addRow("forward, rows") << Order::ForwardHorizontal << false << true;
    QTest::addRow("backward, rows, manga") << Order::BackwardHorizontal << true << false;
    QTest::addRow("forward, columns, manga") << Order::ForwardVertical << true << true;
    QTest::addRow("backward, columns") << Order::BackwardVertical << false << false;
}

// A page that fits the view has every edge at once: the first step turns.
void TestScrollOrder::pageWithoutRangeTurnsAtOnce()
{
    QFETCH(Order, order);
    QFETCH(bool, manga);
    QFETCH(bool, forward);
    Bars bars;
    bars.viewWidth = 400;
    bars.viewHeight = 300;
    const Step step = stepOf(order, bars, manga);
    QVERIFY(step.turn);
    QCOMPARE(step.forward, forward);
}

QTEST_APPLESS_MAIN(TestScrollOrder)
#include "tst_scrollorder.moc"
