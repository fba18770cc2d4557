/*
 * Checks a zoom popup and the action that wraps it, by driving the child widgets the popup
 * exposes. A typical test builds a fresh popup at 100, attaches a spy to zoomRatioChanged, changes
 * the value by one route (slider action, direct set, mouse, updateZoomRatio or reset button) and
 * then compares slider, label and signal. The spy is attached after any preparing change, so its
 * count covers just the steps under test. The drag and focus tests first wait for a real window,
 * because geometry and focus depend on one.
 */
#include "zimbrelslider.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QVBoxLayout>

// The zoom popup: its range, its label and the one signal it sends for every change.
class TestZimbrelSlider : public QObject
{
    Q_OBJECT

private slots:
    void startsAtHundredWithItsLayout();
    void valuesStayInRange_data();
    void valuesStayInRange();
    void mouseDragStopsAtTheEnds();
    void updateZoomRatioToTheSameValueIsSilent();
    void updateZoomRatioMovesLabelAndAnnouncesOnce();
    void resetFromTwoHundredFifty();
    void paintsBlack();
    void losingFocusHides();
    void actionForwardsBothWays();
};

void TestZimbrelSlider::startsAtHundredWithItsLayout()
{
    ZimbrelSlider slider;
    QCOMPARE(slider.slider()->minimum(), 30);
    QCOMPARE(slider.slider()->maximum(), 500);
    QCOMPARE(slider.slider()->pageStep(), 5);
    QCOMPARE(slider.slider()->value(), 100);
    QCOMPARE(slider.slider()->orientation(), Qt::Horizontal);
    QCOMPARE(slider.percentageLabel()->text(), QStringLiteral("100%"));
    QCOMPARE(slider.resetButton()->text(), QStringLiteral("Reset"));
    // The width follows the button's size hint, so the expected size adapts to the font and style
    // in use. Just the extra 270 and the height of 45 are fixed.
    QCOMPARE(slider.size(), QSize(slider.resetButton()->sizeHint().width() + 270, 45));
    QCOMPARE(slider.minimumSize(), slider.maximumSize());
    // Only the popup itself takes the focus, so that a click elsewhere closes it.
    QCOMPARE(slider.focusPolicy(), Qt::StrongFocus);
    QCOMPARE(slider.slider()->focusPolicy(), Qt::NoFocus);
    QCOMPARE(slider.resetButton()->focusPolicy(), Qt::NoFocus);
}

void TestZimbrelSlider::valuesStayInRange_data()
{
    QTest::addColumn<int>("action"); // a QAbstractSlider::SliderAction, or -1 to set the value directly
    // Used by the rows with action -1; the action rows pass 0 and ignore it.
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected");

    QTest::addRow("dragged to the start") << int(QAbstractSlider::SliderToMinimum) << 0 << 30;
    QTest::addRow("dragged to the end") << int(QAbstractSlider::SliderToMaximum) << 0 << 500;
    // One page step of 5 down from the starting 100 gives 95.
    QTest::addRow("page down") << int(QAbstractSlider::SliderPageStepSub) << 0 << 95;
    QTest::addRow("below the range") << -1 << 10 << 30;
    QTest::addRow("negative") << -1 << -400 << 30;
    QTest::addRow("above the range") << -1 << 501 << 500;
    QTest::addRow("far above") << -1 << 100000 << 500;
    QTest::addRow("inside") << -1 << 275 << 275;
}

void TestZimbrelSlider::valuesStayInRange()
{
    QFETCH(int, action);
    QFETCH(int, value);
    QFETCH(int, expected);

    ZimbrelSlider slider;
    QSignalSpy spy(&slider, &ZimbrelSlider::zoomRatioChanged);
    // triggerAction takes the path of user input through the slider's position, while setValue
    // writes the value directly. The limits have to hold on both.
    if (action >= 0)
        slider.slider()->triggerAction(QAbstractSlider::SliderAction(action));
    else
        slider.slider()->setValue(value);
    QCOMPARE(slider.slider()->value(), expected);
    QCOMPARE(slider.percentageLabel()->text(), QStringLiteral("%1%").arg(expected));
    // Each row ends away from 100, so one change is due. A row expecting 100 would fail here,
    // since QSlider reports no change for an equal value.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), expected);
}

void TestZimbrelSlider::mouseDragStopsAtTheEnds()
{
    ZimbrelSlider popup;
    popup.show();
    // The slider's width and height are read below, so the layout must have settled first.
    QVERIFY(QTest::qWaitForWindowExposed(&popup));
    QSlider *slider = popup.slider();
    QSignalSpy spy(&popup, &ZimbrelSlider::zoomRatioChanged);
    const int handle = slider->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider);
    const int y = slider->height() / 2;
    // Finds the middle of the handle for the current value. The handle's left edge travels over
    // the slider's width less the handle's length, and half a handle is added: handle / 2 at value
    // 30, width - handle / 2 at 500. A press beside the handle might page or jump instead of
    // starting a drag. It is worked out at each call, so the second press finds the handle at its
    // new place.
    const auto handleAt = [&] {
        return QPoint(QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), slider->value(),
                                                      slider->width() - handle) + handle / 2, y);
    };

    // Dragged far past either end, the handle stops at 30 and at 500.
    QTest::mousePress(slider, Qt::LeftButton, {}, handleAt());
    QTest::mouseMove(slider, QPoint(-300, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(-300, y));
    QCOMPARE(slider->value(), 30);
    QCOMPARE(popup.percentageLabel()->text(), QStringLiteral("30%"));
    QVERIFY(!spy.isEmpty());
    // How many signals a drag sends depends on the moves, so the last one is checked rather than
    // the count.
    QCOMPARE(spy.last().at(0).toInt(), 30);

    QTest::mousePress(slider, Qt::LeftButton, {}, handleAt());
    QTest::mouseMove(slider, QPoint(slider->width() + 300, y));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() + 300, y));
    QCOMPARE(slider->value(), 500);
    QCOMPARE(popup.percentageLabel()->text(), QStringLiteral("500%"));
    QCOMPARE(spy.last().at(0).toInt(), 500);
    // Values passed on during the drags must keep to the range too, not just the final ones.
    for (const QList<QVariant> &args : std::as_const(spy))
        QVERIFY(args.at(0).toInt() >= 30 && args.at(0).toInt() <= 500);
}

