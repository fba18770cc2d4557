/*
 * Checks an options dialog against the settings store it reads and writes. Each test gives the
 * dialog a fresh ini file, changes a widget or a stored key, and compares three views of the same
 * state: the stored keys, the numbers shown by the sliders and the checked radio button. Changes
 * are written at once and not on Save, so the tests read the store right after touching a widget.
 * Restoring goes the other way, and on a store with no type it also writes defaults.
 */
#include "zimbrel3dflowconfigwidget.h"
#include "zimbreloptionsdialog.h"
#include "zimbrelspinsliderwidget.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// The order is part of the tests: it must match customSliders(), because stored and shown values
// are compared as lists, position by position.
const QStringList customKeys{"X_ROTATION", "Y_POSITION", "COVER_DISTANCE", "CENTRAL_DISTANCE", "ZOOM_LEVEL", "Y_COVER_OFFSET",
                             "Z_COVER_OFFSET", "COVER_ROTATION", "FADE_OUT_DIST", "LIGHT_STRENGTH", "MAX_ANGLE"};

// The fallback of -999 lies outside every slider range, the lowest of which starts at -100, so an
// absent key cannot pass for a stored value.
QList<int> storedCustomValues(QSettings &settings)
{
    QList<int> values;
    for (const QString &key : customKeys)
        values.append(settings.value(key, -999).toInt());
    return values;
}

QList<int> shownValues(const Zimbrel3DFlowConfigWidget &widget)
{
    QList<int> values;
    for (ZimbrelSpinSliderWidget *slider : widget.customSliders())
        values.append(slider->getValue());
    return values;
}

// The position in the list is the number stored as FLOW_TYPE_GL, so Classic is 0 and Roulette is
// 4. The custom type, 5, has no button.
QList<QRadioButton *> radios(const ZimbrelOptionsDialog &dialog)
{
    const Zimbrel3DFlowConfigWidget *c = dialog.flowConfig;
    return {c->radioClassic, c->radioStripe, c->radioOverlapped, c->radioModern, c->radioRoulette};
}

// Gives -1 when no button is checked, which is the expected state after a custom type is restored.
int checkedRadio(const ZimbrelOptionsDialog &dialog)
{
    const QList<QRadioButton *> all = radios(dialog);
    for (int i = 0; i < all.size(); ++i) {
        if (all[i]->isChecked())
            return i;
    }
    return -1;
}
} // namespace

class TestZimbrelOptionsDialog : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void presetWritesItsValues_data();
    void presetWritesItsValues();
    void absentTypeRestoresClassic();
    void switchingPresetsReportsBoth();
    void customSliderMakesTheTypeCustom();
    void restoringCustomLoadsTheKeys();
    void roundTripThroughASecondDialog_data();
    void roundTripThroughASecondDialog();
    void vSyncOnlyTwoCountsAsChecked_data();
    void vSyncOnlyTwoCountsAsChecked();
    void performanceAndVSyncAreWritten();
    void saveReportsAndCancelRereads();
    void enterActivatesCancel();
    void shortcutsPageAndAdvancedToggle();
    void sliderRanges();

private:
    std::unique_ptr<QSettings> m_settings;
    QTemporaryDir m_dir;
    int m_round = 0;
};

void TestZimbrelOptionsDialog::init()
{
    // Qt Test calls init() before each test and each data row. Counting up the file name gives
    // options1.ini, options2.ini and so on, so nothing stored by one row reaches the next. Dialogs
    // get the bare pointer and are gone before it is replaced.
    m_settings = std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("options%1.ini").arg(++m_round)), QSettings::IniFormat);
}

void TestZimbrelOptionsDialog::presetWritesItsValues_data()
{
    QTest::addColumn<int>("preset");
    QTest::addColumn<QList<int>>("values");
    // The numbers stand in the order of the custom keys, so in this row 18 is the cover distance
    // and 40 the cover rotation.
    QTest::addRow("classic") << 0 << QList<int>{0, -20, 18, 100, -7, 0, 10, 40, 2, 3, 30};
    QTest::addRow("stripe") << 1 << QList<int>{0, -20, 110, 20, -7, 0, 1, 0, 6, 4, 30};
    QTest::addRow("overlapped stripe") << 2 << QList<int>{0, -20, 18, 100, -7, 0, 10, 0, 2, 3, 30};
    QTest::addRow("modern") << 3 << QList<int>{15, 0, 18, 100, -8, 0, 10, 50, 3, 3, 20};
    QTest::addRow("roulette, visibility 2.5 truncated") << 4 << QList<int>{0, -20, 18, 100, -7, 10, 10, 50, 2, 3, 5};
}

