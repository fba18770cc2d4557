/*
 * Checks the search field: which of its two buttons is visible, when it announces a new filter
 * text, how its arrow icon is drawn and how it is styled. The clear button shows while there is
 * text, and the filters button shows while there is none and a menu is set. Signal spies are set
 * up after any preparing setText, so they count only the edits under test. The dark theme from
 * initTestCase is the base state that the restyling test puts back when it is done.
 */
#include "builtintheme.h"
#include "zimbrelsearchlineedit.h"

#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <QToolButton>

// Runs at a device pixel ratio of 1.5 (see CMakeLists.txt).
class TestZimbrelSearchLineEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void buttonsFollowTheText_data();
    void buttonsFollowTheText();
    void clearButtonClearsAndNotifies();
    void clearWithoutNotifyingStaysQuiet();
    void chevronIsDrawnAtTheDevicePixelRatio();
    void layoutOfTheField();
    void stylingLeavesNoPlaceholderOpen_data();
    void stylingLeavesNoPlaceholderOpen();

private:
    // Gives the icon test its expected colour and lets the restyling test restore the shared
    // theme.
    Theme m_theme;
};

void TestZimbrelSearchLineEdit::initTestCase()
{
    m_theme = useBuiltinTheme("builtin_dark");
}

void TestZimbrelSearchLineEdit::buttonsFollowTheText_data()
{
    QTest::addColumn<bool>("withMenu");
    QTest::addRow("with a filters menu") << true;
    QTest::addRow("without a menu") << false;
}

void TestZimbrelSearchLineEdit::buttonsFollowTheText()
{
    QFETCH(bool, withMenu);
    ZimbrelSearchLineEdit field;
    QMenu menu;
    menu.addAction("Comics");
    // Without this call the field has no menu, and its filters button must stay hidden even when
    // the field is empty.
    if (withMenu)
        field.setFiltersMenu(&menu);
    field.show();
    // Waits for an active window, not just a visible one, because setFocus takes effect only
    // there.
    QVERIFY(QTest::qWaitForWindowActive(&field));
    field.setFocus();
    QSignalSpy filters(&field, &ZimbrelSearchLineEdit::filterChanged);

    QVERIFY(field.clearButton->isHidden());
    QCOMPARE(field.filtersButton->isHidden(), !withMenu);
    QTest::keyClicks(&field, "bat");
    QVERIFY(!field.clearButton->isHidden());
    QVERIFY(field.filtersButton->isHidden());
    // One signal for each key: b, ba, bat.
    QCOMPARE(filters.count(), 3);
    QCOMPARE(filters.last().at(0).toString(), QStringLiteral("bat"));

    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&field, Qt::Key_Backspace);
    QVERIFY(field.clearButton->isHidden());
    QCOMPARE(field.filtersButton->isHidden(), !withMenu);
    // Three more signals from the backspaces, ba, b and the empty text, make six.
    QCOMPARE(filters.count(), 6);
    QCOMPARE(filters.last().at(0).toString(), QString());

    // Taking the menu away hides the button at once, although the empty text alone would show it.
    field.setFiltersMenu(nullptr);
    QVERIFY(field.filtersButton->isHidden());
}

void TestZimbrelSearchLineEdit::clearButtonClearsAndNotifies()
{
    ZimbrelSearchLineEdit field;
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    field.setText("spider");
    QSignalSpy filters(&field, &ZimbrelSearchLineEdit::filterChanged);
    QTest::mouseClick(field.clearButton, Qt::LeftButton);
    QVERIFY(field.text().isEmpty());
    // Clearing counts as one edit, announced once with an empty text.
    QCOMPARE(filters.count(), 1);
    QCOMPARE(filters.at(0).at(0).toString(), QString());
    QVERIFY(field.clearButton->isHidden());
}

void TestZimbrelSearchLineEdit::clearWithoutNotifyingStaysQuiet()
{
    ZimbrelSearchLineEdit field;
    QMenu menu;
    field.setFiltersMenu(&menu);
    field.setText("x-men");
    QSignalSpy filters(&field, &ZimbrelSearchLineEdit::filterChanged);
    // Only the signal is held back; both buttons must still follow the text, as the checks below
    // show.
    field.clearWithoutNotifying();
    QVERIFY(field.text().isEmpty());
    QCOMPARE(filters.count(), 0);
    QVERIFY(field.clearButton->isHidden());
    QVERIFY(!field.filtersButton->isHidden());
    // Later edits are announced again, once each.
    field.setText("hulk");
    // Text set from code is announced just like typed text.
    QCOMPARE(filters.count(), 1);
}

