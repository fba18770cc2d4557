// Run by hand: CPU time to build a cover-flow frame (animation step, culling, draw list,
// packed buffers) by row length, and frames per second of a real flow animating under
// the GL of the display (Mesa's software GL under Xvfb). Without a display it runs itself
// again under xvfb-run.
#include "flowdrawlist.h"
#include "zimbrelflow3d.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

class PlaceholderFlow : public ZimbrelFlow3D
{
public:
    PlaceholderFlow()
        : ZimbrelFlow3D(nullptr, presetClassic)
    {
    }
    void updateImageData() override { }
};

void benchDrawList(int count)
{
    FlowScene scene(presetClassic);
    scene.placeholderTexture = 1;
    scene.appendPlaceholders(count);
    scene.setCenterIndexWithoutAnimation(count / 2);
    scene.marks = QList<int>(count, 1);
    scene.loaded = QList<bool>(count, true);
    FlowFrameParams params;
    params.pixelSize = {1280, 400};
    params.readRibbon = 2;
    params.readingRibbon = 3;
    FlowDrawList list;

    constexpr int frames = 300;
    QElapsedTimer timer;
    size_t draws = 0;
    qint64 bytes = 0;
    timer.start();
    for (int f = 0; f < frames; ++f) {
        // Keep the row moving: every 20 frames the centre steps on.
        if (f % 20 == 0)
            scene.showNext();
        scene.updatePositions();
        list.build(scene, params);
        bytes += list.packInstances().size() + list.packUniforms(256).size();
        draws += list.items().size();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6 / frames;
    std::printf("draw list, %6d slides   %8.3f ms/frame  (%zu draws/frame, %lld bytes/frame)\n", count, ms, draws / frames,
                static_cast<long long>(bytes / frames));
}

void benchFps(int count, bool capped)
{
    PlaceholderFlow flow;
    flow.resize(1280, 400);
    flow.populate(count);
    flow.show();
    QElapsedTimer wait;
    wait.start();
    while (flow.slideCount() != count && wait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    flow.setCenterIndexWithoutAnimation(count / 2);

    int frames = 0;
    QObject::connect(&flow, &ZimbrelFlow3D::frameSwapped, &flow, [&] {
        ++frames;
        if (!capped)
            flow.render();
    });
    // A user holding an arrow key: a move every 100 ms keeps the whole row in motion.
    bool forward = true;
    QTimer mover;
    QObject::connect(&mover, &QTimer::timeout, &flow, [&] {
        if (flow.centerIndex() >= count - 1)
            forward = false;
        if (flow.centerIndex() <= 0)
            forward = true;
        forward ? flow.showNext() : flow.showPrevious();
        flow.render();
    });
    mover.start(100);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 3000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double fps = frames * 1000.0 / double(timer.elapsed());
    std::printf("animating 1280x400, %6d slides, %s  %6.1f frames/s\n", count, capped ? "own 16 ms timer " : "as fast as drawn", fps);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        && !qEnvironmentVariableIsSet("ZIMBREL_BENCH_NESTED")) {
        qputenv("ZIMBREL_BENCH_NESTED", "1");
        QStringList args{QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24"), QString::fromLocal8Bit(argv[0])};
        for (int i = 1; i < argc; ++i)
            args << QString::fromLocal8Bit(argv[i]);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral("xvfb-run"), args);
        if (!child.waitForStarted()) {
            std::printf("no display and no xvfb-run: run this under an X server\n");
            return 1;
        }
        child.waitForFinished(-1);
        return child.exitCode();
    }

    QApplication app(argc, argv);
    for (int count : {100, 1000, 10000})
        benchDrawList(count);
    for (int count : {100, 1000, 10000}) {
        benchFps(count, true);
        benchFps(count, false);
    }
    return 0;
}
