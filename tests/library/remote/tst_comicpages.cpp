// Opening comics into a reader's session, streaming their pages and serving covers, over HTTP on a
// scanned library. Page bytes are checked against the archives themselves (unzip -p).
#include "apipolling.h"
#include "apitestclient.h"
#include "apitestlibrary.h"
#include "api/comicopening.h"
#include "libraryfixtures.h"
#include "zimbrelhttpserver.h"
#include "zimbrelhttpsession.h"
#include "zimbrelhttpsessionstore.h"

#include <QFile>
#include <QImage>
#include <QPointer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>

using namespace ApiTestClient;

// Opens comics over HTTP under a session name, asks for their pages under that name and compares
// the replies with what the archives hold. The tests share one library, scanned and served once at
// the start, and keep apart by using session names of their own. A session has a current slot and
// a remote slot, the latter reached by adding "/remote" to the route. Two tests spoil the file of
// a comic, so those comics are added for them alone. Where timing matters, document hooks hold a
// loading document on semaphores until the test lets it go on.
class TestComicPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void waitsWhileOpeningThenWhileLoading();
    void everyPageMatchesTheArchive_data();
    void everyPageMatchesTheArchive();
    void largePagesGoOutInChunks();
    void samePagesToManyRequestsAtOnce();
    void pageBeyondTheLastIsNotFoundAndKeepsTheSlot();
    void pageOfAnotherComicEmptiesTheSlot();
    void currentAndRemoteSlotsAreIndependent();
    void remoteRoutesNameNeighbours_data();
    void remoteRoutesNameNeighbours();
    void comicRoutesWithoutSessionOrComic_data();
    void comicRoutesWithoutSessionOrComic();
    void missingComicFileIsNotFound();
    void documentThatFailsIsDropped();
    void pageThatFailsIsNotFound();
    void replacedDocumentsEndTheirThreads_data();
    void replacedDocumentsEndTheirThreads();
    void coversAreServedAsJpeg();

private:
    // The rest is appended as it is, so it must bring its own leading slash: with id 7 and
    // "/page/0/remote" the path ends in "/comic/7/page/0/remote".
    QByteArray comicPath(const QString &relative, const QByteArray &rest = QByteArray()) const
    {
        return m_library.libraryPrefix() + "/comic/" + QByteArray::number(m_library.comicId(relative)) + rest;
    }
    // Asserts nothing itself. A refusal comes back as text such as "failed: 404", which fails a
    // later check for "library:" and can show the status in its message.
    QByteArray open(const QString &relative, const QByteArray &session, bool remote = false)
    {
        const ApiReply reply = get(m_library.port(), comicPath(relative, remote ? "/remote" : ""), session);
        return reply.status == 200 ? reply.body : QByteArray("failed: ") + QByteArray::number(reply.status);
    }

    ApiTestLibrary m_library;
    // One pair for each of the two places a document can be held. The hook releases "entered" and
    // then blocks on "release"; the test does the reverse. All start at zero, and a passing test
    // takes as many as it gives, so the next one finds them at zero again.
    QSemaphore m_enteredStart, m_releaseStart, m_enteredCount, m_releaseCount;
};

// The extra comics must be added before the library is built, because the scan gives them the ids
// and hashes that the routes use. The two that are spoiled later have to be good at that point.
void TestComicPages::initTestCase()
{
    QString error;
    m_library.addComic({ QStringLiteral("/Gone/gone.cbz"), ComicFixtures::numberedPages(2),
                         ComicFixtures::Packer::ZipStored });
    m_library.addComic({ QStringLiteral("/Broken/broken.cbz"), ComicFixtures::numberedPages(2),
                         ComicFixtures::Packer::ZipStored });
    // A document whose middle page has no usable size.
    QVERIFY(ComicFixtures::writeFiles(m_library.root(),
                                      { { QStringLiteral("Pdf/bad page.pdf"),
                                          ComicFixtures::makePdf({ QSizeF(200, 300), QSizeF(0.5, 0.5), QSizeF(200, 300) }) } },
                                      &error));
    QVERIFY2(m_library.build(&error), qPrintable(error));
    QVERIFY2(m_library.startServer(&error), qPrintable(error));
}

