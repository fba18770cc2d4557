/*
 * Opens OptionsDialog on an INI file of its own for each test and compares the controls with what
 * is in that file. init() creates the file and leaves the group libraryConfig open, openDialog()
 * builds the dialog and loads it, and stored() reads a key back through a second QSettings object.
 * Check boxes, sliders and the update schedule write as soon as they change, while the reader
 * command waits for saveOptions(). A spy on optionsChanged shows which changes are announced to
 * the rest of the program.
 */
#include "dialogtestsupport.h"
#include "optionsdialog.h"
#include "testsupport.h"
#include "zimbrelsettingswidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTranslator>
#include <QListWidget>

#include <memory>

// The tests reach the dialog's controls directly as members. Each keeps its dialog in a local
// variable, so the dialog is gone before cleanup() closes the settings it writes to.
class TestOptionsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void languages();
    void savingSystemDefaultRemovesTheLanguage();
    void projectTranslationIsOfferedAndLoads();
    void checkBoxesWriteAtOnce_data();
    void checkBoxesWriteAtOnce();
    void dependentControls();
    void sliders();
    void restoreDefaults();
    void scheduleIsWrittenBeforeSave();
    void everyOptionRoundTrips();

private:
    // The settings as the dialog leaves them in its file.
    QVariant stored(const QString &key);
    // Takes the folders to search for translations. With none given, the language list has only
    // the system default to offer.
    std::unique_ptr<OptionsDialog> openDialog(const QStringList &folders = {});

    QTemporaryDir m_dir;
    // Kept beside m_settings because stored() opens the same file again by its path.
    QString m_file;
    std::unique_ptr<QSettings> m_settings;
};

void TestOptionsDialog::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Applied once for the run, before the first dialog is built.
    applyBuiltinTheme(QStringLiteral("builtin/light"));
}

void TestOptionsDialog::init()
{
    // Counts over the whole run, so each test and each data row starts with an empty file:
    // settings1.ini, settings2.ini and so on. Unset keys then really show the defaults.
    static int round = 0;
    m_file = m_dir.filePath(QStringLiteral("settings%1.ini").arg(++round));
    m_settings = std::make_unique<QSettings>(m_file, QSettings::IniFormat);
    // The group stays open for the whole test, so UI_LANGUAGE set through m_settings ends up as
    // libraryConfig/UI_LANGUAGE. The dialog is handed this object with the group already open.
    m_settings->beginGroup(QStringLiteral("libraryConfig"));
}

void TestOptionsDialog::cleanup()
{
    m_settings.reset();
}

// The second object has no group open, so the prefix is added by hand. A key that was never
// written gives an invalid QVariant, which the tests use to tell "absent" from "empty".
QVariant TestOptionsDialog::stored(const QString &key)
{
    // Writes pending changes to the file before it is opened by its path.
    m_settings->sync();
    QSettings file(m_file, QSettings::IniFormat);
    return file.value(QStringLiteral("libraryConfig/") + key);
}

// The dialog has no parent, so the returned pointer is its only owner.
std::unique_ptr<OptionsDialog> TestOptionsDialog::openDialog(const QStringList &folders)
{
    auto dialog = std::make_unique<OptionsDialog>(nullptr, folders);
    // Fills the controls, and gives the dialog the settings that later changes are written to.
    dialog->restoreOptions(m_settings.get());
    return dialog;
}

