// More readers than the open-document budget holds, over real HTTP to the real server on a real
// library: they take turns and every one of them reads on. A document being read is never taken
// from its reader, a document just opened serves its reader its run of pages first, and an opener
// without room waits for a document to be free to go.
#include "apipolling.h"
#include "apitestclient.h"
#include "apitestlibrary.h"
#include "comic/comic.h"
#include "libraryfixtures.h"
#include "zimbrelhttpserver.h"
#include "zimbrelhttpsession.h"
#include "zimbrelhttpsessionstore.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>

using namespace ApiTestClient;

namespace {

constexpr int kReaders = 8;
constexpr int kPagesToRead = 30;
const QString kBig = QStringLiteral("/Turns/big page.cbz");

QString crowdComic(int i)
{
    return QStringLiteral("/Crowd/comic %1.cbz").arg(i + 1);
}

// The body of a chunked reply, or empty when the bytes are no complete chunked reply.
QByteArray dechunked(const QByteArray &raw)
{
    qsizetype at = raw.indexOf("\r\n\r\n");
    if (at < 0)
        return {};
    at += 4;
    QByteArray body;
    for (;;) {
        const qsizetype lineEnd = raw.indexOf("\r\n", at);
        if (lineEnd < 0)
            return {};
        bool ok = false;
        const qsizetype size = raw.mid(at, lineEnd - at).toLongLong(&ok, 16);
        if (!ok)
            return {};
        if (size == 0)
            return body;
        body += raw.mid(lineEnd + 2, size);
        at = lineEnd + 2 + size + 2;
    }
}

// Runs `work` on a thread while the calling thread's event loop goes on (the server deletes the
// documents that leave the budget there).
class Background
{
public:
    explicit Background(std::function<void()> work)
        : m_thread(QThread::create(std::move(work)))
    {
        m_thread->start();
    }
    ~Background()
    {
        m_thread->wait();
        delete m_thread;
    }
    bool finished() const { return m_thread->isFinished(); }

private:
    QThread *m_thread;
};

} // namespace

class TestDocumentTurns : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void crowdedReadersTakeTurns();
    void documentInUseOrInItsRunStays();
    void pagesAskedForAgainArePreparedAndCounted();

private:
    QByteArray comicPath(const QString &relative, const QByteArray &rest = QByteArray()) const
    {
        return m_library.libraryPrefix() + "/comic/" + QByteArray::number(m_library.comicId(relative)) + rest;
    }
    // A request of its own thread, waiting as long as the client does.
    ApiReply openAs(const QByteArray &target, const QByteArray &session) const
    {
        ApiRequestData request;
        request.target = target;
        request.headers.append({ "x-request-id", session });
        return send(m_library.port(), request, 90000);
    }
    QByteArray pagePath(const QString &relative, int page) const
    {
        return comicPath(relative, "/page/" + QByteArray::number(page));
    }

    ApiTestLibrary m_library;
    QHash<QString, QList<QByteArray>> m_pages; // comic -> its archive entries in reading order
    QByteArray m_bigPage;
};

void TestDocumentTurns::initTestCase()
{
    for (int i = 0; i < kReaders; ++i) {
        QList<ComicFixtures::Entry> entries;
        for (int p = 0; p < 40; ++p)
            entries.append({ QStringLiteral("p%1.jpg").arg(p, 2, 10, QLatin1Char('0')),
                             ComicFixtures::noisePage(QSize(160, 220), quint32(i * 100 + p), "JPG", 90) });
        m_library.addComic({ crowdComic(i), entries, ComicFixtures::Packer::ZipStored });
    }
    // A page larger than what the sockets between server and client hold, so that a reader that
    // does not read keeps its request in the middle of the page. Pages are never decoded.
    m_bigPage = QByteArray(24 * 1024 * 1024, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(m_bigPage.data()), m_bigPage.size() / 4);
    m_library.addComic({ kBig,
                         { { QStringLiteral("p0.jpg"), ComicFixtures::pageImage(1) },
                           { QStringLiteral("p1.jpg"), m_bigPage } },
                         ComicFixtures::Packer::ZipStored });
    QString error;
    QVERIFY2(m_library.build(&error), qPrintable(error));
    QVERIFY2(m_library.startServer(&error), qPrintable(error));
    for (int i = 0; i < kReaders; ++i) {
        m_pages.insert(crowdComic(i), ApiTestLibrary::pagesInReadingOrder(m_library.archivePath(crowdComic(i)), &error));
        QVERIFY2(m_pages.value(crowdComic(i)).size() == 40, qPrintable(error));
    }
}

void TestDocumentTurns::cleanup()
{
    if (!sessionStore)
        return;
    sessionStore->setMaxDocumentBytes(ZimbrelHttpSessionStore::kDefaultMaxDocumentBytes);
    sessionStore->setDocumentTurns(OpenDocumentBudget::Turns());
}

