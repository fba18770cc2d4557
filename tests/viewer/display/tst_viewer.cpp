/*
 * Drives a real viewer window through small generated comics and checks layout, zoom, scrolling,
 * page turns, the overlays and the reading state written back to a comic's record. A settings
 * object is loaded into the configuration singleton once and shared by the whole run, while a new
 * viewer is built for every test and every data row. A test writes its settings, opens a comic and
 * waits until the wanted page is shown, because pages arrive through the event loop. The generated
 * pages carry a colour that depends on their number, so a single pixel tells which page is on
 * screen. Expected sizes and positions are worked out for a 400 x 300 view unless a test resizes
 * it.
 */
#include "comic/comic.h"
#include "comicdb.h"
#include "bookmarksdialog.h"
#include "configuration.h"
#include "gotoflowwidget.h"
#include "pagelabelwidget.h"
#include "zimbreltranslator.h"
#include "continuouspageprovider.h"
#include "continuouspagewidget.h"
#include "continuousviewmodel.h"
#include "magnifyingglass.h"
#include "notificationslabelwidget.h"
#include "pagefixtures.h"
#include "../app/panels/panelfixtures.h"
#include "render.h"
#include "viewer.h"
#include "zimbrelpageflow3d.h"

#include <QDir>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <QProcess>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace PageFixtures;

namespace {

// Reads through the configuration rather than through m_settings, so a check sees what the viewer
// stored where the configuration keeps its values.
QSettings *store() { return Zimbrel::Configuration::instance().getSettings(); }

// Delivers one wheel event straight to the widget's centre. The handler has run by the time this
// returns, but work it posts to the event loop has not. The angle is in eighths of a degree, so
// 120 is one notch of an ordinary wheel; a pixel delta is what a touch pad adds.
void sendWheel(QWidget *target, QPoint angle, QPoint pixel = QPoint(), Qt::KeyboardModifiers modifiers = {})
{
    // The global position is mapped from the same local point, so handlers reading either one see
    // the same place.
    const QPointF at(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent event(at, target->mapToGlobal(at), pixel, angle, Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

// The X server's own pointer, read and moved by xdotool, in the screen's device pixels.
QPoint realPointer()
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("getmouselocation"), QStringLiteral("--shell")});
    // A missing program, a timeout or a failing exit code all end in (-1, -1), which no pointer on
    // the screen corner's side can have; the caller tests x >= 0 for that.
    if (!xdotool.waitForFinished(10000) || xdotool.exitCode() != 0)
        return {-1, -1};
    QPoint at(-1, -1);
    // The shell format prints one NAME=value pair a line. "X=512" gives 512 after the first two
    // characters are cut; lines for the screen and the window are passed over.
    for (const QByteArray &line : xdotool.readAllStandardOutput().split('\n')) {
        if (line.startsWith("X="))
            at.setX(line.mid(2).toInt());
        else if (line.startsWith("Y="))
            at.setY(line.mid(2).toInt());
    }
    return at;
}

// Blocks until xdotool has ended. A program that cannot start or crashes gives a negative result,
// so it counts as failure like a nonzero exit code. The application hears of the movement through
// its event loop later, which is why callers poll for the effect instead of checking at once.
bool moveRealPointer(QPoint devicePixels)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(devicePixels.x()),
                                                         QString::number(devicePixels.y())}) == 0;
}

// Forces the alpha byte to opaque so that the result can be compared with colourOf() whatever
// alpha the image holds. The pixmap must not be null, as there would be no pixel to read;
// waitForPage() checks that before it calls this.
QRgb centreOf(const QPixmap &pixmap)
{
    const QImage image = pixmap.toImage();
    return image.pixel(image.width() / 2, image.height() / 2) | 0xff000000u;
}

}

// Qt Test runs the private slots in the order of their declaration. initTestCase() runs once,
// init() and cleanup() around each test function and again around each of its data rows. A slot
// with the suffix _data fills the table for the slot of the same name, and QFETCH reads one row of
// it by column name and type.
class TestViewer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void plainOneBitPageKeepsItsColour_data();
    void plainOneBitPageKeepsItsColour();
    void fitModes_data();
    void fitModes();
    void zoomStepsAreClamped();
    void notificationFlashesInTheMiddle();
    void ctrlWheelZoomsLive_data();
    void ctrlWheelZoomsLive();
    void pinchZoomsLiveWithinBounds_data();
    void pinchZoomsLiveWithinBounds();
    void continuousModeKeepsThePlace();
    void scrollStepsAndTurns();
    void wheelArmsThenTurns_data();
    void wheelArmsThenTurns();
    void mouseModes_data();
    void mouseModes();
    void secondTurnPastTheEndOpensTheNeighbour();
    void pageLabelText();
    void goToFlowSlidesFromTheBottomEdge();
    void goToFlowFollowsTheRealPointer();
    void goToFlowLeavesTheWindowOnRaster();
    void translatorSlidesToTheNearerSide();
    void rotationFollowsRenderAndProvider();
    void updateComicWritesTheReadingState();
    void levelsWrittenBackAreTheAppliedOnes_data();
    void levelsWrittenBackAreTheAppliedOnes();
    void plainFileAfterLibraryComicUsesTheStoredLevels();
    void glassSizeAndZoomSteps();
    void glassEdgeEase();
    void glassSamplesThePagePixels();
    void screenshots();
    void glassAndMessageShots();

private:
    // Opens a comic and waits until the page is on screen.
    bool openAt(const QString &path, int page);
    // The page counts from 0. Pass false for checkColour when the page is not drawn in
    // colourOf(page): a page with pixels of its own, or one whose colour the image levels have
    // changed.
    bool waitForPage(int page, bool checkColour = true);
    QString comicOf(QSize pageSize, int count = 1);
    // Up to 1000 x 800 at the screen's top left corner, so the pointer can reach the bottom edge.
    std::pair<int, int> placeAtScreenCorner();

    // Holds the generated comics and is deleted from disk together with the test object.
    QTemporaryDir m_dir;
    // Path of a comic of twenty pages of 60 x 90, made once and opened by many tests; their
    // expected widths and heights are derived from that page size.
    QString m_twenty;
    // The configuration is given the bare pointer, so this object has to outlive every viewer. It
    // does: cleanup() deletes the viewer after each test, and this goes with the test object.
    std::unique_ptr<QSettings> m_settings;
    // Owned here without a parent: created in init(), deleted in cleanup().
    Viewer *m_viewer = nullptr;
    // Number of the last generated comic, raised before each use so that the names run c1, c2 and
    // so on without a repeat.
    int m_made = 0;
};

// Prepares what all tests share. If a check fails here, Qt Test runs none of the test functions.
void TestViewer::initTestCase()
{
    // Both names are part of AppLocalDataLocation, so they have to be set before that path is
    // asked for.
    QCoreApplication::setOrganizationName("Zimbrel");
    QCoreApplication::setApplicationName("Zimbrel");
    // QStandardPaths names the directory but does not create it.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    m_settings = std::make_unique<QSettings>(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    Zimbrel::Configuration::instance().load(m_settings.get());
    // makeComic() gives an empty path when it fails; stopping here is clearer than a timeout in
    // each test that opens the comic.
    m_twenty = makeComic(m_dir.path(), "twenty", pages(20, QSize(60, 90)));
    QVERIFY(!m_twenty.isEmpty());
}

// Runs before every test and every data row, so that none depends on the settings or the window
// another one left behind.
void TestViewer::init()
{
    // Removing a key brings back the default the configuration falls back to. A key that is not in
    // this list keeps its value for later tests, so a test that sets another one, such as
    // BACKGROUND_COLOR_10, has to remove it itself or the key has to be added here.
    for (const char *key : {"FITMODE", "ENLARGE_IMAGES", "SCALING_METHOD", "MOUSE_MODE", "CONTINUOUS_SCROLL",
                            "DOUBLE_PAGE", "DOUBLE_MANGA_PAGE", "DO_NOT_TURN_PAGE_ON_SCROLL", "BRIGHTNESS",
                            "USE_SINGLE_SCROLL_STEP_TO_TURN_PAGE", "SHOW_TIME_IN_INFO", "MAG_GLASS_EDGE_EASE"})
        m_settings->remove(QLatin1String(key));
    // These two are given fixed values after the removal. Scaling method 1 is the one the one-bit
    // test lists as "smooth"; that test overrides it with its own column.
    m_settings->setValue("DISABLE_SCROLL_ANIMATION", true);
    m_settings->setValue("SCALING_METHOD", 1);
    m_settings->sync();
    m_viewer = new Viewer;
    // The size behind the expected numbers: a change here would shift fit sizes, scroll ranges,
    // click positions and overlay positions throughout the tests.
    m_viewer->resize(400, 300);
    m_viewer->show();
    // Sizes, scroll ranges and grabs are dependable once the window is really on screen, so no
    // test begins before that.
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer));
}

// Qt Test calls this after a failed test too. A failing check returns from the test function
// early, so deleting the window here rather than at the end of each test keeps it from staying on
// the screen for the next one.
void TestViewer::cleanup()
{
    delete m_viewer;
    m_viewer = nullptr;
}

// Makes a new comic whose pages all have the given size, coloured by their number. It yields an
// empty path on failure, as makeComic() does.
QString TestViewer::comicOf(QSize pageSize, int count)
{
    return makeComic(m_dir.path(), QStringLiteral("c%1").arg(++m_made), pages(count, pageSize));
}

// Returns the size it asked for, in the device independent pixels the widget coordinates use. On a
// 1280 x 720 screen that is 1000 x 720. The window system may place the window a little later, so
// a test that depends on the exact place has to wait for it.
std::pair<int, int> TestViewer::placeAtScreenCorner()
{
    const QSize screen = m_viewer->screen()->geometry().size();
    const int w = std::min(1000, screen.width());
    const int h = std::min(800, screen.height());
    m_viewer->move(m_viewer->screen()->geometry().topLeft());
    m_viewer->resize(w, h);
    return {w, h};
}

