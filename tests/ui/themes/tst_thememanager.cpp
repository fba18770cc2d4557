/*
 * Checks how ThemeManager chooses the current theme from the configured mode, the platform's
 * colour scheme and the application palette, and which scheme it sets in return. start() prepares
 * palette and platform, lets pending events run and only then hands a new configuration to the
 * manager. Changes to the configuration take effect at once, while platform and palette changes
 * are resolved later through the event loop, so the tests count signals before and after events
 * are processed. Manager and scheme source are process-wide and are reset around each row; one
 * store serves the whole run.
 */
#include "appearanceconfiguration.h"
#include "colorschemesource.h"
#include "themable.h"
#include "themeprobe.h"
#include "thememanager.h"
#include "themestore.h"

#include <QApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {


// Sets the four Active colours that paletteLightnessRule() varies. Other roles and groups stay as
// a default QPalette has them.
QPalette paletteOf(const QColor &window, const QColor &windowText, const QColor &base, const QColor &text)
{
    QPalette palette;
    palette.setColor(QPalette::Active, QPalette::Window, window);
    palette.setColor(QPalette::Active, QPalette::WindowText, windowText);
    palette.setColor(QPalette::Active, QPalette::Base, base);
    palette.setColor(QPalette::Active, QPalette::Text, text);
    return palette;
}

QPalette lightPalette()
{
    return paletteOf(Qt::white, Qt::black, Qt::white, Qt::black);
}

QPalette darkPalette()
{
    return paletteOf(QColor(0x20, 0x20, 0x20), Qt::white, QColor(0x20, 0x20, 0x20), Qt::white);
}

} // namespace

// The test tables carry these enums through QVariant, which needs them known as metatypes.
Q_DECLARE_METATYPE(ThemeMode)
Q_DECLARE_METATYPE(ColorScheme)

class TestThemeManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void resolution_data();
    void resolution();
    void followSystemSettlesAfterForcedMode();
    void platformChangesResolveQueued();
    void withoutAnyThemeTheDefaultIsUsed();
    void missingThemesFallBack_data();
    void missingThemesFallBack();
    void paletteLightnessRule_data();
    void paletteLightnessRule();
    void previewThemeLastsUntilNextResolution();

private:
    std::unique_ptr<AppearanceConfiguration> makeConfiguration(ThemeMode mode, const QString &fixedId = {});
    void start(ThemeMode mode, ColorScheme platform, const QPalette &palette, const QString &fixedId = {});

    QTemporaryDir m_dir;
    // Members are destroyed in reverse order, so the store goes before the temporary folder that
    // its user path points into.
    std::unique_ptr<ThemeStore> m_store;
    // The manager gets a bare pointer to this and reacts to its changes. It has to stay alive
    // until cleanup() has detached the manager.
    std::unique_ptr<AppearanceConfiguration> m_configuration;
    int m_settingsNumber = 0;
};

void TestThemeManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_store = std::make_unique<ThemeStore>(QStringLiteral(":/themes"), m_dir.filePath(QStringLiteral("user")),
                                           QStringLiteral("ZimbrelLibrary"));
    // The expected ids in this class are built-in themes. If the resources are not linked in, the
    // run stops here with a clear cause.
    QVERIFY(m_store->contains(QStringLiteral("builtin/light")));
    // Palettes here come from the tests alone.
    ColorSchemeSource::instance()->setAppliesPalette(false);
}

void TestThemeManager::init()
{
    // Both the scheme set by the manager and the platform's reading go back to Unknown, or a
    // forced scheme would carry over into the next row. Running the events here uses up
    // resolutions queued by the reset before a test starts to count.
    ColorSchemeSource::instance()->setColorScheme(ColorScheme::Unknown);
    ColorSchemeSource::instance()->setPlatformColorScheme(ColorScheme::Unknown);
    QCoreApplication::processEvents();
}

void TestThemeManager::cleanup()
{
    // Leave no configuration behind that later rows would resolve against.
    ThemeManager::instance()->initialize(nullptr, nullptr);
    // Destroyed after the manager has been detached from it above, not before.
    m_configuration.reset();
    QCoreApplication::processEvents();
}

