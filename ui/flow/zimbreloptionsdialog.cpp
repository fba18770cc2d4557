/*
 * Ties the controls of the cover-flow settings widget to a QSettings in both directions. The
 * constructor wires signals to the save slots, which write a change as soon as it happens;
 * restoreOptions reads the stored values back into the controls, and those writes fire the same
 * save slots again. Picking a preset and moving a single slider share one path: any slider change
 * marks the flow as custom, and setPresetConfig then overwrites that mark with the preset's own
 * type. Until restoreOptions has supplied a settings object the save slots do nothing.
 */
#include "zimbreloptionsdialog.h"

#include "preset.h"
#include "zimbrel3dflowconfigwidget.h"
#include "zimbrelspinsliderwidget.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>

namespace {
// The keys of the eleven custom sliders, in the order saveFlowParameters writes them.
const char *const customKeys[] = {"X_ROTATION", "Y_POSITION", "COVER_DISTANCE", "CENTRAL_DISTANCE", "ZOOM_LEVEL", "Y_COVER_OFFSET",
                                  "Z_COVER_OFFSET", "COVER_ROTATION", "FADE_OUT_DIST", "LIGHT_STRENGTH", "MAX_ANGLE"};
// The presence of this key also tells restoreOptions whether a flow was ever stored in these
// settings.
constexpr char flowTypeKey[] = "FLOW_TYPE_GL";
constexpr char performanceKey[] = "PERFORMANCE";
constexpr char vSyncKey[] = "V_SYNC";
} // namespace

ZimbrelOptionsDialog::ZimbrelOptionsDialog(QWidget *parent)
    : QDialog(parent)
{
    flowConfig = new Zimbrel3DFlowConfigWidget(this);
    acceptButton = new QPushButton(tr("Save"), this);
    cancelButton = new QPushButton(tr("Cancel"), this);
    // Enter triggers Cancel unless another auto-default button has the focus.
    cancelButton->setDefault(true);

    shortcutsPage = new QWidget(this);
    shortcutsPage->setWindowTitle(tr("Shortcuts"));
    shortcutsLayout = new QVBoxLayout(shortcutsPage);
    // Created without a parent: adding the group to the page's layout, and the label and button to
    // the group's, hands them to those widgets, which then delete them.
    auto *shortcutsGroup = new QGroupBox(tr("Keyboard shortcuts"));
    auto *groupLayout = new QHBoxLayout(shortcutsGroup);
    auto *text = new QLabel(tr("Customize the keyboard shortcuts used by the application."));
    text->setWordWrap(true);
    auto *editButton = new QPushButton(tr("Edit shortcuts"));
    groupLayout->addWidget(text, 1);
    groupLayout->addWidget(editButton);
    shortcutsLayout->addWidget(shortcutsGroup);
    shortcutsLayout->addStretch();

    connect(editButton, &QPushButton::clicked, this, &ZimbrelOptionsDialog::editShortcuts);
    connect(acceptButton, &QPushButton::clicked, this, &ZimbrelOptionsDialog::saveOptions);
    connect(cancelButton, &QPushButton::clicked, this, [this] {
        restoreOptions();
        close();
    });

    const QList<std::pair<QRadioButton *, void (ZimbrelOptionsDialog::*)()>> presets = {
        {flowConfig->radioClassic, &ZimbrelOptionsDialog::setClassicConfig},
        {flowConfig->radioStripe, &ZimbrelOptionsDialog::setStripeConfig},
        {flowConfig->radioOverlapped, &ZimbrelOptionsDialog::setOverlappedStripeConfig},
        {flowConfig->radioModern, &ZimbrelOptionsDialog::setModernConfig},
        {flowConfig->radioRoulette, &ZimbrelOptionsDialog::setRouletteConfig},
    };
    // toggled fires when a button goes off as well as on, and the slots drop its bool, so a setter
    // also runs for the button being left. Qt calls slots in connection order, so the settings are
    // written before optionsChanged reaches its listeners.
    for (const auto &[radio, slot] : presets) {
        connect(radio, &QRadioButton::toggled, this, slot);
        connect(radio, &QRadioButton::toggled, this, &ZimbrelOptionsDialog::optionsChanged);
    }

    // Paired with customSliders() by position, so both lists and customKeys must keep one order:
    // slider 2 calls saveCoverDistance, which writes customKeys[2], "COVER_DISTANCE". The member
    // pointers dispatch virtually, so an override in a derived dialog is the one that runs.
    const QList<void (ZimbrelOptionsDialog::*)(int)> saves = {
        &ZimbrelOptionsDialog::saveXRotation,     &ZimbrelOptionsDialog::saveYPosition,     &ZimbrelOptionsDialog::saveCoverDistance,
        &ZimbrelOptionsDialog::saveCentralDistance, &ZimbrelOptionsDialog::saveZoomLevel,   &ZimbrelOptionsDialog::saveYCoverOffset,
        &ZimbrelOptionsDialog::saveZCoverOffset,  &ZimbrelOptionsDialog::saveCoverRotation, &ZimbrelOptionsDialog::saveFadeOutDist,
        &ZimbrelOptionsDialog::saveLightStrength, &ZimbrelOptionsDialog::saveMaxAngle,
    };
    const QList<ZimbrelSpinSliderWidget *> sliders = flowConfig->customSliders();
    for (int i = 0; i < sliders.size(); ++i) {
        connect(sliders[i], &ZimbrelSpinSliderWidget::valueChanged, this, saves[i]);
        connect(sliders[i], &ZimbrelSpinSliderWidget::valueChanged, this, &ZimbrelOptionsDialog::optionsChanged);
    }
    connect(flowConfig->performanceSlider, &QSlider::valueChanged, this, &ZimbrelOptionsDialog::savePerformance);
    connect(flowConfig->performanceSlider, &QSlider::valueChanged, this, &ZimbrelOptionsDialog::optionsChanged);
    connect(flowConfig->vSyncCheck, &QCheckBox::stateChanged, this, &ZimbrelOptionsDialog::saveUseVSync);
}