void TestZimbrelOptionsDialog::presetWritesItsValues()
{
    QFETCH(int, preset);
    QFETCH(QList<int>, values);
    ZimbrelOptionsDialog dialog;
    dialog.restoreOptions(m_settings.get());
    if (preset == 0) // Classic is already checked: choose another first to toggle it back on.
        radios(dialog)[3]->setChecked(true);
    radios(dialog)[preset]->setChecked(true);
    QCOMPARE(m_settings->value("FLOW_TYPE_GL").toInt(), preset);
    // Choosing a preset must also write its eleven numbers to the custom keys, show them on the
    // sliders and agree with what sliderValues() works out from the preset.
    QCOMPARE(storedCustomValues(*m_settings), values);
    QCOMPARE(shownValues(*dialog.flowConfig), values);
    QCOMPARE(Zimbrel3DFlowConfigWidget::sliderValues(presetForFlowType(preset)), values);
}

void TestZimbrelOptionsDialog::absentTypeRestoresClassic()
{
    ZimbrelOptionsDialog dialog;
    // Created before the restore, because the report expected below comes from the restore itself.
    QSignalSpy changed(&dialog, &ZimbrelOptionsDialog::optionsChanged);
    dialog.restoreOptions(m_settings.get());
    QCOMPARE(m_settings->value("FLOW_TYPE_GL").toInt(), 0);
    QCOMPARE(m_settings->value("PERFORMANCE").toInt(), 1);
    QCOMPARE(storedCustomValues(*m_settings), (QList<int>{0, -20, 18, 100, -7, 0, 10, 40, 2, 3, 30}));
    QCOMPARE(checkedRadio(dialog), 0);
    QVERIFY(!changed.isEmpty());
    // Defaults are written for the type, the performance and the custom keys, but V_SYNC is left
    // absent.
    QVERIFY(!m_settings->contains("V_SYNC"));
}

void TestZimbrelOptionsDialog::switchingPresetsReportsBoth()
{
    ZimbrelOptionsDialog dialog;
    dialog.restoreOptions(m_settings.get());
    QCOMPARE(checkedRadio(dialog), 0);
    QList<int> typesWritten;
    QSignalSpy changed(&dialog, &ZimbrelOptionsDialog::optionsChanged);
    // Notes the stored type at the moment of each report, which shows the order of the writes and
    // not just the final state.
    connect(&dialog, &ZimbrelOptionsDialog::optionsChanged, this, [&] { typesWritten.append(m_settings->value("FLOW_TYPE_GL").toInt()); });
    dialog.flowConfig->radioStripe->setChecked(true);
    // Checking one button unchecks another, and both toggles report.
    QVERIFY(changed.size() >= 2);
    QVERIFY(typesWritten.contains(0)); // the unchecked Classic reported as well
    // The newly checked button has to be written last; otherwise the store would end on the old
    // type.
    QCOMPARE(typesWritten.last(), 1);
    QCOMPARE(m_settings->value("FLOW_TYPE_GL").toInt(), 1);
    QCOMPARE(m_settings->value("COVER_DISTANCE").toInt(), 110);
}

void TestZimbrelOptionsDialog::customSliderMakesTheTypeCustom()
{
    ZimbrelOptionsDialog dialog;
    dialog.restoreOptions(m_settings.get());
    QSignalSpy changed(&dialog, &ZimbrelOptionsDialog::optionsChanged);
    dialog.flowConfig->maxAngleSlider->setValue(45);
    QCOMPARE(m_settings->value("FLOW_TYPE_GL").toInt(), 5);
    QCOMPARE(m_settings->value("MAX_ANGLE").toInt(), 45);
    // Two keys change, the type and the angle, but listeners must be told only once.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(checkedRadio(dialog), 0); // no radio button is unchecked by it

    // Through the slider as a user would drag it.
    dialog.flowConfig->coverRotationSlider->slider->setValue(123);
    QCOMPARE(m_settings->value("COVER_ROTATION").toInt(), 123);
}

