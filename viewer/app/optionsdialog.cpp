/*
 * Builds the viewer's options dialog from five sections, fills its controls from a settings store
 * and writes them back. Most choices stay in the widgets until saveOptions runs, but the image
 * levels, scaling method, fit and cover options are stored as soon as they change and announced by
 * signals, so the viewer can react while the dialog is open. restoreOptions supplies the settings
 * that later saves depend on. Some keys go to the store held by the shared Configuration when it
 * has one, and to the dialog's own settings otherwise. The background colour is tracked as a
 * current colour plus a flag saying whether it follows the theme.
 */
#include "optionsdialog.h"

#include "appearancetabwidget.h"
#include "themeeditordialog.h"
#include "configuration.h"
#include "thememanager.h"
#include "translations.h"
#include "zimbrel3dflowconfigwidget.h"
#include "zimbrelsettingswidget.h"
#include "zimbrelspinsliderwidget.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>


namespace {
// Adding a widget to the box's layout reparents it to the box, so the parent given at creation is
// temporary. This matters for radio buttons: auto-exclusivity works among siblings, so the buttons
// passed in one call exclude each other but not those of another group.
QGroupBox *group(const QString &title, const QList<QWidget *> &widgets, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(box);
    for (QWidget *widget : widgets)
        layout->addWidget(widget);
    return box;
}

ZimbrelSpinSliderWidget *levelControl(QWidget *parent, int maximum)
{
    auto *control = new ZimbrelSpinSliderWidget(parent, true);
    control->setRange(0, maximum, 1);
    // Every value these controls report leads to a write of the settings file through writeLevel,
    // so how often they report during a drag matters.
    control->setTracking(false);
    return control;
}
} // namespace

