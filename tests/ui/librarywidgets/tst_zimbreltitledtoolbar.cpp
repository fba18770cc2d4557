/*
 * Shows titled tool bars and a shadowed label, then judges them by their child geometry, emitted
 * signals and the pixels of grabbed images. The built-in dark theme is installed once before the
 * other tests run and kept in a member, so painted colours can be compared with the theme's own
 * values. The colour test switches to the light theme while a bar is on screen and puts the dark
 * one back, because theme and member are shared by the tests after it.
 */
#include "builtintheme.h"
#include "busyindicator.h"
#include "dropshadowlabel.h"
#include "zimbreltitledtoolbar.h"

#include <QAction>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

class TestZimbrelTitledToolBar : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void buttonsLineUpAtTheRight();
    void separatorsTakeTheThemeColour();
    void busyIndicatorCancels();
    void titleIsDrawnWithItsShadow();

private:
    Theme m_theme;
};

void TestZimbrelTitledToolBar::initTestCase()
{
    m_theme = useBuiltinTheme("builtin_dark");
}

void TestZimbrelTitledToolBar::buttonsLineUpAtTheRight()
{
    ZimbrelTitledToolBar bar("Folders");
    QAction add("Add");
    QAction remove("Remove");
    bar.addAction(&add);
    bar.addSepartor();
    bar.addAction(&remove);
    bar.resize(275, 25);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    const QList<QToolButton *> buttons = bar.findChildren<QToolButton *>();
    QCOMPARE(buttons.size(), 2);
    QCOMPARE(buttons.at(0)->defaultAction(), &add);
    QCOMPARE(buttons.at(1)->defaultAction(), &remove);
    QCOMPARE(buttons.at(0)->iconSize(), QSize(16, 16));
    // value(0) gives a null pointer when the list is empty, so a missing separator ends in a
    // failed check and not in an out-of-range access.
    QWidget *separator = bar.separators.value(0);
    QVERIFY(separator);
    QCOMPARE(separator->size(), QSize(1, 14));
    // right() is the last column inside a rectangle, so a button flush with the edge of a 275 wide
    // bar reports 274.
    QCOMPARE(buttons.at(1)->geometry().right(), bar.width() - 1);
    // The extra 1 makes up for right() being inside the button: if it ends at column 99 and the
    // separator starts at 110, the gap is 110 - 99 - 1 = 10 columns.
    QCOMPARE(separator->x() - buttons.at(0)->geometry().right() - 1, 10);
    QCOMPARE(buttons.at(1)->x() - separator->geometry().right() - 1, 10);
    QVERIFY(buttons.at(0)->x() > bar.nameLabel->geometry().right());
}

void TestZimbrelTitledToolBar::separatorsTakeTheThemeColour()
{
    ZimbrelTitledToolBar bar("Lists");
    bar.addSepartor();
    bar.resize(200, 25);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QWidget *separator = bar.separators.at(0);
    // Each call grabs the bar afresh, so the same lambda serves before and after a theme change.
    // Seven down is the middle of the 14 high separator, and the scaling is needed because the
    // grabbed image is in device pixels.
    const auto colourOf = [&] {
        return bar.grab().toImage().pixelColor(QPoint(separator->x(), separator->y() + 7) * bar.devicePixelRatioF());
    };
    QCOMPARE(colourOf().name(), m_theme.sidebar.separatorColor.name());
    // The bar already exists here, so it has to pick up the new colours without being rebuilt.
    const Theme light = useBuiltinTheme("builtin_light");
    QCOMPARE(colourOf().name(), light.sidebar.separatorColor.name());
    QCOMPARE(bar.busyIndicator->color(), light.sidebar.busyIndicatorColor);
    m_theme = useBuiltinTheme("builtin_dark");
}

void TestZimbrelTitledToolBar::busyIndicatorCancels()
{
    ZimbrelTitledToolBar bar("Libraries");
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QVERIFY(bar.busyIndicator->isHidden());
    QCOMPARE(bar.busyIndicator->sizeHint(), QSize(12, 12));
    bar.showBusyIndicator();
    QVERIFY(!bar.busyIndicator->isHidden());
    QSignalSpy cancel(&bar, &ZimbrelTitledToolBar::cancelOperationRequested);
    QTest::mouseClick(bar.busyIndicator, Qt::LeftButton);
    QCOMPARE(cancel.count(), 1);
    bar.hideBusyIndicator();
    QVERIFY(bar.busyIndicator->isHidden());
}

void TestZimbrelTitledToolBar::titleIsDrawnWithItsShadow()
{
    DropShadowLabel label;
    label.setText("MMMM");
    label.setColor(QColor(255, 0, 0));
    label.setDropShadowColor(QColor(0, 0, 255));
    QFont font = label.font();
    font.setPixelSize(20);
    font.setBold(true);
    label.setFont(font);
    label.setAutoFillBackground(true);
    QPalette palette = label.palette();
    // White has full green, so the background passes neither of the two colour tests below.
    palette.setColor(QPalette::Window, Qt::white);
    label.setPalette(palette);
    label.resize(120, 30);
    const QImage image = label.grab().toImage();
    // Text in red, and its shadow one pixel lower peeking out in blue below it.
    int red = 0, blue = 0, lowestRed = -1, lowestBlue = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The wide margins leave out most blended pixels at the glyph edges, so mainly solid
            // text and solid shadow are counted.
            if (c.red() > 200 && c.blue() < 80 && c.green() < 80) {
                ++red;
                lowestRed = y;
            } else if (c.blue() > 200 && c.red() < 80 && c.green() < 80) {
                ++blue;
                lowestBlue = y;
            }
        }
    QVERIFY(red > 20);
    QVERIFY(blue > 0);
    // Rows are scanned from the top, so both values end as the lowest row of their colour. One
    // logical pixel is one image row at ratio 1 and two at ratio 2.
    QCOMPARE(lowestBlue, lowestRed + int(label.devicePixelRatioF()));

    ZimbrelTitledToolBar bar("Libraries");
    QCOMPARE(bar.nameLabel->text(), QStringLiteral("Libraries"));
    bar.setTitle("LIBRARIES");
    QCOMPARE(bar.nameLabel->text(), QStringLiteral("LIBRARIES"));
}

QTEST_MAIN(TestZimbrelTitledToolBar)
#include "tst_zimbreltitledtoolbar.moc"
