/*
 * Checks the sidebar as a whole: how its sections are nested, how titles and colours follow the
 * theme, and how the splitter position is kept between two sidebars. The splitter state travels
 * through an ini file in the application's data folder, which init removes before each test so
 * that no test sees another's state. Colour checks grab the widget afresh at each call, so they
 * see a theme change on a sidebar that is already shown.
 */
#include "builtintheme.h"
#include "zimbrelfoldersview.h"
#include "zimbrellibrarylistwidget.h"
#include "zimbrelreadinglistsview.h"
#include "zimbrelsidebar.h"
#include "zimbrelsidebarseparator.h"
#include "zimbreltitledtoolbar.h"
#include "dropshadowlabel.h"

#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTest>

namespace {

QString settingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/ZimbrelLibrary.ini";
}

QColor pixel(QWidget *widget, QPoint at)
{
    // The point is in logical pixels and is scaled to the grabbed image's device pixels.
    return widget->grab().toImage().pixelColor(at * widget->devicePixelRatioF());
}

}

class TestZimbrelSideBar : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void buildsItsSections();
    void titlesFollowTheTheme_data();
    void titlesFollowTheTheme();
    void splitterSurvivesARestart();
    void malformedSplitterStateIsIgnored();
    void paintsTheThemeColours();
};

void TestZimbrelSideBar::init()
{
    // Has to happen before a sidebar is built, or it could pick up the splitter state an earlier
    // test left.
    QFile::remove(settingsPath());
    useBuiltinTheme("builtin_dark");
}

void TestZimbrelSideBar::buildsItsSections()
{
    ZimbrelSideBar bar;
    QCOMPARE(bar.sizeHint(), QSize(275, 200));
    QCOMPARE(bar.separators.size(), 5);
    QCOMPARE(bar.splitter->orientation(), Qt::Vertical);
    QCOMPARE(bar.splitter->count(), 2);
    QCOMPARE(bar.splitter->widget(1), bar.readingListsView);
    // The folders view sits deeper inside the upper pane, so ancestry is checked and not the pane
    // itself.
    QVERIFY(bar.splitter->widget(0)->isAncestorOf(bar.foldersView));
    // Dragging the reading-lists title moves the split.
    QCOMPARE(bar.readingListsTitle->parentWidget(), bar.splitter->handle(1));
    QCOMPARE(bar.librariesList->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(bar.librariesList->focusPolicy(), Qt::NoFocus);
    QCOMPARE(bar.sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    for (ZimbrelSideBarSeparator *separator : bar.separators)
        QCOMPARE(separator->height(), 1);
}

void TestZimbrelSideBar::titlesFollowTheTheme_data()
{
    QTest::addColumn<bool>("uppercase");
    QTest::addColumn<QStringList>("titles");
    QTest::addRow("as written") << false << QStringList{"Libraries", "Folders", "Reading Lists"};
    QTest::addRow("upper case") << true << QStringList{"LIBRARIES", "FOLDERS", "READING LISTS"};
}

void TestZimbrelSideBar::titlesFollowTheTheme()
{
    QFETCH(bool, uppercase);
    QFETCH(QStringList, titles);
    ZimbrelSideBar bar;
    Theme theme = ThemeManager::instance()->currentTheme();
    // Changed after the sidebar is built, so the titles must be rewritten on a theme change and
    // not just at construction.
    theme.sidebar.uppercaseLabels = uppercase;
    useTheme(theme);
    QCOMPARE((QStringList{bar.librariesTitle->nameLabel->text(), bar.foldersTitle->nameLabel->text(),
                          bar.readingListsTitle->nameLabel->text()}),
             titles);
}

void TestZimbrelSideBar::splitterSurvivesARestart()
{
    QList<int> moved;
    {
        ZimbrelSideBar bar;
        bar.resize(275, 600);
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        const QList<int> sizes = bar.splitter->sizes();
        // The lower pane gets 120 pixels and the upper one the rest, so the total stays the same:
        // 300 and 290 would become 470 and 120.
        moved = {sizes.at(0) + sizes.at(1) - 120, 120};
        bar.splitter->setSizes(moved);
        // Read back, because the splitter may adjust the requested sizes to the panes' limits.
        moved = bar.splitter->sizes();
        // The state has to be in the file by the end of this block, where the first sidebar is
        // destroyed.
        bar.close();
    }
    QSettings settings(settingsPath(), QSettings::IniFormat);
    QVERIFY(settings.contains("libraryConfig/SIDEBAR_SPLITTER_STATUS"));

    ZimbrelSideBar again;
    // The same size as the first sidebar, since the pane heights are compared exactly.
    again.resize(275, 600);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.splitter->sizes(), moved);
}

void TestZimbrelSideBar::malformedSplitterStateIsIgnored()
{
    {
        // The inner block destroys the QSettings, which writes the value out before the sidebar
        // reads it.
        QSettings settings(settingsPath(), QSettings::IniFormat);
        settings.setValue("libraryConfig/SIDEBAR_SPLITTER_STATUS", QByteArray("\x01\x02garbage"));
    }
    ZimbrelSideBar bar;
    bar.resize(275, 600);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QList<int> sizes = bar.splitter->sizes();
    QCOMPARE(sizes.size(), 2);
    // Unusable state must leave both panes open, not one of them collapsed to nothing.
    QVERIFY(sizes.at(0) > 0 && sizes.at(1) > 0);
}

void TestZimbrelSideBar::paintsTheThemeColours()
{
    const Theme dark = ThemeManager::instance()->currentTheme();
    ZimbrelSideBar bar;
    bar.resize(275, 500);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(pixel(&bar, QPoint(270, 2)).name(), dark.sidebar.backgroundColor.name());
    ZimbrelSideBarSeparator *first = bar.separators.at(0);
    QCOMPARE(first->color, dark.sidebar.sectionSeparatorColor);
    const QPoint line = first->mapTo(&bar, QPoint(0, 0));
    QCOMPARE(pixel(&bar, line + QPoint(5, 0)).name(), dark.sidebar.sectionSeparatorColor.name());
    // The line is inset at its ends: coloured 5 pixels in from either side, while 2 pixels in
    // still shows the background, as checked next.
    QCOMPARE(pixel(&bar, line + QPoint(first->width() - 6, 0)).name(), dark.sidebar.sectionSeparatorColor.name());
    QCOMPARE(pixel(&bar, line + QPoint(2, 0)).name(), dark.sidebar.backgroundColor.name());

    const Theme light = useBuiltinTheme("builtin_light");
    // If both themes had the same background, the next check would pass without any repaint.
    QVERIFY(light.sidebar.backgroundColor != dark.sidebar.backgroundColor);
    QCOMPARE(pixel(&bar, QPoint(270, 2)).name(), light.sidebar.backgroundColor.name());
    QCOMPARE(bar.splitter->styleSheet(), light.sidebar.splitterQSS);
}

QTEST_MAIN(TestZimbrelSideBar)
#include "tst_zimbrelsidebar.moc"
