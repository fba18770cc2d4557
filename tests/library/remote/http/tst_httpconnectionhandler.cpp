// One connection as a client sees it on the wire: the exact bytes of kept-alive
// replies, low-delay sockets, and the whole-request deadline that keeps
// trickling clients from holding every handler.
#include "httplistener.h"
#include "httptestfixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Reads exactly `size` bytes, or what came before the deadline.
QByteArray readExactly(QTcpSocket &socket, qsizetype size, int timeoutMs = 10000)
{
    // May return fewer bytes than asked when the peer closes or time runs out; callers notice
    // because the comparison with the expected bytes then fails.
    QByteArray bytes;
    QDeadlineTimer deadline(timeoutMs);
    // The wait happens only when nothing is buffered. A wait that fails on a live connection goes
    // round again until the deadline, while one that fails on a closed connection ends the loop at
    // once. The floor of 1 matters because the remaining time can reach 0 after the loop test.
    while (bytes.size() < size && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            if (socket.state() != QAbstractSocket::ConnectedState)
                break;
        // Reads no more than is still missing, so bytes of a following reply stay in the socket
        // for the next call. A stray byte between two replies therefore turns up at the front of
        // the next comparison.
        bytes += socket.read(size - bytes.size());
    }
    return bytes;
}

QByteArray chunked(const QByteArray &body, const QList<qsizetype> &chunkSizes)
{
    QByteArray out;
    qsizetype offset = 0;
    for (qsizetype size : chunkSizes) {
        out += QByteArray::number(size, 16) + "\r\n" + body.mid(offset, size) + "\r\n";
        offset += size;
    }
    return out + "0\r\n\r\n";
}

// Connections waiting to be accepted on the loopback listening socket of this port, as the system
// reports them; -1 when there is no such socket.
int acceptQueueLength(quint16 port)
{
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray local = "0100007F:" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray &line : table.readAll().split('\n')) {
        // The columns are aligned with runs of blanks; simplified() reduces these to one so the
        // field indexes hold. In the fifth field only the part after the colon counts:
        // 00000000:00000096 gives 150. The heading line and the empty last line fail the tests
        // below.
        const QList<QByteArray> fields = line.simplified().split(' ');
        // sl, local address, remote address, state (0A: listening), tx_queue:rx_queue
        if (fields.size() > 4 && fields.at(1) == local && fields.at(3) == "0A")
            return int(fields.at(4).mid(fields.at(4).indexOf(':') + 1).toInt(nullptr, 16));
    }
    return -1;
}

// The reply has no length header, so its end is the closing of the connection; this is why the
// newcomers are read with rawExchange(), which collects until the close.
const QByteArray refusal("HTTP/1.1 503 too many connections\r\nConnection: close\r\n\r\nToo many connections\r\n");

} // namespace

class tst_HttpConnectionHandler : public QObject
{
    Q_OBJECT

private slots:
    void replyBytesOnKeptAliveConnection_data();
    void replyBytesOnKeptAliveConnection();
    void partsAtOnceReachASlowReader_data();
    void partsAtOnceReachASlowReader();
    void acceptedSocketsHaveLowDelay();
    void burstWaitsInTheAcceptQueue();
    void trickledRequestsAreCutAtTheDeadline_data();
    void trickledRequestsAreCutAtTheDeadline();
    void requestDeadlineFromSettings();
};

