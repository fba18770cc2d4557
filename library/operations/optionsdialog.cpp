/*
 * Builds the pages of the options dialog and moves their values between the controls and the
 * `settings` pointer inherited from the base class. The constructor only creates controls and
 * connections; restoreOptions() must then supply settings and fill the controls, because write()
 * drops values while the pointer is null. Check boxes store on `clicked`, which setChecked() does
 * not raise, while the sliders, the interval combo and the time edit store on value changes, so a
 * restore can pass back through write(). Some writes also emit optionsChanged(), and saving emits
 * it in any case.
 */
#include "optionsdialog.h"

#include "appearancetabwidget.h"
#include "themeeditordialog.h"
#include "thememanager.h"
#include "zimbrel3dflowconfigwidget.h"
#include "zimbrelsettingswidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <memory>

namespace {

QGroupBox *group(const QString &title, QWidget *parent)
{
    auto *box = new QGroupBox(title, parent);
    new QVBoxLayout(box);
    return box;
}

// Valid only for boxes whose layout was made by group(): the cast is unchecked and relies on that
// layout being a QVBoxLayout.
QVBoxLayout *layoutOf(QGroupBox *box)
{
    return static_cast<QVBoxLayout *>(box->layout());
}

// Sets the range before a caller can connect valueChanged. A new slider stands at 0, so a minimum
// of 5 moves it to 5 at once, and no handler hears that change.
QSlider *horizontalSlider(int minimum, int maximum, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    return slider;
}

}

// Creates the four pages first, then adds them together with flowConfig and shortcutsPage. Those
// two and the buttons are inherited, so they must exist before this body runs.
OptionsDialog::OptionsDialog(QWidget *parent, const QStringList &translationFolders)
    : ZimbrelOptionsDialog(parent)
{
    QWidget *general = createGeneralTab(translationFolders);
    QWidget *libraries = createLibrariesTab();
    QWidget *gridView = createGridViewTab();
    QWidget *appearance = createAppearanceTab();

    sections = new ZimbrelSettingsWidget(this);
    sections->addSection(general, tr("General"), QIcon());
    sections->addSection(libraries, tr("Libraries"), QIcon());
    sections->addSection(flowConfig, tr("Comic Flow"), QIcon());
    sections->addSection(gridView, tr("Grid view"), QIcon());
    sections->addSection(appearance, tr("Appearance"), QIcon());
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
}

QWidget *OptionsDialog::createGeneralTab(const QStringList &translationFolders)
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);

    QGroupBox *language = group(tr("Language"), page);
    languageCombo = new QComboBox(language);
    // The empty code stands for the system's language. It has to stay at index 0, which
    // restoreOptions() falls back to and saveOptions() turns into removal of the key.
    languageCombo->addItem(tr("System default"), QString());
    // The two-argument arg() fills both places in one pass, so a percent sign in a name is not
    // taken for a marker. A name Deutsch with the code de reads "Deutsch (de)", while the bare
    // code is kept as the item's data.
    for (const auto &[code, name] : availableTranslations(QStringLiteral("zimbrellibrary"), translationFolders))
        languageCombo->addItem(QStringLiteral("%1 (%2)").arg(name, code), code);
    layoutOf(language)->addWidget(new QLabel(tr("Application language"), language));
    layoutOf(language)->addWidget(languageCombo);
    layout->addWidget(language);

    QGroupBox *tray = group(tr("Tray icon settings (experimental)"), page);
    closeToTray = new QCheckBox(tr("Close to tray"), tray);
    startToTray = writingCheckBox(tr("Start into the system tray"), "START_TO_TRAY", false, tray);
    // Starting in the tray can be chosen only along with closing to it. Unticking this box greys
    // out the other but leaves its tick and its stored key as they were.
    connect(closeToTray, &QCheckBox::clicked, this, [this](bool checked) {
        startToTray->setEnabled(checked);
        write("CLOSE_TO_TRAY", checked, true);
    });
    layoutOf(tray)->addWidget(closeToTray);
    layoutOf(tray)->addWidget(startToTray);
    layout->addWidget(tray);

    QGroupBox *apiKey = group(tr("Comic Vine API key"), page);
    auto *editKey = new QPushButton(tr("Edit Comic Vine API key"), apiKey);
    connect(editKey, &QPushButton::clicked, this, &OptionsDialog::editApiKey);
    layoutOf(apiKey)->addWidget(editKey);
    layout->addWidget(apiKey);

    QGroupBox *xml = group(tr("ComicInfo.xml legacy support"), page);
    importComicInfoXml = writingCheckBox(tr("Import metadata from ComicInfo.xml when adding new comics"),
                                         "IMPORT_COMIC_INFO_XML_METADATA", false, xml);
    layoutOf(xml)->addWidget(importComicInfoXml);
    layout->addWidget(xml);

    QGroupBox *recent = group(tr("Consider 'recent' items added or updated since X days ago"), page);
    recentDaysLabel = new QLabel(recent);
    recentDays = horizontalSlider(1, 30, recent);
    connect(recentDays, &QSlider::valueChanged, this, &OptionsDialog::numDaysToConsiderRecentChanged);
    auto *recentRow = new QHBoxLayout;
    recentRow->addWidget(recentDaysLabel);
    recentRow->addWidget(recentDays);
    layoutOf(recent)->addLayout(recentRow);
    layout->addWidget(recent);

    QGroupBox *reader = group(tr("Third party reader"), page);
    readerCommand = new QLineEdit(reader);
    readerCommand->setPlaceholderText(tr("Write {comic_file_path} where the path should go in the command"));
    auto *clear = new QPushButton(tr("Clear"), reader);
    connect(clear, &QPushButton::clicked, readerCommand, &QLineEdit::clear);
    auto *readerRow = new QHBoxLayout;
    readerRow->addWidget(readerCommand);
    readerRow->addWidget(clear);
    layoutOf(reader)->addLayout(readerRow);
    layout->addWidget(reader);

    layout->addStretch();
    return page;
}

