// Opens a 40-page cbz, cb7 and PDF made for the run and reports the time to
// the first page and the pages per second of the whole extraction, next to
// what `unzip -p` needs for the same cbz entries.
//
//   bench_documents [pages=40] [width=1200] [height=1800]

#include "comic/comic.h"

#include "comicfixtures.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// One row of the report. Unless a run proves it finished, ok stays false, and firstPageMs stays 0
// when no page came.
struct Result {
    double firstPageMs = 0;
    double totalMs = 0;
    int pages = 0;
    bool ok = false;
};

// The two signal handlers fill the result while load() and process() run. They hold references to
// locals of this call and stay connected for as long as the comic lives, so give each call a fresh
// comic and don't run that comic again after the return.
Result measure(Comic *comic, const QString &path)
{
    Result result;
    QElapsedTimer timer;
    bool first = true;
    QObject::connect(comic, qOverload<int>(&Comic::imageLoaded), comic, [&](int) {
        // The page index is ignored: the first page to arrive sets this time, whatever its number.
        if (first) {
            result.firstPageMs = double(timer.nsecsElapsed()) / 1e6;
            first = false;
        }
        ++result.pages;
    });
    QObject::connect(comic, &Comic::imagesLoaded, comic, [&] { result.ok = true; });
    timer.start();
    // The clock covers opening as well as extraction. A load() that returns false skips process(),
    // and without imagesLoaded the row is marked FAILED.
    if (comic->load(path, 0))
        comic->process();
    result.totalMs = double(timer.nsecsElapsed()) / 1e6;
    return result;
}

void print(const char *kind, const Result &r, qint64 bytes)
{
    // For example, 40 pages in 500 ms give 40 * 1000 / 500 = 80 pages/s; a total of 0 prints 0
    // rather than dividing by it.
    std::printf("%-26s %8.1f ms first page %9.1f ms total %8.1f pages/s %s (%lld KiB)\n", kind, r.firstPageMs, r.totalMs,
                r.totalMs > 0 ? r.pages * 1000.0 / r.totalMs : 0.0, r.ok ? "" : "FAILED", qlonglong(bytes / 1024));
}

// A page with scanned-like noise, so that its JPEG is as large as a real page's.
QByteArray noisyPage(int number, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // Seeding with the page number gives a page the same pixels on every run, so runs stay
    // comparable.
    QRandomGenerator random{quint32(number)};
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A checkerboard of 40-pixel squares that flips with the page number: the top left
            // square is light (220) on page 1 and dark (40) on page 2. The noise adds 0 to 29, so
            // v peaks at 249 and fits a colour byte. Blue also adds the page number and has to
            // wrap: 249 + 10 = 259 becomes 3.
            const int base = ((x / 40 + y / 40 + number) % 2) ? 220 : 40;
            const int v = base + int(random.bounded(30));
            line[x] = qRgb(v, v, (v + number) % 256);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

qint64 sizeOf(const QString &path)
{
    return QFile(path).size();
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int pages = argc > 1 ? std::atoi(argv[1]) : 40;
    const int width = argc > 2 ? std::atoi(argv[2]) : 1200;
    const int height = argc > 3 ? std::atoi(argv[3]) : 1800;

    QTemporaryDir dir;
    // Being set is enough, even to an empty value.
    if (qEnvironmentVariableIsSet("ZIMBREL_BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::printf("files kept in %s\n", qPrintable(dir.path()));
    }
    QList<ComicFixtures::Entry> entries;
    // Padding to three digits keeps name order equal to page order up to page 999.
    for (int i = 1; i <= pages; ++i)
        entries.append({QStringLiteral("page_%1.jpg").arg(i, 3, 10, QLatin1Char('0')),
                        noisyPage(i, width, height)});
    const QString cbz = dir.filePath(QStringLiteral("bench.cbz"));
    const QString cb7 = dir.filePath(QStringLiteral("bench.cb7"));
    const QString pdf = dir.filePath(QStringLiteral("bench.pdf"));
    QString error;
    if (!ComicFixtures::makeArchive(cbz, ComicFixtures::Packer::ZipDeflated, entries, &error)
        || !ComicFixtures::makeArchive(cb7, ComicFixtures::Packer::SevenZip, entries, &error)) {
        std::fprintf(stderr, "cannot make the archives: %s\n", qPrintable(error));
        return 1;
    }
    {
        // The block closes the file, and so flushes it, before the PDF is measured. makePdf gets
        // page sizes, not the JPEGs, so the PDF row measures other content than the archive rows.
        QFile file(pdf);
        if (!file.open(QIODevice::WriteOnly) || file.write(ComicFixtures::makePdf(QList<QSizeF>(pages, QSizeF(612, 792)))) < 0)
            return 1;
    }

    std::printf("%d pages of %dx%d JPEG\n", pages, width, height);
    {
        FileComic comic;
        print("cbz (deflated)", measure(&comic, cbz), sizeOf(cbz));
    }
    {
        FileComic comic;
        print("cb7", measure(&comic, cb7), sizeOf(cb7));
    }
    {
        PDFComic comic;
        print("pdf (150 dpi, >=2560 px)", measure(&comic, pdf), sizeOf(pdf));
    }

    // The same cbz entries through unzip -p: once for the first page, once for all.
    Result unzip;
    QElapsedTimer timer;
    timer.start();
    QByteArray out;
    // This time includes starting the process. The exit code is dropped here; the full run below
    // decides ok.
    TestSupport::run(QStringLiteral("unzip"), {QStringLiteral("-p"), cbz, entries.first().name}, {}, &out);
    unzip.firstPageMs = double(timer.nsecsElapsed()) / 1e6;
    QStringList names{QStringLiteral("-p"), cbz};
    for (const auto &entry : entries)
        names.append(entry.name);
    timer.restart();
    unzip.ok = TestSupport::run(QStringLiteral("unzip"), names, {}, &out) == 0;
    unzip.totalMs = double(timer.nsecsElapsed()) / 1e6;
    // Taken from the request, not counted from the output.
    unzip.pages = pages;
    print("unzip -p (same entries)", unzip, sizeOf(cbz));

    Result sevenZip;
    timer.restart();
    // The same pair of measurements for the cb7: one named entry first, then no name, which makes
    // 7z write the whole archive to standard output.
    TestSupport::run(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-so"), cb7, entries.first().name}, {}, &out);
    sevenZip.firstPageMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    sevenZip.ok = TestSupport::run(QStringLiteral("7z"), {QStringLiteral("x"), QStringLiteral("-so"), cb7}, {}, &out) == 0;
    sevenZip.totalMs = double(timer.nsecsElapsed()) / 1e6;
    sevenZip.pages = pages;
    print("7z x -so (same entries)", sevenZip, sizeOf(cb7));
    return 0;
}