std::unique_ptr<AppearanceConfiguration> TestThemeManager::makeConfiguration(ThemeMode mode, const QString &fixedId)
{
    // The counter is raised before use, so the files are settings1.ini, settings2.ini and so on. A
    // configuration never reads what an earlier row stored.
    const QString path = m_dir.filePath(QStringLiteral("settings%1.ini").arg(++m_settingsNumber));
    auto configuration = std::make_unique<AppearanceConfiguration>(path);
    configuration->setThemeMode(mode);
    // Without an id the configuration keeps its default fixed theme, which the forced rows of
    // resolution_data() expect to be builtin/classic.
    if (!fixedId.isEmpty())
        configuration->setFixedThemeId(fixedId);
    return configuration;
}

void TestThemeManager::start(ThemeMode mode, ColorScheme platform, const QPalette &palette, const QString &fixedId)
{
    // Palette and platform come first and their events are run, so that initialize() meets a
    // settled state. Otherwise their queued resolutions could add to the signals that the tests
    // count.
    QApplication::setPalette(palette);
    ColorSchemeSource::instance()->setPlatformColorScheme(platform);
    QCoreApplication::processEvents();
    m_configuration = makeConfiguration(mode, fixedId);
    ThemeManager::instance()->initialize(m_configuration.get(), m_store.get());
}

void TestThemeManager::resolution_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<ColorScheme>("platform");
    QTest::addColumn<bool>("darkPalette");
    QTest::addColumn<QString>("themeId");
    QTest::addColumn<ColorScheme>("schemeSet");

    struct Reading {
        const char *name;
        ColorScheme scheme;
        bool darkPalette;
        bool dark;
    };
    // Where a scheme is known the palette says the opposite, so these rows pass only if the
    // platform's scheme outranks the palette. With an unknown scheme the palette decides. Four
    // readings in four modes make 16 rows.
    const Reading readings[] = {
        {"no scheme, light palette", ColorScheme::Unknown, false, false},
        {"no scheme, dark palette", ColorScheme::Unknown, true, true},
        {"light scheme", ColorScheme::Light, true, false},
        {"dark scheme", ColorScheme::Dark, false, true},
    };
    for (const Reading &r : readings) {
        const QString followed = r.dark ? QStringLiteral("builtin/dark") : QStringLiteral("builtin/light");
        // Unknown in the last column means that the manager sets no scheme of its own and leaves
        // the platform's in force.
        QTest::addRow("follow system, %s", r.name)
            << ThemeMode::FollowSystem << r.scheme << r.darkPalette << followed << ColorScheme::Unknown;
        QTest::addRow("light, %s", r.name)
            << ThemeMode::Light << r.scheme << r.darkPalette << QStringLiteral("builtin/light") << ColorScheme::Light;
        QTest::addRow("dark, %s", r.name)
            << ThemeMode::Dark << r.scheme << r.darkPalette << QStringLiteral("builtin/dark") << ColorScheme::Dark;
        // The fixed theme (classic) is dark whatever the system says.
        QTest::addRow("forced, %s", r.name)
            << ThemeMode::ForcedTheme << r.scheme << r.darkPalette << QStringLiteral("builtin/classic") << ColorScheme::Dark;
    }
}

void TestThemeManager::resolution()
{
    QFETCH(ThemeMode, mode);
    QFETCH(ColorScheme, platform);
    QFETCH(bool, darkPalette);
    QFETCH(QString, themeId);
    QFETCH(ColorScheme, schemeSet);

    QSignalSpy changes(ThemeManager::instance(), &ThemeManager::themeChanged);
    // The leading colons are needed because the fetched flag darkPalette hides the function of
    // that name.
    start(mode, platform, darkPalette ? ::darkPalette() : lightPalette());
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.id, themeId);
    ColorSchemeSource *source = ColorSchemeSource::instance();
    // For example, Light mode on a dark platform must report Light, while following the system
    // there reports Dark.
    QCOMPARE(source->colorScheme(), schemeSet == ColorScheme::Unknown ? platform : schemeSet);
    // The spy was set up before start(), so this also shows that initialize() announces the theme
    // directly, without waiting for the event loop, and does so once.
    QCOMPARE(changes.count(), 1);

    // Whatever the first resolution set, the queued one that follows agrees with it.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.id, themeId);
}