void ZimbrelOptionsDialog::restoreOptions()
{
    restoreOptions(settings);
}

void ZimbrelOptionsDialog::restoreOptions(QSettings *newSettings)
{
    // Stored before the null test, so passing null detaches the dialog and turns the later saves
    // into no-ops.
    settings = newSettings;
    if (!settings)
        return;
    if (settings->contains(flowTypeKey)) {
        // The stored number is a Qt::CheckState, as saveUseVSync receives it: 2 is on, while 0, 1
        // or a missing key is off.
        flowConfig->vSyncCheck->setChecked(settings->contains(vSyncKey) && settings->value(vSyncKey).toInt() == Qt::Checked);
        flowConfig->performanceSlider->setValue(settings->value(performanceKey).toInt());
        // Each preset setter is called directly because setChecked emits nothing when the radio
        // button is already on. If it does change, the setter runs a second time with the same
        // result.
        switch (settings->value(flowTypeKey).toInt()) {
        case Zimbrel::Stripe:
            setStripeConfig();
            flowConfig->radioStripe->setChecked(true);
            break;
        case Zimbrel::OverlappedStripe:
            setOverlappedStripeConfig();
            flowConfig->radioOverlapped->setChecked(true);
            break;
        case Zimbrel::Modern:
            setModernConfig();
            flowConfig->radioModern->setChecked(true);
            break;
        case Zimbrel::Roulette:
            setRouletteConfig();
            flowConfig->radioRoulette->setChecked(true);
            break;
        case Zimbrel::CustomFlow:
            loadConfig();
            break;
        // Takes Classic itself and any number that matches no known flow type.
        default:
            setClassicConfig();
            flowConfig->radioClassic->setChecked(true);
            break;
        }
    } else {
        // Nothing stored yet: start with Classic and medium performance. setClassicConfig writes
        // the flow type, so the next restore takes the branch above.
        setClassicConfig();
        flowConfig->radioClassic->setChecked(true);
        flowConfig->performanceSlider->setValue(1);
    }
}

// Has nothing left to write, because the save slots stored the values as they changed; it only
// announces them and closes.
void ZimbrelOptionsDialog::saveOptions()
{
    emit optionsChanged();
    close();
}

