// A page rendered for the screen: a large JPEG decoded at a DCT scale and scaled there keeps
// the picture of a full-size decode scaled by the same method; other pages stay whole.
#include "comicfixtures.h"
#include "lanczosresampler.h"
#include "pagefixtures.h"
#include "pagerender.h"

#include <QBuffer>
#include <QPainter>
#include <QTest>

#include <cmath>

namespace {

// Peak signal-to-noise ratio over the three colour channels, in dB.
double psnr(const QImage &a, const QImage &b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return 0.0;
    double sum = 0.0;
    for (int row = 0; row < x.height(); ++row) {
        const auto *p = reinterpret_cast<const QRgb *>(x.constScanLine(row));
        const auto *q = reinterpret_cast<const QRgb *>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col) {
            const double dr = qRed(p[col]) - qRed(q[col]);
            const double dg = qGreen(p[col]) - qGreen(q[col]);
            const double db = qBlue(p[col]) - qBlue(q[col]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * x.width() * x.height());
    return mse <= 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

PageTarget screen(QSize view, int fitMode = 4, int method = 2)
{
    PageTarget target;
    target.valid = true;
    target.view = view;
    target.fitMode = fitMode;
    target.scalingMethod = method;
    return target;
}

}

Q_DECLARE_METATYPE(PageTarget)

class TestPageRender : public QObject
{
    Q_OBJECT
private slots:
    void reducedDecodeKeepsThePicture_data();
    void reducedDecodeKeepsThePicture();
    void pagesShownLargeStayWhole_data();
    void pagesShownLargeStayWhole();
};

void TestPageRender::reducedDecodeKeepsThePicture_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<int>("rotation");
    QTest::addColumn<QSize>("shown");
    QTest::addColumn<QSize>("natural");
    const QSize scan(1800, 2700);
    // The benchmark's pages at the benchmark's window: 1800 x 2700 fitted into 1920 x 1080.
    for (int seed : {0, 3, 7})
        QTest::addRow("drawn page %d at 1920 x 1080", seed)
            << ComicFixtures::drawnPage(seed, scan) << QSize(1920, 1080) << 0 << QSize(720, 1080) << scan;
    QTest::addRow("quarter-size window") << ComicFixtures::drawnPage(1, scan) << QSize(640, 400) << 0
                                         << QSize(266, 400) << scan;
    QTest::addRow("rotated a quarter") << ComicFixtures::drawnPage(2, scan) << QSize(960, 540) << 90
                                       << QSize(810, 540) << QSize(2700, 1800);
}

void TestPageRender::reducedDecodeKeepsThePicture()
{
    QFETCH(QByteArray, page);
    QFETCH(QSize, view);
    QFETCH(int, rotation);
    QFETCH(QSize, shown);
    QFETCH(QSize, natural);
    const QImage rendered = PageRender::renderPage(page, rotation, 0, 100, 100, screen(view));
    QCOMPARE(rendered.size(), shown);
    QCOMPARE(PageRender::naturalSizeOf(rendered), natural);

    // Today's picture: the whole page decoded, turned, then scaled by the same resampler.
    QImage whole = QImage::fromData(page);
    if (rotation != 0)
        whole = whole.transformed(QTransform().rotate(rotation), Qt::SmoothTransformation);
    const QImage reference = scaleImageLanczos(whole, shown.width(), shown.height());
    const double db = psnr(rendered, reference);
    QVERIFY2(db >= 40.0, qPrintable(QStringLiteral("%1 dB").arg(db, 0, 'f', 1)));
}

void TestPageRender::pagesShownLargeStayWhole_data()
{
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<PageTarget>("target");
    const QByteArray scan = ComicFixtures::scanLikePage(4, QSize(1800, 2700));
    // Fitted to the width of a wide window: more than half the page's size.
    QTest::addRow("shown at more than half") << scan << screen(QSize(1920, 1080), 1);
    QTest::addRow("no target") << scan << PageTarget();
    QTest::addRow("no scaling method") << scan << screen(QSize(1920, 1080), 4, 3);
    QTest::addRow("a PNG page") << PageFixtures::pagePng(3, QSize(1800, 2700)) << screen(QSize(1920, 1080));
}

void TestPageRender::pagesShownLargeStayWhole()
{
    QFETCH(QByteArray, page);
    QFETCH(PageTarget, target);
    const QImage rendered = PageRender::renderPage(page, 0, 0, 100, 100, target);
    QCOMPARE(rendered.size(), QSize(1800, 2700));
    QVERIFY(rendered == QImage::fromData(page));
}

QTEST_MAIN(TestPageRender)
#include "tst_pagerender.moc"