// Eight readers, room for three of their comics: each reads its 30 pages, every page equal to
// its archive entry, and every turn a reader gets serves it pages before its comic can go.
void TestDocumentTurns::crowdedReadersTakeTurns()
{
    QVERIFY(sessionStore);
    qint64 largest = 0;
    for (int i = 0; i < kReaders; ++i)
        largest = qMax(largest, QFileInfo(m_library.archivePath(crowdComic(i))).size());
    const qint64 budget = largest * 7 / 2;
    sessionStore->setMaxDocumentBytes(budget);
    // Runs end the turns of readers reading; a reader that has all its pages leaves its comic
    // idle. The waits stay within what the client waits for a reply.
    OpenDocumentBudget::Turns turns;
    turns.idle = std::chrono::seconds(3);
    turns.maxHold = std::chrono::seconds(60);
    turns.openWait = std::chrono::seconds(12);
    sessionStore->setDocumentTurns(turns);

    struct Reader {
        int pages = 0;
        int opens = 0;
        int emptyTurns = 0; // turns that ended before the reader got a page
        QStringList failures;
    };
    QList<Reader> readers(kReaders);
    const quint16 port = m_library.port();
    std::atomic_bool stop { false };
    const auto read = [&](int r) {
        Reader &reader = readers[r];
        const QString comic = crowdComic(r);
        const QList<QByteArray> &expected = m_pages[comic];
        const QByteArray session = "crowd-" + QByteArray::number(r);
        ApiRequestData request;
        request.headers.append({ "x-request-id", session });
        const auto ask = [&](const QByteArray &target) {
            request.target = target;
            return send(port, request, 90000);
        };
        while (reader.pages < kPagesToRead && reader.failures.isEmpty() && !stop) {
            const ApiReply opened = ask(comicPath(comic));
            if (opened.status == 503)
                continue; // no room in time: asked to come back
            if (opened.status != 200) {
                reader.failures << QStringLiteral("open: %1 %2").arg(opened.status).arg(opened.error);
                break;
            }
            ++reader.opens;
            const int before = reader.pages;
            while (reader.pages < kPagesToRead && !stop) {
                ApiReply page = ask(pagePath(comic, reader.pages));
                while (page.status == 412 && !stop) {
                    QThread::yieldCurrentThread();
                    page = ask(pagePath(comic, reader.pages));
                }
                if (page.status == 404)
                    break; // its turn is over: open again
                if (page.status != 200 || page.body != expected.at(reader.pages)) {
                    reader.failures << QStringLiteral("page %1: status %2, %3 bytes %4")
                                               .arg(reader.pages)
                                               .arg(page.status)
                                               .arg(page.body.size())
                                               .arg(page.error);
                    break;
                }
                ++reader.pages;
            }
            if (reader.pages == before && reader.pages < kPagesToRead)
                ++reader.emptyTurns;
        }
    };

    qint64 peak = 0;
    {
        QList<std::shared_ptr<Background>> threads;
        for (int r = 0; r < kReaders; ++r)
            threads.append(std::make_shared<Background>([&read, r] { read(r); }));
        // Declared after the threads, so a failed wait stops the readers before they are joined.
        const auto stopOnExit = qScopeGuard([&stop] { stop = true; });
        const auto allDone = [&] {
            peak = qMax(peak, sessionStore->documentBytes());
            return std::all_of(threads.cbegin(), threads.cend(), [](const auto &t) { return t->finished(); });
        };
        QTRY_VERIFY_WITH_TIMEOUT(allDone(), 100000);
    }
    for (int r = 0; r < kReaders; ++r) {
        const Reader &reader = readers.at(r);
        QVERIFY2(reader.failures.isEmpty(), qPrintable(reader.failures.join("; ")));
        QCOMPARE(reader.pages, kPagesToRead);
        QCOMPARE(reader.emptyTurns, 0);
    }
    QVERIFY2(peak <= budget, qPrintable(QStringLiteral("%1 of %2").arg(peak).arg(budget)));
}

