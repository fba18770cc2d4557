/*
 * Puts a running library server under mixed load and checks every page it answers with status 200
 * against the pages expected from the archives. First the comics are added and both versions of
 * the replaced comic are written to a work folder. The run then collects the expected pages and
 * ids, starts reader threads and a replacing thread, and performs updates on the calling thread
 * until time is up. All threads work on one shared record of expectations, atomic tallies and a
 * list of failures behind a mutex. They end through a common stop flag and are joined before the
 * tallies are copied into the result.
 */
#include "remotereadingload.h"

#include "apitestclient.h"
#include "apitestlibrary.h"
#include "librarycreator.h"
#include "zimbrellibraries.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QRandomGenerator>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <memory>

namespace RemoteReadingLoad {

namespace {

using ComicFixtures::Entry;
using ComicFixtures::Packer;

// Also the random pick that stands for the replaced comic, one past the last small one.
constexpr int kSmallComics = 6;
const QString kLarge = QStringLiteral("/Load/large.cbz");
const QString kSwap = QStringLiteral("/Load/swap.cbz");
// Its first page is larger than a loopback socket's buffers, so a reply of it is still being
// written when its reader leaves.
const QString kHuge = QStringLiteral("/Load/huge.cbz");
const QSize kHugePageSize(2950, 2950); // 26 MB as a PNG of random pixels

QString smallComic(int i)
{
    return QStringLiteral("/Load/small %1.cbz").arg(i + 1);
}

// A 3000x4500 PNG: decoding it costs a 54 MB image, while its file stays small.
QByteArray largePng(int seed)
{
    QImage image(3000, 4500, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 47) % 360, 120, 230));
    QPainter painter(&image);
    QRandomGenerator random { quint32(seed) };
    // The squares are 100 wide, so offsets below 2900 and 4400 keep them inside the 3000x4500
    // image. Colours and places come from the seed alone.
    for (int i = 0; i < 60; ++i)
        painter.fillRect(int(random.bounded(2900)), int(random.bounded(4400)), 100, 100,
                         QColor::fromRgb(random.generate()));
    // The painter must let go of the image before it is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Page seeds run from seed * 10, so comics with neighbouring seeds share no page as long as they
// have at most ten: seed 1 with three pages uses 10 to 12, seed 2 starts at 20. The padded numbers
// keep name order equal to page order.
QList<Entry> smallPages(int count, int seed)
{
    QList<Entry> entries;
    for (int i = 0; i < count; ++i)
        entries.append({ QStringLiteral("page_%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')),
                         ComicFixtures::pageImage(seed * 10 + i) });
    return entries;
}

// Both versions have three pages, so a page index picked for one is valid for the other. The seeds
// differ, so the pages are made from different ones too, and the large version also has its first
// page swapped for a big PNG.
QList<Entry> swapVersion(bool large)
{
    QList<Entry> entries = smallPages(3, large ? 91 : 92);
    if (large)
        entries[0].data = largePng(5);
    return entries;
}

QString swapVersionPath(const QString &workFolder, bool large)
{
    return workFolder + (large ? QStringLiteral("/swap-large.cbz") : QStringLiteral("/swap-small.cbz"));
}

bool replaceFile(const QString &source, const QString &target)
{
    // The copy is made in the target's own folder, because rename only works within one file
    // system.
    const QString temporary = QFileInfo(target).absolutePath() + QStringLiteral("/swap.partial");
    // QFile::copy does not overwrite, so a copy left by an earlier attempt would make this one
    // fail.
    QFile::remove(temporary);
    if (!QFile::copy(source, temporary))
        return false;
    // rename(2) swaps the file in one step: a reader opens either version, never a mix.
    return ::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) == 0;
}

// Runs one update to its end on a library creator thread while the calling thread keeps processing
// events. Returns false when the creator reports that it could not open the database.
bool updateLibrary(const QString &root)
{
    QSettings settings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("libraryConfig"));
    LibraryCreator creator(&settings);
    bool failed = false;
    QObject::connect(&creator, &LibraryCreator::failedOpeningDB, [&](const QString &) { failed = true; });
    QEventLoop loop;
    // The loop lives on the calling thread, so this quit arrives as a queued event. If the creator
    // finishes between the check below and exec, the event is still waiting and ends the loop at
    // once.
    QObject::connect(&creator, &QThread::finished, &loop, &QEventLoop::quit);
    creator.updateLibrary(root, root + QStringLiteral("/.zimbrellibrary"));
    creator.start();
    if (!creator.isFinished())
        loop.exec();
    // Joins the thread before the flag is read and the creator is destroyed.
    creator.wait();
    return !failed;
}