void TestComicPages::waitsWhileOpeningThenWhileLoading()
{
    // The document is held first before it opens the archive, then once its page list exists.
    const QString comic = QStringLiteral("/Series/issue 1.cbz");
    // The hooks are in place only around the one open request. The document opened by it keeps
    // them, even though they are cleared before it has passed the first stage.
    ComicOpening::setDocumentHooks({ [this](Comic *) {
                                        // The arrival is announced before blocking. The other way
                                        // round, the test would wait for a signal that the
                                        // document could not give.
                                        m_enteredStart.release();
                                        m_releaseStart.acquire();
                                    },
                                     [this](Comic *) {
                                         m_enteredCount.release();
                                         m_releaseCount.acquire();
                                     } });
    const QByteArray opened = open(comic, "stages");
    // Cleared at once, so that documents opened from here on do not stop at semaphores that nobody
    // releases.
    ComicOpening::setDocumentHooks({});
    QVERIFY(opened.startsWith("library:"));

    // The ten second limit turns a document that never reaches the hook into a failed test instead
    // of a hang.
    QVERIFY(m_enteredStart.tryAcquire(1, 10000));
    ApiReply reply = get(m_library.port(), comicPath(comic, "/page/0"), "stages");
    QCOMPARE(reply.status, 412);
    QCOMPARE(reply.reason, QByteArray("opening file"));
    QCOMPARE(reply.body, QByteArray("412 opening file"));
    // While opening, even another comic's page only waits.
    QCOMPARE(get(m_library.port(), comicPath(QStringLiteral("/Series/issue 2.cbz"), "/page/0"), "stages").status, 412);
    // Lets only the first stage go: the document opens the archive, gets its page list and stops
    // again at the second hook.
    m_releaseStart.release();

    QVERIFY(m_enteredCount.tryAcquire(1, 10000));
    reply = get(m_library.port(), comicPath(comic, "/page/0"), "stages");
    QCOMPARE(reply.status, 412);
    QCOMPARE(reply.reason, QByteArray("loading page"));
    QCOMPARE(reply.body, QByteArray("412 loading page"));
    // With the page list there, the number of pages is known. This comic has pages 0 to 3, so page
    // 4 is refused at once, while page 0 is still worth waiting for.
    QCOMPARE(get(m_library.port(), comicPath(comic, "/page/4"), "stages").status, 404);
    m_releaseCount.release();

    const PagePoll poll = pollPage(m_library.port(), comicPath(comic, "/page/0"), "stages");
    QCOMPARE(poll.reply.status, 200);
    QString error;
    QVERIFY(poll.reply.body == ApiTestLibrary::pagesInReadingOrder(m_library.archivePath(comic), &error).first());
}

// The rows vary packing, image format, page size, folder depth and slot, so that one loop covers
// each way a page can be stored and asked for.
void TestComicPages::everyPageMatchesTheArchive_data()
{
    QTest::addColumn<QString>("comic");
    QTest::addColumn<bool>("remote");
    QTest::addRow("stored, archive order reversed") << QStringLiteral("/Series/issue 1.cbz") << false;
    QTest::addRow("deflated, remote slot") << QStringLiteral("/Series/issue 2.cbz") << true;
    QTest::addRow("png pages") << QStringLiteral("/Png/pictures.cbz") << false;
    QTest::addRow("large page") << QStringLiteral("/Big/big.cbz") << true;
    QTest::addRow("in a subfolder") << QStringLiteral("/Order/Vol 10/inner.cbz") << false;
}

