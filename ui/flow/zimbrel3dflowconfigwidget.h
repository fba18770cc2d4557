#ifndef ZIMBREL3DFLOWCONFIGWIDGET_H
#define ZIMBREL3DFLOWCONFIGWIDGET_H

#include "preset.h"

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSlider;
class ZimbrelSpinSliderWidget;

// The cover-flow page of the options dialogs: the five preset looks, the custom values
// behind "Show advanced settings" and the performance level. It only shows and reports;
// ZimbrelOptionsDialog writes the settings. GUI thread only.
class Zimbrel3DFlowConfigWidget : public QWidget
{
    Q_OBJECT
public:
    explicit Zimbrel3DFlowConfigWidget(QWidget *parent = nullptr);

    QRadioButton *radioClassic;
    QRadioButton *radioStripe;
    QRadioButton *radioOverlapped;
    QRadioButton *radioModern;
    QRadioButton *radioRoulette;
    QPushButton *showAdvancedButton;
    QGroupBox *customGroup;

    ZimbrelSpinSliderWidget *xRotationSlider;
    ZimbrelSpinSliderWidget *yPositionSlider;
    ZimbrelSpinSliderWidget *coverDistanceSlider;
    ZimbrelSpinSliderWidget *centralDistanceSlider;
    ZimbrelSpinSliderWidget *zoomLevelSlider;
    ZimbrelSpinSliderWidget *yCoverOffsetSlider;
    ZimbrelSpinSliderWidget *zCoverOffsetSlider;
    ZimbrelSpinSliderWidget *coverRotationSlider;
    ZimbrelSpinSliderWidget *fadeOutDistSlider;
    ZimbrelSpinSliderWidget *lightStrengthSlider;
    ZimbrelSpinSliderWidget *maxAngleSlider;

    QSlider *performanceSlider;
    QCheckBox *vSyncCheck;

    // The eleven custom sliders in the order their keys are saved.
    QList<ZimbrelSpinSliderWidget *> customSliders() const;
    // The slider values a preset stands for, in the same order (products in single
    // precision, truncated towards zero).
    static QList<int> sliderValues(const Preset &preset);

public slots:
    void setValues(const Preset &preset);
    void avancedOptionToogled(bool show);
};

#endif