// What the readers share: the expected pages of every comic, the comic ids (the replaced comic's
// may change with an update) and the tallies.
struct Shared {
    quint16 port = 0;
    QByteArray prefix;
    // A comic has one version, except the replaced one, which has two. Filled before the threads
    // start and only read afterwards, so it needs no lock.
    QHash<QString, QList<QList<QByteArray>>> expected; // comic -> versions -> pages
    QHash<QString, qulonglong> ids;
    // Apart from the other ids because the updating thread changes it while readers use it.
    std::atomic<qulonglong> swapId { 0 };
    std::atomic_bool stop { false };
    bool tls = false;
    std::atomic<qint64> opens { 0 }, pages { 0 }, largeOpens { 0 }, stale { 0 };
    QMutex mutex;
    QStringList failures;

    void fail(const QString &what)
    {
        QMutexLocker locker(&mutex);
        // Keeps the first 20 messages, so a fault that repeats on every request does not flood the
        // report.
        if (failures.size() < 20)
            failures.append(what);
    }
    qulonglong idOf(const QString &comic) const { return comic == kSwap ? swapId.load() : ids.value(comic); }
    // Accepts the page if it equals that page in some known version. A reader cannot know which
    // version of the replaced comic it was given. A comic without expectations matches nothing.
    bool matches(const QString &comic, int page, const QByteArray &bytes) const
    {
        for (const QList<QByteArray> &version : expected.value(comic)) {
            if (page < version.size() && version.at(page) == bytes)
                return true;
        }
        return false;
    }
};

// The session travels in the x-request-id header; an open and the page requests that follow must
// carry the same one.
ApiReply request(const Shared &shared, const QByteArray &target, const QByteArray &session)
{
    ApiRequestData data;
    data.target = target;
    data.headers.append({ "x-request-id", session });
    data.tls = shared.tls;
    return ApiTestClient::send(shared.port, data, 30000);
}

// Opens `comic` and reads `wanted` pages of it; any failure ends the visit, the reader opens anew.
void readComic(Shared &shared, const QString &comic, bool remote, const QByteArray &session, const QList<int> &wanted,
               std::atomic<qint64> *pairs)
{
    // The id is read once for the whole visit, so the pages are asked from the comic that was
    // opened even if an update changes the id meanwhile.
    const QByteArray base = shared.prefix + "/comic/" + QByteArray::number(shared.idOf(comic));
    const QByteArray ending = remote ? "/remote" : "";
    const ApiReply opened = request(shared, base + ending, session);
    if (!opened.ok) {
        shared.fail(QStringLiteral("open %1: %2").arg(comic, opened.error));
        return;
    }
    if (opened.status == 404) {
        ++shared.stale; // the replaced comic between an update's removal and its re-adding
        return;
    }
    if (opened.status != 200) {
        shared.fail(QStringLiteral("open %1: status %2").arg(comic).arg(opened.status));
        return;
    }
    ++shared.opens;
    for (int page : wanted) {
        const QByteArray target = base + "/page/" + QByteArray::number(page) + ending;
        // Each page gets its own time limit.
        QDeadlineTimer deadline(30000);
        ApiReply reply;
        do {
            reply = request(shared, target, session);
            // 412 says that the page is not ready yet, so it is asked for again after a short
            // pause until it comes, time runs out or the run stops.
            if (reply.status == 412)
                QThread::msleep(2);
        } while (reply.status == 412 && !deadline.hasExpired() && !shared.stop);
        if (reply.status == 412)
            return; // stopping, or the page never came: the deadline tells below
        if (!reply.ok) {
            shared.fail(QStringLiteral("page %1 of %2: %3").arg(page).arg(comic, reply.error));
            return;
        }
        if (reply.status == 404) {
            ++shared.stale; // evicted, or another comic opened into the slot
            return;
        }
        if (reply.status != 200) {
            shared.fail(QStringLiteral("page %1 of %2: status %3").arg(page).arg(comic).arg(reply.status));
            return;
        }
        // A 200 alone proves little under this load: the bytes must be those of this page in this
        // comic, or pages mixed up between readers would go unnoticed.
        if (!shared.matches(comic, page, reply.body)) {
            shared.fail(QStringLiteral("page %1 of %2: %3 bytes differ from the archive entry")
                                .arg(page)
                                .arg(comic)
                                .arg(reply.body.size()));
            return;
        }
        ++shared.pages;
        // Only the reader of the large comic passes a counter. It wants a single page, so each
        // increment stands for one complete open and read.
        if (pairs)
            ++*pairs;
    }
}

} // namespace

