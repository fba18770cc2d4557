/*
 * Checks the go-to flow overlay, its tool bar and the page label, separately and together. The
 * bar's edit and slider move the flow, and moves made in the flow come back to the edit; the edit
 * counts from 1, while the slider, the signals and the flow count from 0. Settings reach the
 * widgets through an INI file that is deleted before each test, so a test writes the keys it needs
 * and then calls updateConfig(). Flow moves and label slides take time, so their end is polled
 * with the QTRY macros.
 */
#include "configuration.h"
#include "gotoflowtoolbar.h"
#include "gotoflowwidget.h"
#include "pagelabelwidget.h"
#include "panelfixtures.h"
#include "zimbrelpageflow3d.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

namespace {
// Asks Configuration for the path, so that the tests and the widgets work on the same file.
QString settingsPath()
{
    return Zimbrel::Configuration::settingsFilePath();
}
} // namespace

// The go-to flow overlay, its tool bar and the page label, in a real page-view-sized parent.
class TestGoToFlowWidget : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_themes = std::make_unique<ViewerThemes>(); }
    void cleanupTestCase() { m_themes.reset(); }
    // QTest calls this before each test function and each data row, so keys written by one cannot
    // reach the next through the file. A missing file is fine: remove() then just returns false.
    void init() { QFile::remove(settingsPath()); }
    void constructionWritesDefaultsAndSizes();
    void toolBarGoTo_data();
    void toolBarGoTo();
    void returnInTheEditGoesAndCentres();
    void sliderCentresTheFlow();
    void staleEntryAfterShorterComic();
    void updateConfigFlowTypes_data();
    void updateConfigFlowTypes();
    void updateConfigCustomValuesAndPerformance();
    void quickNavigationStretchesToTheView();
    void keys();
    void newComicStartsWithoutOldThumbnails();
    void pageLabelFontSizes_data();
    void pageLabelFontSizes();
    void pageLabelSlidesOnce();

private:
    std::unique_ptr<ViewerThemes> m_themes;
};

void TestGoToFlowWidget::constructionWritesDefaultsAndSizes()
{
    GoToFlowWidget widget;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    // Opened after the widget was built, to see the defaults that construction itself stored in
    // the emptied settings.
    const QSettings settings(settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value("GO_TO_FLOW_SIZE").toSize(), QSize(126, 200));
    QCOMPARE(settings.value("QUICK_NAVI_MODE").toBool(), false);
    QCOMPARE(widget.imageSize(), QSize(126, 200));
    // Five covers wide and 1.7 covers high plus the 50 pixel bar: 5 x 126 = 630 and 50 + 1.7 x 200
    // = 390. The bar then starts at 390 - 50 = 340.
    QCOMPARE(widget.size(), QSize(630, 390));
    QCOMPARE(widget.toolBar()->height(), 50);
    // Index 0 is the bar's normal page; quick navigation switches it to 1.
    QCOMPARE(widget.toolBar()->currentIndex(), 0);
    QCOMPARE(widget.toolBar()->geometry(), QRect(0, 340, 630, 50));
    QCOMPARE(widget.toolBar()->pageEdit()->size(), QSize(54, 50));
    QCOMPARE(widget.toolBar()->centerButton()->size(), QSize(26, 50));
    QCOMPARE(widget.toolBar()->goToButton()->size(), QSize(32, 50));
}

void TestGoToFlowWidget::toolBarGoTo_data()
{
    QTest::addColumn<int>("top");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("goTo");   // -1: no goToPage
    QTest::addColumn<int>("center"); // -1: no setCenter
    QTest::addRow("inside") << 24 << "7" << 6 << 6;
    QTest::addRow("last") << 24 << "24" << 23 << 23;
    // The two actions differ here: goTo() refuses 12 of 10 pages, but centerSlide() still sends
    // 11. Keeping the centre in range is left to the receiver, which staleEntryAfterShorterComic
    // checks.
    QTest::addRow("above the top") << 10 << "12" << -1 << 11;
    QTest::addRow("zero") << 10 << "0" << -1 << -1;
    QTest::addRow("empty") << 10 << "" << -1 << -1;
}