// Every key of this page is written with announce off: a change is stored at once, but
// optionsChanged() waits for the next announced write or for Save.
QWidget *OptionsDialog::createLibrariesTab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);

    QGroupBox *libraries = group(tr("Libraries"), page);
    updateAtStartup = writingCheckBox(tr("Update libraries at startup"), "UPDATE_LIBRARIES_AT_STARTUP", false, libraries);
    updatePeriodically =
        writingCheckBox(tr("Update libraries periodically"), "UPDATE_LIBRARIES_PERIODICALLY", false, libraries);
    updateInterval = new QComboBox(libraries);
    // The index of the choice is what gets stored, so the order is part of the settings format: 0
    // is 30 minutes, 2 is 2 hours and 6 is daily. Inserting or moving an entry would change the
    // meaning of values already saved.
    updateInterval->addItems({tr("30 minutes"), tr("1 hour"), tr("2 hours"), tr("4 hours"), tr("8 hours"),
                              tr("12 hours"), tr("daily")});
    // Connected after the entries are added, since adding the first one moves the index from -1 to
    // 0 and raises the signal.
    connect(updateInterval, &QComboBox::currentIndexChanged, this,
            [this](int index) { write("UPDATE_LIBRARIES_PERIODICALLY_INTERVAL", index, false); });
    updateAtTime =
        writingCheckBox(tr("Update libraries at certain time"), "UPDATE_LIBRARIES_AT_CERTAIN_TIME", false, libraries);
    updateTime = new QTimeEdit(libraries);
    updateTime->setDisplayFormat(QStringLiteral("hh:mm"));
    // The time is stored as text such as "07:30". restoreOptions() parses it with the same
    // pattern, so the two must change together.
    connect(updateTime, &QTimeEdit::timeChanged, this, [this](QTime time) {
        write("UPDATE_LIBRARIES_AT_CERTAIN_TIME_TIME", time.toString(QStringLiteral("hh:mm")), false);
    });
    const auto labelledRow = [libraries](const QString &label, QWidget *control) {
        auto *row = new QHBoxLayout;
        row->addWidget(new QLabel(label, libraries));
        row->addWidget(control);
        row->addStretch();
        return row;
    };
    auto *warning =
        new QLabel(tr("WARNING! During library updates writes to the database are disabled!\n"
                      "Don't schedule updates while you may be using the app actively.\n"
                      "During automatic updates the app will block some of the actions until the update is finished.\n"
                      "To stop an automatic update tap on the loading indicator next to the Libraries title."),
                   libraries);
    warning->setWordWrap(true);
    layoutOf(libraries)->addWidget(updateAtStartup);
    layoutOf(libraries)->addWidget(updatePeriodically);
    layoutOf(libraries)->addLayout(labelledRow(tr("Interval:"), updateInterval));
    layoutOf(libraries)->addWidget(updateAtTime);
    layoutOf(libraries)->addLayout(labelledRow(tr("Time:"), updateTime));
    layoutOf(libraries)->addWidget(warning);
    layout->addWidget(libraries);

    QGroupBox *detection = group(tr("Modifications detection"), page);
    compareModifiedDate =
        writingCheckBox(tr("Compare the modified date of files when updating a library (not recommended)"),
                        "COMPARE_MODIFIED_DATE_ON_LIBRARY_UPDATES", false, detection);
    layoutOf(detection)->addWidget(compareModifiedDate);
    layout->addWidget(detection);
    layout->addStretch();
    return page;
}

