/*
 * Feeds an OptionsDialog from a settings file, works its controls by clicks and direct calls, and
 * reads the file back to see what was written. A test puts its values in m_settings first and then
 * calls start, which loads the configuration, builds the dialog and restores it from that same
 * object. Values set later reach the controls only through another restoreOptions. The colour and
 * folder choosers are replaced by functions with fixed answers, so no test waits for a person.
 * Signal spies are made after start, which keeps the signals of the first restore out of their
 * counts.
 */
#include "appearancetabwidget.h"
#include "themeeditordialog.h"
#include "configuration.h"
#include "optionsdialog.h"
#include "panels/panelfixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include "zimbrel3dflowconfigwidget.h"
#include "zimbrelsettingswidget.h"
#include "zimbrelspinsliderwidget.h"

#include <QListWidget>

namespace {
// Reads the colour the sample widget really shows, which may differ from the stored one while a
// choice is unsaved. The widget's own background role picks the palette entry it paints with.
QColor sampleColour(const OptionsDialog &dialog)
{
    return dialog.backgroundColor->palette().color(dialog.backgroundColor->backgroundRole());
}
} // namespace

// The viewer's options dialog over a real Zimbrel.ini: what is written at once, what on
// Save, and what Cancel undoes.
class TestOptionsDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_themes = std::make_unique<ViewerThemes>(); }
    void cleanupTestCase() { m_themes.reset(); }
    void init();
    void cleanup();
    void sectionsAndTexts();
    void restoreShowsStoredValues();
    void immediateWrites();
    void saveWritesTheRest();
    void goToFlowSize_data();
    void goToFlowSize();
    void levelsFromCode();
    void resetLevels();
    void cancelAfterClearOrChoose();
    void backgroundFollowsTheme();
    void oddStoredValues();

private:
    std::unique_ptr<ViewerThemes> m_themes;
    // The configuration and the dialog are both handed this raw pointer, so it has to outlive
    // their use of it.
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<OptionsDialog> m_dialog;
    void start();
    // Opens its own QSettings on the file; Qt lets objects on the same file within one process see
    // each other's changes at once. A missing key reads as 0 or false here, so the tests about
    // removed keys ask m_settings->contains instead.
    QVariant stored(const char *key) const
    {
        return QSettings(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat).value(QLatin1String(key));
    }
};

