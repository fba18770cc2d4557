// Creates a library of N generated cbz comics (20 JPEG pages of about 1600x2400 each), then
// updates it unchanged, and measures the bare work per comic for comparison.
//
//   bench_scanning [N=1000] [--threads T] [--page WxH] [--dir PATH] [--keep]
//   bench_scanning --update-only LIBRARY   (times updates of an existing library, e.g. a kept one)

#include "archive/compressedarchive.h"
#include "initialcomicinfoextractor.h"
#include "librarycreator.h"
#include "zimbrelutils.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThreadPool>

#include <sys/resource.h>

#include <array>
#include <cstdio>

namespace {

// Table-driven CRC-32 in the reflected form that zip headers carry. The register starts with every
// bit set and is inverted at the end, so empty data gives 0.
quint32 crc32(const QByteArray &data)
{
    // Built once, on the first call, and reused for every later byte. Entry i is what eight
    // single-bit steps make of i: 128 is shifted down to 1 in seven steps, and the eighth turns it
    // into 0xEDB88320.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t {};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data)
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Appends the low byte first, whatever the byte order of the machine, because zip fields are
// little-endian: 0x4b50 becomes the bytes 50 4b.
void put16(QByteArray &out, quint16 v)
{
    out.append(char(v & 0xFF)).append(char(v >> 8));
}

// The low half goes first and put16() orders the bytes within each half, so 0x04034b50 is written
// as 50 4b 03 04.
void put32(QByteArray &out, quint32 v)
{
    put16(out, quint16(v & 0xFFFF));
    put16(out, quint16(v >> 16));
}

// The checksum travels with the data so that a page shared by many comics is summed once and not
// again for each archive.
struct ZipEntry {
    QByteArray name;
    QByteArray data;
    quint32 crc;
};

// A stored (uncompressed) zip, as many comic archives are.
bool writeStoredZip(const QString &path, const QList<ZipEntry> &entries)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray central;
    // Bytes written so far, which is also where the next local header starts. The field is 32 bits
    // wide, so an archive has to stay below 4 GiB.
    quint32 offset = 0;
    for (const ZipEntry &entry : entries) {
        QByteArray header;
        // Local header: the order and width of these fields are fixed by the zip format and come
        // to 30 bytes before the name.
        put32(header, 0x04034b50);
        put16(header, 10);
        put16(header, 0);
        put16(header, 0);
        put16(header, 0);
        put16(header, 0x21);
        put32(header, entry.crc);
        // Compressed and uncompressed size, equal because the data is stored as it is.
        put32(header, quint32(entry.data.size()));
        put32(header, quint32(entry.data.size()));
        put16(header, quint16(entry.name.size()));
        put16(header, 0);
        header.append(entry.name);
        file.write(header);
        file.write(entry.data);

        // The same facts again for the central directory, collected in memory because the
        // directory has to follow the last entry's data.
        put32(central, 0x02014b50);
        put16(central, 20);
        put16(central, 10);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0x21);
        put32(central, entry.crc);
        put32(central, quint32(entry.data.size()));
        put32(central, quint32(entry.data.size()));
        put16(central, quint16(entry.name.size()));
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, 0);
        // Where this entry's local header begins; it must be taken before offset is advanced
        // below.
        put32(central, offset);
        central.append(entry.name);
        // For comic 0 the first entry takes 30 + 10 bytes of header and name and 65 of data, so
        // the second starts at 105.
        offset += quint32(header.size() + entry.data.size());
    }
    QByteArray end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    // The count is written twice, for this disk and for the whole archive, which are the same in a
    // single-part zip. Sixteen bits allow 65535 entries.
    put16(end, quint16(entries.size()));
    put16(end, quint16(entries.size()));
    put32(end, quint32(central.size()));
    // After the loop offset is the end of the last entry, which is where the directory is written.
    put32(end, offset);
    put16(end, 0);
    file.write(central);
    file.write(end);
    // Flushing here, and not leaving it to the destructor, lets a failure to write the buffered
    // rest reach the caller.
    return file.flush();
}

