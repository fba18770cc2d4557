#ifndef OPTIONSDIALOG_H
#define OPTIONSDIALOG_H

#include "themable.h"
#include "zimbreloptionsdialog.h"

#include <QColor>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class ZimbrelSettingsWidget;
class ZimbrelSpinSliderWidget;

// The viewer's modal options dialog over Zimbrel.ini. Image levels, scaling, enlargement
// and covers as single pages are written as they change and announced at once; the
// background colour's Clear removes the key at once; the rest is written on Save. Owned by
// the main window; GUI thread only. Choosers go through replaceable askers so that no
// modal chooser has to block.
class OptionsDialog : public ZimbrelOptionsDialog, protected Themable
{
    Q_OBJECT
public:
    explicit OptionsDialog(QWidget *parent = nullptr);
    using ZimbrelOptionsDialog::restoreOptions;

    // Returns an invalid colour when cancelled.
    std::function<QColor(const QColor &initial, QWidget *parent)> askColor;
    // Returns an empty path when cancelled.
    std::function<QString()> askFolder;

    QLineEdit *pathEdit;
    QPushButton *pathFindButton;
    QComboBox *languageCombo;
    QCheckBox *showTimeInInformationLabel;
    QCheckBox *magGlassCircularCheck;
    QCheckBox *magGlassRingCheck;
    QCheckBox *magGlassEdgeEaseCheck;
    QCheckBox *disableScrollAnimations;
    QCheckBox *doNotTurnPageOnScroll;
    QCheckBox *useSingleScrollStepToTurnPage;
    QRadioButton *mouseModeButtons[3];
    QSlider *goToFlowSizeSlider;
    QCheckBox *quickNavi;
    QCheckBox *disableShowOnMouseOver;
    ZimbrelSpinSliderWidget *brightnessS;
    ZimbrelSpinSliderWidget *contrastS;
    ZimbrelSpinSliderWidget *gammaS;
    QPushButton *resetButton;
    QCheckBox *fitToWidthRatio;
    QCheckBox *coverSPCheckBox;
    QComboBox *scalingMethodCombo;
    QLabel *backgroundColor;
    QPushButton *selectBackgroundColorButton;
    QPushButton *clearBackgroundColorButton;
    QRadioButton *escapeQuits;
    QRadioButton *escapeCancelsMode;
    ZimbrelSettingsWidget *sections;
    QWidget *appearancePage; // the shared AppearanceTabWidget

    QColor currentBackgroundColor() const { return m_currentColor; }
    bool followsTheme() const { return m_followsTheme; }

signals:
    void changedOptions();
    void changedImageOptions();
    void changedFilters(int brightness, int contrast, int gamma);

public slots:
    void restoreOptions(QSettings *settings) override;
    void saveOptions() override;
    void findFolder();
    void showColorDialog();
    void updateColor(const QColor &color);
    void brightnessChanged(int value);
    void contrastChanged(int value);
    void gammaChanged(int value);
    void resetImageConfig();
    void show();
    void setFilters(int brightness, int contrast, int gamma);
    void clearBackgroundColor();

protected:
    void restyle(const Theme &theme) override;

private:
    // The handle Zimbrel::Configuration writes through; the dialog's own when it has none.
    QSettings *configurationSettings() const;
    void writeLevel(const char *key, int value);
    void announceFilters();

    QColor m_currentColor;
    bool m_followsTheme = true;
};

#endif