void TestComicPages::everyPageMatchesTheArchive()
{
    QFETCH(QString, comic);
    QFETCH(bool, remote);
    QString error;
    // The error text matters only if the list comes back empty, which the next check reports.
    const QList<QByteArray> expected = ApiTestLibrary::pagesInReadingOrder(m_library.archivePath(comic), &error);
    QVERIFY2(!expected.isEmpty(), qPrintable(error));

    // The row's name is part of the session name, so no row finds a document left in a slot by the
    // row before it.
    const QByteArray session = QByteArray("pages-") + QTest::currentDataTag();
    const QByteArray opened = open(comic, session, remote);
    // The line end belongs to the searched text: without it, "comicid:1" would also be found in
    // "comicid:12". The page count below is matched in the same way.
    QVERIFY2(opened.contains("comicid:" + QByteArray::number(m_library.comicId(comic)) + "\r\n"), opened.constData());
    QVERIFY(opened.contains("numpages:" + QByteArray::number(expected.size()) + "\r\n"));

    // A page asked for again goes out from bytes prepared for it: the same bytes every time.
    for (int i = 0; i < expected.size(); ++i) {
        for (int turn = 0; turn < 3; ++turn) {
            const PagePoll poll = pollPage(m_library.port(), comicPath(comic, "/page/" + QByteArray::number(i)
                                                                             + (remote ? "/remote" : "")),
                                           session);
            // Checked before the status, so that a failed connection shows its own error text and
            // not just an unexpected number.
            QVERIFY2(poll.reply.ok, qPrintable(poll.reply.error));
            QCOMPARE(poll.reply.status, 200);
            QVERIFY2(waitsInOrder(poll.waits), poll.waits.join(',').constData());
            // The PNG row expects this type too, although its bytes go out just as they are in the
            // archive.
            QCOMPARE(poll.reply.header("content-type"), QByteArray("image/jpeg"));
            QVERIFY(poll.reply.chunked);
            // Sizes are compared first because a mismatch prints two readable numbers. The bytes
            // are then compared without printing them.
            QCOMPARE(poll.reply.body.size(), expected.at(i).size());
            QVERIFY2(poll.reply.body == expected.at(i),
                     qPrintable(QStringLiteral("page %1 differs at turn %2").arg(i).arg(turn)));
        }
    }
}

void TestComicPages::largePagesGoOutInChunks()
{
    const QString comic = QStringLiteral("/Big/big.cbz");
    QString error;
    const QList<QByteArray> expected = ApiTestLibrary::pagesInReadingOrder(m_library.archivePath(comic), &error);
    QCOMPARE(expected.size(), 3);
    const qsizetype size = expected.at(1).size();
    // These bounds make the chunk list below hold: a page of 250000 bytes goes out as 100000,
    // 100000 and 50000. At 200000 nothing would be left for a third chunk, and above 300000 there
    // would be a fourth.
    QVERIFY2(size > 200000 && size < 300000, qPrintable(QString::number(size)));

    open(comic, "chunks");
    // The first time from the page's bytes, then from the bytes prepared for it.
    for (int turn = 0; turn < 3; ++turn) {
        const PagePoll poll = pollPage(m_library.port(), comicPath(comic, "/page/1"), "chunks");
        QCOMPARE(poll.reply.status, 200);
        // The framing must be the same on all three turns, so a reply sent from prepared bytes is
        // cut at the same places as the first one.
        QCOMPARE(poll.reply.chunkSizes, QList<qsizetype>({ 100000, 100000, size - 200000 }));
        QVERIFY(poll.reply.body == expected.at(1));
    }
}