void TestZimbrelOptionsDialog::restoringCustomLoadsTheKeys()
{
    // All eleven lie inside their sliders' ranges, so none is cut on the way in and the lists can
    // be compared as they are.
    const QList<int> custom{30, 50, 70, 20, -12, 5, -5, 200, 8, 9, 60};
    m_settings->setValue("FLOW_TYPE_GL", 5);
    m_settings->setValue("PERFORMANCE", 3);
    for (int i = 0; i < customKeys.size(); ++i)
        m_settings->setValue(customKeys[i], custom[i]);
    ZimbrelOptionsDialog dialog;
    dialog.restoreOptions(m_settings.get());
    QCOMPARE(shownValues(*dialog.flowConfig), custom);
    QCOMPARE(checkedRadio(dialog), -1);
    QCOMPARE(dialog.flowConfig->performanceSlider->value(), 3);
    // The sliders are loaded one after another. A write in the middle of that would put
    // half-loaded values into the store, so the type and all the keys are compared again.
    QCOMPARE(m_settings->value("FLOW_TYPE_GL").toInt(), 5);
    QCOMPARE(storedCustomValues(*m_settings), custom);

    // Absent custom keys read as 0.
    m_settings->remove("MAX_ANGLE");
    // Without an argument the dialog rereads the settings object it was given before.
    dialog.restoreOptions();
    QCOMPARE(dialog.flowConfig->maxAngleSlider->getValue(), 0);
}

void TestZimbrelOptionsDialog::roundTripThroughASecondDialog_data()
{
    QTest::addColumn<int>("preset");
    // Starts at 1 because an empty store gives Classic anyway; a row for 0 would pass even if
    // nothing had been saved.
    for (int i = 1; i < 5; ++i)
        QTest::addRow("preset %d", i) << i;
}

void TestZimbrelOptionsDialog::roundTripThroughASecondDialog()
{
    QFETCH(int, preset);
    {
        // The inner scope destroys this dialog before the second is made, so only the settings can
        // carry the choice over.
        ZimbrelOptionsDialog first;
        first.restoreOptions(m_settings.get());
        radios(first)[preset]->setChecked(true);
        // Differs from the default of 1, so reading 2 later proves that it was stored.
        first.flowConfig->performanceSlider->setValue(2);
    }
    ZimbrelOptionsDialog second;
    second.restoreOptions(m_settings.get());
    QCOMPARE(checkedRadio(second), preset);
    QCOMPARE(shownValues(*second.flowConfig), Zimbrel3DFlowConfigWidget::sliderValues(presetForFlowType(preset)));
    QCOMPARE(second.flowConfig->performanceSlider->value(), 2);
    QCOMPARE(m_settings->value("FLOW_TYPE_GL").toInt(), preset);
}

void TestZimbrelOptionsDialog::vSyncOnlyTwoCountsAsChecked_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("checked");
    QTest::addRow("2") << QVariant(2) << true;
    QTest::addRow("1") << QVariant(1) << false;
    QTest::addRow("0") << QVariant(0) << false;
    QTest::addRow("absent") << QVariant() << false;
}

void TestZimbrelOptionsDialog::vSyncOnlyTwoCountsAsChecked()
{
    QFETCH(QVariant, stored);
    m_settings->setValue("FLOW_TYPE_GL", 0);
    // An invalid variant stands for the absent key, so nothing is written for that row.
    if (stored.isValid())
        m_settings->setValue("V_SYNC", stored);
    ZimbrelOptionsDialog dialog;
    // Checked beforehand, so the rows that expect false show that restoring clears the box and
    // does not just leave it alone.
    dialog.flowConfig->vSyncCheck->setChecked(true);
    dialog.restoreOptions(m_settings.get());
    QTEST(dialog.flowConfig->vSyncCheck->isChecked(), "checked");
}

void TestZimbrelOptionsDialog::performanceAndVSyncAreWritten()
{
    ZimbrelOptionsDialog dialog;
    dialog.restoreOptions(m_settings.get());
    QSignalSpy changed(&dialog, &ZimbrelOptionsDialog::optionsChanged);
    dialog.flowConfig->performanceSlider->setValue(3);
    QCOMPARE(m_settings->value("PERFORMANCE").toInt(), 3);
    QCOMPARE(changed.size(), 1);
    dialog.flowConfig->vSyncCheck->setChecked(true);
    // The stored 2 is the value of Qt::Checked, and it is the one number that restoring accepts as
    // checked.
    QCOMPARE(m_settings->value("V_SYNC").toInt(), 2);
    dialog.flowConfig->vSyncCheck->setChecked(false);
    QCOMPARE(m_settings->value("V_SYNC").toInt(), 0);
    QCOMPARE(changed.size(), 1); // the box writes but does not report
}

