// Run by hand: the viewer's Lanczos resampler beside ImageMagick and libvips on the
// same picture and thread counts, the time to show the next page (in the ring and
// not), the time from opening a 100-page comic to its first page, and peak memory
// while paging through 500 pages.
#include "comicfixtures.h"
#include "lanczosresampler.h"
#include "render.h"
#include "testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPixmap>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

// A wait that ran out makes the figure after it meaningless: say so beside it.
template <typename Predicate>
void waitUpTo10s(Predicate predicate, const char *what)
{
    if (!QTest::qWaitFor(predicate, 10000))
        std::fprintf(stderr, "timed out waiting for %s: the next figure is not a measurement\n", what);
}

// The generator has a fixed seed, so each run scales the same pixels. Dark blocks of 40 x 55 give
// hard edges, over slow ramps and a little noise in red. Red needs its clamp: at the right edge it
// can reach 200 + 49 + 15 = 264.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QRandomGenerator random(3);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int ink = ((x / 40 + y / 55) % 7 == 0) ? 0 : 200;
            line[x] = qRgb(std::clamp(ink + (x * 50) / width + int(random.bounded(16)), 0, 255),
                           std::clamp(ink + (y * 40) / height, 0, 255), (x ^ y) & 0xff);
        }
    }
    return image;
}

// Shortest of `runs` timings, in milliseconds. The minimum is taken because other load on the
// machine can only lengthen a run. `work` is called once per run, so it has to be repeatable.
double bestOf(int runs, const std::function<void()> &work)
{
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    return best;
}

// Our resampler on `threads` bands of destination rows: each band is one call with
// the same scale and an offset moved to its first row, so the result is the same.
void scaleInBands(const QImage &source, QImage &target, int threads)
{
    // `target` has to be an unshared image of four bytes per pixel: bits() would detach a shared
    // one, and here several threads call it.
    const int height = target.height();
    const double sy = double(source.height()) / height;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // Multiplying before dividing makes the bands meet without gap or overlap when the rows
        // don't divide evenly: 10 rows on 4 threads split at 0, 2, 5, 7 and 10.
        const int top = height * t / threads, bottom = height * (t + 1) / threads;
        // The band's limits are copied because they end with this pass of the loop. The rest is
        // held by reference and lives until the joins below.
        workers.emplace_back([&, top, bottom] {
            LanczosOptions options;
            options.sourceStride = int(source.bytesPerLine());
            options.destinationStride = int(target.bytesPerLine());
            options.kernelSize = 4.0;
            options.verticalScale = -sy; // as given, no centring added
            // The centre of target row d lies at d * sy + (sy - 1) / 2 in source rows, and a band
            // counts d from its own top. Going from 3000 to 1500 rows, sy is 2, so the band
            // starting at row 375 gets 0.5 + 750 = 750.5.
            options.verticalOffset = (sy - 1.0) / 2.0 + top * sy;
            // Each band is given the whole source, since the kernel at a band's edge reaches rows
            // that belong to its neighbours. Only the destination is split, so no two threads
            // write the same row.
            LanczosResampler::resample(source.constBits(), source.width(), source.height(),
                                       target.bits() + qsizetype(top) * target.bytesPerLine(), target.width(),
                                       bottom - top, 4, &options);
        });
    }
    for (std::thread &w : workers)
        w.join();
}

// Best of three whole runs in milliseconds, process start and file access included; the caller
// subtracts those with a second, plain copy run. `variable` names the program's own thread limit,
// and the OpenMP limit is set to the same count.
double runProgram(const QString &program, const QStringList &arguments, const QString &variable, int threads)
{
    return bestOf(3, [&] {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(variable, QString::number(threads));
        env.insert("OMP_NUM_THREADS", QString::number(threads));
        process.setProcessEnvironment(env);
        process.start(program, arguments);
        process.waitForFinished(120000);
    });
}

