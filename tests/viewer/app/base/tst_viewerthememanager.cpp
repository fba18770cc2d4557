/*
 * Runs the shared theme manager over the themes in :/themes and checks which theme each mode,
 * platform scheme and dark theme id leads to. The store is loaded once for the whole run, while
 * start() gives each test or data row its own configuration and cleanup() takes both away from the
 * manager again. The manager and the colour scheme source outlive the single tests, so state left
 * in them would reach the next one. A Probe widget then shows that a later mode change reaches a
 * widget that already exists.
 */
#include "appearanceconfiguration.h"
#include "colorschemesource.h"
#include "themable.h"
#include "thememanager.h"
#include "themestore.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// A themed widget of the viewer: remembers what its restyles received.
class Probe : public QWidget, public Themable
{
public:
    // Registering delivers the current theme at once, which themedWidgetsFollowChanges() relies
    // on. Both lists are constructed before this body runs, so restyle() can already append to
    // them.
    Probe() { watchTheme(this); }
    void restyle(const Theme &theme) override
    {
        ids << theme.meta.id;
        backgrounds << theme.viewer.defaultBackgroundColor;
    }
    QStringList ids;
    QList<QColor> backgrounds;
};

} // namespace

// The data table stores both enums as column values, and QFETCH reads them back by type.
Q_DECLARE_METATYPE(ThemeMode)
Q_DECLARE_METATYPE(ColorScheme)

// The shared theme manager over the viewer's own theme files and record.
class TestViewerThemeManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void storeListsViewerThemes();
    void resolvesViewerThemes_data();
    void resolvesViewerThemes();
    void themedWidgetsFollowChanges();

private:
    void start(ThemeMode mode, ColorScheme platform, const QString &darkId = {});

    // Declared first and so destroyed last, after the store and configuration that were given
    // paths inside it.
    QTemporaryDir m_dir;
    std::unique_ptr<ThemeStore> m_store;
    std::unique_ptr<AppearanceConfiguration> m_configuration;
    // Numbers the settings files, so a mode or dark theme id saved by one row can't be read by the
    // next.
    int m_settingsNumber = 0;
};

void TestViewerThemeManager::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // No test puts a theme in the user folder, so the list checked later holds built-in themes
    // only.
    m_store = std::make_unique<ThemeStore>(QStringLiteral(":/themes"), m_dir.filePath(QStringLiteral("user")),
                                           QStringLiteral("Zimbrel"));
    m_store->loadBuiltinThemes();
    m_store->loadUserThemes();
    ColorSchemeSource::instance()->setAppliesPalette(false);
}

void TestViewerThemeManager::cleanup()
{
    // The manager holds plain pointers, so it must let go of the configuration before that is
    // destroyed.
    ThemeManager::instance()->initialize(nullptr, nullptr);
    m_configuration.reset();
    ColorSchemeSource::instance()->setColorScheme(ColorScheme::Unknown);
    ColorSchemeSource::instance()->setPlatformColorScheme(ColorScheme::Unknown);
    // Changes still queued by the resets run now and not in the middle of the next test.
    QCoreApplication::processEvents();
}

void TestViewerThemeManager::start(ThemeMode mode, ColorScheme platform, const QString &darkId)
{
    // Platform, mode and dark theme id are all set before initialize(), so the manager's first
    // choice is already the one under test.
    ColorSchemeSource::instance()->setPlatformColorScheme(platform);
    QCoreApplication::processEvents();
    m_configuration = std::make_unique<AppearanceConfiguration>(
        m_dir.filePath(QStringLiteral("Zimbrel%1.ini").arg(++m_settingsNumber)));
    m_configuration->setThemeMode(mode);
    // An empty id leaves the configuration's own default, which the dark rows expect to be
    // builtin/dark.
    if (!darkId.isEmpty())
        m_configuration->setDarkThemeId(darkId);
    ThemeManager::instance()->initialize(m_configuration.get(), m_store.get());
    QCoreApplication::processEvents();
}