bool prepare(ApiTestLibrary &library, const QString &workFolder, QString *error)
{
    // Page counts go 3, 4, 5, 3, 4, 5, and every second comic is deflated, so stored and
    // compressed archives are both read.
    for (int i = 0; i < kSmallComics; ++i)
        library.addComic({ smallComic(i), smallPages(3 + i % 3, i + 1), i % 2 ? Packer::ZipDeflated : Packer::ZipStored });
    library.addComic({ kLarge, { { QStringLiteral("page.png"), largePng(1) } }, Packer::ZipStored });
    // The library starts with the small version; the replacer therefore begins with the large one.
    library.addComic({ kSwap, swapVersion(false), Packer::ZipStored });
    library.addComic({ kHuge,
                       { { QStringLiteral("page_01.png"), ComicFixtures::noisePage(kHugePageSize, 26, "PNG") },
                         { QStringLiteral("page_02.jpg"), ComicFixtures::pageImage(26) } },
                       Packer::ZipStored });
    // Both versions lie ready in the work folder, so that a replacement during the run is only a
    // copy and a rename.
    for (bool large : { false, true }) {
        if (!ComicFixtures::makeArchive(swapVersionPath(workFolder, large), Packer::ZipStored, swapVersion(large), error))
            return false;
    }
    return true;
}

