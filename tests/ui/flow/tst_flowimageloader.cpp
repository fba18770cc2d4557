#include "flowimageloader.h"
#include "zimbrelflow3d.h"

#include <QApplication>
#include <QBuffer>
#include <QRandomGenerator>
#include <QTest>

#include <atomic>

namespace {
// With the image update empty, the test alone decides what the loader is asked.
class IdleFlow : public ZimbrelFlow3D
{
public:
    IdleFlow()
        : ZimbrelFlow3D(nullptr, presetClassic)
    {
    }
    void updateImageData() override { }
};

// Decodes a request number into a 1x1 picture of that "colour", sometimes slowly and
// sometimes failing, so a result can be matched with the request it claims to answer.
class NumberLoader : public FlowImageLoader
{
public:
    using FlowImageLoader::FlowImageLoader;
    // The thread has to end here, in the most derived class: after this destructor, a decode still
    // under way would use an object that has lost its override and its counter.
    ~NumberLoader() override
    {
        stop();
        wait();
    }
    // Raised on the worker thread and read on the test's, hence atomic.
    std::atomic_int decodes{0};

protected:
    QImage decode(const QVariant &source, int performance) const override
    {
        const_cast<NumberLoader *>(this)->decodes++;
        // performance serves as a delay in microseconds here.
        if (performance > 0)
            QThread::usleep(performance);
        const int number = source.toInt();
        if (number % 7 == 0)
            return {};
        QImage image(1, 1, QImage::Format_RGB32);
        // The number has the 24 colour bits to itself, so it must stay below 1 << 24; the stress
        // test stays below 1 << 20.
        image.setPixel(0, 0, 0xff000000u | quint32(number));
        return image;
    }
};
} // namespace

class TestFlowImageLoader : public QObject
{
    Q_OBJECT
private slots:
    void answersCarryTheirRequest();
    void resetRequestIsNeverAnswered();
    void stressRequestsResetsAndReads();
    void texturesKeepTheColours_data();
    void texturesKeepTheColours();
};

void TestFlowImageLoader::answersCarryTheirRequest()
{
    // Declared before the loader so that it outlives it, as the loader was given its address.
    IdleFlow flow;
    NumberLoader loader(&flow);
    QVERIFY(!loader.isRunning());
    QCOMPARE(loader.state().index, -1);
    loader.request(3, 3, 0);
    QVERIFY(loader.state().busy); // busy from the request on
    QTRY_VERIFY(!loader.isBusy());
    const FlowImageLoader::State done = loader.state();
    QCOMPARE(done.index, 3);
    QVERIFY(done.answered);
    QCOMPARE(done.result.pixel(0, 0) & 0xffffff, 3u);
    // A failed decode is an answer without an image.
    loader.request(14, 14, 0);
    QTRY_VERIFY(!loader.isBusy());
    QVERIFY(loader.state().answered);
    // 14 is a multiple of 7, which decode turns into a null image.
    QVERIFY(loader.state().result.isNull());
    // The loader's wake-ups reached the flow's timer.
    QTRY_VERIFY(flow.isAnimating());
}

// The reset most likely comes while the decode is still running. Its picture must be thrown away,
// leaving the state as if nothing had been asked.
void TestFlowImageLoader::resetRequestIsNeverAnswered()
{
    IdleFlow flow;
    NumberLoader loader(&flow);
    loader.request(5, 5, 20000); // 20 ms decode
    loader.resetRequest();
    QTRY_VERIFY(!loader.isBusy());
    const FlowImageLoader::State state = loader.state();
    QCOMPARE(state.index, -1);
    QVERIFY(!state.answered);
    QVERIFY(state.result.isNull());
}