// Polls for up to 10 seconds while events are processed, and returns at once if the page is
// already there. The content label must be the view's widget, which rules out the message and the
// continuous view. The pipeline's index can be right while the pixmap still belongs to the page
// before, so the centre colour is checked as well.
bool TestViewer::waitForPage(int page, bool checkColour)
{
    return QTest::qWaitFor(
        [&] {
            // The order of the conditions matters: the pixmap is tested for a null pointer and for
            // being empty before its pixels are read.
            const QPixmap *shown = m_viewer->currentPagePixmap();
            return m_viewer->widget() == m_viewer->contentLabel() && shown && !shown->isNull() &&
                   m_viewer->pageRender()->currentIndex() == page &&
                   (!checkColour || centreOf(*shown) == colourOf(page));
        },
        10000);
}

// Opens the path as a plain file, without a library record. The colour check is on, so a comic
// whose pages are not drawn in colourOf() would run into the timeout here. Settings that shape the
// first layout are written before the call.
bool TestViewer::openAt(const QString &path, int page)
{
    m_viewer->open(path, page);
    return waitForPage(page);
}

// One row for each scaling method, by the number stored under SCALING_METHOD.
void TestViewer::plainOneBitPageKeepsItsColour_data()
{
    QTest::addColumn<int>("method");
    QTest::addRow("fast") << 0;
    QTest::addRow("smooth") << 1;
    QTest::addRow("lanczos") << 2;
}

// A plain page stored as a 1-bit palette PNG, shown at an eighth of its size by every method.
void TestViewer::plainOneBitPageKeepsItsColour()
{
    QFETCH(int, method);
    m_settings->setValue("SCALING_METHOD", method);
    // Mode 4 fits the whole page: the smaller of 400 / 1600 and 300 / 2400 is an eighth, so 1600 x
    // 2400 is shown as 200 x 300.
    m_settings->setValue("FITMODE", 4);
    // Three different channel values, none of them 0 or 255: a swapped channel or a page reduced
    // to black and white would change the result.
    const QColor plain(0x30, 0x80, 0xc0);
    m_viewer->open(makeComic(m_dir.path(), QStringLiteral("c%1").arg(++m_made),
                             {{QStringLiteral("page.png"), ComicFixtures::oneBitPage(plain, QSize(1600, 2400))}}),
                   0);
    // The colour check is off because this page has its own colour instead of colourOf(0).
    QVERIFY(waitForPage(0, false));
    const QImage shown = m_viewer->contentLabel()->pixmap().toImage();
    // The pixmap is measured in device pixels. Its height also proves that the page was really
    // scaled, so that the colours below come from the method under test.
    QCOMPARE(shown.height(), qRound(300 * m_viewer->devicePixelRatioF()));
    // Two opposite corners and the middle: scaling that mixes in anything from beyond the edge
    // would show in the corners first.
    for (const QPoint at : {QPoint(0, 0), QPoint(shown.width() / 2, shown.height() / 2),
                            QPoint(shown.width() - 1, shown.height() - 1)})
        QCOMPARE(shown.pixel(at) | 0xff000000u, plain.rgb());
}

// The stored numbers are 1 for width, 2 for height, 3 for actual size and 4 for the whole page.
// The fit gives a factor, and the zoom percentage is applied to the fitted size.
void TestViewer::fitModes_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<int>("fitMode");
    QTest::addColumn<bool>("enlarge");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<QSize>("shown");
    // The view is 400 x 300.
    QTest::addRow("width, enlarged") << QSize(200, 100) << 1 << true << 100 << QSize(400, 200);
    // The factor would be 400 / 200 = 2, but without enlarging it stops at 1.
    QTest::addRow("width, small page kept") << QSize(200, 100) << 1 << false << 100 << QSize(200, 100);
    // The enlarge flag does not hold back shrinking: 400 / 800 halves the page although the flag
    // is off.
    QTest::addRow("width, large page shrunk") << QSize(800, 400) << 1 << false << 100 << QSize(400, 200);
    // 300 / 200 = 1.5, which turns 100 x 200 into 150 x 300.
    QTest::addRow("height, enlarged") << QSize(100, 200) << 2 << true << 100 << QSize(150, 300);
    QTest::addRow("height, small page kept") << QSize(100, 200) << 2 << false << 100 << QSize(100, 200);
    QTest::addRow("actual size") << QSize(200, 100) << 3 << true << 100 << QSize(200, 100);
    // The whole-page mode takes the smaller of 400 / 200 and 300 / 100, so the factor is 2 even
    // with the flag off.
    QTest::addRow("page enlarges regardless") << QSize(200, 100) << 4 << false << 100 << QSize(400, 200);
    QTest::addRow("page, tall") << QSize(100, 200) << 4 << true << 100 << QSize(150, 300);
    // A number outside the known modes gives the same 150 x 300 as the row above it.
    QTest::addRow("unknown mode fits the page") << QSize(100, 200) << 9 << true << 100 << QSize(150, 300);
    // First the fit to 400 x 200, then 110 percent of it.
    QTest::addRow("width, zoom 110") << QSize(200, 100) << 1 << true << 110 << QSize(440, 220);
    QTest::addRow("actual size, zoom 50") << QSize(200, 100) << 3 << true << 50 << QSize(100, 50);
}

// Checks the label's size in view pixels and the pixmap's size in device pixels separately, as the
// two differ on a scaled screen.
void TestViewer::fitModes()
{
    QFETCH(QSize, page);
    QFETCH(int, fitMode);
    QFETCH(bool, enlarge);
    QFETCH(int, zoom);
    QFETCH(QSize, shown);
    // The settings and the zoom are in place before the comic is opened, because setting the zoom
    // factor alone does not lay out a page again.
    m_settings->setValue("FITMODE", fitMode);
    m_settings->setValue("ENLARGE_IMAGES", enlarge);
    m_viewer->setZoomFactor(zoom);
    QVERIFY(openAt(comicOf(page), 0));

    const QLabel *content = m_viewer->contentLabel();
    QCOMPARE(content->size(), shown);
    // Scaled once to the label at device resolution, so the label never stretches it.
    const qreal dpr = m_viewer->devicePixelRatioF();
    // With a ratio of 1.5, a page shown at 150 x 300 needs a pixmap of 225 x 450.
    const QPixmap pixmap = content->pixmap();
    QCOMPARE(pixmap.devicePixelRatio(), dpr);
    QCOMPARE(pixmap.size(), QSize(qRound(shown.width() * dpr), qRound(shown.height() * dpr)));
    QCOMPARE(centreOf(pixmap), colourOf(0));
    // The unscaled page stays the source for later rescaling.
    QCOMPARE(m_viewer->currentPagePixmap()->size(), page);
}

// Steps the zoom past both limits, then sets it directly and through the ratio, which differ in
// what they signal and whether they lay out the page.
void TestViewer::zoomStepsAreClamped()
{
    QVERIFY(openAt(m_twenty, 0));
    QSignalSpy zoomed(m_viewer, &Viewer::zoomUpdated);
    m_viewer->increaseZoomFactor();
    QCOMPARE(m_viewer->getZoomFactor(), 110);
    QCOMPARE(m_viewer->notificationText(), QStringLiteral("110%"));
    // From 110 the limit of 500 is reached after 39 steps of 10; the other 21 must leave it there.
    // On the way down 30 is reached after 47 of the 60.
    for (int i = 0; i < 60; ++i)
        m_viewer->increaseZoomFactor();
    QCOMPARE(m_viewer->getZoomFactor(), 500);
    for (int i = 0; i < 60; ++i)
        m_viewer->decreaseZoomFactor();
    QCOMPARE(m_viewer->getZoomFactor(), 30);
    QCOMPARE(m_viewer->notificationText(), QStringLiteral("30%"));
    // One step to 110 and two runs of 60: a step that is stopped by a limit still sends its
    // signal.
    QCOMPARE(zoomed.size(), 121);

    // Setting the factor stores it clamped without laying the page out again.
    const QSize before = m_viewer->contentLabel()->size();
    // Empties the spy so that the next signal taken is the one from setZoomFactor(). Taking it out
    // leaves the spy empty again, and the check further down relies on that to show that
    // updateZoomRatio() sends none.
    zoomed.clear();
    m_viewer->setZoomFactor(700);
    QCOMPARE(m_viewer->getZoomFactor(), 500);
    QCOMPARE(zoomed.takeFirst().at(0).toInt(), 500);
    QCOMPARE(m_viewer->contentLabel()->size(), before);

    // The slider's ratio is clamped too: a zoom of 0 would later divide by zero.
    m_viewer->updateZoomRatio(0);
    QCOMPARE(m_viewer->getZoomFactor(), 30);
    QVERIFY(zoomed.isEmpty());
    // A 60 x 90 page fitted to a height of 300 is 200 wide, and 200 percent of that is 400.
    m_viewer->updateZoomRatio(200);
    QCOMPARE(m_viewer->contentLabel()->width(), 400); // the fitted page is 200 wide
}

