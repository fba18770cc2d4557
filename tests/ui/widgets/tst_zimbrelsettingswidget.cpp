/*
 * Checks a settings window made of a section list beside a stack of pages in a splitter. Adding a
 * section returns its index, the first one added stays current, and clicking a list entry brings
 * its page to the front. The preferred width is derived from the page's size hint, kept between
 * 400 and 530.
 */
#include "zimbrelsettingswidget.h"

#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QTest>

namespace {

// A page whose size hint is exactly the width asked for.
class SizedPage : public QWidget
{
public:
    explicit SizedPage(int width)
        : m_width(width)
    {
    }
    // Only the width matters to the tests; the height is just a fixed value.
    QSize sizeHint() const override { return {m_width, 300}; }

private:
    int m_width;
};

}

class TestZimbrelSettingsWidget : public QObject
{
    Q_OBJECT

private slots:
    void pageWidthIsClamped_data();
    void pageWidthIsClamped();
    void firstSectionBecomesCurrent();
    void choosingASectionShowsItsPage();
};

// The hint is limited to the range 400 to 530: 700 is cut to 530, 300 is raised to 400, and 450
// passes unchanged.
void TestZimbrelSettingsWidget::pageWidthIsClamped_data()
{
    QTest::addColumn<int>("hint");
    QTest::addColumn<int>("expected");
    QTest::addRow("wide") << 700 << 530;
    QTest::addRow("narrow") << 300 << 400;
    QTest::addRow("inside") << 450 << 450;
}

void TestZimbrelSettingsWidget::pageWidthIsClamped()
{
    QFETCH(int, hint);
    QFETCH(int, expected);
    ZimbrelSettingsWidget widget;
    widget.addSection(new SizedPage(hint), "Page", {});
    // A short title: the list keeps its minimum of 140.
    QVERIFY(widget.sectionList->sizeHintForColumn(0) + 32 <= 140);
    // For the wide page this is 530 + 140 = 670 plus the width of the splitter handle.
    QCOMPARE(widget.sizeHint().width(), widget.splitter->handleWidth() + expected + 140);
    widget.resize(widget.sizeHint());
    widget.show();
    // The splitter sizes are read once the window is exposed, when its layout has been applied.
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(widget.splitter->sizes(), (QList<int>{140, expected}));
}

void TestZimbrelSettingsWidget::firstSectionBecomesCurrent()
{
    ZimbrelSettingsWidget widget;
    auto *general = new QWidget;
    auto *flow = new QWidget;
    QCOMPARE(widget.addSection(general, "General", {}), 0);
    QCOMPARE(widget.pages->currentWidget(), general);
    // The second section gets index 1 but must not take over from the first as the current page.
    QCOMPARE(widget.addSection(flow, "Flow", {}), 1);
    QCOMPARE(widget.pages->currentWidget(), general);
    QCOMPARE(widget.sectionList->currentRow(), 0);
    QCOMPARE(widget.sectionList->item(1)->text(), QStringLiteral("Flow"));
}

void TestZimbrelSettingsWidget::choosingASectionShowsItsPage()
{
    ZimbrelSettingsWidget widget;
    auto *general = new QWidget;
    auto *flow = new QWidget;
    widget.addSection(general, "General", {});
    widget.addSection(flow, "Flow", {});
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // The rectangle is in viewport coordinates, so the click below goes to the viewport and not to
    // the list itself. The window is shown first so that the items are laid out.
    const QRect second = widget.sectionList->visualItemRect(widget.sectionList->item(1));
    QTest::mouseClick(widget.sectionList->viewport(), Qt::LeftButton, {}, second.center());
    QCOMPARE(widget.pages->currentWidget(), flow);
}

QTEST_MAIN(TestZimbrelSettingsWidget)
#include "tst_zimbrelsettingswidget.moc"