void TestThemeManager::followSystemSettlesAfterForcedMode()
{
    // Mode and platform disagree on purpose: the scheme in force is Dark while the platform still
    // reads Light.
    start(ThemeMode::Dark, ColorScheme::Light, lightPalette());
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.id, QStringLiteral("builtin/dark"));
    QCoreApplication::processEvents();

    QSignalSpy changes(ThemeManager::instance(), &ThemeManager::themeChanged);
    m_configuration->setThemeMode(ThemeMode::FollowSystem);
    // The first resolution still sees the forced dark scheme, then hands it back.
    QCOMPARE(changes.count(), 1);
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.id, QStringLiteral("builtin/dark"));
    // The scheme is already the platform's again although the theme is still dark. That change of
    // scheme queues the second resolution, which then finds Light.
    QCOMPARE(ColorSchemeSource::instance()->colorScheme(), ColorScheme::Light);

    QTRY_COMPARE(changes.count(), 2);
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.id, QStringLiteral("builtin/light"));
    // Another round of events must bring no third change; otherwise setting the scheme and
    // resolving the theme would keep triggering each other.
    QCoreApplication::processEvents();
    QCOMPARE(changes.count(), 2);
}

void TestThemeManager::platformChangesResolveQueued()
{
    start(ThemeMode::FollowSystem, ColorScheme::Light, lightPalette());
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.id, QStringLiteral("builtin/light"));
    QCoreApplication::processEvents();
    QSignalSpy changes(ThemeManager::instance(), &ThemeManager::themeChanged);

    ColorSchemeSource::instance()->setPlatformColorScheme(ColorScheme::Dark);
    // Nothing has happened yet, because a platform change is only queued. The next line runs the
    // event loop until the change arrives.
    QCOMPARE(changes.count(), 0);
    QTRY_COMPARE(changes.count(), 1);
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.id, QStringLiteral("builtin/dark"));

    // Without a platform reading, a palette change decides.
    ColorSchemeSource::instance()->setPlatformColorScheme(ColorScheme::Unknown);
    // The palette is still the light one from start(), so losing the platform's reading leads back
    // to the light theme.
    QTRY_COMPARE(changes.count(), 2);
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.id, QStringLiteral("builtin/light"));
    QApplication::setPalette(::darkPalette());
    // This waits for the id and not for a count, so it does not matter how many resolutions one
    // palette change causes.
    QTRY_COMPARE(ThemeManager::instance()->currentTheme().meta.id, QStringLiteral("builtin/dark"));
}

void TestThemeManager::withoutAnyThemeTheDefaultIsUsed()
{
    ThemeStore empty(m_dir.filePath(QStringLiteral("no-builtins")), m_dir.filePath(QStringLiteral("no-users")),
                     QStringLiteral("ZimbrelLibrary"));
    m_configuration = makeConfiguration(ThemeMode::Dark);
    m_configuration->setDarkThemeId(QStringLiteral("user/none"));
    // First with the full store: the configured dark theme does not exist, and the built-in dark
    // one takes its place.
    ThemeManager::instance()->initialize(m_configuration.get(), m_store.get());
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.id, QStringLiteral("builtin/dark"));

    // Now with a store whose folders don't exist. Even the built-in fallback is missing, which
    // leaves a default Theme with an empty id and no source JSON, but the scheme still follows the
    // Dark mode.
    ThemeManager::instance()->initialize(m_configuration.get(), &empty);
    const Theme &theme = ThemeManager::instance()->currentTheme();
    QCOMPARE(theme.meta.id, QString());
    QVERIFY(theme.sourceJson.isEmpty());
    QVERIFY(theme.metadataScraperDialog.smallLabelQSS.isEmpty());
    QCOMPARE(ColorSchemeSource::instance()->colorScheme(), ColorScheme::Dark);
    QVERIFY(ThemeManager::instance()->loadTheme(QStringLiteral("builtin/light"), ThemeVariant::Light).meta.id.isEmpty());
}