// Follows one message from hidden through shown and fading to hidden again, including a resize
// while it is up.
void TestViewer::notificationFlashesInTheMiddle()
{
    NotificationsLabelWidget *notification = m_viewer->notificationsLabelWidget();
    QCOMPARE(notification->parentWidget(), static_cast<QWidget *>(m_viewer));
    QVERIFY(notification->isHidden());
    // Opening a comic must not flash anything, hence the same check before and after it.
    QVERIFY(openAt(m_twenty, 0));
    QVERIFY(notification->isHidden());

    m_viewer->increaseZoomFactor();
    QVERIFY(notification->isVisible());
    QCOMPARE(notification->textLabel()->text(), QStringLiteral("110%"));
    // (400 - 200) / 2 = 100 and (300 - 120) / 2 = 90.
    QCOMPARE(notification->geometry(), QRect(100, 90, 200, 120)); // centred in the 400 x 300 view
    QCOMPARE(notification->fadeAnimation()->state(), QAbstractAnimation::Running);

    // Drawn over the page: the black box with the white percentage.
    notification->fadeAnimation()->pause();
    // The fade is held and the opacity raised to full, as a picture taken during the fade would
    // show a mixture of box and page instead of pure black.
    notification->opacityEffect()->setOpacity(1.0);
    const QImage shot = m_viewer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal dpr = shot.devicePixelRatio();
    // (110, 150) lies in the box near its left edge, clear of the centred text.
    QCOMPARE(shot.pixelColor(int(110 * dpr), int(150 * dpr)), QColor(Qt::black));
    // (200, 50) is above the box, which begins at y = 90, and on the page, which covers x from 100
    // to 300.
    QCOMPARE(shot.pixel(int(200 * dpr), int(50 * dpr)) | 0xff000000u, colourOf(0));
    // Counts bright samples in the strip where the text stands. Stepping in view pixels and
    // scaling each position keeps the number of samples, and so the threshold, the same on every
    // screen.
    int white = 0;
    for (int y = 130; y < 170; ++y)
        for (int x = 110; x < 290; ++x)
            white += qGray(shot.pixel(int(x * dpr), int(y * dpr))) > 230 ? 1 : 0;
    QVERIFY2(white > 20, qPrintable(QString::number(white)));
    // A fade left paused would never end, and the wait for the hidden message below would time
    // out.
    notification->fadeAnimation()->resume();

    // A resize keeps a fading message in the middle; it is gone after the fade.
    m_viewer->resize(600, 400);
    // (600 - 200) / 2 = 200 and (400 - 120) / 2 = 140.
    QCOMPARE(notification->pos(), QPoint(200, 140));
    QTRY_VERIFY_WITH_TIMEOUT(notification->isHidden(), 5000);

    // Each step flashes afresh with its own text.
    m_viewer->decreaseZoomFactor();
    // The second step comes while the first message is still up. From 110 the two lead to 90, and
    // the text has to be that of the last step.
    m_viewer->decreaseZoomFactor();
    QVERIFY(notification->isVisible());
    QCOMPARE(m_viewer->notificationText(), QStringLiteral("90%"));
    QTRY_VERIFY_WITH_TIMEOUT(notification->isHidden(), 5000);
}

// Each full 120 of wheel angle is one step of 10 percent. Three deltas of 40 add up to one step.
// In the last row 80 + 80 would pass 120, but the 450 ms pause discards the first 80 and the
// second alone is too little, so the zoom stays at 100.
void TestViewer::ctrlWheelZoomsLive_data()
{
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<int>("pauseBeforeLastMs");
    QTest::addColumn<int>("zoom");
    QTest::addRow("one notch") << QList<int>{120} << 0 << 110;
    QTest::addRow("three thirds") << QList<int>{40, 40, 40} << 0 << 110;
    QTest::addRow("two notches back") << QList<int>{-120, -120} << 0 << 80;
    QTest::addRow("pause drops a partial notch") << QList<int>{80, 80} << 450 << 100;
}

void TestViewer::ctrlWheelZoomsLive()
{
    QFETCH(QList<int>, deltas);
    QFETCH(int, pauseBeforeLastMs);
    QFETCH(int, zoom);
    m_settings->setValue("FITMODE", 1);
    QVERIFY(openAt(m_twenty, 0));
    // Taken before the first event, as the stretched width is compared with the page's width at
    // 100 percent.
    const QSize base = m_viewer->contentLabel()->size();
    for (int i = 0; i < deltas.size(); ++i) {
        // The pause goes right before the last event, so the earlier deltas are already collected
        // when it starts.
        if (i == deltas.size() - 1 && pauseBeforeLastMs > 0)
            QTest::qWait(pauseBeforeLastMs);
        sendWheel(m_viewer->viewport(), QPoint(0, deltas[i]), QPoint(), Qt::ControlModifier);
    }
    QCOMPARE(m_viewer->getZoomFactor(), zoom);
    // Without a full step no live zoom may begin, and the rest of the test has nothing to look at.
    if (zoom == 100) {
        QVERIFY(!m_viewer->isLiveZoomActive());
        return;
    }
    // The label stretches the old pixmap at once and rescales after the pause.
    QVERIFY(m_viewer->isLiveZoomActive());
    // Fitted to the width the label is 400 wide, so 110 percent gives 440, before any new pixmap
    // has been made.
    QCOMPARE(m_viewer->contentLabel()->width(), qRound(base.width() * zoom / 100.0));
    QVERIFY(m_viewer->zoomIndicatorLabel()->isVisible());
    QCOMPARE(m_viewer->zoomIndicatorLabel()->text(),
             QStringLiteral("<span style=\"color:white; font-size:12px;\">%1%</span>").arg(zoom));
    QTRY_VERIFY(!m_viewer->isLiveZoomActive());
    const qreal dpr = m_viewer->devicePixelRatioF();
    // Once the live zoom is over the pixmap has the label's size in device pixels again, which
    // shows that it was scaled anew and is no longer stretched.
    QCOMPARE(m_viewer->contentLabel()->pixmap().width(), qRound(m_viewer->contentLabel()->width() * dpr));
    QTRY_VERIFY(!m_viewer->zoomIndicatorLabel()->isVisible());
}

// Native steps are added before they are applied to the zoom at the start: 0.25 + 0.25 + 0.1 makes
// 100 into 160, where multiplying them would give about 172. Touch rows use the ratio to the first
// distance: 150 / 100 gives 150 percent, and 40 / 200 would give 20 but stops at 30. "Back and
// forth" passes through 200 and must return to exactly 100.
void TestViewer::pinchZoomsLiveWithinBounds_data()
{
    QTest::addColumn<bool>("touch"); // two fingers on a touch screen, else a touchpad's native zoom steps
    QTest::addColumn<int>("startZoom");
    QTest::addColumn<QList<qreal>>("steps"); // native: scale changes; touch: finger distances, the first the press
    QTest::addColumn<int>("zoom");

    QTest::addRow("touchpad spreads by half") << false << 100 << QList<qreal>{0.5} << 150;
    QTest::addRow("touchpad steps add up") << false << 100 << QList<qreal>{0.25, 0.25, 0.1} << 160;
    QTest::addRow("touchpad pinches in") << false << 100 << QList<qreal>{-0.5} << 50;
    QTest::addRow("touchpad from a zoomed page") << false << 200 << QList<qreal>{-0.25} << 150;
    QTest::addRow("touchpad stops at 500") << false << 300 << QList<qreal>{1.0, 2.0} << 500;
    QTest::addRow("touchpad stops at 30") << false << 100 << QList<qreal>{-0.9, -0.5} << 30;
    QTest::addRow("touchpad back and forth") << false << 100 << QList<qreal>{1.0, -1.0} << 100;
    QTest::addRow("fingers spread") << true << 100 << QList<qreal>{100, 120, 150} << 150;
    QTest::addRow("fingers close") << true << 100 << QList<qreal>{200, 100} << 50;
    QTest::addRow("fingers stop at 30") << true << 100 << QList<qreal>{200, 40} << 30;
    QTest::addRow("fingers stop at 500") << true << 250 << QList<qreal>{60, 110, 200} << 500;
}

void TestViewer::pinchZoomsLiveWithinBounds()
{
    QFETCH(bool, touch);
    QFETCH(int, startZoom);
    QFETCH(QList<qreal>, steps);
    QFETCH(int, zoom);
    // Static, so that each device is created once and used by all the rows.
    static QPointingDevice *screen = QTest::createTouchDevice(QInputDevice::DeviceType::TouchScreen);
    static QPointingDevice *pad = QTest::createTouchDevice(QInputDevice::DeviceType::TouchPad);

    m_settings->setValue("FITMODE", 3); // actual size: the 60 x 90 page at 100 %
    m_viewer->setZoomFactor(startZoom);
    // Without a comic a touchpad pinch is taken and changes nothing.
    for (const Qt::NativeGestureType type : {Qt::BeginNativeGesture, Qt::ZoomNativeGesture, Qt::EndNativeGesture}) {
        // The zoom value of 1.0 would double the zoom if a comic were open, so the unchanged
        // factor afterwards means something.
        QNativeGestureEvent event(type, pad, 2, QPointF(5, 5), QPointF(5, 5), m_viewer->mapToGlobal(QPointF(5, 5)),
                                  1.0, QPointF());
        QApplication::sendEvent(m_viewer, &event);
        QVERIFY(event.isAccepted());
    }
    QCOMPARE(m_viewer->getZoomFactor(), startZoom);
    QVERIFY(openAt(m_twenty, 0));
    // At actual size the width follows the zoom directly: 250 percent of 60 is 150.
    QCOMPARE(m_viewer->contentLabel()->width(), 60 * startZoom / 100);
    QSignalSpy zoomed(m_viewer, &Viewer::zoomUpdated);
    const QPoint centre(m_viewer->width() / 2, m_viewer->height() / 2);

    if (touch) {
        // Places two fingers on a level line, the same distance left and right of the centre, so
        // the middle of the pinch stays put while the distance changes. All distances in the table
        // are even, so halving them loses nothing.
        const auto fingers = [&](qreal distance) {
            const int half = qRound(distance / 2);
            return std::make_pair(centre - QPoint(half, 0), centre + QPoint(half, 0));
        };
        auto [a, b] = fingers(steps.first());
        // The event is sent when the temporary sequence is destroyed at the end of the statement.
        // Chaining both points therefore puts the two fingers into one event.
        QTest::touchEvent(m_viewer, screen).press(0, a, m_viewer).press(1, b, m_viewer);
        // The recognizer takes the fingers' first move as the gesture's start.
        QTest::touchEvent(m_viewer, screen).move(0, a, m_viewer).move(1, b, m_viewer);
        // Starts at 1 because the first distance was used for the press.
        for (int i = 1; i < steps.size(); ++i) {
            std::tie(a, b) = fingers(steps[i]);
            QTest::touchEvent(m_viewer, screen).move(0, a, m_viewer).move(1, b, m_viewer);
        }
        // Looked at before the release, since lifting the fingers ends the live zoom.
        QVERIFY(m_viewer->isLiveZoomActive());
        QCOMPARE(m_viewer->getZoomFactor(), zoom);
        QTest::touchEvent(m_viewer, screen).release(0, a, m_viewer).release(1, b, m_viewer);
    } else {
        // Sent where the pointer is, over the page; the page view takes it from there.
        QWidget *under = m_viewer->contentLabel();
        const QPointF local(under->width() / 2.0, under->height() / 2.0);
        // Returns whether the event was accepted, so each stage of the gesture is checked for
        // being taken as well as for its effect.
        const auto send = [&](Qt::NativeGestureType type, qreal value) {
            QNativeGestureEvent event(type, pad, 2, local, local, under->mapToGlobal(local), value, QPointF());
            QApplication::sendEvent(under, &event);
            return event.isAccepted();
        };
        QVERIFY(send(Qt::BeginNativeGesture, 0));
        for (qreal step : steps)
            QVERIFY(send(Qt::ZoomNativeGesture, step));
        QVERIFY(m_viewer->isLiveZoomActive());
        QVERIFY(m_viewer->zoomIndicatorLabel()->isVisible());
        // The zoom must have its final value before the end event, which brings no change of its
        // own.
        QCOMPARE(m_viewer->getZoomFactor(), zoom);
        QVERIFY(send(Qt::EndNativeGesture, 0));
    }

    // The gesture's end rescales the page at once and hides the indicator.
    QVERIFY(!m_viewer->isLiveZoomActive());
    QVERIFY(!m_viewer->zoomIndicatorLabel()->isVisible());
    QCOMPARE(m_viewer->getZoomFactor(), zoom);
    // The width is cut off, not rounded, after the same float arithmetic: 150 percent of 60 gives
    // 90, 30 percent gives 18.
    QCOMPARE(m_viewer->contentLabel()->width(), int(std::floor(float(zoom) * 60 / 100.0f)));
    // A gesture that ends at its starting zoom is not required to have sent a signal.
    if (zoom != startZoom) {
        QVERIFY(!zoomed.isEmpty());
        QCOMPARE(zoomed.last().at(0).toInt(), zoom);
    }
    // The limits hold for each value reported on the way, not just for the last one: a listener
    // must not see 1200 before it is cut to 500.
    for (const QList<QVariant> &args : std::as_const(zoomed))
        QVERIFY(args.at(0).toInt() >= 30 && args.at(0).toInt() <= 500);
}