void ZimbrelOptionsDialog::savePerformance(int value)
{
    if (settings)
        settings->setValue(performanceKey, value);
}

void ZimbrelOptionsDialog::saveUseVSync(int b)
{
    if (settings)
        settings->setValue(vSyncKey, b);
}

// One moved slider is enough to make the flow custom: saveZoomLevel(30) stores the custom type
// under FLOW_TYPE_GL and 30 under ZOOM_LEVEL. The other ten keys keep what they had.
void ZimbrelOptionsDialog::saveCustom(const char *key, int value)
{
    if (!settings)
        return;
    settings->setValue(flowTypeKey, int(Zimbrel::CustomFlow));
    settings->setValue(key, value);
}

void ZimbrelOptionsDialog::saveXRotation(int value)
{
    saveCustom(customKeys[0], value);
}

void ZimbrelOptionsDialog::saveYPosition(int value)
{
    saveCustom(customKeys[1], value);
}

void ZimbrelOptionsDialog::saveCoverDistance(int value)
{
    saveCustom(customKeys[2], value);
}

void ZimbrelOptionsDialog::saveCentralDistance(int value)
{
    saveCustom(customKeys[3], value);
}

void ZimbrelOptionsDialog::saveZoomLevel(int value)
{
    saveCustom(customKeys[4], value);
}

void ZimbrelOptionsDialog::saveYCoverOffset(int value)
{
    saveCustom(customKeys[5], value);
}

void ZimbrelOptionsDialog::saveZCoverOffset(int value)
{
    saveCustom(customKeys[6], value);
}

void ZimbrelOptionsDialog::saveCoverRotation(int value)
{
    saveCustom(customKeys[7], value);
}

void ZimbrelOptionsDialog::saveFadeOutDist(int value)
{
    saveCustom(customKeys[8], value);
}

void ZimbrelOptionsDialog::saveLightStrength(int value)
{
    saveCustom(customKeys[9], value);
}

void ZimbrelOptionsDialog::saveMaxAngle(int value)
{
    saveCustom(customKeys[10], value);
}

// Setting slider i can write back only key i and the custom type, so the keys still to be read are
// not disturbed. A missing key reads as 0.
void ZimbrelOptionsDialog::loadConfig()
{
    if (!settings)
        return;
    const QList<ZimbrelSpinSliderWidget *> sliders = flowConfig->customSliders();
    for (int i = 0; i < sliders.size(); ++i)
        sliders[i]->setValue(settings->value(customKeys[i]).toInt());
}

// The sliders must take the preset first, since saveFlowParameters reads its numbers from them.
// Without settings the sliders still move, but nothing is stored.
void ZimbrelOptionsDialog::setPresetConfig(int flowType)
{
    flowConfig->setValues(presetForFlowType(flowType));
    saveFlowParameters();
    // Last: moving the sliders above wrote the custom type.
    if (settings)
        settings->setValue(flowTypeKey, flowType);
}

void ZimbrelOptionsDialog::setClassicConfig()
{
    setPresetConfig(Zimbrel::Classic);
}

void ZimbrelOptionsDialog::setStripeConfig()
{
    setPresetConfig(Zimbrel::Stripe);
}

void ZimbrelOptionsDialog::setOverlappedStripeConfig()
{
    setPresetConfig(Zimbrel::OverlappedStripe);
}

void ZimbrelOptionsDialog::setModernConfig()
{
    setPresetConfig(Zimbrel::Modern);
}

void ZimbrelOptionsDialog::setRouletteConfig()
{
    setPresetConfig(Zimbrel::Roulette);
}

// Writes every slider, moved or not, so the stored set is complete even where a preset left a
// slider at its old value. customSliders() must not return more than the eleven entries of
// customKeys.
void ZimbrelOptionsDialog::saveFlowParameters()
{
    if (!settings)
        return;
    const QList<ZimbrelSpinSliderWidget *> sliders = flowConfig->customSliders();
    for (int i = 0; i < sliders.size(); ++i)
        settings->setValue(customKeys[i], sliders[i]->getValue());
}