void lanczos(const QString &dir)
{
    const QImage source = picture(2000, 3000);
    const QString raw = dir + "/in.rgba";
    {
        // RGBA8888 has its bytes in the order R, G, B, A on any machine, as the raw readers
        // expect, while ARGB32 follows the byte order of the processor. Lines of 2000 * 4 bytes
        // need no padding, so the buffer can be written in one piece.
        QImage rgba = source.convertToFormat(QImage::Format_RGBA8888);
        // The file closes at the end of this block, which flushes it before another program reads
        // it.
        QFile file(raw);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char *>(rgba.constBits()), rgba.sizeInBytes());
    }
    const bool haveMagick = TestSupport::haveProgram("convert");
    const bool haveVips = TestSupport::haveProgram("vips");
    const QString vipsIn = dir + "/in.v";
    // Converted once, outside the timings, so that vips reads its own format in both of its timed
    // runs.
    if (haveVips)
        TestSupport::run("vips", {"rawload", raw, vipsIn, "2000", "3000", "4"});

    std::printf("Lanczos 2000x3000 (a = 4 here and in ImageMagick, libvips has lanczos3); best of runs,\n"
                "the programs' times less their own read and write of the same picture\n");
    std::printf("%-12s %7s %9s %9s %9s %8s %8s\n", "target", "threads", "ours ms", "magick", "vips", "magick/x",
                "vips/x");
    for (const QSize target : {QSize(1000, 1500), QSize(1400, 2100)}) {
        for (int threads : {1, 4}) {
            QImage result(target, QImage::Format_ARGB32);
            const double ours = bestOf(5, [&] { scaleInBands(source, result, threads); });
            double magick = 0, vipsTime = 0;
            if (haveMagick) {
                const QStringList in{"-size", "2000x3000", "-depth", "8", "RGBA:" + raw};
                // The exclamation mark makes ImageMagick take the size exactly as given instead of
                // fitting the picture inside it.
                const QString geometry = QStringLiteral("%1x%2!").arg(target.width()).arg(target.height());
                const double full = runProgram(
                    "convert", in + QStringList{"-filter", "Lanczos", "-define", "filter:lobes=4", "-resize", geometry,
                                                "RGBA:" + dir + "/out.rgba"},
                    "MAGICK_THREAD_LIMIT", threads);
                // The same read and write without the resize. On a quick resize the noise between
                // the two figures could exceed the difference, hence the floor at zero.
                const double copy =
                    runProgram("convert", in + QStringList{"RGBA:" + dir + "/copy.rgba"}, "MAGICK_THREAD_LIMIT", threads);
                magick = std::max(0.0, full - copy);
            }
            if (haveVips) {
                // One factor serves both axes because the targets keep the source's 2:3 shape: 0.5
                // for 1000 x 1500 and 0.7 for 1400 x 2100.
                const QString scale = QString::number(double(target.width()) / 2000.0);
                // A gap of 0 leaves the whole reduction to the Lanczos kernel; otherwise vips may
                // first shrink by averaging blocks, which is less work.
                const double full = runProgram("vips", {"resize", vipsIn, dir + "/out.v", scale, "--kernel", "lanczos3",
                                                        "--gap", "0"},
                                               "VIPS_CONCURRENCY", threads);
                const double copy = runProgram("vips", {"copy", vipsIn, dir + "/copy.v"}, "VIPS_CONCURRENCY", threads);
                vipsTime = std::max(0.0, full - copy);
            }
            // A ratio above 1 means the program took longer than our resampler. A program that
            // isn't installed shows as 0.
            std::printf("%-12s %7d %9.1f %9.1f %9.1f %8.2f %8.2f\n",
                        qPrintable(QStringLiteral("%1x%2").arg(target.width()).arg(target.height())), threads, ours,
                        magick, vipsTime, magick / ours, vipsTime / ours);
        }
    }
}

QString makeComic(const QString &dir, const QString &name, int pages, QSize size, qint64 *bytes = nullptr)
{
    const QList<ComicFixtures::Entry> entries = ComicFixtures::scanLikePages(pages, size);
    // An estimate, the last page's size times the count, so `pages` must be at least 1.
    if (bytes)
        *bytes = qint64(entries.constLast().data.size()) * pages;
    const QString path = dir + "/" + name + ".cbz";
    QString error;
    if (!ComicFixtures::makeArchive(path, ComicFixtures::Packer::ZipStored, entries, &error))
        std::printf("could not make %s: %s\n", qPrintable(path), qPrintable(error));
    return path;
}

// Runs the event loop until `pages` more imageLoaded signals have come, counted from this call.
// Returns false if a minute passes first.
bool waitForAllPages(Render &render, int pages)
{
    QSignalSpy loaded(&render, qOverload<int>(&Render::imageLoaded));
    return QTest::qWaitFor([&] { return loaded.size() >= pages; }, 60000);
}

