#include "continuouspageprovider.h"
#include "continuouspagewidget.h"
#include "continuousviewmodel.h"
#include "lanczosresampler.h"
#include "pagefixtures.h"
#include "render.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace PageFixtures;

namespace {

// Portrait pages in their colour with their number written large, as a reader sees them.
QList<ComicFixtures::Entry> numberedPages(int count)
{
    QList<ComicFixtures::Entry> entries;
    for (int i = 0; i < count; ++i) {
        QImage image(300, 450, QImage::Format_RGB32);
        image.fill(colourOf(i));
        QPainter painter(&image);
        painter.setPen(Qt::black);
        QFont font = painter.font();
        font.setPixelSize(120);
        painter.setFont(font);
        // The number stays within the top 160 of 450 rows, which leaves flat colour below for
        // sampling. colourOf() is given indexes from 0, while the printed number starts at 1.
        painter.drawText(QRect(0, 0, 300, 160), Qt::AlignCenter, QString::number(i + 1));
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // Padded to three digits so that sorting by name keeps the page order: page_10 would sort
        // before page_2, but page_010 comes after page_002.
        entries.append({QStringLiteral("page_%1.png").arg(i + 1, 3, 10, QLatin1Char('0')), bytes});
    }
    return entries;
}

// Stands in for the paged view: shows what Render composes for the current page,
// fitted to the window with the Lanczos resampler, on a dark background.
class PageHost : public QWidget
{
public:
    explicit PageHost(Render *render) : m_render(render) { }

    // Takes ownership of the pixmap it gets and frees it on return. A 300 x 450 page in an 800 x
    // 600 window is fitted to 400 x 600, a 600 x 450 pair to 800 x 600. It has to be called again
    // after a page or size change, since painting only reuses m_image.
    void showCurrent()
    {
        std::unique_ptr<QPixmap> pixmap;
        if (m_render->isDoublePageMode() && m_render->currentPageIsDoublePage())
            pixmap.reset(m_render->isMangaOrder() ? m_render->getCurrentDoubleMangaPage()
                                                  : m_render->getCurrentDoublePage());
        else
            pixmap.reset(m_render->getCurrentPage());
        const QSize fitted = pixmap->size().scaled(size(), Qt::KeepAspectRatio);
        m_image = scaleImageLanczos(pixmap->toImage(), fitted.width(), fitted.height());
        update();
    }
    QRect imageRect() const
    {
        QRect r(QPoint(0, 0), m_image.size());
        r.moveCenter(rect().center());
        return r;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(30, 30, 30));
        painter.drawImage(imageRect(), m_image);
    }

private:
    Render *m_render;
    QImage m_image;
};

// Does nothing unless the variable is set. A failing QVERIFY here marks the test as failed but
// returns only from this function, so the caller goes on.
void saveShot(const QImage &shot, const QString &name)
{
    const QString dir = qEnvironmentVariable("ZIMBREL_SCREENSHOT_DIR");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QVERIFY(shot.save(QDir(dir).filePath(name + ".png")));
}

bool near(QRgb a, QRgb b) { return std::abs(qRed(a) - qRed(b)) <= 3 && std::abs(qGreen(a) - qGreen(b)) <= 3 && std::abs(qBlue(a) - qBlue(b)) <= 3; }

}

class TestPageDisplay : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void paged_data();
    void paged();
    void continuous();

private:
    // Holds the comic for the life of the test object and deletes it afterwards.
    QTemporaryDir m_dir;
    QString m_comic;
};

void TestPageDisplay::initTestCase()
{
    QCoreApplication::setOrganizationName("Zimbrel");
    QCoreApplication::setApplicationName("Zimbrel");
    m_comic = makeComic(m_dir.path(), "numbers", numberedPages(12));
    QVERIFY(!m_comic.isEmpty());
}

void TestPageDisplay::paged_data()
{
    QTest::addColumn<bool>("doublePage");
    QTest::addColumn<bool>("manga");
    QTest::addColumn<int>("leftPage");
    QTest::addColumn<int>("rightPage"); // -1: a single page
    QTest::addRow("single") << false << false << 2 << -1;
    QTest::addRow("double") << true << false << 2 << 3;
    QTest::addRow("right to left double") << true << true << 3 << 2;
}