// Each row pairs a request with the full reply it must produce. The size and piece in the target
// and the chunk list in the expected bytes describe the same split, so change them together.
void tst_HttpConnectionHandler::replyBytesOnKeptAliveConnection_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray page = bulkBytes(250000);
    QTest::addRow("chunked page in 100000-byte parts")
            << QByteArray("/bulk?size=250000&piece=100000") << QByteArray("GET")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(page, { 100000, 100000, 50000 });
    // 3000 / 7 gives 428 chunks of 7 bytes, 2996 in all, and 3000 % 7 adds the last chunk of 4.
    QTest::addRow("many small chunks")
            << QByteArray("/bulk?size=3000&piece=7") << QByteArray("GET")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                    + chunked(bulkBytes(3000), QList<qsizetype>(3000 / 7, 7) << 3000 % 7);
    // The final part gets a chunk of its own and the end marker follows it, just as if the reply
    // had been ended separately.
    QTest::addRow("chunked, the last part carries data")
            << QByteArray("/bulk?size=150000&piece=100000&last=1") << QByteArray("GET")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(bulkBytes(150000), { 100000, 50000 });
    // With a known length the body goes out raw, so the borders between the parts must leave no
    // trace: three of 65536 bytes and one of 3392.
    QTest::addRow("length set by the handler, 65536-byte parts")
            << QByteArray("/bulk?size=200000&piece=65536&length=1") << QByteArray("GET")
            << "HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n" + bulkBytes(200000);
    // The only part is also the last, so the whole length is known before anything is sent. The
    // reply is expected to carry Content-Length although the handler was not asked to set it.
    QTest::addRow("one last part of 1 MB")
            << QByteArray("/bulk?size=1000000&piece=1000000&last=1") << QByteArray("GET")
            << "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + bulkBytes(1000000);
    // All parts handed over at once must reach the wire as the same bytes.
    QTest::addRow("parts at once: chunked page in 100000-byte parts")
            << QByteArray("/bulk?size=250000&piece=100000&inparts=1") << QByteArray("GET")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(page, { 100000, 100000, 50000 });
    // The empty last part may add only the end marker. Written as a chunk of its own it would put
    // a second zero chunk on the wire, which the client would take for the start of the next
    // reply.
    QTest::addRow("parts at once: one part, ended by an empty last part")
            << QByteArray("/bulk?size=70001&piece=100000&inparts=1&last=1") << QByteArray("GET")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(bulkBytes(70001), { 70001 });
    // Parts handed over together still keep one chunk each; merging them would change the bytes.
    QTest::addRow("parts at once: many small chunks")
            << QByteArray("/bulk?size=3000&piece=7&inparts=1") << QByteArray("GET")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                    + chunked(bulkBytes(3000), QList<qsizetype>(3000 / 7, 7) << 3000 % 7);
    // Nothing follows the parts on the wire here, so what the kernel held back for more must
    // still leave when the reply ends.
    QTest::addRow("parts at once: length set by the handler")
            << QByteArray("/bulk?size=200001&piece=65536&length=1&inparts=1") << QByteArray("GET")
            << "HTTP/1.1 200 OK\r\nContent-Length: 200001\r\n\r\n" + bulkBytes(200001);
    // A HEAD reply ends with its headers, so not even the zero chunk may follow.
    QTest::addRow("parts at once: HEAD")
            << QByteArray("/bulk?size=250000&piece=100000&inparts=1") << QByteArray("HEAD")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    QTest::addRow("prepared: chunked page in 100000-byte parts")
            << QByteArray("/bulk?size=250000&piece=100000&prepared=1") << QByteArray("GET")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(page, { 100000, 100000, 50000 });
    QTest::addRow("prepared: many small chunks")
            << QByteArray("/bulk?size=3000&piece=7&prepared=1&last=1") << QByteArray("GET")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                    + chunked(bulkBytes(3000), QList<qsizetype>(3000 / 7, 7) << 3000 % 7);
    // Same bytes as the plain prepared row: the way the reply is ended must not show, so the end
    // marker has to appear exactly once.
    QTest::addRow("prepared: ended with the parts")
            << QByteArray("/bulk?size=250000&piece=100000&prepared=1&last=with") << QByteArray("GET")
            << "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(page, { 100000, 100000, 50000 });
    QTest::addRow("prepared: ended with the parts, HEAD")
            << QByteArray("/bulk?size=250000&piece=100000&prepared=1&last=with") << QByteArray("HEAD")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    QTest::addRow("prepared: ended with the parts, length set by the handler")
            << QByteArray("/bulk?size=200001&piece=65536&length=1&prepared=1&last=with") << QByteArray("GET")
            << "HTTP/1.1 200 OK\r\nContent-Length: 200001\r\n\r\n" + bulkBytes(200001);
    // Not chunked: the prepared chunked form must not reach the wire.
    QTest::addRow("prepared: length set by the handler")
            << QByteArray("/bulk?size=200001&piece=65536&length=1&prepared=1") << QByteArray("GET")
            << "HTTP/1.1 200 OK\r\nContent-Length: 200001\r\n\r\n" + bulkBytes(200001);
    QTest::addRow("prepared: HEAD")
            << QByteArray("/bulk?size=250000&piece=100000&prepared=1") << QByteArray("HEAD")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    QTest::addRow("HEAD of a chunked reply") << QByteArray("/bulk?size=250000&piece=100000") << QByteArray("HEAD")
                                             << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
    // The header announces the length a GET would deliver, though no body is sent.
    QTest::addRow("HEAD of a reply with length")
            << QByteArray("/bulk?size=200000&piece=65536&length=1") << QByteArray("HEAD")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 200000\r\n\r\n");
}

// Sends four equal requests over one connection, so a reply with a byte too many or too few also
// spoils the ones after it. This is what catches a body sent after HEAD, since the first
// comparison reads only the headers.
void tst_HttpConnectionHandler::replyBytesOnKeptAliveConnection()
{
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, expected);

    // The handler is declared before the server and so destroyed after it; the server thread holds
    // a pointer to it. The other server tests keep this order too.
    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    QVERIFY(server.listening());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    const QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: x\r\n\r\n";

    // One after the other, then two pipelined: every reply byte for byte, and
    // nothing between or after them.
    for (int round = 0; round < 2; ++round) {
        socket.write(request);
        QCOMPARE(readExactly(socket, expected.size()), expected);
    }
    // Both requests leave in one write, so the server may read the second along with the first and
    // must keep it until the first is answered.
    socket.write(request + request);
    QCOMPARE(readExactly(socket, 2 * expected.size()), expected + expected);
    // Silence for 300 ms shows that nothing trails the last reply, and the state check below shows
    // that the server kept the connection open.
    QVERIFY(!socket.waitForReadyRead(300));
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);
}