// A page with enough detail to weigh what a scanned comic page weighs.
QByteArray makePage(int number, const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    // Steps the hue by 47 degrees a page and wraps at 360: page 1 gets 47, page 8 gets 376 - 360 =
    // 16.
    image.fill(QColor::fromHsv((number * 47) % 360, 60, 240));
    QPainter painter(&image);
    // Seeded from the page number, so a page looks the same in each run of a build and timings
    // stay comparable.
    QRandomGenerator random(quint32(number) * 7919u);
    for (int i = 0; i < 250; ++i) {
        painter.setPen(
            QPen(QColor::fromHsv(random.bounded(360), 180, random.bounded(40, 220)), random.bounded(1, 6)));
        painter.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(255), random.bounded(255)));
        const int x = random.bounded(size.width());
        const int y = random.bounded(size.height());
        // Every third shape, from i = 0 on, is a line; the other two are filled ellipses.
        if (i % 3)
            painter.drawEllipse(x, y, random.bounded(10, 300), random.bounded(10, 300));
        else
            painter.drawLine(x, y, random.bounded(size.width()), random.bounded(size.height()));
    }
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 85);
    return bytes;
}

// The high-water mark of the whole process, which Linux gives in KiB. It never falls, so a figure
// printed late also covers the page generation and the bare work before it.
long peakRssKiB()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs an already configured creator to its end and returns the milliseconds taken. An error
// arrives through failure, which stays untouched on success, so the caller must pass in an empty
// string.
double runJob(LibraryCreator &creator, QString *failure)
{
    // Direct connections run the lambda in the emitting thread. This thread is blocked in wait()
    // and runs no event loop, so a queued call would not arrive before the function returns.
    QObject::connect(
        &creator, &LibraryCreator::failedCreatingDB, &creator,
        [failure](const QString &error) { *failure = error; }, Qt::DirectConnection);
    QObject::connect(
        &creator, &LibraryCreator::failedOpeningDB, &creator,
        [failure](const QString &error) { *failure = error; }, Qt::DirectConnection);
    QElapsedTimer timer;
    timer.start();
    creator.start();
    creator.wait();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must precede the QGuiApplication, which picks its platform plugin on construction. A
    // platform set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    applyImageAllocationLimit();

    int count = 1000;
    int threads = QThread::idealThreadCount();
    QSize pageSize(1600, 2400);
    QString folder;
    bool keep = false;
    QString updateOnly;
    const QStringList args = app.arguments();
    // An option that lacks its value falls through to the last branch, where toInt() makes the
    // count 0 and the usage check below refuses it.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--threads") && i + 1 < args.size())
            threads = args[++i].toInt();
        else if (args[i] == QLatin1String("--page") && i + 1 < args.size()) {
            // A missing or unreadable side becomes 0, as in "1600", which makes the size empty and
            // leads to the usage message.
            const QStringList wh = args[++i].split(QLatin1Char('x'));
            pageSize = QSize(wh.value(0).toInt(), wh.value(1).toInt());
        } else if (args[i] == QLatin1String("--dir") && i + 1 < args.size())
            folder = args[++i];
        else if (args[i] == QLatin1String("--keep"))
            keep = true;
        else if (args[i] == QLatin1String("--update-only") && i + 1 < args.size())
            updateOnly = args[++i];
        else
            count = args[i].toInt();
    }
    // Returns before the checks on count, threads and page size, which this mode doesn't use.
    if (!updateOnly.isEmpty()) {
        QTemporaryDir settingsDir;
        // A settings file of its own keeps the user's settings out of the timing. Declared after
        // its folder, it is destroyed, and so written out, before the folder is removed.
        QSettings settings(settingsDir.path() + QStringLiteral("/ZimbrelLibrary.ini"), QSettings::IniFormat);
        for (int round = 1; round <= 3; ++round) {
            QString failure;
            LibraryCreator creator(&settings);
            creator.updateLibrary(updateOnly, updateOnly + QStringLiteral("/.zimbrellibrary"));
            const double ms = runJob(creator, &failure);
            if (!failure.isEmpty()) {
                std::fprintf(stderr, "update failed: %s\n", qPrintable(failure));
                return 1;
            }
            std::printf("update round %d: %.0f ms\n", round, ms);
        }
        std::printf("peak memory: %ld KiB\n", peakRssKiB());
        return 0;
    }
    if (count < 1 || threads < 1 || pageSize.isEmpty()) {
        std::fprintf(stderr, "usage: bench_scanning [N] [--threads T] [--page WxH] [--dir PATH] [--keep]\n");
        return 2;
    }

    QTemporaryDir temporary(folder.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench-scanning-XXXXXX")
                                             : folder + QStringLiteral("/bench-scanning-XXXXXX"));
    temporary.setAutoRemove(!keep);
    const QString root = temporary.path() + QStringLiteral("/library");
    QDir().mkpath(root);

    // Twenty distinct pages, shared by every comic; a small first entry of its own gives each comic
    // its own hash.
    QElapsedTimer timer;
    timer.start();
    QList<ZipEntry> pages;
    qint64 pageBytes = 0;
    // Drawing and encoding happen once here. The lists made for each comic share these byte arrays
    // implicitly, so appending them copies no picture data.
    for (int p = 1; p <= 20; ++p) {
        const QByteArray data = makePage(p, pageSize);
        pageBytes += data.size();
        pages.append(
            { QStringLiteral("page %1.jpg").arg(p, 2, 10, QLatin1Char('0')).toLatin1(), data, crc32(data) });
    }
    for (int i = 0; i < count; ++i) {
        QList<ZipEntry> entries;
        // Comic 7 gets "7" and 64 dashes. As the first entry it sits at the start of the file,
        // within reach of a hash over the file's head.
        const QByteArray id = QByteArray::number(i) + QByteArray(64, '-');
        entries.append({ "000 id.txt", id, crc32(id) });
        entries.append(pages);
        // A hundred comics to a folder: comic 250 becomes "series 002/issue 00250.cbz". The bare
        // work rebuilds the same path, so both patterns must change together.
        const QString dir = root + QStringLiteral("/series %1").arg(i / 100, 3, 10, QLatin1Char('0'));
        QDir().mkpath(dir);
        if (!writeStoredZip(dir + QStringLiteral("/issue %1.cbz").arg(i, 5, 10, QLatin1Char('0')), entries)) {
            std::fprintf(stderr, "cannot write comic %d\n", i);
            return 1;
        }
    }
    std::printf("generated %d comics of 20 pages %dx%d (%.0f KiB a page on average) in %.1f s\n", count,
        pageSize.width(), pageSize.height(), pageBytes / 20.0 / 1024.0, timer.elapsed() / 1000.0);
    std::printf("cores used for extraction: %d\n", threads);
    std::fflush(stdout);

    QSettings settings(temporary.path() + QStringLiteral("/ZimbrelLibrary.ini"), QSettings::IniFormat);
    const QString metadata = root + QStringLiteral("/.zimbrellibrary");
    QString failure;

    // The bare work of one comic: what no scanner can avoid. Measured on one thread, and on as many
    // threads as the creation uses, each on comics of its own.
    const QString floorCovers = temporary.path() + QStringLiteral("/floor");
    QDir().mkpath(floorCovers);
    auto bareWork = [&](int i) {
        const QString file = root
            + QStringLiteral("/series %1/issue %2.cbz")
                  .arg(i / 100, 3, 10, QLatin1Char('0'))
                  .arg(i, 5, 10, QLatin1Char('0'));
        QFile in(file);
        in.open(QIODevice::ReadOnly);
        // Only the head of the file is read and hashed; the digest is dropped, since just its cost
        // counts.
        const QByteArray head = in.read(comicHashPrefixSize);
        (void)QCryptographicHash::hash(head, QCryptographicHash::Sha1);
        CompressedArchive archive(file);
        // Entry 0 is the id text, so the first page, used as the cover, is entry 1.
        const QByteArray cover = archive.getRawDataAtIndex(1);
        QBuffer buffer;
        buffer.setData(cover);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize full = reader.size();
        // Set before read() so that the JPEG decoder can already reduce the picture while
        // decoding: 1600x2400 becomes 480x720. The std::max() avoids a division by zero.
        reader.setScaledSize(QSize(480, full.height() * 480 / std::max(1, full.width())));
        const QImage image = reader.read();
        (void)saveCover(floorCovers + QStringLiteral("/%1.jpg").arg(i), image);
    };
    const int sample = std::min(count, 200);
    timer.restart();
    for (int i = 0; i < sample; ++i)
        bareWork(i);
    const double floorMsPerComic = double(timer.nsecsElapsed()) / 1e6 / sample;
    QThreadPool floorPool;
    floorPool.setMaxThreadCount(threads);
    // At least 40 comics a thread, so that starting and draining the pool weighs little: 8 threads
    // take 320 of 1000 comics.
    const int parallelSample = std::min(count, std::max(sample, 40 * threads));
    timer.restart();
    // The tasks hold bareWork by reference, so waitForDone() has to return before it goes out of
    // scope. Each index writes a cover file of its own.
    for (int i = 0; i < parallelSample; ++i)
        floorPool.start([&bareWork, i] { bareWork(i); });
    floorPool.waitForDone();
    const double parallelFloorRate = parallelSample / (timer.nsecsElapsed() / 1e9);

    {
        LibraryCreator creator(&settings);
        // The same number of threads as the pool above, without which the two rates could not be
        // compared.
        creator.setExtractionThreadCount(threads);
        creator.createLibrary(root, metadata);
        const double ms = runJob(creator, &failure);
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "creation failed: %s\n", qPrintable(failure));
            return 1;
        }
        // For example, 1000 comics in 12500 ms are 80 a second, or 20 a core on 4 threads. With a
        // floor of 40 ms a comic, 4 cores could do 100, so creation reaches 80%.
        const double rate = count / (ms / 1000.0);
        std::printf("creation: %.0f ms, %.1f comics/s, %.1f comics/s per core\n", ms, rate, rate / threads);
        std::printf(
            "bare work per comic (one thread): %.2f ms = %.1f comics/s; creation reaches %.0f%% of that "
            "floor times %d cores\n",
            floorMsPerComic, 1000.0 / floorMsPerComic, 100.0 * rate / (threads * 1000.0 / floorMsPerComic),
            threads);
        std::printf("bare work on %d threads at once: %.1f comics/s; creation reaches %.0f%% of it\n",
            threads, parallelFloorRate, 100.0 * rate / parallelFloorRate);
        std::printf("peak memory after creation: %ld KiB\n", peakRssKiB());
        std::fflush(stdout);
    }

    // Each round gets a fresh creator, so runJob() connects its handlers once per object. The
    // shared failure string is still empty here, because a failed creation has already returned.
    for (int round = 1; round <= 2; ++round) {
        LibraryCreator creator(&settings);
        creator.updateLibrary(root, metadata);
        const double ms = runJob(creator, &failure);
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "update failed: %s\n", qPrintable(failure));
            return 1;
        }
        std::printf("update of the unchanged library, round %d%s: %.0f ms\n", round,
            round == 1 ? " (with its automatic backup)" : " (backup skipped as recent)", ms);
    }
    std::printf("peak memory: %ld KiB\n", peakRssKiB());
    if (keep)
        std::printf("library kept in %s\n", qPrintable(root));
    return 0;
}