void TestZimbrelSearchLineEdit::chevronIsDrawnAtTheDevicePixelRatio()
{
    ZimbrelSearchLineEdit field;
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    // The pixel sizes and positions below hold only at this ratio, so it is checked first.
    QCOMPARE(field.devicePixelRatioF(), 1.5);
    const QIcon icon = field.filtersButton->icon();
    QVERIFY(!icon.isNull());
    const QPixmap chevron = icon.pixmap(QSize(10, 6), 1.5);
    // 10 by 6 logical pixels times 1.5 gives 15 by 9 device pixels.
    QCOMPARE(chevron.size(), QSize(15, 9));
    const QImage image = chevron.toImage().convertToFormat(QImage::Format_ARGB32);
    // The middle of the left stroke, (3, 3) in logical pixels, carries the icon colour;
    // the top middle, between the two strokes, stays clear.
    const QColor stroke = image.pixelColor(4, 4);
    // Logical (3, 3) falls at 4.5, inside pixel 4. Smoothing may leave the stroke partly
    // transparent, so its alpha only has a lower bound and its colour is compared without it.
    QVERIFY(stroke.alpha() > 150);
    QCOMPARE(QColor(stroke.red(), stroke.green(), stroke.blue()).name(), m_theme.searchLineEdit.iconColor.name());
    // Pixel 7 is the middle column of the 15.
    QCOMPARE(image.pixelColor(7, 0).alpha(), 0);
}

void TestZimbrelSearchLineEdit::layoutOfTheField()
{
    ZimbrelSearchLineEdit field;
    // Height, width limit and texts are fixed by the constructor, before the field is shown.
    QCOMPARE(field.height(), 26);
    QCOMPARE(field.maximumWidth(), 255);
    QCOMPARE(field.placeholderText(), QStringLiteral("type to search"));
    QCOMPARE(field.filtersButton->toolTip(), QStringLiteral("Search filters"));
    QCOMPARE(field.filtersButton->size(), QSize(18, 18));
    QCOMPARE(field.filtersButton->popupMode(), QToolButton::InstantPopup);
    QVERIFY(!field.searchLabel->pixmap().isNull());
    field.resize(200, 26);
    field.show();
    QVERIFY(QTest::qWaitForWindowExposed(&field));
    QCOMPARE(field.searchLabel->x(), 8);
    QVERIFY(field.clearButton->x() > 150);
    QVERIFY(field.filtersButton->x() > 150);
    const int frame = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // The frame width depends on the style, so the padding is worked out here: a frame of 2 gives
    // 28.
    QVERIFY(field.styleSheet().contains(QStringLiteral("%1").arg(frame + 26)));
    QVERIFY(!field.styleSheet().contains("%3"));
}

void TestZimbrelSearchLineEdit::stylingLeavesNoPlaceholderOpen_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("then");
    // An empty first name stands for a default-constructed Theme.
    QTest::addRow("built before any theme") << QString() << QStringLiteral("builtin_light");
    QTest::addRow("light to dark") << QStringLiteral("builtin_light") << QStringLiteral("builtin_dark");
    QTest::addRow("dark to light") << QStringLiteral("builtin_dark") << QStringLiteral("builtin_light");
}

// Every restyle fills the template's two paddings and nothing else, quietly: a format string
// that does not match its arguments makes QString::arg complain.
void TestZimbrelSearchLineEdit::stylingLeavesNoPlaceholderOpen()
{
    QFETCH(QString, first);
    QFETCH(QString, then);
    // Must come before the field is built, since its constructor already styles it once.
    QTest::failOnWarning(QRegularExpression(QStringLiteral("QString::arg")));
    if (first.isEmpty())
        useTheme(Theme());
    else
        useBuiltinTheme(first);
    ZimbrelSearchLineEdit field;
    QVERIFY(!field.styleSheet().contains(QLatin1Char('%')));
    // The existing field restyles itself when the theme changes; no new field is made.
    useBuiltinTheme(then);
    const int frame = field.style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    QVERIFY(!field.styleSheet().contains(QLatin1Char('%')));
    // Left and right differ by 4: a frame of 2 gives 28 and 24 pixels.
    QVERIFY(field.styleSheet().contains(QStringLiteral("padding-left: %1px; padding-right: %2px;").arg(frame + 26).arg(frame + 22)));
    // The current theme is shared by the whole process, so the dark one is put back.
    useTheme(m_theme);
}

QTEST_MAIN(TestZimbrelSearchLineEdit)
#include "tst_zimbrelsearchlineedit.moc"