// Switches between the single page and the continuous view in both directions and checks that the
// reading position survives. The pipeline, the model and the scroll bar each hold a position, and
// the test follows how they agree.
void TestViewer::continuousModeKeepsThePlace()
{
    QVERIFY(openAt(m_twenty, 7));
    m_viewer->setContinuousScroll(true);
    QVERIFY(store()->value("CONTINUOUS_SCROLL").toBool());
    ContinuousPageProvider *provider = m_viewer->continuousPageProvider();
    ContinuousViewModel *model = m_viewer->continuousViewModel();
    // Around page 7 the provider asks for two pages before and four after it.
    QCOMPARE(provider->wantedFirst(), 5);
    QCOMPARE(provider->wantedLast(), 11);
    QCOMPARE(m_viewer->widget(), static_cast<QWidget *>(m_viewer->continuousPageWidget()));
    QCOMPARE(model->pageCount(), 20);
    QCOMPARE(m_viewer->continuousPageIndex(), 7);
    QCOMPARE(model->currentPage(), 7);
    QCOMPARE(m_viewer->getCurrentPageNumber(), 7);
    // The bar and the model have to hold the same offset, because the page at that offset is what
    // counts as current.
    QCOMPARE(m_viewer->verticalScrollBar()->value(), model->scrollY());
    QCOMPARE(m_viewer->getCurrentPageIndexes().first(), 7);

    // Scrolling is the reader's own movement: the page there becomes current.
    QSignalSpy available(m_viewer, &Viewer::pageAvailable);
    // The bar would cut the value below to its maximum, so the range has to reach beyond the top
    // of page 12 first.
    QTRY_VERIFY(m_viewer->verticalScrollBar()->maximum() > model->layout().pageTops[12]);
    m_viewer->verticalScrollBar()->setValue(model->layout().pageTops[12]);
    QCOMPARE(m_viewer->continuousPageIndex(), 12);
    QVERIFY(!available.isEmpty());
    QCOMPARE(m_viewer->pageRender()->currentIndex(), 7); // the pipeline follows only when it matters

    // The single page view has to open on page 12, where the reader is, although the pipeline
    // still stands at 7. The index of -1 means that there is no continuous position.
    m_viewer->setContinuousScroll(false);
    QVERIFY(!store()->value("CONTINUOUS_SCROLL").toBool());
    QCOMPARE(m_viewer->continuousPageIndex(), -1);
    QVERIFY(waitForPage(12));

    // Without a comic the switch only stores the flag.
    m_viewer->resetContent();
    // This variant changes the mode and leaves the stored setting at the false written by the
    // switch above.
    m_viewer->setContinuousScrollWithoutStoringSetting(true);
    QVERIFY(m_viewer->isContinuousScroll());
    QVERIFY(!store()->value("CONTINUOUS_SCROLL").toBool());
}

// Walks through a page by steps and over its edges in both directions. The wait after each step
// allows for a bar that reaches its value later than the call returns.
void TestViewer::scrollStepsAndTurns()
{
    m_settings->setValue("FITMODE", 1); // a 60 x 90 page becomes 400 x 600 in a 300 high view
    QVERIFY(openAt(m_twenty, 3));
    QScrollBar *bar = m_viewer->verticalScrollBar();
    // The page is 600 high and the view 300, which leaves a range of 300.
    QCOMPARE(bar->maximum(), 300);
    QCOMPARE(bar->value(), 0);
    m_viewer->scrollForward();
    QTRY_COMPARE(bar->value(), 240); // 80 % of 300
    // 240 + 240 would be 480, so the bar stops at its end. That step does not turn the page; the
    // next one does.
    m_viewer->scrollForward();
    QTRY_COMPARE(bar->value(), 300);
    m_viewer->scrollForward();
    QVERIFY(waitForPage(4));
    QCOMPARE(bar->value(), 0); // a forward turn starts the page at its top
    m_viewer->scrollBackward();
    QVERIFY(waitForPage(3));
    QCOMPARE(bar->value(), 300); // a backward turn shows the end of the page

    // The move shortcuts send the scroll area a plain arrow key.
    QSignalSpy background(m_viewer, &Viewer::backgroundChanges);
    // Read after the backward turn, when the bar stands at 300 and has room to move up.
    const int before = bar->value();
    m_viewer->moveView(Qt::Key_Up);
    QCOMPARE(bar->value(), before - bar->singleStep());
    QVERIFY(!background.isEmpty());

    // Reading order, vertical first: down the page, then the turn.
    bar->setValue(0);
    // The page is exactly as wide as the view, so there is no second column and the bottom leads
    // straight to the next page.
    m_viewer->scrollForwardVerticalFirst();
    QTRY_COMPARE(bar->value(), 240);
    m_viewer->scrollForwardVerticalFirst();
    QTRY_COMPARE(bar->value(), 300);
    m_viewer->scrollForwardVerticalFirst();
    QVERIFY(waitForPage(4));
}

// At the end of a scrollable page the first notch arms the turn and the second makes it. Finer
// events need several: the fifth of -16 turns at a total of -80, and the fourth touch pad event of
// -10 at -40. Where the page has no range one notch is enough.
void TestViewer::wheelArmsThenTurns_data()
{
    QTest::addColumn<int>("fitMode");
    QTest::addColumn<bool>("singleStep");
    QTest::addColumn<bool>("doNotTurn");
    QTest::addColumn<QPoint>("angle");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<int>("eventsToTurn"); // 0: never turns
    // Fit to width gives a scrollable page, fit to page one without a range.
    QTest::addRow("notch arms then turns") << 1 << false << false << QPoint(0, -120) << QPoint() << 2;
    QTest::addRow("single step turns at once") << 1 << true << false << QPoint(0, -120) << QPoint() << 1;
    QTest::addRow("no turn on scroll") << 1 << false << true << QPoint(0, -120) << QPoint() << 0;
    QTest::addRow("page without range") << 4 << false << false << QPoint(0, -120) << QPoint() << 1;
    QTest::addRow("fine wheel") << 1 << false << false << QPoint(0, -16) << QPoint() << 5;
    QTest::addRow("touch pad") << 1 << false << false << QPoint(0, -10) << QPoint(0, -10) << 4;
}

void TestViewer::wheelArmsThenTurns()
{
    QFETCH(int, fitMode);
    QFETCH(bool, singleStep);
    QFETCH(bool, doNotTurn);
    QFETCH(QPoint, angle);
    QFETCH(QPoint, pixel);
    QFETCH(int, eventsToTurn);
    m_settings->setValue("FITMODE", fitMode);
    m_settings->setValue("USE_SINGLE_SCROLL_STEP_TO_TURN_PAGE", singleStep);
    m_settings->setValue("DO_NOT_TURN_PAGE_ON_SCROLL", doNotTurn);
    QVERIFY(openAt(m_twenty, 3));
    QScrollBar *bar = m_viewer->verticalScrollBar();
    // Starts at the bottom, so that no event is used up by scrolling and each one counts towards
    // the turn.
    bar->setValue(bar->maximum());
    QTest::qWait(20); // past the pause the turn rule asks for after the last turn
    // A row that must not turn is given eight events, more than any turning row needs.
    const int limit = eventsToTurn == 0 ? 8 : eventsToTurn;
    for (int i = 1; i <= limit; ++i) {
        sendWheel(m_viewer->viewport(), angle, pixel);
        QTest::qWait(20);
        const bool turned = m_viewer->pageRender()->currentIndex() != 3;
        // Compares in every round, so a turn that comes too early fails as much as one that comes
        // too late. With eventsToTurn at 0 the right side is false throughout.
        QCOMPARE(turned, i == eventsToTurn);
        if (turned)
            break;
    }
    if (eventsToTurn)
        QVERIFY(waitForPage(4));
}