void TestZimbrelOptionsDialog::saveReportsAndCancelRereads()
{
    ZimbrelOptionsDialog dialog;
    dialog.restoreOptions(m_settings.get());
    dialog.show();
    QSignalSpy changed(&dialog, &ZimbrelOptionsDialog::optionsChanged);
    // Saving reports even though no widget was changed, and it closes the dialog.
    dialog.acceptButton->click();
    QCOMPARE(changed.size(), 1);
    QVERIFY(!dialog.isVisible());

    // Cancel puts the stored state back into the widgets.
    dialog.show();
    // Written past the dialog, so its widgets are out of date until Cancel makes them read the
    // store again.
    m_settings->setValue("FLOW_TYPE_GL", 3);
    m_settings->setValue("PERFORMANCE", 0);
    dialog.cancelButton->click();
    QCOMPARE(checkedRadio(dialog), 3);
    QCOMPARE(dialog.flowConfig->performanceSlider->value(), 0);
    QCOMPARE(shownValues(*dialog.flowConfig), Zimbrel3DFlowConfigWidget::sliderValues(presetModern));
    QVERIFY(!dialog.isVisible());
}

void TestZimbrelOptionsDialog::enterActivatesCancel()
{
    ZimbrelOptionsDialog dialog;
    dialog.restoreOptions(m_settings.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QSignalSpy cancelled(dialog.cancelButton, &QPushButton::clicked);
    QSignalSpy saved(dialog.acceptButton, &QPushButton::clicked);
    // The key goes to the dialog itself, and QDialog passes Return on to its default button. The
    // two spies show which button that is.
    QTest::keyClick(&dialog, Qt::Key_Return);
    QCOMPARE(cancelled.size(), 1);
    QCOMPARE(saved.size(), 0);
}

void TestZimbrelOptionsDialog::shortcutsPageAndAdvancedToggle()
{
    ZimbrelOptionsDialog dialog;
    QCOMPARE(dialog.shortcutsPage->windowTitle(), QStringLiteral("Shortcuts"));
    QSignalSpy edit(&dialog, &ZimbrelOptionsDialog::editShortcuts);
    // Stays null if no button has the text, so the check after the loop fails before the pointer
    // is used.
    QPushButton *editButton = nullptr;
    for (QPushButton *button : dialog.shortcutsPage->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("Edit shortcuts"))
            editButton = button;
    }
    QVERIFY(editButton);
    editButton->click();
    QCOMPARE(edit.size(), 1);

    Zimbrel3DFlowConfigWidget &config = *dialog.flowConfig;
    // The dialog is never shown, so isVisible() would be false in both states. isHidden() looks at
    // the group's own flag.
    QVERIFY(config.customGroup->isHidden());
    config.showAdvancedButton->setChecked(true);
    QVERIFY(!config.customGroup->isHidden());
    config.showAdvancedButton->setChecked(false);
    QVERIFY(config.customGroup->isHidden());
}

void TestZimbrelOptionsDialog::sliderRanges()
{
    Zimbrel3DFlowConfigWidget config;
    // One pair for each custom slider, in the same order as the custom keys, so {0, 360} is the
    // cover rotation.
    const QList<std::pair<int, int>> ranges{{0, 90}, {-100, 100}, {0, 150}, {0, 150}, {-20, 0}, {-50, 50},
                                            {-50, 50}, {0, 360}, {0, 10}, {0, 10}, {0, 90}};
    const QList<ZimbrelSpinSliderWidget *> sliders = config.customSliders();
    QCOMPARE(sliders.size(), ranges.size());
    for (int i = 0; i < sliders.size(); ++i) {
        QCOMPARE(sliders[i]->slider->minimum(), ranges[i].first);
        QCOMPARE(sliders[i]->slider->maximum(), ranges[i].second);
        // Slider and spin box must have the same limits, or one could take a number the other
        // cannot show.
        QCOMPARE(sliders[i]->spinBox->minimum(), ranges[i].first);
        QCOMPARE(sliders[i]->spinBox->maximum(), ranges[i].second);
    }
    QCOMPARE(config.performanceSlider->minimum(), 0);
    QCOMPARE(config.performanceSlider->maximum(), 3);
    // A value outside a range is held at its end.
    config.setValues(Preset{presetClassic.animationStep, 1.5f, 0.1f, 50.f, 1.5f, 3.f, 0.08f, 0.08f, 30.f, 0.f, -0.2f, -7.f, 0.f, 0.f, 0.f, -40.f, 0.18f, 1.f, 0.1f, 0.f, 22.f});
    // The expected 10 is the upper end of this slider, the ninth pair in the list above.
    QCOMPARE(config.fadeOutDistSlider->getValue(), 10);
}

QTEST_MAIN(TestZimbrelOptionsDialog)
#include "tst_zimbreloptionsdialog.moc"