QWidget *OptionsDialog::createGridViewTab()
{
    auto *page = new QWidget(this);
    auto *layout = new QVBoxLayout(page);

    QGroupBox *background = group(tr("Background"), page);
    useBackgroundImage = new QCheckBox(tr("Enable background image"), background);
    connect(useBackgroundImage, &QCheckBox::clicked, this, &OptionsDialog::useBackgroundImageCheckClicked);
    opacityLabel = new QLabel(tr("Opacity level"), background);
    opacitySlider = horizontalSlider(5, 100, background);
    connect(opacitySlider, &QSlider::valueChanged, this, &OptionsDialog::backgroundImageOpacitySliderChanged);
    blurLabel = new QLabel(tr("Blur level"), background);
    blurSlider = horizontalSlider(0, 100, background);
    connect(blurSlider, &QSlider::valueChanged, this, &OptionsDialog::backgroundImageBlurRadiusSliderChanged);
    useCoverAsBackground = new QCheckBox(tr("Use selected comic cover as background"), background);
    connect(useCoverAsBackground, &QCheckBox::clicked, this, &OptionsDialog::useCurrentComicCoverCheckClicked);
    auto *reset = new QPushButton(tr("Restore defautls"), background);
    connect(reset, &QPushButton::clicked, this, &OptionsDialog::resetToDefaults);
    for (QWidget *widget : std::initializer_list<QWidget *>{useBackgroundImage, opacityLabel, opacitySlider, blurLabel,
                                                            blurSlider, useCoverAsBackground, reset})
        layoutOf(background)->addWidget(widget);
    layout->addWidget(background);

    QGroupBox *content = group(tr("Content"), page);
    mixFoldersAndComics = new QCheckBox(tr("Mix folders and comics"), content);
    startComicsOnNewRow = writingCheckBox(tr("Start comics on a new row"), "COMICS_GRID_START_COMICS_ON_NEW_ROW", true, content);
    // The new-row choice is usable only while folders and comics are mixed. Disabling it does not
    // touch its stored value.
    connect(mixFoldersAndComics, &QCheckBox::clicked, this, [this](bool checked) {
        startComicsOnNewRow->setEnabled(checked);
        write("COMICS_GRID_MIX_FOLDERS_AND_COMICS", checked, true);
    });
    layoutOf(content)->addWidget(mixFoldersAndComics);
    layoutOf(content)->addWidget(startComicsOnNewRow);
    layout->addWidget(content);

    QGroupBox *continueReading = group(tr("Continue reading"), page);
    displayGlobalContinueReading = writingCheckBox(tr("Display continue reading banner"),
                                                   "DISPLAY_GLOBAL_CONTINUE_READING_IN_GRID_VIEW", true, continueReading);
    displayContinueReading =
        writingCheckBox(tr("Display current comic banner"), "DISPLAY_CONTINUE_READING_IN_GRID_VIEW", true, continueReading);
    layoutOf(continueReading)->addWidget(displayGlobalContinueReading);
    layoutOf(continueReading)->addWidget(displayContinueReading);
    layout->addWidget(continueReading);
    layout->addStretch();
    return page;
}

// Gives the tab two callbacks: one reads the JSON of whichever theme is current when it is called,
// the other parses JSON and makes the result current. They capture the manager pointer, so the
// manager has to outlive the tab, and they do not pass through write().
QWidget *OptionsDialog::createAppearanceTab()
{
    ThemeManager *themes = ThemeManager::instance();
    return new AppearanceTabWidget(
        themes->appearanceConfiguration(), themes->themeStore(), [themes] { return themes->currentTheme().sourceJson; },
        [themes](const QJsonObject &json) { themes->setCurrentTheme(themeFromJson(json)); }, this);
}