void TestZimbrelSlider::updateZoomRatioToTheSameValueIsSilent()
{
    ZimbrelSlider slider;
    QSignalSpy spy(&slider, &ZimbrelSlider::zoomRatioChanged);
    slider.updateZoomRatio(100);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(slider.slider()->value(), 100);
    QCOMPARE(slider.percentageLabel()->text(), QStringLiteral("100%"));
}

void TestZimbrelSlider::updateZoomRatioMovesLabelAndAnnouncesOnce()
{
    ZimbrelSlider slider;
    QSignalSpy spy(&slider, &ZimbrelSlider::zoomRatioChanged);
    slider.updateZoomRatio(180);
    QCOMPARE(slider.slider()->value(), 180);
    QCOMPARE(slider.percentageLabel()->text(), QStringLiteral("180%"));
    // A count of one shows that the call and the slider's own change do not both announce the new
    // value.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 180);
}

void TestZimbrelSlider::resetFromTwoHundredFifty()
{
    ZimbrelSlider slider;
    slider.updateZoomRatio(250);
    // Attached after the move to 250, so that change is not counted.
    QSignalSpy spy(&slider, &ZimbrelSlider::zoomRatioChanged);
    slider.show();
    QTest::mouseClick(slider.resetButton(), Qt::LeftButton);
    QCOMPARE(slider.slider()->value(), 100);
    QCOMPARE(slider.percentageLabel()->text(), QStringLiteral("100%"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toInt(), 100);

    // A second reset at 100 has nothing to announce.
    QTest::mouseClick(slider.resetButton(), Qt::LeftButton);
    QCOMPARE(spy.count(), 1);
}

void TestZimbrelSlider::paintsBlack()
{
    ZimbrelSlider slider;
    const QImage image = slider.grab().toImage();
    // The grabbed image is in device pixels: at a ratio of 2 the height of 45 becomes 90.
    QCOMPARE(image.size(), slider.size() * slider.devicePixelRatioF());
    // The margins hold no child, so only the popup's own fill shows there.
    for (const QPoint &point : {QPoint(2, 2), QPoint(image.width() - 3, 2), QPoint(2, image.height() - 3),
                                QPoint(image.width() - 3, image.height() - 3)})
        QCOMPARE(image.pixelColor(point), QColor(Qt::black));
}

void TestZimbrelSlider::losingFocusHides()
{
    // The popup and the line edit share one active window, so focus can pass from one to the
    // other. Without an active window hasFocus() would stay false.
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *other = new QLineEdit(&window);
    layout->addWidget(other);
    auto *slider = new ZimbrelSlider(&window);
    window.resize(600, 200);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    slider->move(250, 40);
    slider->show();
    slider->setFocus();
    QTRY_VERIFY(slider->hasFocus());
    QVERIFY(slider->isVisible());

    other->setFocus();
    QTRY_VERIFY(!slider->isVisible());
    QVERIFY(other->hasFocus());
}

void TestZimbrelSlider::actionForwardsBothWays()
{
    // Turns null when the widget is destroyed, which lets the check after the inner block see
    // whether the action deleted it.
    QPointer<ZimbrelSlider> widget;
    {
        ZimbrelSliderAction action;
        widget = action.zoomSlider();
        QVERIFY(widget);
        QCOMPARE(action.defaultWidget(), widget.data());
        // With no parent to delete the widget, its lifetime rests on the action.
        QCOMPARE(widget->parent(), nullptr);

        QSignalSpy spy(&action, &ZimbrelSliderAction::zoomRatioChanged);
        widget->slider()->triggerAction(QAbstractSlider::SliderToMaximum);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toInt(), 500);

        // The slider is already at 500, so the count stays at 1.
        action.updateZoomRatio(500);
        QCOMPARE(spy.count(), 1);
        action.updateZoomRatio(42);
        QCOMPARE(widget->slider()->value(), 42);
        QCOMPARE(widget->percentageLabel()->text(), QStringLiteral("42%"));
        QCOMPARE(spy.count(), 2);

        // The label follows without moving the slider.
        action.updateText(77);
        QCOMPARE(widget->percentageLabel()->text(), QStringLiteral("77%"));
        QCOMPARE(widget->slider()->value(), 42);
        // updateText announces as well: the third signal carries 77 while the slider stays at 42,
        // so label and slider can differ after it.
        QCOMPARE(spy.count(), 3);
        QCOMPARE(spy.at(2).at(0).toInt(), 77);
    }
    // The action owns the slider it made.
    QVERIFY(widget.isNull());
}

QTEST_MAIN(TestZimbrelSlider)
#include "tst_zimbrelslider.moc"
