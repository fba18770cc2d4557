/*
 * Walks the options dialog through five named sections in each of two themes, requires a non-null
 * image of each, and compares one drawn pixel with the theme's own colour. One ViewerThemes object
 * serves both data rows; each row picks its theme and loads the configuration before it builds a
 * fresh dialog.
 */
#include "configuration.h"
#include "optionsdialog.h"
#include "panels/panelfixtures.h"

#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QTest>

#include "zimbrelsettingswidget.h"

// The options dialog drawn under a real display in the light and the dark built-in theme.
class TestOptionsDialogShots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_themes = std::make_unique<ViewerThemes>(); }
    void cleanupTestCase() { m_themes.reset(); }
    void sections_data();
    void sections();

private:
    std::unique_ptr<ViewerThemes> m_themes;
};

void TestOptionsDialogShots::sections_data()
{
    QTest::addColumn<QString>("themeId");
    QTest::addRow("light") << "builtin/light";
    QTest::addRow("dark") << "builtin/dark";
}

void TestOptionsDialogShots::sections()
{
    QFETCH(QString, themeId);
    m_themes->use(themeId);
    QSettings settings(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    Zimbrel::Configuration::instance().load(&settings);
    OptionsDialog dialog;
    dialog.restoreOptions(&settings);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Keeps the two rows' shots apart: "builtin/dark" gives "-dark", so the first shot is
    // "options-general-dark".
    const QString suffix = QLatin1Char('-') + themeId.section(QLatin1Char('/'), 1);
    // A name's position is its row in the section list, so the order must follow the dialog's.
    const QStringList names = {"general", "pageflow", "image", "appearance", "shortcuts"};
    for (int i = 0; i < names.size(); ++i) {
        dialog.sections->sectionList->setCurrentRow(i);
        QCoreApplication::processEvents();
        const QImage shot = ViewerThemes::shoot(&dialog, QStringLiteral("options-") + names[i] + suffix);
        QVERIFY(!shot.isNull());
        if (names[i] == QStringLiteral("appearance")) {
            // The colour sample shows the theme's page background.
            QLabel *sample = dialog.backgroundColor;
            // Widget positions are logical but the shot is in device pixels: at a ratio of 2,
            // (100, 40) is read at (200, 80).
            const QPoint middle = sample->mapTo(&dialog, sample->rect().center()) * shot.devicePixelRatio();
            QCOMPARE(shot.pixelColor(middle), m_themes->current().viewer.defaultBackgroundColor);
        }
    }
    Zimbrel::Configuration::instance().load(nullptr);
}

QTEST_MAIN(TestOptionsDialogShots)
#include "tst_optionsdialogshots.moc"