// Needs the comics added by prepare and a library already built, since it looks up their ids and
// archives. Returns early with the failures if the set-up is incomplete; otherwise it blocks until
// the time is up and every thread has ended.
Result run(ApiTestLibrary &library, const QString &workFolder, int seconds, int smallReaders, const Server &server)
{
    Result result;
    Shared shared;
    // Port 0 means the library's own server.
    shared.port = server.port ? server.port : library.port();
    shared.prefix = library.libraryPrefix();
    QStringList comics{ kLarge };
    for (int i = 0; i < kSmallComics; ++i)
        comics.append(smallComic(i));
    for (const QString &comic : std::as_const(comics)) {
        QString error;
        // The expected pages are read from the archive itself, not asked from the server under
        // test.
        shared.expected[comic] = { ApiTestLibrary::pagesInReadingOrder(library.archivePath(comic), &error) };
        shared.ids[comic] = library.comicId(comic);
        if (!error.isEmpty() || shared.ids[comic] == 0)
            result.failures.append(QStringLiteral("set-up of %1: %2").arg(comic, error));
    }
    // Both versions count as right from the start, because a reader may meet either at any moment.
    for (bool large : { false, true }) {
        QString error;
        shared.expected[kSwap].append(ApiTestLibrary::pagesInReadingOrder(swapVersionPath(workFolder, large), &error));
        if (!error.isEmpty())
            result.failures.append(error);
    }
    shared.swapId = library.comicId(kSwap);
    shared.tls = server.tls;
    HostileReaders::Target hostile;
    if (server.hostileReaders > 0) {
        QString error;
        hostile.port = shared.port;
        hostile.tls = server.tls;
        hostile.libraryPrefix = shared.prefix;
        hostile.largeComic = library.comicId(kHuge);
        hostile.largePage = ApiTestLibrary::pagesInReadingOrder(library.archivePath(kHuge), &error).value(0);
        hostile.smallComic = shared.ids.value(smallComic(0));
        hostile.cover = shared.prefix + "/cover/" + library.comicHash(kHuge).toLatin1() + ".jpg";
        hostile.staticFile = "/js/webui.js";
        // The page must have at least one byte per pixel, 2950 * 2950 = 8702500. A page that
        // compressed well would be too small to keep a reply in progress when its reader leaves.
        if (!error.isEmpty() || hostile.largeComic == 0 || hostile.largePage.size() < kHugePageSize.width() * kHugePageSize.height())
            result.failures.append(QStringLiteral("set-up of %1: %2").arg(kHuge, error));
    }
    // Nothing has been started yet, so there is nothing to stop or join.
    if (!result.failures.isEmpty())
        return result;

    // The threads hold references to locals of this function, which is why all of them are joined
    // before it returns.
    QList<QThread *> threads;
    // The large comic, opened and its page read again and again by one reader.
    threads.append(QThread::create([&shared] {
        while (!shared.stop)
            readComic(shared, kLarge, false, "large-reader", { 0 }, &shared.largeOpens);
    }));
    for (int r = 0; r < smallReaders; ++r) {
        threads.append(QThread::create([&shared, r] {
            // A fixed seed per reader gives each the same sequence of choices in every run; only
            // the timing differs.
            QRandomGenerator random(quint32(r + 1));
            const QByteArray session = "reader-" + QByteArray::number(r);
            while (!shared.stop) {
                // Yields 0 to 6: 0 to 5 are the small comics, 6 is the replaced one.
                const int pick = int(random.bounded(kSmallComics + 1));
                const QString comic = pick == kSmallComics ? kSwap : smallComic(pick);
                // The count of the first version serves for both, as they have equally many pages.
                const int count = int(shared.expected.value(comic).first().size());
                QList<int> wanted;
                // Three picks in any order, and the same page may come up twice.
                for (int i = 0; i < 3; ++i)
                    wanted.append(int(random.bounded(count)));
                readComic(shared, comic, random.bounded(2) == 1, session, wanted, nullptr);
            }
        }));
    }
    std::atomic<qint64> replacements { 0 };
    threads.append(QThread::create([&] {
        const QString target = library.archivePath(kSwap);
        // Starting with the version the library does not hold, and alternating after that, makes
        // every replacement a real change.
        bool large = true;
        while (!shared.stop) {
            QThread::msleep(150);
            if (!replaceFile(swapVersionPath(workFolder, large), target)) {
                shared.fail(QStringLiteral("could not replace %1").arg(target));
                return;
            }
            large = !large;
            ++replacements;
        }
    }));
    for (QThread *thread : std::as_const(threads))
        thread->start();
    std::unique_ptr<HostileReaders::Crowd> crowd;
    if (server.hostileReaders > 0)
        crowd = std::make_unique<HostileReaders::Crowd>(hostile, server.hostileReaders, server.seed);

    // Updates on this thread, each with a new comic of a large page to index.
    QDeadlineTimer deadline(qint64(seconds) * 1000);
    int added = 0;
    // The time is checked between rounds only, so an update under way is finished and the run can
    // last somewhat longer than asked.
    while (!deadline.hasExpired()) {
        QString error;
        // A new file name each round gives every update something to index.
        const QString fresh = library.archivePath(QStringLiteral("/Load/Added/added %1.cbz").arg(++added));
        QDir().mkpath(QFileInfo(fresh).absolutePath());
        if (!ComicFixtures::makeArchive(fresh, Packer::ZipStored, { { QStringLiteral("cover.png"), largePng(100 + added) } },
                                        &error)) {
            shared.fail(error);
            break;
        }
        // Another server brings its own way to update; without one, the library creator runs on
        // this thread.
        if (!(server.update ? server.update() : updateLibrary(library.root()))) {
            shared.fail(QStringLiteral("update failed"));
            break;
        }
        ++result.updates;
        const qulonglong swapId = library.comicId(kSwap);
        // An id of 0 means the comic is not found at the moment. Readers then keep the last known
        // id and count the 404 replies as stale.
        if (swapId != 0)
            shared.swapId = swapId;
        // A pause that runs the event loop instead of sleeping, so events for this thread are
        // handled between updates.
        QEventLoop pause;
        QTimer::singleShot(50, &pause, &QEventLoop::quit);
        pause.exec();
    }
    // Must come before the joins below, as the reader and replacer loops only end once they see
    // it.
    shared.stop = true;
    if (crowd)
        result.hostile = crowd->stop();
    // Readers stop between requests; keep deferred deletions running meanwhile.
    for (QThread *thread : std::as_const(threads)) {
        // Waits in short slices with a pass of the event loop between them. A single blocking wait
        // would hold up this thread's events while readers are still finishing their last
        // requests.
        while (!thread->wait(10)) {
            QEventLoop spin;
            QTimer::singleShot(0, &spin, &QEventLoop::quit);
            spin.exec();
        }
        delete thread;
    }

    // All threads have ended, so the tallies are final and the failures can be read without the
    // mutex.
    result.opens = shared.opens;
    result.pages = shared.pages;
    result.largeOpens = shared.largeOpens;
    result.replacements = replacements;
    result.stale = shared.stale;
    result.failures += shared.failures;
    result.failures += result.hostile.failures;
    // A run that read nothing has no wrong pages either; these two checks keep it from passing as
    // a success.
    if (result.largeOpens == 0)
        result.failures.append(QStringLiteral("the large comic was never read"));
    if (result.pages == 0)
        result.failures.append(QStringLiteral("no page was read"));
    return result;
}

} // namespace RemoteReadingLoad
