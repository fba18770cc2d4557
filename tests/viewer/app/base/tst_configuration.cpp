/*
 * Checks how the shared Configuration object reads and writes settings through a QSettings handle
 * that it is lent, not given. init opens an INI file with no content in a temporary folder, a test
 * passes the handle to load, and cleanup takes it back before deleting it. Tests then look at the
 * file from both sides: what load and the setters store, and what the getters return for stored or
 * absent keys. Because Configuration is a single instance, a handle left in it would reach the
 * next test.
 */
#include "configuration.h"

#include <QSettings>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using Zimbrel::Configuration;
using Getter = std::function<QVariant(const Configuration &)>;
// Lets a std::function travel in a QVariant, which a test data column needs.
Q_DECLARE_METATYPE(Getter)

class TestConfiguration : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void freshFileGetsExactlyTheLoadKeys();
    void loadKeepsExistingValues();
    void gettersOfAnEmptyFile();
    void storedValuesAreReadBack_data();
    void storedValuesAreReadBack();
    void settersWriteAtOnce();
    void backgroundColour();
    void recentFiles();

private:
    QTemporaryDir m_dir;
    QSettings *m_settings = nullptr;
};

void TestConfiguration::init()
{
    QVERIFY(m_dir.isValid());
    // The folder lives as long as the test object, so a file left by the previous test or data row
    // has to go before the new handle opens it.
    QFile::remove(m_dir.filePath("Zimbrel.ini"));
    m_settings = new QSettings(m_dir.filePath("Zimbrel.ini"), QSettings::IniFormat);
}

void TestConfiguration::cleanup()
{
    // Must come before the delete: the singleton keeps the pointer it was given, and would
    // otherwise hold a dangling one until the next load.
    Configuration::instance().load(nullptr);
    delete m_settings;
    m_settings = nullptr;
}

void TestConfiguration::freshFileGetsExactlyTheLoadKeys()
{
    Configuration::instance().load(m_settings);
    m_settings->sync();

    // Read the file through a second handle: what load wrote is on disk.
    QSettings file(m_dir.filePath("Zimbrel.ini"), QSettings::IniFormat);
    // Comparing sorted lists of keys catches a key too many as well as one missing, whatever order
    // the file gives.
    QStringList keys = file.allKeys();
    keys.sort();
    QStringList expected{"PATH", "GO_TO_FLOW_SIZE", "MAG_GLASS_SIZE", "MAG_GLASS_ZOOM", "MAG_GLASS_CIRCULAR",
                         "MAG_GLASS_RING", "MAG_GLASS_EDGE_EASE", "FLOW_TYPE", "FULLSCREEN", "DOUBLE_PAGE",
                         "SHOW_TOOLBARS", "QUICK_NAVI_MODE"};
    expected.sort();
    QCOMPARE(keys, expected);
    QCOMPARE(file.value("PATH").toString(), QStringLiteral("."));
    QCOMPARE(file.value("GO_TO_FLOW_SIZE").toSize(), QSize(126, 200));
    QCOMPARE(file.value("MAG_GLASS_SIZE").toSize(), QSize(350, 175));
    QCOMPARE(file.value("MAG_GLASS_ZOOM").toDouble(), 0.5);
    QCOMPARE(file.value("MAG_GLASS_CIRCULAR").toBool(), false);
    QCOMPARE(file.value("MAG_GLASS_RING").toBool(), true);
    QCOMPARE(file.value("MAG_GLASS_EDGE_EASE").toBool(), true);
    QCOMPARE(file.value("FLOW_TYPE").toInt(), 0);
    QCOMPARE(file.value("FULLSCREEN").toBool(), false);
    QCOMPARE(file.value("DOUBLE_PAGE").toBool(), false);
    QCOMPARE(file.value("SHOW_TOOLBARS").toBool(), true);
    QCOMPARE(file.value("QUICK_NAVI_MODE").toBool(), false);
}

void TestConfiguration::loadKeepsExistingValues()
{
    // Stored before load, with values unlike the ones load writes into a fresh file (false, 0.5
    // and true), so an overwrite would show.
    m_settings->setValue("FULLSCREEN", true);
    m_settings->setValue("MAG_GLASS_ZOOM", 0.8);
    m_settings->setValue("SHOW_TOOLBARS", false);
    Configuration::instance().load(m_settings);
    QCOMPARE(m_settings->value("FULLSCREEN").toBool(), true);
    QCOMPARE(m_settings->value("MAG_GLASS_ZOOM").toDouble(), 0.8);
    QVERIFY(Configuration::instance().getFullScreen());
    QVERIFY(!Configuration::instance().getShowToolbars());
    QCOMPARE(Configuration::instance().getSettings(), m_settings);
}