// From the call to the current page ready, plus what the paged view does with it:
// the pixmap and its Lanczos scaling to a 1000 x 1500 screen area.
void pageTurns(const QString &dir)
{
    const QString path = makeComic(dir, "turns", 60, QSize(1600, 2400));
    Render render;
    render.load(path, 0);
    // With all the bytes in memory, the turns below measure decoding and scaling, not extraction.
    if (!waitForAllPages(render, 60))
        return;
    QSignalSpy ready(&render, &Render::currentPageReady);
    // Times one turn and returns two figures from the same start: until the page is ready, and
    // until it is also scaled, so the second includes the first. The spy is cleared before the
    // turn, or an earlier page's signal would end the wait at once.
    const auto show = [&](const std::function<void()> &turn) {
        ready.clear();
        QElapsedTimer timer;
        timer.start();
        turn();
        waitUpTo10s([&] { return !ready.isEmpty(); }, "a page");
        const double decoded = timer.nsecsElapsed() / 1e6;
        std::unique_ptr<QPixmap> pixmap(render.getCurrentPage());
        const QImage scaled = scaleImageLanczos(pixmap->toImage(), 1000, 1500);
        return std::pair{decoded, timer.nsecsElapsed() / 1e6};
    };
    std::vector<double> inRingReady, inRingShown, outReady, outShown;
    // The starting pages run from 10 to 46, so four neighbours exist on both sides before and
    // after the turn.
    for (int i = 0; i < 10; ++i) {
        // Let the ring fill, then turn to a page in it.
        render.goTo(10 + i * 4);
        // The index is read anew on each check, so the same test serves after the turn as well.
        const auto ringFull = [&] {
            for (int p = render.currentIndex() - 4; p <= render.currentIndex() + 4; ++p)
                if (!render.bufferedImage(p))
                    return false;
            return true;
        };
        render.update(); // the page four ahead waits for an update after arriving
        waitUpTo10s(ringFull, "the ring of pages");
        auto [r, s] = show([&] { render.nextPage(); });
        inRingReady.push_back(r);
        inRingShown.push_back(s);
        waitUpTo10s(ringFull, "the ring of pages");
        // Jumps to whichever end is far away: from page 11 to 55, from 31 to 5. The jump is at
        // least 26 pages, well outside the four kept on each side.
        auto [r2, s2] = show([&] { render.goTo(render.currentIndex() > 30 ? 5 : 55); });
        outReady.push_back(r2);
        outShown.push_back(s2);
    }
    // Sorts its own copy. Of ten values it takes the sixth, the higher of the middle two.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("next page 1600x2400 JPEG   in ring: ready %6.2f ms, shown %6.2f ms   (median of 10)\n",
                median(inRingReady), median(inRingShown));
    std::printf("next page 1600x2400 JPEG not in ring: ready %6.2f ms, shown %6.2f ms\n", median(outReady),
                median(outShown));
    const QByteArray bytes = render.getRawPage(5);
    std::printf("  (decoding one such page alone: %.2f ms)\n", bestOf(5, [&] { QImage::fromData(bytes); }));
}

void openToFirstPage(const QString &dir)
{
    const QString path = makeComic(dir, "hundred", 100, QSize(1600, 2400));
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        // A new Render for each run, so no page is left over from the run before. The spy is
        // connected before load() so that it can't miss the first signal.
        Render render;
        QSignalSpy ready(&render, &Render::currentPageReady);
        QElapsedTimer timer;
        timer.start();
        render.load(path, 0);
        waitUpTo10s([&] { return !ready.isEmpty(); }, "a page");
        times.push_back(timer.nsecsElapsed() / 1e6);
        waitForAllPages(render, 100);
    }
    std::sort(times.begin(), times.end());
    std::printf("open 100-page cbz to first page ready: %6.1f ms (median of 5)\n", times[2]);
}

// The process's highest resident size so far, in kB, or -1 if the line isn't found. It never
// falls, so a difference between two readings shows only growth beyond the earlier peak.
long peakResidentKb()
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    // Files under /proc report a size of zero, so the text is read whole and then split, without
    // relying on the size.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void pagingMemory(const QString &dir)
{
    qint64 rawBytes = 0;
    const QString path = makeComic(dir, "fivehundred", 500, QSize(1200, 1800), &rawBytes);
    // Read after the comic has been made, so the memory used to build it already counts in this
    // figure.
    const long before = peakResidentKb();
    Render render;
    render.load(path, 0);
    if (!waitForAllPages(render, 500))
        return;
    const long loaded = peakResidentKb();
    QSignalSpy ready(&render, &Render::currentPageReady);
    // Waiting for each page makes every one of them decode and become current; requests sent
    // without a pause could skip some.
    for (int page = 1; page < 500; ++page) {
        ready.clear();
        render.nextPage();
        waitUpTo10s([&] { return !ready.isEmpty(); }, "a page");
    }
    const long paged = peakResidentKb();
    // One decoded page is 1200 * 1800 * 4 bytes, about 8.2 MB, and nine are about 74.2 MB: a
    // yardstick for the growth during paging.
    std::printf("paging 500 pages of 1200x1800: peak RSS %ld MB before, %ld MB with the comic's %lld MB of page bytes "
                "loaded, %ld MB after paging (one decoded page %.1f MB, ring of 9 = %.1f MB)\n",
                before / 1024, loaded / 1024, static_cast<long long>(rawBytes >> 20), paged / 1024,
                1200.0 * 1800 * 4 / (1 << 20), 9 * 1200.0 * 1800 * 4 / (1 << 20));
}

}

int main(int argc, char **argv)
{
    // Has to come before the QApplication, which chooses its platform plugin as it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName("ZimbrelBench");
    QCoreApplication::setApplicationName("ZimbrelBench");
    QTemporaryDir dir;
    // Without arguments all four parts run. With some, only those named do, in the order below and
    // not the order given.
    const QStringList only = app.arguments().mid(1);
    const auto wanted = [&](const char *name) { return only.isEmpty() || only.contains(QLatin1String(name)); };
    // Memory first: the peak is the process's high-water mark.
    if (wanted("memory"))
        pagingMemory(dir.path());
    if (wanted("lanczos"))
        lanczos(dir.path());
    if (wanted("turns"))
        pageTurns(dir.path());
    if (wanted("open"))
        openToFirstPage(dir.path());
    return 0;
}