// Room for one comic. A reader in the middle of a page keeps its comic while another opener
// waits; that opener's comic, once it has it, serves it its run before a third can take it.
void TestDocumentTurns::documentInUseOrInItsRunStays()
{
    QVERIFY(sessionStore);
    sessionStore->setMaxDocumentBytes(1);
    OpenDocumentBudget::Turns turns;
    turns.runOfPages = 1;
    turns.idle = std::chrono::seconds(90);
    turns.maxHold = std::chrono::seconds(90);
    turns.openWait = std::chrono::seconds(30);
    sessionStore->setDocumentTurns(turns);
    const quint16 port = m_library.port();
    const QString first = crowdComic(0);
    const QString second = crowdComic(1);

    QCOMPARE(get(port, comicPath(kBig), "in-use").status, 200);
    QCOMPARE(pollPage(port, pagePath(kBig, 0), "in-use").reply.status, 200); // its run is over
    // Not a reference of our own: the document must be free to go once its reader is done.
    const QPointer<Comic> held = sessionStore->getSession("in-use")->getCurrentComic().get();
    QVERIFY(held);
    QTRY_VERIFY_WITH_TIMEOUT(held->isPageLoaded(1), 30000);

    // A client that reads a few bytes of the large page and then nothing: its request stays.
    QTcpSocket slow;
    slow.setReadBufferSize(1024);
    slow.connectToHost(QHostAddress::LocalHost, port);
    QTRY_COMPARE_WITH_TIMEOUT(slow.state(), QAbstractSocket::ConnectedState, 10000);
    slow.write("GET " + pagePath(kBig, 1) + " HTTP/1.1\r\nHost: x\r\nx-request-id: in-use\r\n\r\n");
    // The listener accepts on this thread: its event loop runs while the test waits.
    QTRY_VERIFY_WITH_TIMEOUT(slow.bytesAvailable() >= 64, 30000);
    QByteArray raw = slow.read(64);
    QVERIFY2(raw.startsWith("HTTP/1.1 200"), raw.constData());

    int secondStatus = 0;
    {
        Background opener([&] { secondStatus = openAs(comicPath(first), "opener").status; });
        QTRY_COMPARE_WITH_TIMEOUT(sessionStore->waitingOpeners(), 1, 30000);
        // The opener has looked for room and found the comic being read: it is still there.
        QCOMPARE(sessionStore->getSession("in-use")->getCurrentComic().get(), held.data());
        QVERIFY(!opener.finished());

        slow.setReadBufferSize(0);
        const auto whole = [&] {
            raw += slow.readAll();
            return raw.endsWith("\r\n0\r\n\r\n");
        };
        QTRY_VERIFY_WITH_TIMEOUT(whole(), 60000);
        QCOMPARE(dechunked(raw), m_bigPage);
        QTRY_VERIFY_WITH_TIMEOUT(opener.finished(), 30000);
    }
    QCOMPARE(secondStatus, 200);
    QCOMPARE(get(port, pagePath(kBig, 0), "in-use").status, 404);

    // The opener's comic is in its run: a third opener waits until it has served its page.
    int thirdStatus = 0;
    {
        Background opener([&] { thirdStatus = openAs(comicPath(second), "third").status; });
        QTRY_COMPARE_WITH_TIMEOUT(sessionStore->waitingOpeners(), 1, 30000);
        QVERIFY(sessionStore->getSession("opener")->getCurrentComic());
        const PagePoll page = pollPage(port, pagePath(first, 0), "opener", 30000);
        QCOMPARE(page.reply.status, 200);
        QCOMPARE(page.reply.body, m_pages.value(first).at(0));
        QTRY_VERIFY_WITH_TIMEOUT(opener.finished(), 30000);
    }
    QCOMPARE(thirdStatus, 200);
    QCOMPARE(get(port, pagePath(first, 0), "opener").status, 404);
    const PagePoll page = pollPage(port, pagePath(second, 0), "third", 30000);
    QCOMPARE(page.reply.body, m_pages.value(second).at(0));
}

ZIMBREL_LIBRARY_TEST_MAIN(TestDocumentTurns)
#include "tst_documentturns.moc"

// A page asked for a second time is kept prepared for sending, in its chunked form: its document
// counts those bytes too, and they go with the document.
void TestDocumentTurns::pagesAskedForAgainArePreparedAndCounted()
{
    QVERIFY(sessionStore);
    const quint16 port = m_library.port();
    const QString comic = crowdComic(2);
    const QList<QByteArray> expected = m_pages.value(comic);
    QCOMPARE(get(port, comicPath(comic), "prepared").status, 200);
    const auto session = sessionStore->getSession("prepared");
    QVERIFY(session);
    const std::shared_ptr<DocumentLease> lease = session->currentSlot().lease;
    QVERIFY(lease);

    const PagePoll once = pollPage(port, pagePath(comic, 3), "prepared");
    QCOMPARE(once.reply.status, 200);
    QVERIFY(once.reply.body == expected.at(3));
    QCOMPARE(lease->preparedBytes(), 0);
    for (int turn = 0; turn < 2; ++turn) {
        const PagePoll again = pollPage(port, pagePath(comic, 3), "prepared");
        QCOMPARE(again.reply.status, 200);
        QVERIFY(again.reply.body == expected.at(3));
    }
    // One chunk of the page: its size in hexadecimal, two line ends and the bytes, then the
    // closing chunk "0\r\n\r\n".
    QVERIFY(expected.at(3).size() < 100000);
    QCOMPARE(lease->preparedBytes(),
             QByteArray::number(expected.at(3).size(), 16).size() + 4 + expected.at(3).size() + 5);

    QCOMPARE(get(port, comicPath(crowdComic(3)), "prepared").status, 200);
    QTRY_COMPARE_WITH_TIMEOUT(lease->preparedBytes(), 0, 30000);
}