// Checks how the list of languages is put together from several folders: one entry for each code,
// sorted, with foreign files and missing folders passed over.
void TestOptionsDialog::languages()
{
    const QString first = m_dir.filePath(QStringLiteral("languages"));
    const QString second = m_dir.filePath(QStringLiteral("more"));
    QString error;
    for (const QString &code : {QStringLiteral("es"), QStringLiteral("de")})
        QVERIFY2(TestSupport::makeTranslation(first + QStringLiteral("/zimbrellibrary_%1.qm").arg(code), code,
                                              QStringLiteral("OptionsDialog"), {{QStringLiteral("Options"), code}}, &error),
                 qPrintable(error));
    // A second file for Spanish in another folder, which must not give a second entry.
    QVERIFY(TestSupport::makeTranslation(second + QStringLiteral("/zimbrellibrary_es.qm"), QStringLiteral("es"),
                                         QStringLiteral("OptionsDialog"), {{QStringLiteral("Options"), QStringLiteral("es")}}));
    // The viewer's files are not the library manager's.
    QVERIFY(TestSupport::makeTranslation(first + QStringLiteral("/zimbrel_fr.qm"), QStringLiteral("fr"),
                                         QStringLiteral("OptionsDialog"), {{QStringLiteral("Options"), QStringLiteral("fr")}}));

    // Spaces and capitals around the code must not keep it from matching "es".
    m_settings->setValue(QStringLiteral("UI_LANGUAGE"), QStringLiteral(" ES "));
    // The last folder does not exist, and the dialog has to cope with that.
    std::unique_ptr<OptionsDialog> dialog = openDialog({first, second, m_dir.filePath(QStringLiteral("absent"))});
    QStringList items;
    for (int i = 0; i < dialog->languageCombo->count(); ++i)
        items << dialog->languageCombo->itemText(i) + QLatin1Char('=') + dialog->languageCombo->itemData(i).toString();
    // Each language under its own name, as the locale data spells it; a bare code still names
    // its main territory, which the name shows.
    const auto shown = [](const QString &code) {
        // The names are taken from QLocale and not written out here, since their spelling depends
        // on the locale data of the Qt in use.
        const QLocale locale(code);
        return QStringLiteral("%1 (%2) (%3)=%3").arg(locale.nativeLanguageName(), locale.nativeTerritoryName(), code);
    };
    // The system default comes first with no code. German precedes Spanish although its file was
    // made later, so the order is not that of creation, and French is missing.
    QCOMPARE(items, (QStringList{QStringLiteral("System default="), shown(QStringLiteral("de")), shown(QStringLiteral("es"))}));
    // Index 2 is Spanish: 0 is the system default and 1 is German.
    QCOMPARE(dialog->languageCombo->currentIndex(), 2);

    // A stored code that no file offers selects the system default.
    m_settings->setValue(QStringLiteral("UI_LANGUAGE"), QStringLiteral("pt"));
    dialog->restoreOptions(m_settings.get());
    QCOMPARE(dialog->languageCombo->currentIndex(), 0);
}

// Saving with the system default selected takes the key out of the file rather than storing an
// empty code.
void TestOptionsDialog::savingSystemDefaultRemovesTheLanguage()
{
    m_settings->setValue(QStringLiteral("UI_LANGUAGE"), QStringLiteral("de"));
    // No folders are given, so the stored "de" matches nothing and the system default is selected.
    std::unique_ptr<OptionsDialog> dialog = openDialog();
    QSignalSpy changed(dialog.get(), &OptionsDialog::optionsChanged);
    dialog->readerCommand->setText(QStringLiteral("reader --open {comic_file_path}"));
    // Typing alone writes nothing; the command reaches the file only with saveOptions().
    QVERIFY(!stored(QStringLiteral("THIRD_PARTY_READER_COMMAND")).isValid());
    dialog->saveOptions();
    QVERIFY(!stored(QStringLiteral("UI_LANGUAGE")).isValid());
    QCOMPARE(stored(QStringLiteral("THIRD_PARTY_READER_COMMAND")).toString(),
             QStringLiteral("reader --open {comic_file_path}"));
    // One save gives one signal, and neither the typing nor the two stored changes add more.
    QCOMPARE(changed.size(), 1);

    // An emptied command is written too.
    dialog->readerCommand->clear();
    dialog->saveOptions();
    // The key must be there with an empty value, unlike the language, whose key disappears.
    QVERIFY(stored(QStringLiteral("THIRD_PARTY_READER_COMMAND")).isValid());
    QCOMPARE(stored(QStringLiteral("THIRD_PARTY_READER_COMMAND")).toString(), QString());
}