// Listens to `clicked` and not `toggled`, so that filling the box in restoreOptions() does not
// write the value back. The key is captured as a bare pointer and must live as long as the box, as
// a string literal does.
QCheckBox *OptionsDialog::writingCheckBox(const QString &text, const char *key, bool announce, QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    connect(box, &QCheckBox::clicked, this, [this, key, announce](bool checked) { write(key, checked, announce); });
    return box;
}

// Stores first and announces second, so a listener that reads the same settings on
// optionsChanged() finds the new value.
void OptionsDialog::write(const char *key, const QVariant &value, bool announce)
{
    if (!settings)
        return;
    settings->setValue(QLatin1String(key), value);
    if (announce)
        emit optionsChanged();
}

QList<QPair<QString, QString>> OptionsDialog::availableTranslations(const QString &prefix, const QStringList &folders)
{
    return availableLanguages(prefix, folders);
}

// Loads the controls, with a default where a key is missing. What depends on a check box, such as
// enabled or visible controls, is set here by hand, as no click handler runs. A slider that moves
// does write back and announce, so optionsChanged() can be emitted before the rest of the controls
// are filled.
void OptionsDialog::restoreOptions(QSettings *newSettings)
{
    ZimbrelOptionsDialog::restoreOptions(newSettings);
    if (!settings)
        return;

    const QString language = settings->value(QStringLiteral("UI_LANGUAGE")).toString().trimmed();
    // Fixed-string matching ignores case, so a stored "PT" finds "pt". A code without an entry
    // gives -1, and the next line turns that into the system default.
    const int languageIndex = languageCombo->findData(language, Qt::UserRole, Qt::MatchFixedString);
    languageCombo->setCurrentIndex(languageIndex > 0 && !language.isEmpty() ? languageIndex : 0);

    closeToTray->setChecked(settings->value(QStringLiteral("CLOSE_TO_TRAY"), false).toBool());
    startToTray->setChecked(settings->value(QStringLiteral("START_TO_TRAY"), false).toBool());
    startToTray->setEnabled(closeToTray->isChecked());

    importComicInfoXml->setChecked(settings->value(QStringLiteral("IMPORT_COMIC_INFO_XML_METADATA"), false).toBool());
    // When this moves the slider, its handler sets the label and writes the number back. The range
    // of 1 to 30 applies first, so a stored 45 is shown and written as 30.
    recentDays->setValue(settings->value(QStringLiteral("NUM_DAYS_TO_CONSIDER_RECENT"), 1).toInt());

    useBackgroundImage->setChecked(settings->value(QStringLiteral("USE_BACKGROUND_IMAGE_IN_GRID_VIEW"), true).toBool());
    // The setting is a fraction and the slider a percentage: 0.2 times 100 gives 20. The slider's
    // own minimum lifts anything below 5 to 5.
    const float opacity = settings->value(QStringLiteral("OPACITY_BACKGROUND_IMAGE_IN_GRID_VIEW"), 0.2).toFloat();
    opacitySlider->setValue(int(opacity * 100.0f));
    blurSlider->setValue(settings->value(QStringLiteral("BLUR_RADIUS_BACKGROUND_IMAGE_IN_GRID_VIEW"), 75).toInt());
    useCoverAsBackground->setChecked(
        settings->value(QStringLiteral("USE_SELECTED_COMIC_COVER_AS_BACKGROUND_IMAGE_IN_GRID_VIEW"), false).toBool());
    showBackgroundControls(useBackgroundImage->isChecked());

    displayGlobalContinueReading->setChecked(
        settings->value(QStringLiteral("DISPLAY_GLOBAL_CONTINUE_READING_IN_GRID_VIEW"), true).toBool());
    displayContinueReading->setChecked(settings->value(QStringLiteral("DISPLAY_CONTINUE_READING_IN_GRID_VIEW"), true).toBool());
    mixFoldersAndComics->setChecked(settings->value(QStringLiteral("COMICS_GRID_MIX_FOLDERS_AND_COMICS"), true).toBool());
    startComicsOnNewRow->setChecked(settings->value(QStringLiteral("COMICS_GRID_START_COMICS_ON_NEW_ROW"), false).toBool());
    startComicsOnNewRow->setEnabled(mixFoldersAndComics->isChecked());

    updateAtStartup->setChecked(settings->value(QStringLiteral("UPDATE_LIBRARIES_AT_STARTUP"), false).toBool());
    updatePeriodically->setChecked(settings->value(QStringLiteral("UPDATE_LIBRARIES_PERIODICALLY"), false).toBool());
    updateInterval->setCurrentIndex(settings->value(QStringLiteral("UPDATE_LIBRARIES_PERIODICALLY_INTERVAL"), 2).toInt());
    updateAtTime->setChecked(settings->value(QStringLiteral("UPDATE_LIBRARIES_AT_CERTAIN_TIME"), false).toBool());
    // Text that does not match the pattern parses to an invalid time, which the edit ignores,
    // keeping the time it shows.
    updateTime->setTime(QTime::fromString(
        settings->value(QStringLiteral("UPDATE_LIBRARIES_AT_CERTAIN_TIME_TIME"), QStringLiteral("00:00")).toString(),
        QStringLiteral("hh:mm")));
    compareModifiedDate->setChecked(
        settings->value(QStringLiteral("COMPARE_MODIFIED_DATE_ON_LIBRARY_UPDATES"), false).toBool());
    readerCommand->setText(settings->value(QStringLiteral("THIRD_PARTY_READER_COMMAND")).toString());
}