void TestThemeManager::missingThemesFallBack_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<ColorScheme>("platform");
    QTest::addColumn<QString>("fixedId");
    QTest::addColumn<QString>("themeId");
    QTest::addColumn<ColorScheme>("schemeSet");

    // A forced theme that can't be found is replaced according to the platform's scheme, and the
    // scheme set follows the replacement. The palette is light in all these rows, so the dark
    // result further down comes from the platform.
    QTest::addRow("forced, missing, light system")
        << ThemeMode::ForcedTheme << ColorScheme::Light << QStringLiteral("user/gone") << QStringLiteral("builtin/light")
        << ColorScheme::Light;
    QTest::addRow("forced, missing, dark system")
        << ThemeMode::ForcedTheme << ColorScheme::Dark << QStringLiteral("user/gone") << QStringLiteral("builtin/dark")
        << ColorScheme::Dark;
    // When the forced theme exists, its own variant decides the scheme, even against the system.
    QTest::addRow("forced light theme on a dark system")
        << ThemeMode::ForcedTheme << ColorScheme::Dark << QStringLiteral("builtin/light2") << QStringLiteral("builtin/light2")
        << ColorScheme::Light;
    QTest::addRow("forced dark theme on a light system")
        << ThemeMode::ForcedTheme << ColorScheme::Light << QStringLiteral("builtin/dark3") << QStringLiteral("builtin/dark3")
        << ColorScheme::Dark;
}

void TestThemeManager::missingThemesFallBack()
{
    QFETCH(ThemeMode, mode);
    QFETCH(ColorScheme, platform);
    QFETCH(QString, fixedId);
    QFETCH(QString, themeId);
    QFETCH(ColorScheme, schemeSet);

    start(mode, platform, lightPalette(), fixedId);
    QCOMPARE(ThemeManager::instance()->currentTheme().meta.id, themeId);
    QCOMPARE(ColorSchemeSource::instance()->colorScheme(), schemeSet);
}

void TestThemeManager::paletteLightnessRule_data()
{
    QTest::addColumn<QPalette>("palette");
    QTest::addColumn<bool>("dark");

    const QColor grey(0x80, 0x80, 0x80);
    // The comparison is strict: equal lightness, 0x80 against 0x80, is not darker, so the palette
    // counts as light.
    QTest::addRow("all equal counts as light") << paletteOf(grey, grey, grey, grey) << false;
    // One pair is enough. Here base and text are light, but the black window below white text
    // makes the palette dark; the next row does it the other way round.
    QTest::addRow("window darker than its text") << paletteOf(Qt::black, Qt::white, Qt::white, Qt::black) << true;
    QTest::addRow("base darker than its text") << paletteOf(Qt::white, Qt::black, Qt::black, Qt::white) << true;
    QTest::addRow("light") << lightPalette() << false;
}

void TestThemeManager::paletteLightnessRule()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, dark);
    QCOMPARE(ThemeManager::paletteIsDark(palette), dark);
}

void TestThemeManager::previewThemeLastsUntilNextResolution()
{
    start(ThemeMode::Light, ColorScheme::Unknown, lightPalette());
    ThemeProbe probe;
    Theme preview = themeFromJson(m_store->themeJson(QStringLiteral("builtin/dark4")));
    ThemeManager::instance()->setCurrentTheme(preview);
    QCOMPARE(probe.styledIds.last(), QStringLiteral("builtin/dark4"));
    // The preview theme is dark, yet the scheme stays Light: setCurrentTheme() restyles the
    // objects without setting a scheme.
    QCOMPARE(ColorSchemeSource::instance()->colorScheme(), ColorScheme::Light);

    // A change in the configuration resolves the theme again at once, which replaces the preview
    // without any call to end it.
    m_configuration->setLightThemeId(QStringLiteral("builtin/light1"));
    QCOMPARE(probe.styledIds.last(), QStringLiteral("builtin/light1"));
}

QTEST_MAIN(TestThemeManager)
#include "tst_thememanager.moc"