void TestOptionsDialog::projectTranslationIsOfferedAndLoads()
{
    // The translations built from resources/i18n lie beside the programs, where the dialog looks.
    std::unique_ptr<OptionsDialog> dialog = openDialog(translationDirectories());
    const int spanish = dialog->languageCombo->findData(QStringLiteral("es"));
    // findData() gives -1 for a code that is not listed, and 0 is the system default, so a real
    // language is above 0.
    QVERIFY2(spanish > 0, qPrintable(translationDirectories().join(QLatin1Char(','))));
    dialog->languageCombo->setCurrentIndex(spanish);
    dialog->saveOptions();
    QCOMPARE(stored(QStringLiteral("UI_LANGUAGE")).toString(), QStringLiteral("es"));

    QTranslator translator;
    QVERIFY(loadTranslatorForLanguage(translator, QStringLiteral("zimbrellibrary"), QStringLiteral("es")));
    // Installed before the next dialog is built, since that dialog is expected to have its Spanish
    // texts right after construction.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    {
        // Built without folders or settings, as only its texts matter. The inner block destroys it
        // while the translator is still installed.
        OptionsDialog translated;
        QCOMPARE(translated.windowTitle(), QStringLiteral("Opciones"));
        QCOMPARE(translated.sections->sectionList->item(1)->text(), QStringLiteral("Bibliotecas"));
    }
    // Other tests compare English texts such as "daily", so the translation must not stay in
    // place.
    QCoreApplication::removeTranslator(&translator);
}

// announced says whether a click on the box must also emit optionsChanged. The others are stored
// without a signal.
void TestOptionsDialog::checkBoxesWriteAtOnce_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("announced");
    QTest::addRow("close to tray") << QStringLiteral("CLOSE_TO_TRAY") << true;
    QTest::addRow("start to tray") << QStringLiteral("START_TO_TRAY") << false;
    QTest::addRow("ComicInfo.xml") << QStringLiteral("IMPORT_COMIC_INFO_XML_METADATA") << false;
    QTest::addRow("update at start") << QStringLiteral("UPDATE_LIBRARIES_AT_STARTUP") << false;
    QTest::addRow("update periodically") << QStringLiteral("UPDATE_LIBRARIES_PERIODICALLY") << false;
    QTest::addRow("update at a time") << QStringLiteral("UPDATE_LIBRARIES_AT_CERTAIN_TIME") << false;
    QTest::addRow("modified dates") << QStringLiteral("COMPARE_MODIFIED_DATE_ON_LIBRARY_UPDATES") << false;
    QTest::addRow("background image") << QStringLiteral("USE_BACKGROUND_IMAGE_IN_GRID_VIEW") << true;
    QTest::addRow("cover as background") << QStringLiteral("USE_SELECTED_COMIC_COVER_AS_BACKGROUND_IMAGE_IN_GRID_VIEW") << true;
    QTest::addRow("continue reading") << QStringLiteral("DISPLAY_GLOBAL_CONTINUE_READING_IN_GRID_VIEW") << true;
    QTest::addRow("current comic") << QStringLiteral("DISPLAY_CONTINUE_READING_IN_GRID_VIEW") << true;
    QTest::addRow("mix") << QStringLiteral("COMICS_GRID_MIX_FOLDERS_AND_COMICS") << true;
    QTest::addRow("new row") << QStringLiteral("COMICS_GRID_START_COMICS_ON_NEW_ROW") << true;
}