void TestConfiguration::gettersOfAnEmptyFile()
{
    // The handle is kept but nothing is written: the built-in defaults apply.
    Configuration &c = Configuration::instance();
    // The first pass runs without a load in this test, so after an earlier cleanup the singleton
    // has a null handle. The second has a valid handle to a cleared file. Both must give the same
    // answers.
    for (bool loaded : {false, true}) {
        if (loaded) {
            c.load(m_settings);
            m_settings->clear();
        }
        QCOMPARE(c.getMagGlassCircular(), false);
        QCOMPARE(c.getMagGlassRing(), true);
        QCOMPARE(c.getMagGlassEdgeEase(), true);
        QCOMPARE(c.getFullScreen(), false);
        QCOMPARE(c.getDoublePage(), false);
        // False here, though load writes true into a fresh file: the getter's own fallback differs
        // from the value load stores.
        QCOMPARE(c.getShowToolbars(), false);
        QCOMPARE(c.getQuickNaviMode(), false);
        QCOMPARE(c.getFitMode(), 4);
        QCOMPARE(c.getDoubleMangaPage(), false);
        QCOMPARE(c.getContinuousScroll(), false);
        QCOMPARE(c.getMouseMode(), 0);
        QCOMPARE(c.getEscapeKeyBehavior(), 0);
        QCOMPARE(c.getScalingMethod(), 2);
        QCOMPARE(c.getDisableMouseOverGoToFlow(), false);
        QCOMPARE(c.getFlowType(), 0);
        QCOMPARE(c.getShowTimeInInfo(), true);
        QCOMPARE(c.getDoNotTurnPageOnScroll(), false);
        QCOMPARE(c.getUseSingleScrollStepToTurnPage(), false);
        QCOMPARE(c.getRecentSize(), 25);
        // With no stored colour the caller's argument comes back, so it acts as the default.
        QCOMPARE(c.getBackgroundColor(QColor(1, 2, 3)), QColor(1, 2, 3));
    }
}

void TestConfiguration::storedValuesAreReadBack_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<Getter>("getter");
    using Get = Getter;
    // The stored values differ from the getters' fallbacks, such as 2 against a fallback of 4
    // here, so a getter that reads the wrong key fails. The explicit Get turns the lambda into the
    // column's type.
    QTest::addRow("fit mode") << "FITMODE" << QVariant(2) << Get([](auto &c) { return c.getFitMode(); });
    QTest::addRow("scaling") << "SCALING_METHOD" << QVariant(0) << Get([](auto &c) { return c.getScalingMethod(); });
    QTest::addRow("manga") << "DOUBLE_MANGA_PAGE" << QVariant(true)
                           << Get([](auto &c) { return c.getDoubleMangaPage(); });
    QTest::addRow("continuous") << "CONTINUOUS_SCROLL" << QVariant(true)
                                << Get([](auto &c) { return c.getContinuousScroll(); });
    QTest::addRow("mouse mode") << "MOUSE_MODE" << QVariant(2) << Get([](auto &c) { return c.getMouseMode(); });
    QTest::addRow("escape") << "ESCAPE_KEY_BEHAVIOR" << QVariant(1)
                            << Get([](auto &c) { return c.getEscapeKeyBehavior(); });
    // The flow type is read from FLOW_TYPE_SW, while load writes its initial 0 under FLOW_TYPE.
    QTest::addRow("flow type") << "FLOW_TYPE_SW" << QVariant(3) << Get([](auto &c) { return c.getFlowType(); });
    QTest::addRow("time") << "SHOW_TIME_IN_INFO" << QVariant(false)
                          << Get([](auto &c) { return c.getShowTimeInInfo(); });
    QTest::addRow("no turn") << "DO_NOT_TURN_PAGE_ON_SCROLL" << QVariant(true)
                             << Get([](auto &c) { return c.getDoNotTurnPageOnScroll(); });
    QTest::addRow("single step") << "USE_SINGLE_SCROLL_STEP_TO_TURN_PAGE" << QVariant(true)
                                 << Get([](auto &c) { return c.getUseSingleScrollStepToTurnPage(); });
    QTest::addRow("go-to flow") << "DISABLE_MOUSE_OVER_GOTO_FLOW" << QVariant(true)
                                << Get([](auto &c) { return c.getDisableMouseOverGoToFlow(); });
    QTest::addRow("recent size") << "recentSize" << QVariant(3) << Get([](auto &c) { return c.getRecentSize(); });
}