// In mode 0 a left click leaves the page alone, in mode 1 left goes back and right goes on, and in
// mode 2 the half of the view decides. 199 and 200 sit on both sides of the middle of a 400 wide
// view. A drag of 20 pixels still counts as a click, one of 30 does not. The side buttons turn
// pages in mode 0 too.
void TestViewer::mouseModes_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<QPoint>("release");
    QTest::addColumn<int>("page"); // starting on page 5
    QTest::addRow("drag only") << 0 << Qt::LeftButton << QPoint(100, 100) << QPoint(100, 100) << 5;
    QTest::addRow("left click goes back") << 1 << Qt::LeftButton << QPoint(100, 100) << QPoint(100, 100) << 4;
    QTest::addRow("right click goes on") << 1 << Qt::RightButton << QPoint(100, 100) << QPoint(100, 100) << 6;
    QTest::addRow("short drag still clicks") << 1 << Qt::LeftButton << QPoint(100, 100) << QPoint(120, 100) << 4;
    QTest::addRow("long drag pans") << 1 << Qt::LeftButton << QPoint(100, 100) << QPoint(130, 100) << 5;
    QTest::addRow("left half") << 2 << Qt::LeftButton << QPoint(199, 100) << QPoint(199, 100) << 4;
    QTest::addRow("right half") << 2 << Qt::LeftButton << QPoint(200, 100) << QPoint(200, 100) << 6;
    QTest::addRow("forward button") << 0 << Qt::ForwardButton << QPoint(10, 10) << QPoint(10, 10) << 6;
    QTest::addRow("back button") << 0 << Qt::BackButton << QPoint(10, 10) << QPoint(10, 10) << 4;
}

void TestViewer::mouseModes()
{
    QFETCH(int, mode);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QPoint, press);
    QFETCH(QPoint, release);
    QFETCH(int, page);
    m_settings->setValue("MOUSE_MODE", mode);
    QVERIFY(openAt(m_twenty, 5));
    QWidget *target = m_viewer->viewport();
    // The view is as wide as its viewport, so positions agree.
    QCOMPARE(target->width(), 400);
    QTest::mousePress(target, button, Qt::NoModifier, press);
    // A click in place sends no move event, so the rows without a drag test the plain press and
    // release.
    if (release != press)
        QTest::mouseMove(target, release);
    QTest::mouseRelease(target, button, Qt::NoModifier, release);
    // That nothing happens cannot be waited for, so these rows give a turn 50 ms to show up and
    // then check that the index is unchanged.
    if (page == 5) {
        QTest::qWait(50);
        QCOMPARE(m_viewer->pageRender()->currentIndex(), 5);
    } else {
        QVERIFY(waitForPage(page));
    }
}

// A turn past either end first shows a message and arms; the next one in the same direction asks
// for the neighbouring comic. Pages count from 0, so 19 is the last of twenty.
void TestViewer::secondTurnPastTheEndOpensTheNeighbour()
{
    QVERIFY(openAt(m_twenty, 19));
    QSignalSpy nextComic(m_viewer, &Viewer::openNextComic);
    QSignalSpy previousComic(m_viewer, &Viewer::openPreviousComic);
    m_viewer->next();
    QTRY_COMPARE(m_viewer->notificationText(), QStringLiteral("Last page!"));
    QVERIFY(m_viewer->notificationsLabelWidget()->isVisible());
    QVERIFY(nextComic.isEmpty());
    m_viewer->next();
    QTRY_COMPARE(nextComic.size(), 1);

    // A turn the other way in between disarms it.
    m_viewer->next(); // arms again
    // The step back has to clear the armed state. After going to 18 and forward to 19 again, the
    // following next() may arm but must not open anything, so the count stays at 1.
    m_viewer->prev();
    QVERIFY(waitForPage(18));
    m_viewer->next();
    QVERIFY(waitForPage(19));
    m_viewer->next();
    // Gives a wrong second signal time to arrive before the count is checked.
    QTest::qWait(50);
    QCOMPARE(nextComic.size(), 1);

    // The same rule at the front of the comic, with its own message and signal.
    m_viewer->goToFirstPage();
    QVERIFY(waitForPage(0));
    m_viewer->prev();
    QTRY_COMPARE(m_viewer->notificationText(), QStringLiteral("Cover!"));
    m_viewer->prev();
    QTRY_COMPARE(previousComic.size(), 1);
}

// The label counts from 1 while the page index counts from 0, so index 2 reads "3/20".
void TestViewer::pageLabelText()
{
    m_settings->setValue("SHOW_TIME_IN_INFO", false);
    QVERIFY(openAt(m_twenty, 2));
    m_viewer->updateInformation();
    QCOMPARE(m_viewer->informationText(), QStringLiteral("3/20"));
    QCOMPARE(m_viewer->pageLabelWidget()->textLabel()->text(), QStringLiteral("3/20"));
    m_viewer->informationSwitch();
    // The first switch is expected to turn the flag on, so it has to be off or unset when the test
    // begins. The second one turns it off again, which matters because init() does not remove this
    // key.
    QVERIFY(store()->value("SHOW_INFO").toBool());
    m_viewer->informationSwitch();
    QVERIFY(!store()->value("SHOW_INFO").toBool());
    m_settings->setValue("SHOW_TIME_IN_INFO", true);
    m_viewer->updateInformation();
    const QString text = m_viewer->informationText();
    // The time changes while the test runs, so its form is checked instead of its value.
    QVERIFY2(QRegularExpression(QStringLiteral("^3/20 - \\d\\d:\\d\\d$")).match(text).hasMatch(), qPrintable(text));

    m_settings->setValue("SHOW_TIME_IN_INFO", false);
    m_viewer->doublePageSwitch();
    QVERIFY(store()->value("DOUBLE_PAGE").toBool());
    m_viewer->goTo(4);
    // waitForPage() does not fit here: the middle of a pair is where two pages meet, not a spot in
    // the colour of page 4.
    QVERIFY(QTest::qWaitFor([&] { return m_viewer->pageRender()->currentIndex() == 4; }));
    // The pair shown before the jump is as wide as the new one: the label is told by whether
    // pages 5 and 6 are both decoded, so wait for that.
    QTRY_VERIFY(m_viewer->pageRender()->currentPageIsDoublePage());
    // Two pages of 60 side by side are 120 wide.
    QTRY_VERIFY(m_viewer->currentPagePixmap() && m_viewer->currentPagePixmap()->width() == 120);
    m_viewer->updateInformation();
    QCOMPARE(m_viewer->informationText(), QStringLiteral("5-6/20"));
    // The same pair in both countings: "5-6" on the label, indexes 4 and 5 here.
    QCOMPARE(m_viewer->getCurrentPageIndexes(), (QList<int>{4, 5}));
}

// Covers the flow's whole round: in and out by the switch, in and out by the pointer, and a page
// request from it. The pointer is moved through Qt here; the real one has its own test.
void TestViewer::goToFlowSlidesFromTheBottomEdge()
{
    const auto [w, h] = placeAtScreenCorner();
    QVERIFY(openAt(m_twenty, 6));
    GoToFlowWidget *flow = m_viewer->goToFlowWidget();
    QVERIFY(!m_viewer->goToFlowIsVisible());
    // The pointer has to start outside the flow's band, otherwise nothing would need to be moved
    // when the slide ends.
    QCursor::setPos(m_viewer->mapToGlobal(QPoint(5, h / 2))); // left of the flow
    m_viewer->goToFlowSwitch();
    QVERIFY(m_viewer->goToFlowIsVisible());
    const int x = (w - flow->width()) / 2;
    // Right after the switch at least 10 pixels of the flow show above the bottom edge, and it has
    // not passed its final place.
    QVERIFY(flow->y() >= h - flow->height() && flow->y() <= h - 10);
    QTRY_COMPARE(flow->pos(), QPoint(x, h - flow->height()));
    // When the slide ends the pointer is moved 10 pixels inside the flow.
    QTRY_COMPARE(m_viewer->mapFromGlobal(QCursor::pos()), QPoint(x + 10, h / 2 > flow->y() ? h / 2 : flow->y() + 10));
    m_viewer->goToFlowSwitch();
    QTRY_VERIFY(!m_viewer->goToFlowIsVisible());
    // Hidden, it is parked directly below the view, at y = h, ready for the next slide.
    QCOMPARE(flow->pos(), QPoint(x, h));

    // The pointer at the bottom edge inside the flow's band brings it back.
    QTest::mouseMove(m_viewer->viewport(), QPoint(w / 2, h - 10));
    QTRY_VERIFY(m_viewer->goToFlowIsVisible());
    QTRY_COMPARE(flow->pos(), QPoint(x, h - flow->height()));
    // Leaving it upwards sends it away.
    QTest::mouseMove(m_viewer->viewport(), QPoint(w / 2, 100));
    QTRY_VERIFY(!m_viewer->goToFlowIsVisible());

    // Its page requests reach the pipeline.
    emit flow->goToPage(11);
    // Sending the flow's signal by hand tests the connection without depending on a click on a
    // moving card.
    QVERIFY(waitForPage(11));
}

// A QOpenGLWidget inside a window makes Qt compose that window through OpenGL. The surface type is
// therefore read before the flow opens, after it has drawn, and after it is hidden and a page
// turned: it must be raster each time.
void TestViewer::goToFlowLeavesTheWindowOnRaster()
{
    QVERIFY(openAt(m_twenty, 6));
    m_viewer->resize(900, 700);
    QCOMPARE(m_viewer->windowHandle()->surfaceType(), QSurface::RasterSurface);
    GoToFlowWidget *goTo = m_viewer->goToFlowWidget();
    m_viewer->goToFlowSwitch();
    QTRY_COMPARE(goTo->pos(), QPoint((m_viewer->width() - goTo->width()) / 2, m_viewer->height() - goTo->height()));
    ZimbrelPageFlow3D *flow = goTo->flow();
    // The picture below needs three things first: the flow is set up, the image for index 6 is
    // loaded, and the cards have come to rest. Without the last, page 7 might not be in the centre
    // yet.
    QTRY_VERIFY_WITH_TIMEOUT(flow->isInitialized() && flow->scene().loaded.value(6) && !flow->isAnimating(), 30000);

    // A picture of the window holds the flow's frame, where the centre card shows page 7.
    const QImage shot = m_viewer->grab().toImage();
    const qreal ratio = shot.devicePixelRatio();
    // The grabbed picture is in device pixels, so the flow's place and size in the window are
    // scaled before its pixels are scanned.
    const QRect area(flow->mapTo(m_viewer, QPoint(0, 0)) * ratio, flow->size() * ratio);
    const QRgb expected = colourOf(6);
    int near = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            // Adds the differences of the three channels: 7 off in each makes 21 and counts, 8 in
            // each makes 24 and does not. This leaves room for filtering while drawing.
            if (std::abs(qRed(pixel) - qRed(expected)) + std::abs(qGreen(pixel) - qGreen(expected)) + std::abs(qBlue(pixel) - qBlue(expected)) < 24)
                ++near;
        }
    }
    // The threshold grows with the square of the ratio, so it asks for the same visible area on
    // every screen.
    QVERIFY2(near > 2000 * ratio * ratio, qPrintable(QString::number(near)));

    // Once the flow has drawn, the window still paints without GL, shown or hidden.
    QCOMPARE(m_viewer->windowHandle()->surfaceType(), QSurface::RasterSurface);
    m_viewer->goToFlowSwitch();
    QTRY_VERIFY(!m_viewer->goToFlowIsVisible());
    m_viewer->next();
    QVERIFY(waitForPage(7));
    QCOMPARE(m_viewer->windowHandle()->surfaceType(), QSurface::RasterSurface);
}

