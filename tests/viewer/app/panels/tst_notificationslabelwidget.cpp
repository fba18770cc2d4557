#include "notificationslabelwidget.h"

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTest>

// An 800 x 600 view on screen with its notification hidden, as the page view keeps it.
struct ShownView
{
    ShownView()
    {
        parent.resize(800, 600);
        parent.show();
        label.hide();
    }
    QWidget parent;
    NotificationsLabelWidget label{&parent};
};

// The fading message in the page view's centre: where it sits, how long it stays, how it looks.
class TestNotificationsLabelWidget : public QObject
{
    Q_OBJECT

private slots:
    void buildsVisibleAtFullOpacity();
    void centresInItsParent_data();
    void centresInItsParent();
    void withoutParentStaysPut();
    void flashFadesThenHides();
    void secondFlashRestartsTheFade();
    void setTextWhileShownKeepsTheFade();
    void paintsRoundedBlackBoxWithWhiteText();
};

void TestNotificationsLabelWidget::buildsVisibleAtFullOpacity()
{
    QWidget parent;
    parent.resize(800, 600);
    NotificationsLabelWidget label(&parent);
    QCOMPARE(label.size(), QSize(200, 120));
    QCOMPARE(label.minimumSize(), label.maximumSize());
    QCOMPARE(label.textLabel()->alignment(), Qt::AlignCenter);
    QCOMPARE(label.textLabel()->size(), QSize(200, 120));
    QCOMPARE(label.graphicsEffect(), label.opacityEffect());
    QCOMPARE(label.opacityEffect()->opacity(), 1.0);
    QCOMPARE(label.fadeAnimation()->duration(), 500);
    QCOMPARE(label.fadeAnimation()->easingCurve().type(), QEasingCurve::InExpo);
    QCOMPARE(label.fadeAnimation()->state(), QAbstractAnimation::Stopped);
    // The page view hides it; the constructor leaves that to its owner.
    QVERIFY(!label.isHidden());
    QCOMPARE(label.pos(), QPoint(300, 240));
}

void TestNotificationsLabelWidget::centresInItsParent_data()
{
    QTest::addColumn<QSize>("parentSize");
    QTest::addColumn<QPoint>("expected");

    QTest::addRow("800x600") << QSize(800, 600) << QPoint(300, 240);
    QTest::addRow("odd sizes round down") << QSize(801, 599) << QPoint(300, 239);
    QTest::addRow("exactly its size") << QSize(200, 120) << QPoint(0, 0);
    QTest::addRow("smaller than itself") << QSize(100, 60) << QPoint(-50, -30);
}

void TestNotificationsLabelWidget::centresInItsParent()
{
    QFETCH(QSize, parentSize);
    QFETCH(QPoint, expected);

    QWidget parent;
    NotificationsLabelWidget label(&parent);
    parent.resize(parentSize);
    label.updatePosition();
    QCOMPARE(label.pos(), expected);

    // A flash places it afresh after the parent changed size.
    parent.resize(1000, 1000);
    label.flash();
    QCOMPARE(label.pos(), QPoint(400, 440));
}

void TestNotificationsLabelWidget::withoutParentStaysPut()
{
    NotificationsLabelWidget label;
    label.move(17, 23);
    label.updatePosition();
    QCOMPARE(label.pos(), QPoint(17, 23));
    label.flash();
    QCOMPARE(label.pos(), QPoint(17, 23));
    label.fadeAnimation()->stop();
}

void TestNotificationsLabelWidget::flashFadesThenHides()
{
    ShownView view;
    NotificationsLabelWidget &label = view.label;
    QElapsedTimer clock;
    clock.start();
    label.flash();
    QVERIFY(label.isVisible());
    QCOMPARE(label.fadeAnimation()->state(), QAbstractAnimation::Running);
    QVERIFY(label.opacityEffect()->opacity() > 0.99);

    QTRY_VERIFY_WITH_TIMEOUT(!label.isVisible(), 5000);
    QVERIFY(clock.elapsed() >= 490);
    QCOMPARE(label.opacityEffect()->opacity(), 0.0);

    // The next flash shows it at full strength again.
    label.flash();
    QVERIFY(label.isVisible());
    QVERIFY(label.opacityEffect()->opacity() > 0.99);
    label.fadeAnimation()->stop();
}

