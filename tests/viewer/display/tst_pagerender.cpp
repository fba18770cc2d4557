// A page rendered for the screen: a large JPEG decoded at a DCT scale and scaled there keeps
// the picture of a full-size decode scaled by the same method; other pages stay whole.
#include "comicfixtures.h"
#include "lanczosresampler.h"
#include "pagefixtures.h"
#include "pagerender.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QMutex>
#include <QPainter>
#include <QSemaphore>
#include <QTest>
#include <QThread>
#include <QWaitCondition>

#include <algorithm>
#include <cmath>
#include <memory>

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

// Decodes that only take their turn at the gate: each writes its page down once let in (or
// its page negated when withdrawn) and stays inside until released.
class GateLog
{
public:
    void write(int entry)
    {
        QMutexLocker locker(&m_mutex);
        m_entries.append(entry);
        m_changed.wakeAll();
    }
    // The entries once there are `count` of them, or what there is after ten seconds.
    QList<int> waitFor(qsizetype count)
    {
        QMutexLocker locker(&m_mutex);
        QDeadlineTimer deadline(10000);
        while (m_entries.size() < count && m_changed.wait(&m_mutex, deadline)) { }
        return m_entries;
    }

private:
    QMutex m_mutex;
    QWaitCondition m_changed;
    QList<int> m_entries;
};

class Entrant : public QThread
{
public:
    Entrant(RenderGate &gate, int page, GateLog &log) : m_gate(gate), m_page(page), m_ticket(gate.queue(page)), m_log(log)
    {
    }
    ~Entrant() override
    {
        // Nothing left waiting when a check failed half-way.
        m_gate.withdraw(m_ticket);
        m_release.release();
        wait();
    }
    int page() const { return m_page; }
    qint64 ticket() const { return m_ticket; }
    void release() { m_release.release(); }

protected:
    void run() override
    {
        if (!m_gate.enter(m_ticket)) {
            m_log.write(-m_page);
            return;
        }
        m_log.write(m_page);
        m_release.acquire();
        m_gate.leave(m_page);
    }

private:
    RenderGate &m_gate;
    const int m_page;
    const qint64 m_ticket;
    GateLog &m_log;
    QSemaphore m_release;
};

Q_DECLARE_METATYPE(PageTarget)

class TestPageRender : public QObject
{
    Q_OBJECT
private slots:
    void reducedDecodeKeepsThePicture_data();
    void reducedDecodeKeepsThePicture();
    void pagesShownLargeStayWhole_data();
    void pagesShownLargeStayWhole();
    void gateLetsPagesInByTheReader_data();
    void gateLetsPagesInByTheReader();
    void gateFollowsTheReader();
    void gateReadsOnAheadOfACaughtUpPage();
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

void TestPageRender::gateLetsPagesInByTheReader_data()
{
    QTest::addColumn<int>("focus");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<QList<int>>("letIn");
    QTest::addRow("reading forward") << 10 << true << QList<int>{8, 13, 9, 11, 10, 12}
                                     << QList<int>{10, 11, 12, 13, 9, 8};
    QTest::addRow("reading back") << 10 << false << QList<int>{11, 13, 9, 10, 7} << QList<int>{10, 9, 7, 11, 13};
    QTest::addRow("current page not asked") << 20 << true << QList<int>{18, 22, 21} << QList<int>{21, 22, 18};
}

// With two places, one of them kept for the current page, decodes go in one by one: the
// current page first, then ahead of the reader nearest first, then behind, whatever the
// order they were asked in.
void TestPageRender::gateLetsPagesInByTheReader()
{
    QFETCH(int, focus);
    QFETCH(bool, forward);
    QFETCH(QList<int>, asked);
    QFETCH(QList<int>, letIn);
    RenderGate gate(2);
    gate.setFocus(focus, forward);
    GateLog log;
    std::vector<std::unique_ptr<Entrant>> entrants;
    for (int page : asked)
        entrants.push_back(std::make_unique<Entrant>(gate, page, log));
    for (const auto &entrant : entrants)
        entrant->start();
    for (qsizetype i = 0; i < letIn.size(); ++i) {
        const QList<int> entries = log.waitFor(i + 1);
        QCOMPARE(entries, letIn.first(i + 1));
        for (const auto &entrant : entrants)
            if (entrant->page() == letIn.at(i))
                entrant->release();
    }
}

// The reader moving on while decodes wait: the new current page goes in beside a running
// neighbour, the pages passed wait behind, and a decode given up leaves the queue.
void TestPageRender::gateFollowsTheReader()
{
    RenderGate gate(2);
    gate.setFocus(5, true);
    GateLog log;
    Entrant five(gate, 5, log), six(gate, 6, log), seven(gate, 7, log), thirty(gate, 30, log), eight(gate, 8, log);
    for (Entrant *entrant : {&five, &six, &seven, &thirty, &eight})
        entrant->start();
    QCOMPARE(log.waitFor(1), QList<int>{5});
    gate.setFocus(30, true);
    QCOMPARE(log.waitFor(2), (QList<int>{5, 30}));
    gate.withdraw(eight.ticket());
    QCOMPARE(log.waitFor(3), (QList<int>{5, 30, -8}));
    five.release();
    thirty.release();
    QCOMPARE(log.waitFor(4), (QList<int>{5, 30, -8, 7}));
    seven.release();
    QCOMPARE(log.waitFor(5), (QList<int>{5, 30, -8, 7, 6}));
}

// The reader turning onto a page already being decoded as a neighbour, as a held key does:
// the pages after it still go in beside it.
void TestPageRender::gateReadsOnAheadOfACaughtUpPage()
{
    RenderGate gate(3);
    gate.setFocus(5, true);
    GateLog log;
    Entrant six(gate, 6, log), seven(gate, 7, log), eight(gate, 8, log);
    for (Entrant *entrant : {&six, &seven, &eight})
        entrant->start();
    QList<int> entries = log.waitFor(2);
    std::sort(entries.begin(), entries.end());
    QCOMPARE(entries, (QList<int>{6, 7}));
    gate.setFocus(6, true);
    seven.release();
    QCOMPARE(log.waitFor(3).last(), 8);
}

QTEST_MAIN(TestPageRender)
#include "tst_pagerender.moc"
