/*
 * Renders the viewer's panels in the light and the dark built-in theme, stores the pictures and
 * compares sample pixels with the theme's colours. The theme is switched before the widgets are
 * created, and each panel is brought to rest before its picture is taken, since a running slide or
 * decode would change the pixels. The flow, page label and translator share one parent view, while
 * the two dialogs are windows of their own. Opaque colours are compared exactly, see-through ones
 * against a computed blend.
 */
#include "comic/bookmarks.h"
#include "bookmarksdialog.h"
#include "gotodialog.h"
#include "gotoflowtoolbar.h"
#include "gotoflowwidget.h"
#include "pagelabelwidget.h"
#include "panelfixtures.h"
#include "zimbreltranslator.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

namespace {
// What a see-through colour looks like over an opaque one, within rounding.
bool looksLike(const QColor &seen, const QColor &top, const QColor &under)
{
    // Plain alpha blending for one channel: with an alpha of 0.5, 200 over 100 gives 150. The
    // tolerance below then accepts 147 to 153.
    const auto mix = [&](int a, int b) { return top.alphaF() * a + (1 - top.alphaF()) * b; };
    return std::abs(seen.red() - mix(top.red(), under.red())) <= 3
        && std::abs(seen.green() - mix(top.green(), under.green())) <= 3
        && std::abs(seen.blue() - mix(top.blue(), under.blue())) <= 3;
}

} // namespace

// Each panel drawn under a real display in the light and the dark built-in theme; the
// pictures are kept and the colours the themes give the panels are checked.
class TestPanelScreenshots : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_themes = std::make_unique<ViewerThemes>(); }
    void cleanupTestCase() { m_themes.reset(); }
    void panels_data();
    void panels();

private:
    std::unique_ptr<ViewerThemes> m_themes;
    // Holds the bookmark files and is removed from disk together with the test object.
    QTemporaryDir m_dir;
};

void TestPanelScreenshots::panels_data()
{
    QTest::addColumn<QString>("themeId");
    QTest::addRow("light") << "builtin/light";
    QTest::addRow("dark") << "builtin/dark";
}

void TestPanelScreenshots::panels()
{
    QFETCH(QString, themeId);
    m_themes->use(themeId);
    QCOMPARE(m_themes->current().meta.id, themeId);
    // Takes the part after the slash, so builtin/light gives -light. The suffix keeps the two runs
    // from writing to the same names.
    const QString suffix = QLatin1Char('-') + themeId.section(QLatin1Char('/'), 1);
    const Theme &theme = m_themes->current();

    QWidget view;
    view.resize(1000, 700);
    auto *flow = new GoToFlowWidget(&view);
    auto *label = new PageLabelWidget(&view);
    auto *translator = new ZimbrelTranslator(&view);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));

    // Along the bottom edge; 185 is (1000 - 630) / 2, which centres a flow of five covers of 126.
    flow->move(185, 700 - flow->height());
    flow->show();
    flow->setNumSlides(9);
    for (int i = 0; i < 9; ++i)
        flow->setImageReady(i, pageBytes(QColor::fromHsv(i * 40, 180, 220), {120, 180}));
    flow->setPageNumber(4);
    flow->centerSlide(4);
    // Time for the thumbnails to decode and the flow to settle on slide 4 before the picture.
    QTest::qWait(600);
    const QImage flowShot = ViewerThemes::shoot(flow, QStringLiteral("gotoflow") + suffix);
    QCOMPARE(flowShot.pixelColor(3, 3), theme.goToFlowWidget.flowBackgroundColor);
    // The bar's colour is see-through over the flow's background.
    const QColor bar = flowShot.pixelColor(3, flow->height() - 3);
    QVERIFY2(looksLike(bar, theme.goToFlowWidget.toolbarBackgroundColor, theme.goToFlowWidget.flowBackgroundColor),
             qPrintable(bar.name()));

    label->setText(QStringLiteral("5/9"));
    label->adjustSize();
    label->updatePosition();
    label->show();
    // A picture taken during the slide would catch the label partly outside the view.
    QTRY_VERIFY(!label->isSliding());
    const QImage labelShot = ViewerThemes::shoot(label, QStringLiteral("pagelabel") + suffix);
    const QColor info = labelShot.pixelColor(2, 2);
    // The label's background is see-through too, here over the view's window colour.
    QVERIFY2(looksLike(info, theme.viewer.infoBackgroundColor, view.palette().color(QPalette::Window)),
             qPrintable(info.name()));

    translator->move(20, 20);
    translator->inputBox()->setPlainText(QStringLiteral("Hello, reader"));
    translator->setTranslation(QStringLiteral("Hola, lector"));
    const QImage paneShot = ViewerThemes::shoot(translator, QStringLiteral("translator") + suffix);
    QCOMPARE(paneShot.pixelColor(4, translator->height() / 2), theme.translator.backgroundColor);

    GoToDialog goTo;
    goTo.setNumPages(24);
    goTo.show();
    QVERIFY(QTest::qWaitForWindowExposed(&goTo));
    goTo.pageEdit()->setText(QStringLiteral("12"));
    const QImage goToShot = ViewerThemes::shoot(&goTo, QStringLiteral("gotodialog") + suffix);
    QCOMPARE(goToShot.pixelColor(2, 2), goTo.palette().color(QPalette::Window));

    // A file for each theme, so that the dark run starts without the light run's bookmarks.
    Bookmarks bookmarks(m_dir.filePath(QStringLiteral("marks") + suffix));
    QImage red(300, 460, QImage::Format_RGB32);
    red.fill(Qt::red);
    bookmarks.setBookmark(3, red);
    bookmarks.setLastPage(6);
    BookmarksDialog marks;
    marks.setBookmarks(bookmarks);
    marks.show();
    QVERIFY(QTest::qWaitForWindowExposed(&marks));
    const QImage marksShot = ViewerThemes::shoot(&marks, QStringLiteral("bookmarks") + suffix);
    // A fixed colour, the same in both themes, unlike the panels above.
    QCOMPARE(marksShot.pixelColor(2, 2), QColor(0x454545));
    QLabel *first = marks.imageLabel(1);
    // The point is in the label's own coordinates and has to be mapped to the dialog, whose
    // picture is examined. Five pixels above the lower edge must still show the red page
    // bookmarked above.
    const QPoint inside = first->mapTo(&marks, QPoint(first->width() / 2, first->height() - 5));
    // The picture is in device pixels, so the widget position is scaled before the lookup.
    QCOMPARE(marksShot.pixelColor(inside * marksShot.devicePixelRatio()), QColor(Qt::red));
}

QTEST_MAIN(TestPanelScreenshots)
#include "tst_panelscreenshots.moc"