// Repeats the flow's pointer rules with xdotool moving the X server's pointer, so the events come
// through the window system. Every position is computed in viewer coordinates and converted to
// device pixels.
void TestViewer::goToFlowFollowsTheRealPointer()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("the real pointer lives on the virtual X server");
    // On the X server a missing xdotool fails the test instead of skipping it.
    QVERIFY2(realPointer().x() >= 0, "xdotool cannot read the pointer");
    const auto [w, h] = placeAtScreenCorner();
    QVERIFY(openAt(m_twenty, 6));
    // Until the window has arrived at the corner, mapToGlobal() would give targets for its old
    // place.
    QTRY_COMPARE(m_viewer->mapToGlobal(QPoint(0, 0)), m_viewer->screen()->geometry().topLeft());
    const qreal dpr = m_viewer->screen()->devicePixelRatio();
    // With a ratio of 2 and the viewer at the screen's origin, (5, 400) becomes (10, 800). The
    // multiplication is done in floating point and rounded once at the end.
    const auto device = [&](QPoint inViewer) { return (QPointF(m_viewer->mapToGlobal(inViewer)) * dpr).toPoint(); };
    GoToFlowWidget *flow = m_viewer->goToFlowWidget();
    const int x = (w - flow->width()) / 2;
    const int top = h - flow->height();

    // Left of the flow when it finishes sliding in: the pointer is moved 10 pixels inside it.
    QVERIFY(moveRealPointer(device(QPoint(5, h / 2))));
    QTRY_COMPARE(realPointer(), device(QPoint(5, h / 2)));
    m_viewer->goToFlowSwitch();
    QTRY_COMPARE(flow->pos(), QPoint(x, top));
    // The pointer keeps to the middle height if that lies within the flow, otherwise it goes 10
    // pixels below the flow's top. With h = 800 and top = 500 the middle is 400, above the flow,
    // so the target is 510.
    const QPoint warped(x + 10, h / 2 > top ? h / 2 : top + 10);
    QTRY_COMPARE(realPointer(), device(warped));
    QTest::qWait(100); // the warp's own motion must not send the flow away
    QVERIFY(m_viewer->goToFlowIsVisible());
    m_viewer->goToFlowSwitch();
    QTRY_VERIFY(!m_viewer->goToFlowIsVisible());

    // The pointer brought to the bottom edge inside the flow's band slides it in, and stays put.
    QVERIFY(moveRealPointer(device(QPoint(w / 2, h / 2))));
    // Waits until the pointer has arrived in the middle, so that the next move is a separate
    // approach to the bottom edge.
    QTRY_COMPARE(realPointer(), device(QPoint(w / 2, h / 2)));
    QVERIFY(moveRealPointer(device(QPoint(w / 2, h - 5))));
    QTRY_VERIFY(m_viewer->goToFlowIsVisible());
    QTRY_COMPARE(flow->pos(), QPoint(x, top));
    QTest::qWait(100);
    // The pointer is already inside the flow when the slide ends, so it must not be moved as it
    // was in the first part.
    QCOMPARE(realPointer(), device(QPoint(w / 2, h - 5)));

    // Moving above the flow sends it away; the bottom edge outside its band does not bring it back.
    QVERIFY(moveRealPointer(device(QPoint(w / 2, top - 20))));
    QTRY_VERIFY(!m_viewer->goToFlowIsVisible());
    // Needs free space left of the flow; x / 2 is the middle of that strip. In a narrow window the
    // flow leaves none and this part is passed over.
    if (x > 10) {
        QVERIFY(moveRealPointer(device(QPoint(x / 2, h - 5))));
        QTRY_COMPARE(realPointer(), device(QPoint(x / 2, h - 5)));
        // A slide started by mistake gets 200 ms to become visible.
        QTest::qWait(200);
        QVERIFY(!m_viewer->goToFlowIsVisible());
    }
}

// The side on which the pane leaves depends on where it stands, and its position is remembered for
// the way back. Hidden on the left it waits at minus its own width, hidden on the right beyond the
// view's width.
void TestViewer::translatorSlidesToTheNearerSide()
{
    m_viewer->resize(1000, 800);
    ZimbrelTranslator *pane = m_viewer->translatorWidget();
    QCOMPARE(pane->pos(), QPoint(-pane->width(), 10));
    m_viewer->translatorSwitch();
    QVERIFY(m_viewer->translatorIsVisible());
    // The first showing puts the pane in the middle of the 1000 wide view, 10 pixels from the top.
    const QPoint centred((1000 - pane->width()) / 2, 10);
    QTRY_COMPARE(pane->pos(), centred);
    // Centred is not right of the centre: out to the left.
    m_viewer->animateHideTranslator();
    QTRY_VERIFY(!m_viewer->translatorIsVisible());
    QCOMPARE(pane->pos(), QPoint(-pane->width(), 10));
    m_viewer->animateShowTranslator();
    QTRY_COMPARE(pane->pos(), centred);

    // Moved right of the centre it leaves to the right and comes back there.
    pane->move(centred + QPoint(100, 0));
    m_viewer->translatorSwitch();
    QTRY_VERIFY(!m_viewer->translatorIsVisible());
    QCOMPARE(pane->pos(), QPoint(pane->width() + 1000, 10));
    m_viewer->translatorSwitch();
    // It returns to where it was moved, 100 pixels right of the middle, and not to the centre.
    QTRY_COMPARE(pane->pos(), centred + QPoint(100, 0));
}

// No comic is open here, so the rotation belongs to the viewer and is passed on to the renderer
// even without a page. It wraps in both directions: left from 0 gives 270, and right twice from
// there gives 0 and then 90.
void TestViewer::rotationFollowsRenderAndProvider()
{
    m_viewer->rotateLeft();
    QCOMPARE(m_viewer->rotation(), 270);
    QCOMPARE(m_viewer->pageRender()->rotation(), 270);
    m_viewer->rotateRight();
    m_viewer->rotateRight();
    QCOMPARE(m_viewer->rotation(), 90);
    QCOMPARE(m_viewer->pageRender()->rotation(), 90);
    m_viewer->rotateLeft();
    QCOMPARE(m_viewer->rotation(), 0);
    QCOMPARE(m_viewer->pageRender()->rotation(), 0);
}

// Checks what the viewer writes into a record it is handed. The current page is stored counting
// from 1, while the bookmarks are stored as indexes from 0.
void TestViewer::updateComicWritesTheReadingState()
{
    ComicDB empty;
    m_viewer->updateComic(empty); // no comic: nothing happens
    // 1 is the value a new record starts with, so it shows that nothing was written.
    QCOMPARE(empty.info.currentPage, 1);

    QVERIFY(openAt(m_twenty, 2));
    m_viewer->setBookmark(true);
    m_viewer->goTo(5);
    QVERIFY(waitForPage(5));
    m_viewer->setBookmark(true);
    ComicDB comic;
    // Marks the viewer does not know. They must be replaced, not merged: two become the marks set
    // above and the third becomes -1.
    comic.info.bookmark1 = 7;
    comic.info.bookmark2 = 8;
    comic.info.bookmark3 = 9;
    m_viewer->updateComic(comic);
    // Index 5 is written as page 6, while the bookmark on the same page is written as 5.
    QCOMPARE(comic.info.currentPage, 6);
    QCOMPARE(comic.info.bookmark1, 2);
    QCOMPARE(comic.info.bookmark2, 5);
    QCOMPARE(comic.info.bookmark3, -1); // a removed bookmark does not come back
    // The bookmarks dialog is told of every change.
    QTRY_COMPARE(m_viewer->bookmarksDialogWidget()->pageLabel(2)->text(), QStringLiteral("6"));
    QCOMPARE(m_viewer->bookmarksDialogWidget()->pageLabel(1)->text(), QStringLiteral("3"));
    QCOMPARE(m_viewer->bookmarksDialogWidget()->pageLabel(3)->text(), QStringLiteral("-"));

    // Removes the mark of the page on screen, index 5. The one on page 2 keeps its place and the
    // freed slot becomes -1.
    m_viewer->setBookmark(false);
    m_viewer->updateComic(comic);
    QCOMPARE(comic.info.bookmark1, 2);
    QCOMPARE(comic.info.bookmark2, -1);

    // A double page made of the last two pages is read to the end.
    m_viewer->doublePageSwitch();
    m_viewer->goTo(18);
    QVERIFY(QTest::qWaitFor([&] { return m_viewer->pageRender()->currentIndex() == 18; }));
    QTRY_VERIFY(m_viewer->pageRender()->currentPageIsDoublePage());
    m_viewer->updateComic(comic);
    // Pages 19 and 20 are shown together, so 20 is written and the comic counts as finished.
    QCOMPARE(comic.info.currentPage, 20);
    m_viewer->goTo(10);
    QVERIFY(QTest::qWaitFor([&] { return m_viewer->pageRender()->currentIndex() == 10; }));
    QTRY_VERIFY(m_viewer->pageRender()->currentPageIsDoublePage());
    m_viewer->updateComic(comic);
    // Inside the comic the first page of the pair counts: index 10 gives 11, not 12.
    QCOMPARE(comic.info.currentPage, 11);

    // In continuous mode the page at the reading position counts.
    m_viewer->doublePageSwitch();
    m_viewer->setContinuousScroll(true);
    // Scrolls to the top of index 14, which is written as 15.
    m_viewer->verticalScrollBar()->setValue(m_viewer->continuousViewModel()->layout().pageTops[14]);
    m_viewer->updateComic(comic);
    QCOMPARE(comic.info.currentPage, 15);
}