// Clicks each box twice, so both directions are seen to reach the file without saveOptions().
void TestOptionsDialog::checkBoxesWriteAtOnce()
{
    QFETCH(QString, key);
    QFETCH(bool, announced);
    // Both dependants enabled, so every box can be clicked.
    m_settings->setValue(QStringLiteral("CLOSE_TO_TRAY"), true);
    m_settings->setValue(QStringLiteral("COMICS_GRID_MIX_FOLDERS_AND_COMICS"), true);
    std::unique_ptr<OptionsDialog> dialog = openDialog();
    // Joins the key from the data row to its box. The rows cannot hold the boxes themselves,
    // because no dialog exists when they are made.
    const QHash<QString, QCheckBox *> boxes{
        {QStringLiteral("CLOSE_TO_TRAY"), dialog->closeToTray},
        {QStringLiteral("START_TO_TRAY"), dialog->startToTray},
        {QStringLiteral("IMPORT_COMIC_INFO_XML_METADATA"), dialog->importComicInfoXml},
        {QStringLiteral("UPDATE_LIBRARIES_AT_STARTUP"), dialog->updateAtStartup},
        {QStringLiteral("UPDATE_LIBRARIES_PERIODICALLY"), dialog->updatePeriodically},
        {QStringLiteral("UPDATE_LIBRARIES_AT_CERTAIN_TIME"), dialog->updateAtTime},
        {QStringLiteral("COMPARE_MODIFIED_DATE_ON_LIBRARY_UPDATES"), dialog->compareModifiedDate},
        {QStringLiteral("USE_BACKGROUND_IMAGE_IN_GRID_VIEW"), dialog->useBackgroundImage},
        {QStringLiteral("USE_SELECTED_COMIC_COVER_AS_BACKGROUND_IMAGE_IN_GRID_VIEW"), dialog->useCoverAsBackground},
        {QStringLiteral("DISPLAY_GLOBAL_CONTINUE_READING_IN_GRID_VIEW"), dialog->displayGlobalContinueReading},
        {QStringLiteral("DISPLAY_CONTINUE_READING_IN_GRID_VIEW"), dialog->displayContinueReading},
        {QStringLiteral("COMICS_GRID_MIX_FOLDERS_AND_COMICS"), dialog->mixFoldersAndComics},
        {QStringLiteral("COMICS_GRID_START_COMICS_ON_NEW_ROW"), dialog->startComicsOnNewRow},
    };
    QCheckBox *box = boxes.value(key);
    // A row whose key is missing from the table gives a null pointer and stops here.
    QVERIFY(box);
    // Attached after loading, so only the click is counted.
    QSignalSpy changed(dialog.get(), &OptionsDialog::optionsChanged);
    // The starting state differs between boxes, so the expected values are worked out from it.
    const bool before = box->isChecked();
    box->click();
    QCOMPARE(stored(key).toBool(), !before);
    // One click gives at most one signal, even for a box that enables or disables another.
    QCOMPARE(changed.size(), announced ? 1 : 0);
    box->click();
    QCOMPARE(stored(key).toBool(), before);
}