// Requests of one reader on many connections at once ask for the same pages while those are
// being prepared for sending: every reply is the archive's page, whichever way it went out.
void TestComicPages::samePagesToManyRequestsAtOnce()
{
    const QString comic = QStringLiteral("/Big/big.cbz");
    QString error;
    const QList<QByteArray> expected = ApiTestLibrary::pagesInReadingOrder(m_library.archivePath(comic), &error);
    QCOMPARE(expected.size(), 3);
    open(comic, "same-pages");
    // Every page is polled until it is served before the threads start. They ask with a plain
    // request that does not repeat on 412, so a page still loading would be counted as wrong.
    for (int page = 0; page < expected.size(); ++page)
        QCOMPARE(pollPage(m_library.port(), comicPath(comic, "/page/" + QByteArray::number(page)), "same-pages")
                         .reply.status,
                 200);

    constexpr int kThreads = 8;
    constexpr int kRequests = 12;
    // Atomic because eight threads count at once. The threads only count; the checks are made on
    // the test's own thread after they have finished.
    std::atomic<int> wrong { 0 };
    std::atomic<int> served { 0 };
    QList<QThread *> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is copied because the loop goes on changing it. Everything else is
        // taken by reference and has to outlive the threads, which the guard below ensures.
        threads.append(QThread::create([&, t] {
            for (int i = 0; i < kRequests; ++i) {
                // Spreads the threads over the three pages: thread 0 asks for 0, 1, 2, 0 and
                // thread 1 for 1, 2, 0, 1. In the same round threads 0, 3 and 6 want the same
                // page, and over the whole run each page is asked for 32 times.
                const int page = (t + i) % int(expected.size());
                const ApiReply reply = get(m_library.port(), comicPath(comic, "/page/" + QByteArray::number(page)),
                                           "same-pages");
                if (reply.status != 200 || reply.body != expected.at(page))
                    ++wrong;
                else
                    ++served;
            }
        }));
        threads.last()->start();
    }
    // The server accepts on this thread: its events go on while the requests run.
    const auto allFinished = [&] {
        // Only looks and never blocks. Joining the threads here instead would stop this thread's
        // event loop, and with it the accepting of the connections they wait for.
        return std::all_of(threads.cbegin(), threads.cend(), [](QThread *thread) { return thread->isFinished(); });
    };
    // Joined whatever happens: the threads use this function's counters.
    const auto joined = qScopeGuard([&] {
        // Also runs when a failed check leaves the function early, while the counters and the
        // expected pages still exist.
        for (QThread *thread : std::as_const(threads)) {
            thread->wait();
            delete thread;
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(allFinished(), 120000);
    QCOMPARE(wrong.load(), 0);
    // Having nothing wrong is not enough, since threads that asked for nothing would pass that
    // too: all 96 requests must have been answered with the right page.
    QCOMPARE(served.load(), kThreads * kRequests);
}

void TestComicPages::pageBeyondTheLastIsNotFoundAndKeepsTheSlot()
{
    const QString comic = QStringLiteral("/Series/issue 10.cbz");
    open(comic, "beyond");
    QCOMPARE(pollPage(m_library.port(), comicPath(comic, "/page/0"), "beyond").reply.status, 200);
    // The comic has pages 0 and 1, so 2 is the first number beyond the end.
    ApiReply reply = get(m_library.port(), comicPath(comic, "/page/2"), "beyond");
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.body, QByteArray("404 not found"));
    // The largest unsigned 64-bit number. Narrowed to a signed integer it would read as -1, so it
    // shows that a huge number is refused and does not turn into some other index.
    reply = get(m_library.port(), comicPath(comic, "/page/18446744073709551615"), "beyond");
    QCOMPARE(reply.status, 404);
    // Being served without opening the comic again proves that neither 404 emptied the slot.
    QCOMPARE(pollPage(m_library.port(), comicPath(comic, "/page/1"), "beyond").reply.status, 200);
}

void TestComicPages::pageOfAnotherComicEmptiesTheSlot()
{
    const QString first = QStringLiteral("/Series/issue 1.cbz");
    const QString other = QStringLiteral("/Series/issue 2.cbz");
    open(first, "other");
    QCOMPARE(pollPage(m_library.port(), comicPath(first, "/page/0"), "other").reply.status, 200);

    // The first comic has served a page by now, so it is past opening. A page of another comic is
    // then refused outright, unlike during opening, where it gets a 412.
    ApiReply reply = get(m_library.port(), comicPath(other, "/page/0"), "other");
    QCOMPARE(reply.status, 404);
    // The comic's own page, served a moment ago, is now refused as well: the request before this
    // one took the document out of the slot.
    reply = get(m_library.port(), comicPath(first, "/page/0"), "other");
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.body, QByteArray("404 not found"));

    // An emptied slot is not blocked: opening the same comic in the same session fills it again.
    open(first, "other");
    QCOMPARE(pollPage(m_library.port(), comicPath(first, "/page/3"), "other").reply.status, 200);
}

