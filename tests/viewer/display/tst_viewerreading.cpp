// The page view as a reader meets it: zoomed continuous strips, pages that never arrive,
// go-to requests without a comic, the glass and the page reported in continuous mode, and
// resizing while the paged page is hidden. The real Viewer on real cbz files, under a
// private X server.
#include "comic/comic.h"
#include "configuration.h"
#include "continuouspageprovider.h"
#include "continuouspagewidget.h"
#include "continuousviewmodel.h"
#include "gotodialog.h"
#include "gotoflowwidget.h"
#include "magnifyingglass.h"
#include "pagefixtures.h"
#include "render.h"
#include "testsupport.h"
#include "viewer.h"
#include "viewerfixtures.h"

#include "zimbrelutils.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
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

const QRgb kStripe = qRgb(250, 10, 10);

// A page of its page colour with a red stripe along its right fifth, so the right edge shows.
QByteArray stripedPage(int page, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colourOf(page));
    QPainter painter(&image);
    painter.fillRect(QRect(size.width() * 4 / 5, 0, size.width() - size.width() * 4 / 5, size.height()), kStripe);
    painter.end();
    return pngOf(image);
}

bool near(QRgb a, QRgb b)
{
    return std::abs(qRed(a) - qRed(b)) <= 8 && std::abs(qGreen(a) - qGreen(b)) <= 8 && std::abs(qBlue(a) - qBlue(b)) <= 8;
}

}

class TestViewerReading : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void zoomedStripPansSideways_data();
    void zoomedStripPansSideways();
    void narrowStripIsCentred();
    void continuousModeReportsThePageShown();
    void glassSurvivesAKeyTurnAfterAScroll();
    void goToWithoutAComicIsRefused();
    void goToWhileLoadingKeepsTheIndexValid();
    void failedPageShowsTheErrorText_data();
    void failedPageShowsTheErrorText();
    void resizeInContinuousModeLeavesThePagedPage();
    void imageBombPageShowsTheErrorText();

private:
    bool waitForPagedPage(int page);
    bool waitForStrip();
    QImage grabViewport() { return m_viewer->viewport()->grab().toImage(); }

    QTemporaryDir m_dir;
    QString m_twenty;
    QString m_striped;
    QString m_damaged;
    std::unique_ptr<QSettings> m_settings;
    Viewer *m_viewer = nullptr;
    QStringList m_told;
};

void TestViewerReading::initTestCase()
{
    m_settings = ViewerFixtures::viewerSettings();
    m_twenty = makeComic(m_dir.path(), "twenty", pages(20, QSize(60, 90)));
    QVERIFY(!m_twenty.isEmpty());

    QList<ComicFixtures::Entry> striped;
    for (int i = 0; i < 6; ++i)
        striped.append({QStringLiteral("page_%1.png").arg(i + 1), stripedPage(i, QSize(200, 300))});
    m_striped = makeComic(m_dir.path(), "striped", striped);
    QVERIFY(!m_striped.isEmpty());

    // One byte changed inside the stored second page: its check sum fails, the others open.
    QList<ComicFixtures::Entry> entries = pages(4, QSize(60, 90));
    const QByteArray marker(3000, 'Q');
    entries[1].data += marker;
    m_damaged = makeComic(m_dir.path(), "damaged", entries);
    QVERIFY(!m_damaged.isEmpty());
    QFile file(m_damaged);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    bytes[bytes.indexOf(marker) + 100] = 'R';
    QVERIFY(file.seek(0) && file.write(bytes) == bytes.size());
}

void TestViewerReading::init()
{
    m_told.clear();
    m_viewer = ViewerFixtures::shownViewer(m_settings.get());
    m_viewer->tell = [this](QMessageBox::Icon, const QString &title, const QString &) { m_told.append(title); };
    QVERIFY(QTest::qWaitForWindowExposed(m_viewer));
}

void TestViewerReading::cleanup()
{
    delete m_viewer;
    m_viewer = nullptr;
}

// A first page that declares 17000 x 17000 pixels (7 MB on disk, 1.1 GB decoded) under the
// program's image limit: it is not decoded, the view says so, and the next page opens.
void TestViewerReading::imageBombPageShowsTheErrorText()
{
    applyImageAllocationLimit();
    QList<ComicFixtures::Entry> entries = pages(3, QSize(60, 90));
    entries[0] = { QStringLiteral("page_001.png"), ComicFixtures::imageBomb(QSize(17000, 17000)) };
    const QString bombed = makeComic(m_dir.path(), "bombed", entries);
    QVERIFY(!bombed.isEmpty());
    m_viewer->open(bombed, 0);
    QTRY_VERIFY(m_viewer->pageRender()->hasLoadedComic());
    QTRY_COMPARE(m_viewer->widget(), static_cast<QWidget *>(m_viewer->messageLabelWidget()));
    QTRY_COMPARE(m_viewer->messageLabelWidget()->text(), QStringLiteral("Page not available!"));
    m_viewer->next();
    QVERIFY(waitForPagedPage(1));
    QCOMPARE(pageOf(m_viewer->currentPagePixmap()->toImage()), 1);
}