void TestConfiguration::storedValuesAreReadBack()
{
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(Getter, getter);
    Configuration::instance().load(m_settings);
    // Written through another handle after load: getters read the file each time.
    {
        // Leaving this scope destroys the handle, which writes its pending change to the file.
        QSettings other(m_dir.filePath("Zimbrel.ini"), QSettings::IniFormat);
        other.setValue(key, stored);
    }
    m_settings->sync();
    // An INI file hands values back as text, so both sides are compared as strings: a stored true
    // and a bool from the getter both become "true".
    QCOMPARE(getter(Configuration::instance()).toString(), stored.toString());
}

void TestConfiguration::settersWriteAtOnce()
{
    Configuration &c = Configuration::instance();
    c.load(m_settings);
    c.setFitMode(1);
    c.setScalingMethod(0);
    c.setNumDaysBetweenVersionChecks(7);
    m_settings->sync();
    QSettings file(m_dir.filePath("Zimbrel.ini"), QSettings::IniFormat);
    QCOMPARE(file.value("FITMODE").toInt(), 1);
    QCOMPARE(file.value("SCALING_METHOD").toInt(), 0);
    QCOMPARE(file.value("NUM_DAYS_BETWEEN_VERSION_CHECKS").toInt(), 7);
    QCOMPARE(c.getFitMode(), 1);
    QCOMPARE(c.getScalingMethod(), 0);
}

void TestConfiguration::backgroundColour()
{
    Configuration &c = Configuration::instance();
    c.load(m_settings);
    m_settings->setValue("BACKGROUND_COLOR_10", QColor(10, 20, 30));
    // The stored colour wins over the argument; once the key is removed, the argument is returned
    // again.
    QCOMPARE(c.getBackgroundColor(Qt::white), QColor(10, 20, 30));
    m_settings->remove("BACKGROUND_COLOR_10");
    QCOMPARE(c.getBackgroundColor(Qt::white), QColor(Qt::white));
}

void TestConfiguration::recentFiles()
{
    Configuration &c = Configuration::instance();
    c.load(m_settings);
    c.updateRecentFiles("/a.cbz");
    c.updateRecentFiles("/b.cbz");
    c.updateRecentFiles("/a.cbz");
    // The repeated /a.cbz moves to the front instead of appearing twice, and the newest path comes
    // first.
    QCOMPARE(m_settings->value("recentFiles").toStringList(), QStringList({"/a.cbz", "/b.cbz"}));
    // Exact comparison: another letter case is another path.
    c.updateRecentFiles("/A.cbz");
    QCOMPARE(m_settings->value("recentFiles").toStringList(), QStringList({"/A.cbz", "/a.cbz", "/b.cbz"}));

    m_settings->remove("recentFiles");
    for (int i = 1; i <= 26; ++i)
        c.updateRecentFiles(QStringLiteral("/comic%1.cbz").arg(i));
    QStringList files = m_settings->value("recentFiles").toStringList();
    // 26 paths meet the default limit of 25, so the oldest, /comic1.cbz, drops off the end.
    QCOMPARE(files.size(), 25);
    QCOMPARE(files.first(), QStringLiteral("/comic26.cbz"));
    QCOMPARE(files.last(), QStringLiteral("/comic2.cbz"));

    m_settings->setValue("recentSize", 3);
    // The smaller limit takes effect on this update: the 25 entries plus the new one are cut to 3.
    c.updateRecentFiles("/x.cbz");
    QCOMPARE(m_settings->value("recentFiles").toStringList(),
             QStringList({"/x.cbz", "/comic26.cbz", "/comic25.cbz"}));
}

// No widget or pixmap is used here, and QColor works without a GUI application.
QTEST_GUILESS_MAIN(TestConfiguration)
#include "tst_configuration.moc"