void TestViewerThemeManager::storeListsViewerThemes()
{
    const QList<ThemeStore::ThemeInfo> themes = m_store->availableThemes();
    QStringList ids;
    for (const ThemeStore::ThemeInfo &info : themes)
        ids << info.id;
    for (const char *id : {"builtin/classic", "builtin/light", "builtin/dark", "builtin/light1", "builtin/light5",
                           "builtin/dark1", "builtin/dark4"})
        QVERIFY2(ids.contains(QLatin1String(id)), qPrintable(ids.join(' ')));
    // Seven ids are named above but the total is exact, so adding or removing a built-in theme
    // means changing this number.
    QCOMPARE(ids.size(), 12);
}

void TestViewerThemeManager::resolvesViewerThemes_data()
{
    QTest::addColumn<ThemeMode>("mode");
    QTest::addColumn<ColorScheme>("platform");
    QTest::addColumn<QString>("darkId");
    QTest::addColumn<QString>("themeId");
    QTest::addColumn<QColor>("background");
    const QColor light(0xF6, 0xF6, 0xF6);
    const QColor dark(0x28, 0x28, 0x28);
    // The platform is the opposite of the mode here and in the next row, which proves that an
    // explicit mode wins over the system.
    QTest::addRow("light mode") << ThemeMode::Light << ColorScheme::Dark << "" << "builtin/light" << light;
    QTest::addRow("dark mode") << ThemeMode::Dark << ColorScheme::Light << "" << "builtin/dark" << dark;
    QTest::addRow("follow a dark system") << ThemeMode::FollowSystem << ColorScheme::Dark << "" << "builtin/dark"
                                          << dark;
    QTest::addRow("follow a light system") << ThemeMode::FollowSystem << ColorScheme::Light << ""
                                           << "builtin/light" << light;
    // No fixed theme id is set, so this row pins the default, builtin/classic, whose background is
    // dark even on a light platform.
    QTest::addRow("forced default") << ThemeMode::ForcedTheme << ColorScheme::Light << "" << "builtin/classic"
                                    << dark;
    QTest::addRow("chosen viewer theme") << ThemeMode::Dark << ColorScheme::Light << "builtin/dark2"
                                         << "builtin/dark2" << QColor(0x28, 0x2A, 0x36);
    // The store has no such id, so the choice falls back to the built-in dark theme.
    QTest::addRow("unknown dark theme") << ThemeMode::Dark << ColorScheme::Light << "user/missing"
                                        << "builtin/dark" << dark;
}

void TestViewerThemeManager::resolvesViewerThemes()
{
    QFETCH(ThemeMode, mode);
    QFETCH(ColorScheme, platform);
    QFETCH(QString, darkId);
    QFETCH(QString, themeId);
    QFETCH(QColor, background);

    start(mode, platform, darkId);
    const Theme &theme = ThemeManager::instance()->currentTheme();
    QCOMPARE(theme.meta.id, themeId);
    QCOMPARE(theme.meta.targetApp, QStringLiteral("Zimbrel"));
    QCOMPARE(theme.viewer.defaultBackgroundColor, background);
    QCOMPARE(theme.sourceJson.value("meta").toObject().value("id").toString(), themeId);
    QVERIFY(!theme.toolbar.openIcon18.isNull());
    QVERIFY(!theme.shortcutsIcons.readingIcon.isNull());
}

void TestViewerThemeManager::themedWidgetsFollowChanges()
{
    start(ThemeMode::Light, ColorScheme::Light);
    Probe probe;
    QCOMPARE(probe.ids, QStringList{"builtin/light"});
    // No events are processed before the checks, so the restyle has to happen inside this call.
    // Looking only at the last entry leaves open how many restyles one change causes.
    m_configuration->setThemeMode(ThemeMode::Dark);
    QCOMPARE(probe.ids.last(), QStringLiteral("builtin/dark"));
    QCOMPARE(probe.backgrounds.last(), QColor(0x28, 0x28, 0x28));
}

QTEST_MAIN(TestViewerThemeManager)
#include "tst_viewerthememanager.moc"
