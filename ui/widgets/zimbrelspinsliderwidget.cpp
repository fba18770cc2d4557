/*
 * Keeps a spin box and a slider at the same value by connecting each to the other, and emits one
 * signal for both. The loop ends by itself, because setting an unchanged value emits nothing. The
 * tracking flag decides which of three slots reports a change, and each of them reads the value
 * from the spin box.
 */
#include "zimbrelspinsliderwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

ZimbrelSpinSliderWidget::ZimbrelSpinSliderWidget(QWidget *parent, bool stretchSlider)
    : QWidget(parent)
    , label(new QLabel)
    , spinBox(new QSpinBox)
    , slider(new QSlider(Qt::Horizontal))
{
    auto *layout = new QHBoxLayout(this);
    if (stretchSlider) {
        layout->addWidget(label);
        layout->addWidget(spinBox);
        layout->addWidget(slider, 1);
    } else {
        layout->addWidget(label, 1);
        layout->addStretch();
        layout->addWidget(spinBox);
        layout->addWidget(slider);
    }

    connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), slider, &QSlider::setValue);
    // Must stay ahead of the connection to valueWillChange: slots run in connection order, and
    // that slot reads the spin box, which has to hold the new value by then.
    connect(slider, &QSlider::valueChanged, spinBox, &QSpinBox::setValue);
    connect(slider, &QSlider::valueChanged, this, &ZimbrelSpinSliderWidget::valueWillChange);
    connect(spinBox, qOverload<int>(&QSpinBox::valueChanged), this,
            &ZimbrelSpinSliderWidget::valueWillChangeFromSpinBox);
    connect(slider, &QSlider::sliderReleased, this, &ZimbrelSpinSliderWidget::sliderRelease);
}

QSize ZimbrelSpinSliderWidget::minimumSizeHint() const
{
    return {270, 25};
}

void ZimbrelSpinSliderWidget::setRange(int lowValue, int topValue, int step)
{
    // Narrowing the range can move the value and so emit valueChanged: with a value of 80, a new
    // top of 50 gives 50.
    spinBox->setMinimum(lowValue);
    spinBox->setMaximum(topValue);
    spinBox->setSingleStep(step);
    slider->setMinimum(lowValue);
    slider->setMaximum(topValue);
    slider->setSingleStep(step);
}

void ZimbrelSpinSliderWidget::setValue(int value)
{
    // The slider follows through the standing connections, so a real change is announced
    // exactly once, as a hand edit would be.
    spinBox->setValue(value);
}

void ZimbrelSpinSliderWidget::setText(const QString &text)
{
    label->setText(text);
}

int ZimbrelSpinSliderWidget::getValue()
{
    return spinBox->value();
}

void ZimbrelSpinSliderWidget::setTracking(bool b)
{
    // This is the widget's own flag, not QSlider's: the spin box still follows a drag when it is
    // off.
    m_tracking = b;
}

void ZimbrelSpinSliderWidget::valueWillChange(int)
{
    if (m_tracking)
        emit valueChanged(spinBox->value());
}

void ZimbrelSpinSliderWidget::valueWillChangeFromSpinBox(int)
{
    // With tracking off, a drag from 10 to 40 also passes through here at each step; the
    // slider-down test keeps it silent until sliderRelease reports 40.
    if (!m_tracking && !slider->isSliderDown())
        emit valueChanged(spinBox->value());
}

void ZimbrelSpinSliderWidget::sliderRelease()
{
    if (!m_tracking)
        emit valueChanged(spinBox->value());
}