// Stores the two values that have no handler of their own, then announces, which also covers
// earlier silent writes. Without settings nothing is stored, but the signal is still sent and the
// dialog still closes.
void OptionsDialog::saveOptions()
{
    if (settings) {
        const QString language = languageCombo->currentData().toString().trimmed();
        if (language.isEmpty())
            settings->remove(QStringLiteral("UI_LANGUAGE"));
        else
            settings->setValue(QStringLiteral("UI_LANGUAGE"), language);
        settings->setValue(QStringLiteral("THIRD_PARTY_READER_COMMAND"), readerCommand->text());
    }
    emit optionsChanged();
    close();
}

void OptionsDialog::editApiKey()
{
    if (!apiKeyDialogFactory)
        return;
    // Window-modal and not exec(): the key store answers through this event loop.
    QDialog *dialog = apiKeyDialogFactory(this);
    if (!dialog)
        return;
    // open() returns while the dialog is still on screen, so it cannot be deleted here and deletes
    // itself on closing. The factory therefore has to hand out a new dialog on each call.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

// The check box and the reset button are left out of the list: the box must stay visible, or the
// user could not turn the image on again.
void OptionsDialog::showBackgroundControls(bool visible)
{
    for (QWidget *widget :
         std::initializer_list<QWidget *>{opacityLabel, opacitySlider, blurLabel, blurSlider, useCoverAsBackground})
        widget->setVisible(visible);
}

void OptionsDialog::useBackgroundImageCheckClicked(bool checked)
{
    showBackgroundControls(checked);
    write("USE_BACKGROUND_IMAGE_IN_GRID_VIEW", checked, true);
}

// Turns the percentage into the stored fraction, 35 into 0.35. Dividing by 100.0 avoids integer
// division, which would give 0 for anything below 100.
void OptionsDialog::backgroundImageOpacitySliderChanged(int value)
{
    write("OPACITY_BACKGROUND_IMAGE_IN_GRID_VIEW", value / 100.0, true);
}

void OptionsDialog::backgroundImageBlurRadiusSliderChanged(int value)
{
    write("BLUR_RADIUS_BACKGROUND_IMAGE_IN_GRID_VIEW", value, true);
}

void OptionsDialog::useCurrentComicCoverCheckClicked(bool checked)
{
    write("USE_SELECTED_COMIC_COVER_AS_BACKGROUND_IMAGE_IN_GRID_VIEW", checked, true);
}

void OptionsDialog::numDaysToConsiderRecentChanged(int value)
{
    recentDaysLabel->setText(QStringLiteral("%1").arg(value));
    write("NUM_DAYS_TO_CONSIDER_RECENT", value, true);
}

// Resets opacity, blur and the cover choice, and leaves the background image's own tick as stored.
// The values go to the settings first and restoreOptions() then moves the controls, so these
// numbers should stay equal to the fallbacks used there.
void OptionsDialog::resetToDefaults()
{
    if (settings) {
        settings->setValue(QStringLiteral("OPACITY_BACKGROUND_IMAGE_IN_GRID_VIEW"), 0.2);
        settings->setValue(QStringLiteral("BLUR_RADIUS_BACKGROUND_IMAGE_IN_GRID_VIEW"), 75);
        settings->setValue(QStringLiteral("USE_SELECTED_COMIC_COVER_AS_BACKGROUND_IMAGE_IN_GRID_VIEW"), false);
    }
    restoreOptions(settings);
    // Restoring the cover check box raises no signal, so a reset that changes only that choice
    // would go unannounced without this.
    emit optionsChanged();
}