// -1 stands for a level that is not set. For a plain file the stored setting is applied and
// written back: 20 replaces -1, and 0 replaces 30, but a neutral 0 leaves an unset record unset.
// For a library comic the record decides, so 40 stays although the setting says 20, and -1 stays
// as well.
void TestViewer::levelsWrittenBackAreTheAppliedOnes_data()
{
    QTest::addColumn<bool>("library");
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("recordBefore");
    QTest::addColumn<int>("recordAfter");
    QTest::addRow("file, neutral setting keeps unset") << false << 0 << -1 << -1;
    QTest::addRow("file, setting written") << false << 20 << -1 << 20;
    QTest::addRow("file, record level follows the setting") << false << 0 << 30 << 0;
    QTest::addRow("library level kept over the setting") << true << 20 << 40 << 40;
    QTest::addRow("library, unset level is neutral") << true << 20 << -1 << -1;
}

void TestViewer::levelsWrittenBackAreTheAppliedOnes()
{
    QFETCH(bool, library);
    QFETCH(int, stored);
    QFETCH(int, recordBefore);
    QFETCH(int, recordAfter);
    m_settings->setValue("BRIGHTNESS", stored);
    m_settings->sync();
    ComicDB comic;
    comic.info.brightness = recordBefore;
    // Page 1 in the record is index 0, the page waited for below in both cases.
    comic.info.currentPage = 1;
    // The overload that takes the record applies the record's levels; the one that takes a page
    // number uses the stored settings.
    if (library)
        m_viewer->open(m_twenty, comic);
    else
        m_viewer->open(m_twenty, 0);
    QVERIFY(waitForPage(0, false)); // the levels change the page's colour
    m_viewer->updateComic(comic);
    QCOMPARE(comic.info.brightness, recordAfter);
    // Neither of these was set anywhere, so both must come back unset rather than as some neutral
    // number.
    QCOMPARE(comic.info.contrast, -1);
    QCOMPARE(comic.info.gamma, -1);
}

// Opens a library comic with its own brightness and then a plain file in the same viewer, to show
// that the first one's level does not carry over.
void TestViewer::plainFileAfterLibraryComicUsesTheStoredLevels()
{
    ComicDB comic;
    comic.info.brightness = 60;
    m_viewer->open(m_twenty, comic);
    QVERIFY(waitForPage(0, false));
    // Proves that the level was applied at all; without this the second half would pass even if
    // levels did nothing.
    QVERIFY(centreOf(*m_viewer->currentPagePixmap()) != colourOf(0));
    // Neutral stored levels: the plain file shows its own colours again.
    const QString other = comicOf(QSize(60, 90), 2);
    m_viewer->open(other, 0);
    // The colour check is on this time: it succeeds when page 0 is drawn in its unchanged colour.
    QVERIFY(waitForPage(0));
    ComicDB record;
    m_viewer->updateComic(record);
    QCOMPARE(record.info.brightness, -1);
}

// Steps the loupe's size and zoom through their limits, directly and by wheel. The zoom level is
// the share of the loupe's size that is sampled from the view, so a smaller number magnifies more.
void TestViewer::glassSizeAndZoomSteps()
{
    m_viewer->resize(1000, 800);
    MagnifyingGlass *glass = m_viewer->magnifyingGlassWidget();
    QSignalSpy sizes(glass, &MagnifyingGlass::sizeChanged);
    glass->reset();
    QCOMPARE(glass->currentSize(), QSize(350, 175));
    QCOMPARE(glass->zoomLevel(), 0.5f);
    // Each step takes 30 from the width and 15 from the height, down to 170 and 70. The width
    // stops first: 200 x 100 becomes 170 x 85, then only the height shrinks to 70, and the last
    // step changes nothing.
    const QList<QSize> down{{320, 160}, {290, 145}, {260, 130}, {230, 115}, {200, 100},
                            {170, 85},  {170, 70},  {170, 70}};
    for (const QSize &expected : down) {
        glass->sizeDown();
        QCOMPARE(glass->currentSize(), expected);
    }
    QCOMPARE(store()->value("MAG_GLASS_SIZE").toSize(), QSize(170, 70));
    glass->sizeUp();
    // Growing adds 30 and 15 to what is there, so after the limits the shape is no longer two to
    // one: 170 x 70 becomes 200 x 85.
    QCOMPARE(glass->currentSize(), QSize(200, 85));

    for (int i = 0; i < 40; ++i)
        glass->zoomIn();
    // Forty steps are far more than the range holds. Repeated float steps do not land exactly on
    // the limit, so a small interval is checked: at the limit or less than one step past it.
    QVERIFY(glass->zoomLevel() <= 0.2f && glass->zoomLevel() > 0.17f);
    QCOMPARE(store()->value("MAG_GLASS_ZOOM").toFloat(), glass->zoomLevel());
    for (int i = 0; i < 40; ++i)
        glass->zoomOut();
    QVERIFY(glass->zoomLevel() >= 0.9f && glass->zoomLevel() < 0.93f);

    // The wheel over the loupe: plain resizes, Shift zooms, Ctrl+Shift does nothing.
    emit m_viewer->resetMagnifyingGlass();
    QCOMPARE(glass->currentSize(), QSize(350, 175));
    sendWheel(glass, QPoint(0, 120));
    // Turning the wheel up makes the loupe smaller by one step.
    QCOMPARE(glass->currentSize(), QSize(320, 160));
    sendWheel(glass, QPoint(0, 120), QPoint(), Qt::ShiftModifier);
    // With Shift the same turn raises the level from 0.5 to 0.525: a larger area is sampled and
    // the magnification drops.
    QCOMPARE(glass->zoomLevel(), 0.525f);
    sendWheel(glass, QPoint(0, 120), QPoint(), Qt::ShiftModifier | Qt::ControlModifier);
    QCOMPARE(glass->zoomLevel(), 0.525f);
    QCOMPARE(glass->currentSize(), QSize(320, 160));

    // A round loupe is a square of the longer side.
    glass->reset();
    glass->setCircular(true);
    QCOMPARE(glass->size(), QSize(350, 350));
}

// Near the sides the loupe's centre is pushed outwards, so that its middle gets closer to the edge
// of the view; in the middle it stays on the pointer.
void TestViewer::glassEdgeEase()
{
    m_settings->setValue("FITMODE", 1); // the page is as wide as the view
    QVERIFY(openAt(m_twenty, 0));
    const QSize glass(350, 175);
    const int vw = m_viewer->viewport()->width();
    const int vh = m_viewer->viewport()->height();
    const QPoint centre(vw / 2, vh / 2);
    QCOMPARE(m_viewer->easedMagnifierCenter(centre, glass, false), centre);
    // In a 400 wide view this is x = 281, just past 40 percent of the way to the edge. The push is
    // 52.5: 333.5 rounds to 334, which is 53 more, while on the left 47.5 rounds to 48, which is
    // 52 less.
    const QPoint right(vw / 2 + int(0.4 * vw / 2) + 1, vh / 2);
    QCOMPARE(m_viewer->easedMagnifierCenter(right, glass, false), right + QPoint(53, 0));
    // 100 - 52.5 rounds to 48.
    const QPoint left(vw / 2 - int(0.5 * vw / 2), vh / 2);
    QCOMPARE(m_viewer->easedMagnifierCenter(left, glass, false), left - QPoint(52, 0));

    m_settings->setValue("MAG_GLASS_EDGE_EASE", false);
    // The viewer is told about the changed setting explicitly; the same point then comes back
    // unmoved.
    m_viewer->updateConfig(m_settings.get());
    QCOMPARE(m_viewer->easedMagnifierCenter(right, glass, false), right);
}