OptionsDialog::OptionsDialog(QWidget *parent)
    : ZimbrelOptionsDialog(parent)
{
    // The two pickers are held as callables, so findFolder and showColorDialog work with whatever
    // function is stored here. A replacement must keep the cancel convention: an invalid colour
    // here, an empty string for the folder.
    askColor = [](const QColor &initial, QWidget *owner) { return QColorDialog::getColor(initial, owner, QString()); };
    askFolder = [] {
        return QFileDialog::getExistingDirectory(nullptr, tr("Comics directory"), QStringLiteral("."),
                                                 QFileDialog::ShowDirsOnly);
    };

    // General
    auto *general = new QWidget(this);
    pathEdit = new QLineEdit(general);
    pathFindButton = new QPushButton(general);
    auto *pathBox = new QGroupBox(tr("My comics path"), general);
    auto *pathLayout = new QHBoxLayout(pathBox);
    pathLayout->addWidget(pathEdit);
    pathLayout->addWidget(pathFindButton);

    languageCombo = new QComboBox(general);
    // The first entry carries an empty code. restoreOptions falls back to index 0 and saveOptions
    // turns the empty code into a removed key, so this entry has to stay first.
    languageCombo->addItem(tr("System default"), QString());
    // The code is kept as item data because the visible text combines name and code; lookup and
    // saving use the data.
    for (const auto &[code, name] : availableLanguages(QStringLiteral("zimbrel")))
        languageCombo->addItem(QStringLiteral("%1 (%2)").arg(name, code), code);
    auto *languageBox = new QGroupBox(tr("Language"), general);
    auto *languageLayout = new QHBoxLayout(languageBox);
    languageLayout->addWidget(new QLabel(tr("Application language"), languageBox));
    languageLayout->addWidget(languageCombo);

    showTimeInInformationLabel = new QCheckBox(tr("Show time in current page information label"), general);
    magGlassCircularCheck = new QCheckBox(tr("Circular magnifying glass"), general);
    magGlassRingCheck = new QCheckBox(tr("Draw a ring around the circular magnifying glass"), general);
    magGlassEdgeEaseCheck = new QCheckBox(tr("Ease cursor movement toward the edges"), general);
    disableScrollAnimations = new QCheckBox(tr("Disable scroll animations and smooth scrolling"), general);
    doNotTurnPageOnScroll = new QCheckBox(tr("Do not turn page using scroll"), general);
    useSingleScrollStepToTurnPage = new QCheckBox(tr("Use single scroll step to turn page"), general);
    // A button's position in the array is the number stored under MOUSE_MODE, so reordering them
    // changes the meaning of saved settings.
    mouseModeButtons[0] = new QRadioButton(tr("Only Back/Forward buttons can turn pages"), general);
    mouseModeButtons[1] = new QRadioButton(tr("Use the Left/Right buttons to turn pages."), general);
    mouseModeButtons[2] = new QRadioButton(tr("Click left or right half of the screen to turn pages."), general);
    // toggled fires on a change of state alone, so restoreOptions also sets the ring's enabled
    // state by hand.
    connect(magGlassCircularCheck, &QCheckBox::toggled, magGlassRingCheck, &QWidget::setEnabled);

    auto *generalLayout = new QVBoxLayout(general);
    generalLayout->addWidget(pathBox);
    generalLayout->addWidget(languageBox);
    generalLayout->addWidget(group(tr("Display"), {showTimeInInformationLabel}, general));
    generalLayout->addWidget(
        group(tr("Magnifying glass"), {magGlassCircularCheck, magGlassRingCheck, magGlassEdgeEaseCheck}, general));
    generalLayout->addWidget(group(tr("Scroll behaviour"),
                                   {disableScrollAnimations, doNotTurnPageOnScroll, useSingleScrollStepToTurnPage}, general));
    generalLayout->addWidget(
        group(tr("Mouse mode"), {mouseModeButtons[0], mouseModeButtons[1], mouseModeButtons[2]}, general));
    generalLayout->addStretch();

    // Page Flow
    auto *flowPage = new QWidget(this);
    goToFlowSizeSlider = new QSlider(Qt::Horizontal, flowPage);
    // The slider holds the height of the flow; saveOptions derives the width from it.
    goToFlowSizeSlider->setRange(125, 350);
    goToFlowSizeSlider->setPageStep(5);
    quickNavi = new QCheckBox(tr("Quick Navigation Mode"), flowPage);
    disableShowOnMouseOver = new QCheckBox(tr("Disable mouse over activation"), flowPage);
    // flowConfig, shortcutsPage with its layout, and the accept and cancel buttons are used in
    // this constructor without being created in it, so they must exist before this body runs.
    flowConfig->vSyncCheck->hide();
    auto *flowLayout = new QVBoxLayout(flowPage);
    flowLayout->addWidget(flowConfig);
    flowLayout->addWidget(group(tr("\"Go to flow\" size"), {goToFlowSizeSlider}, flowPage));
    flowLayout->addWidget(quickNavi);
    flowLayout->addWidget(disableShowOnMouseOver);
    flowLayout->addStretch();

    // Image adjustment
    auto *imagePage = new QWidget(this);
    // Brightness runs from 0 to 100 and resets to 0, while contrast and gamma run from 0 to 250
    // and reset to 100.
    brightnessS = levelControl(this, 100);
    contrastS = levelControl(this, 250);
    gammaS = levelControl(this, 250);
    resetButton = new QPushButton(tr("Reset"), imagePage);
    auto *levelsBox = new QGroupBox(tr("Image options"), imagePage);
    auto *levels = new QGridLayout(levelsBox);
    levels->addWidget(new QLabel(tr("Brightness"), levelsBox), 0, 0);
    levels->addWidget(brightnessS, 0, 1);
    levels->addWidget(new QLabel(tr("Contrast"), levelsBox), 1, 0);
    levels->addWidget(contrastS, 1, 1);
    levels->addWidget(new QLabel(tr("Gamma"), levelsBox), 2, 0);
    levels->addWidget(gammaS, 2, 1);
    levels->addWidget(resetButton, 3, 0);
    levels->setColumnStretch(1, 1);
    fitToWidthRatio = new QCheckBox(tr("Enlarge images to fit width/height"), imagePage);
    coverSPCheckBox = new QCheckBox(tr("Show covers as single page"), imagePage);
    scalingMethodCombo = new QComboBox(imagePage);
    // The item index is what gets stored as SCALING_METHOD, so the order is part of the settings
    // format. The fallback of 2 in restoreOptions selects the Lanczos entry.
    scalingMethodCombo->addItems({tr("Nearest (fast, low quality)"), tr("Bilinear"), tr("Lanczos (better quality)")});
    auto *scalingBox = new QGroupBox(tr("Scaling"), imagePage);
    auto *scalingLayout = new QHBoxLayout(scalingBox);
    scalingLayout->addWidget(new QLabel(tr("Scaling method"), scalingBox));
    scalingLayout->addWidget(scalingMethodCombo);
    scalingLayout->addStretch();
    auto *imageLayout = new QVBoxLayout(imagePage);
    imageLayout->addWidget(levelsBox);
    imageLayout->addWidget(group(tr("Fit options"), {fitToWidthRatio}, imagePage));
    imageLayout->addWidget(group(tr("Double Page options"), {coverSPCheckBox}, imagePage));
    imageLayout->addWidget(scalingBox);
    imageLayout->addStretch();

    // Appearance: the shared theme page with the background colour group before its end.
    ThemeManager *themes = ThemeManager::instance();
    // The page reaches the theme through two callbacks: one hands out the current theme's source
    // JSON, the other turns edited JSON into a viewer theme and makes it current.
    auto *appearance = new AppearanceTabWidget(
        themes->appearanceConfiguration(), themes->themeStore(),
        [themes] { return themes->currentTheme().sourceJson; },
        [themes](const QJsonObject &json) { themes->setCurrentTheme(viewerThemeFromJson(json)); }, this);
    appearancePage = appearance;
    QVBoxLayout *appearanceLayout = appearance->mainLayout;
    backgroundColor = new QLabel(appearancePage);
    // A label does not normally paint its palette background; without auto fill the colour sample
    // would stay invisible.
    backgroundColor->setAutoFillBackground(true);
    QPalette samplePalette = backgroundColor->palette();
    samplePalette.setColor(backgroundColor->backgroundRole(), Qt::black);
    backgroundColor->setPalette(samplePalette);
    selectBackgroundColorButton = new QPushButton(tr("Choose"), appearancePage);
    clearBackgroundColorButton = new QPushButton(tr("Clear"), appearancePage);
    auto *colorBox = new QGroupBox(tr("Background color"), appearancePage);
    auto *colorLayout = new QHBoxLayout(colorBox);
    colorLayout->addWidget(backgroundColor, 1);
    colorLayout->addWidget(selectBackgroundColorButton, 0);
    colorLayout->addWidget(clearBackgroundColorButton);
    // Inserting at count() - 1 puts the group ahead of the last item: with four items it takes
    // index 3 and the old last item moves to 4.
    appearanceLayout->insertWidget(appearanceLayout->count() - 1, colorBox);

    // Escape key, on the shortcuts page before its stretch.
    escapeQuits = new QRadioButton(tr("Quit the reader"), shortcutsPage);
    escapeQuits->setToolTip(tr("Escape closes the reader, even while a mode is active."));
    escapeCancelsMode = new QRadioButton(tr("Cancel the active mode"), shortcutsPage);
    escapeCancelsMode->setToolTip(tr("Escape cancels the first of these that is active:\n\n1. Magnifying glass\n2. "
                                     "Dictionary\n3. Go to page bar\n4. Fullscreen\n\nIf none is active, Escape does nothing."));
    shortcutsLayout->insertWidget(shortcutsLayout->count() - 1,
                                  group(tr("Escape key"), {escapeQuits, escapeCancelsMode}, shortcutsPage));

    // Created without a parent; the dialog takes ownership when the widget is added to its
    // top-level layout below.
    sections = new ZimbrelSettingsWidget;
    sections->addSection(general, tr("General"), QIcon());
    sections->addSection(flowPage, tr("Page Flow"), QIcon());
    sections->addSection(imagePage, tr("Image adjustment"), QIcon());
    sections->addSection(appearancePage, tr("Appearance"), QIcon());
    sections->addSection(shortcutsPage, shortcutsPage->windowTitle(), QIcon());

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(new QLabel(tr("Restart is needed"), this));
    buttons->addWidget(acceptButton);
    buttons->addWidget(cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(sections);
    layout->addLayout(buttons);

    setModal(true);
    setWindowTitle(tr("Options"));

    connect(pathFindButton, &QPushButton::clicked, this, &OptionsDialog::findFolder);
    connect(selectBackgroundColorButton, &QPushButton::clicked, this, &OptionsDialog::showColorDialog);
    connect(clearBackgroundColorButton, &QPushButton::clicked, this, &OptionsDialog::clearBackgroundColor);
    connect(brightnessS, &ZimbrelSpinSliderWidget::valueChanged, this, &OptionsDialog::brightnessChanged);
    connect(contrastS, &ZimbrelSpinSliderWidget::valueChanged, this, &OptionsDialog::contrastChanged);
    connect(gammaS, &ZimbrelSpinSliderWidget::valueChanged, this, &OptionsDialog::gammaChanged);
    connect(resetButton, &QPushButton::pressed, this, &OptionsDialog::resetImageConfig);
    // This signal also fires when code changes the index, which is why restoreOptions blocks it.
    // The choice is stored at once, through Configuration if that has settings, else directly;
    // with neither, just the signal is emitted.
    connect(scalingMethodCombo, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (Zimbrel::Configuration::instance().getSettings() != nullptr)
            Zimbrel::Configuration::instance().setScalingMethod(index);
        else if (settings != nullptr)
            settings->setValue(QStringLiteral("SCALING_METHOD"), index);
        emit changedImageOptions();
    });
    // clicked, unlike toggled, is not emitted by setChecked, so loading the options does not write
    // them back. This box and the cover box are stored here at the click; saveOptions does not
    // write them.
    connect(fitToWidthRatio, &QCheckBox::clicked, this, [this](bool checked) {
        if (QSettings *target = configurationSettings())
            target->setValue(QStringLiteral("ENLARGE_IMAGES"), checked);
        emit changedImageOptions();
    });
    connect(coverSPCheckBox, &QCheckBox::clicked, this, [this](bool checked) {
        if (settings != nullptr)
            settings->setValue(QStringLiteral("COVER_IS_SP"), checked);
        emit changedImageOptions();
    });

    // Comes after the widgets are built because restyle uses pathFindButton and backgroundColor.
    watchTheme(this);
}

