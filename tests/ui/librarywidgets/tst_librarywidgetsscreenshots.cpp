/*
 * Paints three widgets in the light and the dark built-in theme and compares single pixels with
 * the colours of that theme. Each test sets the theme first, builds and shows its widget, waits
 * until it is on screen, then grabs it into an image that is both saved as a PNG and probed.
 * Points are given in logical pixels and scaled on reading. The three tests share one pair of data
 * rows, whose theme name also becomes part of the picture's file name.
 */
#include "builtintheme.h"
#include "dropshadowlabel.h"
#include "zimbrellibraryitemwidget.h"
#include "zimbrellibrarylistwidget.h"
#include "zimbrelratingdelegate.h"
#include "zimbrelsidebar.h"
#include "zimbrelsidebarseparator.h"
#include "zimbreltableview.h"
#include "zimbreltitledtoolbar.h"

#include <QAction>
#include <QDir>
#include <QStandardItemModel>
#include <QTest>

namespace {

QString screenshotPath(const QString &name)
{
    // The environment variable wins; when it is unset or empty, pictures go to a folder under the
    // system's temporary directory.
    QString dir = qEnvironmentVariable("ZIMBREL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QDir::tempPath() + "/screenshots";
    // mkpath creates missing parents and succeeds when the folder exists, so calling it for each
    // picture does no harm.
    QDir().mkpath(dir);
    return dir + "/" + name + ".png";
}

QImage capture(QWidget *widget, const QString &name)
{
    const QImage image = widget->grab().toImage();
    // A failed save only warns: the image in memory is still good, so the colour checks go on.
    if (!image.save(screenshotPath(name)))
        qWarning("could not save %s", qPrintable(screenshotPath(name)));
    return image;
}

QColor at(const QImage &image, QPoint point)
{
    // A grab has device pixels, so at a ratio of 2 the logical point (272, 3) is read at (544, 6).
    return image.pixelColor(point * image.devicePixelRatio());
}

}

// Real windows under a virtual X server, one picture per widget and built-in theme; each
// picture is also checked where the theme's colours must show.
class TestLibraryWidgetsScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void sideBar_data();
    void sideBar();
    void comicsTable_data();
    void comicsTable();
    void titledToolBar_data();
    void titledToolBar();
};

void TestLibraryWidgetsScreenshots::sideBar_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addRow("light") << "builtin_light";
    QTest::addRow("dark") << "builtin_dark";
}

void TestLibraryWidgetsScreenshots::sideBar()
{
    QFETCH(QString, theme);
    const Theme current = useBuiltinTheme(theme);
    ZimbrelSideBar bar;
    // Added out of order on purpose; the list sorts naturally to comics 2, Comics 9, Comics 10,
    // Manga, so index 1 below is Comics 9.
    for (const char *name : {"Comics 10", "Manga", "comics 2", "Comics 9"})
        bar.librariesList->addItem(name, QStringLiteral("/comics/") + name);
    bar.librariesList->setCurrentIndex(1);
    bar.resize(275, 600);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QTest::qWait(50);
    const QImage image = capture(&bar, "sidebar-" + theme);
    QVERIFY(!image.isNull());
    QCOMPARE(at(image, QPoint(272, 3)).name(), current.sidebar.backgroundColor.name());
    QWidget *selected = bar.librariesList->items.at(1);
    // The picture is of the whole bar, so the point inside the row has to be mapped to the bar's
    // coordinates.
    const QPoint inRow = selected->mapTo(&bar, QPoint(selected->width() - 30, 2));
    QCOMPARE(at(image, inRow).name(), current.libraryItem.selectedBackgroundColor.name());
    ZimbrelSideBarSeparator *separator = bar.separators.at(0);
    // The separator is one pixel high, which makes y = 0 its only line; x = 20 keeps clear of its
    // uncoloured ends.
    QCOMPARE(at(image, separator->mapTo(&bar, QPoint(20, 0))).name(), current.sidebar.sectionSeparatorColor.name());
}

