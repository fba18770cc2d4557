/*
 * Builds the page in its constructor and translates a Preset into slider positions.
 * customSliders() and sliderValues() are two parallel lists matched purely by position, and
 * setValues() walks them together. The grid of custom sliders follows the same order, so a change
 * to one list has to be made in the other and also moves the controls on screen.
 */
#include "zimbrel3dflowconfigwidget.h"

#include "zimbrelspinsliderwidget.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {
ZimbrelSpinSliderWidget *newSlider(QWidget *parent, const QString &text, int low, int high)
{
    auto *slider = new ZimbrelSpinSliderWidget(parent);
    slider->setText(text);
    slider->setRange(low, high, 1);
    return slider;
}

// The row and its label start without a parent; adding the row to a layout that belongs to a
// widget gives both an owner, so the result must not be left unused.
QHBoxLayout *presetRow(QRadioButton *radio, const QString &picture)
{
    auto *row = new QHBoxLayout;
    row->addWidget(radio);
    row->addStretch();
    auto *label = new QLabel;
    label->setPixmap(QPixmap(picture));
    row->addWidget(label);
    return row;
}
} // namespace

Zimbrel3DFlowConfigWidget::Zimbrel3DFlowConfigWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *looks = new QHBoxLayout;
    auto *presetsGroup = new QGroupBox(tr("Presets:"));
    auto *presets = new QVBoxLayout(presetsGroup);
    // The radio buttons all end up as children of presetsGroup, and Qt keeps sibling radio buttons
    // exclusive, so no button group is needed.
    radioClassic = new QRadioButton(tr("Classic look"));
    radioStripe = new QRadioButton(tr("Stripe look"));
    radioOverlapped = new QRadioButton(tr("Overlapped Stripe look"));
    radioModern = new QRadioButton(tr("Modern look"));
    radioRoulette = new QRadioButton(tr("Roulette look"));
    presets->addLayout(presetRow(radioClassic, QStringLiteral(":/images/flow1.png")));
    presets->addLayout(presetRow(radioStripe, QStringLiteral(":/images/flow2.png")));
    presets->addLayout(presetRow(radioOverlapped, QStringLiteral(":/images/flow3.png")));
    presets->addLayout(presetRow(radioModern, QStringLiteral(":/images/flow4.png")));
    presets->addLayout(presetRow(radioRoulette, QStringLiteral(":/images/flow5.png")));
    showAdvancedButton = new QPushButton(tr("Show advanced settings"));
    // Without this the button would not hold a state, and toggled would not fire on a click.
    showAdvancedButton->setCheckable(true);
    presets->addWidget(showAdvancedButton);
    connect(showAdvancedButton, &QPushButton::toggled, this, &Zimbrel3DFlowConfigWidget::avancedOptionToogled);

    customGroup = new QGroupBox(tr("Custom:"));
    auto *customLayout = new QVBoxLayout(customGroup);
    auto *grid = new QGridLayout;
    grid->setContentsMargins(0, 0, 0, 0);
    // Sliders hold whole numbers, so the distances and the vertical position are in hundredths: a
    // cfY of -0.2 shows as -20. Angles, zoom, visibility and light use the preset's own units.
    xRotationSlider = newSlider(customGroup, tr("View angle"), 0, 90);
    yPositionSlider = newSlider(customGroup, tr("Position"), -100, 100);
    coverDistanceSlider = newSlider(customGroup, tr("Cover gap"), 0, 150);
    centralDistanceSlider = newSlider(customGroup, tr("Central gap"), 0, 150);
    zoomLevelSlider = newSlider(customGroup, tr("Zoom"), -20, 0);
    yCoverOffsetSlider = newSlider(customGroup, tr("Y offset"), -50, 50);
    zCoverOffsetSlider = newSlider(customGroup, tr("Z offset"), -50, 50);
    // The angle is shown with its sign reversed, so a preset rotation of -40 appears as 40 and
    // fits a range starting at 0.
    coverRotationSlider = newSlider(customGroup, tr("Cover Angle"), 0, 360);
    fadeOutDistSlider = newSlider(customGroup, tr("Visibility"), 0, 10);
    lightStrengthSlider = newSlider(customGroup, tr("Light"), 0, 10);
    maxAngleSlider = newSlider(customGroup, tr("Max angle"), 0, 90);
    const QList<ZimbrelSpinSliderWidget *> sliders = customSliders();
    // Two sliders share a row: index 4 goes to row 2, column 0, and the eleventh, index 10, stands
    // alone in row 5.
    for (int i = 0; i < sliders.size(); ++i)
        grid->addWidget(sliders[i], i / 2, i % 2);
    customLayout->addLayout(grid);
    customLayout->addStretch();
    customLayout->setContentsMargins(0, 0, 0, 0);
    // Hidden to match the button, which starts unchecked; the first toggle then shows the group.
    customGroup->hide();

    looks->addWidget(presetsGroup);
    looks->addWidget(customGroup);
    layout->addLayout(looks);

    auto *performanceGroup = new QGroupBox(tr("Performance:"));
    auto *performance = new QVBoxLayout(performanceGroup);
    auto *levels = new QHBoxLayout;
    performanceSlider = new QSlider(Qt::Horizontal);
    // The range covers the levels that ZimbrelComicFlow3D::windowForPerformance() tells apart,
    // with level 3 loading covers at full size.
    performanceSlider->setRange(0, 3);
    performanceSlider->setSingleStep(1);
    performanceSlider->setPageStep(1);
    performanceSlider->setTickInterval(1);
    performanceSlider->setTickPosition(QSlider::TicksBelow);
    levels->addWidget(new QLabel(tr("Low Performance")));
    levels->addWidget(performanceSlider);
    levels->addWidget(new QLabel(tr("High Performance")));
    performance->addLayout(levels);
    auto *vSync = new QHBoxLayout;
    vSync->addStretch();
    vSyncCheck = new QCheckBox(tr("Use VSync (improve the image quality in fullscreen mode, worse performance)"));
    vSync->addWidget(vSyncCheck);
    performance->addLayout(vSync);
    layout->addWidget(performanceGroup);
}