// Some controls depend on a check box: they are disabled or hidden when it is off, but their
// stored values stay.
void TestOptionsDialog::dependentControls()
{
    m_settings->setValue(QStringLiteral("CLOSE_TO_TRAY"), true);
    m_settings->setValue(QStringLiteral("START_TO_TRAY"), true);
    std::unique_ptr<OptionsDialog> dialog = openDialog();
    QVERIFY(dialog->startToTray->isEnabled());
    dialog->closeToTray->click();
    QVERIFY(!dialog->startToTray->isEnabled());
    // Turning off the box it depends on only disables it; the stored choice is kept for when it is
    // enabled again.
    QCOMPARE(stored(QStringLiteral("START_TO_TRAY")).toBool(), true);

    // Nothing is stored for mixing folders and comics, so this also shows that it is on by
    // default.
    QVERIFY(dialog->startComicsOnNewRow->isEnabled());
    dialog->mixFoldersAndComics->click();
    QVERIFY(!dialog->startComicsOnNewRow->isEnabled());

    // The background controls show only with the background image.
    QVERIFY(!dialog->opacitySlider->isHidden());
    // The image is on by default, so this click turns it off. The checks use isHidden() because
    // the dialog itself is never shown: isVisible() would be false for all of its controls.
    dialog->useBackgroundImage->click();
    QCOMPARE(stored(QStringLiteral("USE_BACKGROUND_IMAGE_IN_GRID_VIEW")).toBool(), false);
    // The type is spelled out because the list mixes labels, sliders and a check box, from which
    // no common type could be deduced.
    for (QWidget *widget : std::initializer_list<QWidget *>{dialog->opacityLabel, dialog->opacitySlider, dialog->blurLabel,
                                                            dialog->blurSlider, dialog->useCoverAsBackground})
        QVERIFY(widget->isHidden());
    // Loading check boxes writes nothing: a reload over changed file contents keeps them.
    m_settings->setValue(QStringLiteral("START_TO_TRAY"), false);
    dialog->restoreOptions(m_settings.get());
    QCOMPARE(stored(QStringLiteral("START_TO_TRAY")).toBool(), false);
    // The image is still off in the file, so loading again must leave its controls hidden.
    QVERIFY(dialog->opacitySlider->isHidden());
}

void TestOptionsDialog::sliders()
{
    // Nothing stored: the opacity shows at 20, the recent days at 1 with an empty label.
    std::unique_ptr<OptionsDialog> dialog = openDialog();
    QCOMPARE(dialog->opacitySlider->value(), 20);
    QCOMPARE(dialog->blurSlider->value(), 75);
    QCOMPARE(dialog->recentDays->value(), 1);
    // The label stays empty while no number of days is stored, although the slider already stands
    // at 1.
    QCOMPARE(dialog->recentDaysLabel->text(), QString());

    // Attached once the dialog is loaded, so filling in the sliders is not counted.
    QSignalSpy changed(dialog.get(), &OptionsDialog::optionsChanged);
    dialog->opacitySlider->setValue(35);
    QCOMPARE(stored(QStringLiteral("OPACITY_BACKGROUND_IMAGE_IN_GRID_VIEW")).toDouble(), 0.35);
    dialog->blurSlider->setValue(10);
    QCOMPARE(stored(QStringLiteral("BLUR_RADIUS_BACKGROUND_IMAGE_IN_GRID_VIEW")).toInt(), 10);
    dialog->recentDays->setValue(7);
    QCOMPARE(dialog->recentDaysLabel->text(), QStringLiteral("7"));
    QCOMPARE(stored(QStringLiteral("NUM_DAYS_TO_CONSIDER_RECENT")).toInt(), 7);
    // Three sliders moved, three signals: one for each.
    QCOMPARE(changed.size(), 3);

    m_settings->setValue(QStringLiteral("OPACITY_BACKGROUND_IMAGE_IN_GRID_VIEW"), 0.2);
    m_settings->setValue(QStringLiteral("NUM_DAYS_TO_CONSIDER_RECENT"), 5);
    // A second dialog on the same settings shows that loading a stored number fills the label
    // without the slider being moved.
    std::unique_ptr<OptionsDialog> again = openDialog();
    QCOMPARE(again->opacitySlider->value(), 20);
    QCOMPARE(again->recentDaysLabel->text(), QStringLiteral("5"));
}