void TestOptionsDialog::init()
{
    // The file goes before the QSettings on it is made, so each test starts without stored values.
    QFile::remove(Zimbrel::Configuration::settingsFilePath());
    m_settings = std::make_unique<QSettings>(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    // The themes object is shared by the tests, and one that stops early may have left the dark
    // theme on.
    m_themes->use(QStringLiteral("builtin/light"));
}

// The order matters: the dialog goes first, then the configuration is given null in place of the
// settings, and only then are the settings freed.
void TestOptionsDialog::cleanup()
{
    m_dialog.reset();
    Zimbrel::Configuration::instance().load(nullptr);
    m_settings.reset();
}

void TestOptionsDialog::start()
{
    // Comes before the dialog is built, so that the dialog never meets the configuration of an
    // earlier test.
    Zimbrel::Configuration::instance().load(m_settings.get());
    m_dialog = std::make_unique<OptionsDialog>();
    // An invalid QColor is the answer of a cancelled chooser. Tests that want a choice replace
    // these functions after start.
    m_dialog->askColor = [](const QColor &, QWidget *) { return QColor(); };
    m_dialog->askFolder = [] { return QString(); };
    m_dialog->restoreOptions(m_settings.get());
}

void TestOptionsDialog::sectionsAndTexts()
{
    start();
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Options"));
    QVERIFY(m_dialog->isModal());
    QStringList titles;
    for (int i = 0; i < m_dialog->sections->sectionList->count(); ++i)
        titles << m_dialog->sections->sectionList->item(i)->text();
    QCOMPARE(titles, (QStringList{"General", "Page Flow", "Image adjustment", "Appearance", "Shortcuts"}));
    // The dialog has not been shown, so isVisible would be false for every child. isHidden is true
    // only for a widget that was itself hidden.
    QVERIFY(m_dialog->flowConfig->vSyncCheck->isHidden());
    // The shared theme page, with the background colour group just before its last item.
    auto *appearance = qobject_cast<AppearanceTabWidget *>(m_dialog->appearancePage);
    QVERIFY(appearance != nullptr);
    QLayout *layout = appearance->mainLayout;
    // The item before the last: with five items this is index 3. widget() gives null for a spacer
    // or a nested layout, hence the check that follows.
    QWidget *colorGroup = layout->itemAt(layout->count() - 2)->widget();
    QVERIFY(colorGroup != nullptr);
    QVERIFY(colorGroup->isAncestorOf(m_dialog->backgroundColor));
    QCOMPARE(m_dialog->languageCombo->itemText(0), QStringLiteral("System default"));
    QCOMPARE(m_dialog->scalingMethodCombo->count(), 3);
    QCOMPARE(m_dialog->contrastS->spinBox->maximum(), 250);
    QCOMPARE(m_dialog->brightnessS->spinBox->maximum(), 100);
    // These limits are also the lowest and highest rows of goToFlowSize_data.
    QCOMPARE(m_dialog->goToFlowSizeSlider->minimum(), 125);
    QCOMPARE(m_dialog->goToFlowSizeSlider->maximum(), 350);
    QVERIFY(m_dialog->escapeCancelsMode->toolTip().startsWith(QStringLiteral("Escape cancels the first of these")));
    // A folder chosen in the chooser replaces the path; a cancelled one leaves it.
    m_dialog->pathEdit->setText(QStringLiteral("/old"));
    // Called directly while the chooser still answers as cancelled. The click further down also
    // proves that the button is connected.
    m_dialog->findFolder();
    QCOMPARE(m_dialog->pathEdit->text(), QStringLiteral("/old"));
    m_dialog->askFolder = [] { return QStringLiteral("/comics"); };
    QTest::mouseClick(m_dialog->pathFindButton, Qt::LeftButton);
    QCOMPARE(m_dialog->pathEdit->text(), QStringLiteral("/comics"));
}

void TestOptionsDialog::restoreShowsStoredValues()
{
    m_settings->setValue("MAG_GLASS_CIRCULAR", false);
    m_settings->setValue("MOUSE_MODE", 2);
    m_settings->setValue("ESCAPE_KEY_BEHAVIOR", 1);
    m_settings->setValue("SCALING_METHOD", 1);
    m_settings->setValue("GO_TO_FLOW_SIZE", QSize(126, 200));
    m_settings->setValue("QUICK_NAVI_MODE", true);
    start();
    // The ring option depends on the circular glass, which is stored as off. Clicking the circular
    // box below enables it again.
    QVERIFY(!m_dialog->magGlassRingCheck->isEnabled());
    QVERIFY(m_dialog->mouseModeButtons[2]->isChecked());
    QVERIFY(m_dialog->escapeCancelsMode->isChecked());
    QCOMPARE(m_dialog->scalingMethodCombo->currentIndex(), 1);
    // The slider shows the height of the stored size; the width of 126 plays no part.
    QCOMPARE(m_dialog->goToFlowSizeSlider->value(), 200);
    QVERIFY(m_dialog->quickNavi->isChecked());
    // Nothing was stored for this or for the contrast, so both show their defaults.
    QVERIFY(m_dialog->fitToWidthRatio->isChecked());
    QCOMPARE(m_dialog->contrastS->getValue(), 100);
    QTest::mouseClick(m_dialog->magGlassCircularCheck, Qt::LeftButton);
    QVERIFY(m_dialog->magGlassRingCheck->isEnabled());

    // Restoring the scaling method announces nothing and writes nothing.
    QSignalSpy imageOptions(m_dialog.get(), &OptionsDialog::changedImageOptions);
    m_settings->setValue("SCALING_METHOD", 0);
    m_dialog->restoreOptions(m_settings.get());
    QCOMPARE(m_dialog->scalingMethodCombo->currentIndex(), 0);
    QCOMPARE(imageOptions.count(), 0);
}

void TestOptionsDialog::immediateWrites()
{
    // Stored as true so that the unsaved unchecking further down would show if it were written too
    // early.
    m_settings->setValue("SHOW_TIME_IN_INFO", true);
    start();
    QSignalSpy imageOptions(m_dialog.get(), &OptionsDialog::changedImageOptions);
    QSignalSpy filters(m_dialog.get(), &OptionsDialog::changedFilters);

    // The default index is 2, so this is a real change; a combo box sends no change signal when it
    // is set to its current index.
    m_dialog->scalingMethodCombo->setCurrentIndex(0);
    QCOMPARE(stored("SCALING_METHOD").toInt(), 0);
    // The box is checked by default, so one click turns it off and false is stored.
    QTest::mouseClick(m_dialog->fitToWidthRatio, Qt::LeftButton);
    QCOMPARE(stored("ENLARGE_IMAGES").toBool(), false);
    QTest::mouseClick(m_dialog->coverSPCheckBox, Qt::LeftButton);
    QCOMPARE(stored("COVER_IS_SP").toBool(), false);
    // One signal for each of the three changes above.
    QCOMPARE(imageOptions.count(), 3);

    m_dialog->contrastS->spinBox->setValue(140);
    QCOMPARE(stored("CONTRAST").toInt(), 140);
    QCOMPARE(filters.count(), 1);
    // The arguments are brightness, contrast and gamma. Each signal carries all three, including
    // those that did not change.
    QCOMPARE(filters.last(), (QVariantList{0, 140, 100}));

    // These wait for Save.
    m_dialog->pathEdit->setText(QStringLiteral("/comics"));
    m_dialog->quickNavi->setChecked(true);
    m_dialog->mouseModeButtons[1]->setChecked(true);
    m_dialog->showTimeInInformationLabel->setChecked(false);
    // The path, the mode and the other values are still those that start left or the test stored.
    QCOMPARE(stored("PATH").toString(), QStringLiteral("."));
    QCOMPARE(stored("QUICK_NAVI_MODE").toBool(), false);
    QCOMPARE(stored("MOUSE_MODE").toInt(), 0);
    QCOMPARE(stored("SHOW_TIME_IN_INFO").toBool(), true);

    // Cancel re-reads what is stored; what was written at once stays written.
    QTest::mouseClick(m_dialog->cancelButton, Qt::LeftButton);
    QCOMPARE(m_dialog->pathEdit->text(), QStringLiteral("."));
    QVERIFY(!m_dialog->quickNavi->isChecked());
    QVERIFY(m_dialog->mouseModeButtons[0]->isChecked());
    QCOMPARE(stored("CONTRAST").toInt(), 140);
    // Cancel reads the controls back from the file, and 140 is already in it, so the contrast does
    // not return to 100.
    QCOMPARE(m_dialog->contrastS->getValue(), 140);
    QCOMPARE(stored("COVER_IS_SP").toBool(), false);
    QVERIFY(!m_dialog->coverSPCheckBox->isChecked());
}

void TestOptionsDialog::saveWritesTheRest()
{
    // A language the combo does not offer is shown as the first entry, the system default. Saving
    // that entry removes the key instead of storing a value.
    m_settings->setValue("UI_LANGUAGE", QStringLiteral("xx_unknown"));
    start();
    QCOMPARE(m_dialog->languageCombo->currentIndex(), 0);
    QSignalSpy changed(m_dialog.get(), &ZimbrelOptionsDialog::optionsChanged);
    QSignalSpy imageOptions(m_dialog.get(), &OptionsDialog::changedImageOptions);
    // Shown so that finding the dialog invisible after Save proves that Save closed it.
    m_dialog->show();
    m_dialog->pathEdit->setText(QStringLiteral("/comics"));
    m_dialog->quickNavi->setChecked(true);
    m_dialog->disableShowOnMouseOver->setChecked(true);
    m_dialog->mouseModeButtons[2]->setChecked(true);
    m_dialog->escapeCancelsMode->setChecked(true);
    m_dialog->magGlassCircularCheck->setChecked(true);
    m_dialog->showTimeInInformationLabel->setChecked(false);
    m_dialog->doNotTurnPageOnScroll->setChecked(true);
    QTest::mouseClick(m_dialog->acceptButton, Qt::LeftButton);
    QCOMPARE(changed.count(), 1);
    // Save announces the image options once, although no image control was touched.
    QCOMPARE(imageOptions.count(), 1);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(stored("PATH").toString(), QStringLiteral("/comics"));
    QCOMPARE(stored("QUICK_NAVI_MODE").toBool(), true);
    QCOMPARE(stored("DISABLE_MOUSE_OVER_GOTO_FLOW").toBool(), true);
    QCOMPARE(stored("MOUSE_MODE").toInt(), 2);
    QCOMPARE(stored("ESCAPE_KEY_BEHAVIOR").toInt(), 1);
    QCOMPARE(stored("MAG_GLASS_CIRCULAR").toBool(), true);
    QCOMPARE(stored("SHOW_TIME_IN_INFO").toBool(), false);
    QCOMPARE(stored("DO_NOT_TURN_PAGE_ON_SCROLL").toBool(), true);
    // This control was left alone, so its default is what the file holds.
    QCOMPARE(stored("SCALING_METHOD").toInt(), 2);
    QVERIFY(!m_settings->contains("UI_LANGUAGE"));
    // No colour was chosen, so Save must not fix the theme's current colour as the user's own.
    QVERIFY(!m_settings->contains("BACKGROUND_COLOR_10"));
}

void TestOptionsDialog::goToFlowSize_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QSize>("saved");
    // The position is the height, and the expected widths are 0.63 of it rounded down: 200 gives
    // 126, and 125 gives 78.75, saved as 78.
    QTest::addRow("200") << 200 << QSize(126, 200);
    QTest::addRow("125") << 125 << QSize(78, 125);
    QTest::addRow("350") << 350 << QSize(220, 350);
}