// Far more than the kernel buffers between the two ends: the server must wait for room, not
// drop or reorder what the kernel did not take at once.
void tst_HttpConnectionHandler::partsAtOnceReachASlowReader_data()
{
    QTest::addColumn<QByteArray>("how");
    QTest::addRow("from the bytes") << QByteArray("inparts=1");
    QTest::addRow("prepared in a memory file") << QByteArray("prepared=1");
}

void tst_HttpConnectionHandler::partsAtOnceReachASlowReader()
{
    QFETCH(QByteArray, how);
    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    QVERIFY(server.listening());
    QTcpSocket socket;
    socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 16384);
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    // Gives 240 chunks of 100000 bytes and a last one of 17, so the short tail is checked as well.
    const qsizetype size = 24 * 1000 * 1000 + 17;
    QList<qsizetype> chunks(size / 100000, 100000);
    chunks << size % 100000;
    const QByteArray expected = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(bulkBytes(size), chunks);
    socket.write("GET /bulk?size=" + QByteArray::number(size) + "&piece=100000&" + how + " HTTP/1.1\r\nHost: x\r\n\r\n");
    QByteArray received;
    // Small reads: the reader stays behind the writer all the way.
    QDeadlineTimer deadline(60000);
    while (received.size() < expected.size() && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))
            && socket.state() != QAbstractSocket::ConnectedState)
            break;
        // Capped at 4096 bytes a turn, and near the end at what is still missing.
        received += socket.read(qMin<qint64>(4096, expected.size() - received.size()));
    }
    // The length comes first, so a lost tail is told apart from bytes that arrived altered or in
    // the wrong order, which only the second check finds.
    QCOMPARE(received.size(), expected.size());
    QVERIFY(received == expected);
}

void tst_HttpConnectionHandler::acceptedSocketsHaveLowDelay()
{
    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET /parts?n=2 HTTP/1.1\r\nHost: x\r\n\r\n");
    // A client counts as connected as soon as the kernel has finished the handshake, perhaps
    // before the server accepts. The first reply bytes prove that the server's socket exists and
    // is in use, so the lookup by port pair can find it.
    QVERIFY(socket.waitForReadyRead(5000));
    QCOMPARE(serverSideLowDelay(server.port(), socket.localPort()), 1);
}

// A burst far larger than the system's usual queue of 50 arrives while the listener cannot
// accept: every connection waits in the queue, none is dropped to be retried later, and each is
// served once the listener accepts again.
void tst_HttpConnectionHandler::burstWaitsInTheAcceptQueue()
{
    TestHandler handler;
    quentra::ListenerSettings settings = testSettings();
    // Must stay above the burst of 150; with fewer handlers some clients could get the 503 reply
    // instead of being served.
    settings.maxThreads = 200;
    ServerThread server(settings, &handler);
    QVERIFY(server.listening());
    QSemaphore blocked, resume;
    // The call runs on the listener's own thread and sleeps there, which stops it from accepting.
    // Waiting for blocked makes sure this has happened before the first client connects; otherwise
    // some connections could be accepted early and the count below would fall short.
    QMetaObject::invokeMethod(server.listener(), [&] {
        blocked.release();
        resume.acquire();
    });
    blocked.acquire();
    // A failing check returns from the test early, and the server thread would then sleep on for
    // good. The guard is declared after the server and the semaphores, so it wakes the thread
    // before any of them is destroyed.
    auto release = qScopeGuard([&] { resume.release(); });

    constexpr int burst = 150;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < burst; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, server.port());
        // Succeeds although nobody accepts, because the kernel completes the handshake for
        // connections that fit in the queue.
        QVERIFY(clients.back()->waitForConnected(5000));
        clients.back()->write("GET /parts?n=1 HTTP/1.1\r\nHost: x\r\n\r\n");
    }
    // The retrying comparison runs the event loop, which also lets the clients' requests leave. A
    // shorter queue would hold the count below 150 until the time is up.
    QTRY_COMPARE_WITH_TIMEOUT(acceptQueueLength(server.port()), burst, 10000);

    // The guard is disarmed because the thread must wake now, not at the end of the test: the
    // clients below can be answered only after that.
    release.dismiss();
    resume.release();
    const QByteArray expected = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\npart0;\r\n0\r\n\r\n";
    for (auto &client : clients)
        QCOMPARE(readExactly(*client, expected.size()), expected);
}