bool TestViewerReading::waitForPagedPage(int page) { return ViewerFixtures::waitForPagedPage(m_viewer, page); }

// The strip is the view's widget and its current page is decoded.
bool TestViewerReading::waitForStrip()
{
    return QTest::qWaitFor(
        [&] {
            const int page = m_viewer->continuousPageIndex();
            const QImage *image = m_viewer->continuousPageProvider()->image(std::max(0, page));
            return m_viewer->widget() == m_viewer->continuousPageWidget() && page >= 0 && image && !image->isNull();
        },
        10000);
}

void TestViewerReading::zoomedStripPansSideways_data()
{
    QTest::addColumn<QString>("how");
    QTest::addRow("horizontal wheel") << "wheel";
    QTest::addRow("shift and wheel") << "shift";
    QTest::addRow("drag") << "drag";
}

// Above 100 % the strip is wider than the view: a bar appears, and the page's right edge is reachable.
void TestViewerReading::zoomedStripPansSideways()
{
    QFETCH(QString, how);
    m_viewer->setContinuousScroll(true);
    m_viewer->open(m_striped, 0);
    QVERIFY(waitForStrip());
    m_viewer->updateZoomRatio(200);
    QScrollBar *h = m_viewer->horizontalScrollBar();
    QScrollBar *v = m_viewer->verticalScrollBar();
    QTRY_VERIFY(h->isVisible() && h->maximum() > 0);
    QCOMPARE(h->value(), 0);
    // The strip's pages are twice as wide as the view, whatever its bars leave of it.
    QTRY_COMPARE(h->maximum(), m_viewer->continuousPageWidget()->width() - m_viewer->viewport()->width());
    QCOMPARE(m_viewer->continuousPageWidget()->width(), 2 * m_viewer->viewport()->width());

    const int vertical = v->value();
    QWidget *strip = m_viewer->continuousPageWidget();
    const QPointF middle(m_viewer->viewport()->width() / 2.0, m_viewer->viewport()->height() / 2.0);
    if (how == QLatin1String("wheel") || how == QLatin1String("shift")) {
        const bool shift = how == QLatin1String("shift");
        const QPoint angle = shift ? QPoint(0, -120) : QPoint(-120, 0);
        // To the viewport, where the window system's wheel events over the strip end up.
        QWheelEvent wheel(middle, strip->mapToGlobal(middle), QPoint(), angle, Qt::NoButton,
                          shift ? Qt::ShiftModifier : Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_viewer->viewport(), &wheel);
    } else {
        const QPointF from = middle + QPointF(100, 0);
        const QPointF to = middle - QPointF(60, 0);
        QMouseEvent press(QEvent::MouseButtonPress, from, strip->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(strip, &press);
        QMouseEvent move(QEvent::MouseMove, to, strip->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(strip, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, to, strip->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(strip, &release);
    }
    QTRY_VERIFY(h->value() > 0);
    QCOMPARE(v->value(), vertical);

    // At the bar's end the page's red right edge is on screen, and the left of the page is not.
    h->setValue(h->maximum());
    const int y = m_viewer->viewport()->height() / 4;
    QTRY_VERIFY(near(grabViewport().pixel(m_viewer->viewport()->width() - 3, y), kStripe));
    QVERIFY(near(grabViewport().pixel(2, y), colourOf(0)));
}

void TestViewerReading::narrowStripIsCentred()
{
    m_viewer->setContinuousScroll(true);
    m_viewer->open(m_striped, 0);
    QVERIFY(waitForStrip());
    m_viewer->updateZoomRatio(50);
    ContinuousPageWidget *strip = m_viewer->continuousPageWidget();
    QTRY_VERIFY(std::abs(strip->pageRect(0).width() - m_viewer->viewport()->width() / 2) <= 1);
    const QRect page = strip->pageRect(0);
    QVERIFY(!m_viewer->horizontalScrollBar()->isVisible());
    const int margin = m_viewer->continuousPageWidget()->width() - page.width();
    QVERIFY(std::abs(page.left() - margin / 2) <= 1);
    // On screen: background left of the page, the page's colour just inside its left edge.
    const int y = page.top() + page.height() / 2 - m_viewer->verticalScrollBar()->value();
    QTRY_VERIFY(near(grabViewport().pixel(page.left() + 3, y), colourOf(0)));
    QVERIFY(!near(grabViewport().pixel(page.left() - 3, y), colourOf(0)));
}

// Opening in continuous mode makes the page available once it is drawn, without any scroll.
void TestViewerReading::continuousModeReportsThePageShown()
{
    m_viewer->setContinuousScroll(true);
    QSignalSpy available(m_viewer, &Viewer::pageAvailable);
    m_viewer->open(m_twenty, 3);
    QVERIFY(waitForStrip());
    QCOMPARE(m_viewer->continuousPageIndex(), 3);
    QTRY_VERIFY(!available.isEmpty() && available.last().at(0).toBool());
}

// Scrolled more than the pipeline's ring away, a key turn catches the pipeline up; the glass stays.
void TestViewerReading::glassSurvivesAKeyTurnAfterAScroll()
{
    m_viewer->setContinuousScroll(true);
    m_viewer->open(m_twenty, 0);
    QVERIFY(waitForStrip());
    m_viewer->showMagnifyingGlass();
    QVERIFY(m_viewer->magnifyingGlassIsVisible());
    ContinuousViewModel *model = m_viewer->continuousViewModel();
    QTRY_VERIFY(m_viewer->verticalScrollBar()->maximum() > model->layout().pageTops[10]);
    m_viewer->verticalScrollBar()->setValue(model->layout().pageTops[10]);
    QCOMPARE(m_viewer->continuousPageIndex(), 10);
    QSignalSpy available(m_viewer, &Viewer::pageAvailable);
    m_viewer->next();
    QTRY_COMPARE(m_viewer->continuousPageIndex(), 11);
    QVERIFY(waitForStrip());
    QTRY_VERIFY(!available.isEmpty() && available.last().at(0).toBool());
    QVERIFY(m_viewer->magnifyingGlassIsVisible());
    QVERIFY(m_viewer->magnifyingGlassWidget()->isVisible());
}

// A failed open leaves the go-to flow and dialog holding the old comic's numbers: nothing goes.
void TestViewerReading::goToWithoutAComicIsRefused()
{
    m_viewer->open(m_twenty, 0);
    QVERIFY(waitForPagedPage(0));
    QSignalSpy reset(m_viewer, &Viewer::reset);
    m_viewer->open(m_dir.filePath(QStringLiteral("gone.cbz")), 0);
    QTRY_COMPARE(reset.size(), 1);
    QCOMPARE(m_told, QStringList{QStringLiteral("Not found")});

    // The flow's page field no longer takes a page of the old range.
    QSignalSpy flowAsks(m_viewer->goToFlowWidget(), &GoToFlowWidget::goToPage);
    QLineEdit *flowEdit = m_viewer->goToFlowWidget()->findChild<QLineEdit *>();
    QVERIFY(flowEdit);
    flowEdit->setText(QStringLiteral("5"));
    QMetaObject::invokeMethod(flowEdit, "returnPressed");
    QCOMPARE(flowAsks.size(), 0);
    QSignalSpy dialogAsks(m_viewer->goToDialogWidget(), &GoToDialog::goToPage);
    QLineEdit *dialogEdit = m_viewer->goToDialogWidget()->findChild<QLineEdit *>();
    QVERIFY(dialogEdit);
    dialogEdit->setText(QStringLiteral("5"));
    QMetaObject::invokeMethod(dialogEdit, "returnPressed");
    QCOMPARE(dialogAsks.size(), 0);

    // A request that still gets through is refused; the view keeps its message.
    m_viewer->goTo(4);
    m_viewer->goToLastPage();
    QCOMPARE(m_viewer->widget(), static_cast<QWidget *>(m_viewer->messageLabelWidget()));
    QCOMPARE(m_viewer->messageLabelWidget()->text(), QStringLiteral("Press 'O' to open comic."));
    QVERIFY(!m_viewer->pageRender()->comic());
}

// However early the request comes, the comic's index and the pipeline's stay one valid page.
void TestViewerReading::goToWhileLoadingKeepsTheIndexValid()
{
    m_viewer->open(m_twenty, 0);
    m_viewer->goTo(3);
    QTRY_VERIFY(m_viewer->pageRender()->hasLoadedComic());
    QTRY_VERIFY(m_viewer->currentPagePixmap() && !m_viewer->currentPagePixmap()->isNull());
    Comic *comic = m_viewer->pageRender()->comic();
    QVERIFY(comic->getIndex() >= 0 && comic->getIndex() < 20);
    QCOMPARE(comic->getIndex(), m_viewer->pageRender()->currentIndex());
    QCOMPARE(pageOf(m_viewer->currentPagePixmap()->toImage()), comic->getIndex());
}

void TestViewerReading::failedPageShowsTheErrorText_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::addRow("paged") << false;
    QTest::addRow("continuous") << true;
}

// A page whose check sum failed is shown as failed with the view's error text, not as loading.
void TestViewerReading::failedPageShowsTheErrorText()
{
    QFETCH(bool, continuous);
    m_viewer->setContinuousScroll(continuous);
    m_viewer->open(m_damaged, 0);
    QTRY_COMPARE(m_told, QStringList{QStringLiteral("CRC Error")});
    const QString failedText = QStringLiteral("Page not available!");
    if (!continuous) {
        QVERIFY(waitForPagedPage(0));
        m_viewer->next();
        QTRY_COMPARE(m_viewer->widget(), static_cast<QWidget *>(m_viewer->messageLabelWidget()));
        QTRY_COMPARE(m_viewer->messageLabelWidget()->text(), failedText);
        // The neighbours still open.
        m_viewer->next();
        QVERIFY(waitForPagedPage(2));
        QCOMPARE(pageOf(m_viewer->currentPagePixmap()->toImage()), 2);
        m_viewer->prev();
        QTRY_COMPARE(m_viewer->messageLabelWidget()->text(), failedText);
        QCOMPARE(m_viewer->widget(), static_cast<QWidget *>(m_viewer->messageLabelWidget()));
        // The text is drawn: the label holds pixels of the text colour, not only background.
        const QImage shot = m_viewer->messageLabelWidget()->grab().toImage();
        const QRgb background = shot.pixel(shot.width() - 1, shot.height() - 1);
        bool drawn = false;
        for (int y = 0; y < std::min(40, shot.height()) && !drawn; ++y)
            for (int x = 0; x < shot.width() && !drawn; ++x)
                drawn = shot.pixel(x, y) != background;
        QVERIFY(drawn);
        return;
    }
    QVERIFY(waitForStrip());
    ContinuousPageWidget *strip = m_viewer->continuousPageWidget();
    QTRY_VERIFY(m_viewer->continuousPageProvider()->isFailed(1));
    QCOMPARE(strip->placeholderText(1), failedText);
    QCOMPARE(strip->placeholderText(3), QStringLiteral("Loading page 4"));
    // On screen the failed page is a placeholder with text, between two drawn pages.
    const QRect rect = strip->pageRect(1);
    m_viewer->verticalScrollBar()->setValue(rect.top());
    QTRY_VERIFY(m_viewer->continuousPageProvider()->image(2));
    const QImage shot = strip->grab(rect).toImage();
    const QRgb placeholder = qRgb(45, 45, 45);
    QCOMPARE(shot.pixel(2, 2) | 0xff000000u, placeholder);
    int text = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            text += (shot.pixel(x, y) | 0xff000000u) != placeholder ? 1 : 0;
    QVERIFY(text > 0);
}

// While the strip is shown, resizing does not scale the hidden paged page; paged mode scales it on return.
void TestViewerReading::resizeInContinuousModeLeavesThePagedPage()
{
    m_viewer->open(makeComic(m_dir.path(), "tall", pages(3, QSize(600, 900))), 0);
    QVERIFY(waitForPagedPage(0));
    QCOMPARE(m_viewer->contentLabel()->size(), QSize(200, 300));
    m_viewer->setContinuousScroll(true);
    QVERIFY(waitForStrip());
    const qint64 shown = m_viewer->contentLabel()->pixmap().cacheKey();
    const int widthBefore = m_viewer->continuousViewModel()->viewportWidth();
    m_viewer->resize(500, 200);
    QTRY_VERIFY(m_viewer->continuousViewModel()->viewportWidth() != widthBefore);
    QCOMPARE(m_viewer->contentLabel()->pixmap().cacheKey(), shown);
    QCOMPARE(m_viewer->contentLabel()->size(), QSize(200, 300));

    m_viewer->setContinuousScroll(false);
    QVERIFY(waitForPagedPage(0));
    QTRY_COMPARE(m_viewer->contentLabel()->size(), QSize(133, 200));
    QVERIFY(m_viewer->contentLabel()->pixmap().cacheKey() != shown);
}

QTEST_MAIN(TestViewerReading)
#include "tst_viewerreading.moc"