void TestOptionsDialog::goToFlowSize()
{
    QFETCH(int, position);
    QFETCH(QSize, saved);
    start();
    m_dialog->goToFlowSizeSlider->setSliderPosition(position);
    m_dialog->saveOptions();
    QCOMPARE(stored("GO_TO_FLOW_SIZE").toSize(), saved);
    // The slider comes back from the height alone, so the fraction lost in the width does not move
    // it on a save and restore.
    m_dialog->restoreOptions(m_settings.get());
    QCOMPARE(m_dialog->goToFlowSizeSlider->value(), position);
}

void TestOptionsDialog::levelsFromCode()
{
    m_settings->setValue("BRIGHTNESS", 30);
    // Above the control's maximum of 250.
    m_settings->setValue("CONTRAST", 300);
    start();
    // Clamped by the control and written back clamped.
    QCOMPARE(m_dialog->contrastS->getValue(), 250);
    QCOMPARE(stored("CONTRAST").toInt(), 250);

    QSignalSpy filters(m_dialog.get(), &OptionsDialog::changedFilters);
    // The same levels the controls already show, with gamma at its default, so nothing is
    // announced.
    m_dialog->setFilters(30, 250, 100);
    QCOMPARE(filters.count(), 0);
    // -1 asks for a level's default: 0 for brightness and 100 for contrast and gamma. Gamma
    // already is 100, so two signals come and not three.
    m_dialog->setFilters(-1, -1, -1);
    QCOMPARE(filters.count(), 2); // brightness and contrast differed
    QCOMPARE(filters.last(), (QVariantList{0, 100, 100}));
    QCOMPARE(stored("BRIGHTNESS").toInt(), 0);
    QCOMPARE(stored("CONTRAST").toInt(), 100);
    QCOMPARE(stored("GAMMA").toInt(), 100);
    m_dialog->setFilters(10, 120, 80);
    // Each changed level may send its own signal, so only the last one is sure to carry all three
    // new values.
    QCOMPARE(filters.last(), (QVariantList{10, 120, 80}));
    QCOMPARE(stored("GAMMA").toInt(), 80);
}