QList<ZimbrelSpinSliderWidget *> Zimbrel3DFlowConfigWidget::customSliders() const
{
    return {xRotationSlider, yPositionSlider, coverDistanceSlider, centralDistanceSlider, zoomLevelSlider, yCoverOffsetSlider,
            zCoverOffsetSlider, coverRotationSlider, fadeOutDistSlider, lightStrengthSlider, maxAngleSlider};
}

QList<int> Zimbrel3DFlowConfigWidget::sliderValues(const Preset &p)
{
    // Single precision matters because int() cuts off the fraction. Stripe's zDistance of 0.01f is
    // slightly below 0.01; the float product rounds to 1, while a double product would stay just
    // under it and become 0.
    const float hundred = 100.0f;
    // Fractions in the unscaled fields are lost: Roulette's fadeOutDist of 2.5 shows as 2.
    return {int(p.cfRX), int(p.cfY * hundred), int(p.xDistance * hundred), int(p.centerDistance * hundred), int(p.cfZ),
            int(p.yDistance * hundred), int(p.zDistance * hundred), int(p.rotation * -1.0f), int(p.fadeOutDist),
            int(p.lightStrength), int(p.maxAngle)};
}

// Only the custom sliders follow the preset; the radio buttons, the performance level and the
// VSync box keep their state.
void Zimbrel3DFlowConfigWidget::setValues(const Preset &preset)
{
    const QList<int> values = sliderValues(preset);
    const QList<ZimbrelSpinSliderWidget *> sliders = customSliders();
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setValue(values[i]);
}

void Zimbrel3DFlowConfigWidget::avancedOptionToogled(bool show)
{
    // Hiding the group leaves the slider values as they are, so they reappear unchanged.
    customGroup->setVisible(show);
}