void TestLibraryWidgetsScreenshots::comicsTable_data()
{
    sideBar_data();
}

void TestLibraryWidgetsScreenshots::comicsTable()
{
    QFETCH(QString, theme);
    const Theme current = useBuiltinTheme(theme);
    QStandardItemModel model(6, 11);
    for (int row = 0; row < 6; ++row) {
        // Column 10 holds the ratings; row % 6 gives the six rows 0 to 5 stars.
        model.setData(model.index(row, 0), row + 1);
        model.setData(model.index(row, 1), QStringLiteral("Comic %1").arg(row + 1));
        // As the comic model gives it: a role of the rating cell.
        model.setData(model.index(row, 10), row % 6, ZimbrelRatingDelegate::kRatingRole);
    }
    ZimbrelTableView view;
    view.setModel(&model);
    for (int column = 0; column < 10; ++column)
        view.setColumnWidth(column, column == 1 ? 160 : 30);
    view.selectRow(2);
    view.resize(700, 220);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTest::qWait(50);
    // visualRect answers in viewport coordinates, so the viewport is captured and not the view
    // with its headers.
    const QImage image = capture(view.viewport(), "comicstable-" + theme);
    QVERIFY(!image.isNull());
    // Row 3 (rating 3) is not selected, row 2 (rating 2) is.
    const QRect plain = view.visualRect(model.index(3, 10));
    const QRect selected = view.visualRect(model.index(2, 10));
    // Stars are 20 pixels apart, so x + 10 is the middle of the first one.
    QCOMPARE(at(image, QPoint(plain.x() + 10, plain.center().y())).name(), current.comicsViewTable.starRatingColor.name());
    QCOMPARE(at(image, QPoint(selected.x() + 30, selected.center().y())).name(),
             current.comicsViewTable.starRatingSelectedColor.name());
    // On the selected row, x + 30 above is the second and last star given; x + 90 is the fifth
    // place, which is empty and drawn white.
    QCOMPARE(at(image, QPoint(selected.x() + 90, selected.center().y())).name(), QStringLiteral("#ffffff"));
}

void TestLibraryWidgetsScreenshots::titledToolBar_data()
{
    sideBar_data();
}

void TestLibraryWidgetsScreenshots::titledToolBar()
{
    QFETCH(QString, theme);
    const Theme current = useBuiltinTheme(theme);
    QWidget window;
    // A plain QWidget paints its palette's window colour only with auto-fill on; this puts the
    // sidebar's background behind the toolbar.
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, current.sidebar.backgroundColor);
    window.setPalette(palette);
    auto *bar = new ZimbrelTitledToolBar("FOLDERS", &window);
    QAction add(current.sidebarIcons.addNewIcon, "Add");
    QAction remove(current.sidebarIcons.deleteIcon, "Delete");
    bar->addAction(&add);
    bar->addSepartor();
    bar->addAction(&remove);
    bar->showBusyIndicator();
    bar->setGeometry(0, 0, 275, 25);
    window.resize(275, 25);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    const QImage image = capture(&window, "titledtoolbar-" + theme);
    QVERIFY(!image.isNull());
    QWidget *separator = bar->separators.at(0);
    QCOMPARE(at(image, separator->mapTo(&window, QPoint(0, 7))).name(), current.sidebar.separatorColor.name());
    // The title is drawn in the title colour somewhere in its label.
    bool titleSeen = false;
    // The label's geometry is used as window coordinates, which relies on the bar sitting at (0,
    // 0).
    const QRect label = bar->nameLabel->geometry();
    for (int y = label.top(); y <= label.bottom() && !titleSeen; ++y)
        for (int x = label.left(); x <= label.right() && !titleSeen; ++x)
            titleSeen = at(image, QPoint(x, y)).name() == current.sidebar.titleTextColor.name();
    // One exact match is enough: smoothed glyph edges blend with the background, and only fully
    // covered pixels keep the pure title colour.
    QVERIFY(titleSeen);
}

QTEST_MAIN(TestLibraryWidgetsScreenshots)
#include "tst_librarywidgetsscreenshots.moc"