// Of ten equally likely operations two are requests, one is a reset and seven read the state, one
// of them after a short sleep. However the threads interleave, an answered state must not pair one
// request's index with another's picture.
void TestFlowImageLoader::stressRequestsResetsAndReads()
{
    IdleFlow flow;
    auto loader = std::make_unique<NumberLoader>(&flow);
    QRandomGenerator random(2024);
    int answered = 0;
    for (int round = 0; round < 20000; ++round) {
        const quint32 op = random.bounded(10);
        if (op == 9)
            QThread::usleep(random.bounded(400)); // give the decoder time now and then
        if (op < 2) {
            const int number = int(random.bounded(1, 1 << 20));
            loader->request(number, number, int(random.bounded(0, 300)));
        } else if (op < 3) {
            loader->resetRequest();
        } else {
            const FlowImageLoader::State state = loader->state();
            if (state.answered) {
                ++answered;
                QVERIFY(state.index >= 0);
                QVERIFY(!state.busy);
                if (!state.result.isNull())
                    QCOMPARE(int(state.result.pixel(0, 0) & 0xffffff), state.index);
                else
                    QCOMPARE(state.index % 7, 0);
            }
        }
        // Lets events queued for this thread be delivered while the worker goes on.
        if (round % 500 == 0)
            QCoreApplication::processEvents();
    }
    QVERIFY(answered > 0);
    QVERIFY(loader->decodes > 100);
    // Gone while (probably) decoding: the thread ends with it.
    loader->request(9, 9, 5000);
    QThread *thread = loader.get();
    bool finished = false;
    // finished is emitted on the worker thread. A direct connection runs the lambda there at once,
    // while a queued one would wait for this thread's event loop. The destructor waits for the
    // thread, so the flag is set before reset() returns.
    connect(thread, &QThread::finished, this, [&] { finished = true; }, Qt::DirectConnection);
    loader.reset();
    QVERIFY(finished);
}

// Pages and covers come in every layout an image file holds; the texture shows the picture's
// own colours whatever the layout, scaled or not.
void TestFlowImageLoader::texturesKeepTheColours_data()
{
    QTest::addColumn<QImage>("source");
    QTest::addColumn<int>("width");
    QTest::addColumn<QColor>("colour");
    const QColor red(255, 0, 0);
    QImage mono(60, 90, QImage::Format_Mono);
    mono.setColorTable({red.rgb(), qRgb(255, 255, 255)});
    mono.fill(0);
    QImage indexed(60, 90, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 255), qRgb(0, 200, 0)});
    // Index 1 is the green; a mix-up of the indexes would show blue.
    indexed.fill(1);
    QImage grey(60, 90, QImage::Format_Grayscale8);
    grey.fill(QColor(90, 90, 90));
    QImage rgb(60, 90, QImage::Format_RGB32);
    rgb.fill(red);
    QImage alpha(60, 90, QImage::Format_ARGB32);
    alpha.fill(QColor(0, 0, 255, 255));
    // Read back from a PNG file as a reader gets it: a one-colour page is a 1-bit palette image.
    const auto throughPng = [](const QImage &image) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return QImage::fromData(png, "PNG");
    };
    // 0 keeps the source's size, 20 shrinks the 60-pixel width and 196 enlarges it.
    for (const int width : {0, 20, 196}) {
        QTest::addRow("1-bit palette, width %d", width) << throughPng(mono) << width << red;
        QTest::addRow("8-bit palette, width %d", width) << throughPng(indexed) << width << QColor(0, 200, 0);
        QTest::addRow("greyscale, width %d", width) << throughPng(grey) << width << QColor(90, 90, 90);
        QTest::addRow("RGB, width %d", width) << rgb << width << red;
        QTest::addRow("with alpha, width %d", width) << alpha << width << QColor(0, 0, 255);
    }
}

// Looks at two opposite corners and the middle. Two steps of tolerance per channel leave room for
// rounding in conversion and scaling.
void TestFlowImageLoader::texturesKeepTheColours()
{
    QFETCH(QImage, source);
    QFETCH(int, width);
    QFETCH(QColor, colour);
    QVERIFY(!source.isNull());
    const QImage texture = FlowImageLoader::toTextureImage(source, width);
    QCOMPARE(texture.format(), QImage::Format_RGBA8888);
    QCOMPARE(texture.width(), width > 0 ? width : source.width());
    for (const QPoint at : {QPoint(0, 0), QPoint(texture.width() / 2, texture.height() / 2),
                            QPoint(texture.width() - 1, texture.height() - 1)}) {
        const QColor pixel = texture.pixelColor(at);
        QVERIFY2(qAbs(pixel.red() - colour.red()) <= 2 && qAbs(pixel.green() - colour.green()) <= 2
                     && qAbs(pixel.blue() - colour.blue()) <= 2,
                 qPrintable(QStringLiteral("%1 at %2,%3").arg(pixel.name()).arg(at.x()).arg(at.y())));
    }
}

QTEST_MAIN(TestFlowImageLoader)
#include "tst_flowimageloader.moc"
