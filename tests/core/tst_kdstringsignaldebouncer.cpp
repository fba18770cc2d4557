/*
 * Checks a debouncer that holds texts back and delivers only the latest one after a quiet period.
 * The tests feed it through throttle() and then let the signal spy spin the event loop, since the
 * delivery depends on a timer that fires only there.
 */
#include "kdstringsignaldebouncer.h"

#include <QSignalSpy>
#include <QTest>

class tst_KDStringSignalDebouncer : public QObject
{
    Q_OBJECT
private slots:
    void deliversOnlyTheLastText()
    {
        KDToolBox::KDStringSignalDebouncer debouncer;
        debouncer.setTimeout(50);
        QCOMPARE(debouncer.timeout(), 50);
        QSignalSpy spy(&debouncer, &KDToolBox::KDStringSignalDebouncer::triggered);
        // Without the event loop running, the quiet period cannot pass between these.
        debouncer.throttle(QStringLiteral("s"));
        debouncer.throttle(QStringLiteral("se"));
        debouncer.throttle(QStringLiteral("sea"));
        QCOMPARE(spy.count(), 0);
        // Returns as soon as the signal arrives; the 5000 ms are only a ceiling for slow machines.
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("sea"));

        // A second burst gives a second delivery, also of an empty text.
        debouncer.throttle(QStringLiteral("x"));
        // An empty text replaces "x" like any other text and is not skipped.
        debouncer.throttle(QString());
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toString(), QString());
    }

    void eachThrottleRestartsTheQuietPeriod()
    {
        KDToolBox::KDStringSignalDebouncer debouncer;
        // Ten ticks of 10 ms take about 100 ms, so the 1000 ms leave a wide margin before a
        // delayed tick could let the quiet period pass.
        debouncer.setTimeout(1000);
        QSignalSpy spy(&debouncer, &KDToolBox::KDStringSignalDebouncer::triggered);
        // A source that keeps typing faster than the time-out: nothing is delivered until it stops.
        QTimer typist;
        int typed = 0;
        typist.setInterval(10);
        connect(&typist, &QTimer::timeout, &debouncer, [&] {
            debouncer.throttle(QString::number(++typed));
            if (typed == 10)
                typist.stop();
        });
        typist.start();
        QVERIFY(spy.wait(10000));
        QCOMPARE(typed, 10);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("10"));
    }

    void connectsAsASlot()
    {
        KDToolBox::KDStringSignalDebouncer source;
        // The child is declared after its parent, so it is destroyed first and leaves the parent's
        // list. In the other order the parent would delete an object on the stack.
        KDToolBox::KDStringSignalDebouncer debouncer(&source);
        QCOMPARE(debouncer.parent(), &source);
        debouncer.setTimeout(10);
        // A zero time-out fires on the next pass of the event loop, which then starts the second
        // debouncer's 10 ms.
        source.setTimeout(0);
        connect(&source, &KDToolBox::KDStringSignalDebouncer::triggered, &debouncer,
                &KDToolBox::KDStringSignalDebouncer::throttle);
        QSignalSpy spy(&debouncer, &KDToolBox::KDStringSignalDebouncer::triggered);
        source.throttle(QStringLiteral("chained"));
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.at(0).at(0).toString(), QStringLiteral("chained"));
    }
};

QTEST_GUILESS_MAIN(tst_KDStringSignalDebouncer)
#include "tst_kdstringsignaldebouncer.moc"