// Prefers the store owned by the shared Configuration and falls back to the dialog's own. The
// result is null when neither exists, so callers must check it or have checked settings first.
QSettings *OptionsDialog::configurationSettings() const
{
    QSettings *shared = Zimbrel::Configuration::instance().getSettings();
    return shared != nullptr ? shared : settings;
}

// Loads the stored values into the controls. The base class runs first, since everything after it
// reads the settings member; with no settings the controls keep their present state.
void OptionsDialog::restoreOptions(QSettings *newSettings)
{
    ZimbrelOptionsDialog::restoreOptions(newSettings);
    if (settings == nullptr)
        return;
    const Zimbrel::Configuration &configuration = Zimbrel::Configuration::instance();
    // Decides the source for the options that Configuration has getters for. Without a loaded
    // Configuration the raw keys are read, with the defaults given at each call.
    const bool haveConfiguration = configuration.getSettings() != nullptr;
    const auto flag = [this](const char *key, bool missing) { return settings->value(QLatin1String(key), missing).toBool(); };

    // Only the height is used: a stored size of 126 x 200 puts the slider at 200. A missing key
    // yields an invalid size with height -1, which the slider clamps to its minimum of 125.
    goToFlowSizeSlider->setValue(settings->value(QStringLiteral("GO_TO_FLOW_SIZE")).toSize().height());
    pathEdit->setText(settings->value(QStringLiteral("PATH")).toString());

    const QString language = settings->value(QStringLiteral("UI_LANGUAGE")).toString().trimmed();
    const int languageIndex = languageCombo->findData(language, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // findData returns -1 for a code that is not in the list, and the match is case-sensitive, so
    // an unknown or differently cased code shows the system default.
    languageCombo->setCurrentIndex(language.isEmpty() || languageIndex < 0 ? 0 : languageIndex);

    showTimeInInformationLabel->setChecked(haveConfiguration ? configuration.getShowTimeInInfo() : flag("SHOW_TIME_IN_INFO", true));
    magGlassCircularCheck->setChecked(haveConfiguration ? configuration.getMagGlassCircular() : flag("MAG_GLASS_CIRCULAR", false));
    magGlassRingCheck->setChecked(haveConfiguration ? configuration.getMagGlassRing() : flag("MAG_GLASS_RING", true));
    // Needed when the circular box already had the loaded value: no toggled signal is sent then,
    // and the ring box would keep a stale enabled state.
    magGlassRingCheck->setEnabled(magGlassCircularCheck->isChecked());
    magGlassEdgeEaseCheck->setChecked(haveConfiguration ? configuration.getMagGlassEdgeEase() : flag("MAG_GLASS_EDGE_EASE", true));

    // The absence of the key is itself the setting: it means the background follows the theme.
    // There is no special colour value for that.
    m_followsTheme = !settings->contains(QStringLiteral("BACKGROUND_COLOR_10"));
    // updateColor emits changedOptions, so listeners are notified during loading too.
    updateColor(m_followsTheme ? theme.viewer.defaultBackgroundColor
                               : settings->value(QStringLiteral("BACKGROUND_COLOR_10")).value<QColor>());

    quickNavi->setChecked(flag("QUICK_NAVI_MODE", false));
    disableShowOnMouseOver->setChecked(flag("DISABLE_MOUSE_OVER_GOTO_FLOW", false));

    // These defaults of 0, 100 and 100 have to agree with resetImageConfig and with the -1
    // handling in setFilters.
    brightnessS->setValue(settings->value(QStringLiteral("BRIGHTNESS"), 0).toInt());
    contrastS->setValue(settings->value(QStringLiteral("CONTRAST"), 100).toInt());
    gammaS->setValue(settings->value(QStringLiteral("GAMMA"), 100).toInt());

    fitToWidthRatio->setChecked(flag("ENLARGE_IMAGES", true));
    coverSPCheckBox->setChecked(flag("COVER_IS_SP", true));
    doNotTurnPageOnScroll->setChecked(flag("DO_NOT_TURN_PAGE_ON_SCROLL", false));
    useSingleScrollStepToTurnPage->setChecked(flag("USE_SINGLE_SCROLL_STEP_TO_TURN_PAGE", false));
    disableScrollAnimations->setChecked(flag("DISABLE_SCROLL_ANIMATION", false));

    {
        // Keeps the index handler from writing the value just read and from emitting
        // changedImageOptions.
        const QSignalBlocker blocker(scalingMethodCombo);
        scalingMethodCombo->setCurrentIndex(haveConfiguration ? configuration.getScalingMethod()
                                                              : settings->value(QStringLiteral("SCALING_METHOD"), 2).toInt());
    }

    const int mouseMode = haveConfiguration ? configuration.getMouseMode() : settings->value(QStringLiteral("MOUSE_MODE"), 0).toInt();
    for (QRadioButton *button : mouseModeButtons) {
        // Exclusive radios cannot all be unchecked one by one.
        button->setAutoExclusive(false);
        button->setChecked(false);
    }
    // The range check protects the array index. A stored 5 leaves all three buttons unchecked, and
    // saveOptions would then write 0.
    if (mouseMode >= 0 && mouseMode <= 2)
        mouseModeButtons[mouseMode]->setChecked(true);
    // Exclusivity returns once the selection is made, so a later click on one button clears the
    // others again.
    for (QRadioButton *button : mouseModeButtons)
        button->setAutoExclusive(true);

    const int escape = haveConfiguration ? configuration.getEscapeKeyBehavior()
                                         : settings->value(QStringLiteral("ESCAPE_KEY_BEHAVIOR"), 0).toInt();
    (escape == 1 ? escapeCancelsMode : escapeQuits)->setChecked(true);
}

// Writes the controls to the stores and then lets the base class finish. Without settings the base
// class step is all that happens. Past that check configurationSettings cannot return null,
// because it falls back to settings.
void OptionsDialog::saveOptions()
{
    if (settings == nullptr)
        return ZimbrelOptionsDialog::saveOptions();
    QSettings *shared = configurationSettings();
    const int position = goToFlowSizeSlider->sliderPosition();
    // The width is the height divided by 1.585 with the fraction dropped: 200 gives 126.18, stored
    // as 126 x 200, and 350 gives 220 x 350.
    settings->setValue(QStringLiteral("GO_TO_FLOW_SIZE"), QSize(int(position / 1.585), position));
    settings->setValue(QStringLiteral("PATH"), pathEdit->text());
    shared->setValue(QStringLiteral("SHOW_TIME_IN_INFO"), showTimeInInformationLabel->isChecked());
    shared->setValue(QStringLiteral("MAG_GLASS_CIRCULAR"), magGlassCircularCheck->isChecked());
    shared->setValue(QStringLiteral("MAG_GLASS_RING"), magGlassRingCheck->isChecked());
    shared->setValue(QStringLiteral("MAG_GLASS_EDGE_EASE"), magGlassEdgeEaseCheck->isChecked());
    // Removing the key preserves the link to the theme. Storing the current colour instead would
    // pin it, and later theme changes would no longer reach the background.
    if (m_followsTheme)
        settings->remove(QStringLiteral("BACKGROUND_COLOR_10"));
    else
        settings->setValue(QStringLiteral("BACKGROUND_COLOR_10"), m_currentColor);
    settings->setValue(QStringLiteral("QUICK_NAVI_MODE"), quickNavi->isChecked());
    settings->setValue(QStringLiteral("DISABLE_MOUSE_OVER_GOTO_FLOW"), disableShowOnMouseOver->isChecked());
    settings->setValue(QStringLiteral("DO_NOT_TURN_PAGE_ON_SCROLL"), doNotTurnPageOnScroll->isChecked());
    settings->setValue(QStringLiteral("USE_SINGLE_SCROLL_STEP_TO_TURN_PAGE"), useSingleScrollStepToTurnPage->isChecked());
    settings->setValue(QStringLiteral("DISABLE_SCROLL_ANIMATION"), disableScrollAnimations->isChecked());
    // Starting from 0 covers the case where no button is checked, which an out-of-range stored
    // mode can cause.
    int mouseMode = 0;
    if (mouseModeButtons[1]->isChecked())
        mouseMode = 1;
    else if (mouseModeButtons[2]->isChecked())
        mouseMode = 2;
    shared->setValue(QStringLiteral("MOUSE_MODE"), mouseModeButtons[0]->isChecked() ? 0 : mouseMode);
    shared->setValue(QStringLiteral("ESCAPE_KEY_BEHAVIOR"), escapeCancelsMode->isChecked() ? 1 : 0);
    shared->setValue(QStringLiteral("SCALING_METHOD"), scalingMethodCombo->currentIndex());
    // Sent on each save that has settings, whether or not an image option changed, and before the
    // base class closes the dialog.
    emit changedImageOptions();
    const QString language = languageCombo->currentData().toString().trimmed();
    // The system default is stored as a missing key, which restoreOptions reads back as an empty
    // code and shows as index 0.
    if (language.isEmpty())
        settings->remove(QStringLiteral("UI_LANGUAGE"));
    else
        settings->setValue(QStringLiteral("UI_LANGUAGE"), language);
    ZimbrelOptionsDialog::saveOptions(); // emits optionsChanged and closes
}

// Changes just the text field; the path is stored when saveOptions runs. An empty result means the
// picker was cancelled, and the existing path stays.
void OptionsDialog::findFolder()
{
    const QString folder = askFolder();
    if (!folder.isEmpty())
        pathEdit->setText(folder);
}

void OptionsDialog::showColorDialog()
{
    const QColor color = askColor(m_currentColor, this);
    // A cancelled colour dialog returns an invalid colour, which leaves both the colour and the
    // theme link alone. A valid one breaks the link before updateColor emits its signal, and
    // reaches the settings in saveOptions.
    if (color.isValid()) {
        m_followsTheme = false;
        updateColor(color);
    }
}

// Common path for every change of background colour after construction: it keeps the sample and
// m_currentColor in step and emits changedOptions, even if the colour is the same. It neither
// stores anything nor touches m_followsTheme, so callers set that flag first.
void OptionsDialog::updateColor(const QColor &color)
{
    QPalette palette = backgroundColor->palette();
    palette.setColor(backgroundColor->backgroundRole(), color);
    backgroundColor->setPalette(palette);
    backgroundColor->setAutoFillBackground(true);
    m_currentColor = color;
    emit changedOptions();
}

// Opens the settings file by path instead of using the settings member, so it works before
// restoreOptions has supplied one. The temporary object flushes its change when it is destroyed at
// the end of the call.
void OptionsDialog::writeLevel(const char *key, int value)
{
    QSettings file(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    file.setValue(QLatin1String(key), value);
}

// Sends all three levels whichever one moved, so a receiver gets the full set and need not
// remember the others.
void OptionsDialog::announceFilters()
{
    emit changedFilters(brightnessS->getValue(), contrastS->getValue(), gammaS->getValue());
}

// The value is written before the signal goes out, so a listener that rereads the file finds the
// new level. Moving brightness to 40 with the other two at 100 stores 40 and announces 40, 100,
// 100. Contrast and gamma follow the same order.
void OptionsDialog::brightnessChanged(int value)
{
    writeLevel("BRIGHTNESS", value);
    announceFilters();
}

void OptionsDialog::contrastChanged(int value)
{
    writeLevel("CONTRAST", value);
    announceFilters();
}

void OptionsDialog::gammaChanged(int value)
{
    writeLevel("GAMMA", value);
    announceFilters();
}

void OptionsDialog::resetImageConfig()
{
    brightnessS->setValue(0);
    contrastS->setValue(100);
    gammaS->setValue(100);
    // The defaults are written and announced explicitly, so the reset takes effect even for
    // controls that already stood at their default and had no change to report.
    QSettings file(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    file.setValue(QStringLiteral("BRIGHTNESS"), 0);
    file.setValue(QStringLiteral("CONTRAST"), 100);
    file.setValue(QStringLiteral("GAMMA"), 100);
    announceFilters();
}

void OptionsDialog::show()
{
    // The qualified call goes straight to QDialog and bypasses any show defined in the class
    // between.
    QDialog::show();
}

// Brings the controls in line with levels set elsewhere. A -1 stands for the default of that level
// alone: -1, 120, -1 shows 0, 120, 100.
void OptionsDialog::setFilters(int brightness, int contrast, int gamma)
{
    brightnessS->setValue(brightness == -1 ? 0 : brightness);
    contrastS->setValue(contrast == -1 ? 100 : contrast);
    gammaS->setValue(gamma == -1 ? 100 : gamma);
}

// Returns the background to the theme's colour. Unlike choosing a colour, this removes the stored
// key immediately rather than in saveOptions; without settings it changes just the dialog's state.
void OptionsDialog::clearBackgroundColor()
{
    m_followsTheme = true;
    if (settings != nullptr)
        settings->remove(QStringLiteral("BACKGROUND_COLOR_10"));
    updateColor(theme.viewer.defaultBackgroundColor);
}

// The parameter hides the theme member of the same name, so the values come from the theme passed
// in. A colour the user picked survives a theme change, because the sample is updated just while
// m_followsTheme is set.
void OptionsDialog::restyle(const Theme &theme)
{
    pathFindButton->setIcon(theme.dialogIcons.findFolderIcon);
    if (m_followsTheme)
        updateColor(theme.viewer.defaultBackgroundColor);
}
