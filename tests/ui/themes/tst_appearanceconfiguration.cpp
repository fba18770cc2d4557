/*
 * These tests check how AppearanceConfiguration maps a theme selection to the Appearance group of
 * an ini file and back. Each test gets its own empty directory from init(), writes through the
 * configuration or directly through QSettings, and inspects the other side. A signal spy counts
 * the changes, which shows that a setter announces a value only when it differs from the current
 * one. Blocks around QSettings objects matter: their destructors write pending values before the
 * next reader opens the file.
 */
#include "appearanceconfiguration.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Needed for the enum to serve as a test data column and be fetched again with QFETCH.
Q_DECLARE_METATYPE(ThemeMode)

class TestAppearanceConfiguration : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void freshFileHasDefaultsAndStaysUnwritten();
    void modeIsReadByItsExactName_data();
    void modeIsReadByItsExactName();
    void eachChangeWritesOnlyItsKey();
    void unchangedValuesWriteNothing();
    void otherGroupsAreKept();

private:
    // Lies inside m_dir. The file does not exist until a test or the configuration writes to it.
    QString m_path;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestAppearanceConfiguration::init()
{
    // Qt Test calls init() before every test function and every data row. Replacing the pointer
    // deletes the previous directory with its file, so no stored value leaks from one row into the
    // next.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_path = m_dir->filePath(QStringLiteral("ZimbrelLibrary.ini"));
}

void TestAppearanceConfiguration::freshFileHasDefaultsAndStaysUnwritten()
{
    AppearanceConfiguration configuration(m_path);
    const ThemeSelection selection = configuration.selection();
    QCOMPARE(selection.mode, ThemeMode::FollowSystem);
    QCOMPARE(selection.lightThemeId, QStringLiteral("builtin/light"));
    QCOMPARE(selection.darkThemeId, QStringLiteral("builtin/dark"));
    QCOMPARE(selection.fixedThemeId, QStringLiteral("builtin/classic"));
    // Building the configuration and reading the defaults must not create the file.
    QVERIFY(!QFile::exists(m_path));

    configuration.setFixedThemeId(QStringLiteral("builtin/dark2"));
    QSettings settings(m_path, QSettings::IniFormat);
    // The first real change creates the file, and the Appearance group is the only one in it.
    QCOMPARE(settings.childGroups(), QStringList{QStringLiteral("Appearance")});
}

void TestAppearanceConfiguration::modeIsReadByItsExactName_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<ThemeMode>("mode");

    QTest::newRow("Light") << "Light" << ThemeMode::Light;
    QTest::newRow("Dark") << "Dark" << ThemeMode::Dark;
    QTest::newRow("ForcedTheme") << "ForcedTheme" << ThemeMode::ForcedTheme;
    QTest::newRow("FollowSystem") << "FollowSystem" << ThemeMode::FollowSystem;
    // The last three rows check the fallback: names are case sensitive, a number is not taken as
    // an enum value, and an empty entry counts as unknown. All of them give FollowSystem.
    QTest::newRow("lower case") << "light" << ThemeMode::FollowSystem;
    QTest::newRow("number") << "2" << ThemeMode::FollowSystem;
    QTest::newRow("empty") << "" << ThemeMode::FollowSystem;
}