void TestGoToFlowWidget::toolBarGoTo()
{
    QFETCH(int, top);
    QFETCH(QString, typed);
    QFETCH(int, goTo);
    QFETCH(int, center);
    GoToFlowToolBar bar;
    bar.setTop(top);
    QCOMPARE(bar.slider()->maximum(), top - 1);
    QCOMPARE(bar.slider()->minimum(), 0);
    bar.pageEdit()->setText(typed);
    QSignalSpy goes(&bar, &GoToFlowToolBar::goToPage);
    QSignalSpy centres(&bar, &GoToFlowToolBar::setCenter);
    // Both actions run on the same entry, so one row covers the strict and the lenient reading of
    // it.
    bar.goTo();
    bar.centerSlide();
    QCOMPARE(goes.count(), goTo < 0 ? 0 : 1);
    // With -1 expected the spy is empty, and at(0) must not be reached.
    if (goTo >= 0)
        QCOMPARE(goes.at(0).at(0).toUInt(), unsigned(goTo));
    QCOMPARE(centres.count(), center < 0 ? 0 : 1);
    if (center >= 0)
        QCOMPARE(centres.at(0).at(0).toUInt(), unsigned(center));
}

void TestGoToFlowWidget::returnInTheEditGoesAndCentres()
{
    QWidget view;
    view.resize(1000, 700);
    auto *widget = new GoToFlowWidget(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    widget->setNumSlides(24);
    // The hue steps by 15 degrees and ends at 23 x 15 = 345, within the 0 to 359 that fromHsv()
    // accepts.
    for (int i = 0; i < 24; ++i)
        widget->setImageReady(i, pageBytes(QColor::fromHsv(i * 15, 200, 200)));
    QSignalSpy spy(widget, &GoToFlowWidget::goToPage);
    widget->toolBar()->pageEdit()->clear();
    widget->toolBar()->pageEdit()->setFocus();
    QTest::keyClicks(widget->toolBar()->pageEdit(), QStringLiteral("7"));
    QTest::keyClick(widget->toolBar()->pageEdit(), Qt::Key_Return);
    // The number of signals is left open; what counts is that the first one carries index 6 for
    // the typed 7.
    QVERIFY(spy.count() >= 1);
    QCOMPARE(spy.at(0).at(0).toUInt(), 6u);
    // The widget's own Return handling goes again and centres the flow.
    QTest::keyClick(widget, Qt::Key_Return);
    QCOMPARE(spy.last().at(0).toUInt(), 6u);
    QTRY_COMPARE(widget->flow()->centerIndex(), 6);
}

void TestGoToFlowWidget::sliderCentresTheFlow()
{
    GoToFlowWidget widget;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.setNumSlides(20);
    // The edit must show the 1-based number as soon as setValue() returns, 11 becoming 12, while
    // the flow gets time to arrive.
    widget.toolBar()->slider()->setValue(11);
    QCOMPARE(widget.toolBar()->pageEdit()->text(), QStringLiteral("12"));
    QTRY_COMPARE(widget.flow()->centerIndex(), 11);
    widget.centerSlide(3);
    QTRY_COMPARE(widget.flow()->centerIndex(), 3);
}

void TestGoToFlowWidget::staleEntryAfterShorterComic()
{
    GoToFlowWidget widget;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.setNumSlides(30);
    // The second, lower count makes 12 an entry that was good for the old comic and is too high
    // for the new one.
    widget.setNumSlides(10);
    widget.toolBar()->pageEdit()->setText(QStringLiteral("12"));
    QSignalSpy spy(&widget, &GoToFlowWidget::goToPage);
    widget.toolBar()->goTo();
    QCOMPARE(spy.count(), 0);
    widget.toolBar()->centerSlide();
    // The condition below already holds before the move, so polling would pass at once. A fixed
    // wait gives a wrong move to index 11 time to show.
    QTest::qWait(50);
    QVERIFY(widget.flow()->centerIndex() < 10);
}

void TestGoToFlowWidget::updateConfigFlowTypes_data()
{
    QTest::addColumn<int>("flowType");
    // The cfRX value serves as the mark by which a preset is recognised.
    QTest::addColumn<float>("cfRX");
    QTest::addRow("classic") << 0 << presetClassic.cfRX;
    QTest::addRow("stripe") << 1 << presetStripe.cfRX;
    QTest::addRow("overlapped") << 2 << presetOverlappedStripe.cfRX;
    QTest::addRow("modern") << 3 << presetModern.cfRX;
    QTest::addRow("roulette") << 4 << presetRoulette.cfRX;
    // 7 matches no flow type, so the preset chosen before updateConfig() has to survive; the test
    // body sets Stripe for that reason.
    QTest::addRow("unknown keeps the preset") << 7 << presetStripe.cfRX;
}

void TestGoToFlowWidget::updateConfigFlowTypes()
{
    QFETCH(int, flowType);
    QFETCH(float, cfRX);
    GoToFlowWidget widget;
    widget.setFlowType(Zimbrel::Stripe);
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue("FLOW_TYPE_GL", flowType);
    // The same QSettings object is handed over, so the value just set is seen without a sync to
    // disk.
    widget.updateConfig(&settings);
    QCOMPARE(widget.flow()->scene().preset.cfRX, cfRX);
}

void TestGoToFlowWidget::updateConfigCustomValuesAndPerformance()
{
    GoToFlowWidget widget;
    QSettings settings(settingsPath(), QSettings::IniFormat);
    // Type 5 takes the preset from the single keys below, unlike types 0 to 4, which select a
    // built-in one.
    settings.setValue("FLOW_TYPE_GL", 5);
    settings.setValue("X_ROTATION", 33);
    settings.setValue("COVER_DISTANCE", 55);
    settings.setValue("FADE_OUT_DIST", 9);
    settings.setValue("MAX_ANGLE", 44);
    settings.setValue("PERFORMANCE", 7);
    settings.setValue("GO_TO_FLOW_SIZE", QSize(78, 125));
    widget.updateConfig(&settings);
    const Preset &preset = widget.flow()->scene().preset;
    QCOMPARE(preset.cfRX, 33.f);
    QCOMPARE(preset.xDistance, 0.55f); // the flow keeps distances in hundredths
    QCOMPARE(preset.fadeOutDist, 9.f);
    QCOMPARE(preset.maxAngle, 44.f);
    // The 7 written above comes back as level 1, not as the nearest level. The 3 written further
    // down is kept as it is.
    QCOMPARE(widget.flow()->performanceLevel(), 1);
    QCOMPARE(widget.size(), QSize(390, 262)); // 5 x 78, trunc(50 + 1.7 x 125)
    settings.setValue("PERFORMANCE", 3);
    widget.updateConfig(&settings);
    QCOMPARE(widget.flow()->performanceLevel(), 3);
}

void TestGoToFlowWidget::quickNavigationStretchesToTheView()
{
    QWidget view;
    view.resize(800, 600);
    auto *widget = new GoToFlowWidget(&view);
    QSettings settings(settingsPath(), QSettings::IniFormat);
    settings.setValue("QUICK_NAVI_MODE", true);
    settings.setValue("DOUBLE_MANGA_PAGE", true);
    settings.setValue("FLOW_TYPE_GL", 3);
    widget->updateConfig(&settings);
    QCOMPARE(widget->toolBar()->currentIndex(), 1);
    QVERIFY(widget->toolBar()->slider()->invertedAppearance());
    QCOMPARE(widget->flow()->scene().preset.fadeOutDist, 20.f);
    // The width now comes from the parent, not from five covers of 126.
    QCOMPARE(widget->width(), 800);
    // Kept for comparison after the resize: the width follows the view, the height must not
    // change.
    const int height = widget->height();
    view.resize(1280, 600);
    widget->updateSize();
    QCOMPARE(widget->size(), QSize(1280, height));
    // A new tool bar reads the same keys.
    GoToFlowToolBar bar;
    // Nothing was synced by hand: QSettings objects for the same file in one process share their
    // values, written to disk or not.
    QCOMPARE(bar.currentIndex(), 1);
    QVERIFY(bar.slider()->invertedAppearance());

    settings.setValue("QUICK_NAVI_MODE", false);
    widget->updateConfig(&settings);
    QCOMPARE(widget->toolBar()->currentIndex(), 0);
    view.resize(1500, 600);
    widget->updateSize();
    // Back in normal mode the width is five covers again, 5 x 126 = 630, although the view is now
    // 1500 wide.
    QCOMPARE(widget->width(), 630);
}

void TestGoToFlowWidget::keys()
{
    // The page view sees S; Down goes nowhere.
    struct View : QWidget {
        // Qt passes a key event that a child ignores on to its parent, so this list holds exactly
        // the keys that the flow widget let through.
        QList<int> keys;
        void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
    } view;
    auto *widget = new GoToFlowWidget(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    widget->setNumSlides(8);
    widget->setPageNumber(4);
    QTest::keyClick(widget, Qt::Key_S);
    QTest::keyClick(widget, Qt::Key_Down);
    QCOMPARE(view.keys, QList<int>{Qt::Key_S});
    // Space must bring the flow to index 4, the page given to setPageNumber(). Right then moves
    // one slide on to 5, which the edit shows as 6.
    QTest::keyClick(widget, Qt::Key_Space);
    QTRY_COMPARE(widget->flow()->centerIndex(), 4);
    QTest::keyClick(widget, Qt::Key_Right);
    QTRY_COMPARE(widget->flow()->centerIndex(), 5);
    // The reader's own moves come back to the bar.
    QCOMPARE(widget->toolBar()->pageEdit()->text(), QStringLiteral("6"));
}

void TestGoToFlowWidget::newComicStartsWithoutOldThumbnails()
{
    GoToFlowWidget widget;
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    widget.setNumSlides(5);
    for (int i = 0; i < 5; ++i)
        widget.setImageReady(i, pageBytes(Qt::red));
    // The old comic has to be fully loaded first; otherwise the check for leftovers after the
    // switch would prove nothing.
    QTRY_VERIFY(!widget.flow()->scene().loaded.contains(false));
    widget.setNumSlides(6);
    QCOMPARE(widget.flow()->slideCount(), 6);
    // Read with no event loop run since setNumSlides(), so the flags must be reset within that
    // call.
    QVERIFY(!widget.flow()->scene().loaded.contains(true));
    QCOMPARE(widget.toolBar()->top(), 6);
    widget.setImageReady(0, pageBytes(Qt::blue));
    QTRY_VERIFY(widget.flow()->scene().loaded.value(0));
    // Gives a late thumbnail of the old comic time to appear. The count must still be 1, for the
    // one page delivered since.
    QTest::qWait(100);
    QCOMPARE(widget.flow()->scene().loaded.count(true), 1);
}

void TestGoToFlowWidget::pageLabelFontSizes_data()
{
    QTest::addColumn<int>("screenHeight");
    QTest::addColumn<int>("fontSize");
    // The rows sit on both sides of the steps: the size rises between 1024 and 1080, and again
    // between 1200 and 1440.
    QTest::addRow("768") << 768 << 12;
    QTest::addRow("1024") << 1024 << 12;
    QTest::addRow("1080") << 1080 << 16;
    QTest::addRow("1200") << 1200 << 16;
    QTest::addRow("1440") << 1440 << 20;
}

void TestGoToFlowWidget::pageLabelFontSizes()
{
    QFETCH(int, screenHeight);
    QFETCH(int, fontSize);
    QCOMPARE(PageLabelWidget::fontSizeForScreenHeight(screenHeight), fontSize);
    QWidget view;
    view.resize(900, 600);
    PageLabelWidget label(&view);
    // From here on the size depends on the screen the test runs on, so the margins are derived
    // from it. Both are cut to whole pixels: a size of 16 gives 36 from 36.8 on the left and 6
    // from 6.96 at the top.
    const int size = label.fontSize();
    const QMargins margins = label.contentsMargins();
    QCOMPARE(margins.left(), int(size * 2.3));
    QCOMPARE(margins.top(), int(size / 2.3));
    QVERIFY(label.textLabel()->styleSheet().contains(QStringLiteral("font-size:%1px").arg(size)));
}

void TestGoToFlowWidget::pageLabelSlidesOnce()
{
    QWidget view;
    view.resize(900, 600);
    auto *label = new PageLabelWidget(&view);
    label->setText(QStringLiteral("3/24"));
    // The position depends on the label's own size, so the text must be fitted before
    // updatePosition() is called.
    label->adjustSize();
    label->updatePosition();
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The starting place is flush right and just above the view's top edge, out of sight by the
    // label's full height.
    QCOMPARE(label->pos(), QPoint(900 - label->width(), -label->height()));
    label->show();
    QVERIFY(label->isSliding());
    QTRY_VERIFY(!label->isSliding());
    QCOMPARE(label->pos(), QPoint(900 - label->width(), 0));

    label->hide();
    QVERIFY(label->isSliding());
    label->hide(); // ignored while sliding
    QTRY_VERIFY(!label->isSliding());
    QCOMPARE(label->pos(), QPoint(900 - label->width(), -label->height()));
    label->hide(); // ignored above the edge
    QVERIFY(!label->isSliding());
    // Hiding just parks the label above the edge. To Qt it stays a visible widget.
    QVERIFY(label->isVisible());

    // After a resize of the view, the label keeps to the right edge on its side of it.
    view.resize(1200, 600);
    label->updatePosition();
    QCOMPARE(label->pos(), QPoint(1200 - label->width(), -label->height()));
}

QTEST_MAIN(TestGoToFlowWidget)
#include "tst_gotoflowwidget.moc"