void TestComicPages::currentAndRemoteSlotsAreIndependent()
{
    const QString plain = QStringLiteral("/Series/issue 1.cbz");
    const QString remote = QStringLiteral("/Png/pictures.cbz");
    // Both comics are opened under one session name before any page is asked for, so if the second
    // open replaced the first, the plain page below would fail.
    open(plain, "both");
    open(remote, "both", true);
    QString error;
    const QList<QByteArray> plainPages = ApiTestLibrary::pagesInReadingOrder(m_library.archivePath(plain), &error);
    const QList<QByteArray> remotePages = ApiTestLibrary::pagesInReadingOrder(m_library.archivePath(remote), &error);
    QVERIFY(pollPage(m_library.port(), comicPath(remote, "/page/1/remote"), "both").reply.body == remotePages.at(1));
    QVERIFY(pollPage(m_library.port(), comicPath(plain, "/page/2"), "both").reply.body == plainPages.at(2));
    // Asking the current slot for the remote comic is another comic for that slot.
    QCOMPARE(get(m_library.port(), comicPath(remote, "/page/0"), "both").status, 404);
    // The refusal above concerned the current slot alone, so the remote slot still has its
    // document.
    QVERIFY(pollPage(m_library.port(), comicPath(remote, "/page/0/remote"), "both").reply.body == remotePages.at(0));
}

// An empty name means that the reply must not mention that neighbour. The order is by number:
// issue 10 comes after issue 2, where plain text order would put it before.
void TestComicPages::remoteRoutesNameNeighbours_data()
{
    QTest::addColumn<QString>("comic");
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("next");
    QTest::addRow("first") << QStringLiteral("/Series/issue 1.cbz") << true << QString() << QStringLiteral("/Series/issue 2.cbz");
    QTest::addRow("middle") << QStringLiteral("/Series/issue 2.cbz") << true << QStringLiteral("/Series/issue 1.cbz")
                            << QStringLiteral("/Series/issue 10.cbz");
    QTest::addRow("last") << QStringLiteral("/Series/issue 10.cbz") << true << QStringLiteral("/Series/issue 2.cbz") << QString();
    // The same comic as in the middle row, which does have two neighbours: the plain route names
    // neither.
    QTest::addRow("plain route") << QStringLiteral("/Series/issue 2.cbz") << false << QString() << QString();
}

void TestComicPages::remoteRoutesNameNeighbours()
{
    QFETCH(QString, comic);
    QFETCH(bool, remote);
    QFETCH(QString, previous);
    QFETCH(QString, next);
    const QByteArray body = open(comic, "neighbours", remote);
    // The start of the reply is built line by line in its exact order. This also catches
    // neighbours that should be absent: for the first comic, "nextComic:" has to follow the
    // library id directly.
    QByteArray expected = "library:Comics\r\nlibraryId:" + QByteArray::number(m_library.libraryId()) + "\r\n";
    if (!previous.isEmpty())
        expected += "previousComic:" + QByteArray::number(m_library.comicId(previous)) + "\r\npreviousComicHash:"
                + m_library.comicHash(previous).toUtf8() + "\r\n";
    if (!next.isEmpty())
        expected += "nextComic:" + QByteArray::number(m_library.comicId(next)) + "\r\nnextComicHash:"
                + m_library.comicHash(next).toUtf8() + "\r\n";
    expected += "comicid:" + QByteArray::number(m_library.comicId(comic)) + "\r\n";
    // Only the start is compared, up to the comic's id; the hash and path lines are looked for
    // anywhere in the rest.
    QVERIFY2(body.startsWith(expected), body.constData());
    QVERIFY(body.contains("hash:" + m_library.comicHash(comic).toUtf8() + "\r\npath:" + comic.toUtf8() + "\r\n"));
}

void TestComicPages::comicRoutesWithoutSessionOrComic_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("session");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("body");
    // Ids and prefix are at hand here because Qt Test runs initTestCase before it asks for a
    // test's data rows.
    const QByteArray issue = comicPath(QStringLiteral("/Series/issue 1.cbz"));
    const QByteArray prefix = m_library.libraryPrefix();
    QTest::addRow("comic, no session") << issue << QByteArray() << 404 << QByteArray("not found") << QByteArray("404 not found");
    // Without a session the page routes answer 424, whereas opening a comic without one gives a
    // 404.
    QTest::addRow("page, no session") << issue + "/page/0" << QByteArray() << 424
                                      << QByteArray("no session for this comic") << QByteArray("424 no session for this comic");
    QTest::addRow("remote page, no session") << issue + "/page/0/remote" << QByteArray() << 424
                                             << QByteArray("no session for this comic")
                                             << QByteArray("424 no session for this comic");
    // An id that the library does not have gets a 404 of a different form: the reason is
    // capitalised and the body is empty. The other 404 rows carry "404 not found" as their body.
    QTest::addRow("unknown comic") << prefix + "/comic/987654" << QByteArray("unknown") << 404 << QByteArray("Not Found")
                                   << QByteArray();
    QTest::addRow("page, nothing opened") << issue + "/page/0" << QByteArray("nothing") << 404 << QByteArray("not found")
                                          << QByteArray("404 not found");
}