// Neither request can complete in time. The body lacks 5000 bytes and gets about one per 100 ms,
// some 40 before the deadline of 4000; the head grows a header line that never ends.
void tst_HttpConnectionHandler::trickledRequestsAreCutAtTheDeadline_data()
{
    QTest::addColumn<QByteArray>("opening");
    QTest::addColumn<QByteArray>("trickle");

    QTest::addRow("trickled body") << QByteArray("POST /echo HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n")
                                   << QByteArray("b");
    QTest::addRow("trickled head") << QByteArray("GET /echo HTTP/1.1\r\n") << QByteArray("X");
}

// Many clients sending a byte now and then: while they hold every handler a
// newcomer gets the whole 503 reply, never a reset; at the deadline they are
// cut although each of them still sends well inside the read time-out, and a
// normal client is served again.
void tst_HttpConnectionHandler::trickledRequestsAreCutAtTheDeadline()
{
    QFETCH(QByteArray, opening);
    QFETCH(QByteArray, trickle);

    quentra::ListenerSettings settings = testSettings();
    settings.maxThreads = 4;
    // Far above the request deadline and also above the 15000 the test waits, so a cut seen here
    // cannot come from the read time-out.
    settings.readTimeout = 20000;
    settings.requestTimeout = 4000;
    TestHandler handler;
    ServerThread server(settings, &handler);
    QVERIFY(server.listening());

    std::vector<std::unique_ptr<QTcpSocket>> tricklers;
    for (int i = 0; i < 12; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket->waitForConnected(5000));
        socket->write(opening);
        QVERIFY(socket->waitForBytesWritten(5000));
        tricklers.push_back(std::move(socket));
    }
    // Gives the listener time to hand four connections to the handlers and refuse the other eight
    // before the newcomers arrive.
    QTest::qWait(200);

    // Those beyond the four handlers were refused; the newcomers are too.
    for (int i = 0; i < 10; ++i)
        QCOMPARE(rawExchange(server.port(), "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n"), refusal);

    QDeadlineTimer giveUp(15000);
    int refused = 0;
    int cut = 0;
    QList<QByteArray> replies(tricklers.size());
    while (cut + refused < int(tricklers.size()) && !giveUp.hasExpired()) {
        // The counts start afresh on each pass, so every client is judged by its present state and
        // none is counted twice. The loop ends once no client is connected.
        cut = refused = 0;
        for (size_t i = 0; i < tricklers.size(); ++i) {
            QTcpSocket &socket = *tricklers[i];
            // Collected before the state is looked at, so a refusal that came together with the
            // close is not mistaken for a cut. A closed client with no bytes was cut; one with
            // bytes was refused.
            replies[i] += socket.readAll();
            if (socket.state() == QAbstractSocket::ConnectedState) {
                socket.write(trickle);
                socket.flush();
            } else if (replies[i].isEmpty()) {
                ++cut;
            } else {
                ++refused;
            }
        }
        QTest::qWait(100);
        for (auto &socket : tricklers)
            socket->waitForReadyRead(1);
    }
    // Twelve clients less the four that got a handler. Which of them got one is not assumed; only
    // the totals and the text of the refusals are checked.
    QCOMPARE(refused, 8);
    QCOMPARE(cut, 4);
    for (const QByteArray &reply : std::as_const(replies)) {
        if (!reply.isEmpty())
            QCOMPARE(reply, refusal);
    }
    // Asks the server to close, so rawExchange() returns at the end of the reply rather than at
    // its time-out.
    const ParsedReply served = parseReply(rawExchange(server.port(), "GET /echo HTTP/1.1\r\nConnection: close\r\n\r\n"));
    QCOMPARE(served.status, 200);
}

void tst_HttpConnectionHandler::requestDeadlineFromSettings()
{
    // Opened only to obtain a unique file name; the file stays on disk until this object is
    // destroyed.
    QTemporaryFile file;
    QVERIFY(file.open());
    file.close();
    {
        // The inner block destroys this object, which writes the value out before the next one
        // reads the file.
        QSettings settings(file.fileName(), QSettings::IniFormat);
        settings.setValue("listener/requestTimeout", 1234);
    }
    QSettings settings(file.fileName(), QSettings::IniFormat);
    settings.beginGroup("listener");
    QCOMPARE(quentra::ListenerSettings::fromSettings(settings).requestTimeout, 1234);
    settings.endGroup();
    // A group without keys must yield a usable default, not 0.
    settings.beginGroup("nothing");
    QVERIFY(quentra::ListenerSettings::fromSettings(settings).requestTimeout > 0);
}

QTEST_GUILESS_MAIN(tst_HttpConnectionHandler)
#include "tst_httpconnectionhandler.moc"
