/*
 * Checks a widget that couples a spin box and a slider: both must show the same value, and a
 * change must be reported through valueChanged the right number of times. Fixture shows a widget
 * set to 10 in a range of 10 to 100 and empties its signal spy, so the counts a test reads start
 * at zero. Tests then set the value by code, type into the spin box or drag the slider through
 * synthetic mouse events. Tracking decides whether a drag reports while it moves or once on
 * release.
 */
#include "zimbrelspinsliderwidget.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStyleOptionSlider>
#include <QTest>

namespace {

// Rebuilds the style option from the slider's public getters, because QSlider's own
// initStyleOption is protected, and asks the style where the handle lies. The result follows the
// current position, so it moves during a drag.
QRect handleRect(QSlider *slider)
{
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.upsideDown = false;
    return slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
}

// Drags the slider's handle to the pixel where value would sit, with real mouse events.
void dragSliderTo(QSlider *slider, int value)
{
    const QPoint start = handleRect(slider).center();
    // The handle's left edge can travel the slider's width less the handle, and half a handle more
    // gives its centre. With a span of 180 and a range of 10 to 100, value 20 sits 20 pixels
    // along: (20 - 10) * 180 / 90.
    const int span = slider->width() - handleRect(slider).width();
    const int x = handleRect(slider).width() / 2
        + QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), value, span);
    QTest::mousePress(slider, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 4; ++step) {
        const QPoint at(start.x() + (x - start.x()) * step / 4, start.y());
        QMouseEvent move(QEvent::MouseMove, at, slider->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(slider, &move);
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(x, start.y()));
}

struct Fixture {
    ZimbrelSpinSliderWidget widget;
    // Declared after widget because its initializer connects to it, and members are built in
    // declaration order.
    QSignalSpy spy{&widget, &ZimbrelSpinSliderWidget::valueChanged};

    explicit Fixture(bool tracking)
    {
        widget.setRange(10, 100);
        widget.setValue(10);
        widget.setTracking(tracking);
        widget.setText("Distance");
        widget.resize(400, 40);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        spy.clear();
    }
};

}

class TestZimbrelSpinSliderWidget : public QObject
{
    Q_OBJECT

private slots:
    void setValueEmitsOncePerRealChange_data();
    void setValueEmitsOncePerRealChange();
    void typingIntoTheSpinBoxEmitsOnce_data();
    void typingIntoTheSpinBoxEmitsOnce();
    void sliderDragWithoutTrackingEmitsOnRelease();
    void sliderDragWithTrackingEmitsEveryStep();
    void handChangeAfterManySetValuesEmitsOnce();
    void rangeAndCaption();
};

void TestZimbrelSpinSliderWidget::setValueEmitsOncePerRealChange_data()
{
    QTest::addColumn<bool>("tracking");
    QTest::addRow("tracking") << true;
    QTest::addRow("not tracking") << false;
}

void TestZimbrelSpinSliderWidget::setValueEmitsOncePerRealChange()
{
    QFETCH(bool, tracking);
    Fixture f(tracking);
    f.widget.setValue(42);
    QCOMPARE(f.spy.count(), 1);
    QCOMPARE(f.spy.at(0).at(0).toInt(), 42);
    QCOMPARE(f.widget.slider->value(), 42);
    QCOMPARE(f.widget.getValue(), 42);
    f.widget.setValue(42);
    QCOMPARE(f.spy.count(), 1);
}

void TestZimbrelSpinSliderWidget::typingIntoTheSpinBoxEmitsOnce_data()
{
    setValueEmitsOncePerRealChange_data();
}

void TestZimbrelSpinSliderWidget::typingIntoTheSpinBoxEmitsOnce()
{
    QFETCH(bool, tracking);
    Fixture f(tracking);
    f.widget.spinBox->setFocus();
    // Selected text is replaced by the first key; otherwise the digits would join the 10 already
    // there.
    f.widget.spinBox->selectAll();
    // "1" alone lies below the range, so only "15" is a value.
    QTest::keyClicks(f.widget.spinBox, "15");
    QCOMPARE(f.spy.count(), 1);
    QCOMPARE(f.spy.at(0).at(0).toInt(), 15);
    QCOMPARE(f.widget.slider->value(), 15);
}

void TestZimbrelSpinSliderWidget::sliderDragWithoutTrackingEmitsOnRelease()
{
    Fixture f(false);
    dragSliderTo(f.widget.slider, 20);
    // Rounding between pixels and values depends on the style, so the test asks for a move away
    // from 10 and for agreement, not for exactly 20.
    QVERIFY(f.widget.getValue() > 10);
    QCOMPARE(f.spy.count(), 1);
    QCOMPARE(f.spy.at(0).at(0).toInt(), f.widget.getValue());
    QCOMPARE(f.widget.slider->value(), f.widget.getValue());
}

void TestZimbrelSpinSliderWidget::sliderDragWithTrackingEmitsEveryStep()
{
    Fixture f(true);
    dragSliderTo(f.widget.slider, 60);
    QVERIFY(f.spy.count() >= 2);
    QCOMPARE(f.spy.last().at(0).toInt(), f.widget.getValue());
    // Never twice in a row for the same value.
    for (int i = 1; i < f.spy.count(); ++i)
        QVERIFY(f.spy.at(i).at(0) != f.spy.at(i - 1).at(0));
}

void TestZimbrelSpinSliderWidget::handChangeAfterManySetValuesEmitsOnce()
{
    Fixture f(false);
    for (int i = 0; i < 10; ++i)
        f.widget.setValue(20 + i);
    // Drops the ten reports made while stepping from 20 to 29, so one key press from 29 must give
    // one report, with 30.
    f.spy.clear();
    f.widget.spinBox->setFocus();
    QTest::keyClick(f.widget.spinBox, Qt::Key_Up);
    QCOMPARE(f.spy.count(), 1);
    QCOMPARE(f.spy.at(0).at(0).toInt(), 30);
}

void TestZimbrelSpinSliderWidget::rangeAndCaption()
{
    ZimbrelSpinSliderWidget widget(nullptr, true);
    widget.setRange(-5, 50, 5);
    QCOMPARE(widget.spinBox->minimum(), -5);
    QCOMPARE(widget.slider->maximum(), 50);
    // The third argument of setRange is the step, and it must reach both controls.
    QCOMPARE(widget.slider->singleStep(), 5);
    QCOMPARE(widget.spinBox->singleStep(), 5);
    widget.setText("Rotation");
    QCOMPARE(widget.label->text(), QStringLiteral("Rotation"));
    QCOMPARE(widget.minimumSizeHint(), QSize(270, 25));
}

QTEST_MAIN(TestZimbrelSpinSliderWidget)
#include "tst_zimbrelspinsliderwidget.moc"
