/*
 * Feeds streams of scroll deltas to a ScrollManagement and checks which page turns come out and
 * how much delta is left over. The table rows hand in the elapsed time as a plain number, so their
 * timing is exact and nothing has to wait. One further test sends a real QWheelEvent through
 * getMovement, where the elapsed time is not the test's to choose. Each case starts with a fresh
 * rule, because the gathered delta lives on from call to call.
 */
#include "scrollmanagement.h"

#include <QTest>
#include <QWheelEvent>

// One wheel event of a stream: its deltas and the time since the last turn when it arrives.
struct WheelStep {
    QPoint pixel;
    // Used only when the pixel delta is null. Each axis is divided by 8, so a notch of 120 adds 15
    // to the accumulator.
    QPoint angle;
    qint64 msSinceTurn;
};

using Movements = QList<ScrollManagement::Movement>;

class TestScrollManagement : public QObject
{
    Q_OBJECT
private slots:
    void turns_data();
    void turns();
    void wheelEventIsAcceptedAndFeedsTheRule();
};

void TestScrollManagement::turns_data()
{
    QTest::addColumn<QList<WheelStep>>("steps");
    QTest::addColumn<Movements>("expected");
    // A turn clears the accumulator to 0, while a delta that is too small or comes too soon stays
    // in it.
    QTest::addColumn<int>("accumulatorAfter");

    using M = ScrollManagement::Movement;
    const QPoint none;
    QTest::addRow("one notch down is a turn forward")
        << QList<WheelStep>{{none, {0, -120}, 100}} << Movements{M::Forward} << 0;
    QTest::addRow("one notch up is a turn backward")
        << QList<WheelStep>{{none, {0, 120}, 100}} << Movements{M::Backward} << 0;
    QTest::addRow("horizontal notch to the right counts like down")
        << QList<WheelStep>{{none, {-120, 0}, 100}} << Movements{M::Forward} << 0;
    // The first -15 turns and clears. The second -15 comes after 10 ms and is kept, then -1 more
    // makes -16 at 17 ms, which turns.
    QTest::addRow("second notch within 16 ms held back but kept, then turns at once")
        << QList<WheelStep>{{none, {0, -120}, 100}, {none, {0, -120}, 10}, {none, {0, -8}, 17}}
        << Movements{M::Forward, M::None, M::Forward} << 0;
    QTest::addRow("exactly 15 ms is still too soon, 16 ms is not")
        << QList<WheelStep>{{none, {0, -120}, 15}, {none, {0, 0}, 16}} << Movements{M::None, M::Forward} << 0;
    QTest::addRow("angle below the threshold accumulates")
        << QList<WheelStep>{{none, {0, -56}, 100}, {none, {0, -8}, 100}} << Movements{M::None, M::Forward} << 0;
    // -7 / 8 gives 0 and -63 / 8 gives -7, one short of the threshold of 8. Adding the axes before
    // dividing would give -70 / 8 = -8 and a turn.
    QTest::addRow("angle division truncates towards zero per axis")
        << QList<WheelStep>{{none, {-7, -63}, 100}} << Movements{M::None} << -7;
    QTest::addRow("touch-pad: third 10 px event turns")
        << QList<WheelStep>{{{0, 10}, none, 100}, {{0, 10}, none, 100}, {{0, 10}, none, 100}}
        << Movements{M::None, M::None, M::Backward} << 0;
    QTest::addRow("pixel delta wins over angle delta and sums both axes")
        << QList<WheelStep>{{{-20, -10}, {0, 1200}, 100}} << Movements{M::Forward} << 0;
    QTest::addRow("opposite notches within 16 ms cancel out")
        << QList<WheelStep>{{none, {0, 120}, 5}, {none, {0, -120}, 8}, {none, {0, 0}, 100}}
        << Movements{M::None, M::None, M::None} << 0;
    QTest::addRow("a huge delta still gives one turn and clears everything")
        << QList<WheelStep>{{none, {0, -2400}, 100}, {none, {0, 0}, 100}} << Movements{M::Forward, M::None} << 0;
    // The threshold is that of the event at hand: a wheel event after touch-pad pixels
    // compares the pixels gathered so far against the wheel's 8.
    QTest::addRow("wheel threshold applies to gathered pixels")
        << QList<WheelStep>{{{0, -20}, none, 100}, {none, {0, 0}, 100}} << Movements{M::None, M::Forward} << 0;
    // The middle step sums to 0 but its pixel delta is not null, so the higher touch-pad threshold
    // still applies and -20 stays. The last step makes it -30.
    QTest::addRow("time alone never clears the accumulator")
        << QList<WheelStep>{{{0, -20}, none, 100}, {{1, -1}, none, 100000}, {{0, -10}, none, 100000}}
        << Movements{M::None, M::None, M::Forward} << 0;
}

void TestScrollManagement::turns()
{
    QFETCH(QList<WheelStep>, steps);
    QFETCH(Movements, expected);
    QFETCH(int, accumulatorAfter);

    ScrollManagement rule;
    Movements got;
    for (const WheelStep &step : steps)
        got.append(rule.movementFor(step.pixel, step.angle, step.msSinceTurn));
    QCOMPARE(got, expected);
    QCOMPARE(rule.accumulatedDelta(), accumulatorAfter);
}

void TestScrollManagement::wheelEventIsAcceptedAndFeedsTheRule()
{
    ScrollManagement rule;
    QWheelEvent event(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A new event starts out accepted, so without this the check below would pass even if
    // getMovement never accepted it.
    event.ignore();
    // Built just now: the first event falls into the 16 ms after construction or turns;
    // either way its delta must not be lost and the event is accepted.
    const ScrollManagement::Movement first = rule.getMovement(&event);
    QVERIFY(event.isAccepted());
    if (first == ScrollManagement::None) {
        // One notch of -120 divided by 8, held back whole.
        QCOMPARE(rule.accumulatedDelta(), -15);
    } else {
        QCOMPARE(first, ScrollManagement::Forward);
        QCOMPARE(rule.accumulatedDelta(), 0);
    }
}

QTEST_GUILESS_MAIN(TestScrollManagement)
#include "tst_scrollmanagement.moc"