void TestAppearanceConfiguration::modeIsReadByItsExactName()
{
    QFETCH(QString, stored);
    QFETCH(ThemeMode, mode);
    {
        QSettings settings(m_path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Appearance/ThemeMode"), stored);
        settings.setValue(QStringLiteral("Appearance/DarkThemeId"), QStringLiteral("user/gone"));
    }
    AppearanceConfiguration configuration(m_path);
    QCOMPARE(configuration.selection().mode, mode);
    // Ids are taken as stored, known or not.
    QCOMPARE(configuration.selection().darkThemeId, QStringLiteral("user/gone"));
    // The light id was not stored, so it keeps its default even though other keys of the group are
    // present.
    QCOMPARE(configuration.selection().lightThemeId, QStringLiteral("builtin/light"));
}

void TestAppearanceConfiguration::eachChangeWritesOnlyItsKey()
{
    AppearanceConfiguration configuration(m_path);
    // The spy is connected before the first change, so the counts below are totals for the whole
    // test.
    QSignalSpy changes(&configuration, &AppearanceConfiguration::selectionChanged);

    configuration.setDarkThemeId(QStringLiteral("builtin/dark3"));
    QCOMPARE(changes.count(), 1);
    {
        QSettings settings(m_path, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Appearance"));
        // Only the changed key may appear. Writing the whole selection would also store the
        // defaults of the other three values.
        QCOMPARE(settings.childKeys(), QStringList{QStringLiteral("DarkThemeId")});
        QCOMPARE(settings.value(QStringLiteral("DarkThemeId")).toString(), QStringLiteral("builtin/dark3"));
    }

    // The order matters for the count. The configuration starts at FollowSystem, so beginning with
    // Light and ending with FollowSystem makes each step a real change. The last step also shows
    // that a default value is written out when it replaces another one.
    const QList<QPair<ThemeMode, QString>> modes = {{ThemeMode::Light, "Light"},
                                                    {ThemeMode::Dark, "Dark"},
                                                    {ThemeMode::ForcedTheme, "ForcedTheme"},
                                                    {ThemeMode::FollowSystem, "FollowSystem"}};
    for (const auto &[mode, text] : modes) {
        configuration.setThemeMode(mode);
        QSettings settings(m_path, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("Appearance/ThemeMode")).toString(), text);
    }
    // One change for the dark id plus four modes gives 5; the two ids set below bring it to 7.
    QCOMPARE(changes.count(), 5);

    configuration.setLightThemeId(QStringLiteral("user/x"));
    configuration.setFixedThemeId(QStringLiteral("builtin/light5"));
    QCOMPARE(changes.count(), 7);
    // A second object on the same path shows that all four values come back from storage, not from
    // the first object's memory.
    AppearanceConfiguration reread(m_path);
    QCOMPARE(reread.selection().lightThemeId, QStringLiteral("user/x"));
    QCOMPARE(reread.selection().darkThemeId, QStringLiteral("builtin/dark3"));
    QCOMPARE(reread.selection().fixedThemeId, QStringLiteral("builtin/light5"));
    QCOMPARE(reread.selection().mode, ThemeMode::FollowSystem);
}

void TestAppearanceConfiguration::unchangedValuesWriteNothing()
{
    AppearanceConfiguration configuration(m_path);
    QSignalSpy changes(&configuration, &AppearanceConfiguration::selectionChanged);
    // Each setter receives the default already in effect, so nothing is announced and the file is
    // still not created.
    configuration.setThemeMode(ThemeMode::FollowSystem);
    configuration.setLightThemeId(QStringLiteral("builtin/light"));
    configuration.setDarkThemeId(QStringLiteral("builtin/dark"));
    configuration.setFixedThemeId(QStringLiteral("builtin/classic"));
    QCOMPARE(changes.count(), 0);
    QVERIFY(!QFile::exists(m_path));
    // Exact comparison: a different case is a different id.
    configuration.setLightThemeId(QStringLiteral("builtin/Light"));
    QCOMPARE(changes.count(), 1);
}

void TestAppearanceConfiguration::otherGroupsAreKept()
{
    {
        // An entry from an unrelated group is stored first; a later write by the configuration
        // must leave it as it is.
        QSettings settings(m_path, QSettings::IniFormat);
        settings.setValue(QStringLiteral("libraryConfig/other"), 7);
    }
    AppearanceConfiguration configuration(m_path);
    configuration.setThemeMode(ThemeMode::Dark);
    QSettings settings(m_path, QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("libraryConfig/other")).toInt(), 7);
    QCOMPARE(settings.value(QStringLiteral("Appearance/ThemeMode")).toString(), QStringLiteral("Dark"));
}

// No widgets are used, so the tests run with a plain QCoreApplication and need no display.
QTEST_GUILESS_MAIN(TestAppearanceConfiguration)
#include "tst_appearanceconfiguration.moc"