void TestComicPages::comicRoutesWithoutSessionOrComic()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, session);
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, body);
    const ApiReply reply = get(m_library.port(), target, session);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.reason, reason);
    QCOMPARE(reply.body, body);
}

void TestComicPages::missingComicFileIsNotFound()
{
    const QString comic = QStringLiteral("/Gone/gone.cbz");
    // Only the file goes; the scanned library still knows the comic. The body checked below tells
    // this case from an unknown id, whose 404 has an empty body.
    QVERIFY(QFile::remove(m_library.archivePath(comic)));
    const ApiReply reply = get(m_library.port(), comicPath(comic), "gone");
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.body, QByteArray("404 not found"));
}

void TestComicPages::documentThatFailsIsDropped()
{
    // Scanned while good, damaged afterwards: the document reports an error once it opens.
    const QString comic = QStringLiteral("/Broken/broken.cbz");
    {
        // The inner scope closes the file, so the damaged bytes are written out before the comic
        // is opened.
        QFile file(m_library.archivePath(comic));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(4096, 'x'));
    }
    // Opening still succeeds, because the reply describes the scanned comic and does not wait for
    // the archive to be read.
    QVERIFY(open(comic, "broken").startsWith("library:"));
    const PagePoll poll = pollPage(m_library.port(), comicPath(comic, "/page/0"), "broken");
    QCOMPARE(poll.reply.status, 404);
    // How far the document gets before the first request is a matter of timing: it may have failed
    // already, with no wait at all, or the reader is first told that the file is opening.
    QVERIFY(poll.waits.isEmpty() || poll.waits.first() == "opening file");
    // Retried with the event loop running, since the slot need not be empty at the moment the 404
    // arrives.
    QTRY_VERIFY(!sessionStore->getSession("broken")->getCurrentComic());
    QCOMPARE(get(m_library.port(), comicPath(comic, "/page/0"), "broken").status, 404);
}

void TestComicPages::pageThatFailsIsNotFound()
{
    // The middle page of the document cannot be drawn: it never arrives, so the reader is told
    // it is not found instead of being asked to wait; the other pages are served and the
    // document stays open.
    const QString comic = QStringLiteral("/Pdf/bad page.pdf");
    QVERIFY(open(comic, "bad-page").startsWith("library:"));
    // The bad page is asked for before the good ones, so the pages served afterwards also show
    // that its failure did not end the document.
    const PagePoll failed = pollPage(m_library.port(), comicPath(comic, "/page/1"), "bad-page");
    QCOMPARE(failed.reply.status, 404);
    QCOMPARE(failed.reply.body, QByteArray("404 not found"));
    QVERIFY(waitsInOrder(failed.waits));
    for (int page : { 0, 2 }) {
        const PagePoll good = pollPage(m_library.port(), comicPath(comic, "/page/" + QByteArray::number(page)), "bad-page");
        QVERIFY2(good.reply.status == 200, qPrintable(QStringLiteral("page %1: %2").arg(page).arg(good.reply.status)));
        // There are no archive bytes to compare with for a drawn page, so it is enough that the
        // reply decodes as a JPEG.
        QVERIFY(!QImage::fromData(good.reply.body, "JPG").isNull());
    }
    // The difference from a document that fails as a whole: here the slot keeps its comic.
    QVERIFY(sessionStore->getSession("bad-page")->getCurrentComic());
    // A plain request without polling: once the page is known to have failed, the answer is a 404
    // straight away and not another wait.
    QCOMPARE(get(m_library.port(), comicPath(comic, "/page/1"), "bad-page").status, 404);
}

void TestComicPages::replacedDocumentsEndTheirThreads_data()
{
    QTest::addColumn<bool>("byPageOfAnotherComic");
    QTest::addRow("another comic opened into the slot") << false;
    QTest::addRow("dropped by a page of another comic") << true;
}