// The loupe is fed from the unscaled page and not from the picture on screen, so the size of the
// region tells which source was used.
void TestViewer::glassSamplesThePagePixels()
{
    m_settings->setValue("FITMODE", 1); // a 60 x 90 page shown 400 x 600
    QVERIFY(openAt(m_twenty, 3));
    const QImage region = m_viewer->grabMagnifiedRegion(QPoint(200, 150), QSize(350, 175), 0.5f);
    // 175 x 87 view pixels are 26 x 13 pixels of the page itself.
    QCOMPARE(region.size(), QSize(26, 13));
    // The middle pixel of the 26 x 13 region lies well within the page.
    QCOMPARE(region.pixel(13, 6) | 0xff000000u, colourOf(3));

    // Near the page's top left corner the background fills what lies outside it.
    m_viewer->updateBackgroundColor(Qt::black);
    m_settings->setValue("BACKGROUND_COLOR_10", QColor(Qt::red));
    // Centred on the view's corner, the left and upper halves of the region lie outside the page.
    // So (0, 0) is background while (25, 12), the far corner, is page.
    const QImage corner = m_viewer->grabMagnifiedRegion(QPoint(0, 0), QSize(350, 175), 0.5f);
    QCOMPARE(corner.size(), QSize(26, 13));
    QCOMPARE(corner.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(corner.pixel(25, 12) | 0xff000000u, colourOf(3));
    // init() does not remove this key, and later tests would get a red background.
    m_settings->remove("BACKGROUND_COLOR_10");

    // The loupe shows it when switched on, and says so once.
    QSignalSpy visibility(m_viewer, &Viewer::magnifyingGlassVisibilityChanged);
    // The loupe works from the pointer's place, so the pointer is put in the middle of the view
    // first.
    QCursor::setPos(m_viewer->mapToGlobal(QPoint(200, 150)));
    m_viewer->magnifyingGlassSwitch();
    QVERIFY(m_viewer->magnifyingGlassIsVisible());
    m_viewer->showMagnifyingGlass();
    QCOMPARE(visibility.size(), 1);
    // The pixmap keeps the page's own resolution, 60 / 400 of the 175 x 87 sampled pixels; it is
    // enlarged when it is drawn.
    QCOMPARE(m_viewer->magnifyingGlassWidget()->pixmap().size(), QSize(26, 13));
    m_viewer->magnifyingGlassSwitch();
    QCOMPARE(visibility.size(), 2);
    QCOMPARE(visibility.at(1).at(0).toBool(), false);
}

// Saves pictures of the fit modes, the loupe and the message when a directory is given in the
// environment, and checks a few pixels of them on the way. Without the variable it is skipped.
void TestViewer::screenshots()
{
    const QString dir = qEnvironmentVariable("ZIMBREL_SCREENSHOT_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("screenshots are taken under the virtual X server");
    QDir().mkpath(dir);
    m_settings->setValue("BACKGROUND_COLOR_10", QColor(10, 20, 30));
    // Lets the viewer take over the background colour just written, which the strip below the page
    // is compared with.
    m_viewer->updateOptions();
    const QString wide = comicOf(QSize(200, 100));
    const QList<std::pair<int, const char *>> modes{{1, "fit-width"}, {2, "fit-height"}, {4, "fit-page"}};
    for (const auto &[mode, name] : modes) {
        m_settings->setValue("FITMODE", mode);
        QVERIFY(openAt(wide, 0));
        const QImage shot = m_viewer->grab().toImage();
        QVERIFY(shot.save(QDir(dir).filePath(QStringLiteral("viewer-%1.png").arg(QLatin1String(name)))));
        const qreal dpr = shot.devicePixelRatio();
        const QPoint middle(int(200 * dpr), int(150 * dpr));
        QCOMPARE(shot.pixel(middle) | 0xff000000u, colourOf(0));
        const QSize shown = m_viewer->contentLabel()->size();
        // A 200 x 100 page fitted to the width is 200 high and leaves 50 pixels above and below it
        // in the 300 high view; y = 295 lies in the lower strip. A page that fills the height
        // leaves none to check.
        if (shown.height() < 300) // below the page lies the background
            QCOMPARE(shot.pixel(int(200 * dpr), int(295 * dpr)), qRgb(10, 20, 30));
    }

    QCursor::setPos(m_viewer->mapToGlobal(QPoint(200, 150)));
    m_viewer->showMagnifyingGlass();
    QTRY_VERIFY(m_viewer->magnifyingGlassWidget()->isVisible());
    const QImage glass = m_viewer->grab().toImage();
    QVERIFY(glass.save(QDir(dir).filePath(QStringLiteral("viewer-glass.png"))));
    m_viewer->hideMagnifyingGlass();

    m_viewer->resetContent();
    const QImage message = m_viewer->grab().toImage();
    QVERIFY(message.save(QDir(dir).filePath(QStringLiteral("viewer-message.png"))));
    // After the reset no comic is open, and the message label carries the invitation to open one.
    QCOMPARE(m_viewer->messageLabelWidget()->text(), QStringLiteral("Press 'O' to open comic."));
    m_settings->remove("BACKGROUND_COLOR_10");
}

// Checks the drawn pixels of the loupe and of the start message. The loupe is measured on a page
// whose colours give away their position, the message under three themes.
void TestViewer::glassAndMessageShots()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("screenshots are taken under the virtual X server");
    ViewerThemes themes;
    m_settings->remove("BACKGROUND_COLOR_10");

    // A page whose pixels tell where they are: red is x, green twice y.
    QImage gradient(200, 100, QImage::Format_RGB32);
    // Twice y is at most 198, so both coordinates fit a colour channel without overflow. The
    // constant 128 in blue marks a pixel as belonging to this page.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            gradient.setPixel(x, y, qRgb(x, 2 * y, 128));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so the page decoded by the viewer has exactly these values.
    QVERIFY(gradient.save(&buffer, "PNG"));
    const QString comic = makeComic(m_dir.path(), QStringLiteral("gradient"), {{QStringLiteral("page.png"), png}});
    m_settings->setValue("FITMODE", 1); // shown 400 x 200, twice the page's size
    m_viewer->open(comic, 0);
    // Waits for the page's size, as the helper's colour check does not apply to a gradient.
    QTRY_VERIFY(m_viewer->currentPagePixmap() && m_viewer->currentPagePixmap()->size() == QSize(200, 100));

    MagnifyingGlass *glass = m_viewer->magnifyingGlassWidget();
    // The sample positions below hold for the rectangular loupe at its reset size.
    glass->setCircular(false);
    glass->reset(); // 350 x 175 sampling 175 x 87 view pixels: twice the page's size on screen
    QCursor::setPos(m_viewer->mapToGlobal(QPoint(200, 150))); // the middle of the view, so nothing is eased
    m_viewer->showMagnifyingGlass();
    QTRY_VERIFY(glass->isVisible());
    // Centred on the pointer, give or take a pixel of the window's placement.
    QTRY_VERIFY((glass->geometry().center() - QPoint(199, 149)).manhattanLength() <= 2);
    const QImage shot = ViewerThemes::shoot(m_viewer, QStringLiteral("viewer-glass-gradient"));
    const qreal dpr = shot.devicePixelRatio();
    // Takes a point in the loupe's own coordinates through the viewer's to the device pixels of
    // the picture.
    const auto shown = [&](QPoint inGlass) {
        return shot.pixel((QPointF(glass->mapTo(m_viewer, inGlass)) * dpr).toPoint());
    };
    // The page's own pixels around its middle (100, 50), one glass pixel being a quarter of a page pixel.
    const QList<std::pair<QPoint, QPointF>> samples{
        {{175, 87}, {100, 50}}, {{275, 87}, {125, 50}}, {{75, 87}, {75, 50}},
        {{175, 127}, {100, 60}}, {{175, 27}, {100, 35}}};
    // Red may be off by 3 and green by 6, which is three page pixels in either direction because
    // green counts y twice. For example 100 loupe pixels to the right of the middle are 25 page
    // pixels, so red should read 125; 60 pixels up are 15, so green should read 2 x 35 = 70.
    for (const auto &[inGlass, onPage] : samples) {
        const QRgb pixel = shown(inGlass);
        QVERIFY2(std::abs(qRed(pixel) - onPage.x()) <= 3 && std::abs(qGreen(pixel) - 2 * onPage.y()) <= 6 &&
                     qBlue(pixel) == 128,
                 qPrintable(QStringLiteral("glass (%1, %2) shows %3, %4").arg(inGlass.x()).arg(inGlass.y())
                                .arg(qRed(pixel)).arg(qGreen(pixel))));
    }
    // Outside the loupe the page keeps its own scale: view (390, 100) is page (195, 25).
    const QRgb plain = shot.pixel(QPoint(390, 100) * dpr);
    // The page stands 50 pixels below the view's top and is shown at twice its size, so (390, 100)
    // is (390 / 2, 50 / 2). The loupe ends near x = 375 and does not cover it.
    QVERIFY(std::abs(qRed(plain) - 195) <= 2 && std::abs(qGreen(plain) - 50) <= 4);
    m_viewer->hideMagnifyingGlass();

    // With no comic the message is drawn in the theme's text colour on its background: every
    // pixel of it is a blend of the two, the strongest mostly text. The third theme's text is
    // tinted, so text of any other colour would blend off that line.
    for (const QString &id : {QStringLiteral("builtin/light"), QStringLiteral("builtin/dark"),
                              QStringLiteral("builtin/dark2")}) {
        // The theme is changed before the reset, and the expected colours are read from that same
        // theme afterwards.
        themes.use(id);
        m_viewer->resetContent();
        const QColor text = themes.current().viewer.defaultTextColor;
        const QColor background = themes.current().viewer.defaultBackgroundColor;
        const QImage message = ViewerThemes::shoot(m_viewer, QStringLiteral("viewer-message-") + id.section('/', 1))
                                   .convertToFormat(QImage::Format_RGB32);
        // A corner pixel, far from the centred text, has to be pure background; the scan below
        // treats every other colour as text.
        QCOMPARE(message.pixelColor(QPoint(5, 5) * dpr), background);
        // The label's rectangle in device pixels. Anything drawn outside it is reported as stray.
        const QRect label(m_viewer->messageLabelWidget()->mapTo(m_viewer, QPoint(0, 0)) * dpr,
                          m_viewer->messageLabelWidget()->size() * dpr);
        int drawn = 0;
        double strongest = 0;
        for (int y = 0; y < message.height(); ++y) {
            for (int x = 0; x < message.width(); ++x) {
                const QColor pixel = message.pixelColor(x, y);
                if (pixel == background)
                    continue;
                QVERIFY2(label.contains(x, y), qPrintable(id + QStringLiteral(": stray pixel at %1, %2").arg(x).arg(y)));
                ++drawn;
                // Start values that any real share replaces. If no channel can be used they pass
                // the check below and average to 0, so such a pixel neither fails nor counts as
                // strong.
                double low = 2;
                double high = -2;
                for (const auto &[p, t, b] : {std::tuple{pixel.red(), text.red(), background.red()},
                                              std::tuple{pixel.green(), text.green(), background.green()},
                                              std::tuple{pixel.blue(), text.blue(), background.blue()}}) {
                    // Where text and background are close, dividing by their difference would blow
                    // up rounding: with a difference of 10, one level off is already a tenth.
                    if (std::abs(t - b) < 40)
                        continue;
                    // The share of text colour in this channel: with text at 200 and background at
                    // 0, a pixel at 100 gives 0.5. In a true blend the channels agree on it.
                    const double alpha = double(p - b) / (t - b);
                    low = std::min(low, alpha);
                    high = std::max(high, alpha);
                }
                // Allows a little beyond pure background and pure text, and a spread of 0.15
                // between channels, for rounding during drawing.
                QVERIFY2(low >= -0.08 && high <= 1.08 && high - low <= 0.15,
                         qPrintable(id + QStringLiteral(": %1 at %2, %3 is no blend of %4 and %5")
                                             .arg(pixel.name(), QString::number(x), QString::number(y), text.name(),
                                                  background.name())));
                // Keeps the highest mean share found, to see below whether any pixel is mostly
                // text.
                strongest = std::max(strongest, (low + high) / 2);
            }
        }
        // Guards against an empty picture: with no text drawn, the loop would have found nothing
        // to object to.
        QVERIFY2(drawn > 30, qPrintable(id + QStringLiteral(": %1 text pixels").arg(drawn)));
        // Smoothed strokes need not reach the full text colour, but a message drawn too faintly
        // would stay below this.
        QVERIFY2(strongest >= 0.6, qPrintable(id + QStringLiteral(": strongest %1").arg(strongest)));
    }
}

// Creates the QApplication that widgets need and runs the slots. The moc output is included after
// it because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