void TestOptionsDialog::resetLevels()
{
    m_settings->setValue("BRIGHTNESS", 30);
    m_settings->setValue("GAMMA", 60);
    start();
    QSignalSpy filters(m_dialog.get(), &OptionsDialog::changedFilters);
    // Only pressed at this point: the reset has to act on the press, and the checks run before the
    // release.
    QTest::mousePress(m_dialog->resetButton, Qt::LeftButton);
    QCOMPARE(filters.last(), (QVariantList{0, 100, 100}));
    QCOMPARE(stored("BRIGHTNESS").toInt(), 0);
    QCOMPARE(stored("GAMMA").toInt(), 100);
    QTest::mouseRelease(m_dialog->resetButton, Qt::LeftButton);
}

void TestOptionsDialog::cancelAfterClearOrChoose()
{
    const QColor stored10(0x12, 0x34, 0x56);
    m_settings->setValue("BACKGROUND_COLOR_10", stored10);
    start();
    // A stored colour takes the place of the theme's.
    QVERIFY(!m_dialog->followsTheme());
    QCOMPARE(sampleColour(*m_dialog), stored10);

    // A colour chosen and then cancelled: the stored one comes back.
    m_dialog->askColor = [](const QColor &, QWidget *) { return QColor(Qt::magenta); };
    QTest::mouseClick(m_dialog->selectBackgroundColorButton, Qt::LeftButton);
    // The sample shows the choice at once, while the key keeps the old colour until Save.
    QCOMPARE(sampleColour(*m_dialog), QColor(Qt::magenta));
    QTest::mouseClick(m_dialog->cancelButton, Qt::LeftButton);
    QCOMPARE(m_settings->value("BACKGROUND_COLOR_10").value<QColor>(), stored10);
    QCOMPARE(sampleColour(*m_dialog), stored10);

    // A cancelled chooser changes nothing.
    m_dialog->askColor = [](const QColor &, QWidget *) { return QColor(); };
    m_dialog->showColorDialog();
    QCOMPARE(sampleColour(*m_dialog), stored10);

    // Clear removes the key at once; Cancel does not bring it back.
    QTest::mouseClick(m_dialog->clearBackgroundColorButton, Qt::LeftButton);
    QVERIFY(!m_settings->contains("BACKGROUND_COLOR_10"));
    QTest::mouseClick(m_dialog->cancelButton, Qt::LeftButton);
    QVERIFY(!m_settings->contains("BACKGROUND_COLOR_10"));
    // With the key gone, the restore done by Cancel falls back on the theme's default background.
    QVERIFY(m_dialog->followsTheme());
    QCOMPARE(sampleColour(*m_dialog), m_themes->current().viewer.defaultBackgroundColor);

    // A chosen colour is written on Save.
    m_dialog->askColor = [](const QColor &, QWidget *) { return QColor(Qt::darkGreen); };
    m_dialog->showColorDialog();
    m_dialog->saveOptions();
    QCOMPARE(m_settings->value("BACKGROUND_COLOR_10").value<QColor>(), QColor(Qt::darkGreen));
}