void TestComicPages::replacedDocumentsEndTheirThreads()
{
    // A document released while it still extracts stops early; its worker thread must end then,
    // or every comic a reader leaves half loaded keeps a thread for the life of the server.
    QFETCH(bool, byPageOfAnotherComic);
    const QString first = QStringLiteral("/Series/issue 1.cbz");
    const QString second = QStringLiteral("/Series/issue 2.cbz");
    const QByteArray session = QByteArray("leave-") + QTest::currentDataTag();
    // Written by the document's thread in the hook and read here. The semaphore orders the two:
    // the hook stores the pointer before it announces itself.
    std::atomic<QThread *> worker { nullptr };
    std::function<void(Comic *)> holdWithPageList;
    if (byPageOfAnotherComic) {
        // Set for one row only. In the other the function stays empty and the document has no
        // second stop.
        holdWithPageList = [this](Comic *) {
            m_enteredCount.release();
            m_releaseCount.acquire();
        };
    }
    ComicOpening::setDocumentHooks({ [&](Comic *) {
                                        worker = QThread::currentThread();
                                        m_enteredStart.release();
                                        m_releaseStart.acquire();
                                    },
                                     holdWithPageList });
    const QByteArray opened = open(first, session);
    ComicOpening::setDocumentHooks({});
    QVERIFY(opened.startsWith("library:"));
    QVERIFY(m_enteredStart.tryAcquire(1, 10000));
    // The thread object is deleted on this thread's event loop, which has not run since.
    const QPointer<QThread> thread(worker.load());
    // The worker is still blocked in the first hook, so its thread object has to exist here.
    // Otherwise the null check at the end would prove nothing.
    QVERIFY(thread);

    if (byPageOfAnotherComic) {
        // The document has to get past opening first, because until then a page of another comic
        // is only told to wait and would not empty the slot.
        m_releaseStart.release();
        QVERIFY(m_enteredCount.tryAcquire(1, 10000)); // the page list exists, no page yet
        QCOMPARE(get(m_library.port(), comicPath(second, "/page/0"), session).status, 404);
        QVERIFY(!sessionStore->getSession(session)->getCurrentComic());
        // Released only after the slot is seen empty, so the worker goes on with a document that
        // nobody wants any more, before it has loaded a page.
        m_releaseCount.release();
    } else {
        // Here the document is replaced while its worker has not even opened the archive; the
        // worker is let go afterwards.
        QVERIFY(open(second, session).startsWith("library:"));
        m_releaseStart.release();
    }
    // The pointer turns null when the thread object is deleted. The retrying wait runs the event
    // loop that this deletion needs.
    QTRY_VERIFY_WITH_TIMEOUT(thread.isNull(), 10000);
    // Only this row has the second comic open. In the other its page was merely asked for, which
    // emptied the slot.
    if (!byPageOfAnotherComic)
        QCOMPARE(pollPage(m_library.port(), comicPath(second, "/page/1"), session).reply.status, 200);
}

void TestComicPages::coversAreServedAsJpeg()
{
    for (const QString &comic : { QStringLiteral("/Series/issue 1.cbz"), QStringLiteral("/Png/pictures.cbz") }) {
        // Covers are addressed by the comic's hash, not its id, and are asked for without a
        // session.
        const ApiReply reply = get(m_library.port(), m_library.libraryPrefix() + "/cover/"
                                           + m_library.comicHash(comic).toUtf8() + ".jpg");
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("content-type"), QByteArray("image/jpeg"));
        QImage image;
        // Decoding as JPEG is required for the comic with PNG pages too, so the content type alone
        // is not taken as proof.
        QVERIFY(image.loadFromData(reply.body, "JPG"));
        QVERIFY(!image.isNull());
    }
    const ApiReply missing = get(m_library.port(), m_library.libraryPrefix() + "/cover/nothing.jpg");
    QCOMPARE(missing.status, 404);
    QCOMPARE(missing.body, QByteArray("404 not found"));
}

ZIMBREL_LIBRARY_TEST_MAIN(TestComicPages)
#include "tst_comicpages.moc"