// The reset puts back opacity, blur and the cover choice, but leaves the background image itself
// as the user set it.
void TestOptionsDialog::restoreDefaults()
{
    // Starting values away from the defaults, so a reset that did nothing would be noticed.
    m_settings->setValue(QStringLiteral("USE_BACKGROUND_IMAGE_IN_GRID_VIEW"), false);
    m_settings->setValue(QStringLiteral("OPACITY_BACKGROUND_IMAGE_IN_GRID_VIEW"), 0.9);
    m_settings->setValue(QStringLiteral("BLUR_RADIUS_BACKGROUND_IMAGE_IN_GRID_VIEW"), 3);
    m_settings->setValue(QStringLiteral("USE_SELECTED_COMIC_COVER_AS_BACKGROUND_IMAGE_IN_GRID_VIEW"), true);
    std::unique_ptr<OptionsDialog> dialog = openDialog();
    QCOMPARE(dialog->opacitySlider->value(), 90);
    QSignalSpy changed(dialog.get(), &OptionsDialog::optionsChanged);
    // Called by name through the meta-object system. Renaming the method gives no compiler error;
    // the test would fail at the next check instead.
    QMetaObject::invokeMethod(dialog.get(), "resetToDefaults");
    // Only asks for some signal, so the reset is free to emit one or several.
    QVERIFY(!changed.isEmpty());
    QCOMPARE(stored(QStringLiteral("OPACITY_BACKGROUND_IMAGE_IN_GRID_VIEW")).toDouble(), 0.2);
    QCOMPARE(stored(QStringLiteral("BLUR_RADIUS_BACKGROUND_IMAGE_IN_GRID_VIEW")).toInt(), 75);
    QCOMPARE(stored(QStringLiteral("USE_SELECTED_COMIC_COVER_AS_BACKGROUND_IMAGE_IN_GRID_VIEW")).toBool(), false);
    // This switch is on when nothing is stored, so finding it still false proves that the reset
    // passed it over.
    QCOMPARE(stored(QStringLiteral("USE_BACKGROUND_IMAGE_IN_GRID_VIEW")).toBool(), false);
    QCOMPARE(dialog->opacitySlider->value(), 20);
    QCOMPARE(dialog->blurSlider->value(), 75);
    QVERIFY(!dialog->useCoverAsBackground->isChecked());
    QVERIFY(!dialog->useBackgroundImage->isChecked());
}

// The interval and the time are stored as they change, so neither saving nor cancelling decides
// about them.
void TestOptionsDialog::scheduleIsWrittenBeforeSave()
{
    std::unique_ptr<OptionsDialog> dialog = openDialog();
    // The file holds the position in this list, 0 to 6, and not its text. Reordering the entries
    // would change the meaning of settings already stored.
    QCOMPARE(dialog->updateInterval->count(), 7);
    QCOMPARE(dialog->updateInterval->itemText(6), QStringLiteral("daily"));
    dialog->updateInterval->setCurrentIndex(6);
    QCOMPARE(stored(QStringLiteral("UPDATE_LIBRARIES_PERIODICALLY_INTERVAL")).toInt(), 6);
    dialog->updateTime->setTime(QTime(7, 5));
    // Hours and minutes are padded to two digits: 7 and 5 become "07:05".
    QCOMPARE(stored(QStringLiteral("UPDATE_LIBRARIES_AT_CERTAIN_TIME_TIME")).toString(), QStringLiteral("07:05"));
    // Cancel keeps what the controls already wrote, and puts the unsaved command back.
    dialog->readerCommand->setText(QStringLiteral("unsaved"));
    dialog->cancelButton->click();
    QCOMPARE(stored(QStringLiteral("UPDATE_LIBRARIES_PERIODICALLY_INTERVAL")).toInt(), 6);
    // Nothing was ever stored for the command, so going back to the stored state means an empty
    // field.
    QCOMPARE(dialog->readerCommand->text(), QString());
    QVERIFY(!stored(QStringLiteral("THIRD_PARTY_READER_COMMAND")).isValid());
}