void TestNotificationsLabelWidget::secondFlashRestartsTheFade()
{
    ShownView view;
    NotificationsLabelWidget &label = view.label;
    QAbstractAnimation *fade = label.fadeAnimation();
    const int duration = fade->totalDuration();
    QElapsedTimer clock;
    clock.start();
    label.flash();
    // Halfway through the first fade by the animation's own clock, which is what the fade
    // follows, however late this thread gets to look. InExpo keeps it nearly opaque so far.
    QTRY_VERIFY(fade->currentTime() >= duration / 2 || fade->state() != QAbstractAnimation::Running);
    QVERIFY(label.isVisible());
    const int firstRunTime = fade->currentTime();

    label.flash();
    QVERIFY(label.isVisible());
    QCOMPARE(fade->state(), QAbstractAnimation::Running);
    QVERIFY(fade->currentTime() < firstRunTime);
    QVERIFY(label.opacityEffect()->opacity() > 0.99);

    // Past the moment the first fade would have ended, the second one is still running.
    QTRY_VERIFY(fade->currentTime() > duration - firstRunTime || fade->state() != QAbstractAnimation::Running);
    QVERIFY(label.isVisible());
    QCOMPARE(fade->state(), QAbstractAnimation::Running);

    QTRY_VERIFY_WITH_TIMEOUT(!label.isVisible(), 5000);
    QVERIFY(clock.elapsed() >= firstRunTime + duration - 10);
}

void TestNotificationsLabelWidget::setTextWhileShownKeepsTheFade()
{
    ShownView view;
    NotificationsLabelWidget &label = view.label;
    label.setText(QStringLiteral("Cover!"));
    label.flash();
    QTest::qWait(200);
    const int runTime = label.fadeAnimation()->currentTime();
    label.setText(QStringLiteral("Last page!"));
    QCOMPARE(label.textLabel()->text(), QStringLiteral("Last page!"));
    QCOMPARE(label.fadeAnimation()->state(), QAbstractAnimation::Running);
    QVERIFY(label.fadeAnimation()->currentTime() >= runTime);
    QTRY_VERIFY_WITH_TIMEOUT(!label.isVisible(), 5000);
}

void TestNotificationsLabelWidget::paintsRoundedBlackBoxWithWhiteText()
{
    QWidget parent;
    parent.resize(800, 600);
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    palette.setColor(QPalette::Window, QColor(200, 30, 30));
    parent.setPalette(palette);
    NotificationsLabelWidget label(&parent);
    label.setText(QStringLiteral("WWWW"));
    parent.show();
    label.flash();
    label.fadeAnimation()->stop(); // hold full opacity for the picture

    const QImage image = parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = parent.devicePixelRatioF();
    const auto at = [&](int x, int y) { return image.pixelColor(int(x * ratio), int(y * ratio)); };
    const QPoint origin = label.pos();

    // Outside the box: the parent's own colour.
    QCOMPARE(at(origin.x() - 2, origin.y() + 60), QColor(200, 30, 30));
    // The very corners are cut off by the rounding, the edges' middles are black.
    QCOMPARE(at(origin.x(), origin.y()), QColor(200, 30, 30));
    QCOMPARE(at(origin.x() + 199, origin.y() + 119), QColor(200, 30, 30));
    QCOMPARE(at(origin.x() + 100, origin.y()), QColor(Qt::black));
    QCOMPARE(at(origin.x(), origin.y() + 60), QColor(Qt::black));
    QCOMPARE(at(origin.x() + 5, origin.y() + 5), QColor(Qt::black));
    QCOMPARE(at(origin.x() + 194, origin.y() + 114), QColor(Qt::black));

    // The text is white, and only near the middle.
    int white = 0;
    int stray = 0;
    for (int y = 0; y < 120; ++y) {
        for (int x = 0; x < 200; ++x) {
            const QColor colour = at(origin.x() + x, origin.y() + y);
            if (colour.red() > 230 && colour.green() > 230 && colour.blue() > 230) {
                ++white;
                if (y < 30 || y > 90)
                    ++stray;
            }
        }
    }
    QVERIFY2(white > 50, qPrintable(QString::number(white)));
    QCOMPARE(stray, 0);
    label.hide();
}

QTEST_MAIN(TestNotificationsLabelWidget)
#include "tst_notificationslabelwidget.moc"