void TestPageDisplay::paged()
{
    QFETCH(bool, doublePage);
    QFETCH(bool, manga);
    QFETCH(int, leftPage);
    QFETCH(int, rightPage);
    Render render;
    QSignalSpy loaded(&render, qOverload<int>(&Render::imageLoaded));
    render.load(m_comic, 0);
    QTRY_COMPARE(loaded.size(), 12);
    if (doublePage)
        render.doublePageSwitch();
    render.setManga(manga);
    // Created after the mode switches, so only signals from goTo() onwards are counted. Page 3 is
    // awaited too, because it is the other half of the pair.
    QSignalSpy ready(&render, &Render::currentPageReady);
    render.goTo(2);
    QTRY_VERIFY(!ready.isEmpty() && render.bufferedImage(3));

    PageHost host(&render);
    host.resize(800, 600);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    host.showCurrent();
    const QImage shot = host.grab().toImage();
    // A '/' in the page information would act as a directory separator in the file name.
    saveShot(shot, QTest::currentDataTag() + QStringLiteral(" page ") + render.getCurrentPagesInformation().replace('/', " of "));

    const QRect r = host.imageRect();
    QCOMPARE(r.height(), 600);
    QCOMPARE(r.width(), rightPage < 0 ? 400 : 800);
    // Below the number, each half shows its page's colour; the background shows beside a single page.
    const int y = r.top() + r.height() * 3 / 4;
    const QRgb left = shot.pixel(r.left() + r.width() / (rightPage < 0 ? 2 : 4), y);
    QVERIFY2(near(left, colourOf(leftPage)), qPrintable(QString::number(left, 16)));
    if (rightPage >= 0)
        QVERIFY(near(shot.pixel(r.left() + r.width() * 3 / 4, y), colourOf(rightPage)));
    else
        QCOMPARE(shot.pixel(50, 300), qRgb(30, 30, 30));
    // The number is written in black on the upper part of each page.
    int ink = 0;
    // Row 80 of 450 is the middle of the number's box. The background grey of 30 would also count
    // as ink, so the scan must stay inside the image.
    for (int x = r.left(); x < r.right(); ++x)
        ink += qGray(shot.pixel(x, r.top() + r.height() * 80 / 450)) < 40;
    QVERIFY(ink > 10);
}

void TestPageDisplay::continuous()
{
    // Declared before the scroll area so that they outlive it: area owns strip, which is given
    // plain pointers to these three objects.
    Render render;
    ContinuousPageProvider provider;
    ContinuousViewModel model;
    provider.setRender(&render);
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setFrameShape(QFrame::NoFrame);
    QPalette dark = area.palette();
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    area.viewport()->setPalette(dark);
    area.viewport()->setAutoFillBackground(true);
    auto *strip = new ContinuousPageWidget;
    strip->setRender(&render);
    strip->setProvider(&provider);
    strip->setViewModel(&model);
    area.setWidget(strip);
    QObject::connect(&provider, &ContinuousPageProvider::pageReady, strip, &ContinuousPageWidget::onPageAvailable);
    QObject::connect(&provider, &ContinuousPageProvider::pageReady, &model,
                     [&](int page) { model.setNaturalSize(page, provider.image(page)->size()); });
    QObject::connect(area.verticalScrollBar(), &QScrollBar::valueChanged, &model, &ContinuousViewModel::setScrollY);
    // The scroll bar and the model update each other, and the comparison ends the exchange once
    // they agree. The height is set first because the scroll bar's range follows it, and a value
    // past the range would be clamped.
    QObject::connect(&model, &ContinuousViewModel::stateChanged, strip, [&] {
        strip->setFixedHeight(model.layout().contentHeight);
        if (area.verticalScrollBar()->value() != model.scrollY())
            area.verticalScrollBar()->setValue(model.scrollY());
    });

    area.resize(400, 700);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // Nothing here forwards resizes to the model, so it gets the viewport size by hand once the
    // window is shown. With no frame and no scroll bars that is the full area.
    model.setViewportSize(area.viewport()->width(), area.viewport()->height());
    model.setZoomPercent(50);
    QSignalSpy loaded(&render, qOverload<int>(&Render::imageLoaded));
    render.load(m_comic, 0);
    model.setPageCount(12);
    provider.setPageCount(12);
    QTRY_COMPARE(loaded.size(), 12);
    model.scrollToPage(2);
    strip->update();
    // Pages on screen are decoded, then drawn from their scaled copies.
    QTRY_VERIFY(provider.image(2) && provider.image(3) && provider.image(4));
    strip->update();
    QTRY_VERIFY(strip->cachedPageCount() >= 3);
    const QImage shot = area.grab().toImage();
    saveShot(shot, "continuous from page 3");

    const int scroll = model.scrollY();
    QCOMPARE(area.verticalScrollBar()->value(), scroll);
    for (int page = 2; page <= 4; ++page) {
        const QRect r = strip->pageRect(page).translated(0, -scroll);
        const QPoint below(r.center().x(), r.top() + r.height() * 3 / 4);
        // At 200 x 300 per page, two pages fit whole into 700 rows and the third is cut off, so
        // its sample point can lie outside the shot.
        if (!area.viewport()->rect().contains(below))
            continue;
        QVERIFY2(near(shot.pixel(below), colourOf(page)), qPrintable(QString::number(page)));
    }
    // Pages are 50 % of the strip width, centred, with the background beside them.
    const QRect page2 = strip->pageRect(2);
    QCOMPARE(page2.width(), area.viewport()->width() / 2);
    QCOMPARE(shot.pixel(10, 100), qRgb(30, 30, 30));
}

// Widgets, pixmaps and fonts need a full QApplication, so the variant without a GUI would not do.
QTEST_MAIN(TestPageDisplay)
#include "tst_pagedisplay.moc"