// Puts a value into the file for each option listed, checks that the controls show it, then saves
// and compares the file with the same list. A control that rounds or drops its value would show
// up.
void TestOptionsDialog::everyOptionRoundTrips()
{
    struct Value {
        const char *key;
        QVariant value;
    };
    // The last two entries are an awkward pair on purpose: the new-row box is on while the box it
    // depends on is off, and its value still has to survive.
    const QList<Value> values{
        {"CLOSE_TO_TRAY", true},
        {"START_TO_TRAY", true},
        {"IMPORT_COMIC_INFO_XML_METADATA", true},
        {"NUM_DAYS_TO_CONSIDER_RECENT", 12},
        {"THIRD_PARTY_READER_COMMAND", QStringLiteral("reader \"{comic_file_path}\"")},
        {"UPDATE_LIBRARIES_AT_STARTUP", true},
        {"UPDATE_LIBRARIES_PERIODICALLY", true},
        {"UPDATE_LIBRARIES_PERIODICALLY_INTERVAL", 4},
        {"UPDATE_LIBRARIES_AT_CERTAIN_TIME", true},
        {"UPDATE_LIBRARIES_AT_CERTAIN_TIME_TIME", QStringLiteral("23:45")},
        {"COMPARE_MODIFIED_DATE_ON_LIBRARY_UPDATES", true},
        {"USE_BACKGROUND_IMAGE_IN_GRID_VIEW", false},
        {"OPACITY_BACKGROUND_IMAGE_IN_GRID_VIEW", 0.55},
        {"BLUR_RADIUS_BACKGROUND_IMAGE_IN_GRID_VIEW", 40},
        {"USE_SELECTED_COMIC_COVER_AS_BACKGROUND_IMAGE_IN_GRID_VIEW", true},
        {"DISPLAY_GLOBAL_CONTINUE_READING_IN_GRID_VIEW", false},
        {"DISPLAY_CONTINUE_READING_IN_GRID_VIEW", false},
        {"COMICS_GRID_MIX_FOLDERS_AND_COMICS", false},
        {"COMICS_GRID_START_COMICS_ON_NEW_ROW", true},
    };
    for (const Value &value : values)
        m_settings->setValue(QLatin1String(value.key), value.value);
    std::unique_ptr<OptionsDialog> dialog = openDialog();
    QVERIFY(dialog->closeToTray->isChecked() && dialog->startToTray->isChecked());
    QVERIFY(dialog->importComicInfoXml->isChecked());
    QCOMPARE(dialog->recentDays->value(), 12);
    QCOMPARE(dialog->readerCommand->text(), QStringLiteral("reader \"{comic_file_path}\""));
    QVERIFY(dialog->updateAtStartup->isChecked() && dialog->updatePeriodically->isChecked() && dialog->updateAtTime->isChecked());
    QCOMPARE(dialog->updateInterval->currentIndex(), 4);
    // "23:45" is read as hours and minutes, the reverse of what is written on a change.
    QCOMPARE(dialog->updateTime->time(), QTime(23, 45));
    QVERIFY(dialog->compareModifiedDate->isChecked());
    QVERIFY(!dialog->useBackgroundImage->isChecked());
    // 0.55 in the file is 55 on the slider, and must be 0.55 again after the save.
    QCOMPARE(dialog->opacitySlider->value(), 55);
    QCOMPARE(dialog->blurSlider->value(), 40);
    QVERIFY(dialog->useCoverAsBackground->isChecked());
    QVERIFY(!dialog->displayGlobalContinueReading->isChecked() && !dialog->displayContinueReading->isChecked());
    QVERIFY(!dialog->mixFoldersAndComics->isChecked() && dialog->startComicsOnNewRow->isChecked());
    // Disabled but still checked: the loaded value is shown even though it has no effect now.
    QVERIFY(!dialog->startComicsOnNewRow->isEnabled());
    // The comparison that follows is between texts, since an INI file holds text: true is compared
    // as "true" and 12 as "12".
    dialog->saveOptions();
    // Loading and saving changed none of them.
    for (const Value &value : values)
        QVERIFY2(stored(QLatin1String(value.key)).toString() == value.value.toString(), value.key);
}

QTEST_MAIN(TestOptionsDialog)
#include "tst_libraryoptionsdialog.moc"