void TestOptionsDialog::backgroundFollowsTheme()
{
    start();
    const QColor light = m_themes->current().viewer.defaultBackgroundColor;
    QCOMPARE(sampleColour(*m_dialog), light);
    m_themes->use(QStringLiteral("builtin/dark"));
    const QColor dark = m_themes->current().viewer.defaultBackgroundColor;
    // Without this check, two themes sharing a background would let the next comparison pass even
    // if the sample never changed.
    QVERIFY(dark != light);
    QCOMPARE(sampleColour(*m_dialog), dark);

    m_dialog->askColor = [](const QColor &, QWidget *) { return QColor(Qt::yellow); };
    m_dialog->showColorDialog();
    // The yellow is chosen but not saved, and still a theme change must not replace it.
    m_themes->use(QStringLiteral("builtin/light"));
    QCOMPARE(sampleColour(*m_dialog), QColor(Qt::yellow));
}

void TestOptionsDialog::oddStoredValues()
{
    // Neither number belongs to a choice in the dialog. An unknown mouse mode leaves all its
    // buttons unchecked, while an unknown Escape behaviour selects quitting.
    m_settings->setValue("MOUSE_MODE", 5);
    m_settings->setValue("ESCAPE_KEY_BEHAVIOR", 7);
    start();
    for (QRadioButton *button : m_dialog->mouseModeButtons)
        QVERIFY(!button->isChecked());
    QVERIFY(m_dialog->escapeQuits->isChecked());
    // Saving replaces both odd numbers with 0, even though no mouse mode button is checked.
    m_dialog->saveOptions();
    QCOMPARE(stored("MOUSE_MODE").toInt(), 0);
    QCOMPARE(stored("ESCAPE_KEY_BEHAVIOR").toInt(), 0);
}

QTEST_MAIN(TestOptionsDialog)
#include "tst_optionsdialog.moc"
