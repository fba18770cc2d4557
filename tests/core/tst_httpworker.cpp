/*
 * Checks an HTTP worker thread against a real socket server that lives in the test's own thread.
 * The requested path selects the canned answer; a helper runs one worker inside a local event loop
 * and copies what its signals and getters report into a plain record, which the tests compare with
 * their expectations. Server and helper share one thread, so the server can answer only while that
 * loop spins. The server has to listen before a URL is built, because its port is not known
 * earlier.
 */
#include "httpworker.h"

#include <QEventLoop>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace {

// A tiny HTTP/1.1 server on 127.0.0.1: "/ok" answers 200, "/missing" 404, "/slow" never answers,
// "/big" sends 2 MB with its length announced, "/bigunannounced" 2 MB without.
class TestServer : public QObject
{
    Q_OBJECT
public:
    TestServer()
    {
        // Takes connections until nextPendingConnection() returns null, so several that arrived
        // together are all hooked up. The sockets are children of m_server and go with it.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onData(socket); });
        });
    }

    // Port 0 lets the system pick a free port, so parallel runs do not collide. url() reads the
    // choice back.
    bool listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

    QByteArray lastRequest;

private:
    // A request may arrive in pieces, so the bytes are gathered per socket until the blank line
    // that ends the headers. A GET has no body, so the request is complete then, and lastRequest
    // never holds half of one.
    void onData(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        lastRequest = buffer;
        // "GET /ok HTTP/1.1" splits into "GET", "/ok" and the rest, so item 1 is the target. A
        // malformed line gives an empty target, which ends in the 404 answer.
        const QByteArray target = buffer.split(' ').value(1);
        if (target.startsWith("/slow"))
            return; // keep the connection open and silent
        // This prefix matches "/bigunannounced" too; the flag below tells the two apart.
        if (target.startsWith("/big")) {
            const QByteArray big(2 * 1024 * 1024, 'x');
            const bool announced = !target.startsWith("/bigunannounced");
            // Without a Content-Length the client learns the end of the body only from the
            // connection closing.
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n"
                          + (announced ? "Content-Length: " + QByteArray::number(big.size()) + "\r\n" : QByteArray())
                          + "\r\n" + big);
            // Closes only after the buffered bytes have been written, so the body is not cut
            // short.
            socket->disconnectFromHost();
            return;
        }
        const bool ok = target.startsWith("/ok");
        const QByteArray body = ok ? QByteArray("{\"answer\": 42}") : QByteArray("not here");
        socket->write((ok ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                      + QByteArray("Content-Type: text/plain\r\nContent-Length: ") + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

// Holds counts instead of flags for the signals, so one that is sent twice shows up. The getters'
// values are copied in the handlers because the worker no longer exists when the tests look at
// them.
struct Outcome
{
    int dataReadyCount = 0;
    int timeoutCount = 0;
    int tooLargeCount = 0;
    QByteArray body;
    QByteArray result;
    bool valid = false;
    bool timedOut = false;
    bool deleted = false;
};

// Runs one worker the way callers do (finished -> deleteLater) and waits until it is gone.
Outcome fetch(const QString &url, qint64 maximumBodySize = 0)
{
    Outcome outcome;
    auto *worker = new HttpWorker(url, QStringLiteral("Zimbrel - Quillore/10.3.0"));
    worker->setMaximumBodySize(maximumBodySize);
    // A direct connection runs this in the thread that emits, at that very moment. The two
    // handlers below go through context, which lives in this thread, so signals from the worker's
    // own thread wait for the loop.
    QObject::connect(worker, &HttpWorker::tooLarge, worker, [&outcome, worker] {
        ++outcome.tooLargeCount;
        outcome.valid = worker->wasValid();
        outcome.result = worker->getResult();
    }, Qt::DirectConnection);
    QEventLoop loop;
    QObject context;
    QObject::connect(worker, &HttpWorker::dataReady, &context, [&outcome, worker](const QByteArray &body) {
        ++outcome.dataReadyCount;
        outcome.body = body;
        outcome.result = worker->getResult();
        outcome.valid = worker->wasValid();
        outcome.timedOut = worker->wasTimeout();
    });
    QObject::connect(worker, &HttpWorker::timeout, &context, [&outcome, worker] {
        ++outcome.timeoutCount;
        outcome.valid = worker->wasValid();
        outcome.timedOut = worker->wasTimeout();
    });
    // Signals the worker queued before it finished are delivered ahead of the deletion, so the
    // handlers above still find a live object.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    QObject::connect(worker, &QObject::destroyed, &loop, [&] {
        outcome.deleted = true;
        loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit); // a hung worker fails the test instead of hanging it
    // Looked up by name at run time, so "get" must stay a slot or invokable. A rename would still
    // compile, and each fetch would then wait for the 30 s timer with deleted left false.
    QMetaObject::invokeMethod(worker, "get");
    loop.exec();
    return outcome;
}

} // namespace

class tst_HttpWorker : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_server.listen()); }

    void replies_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::addRow("200") << "/ok" << QByteArray("{\"answer\": 42}") << true;
        QTest::addRow("404 keeps its body") << "/missing" << QByteArray("not here") << false;
        // url() pastes the path in unencoded, so the worker itself has to turn the space into %20.
        QTest::addRow("tolerant url") << "/ok/with space" << QByteArray("{\"answer\": 42}") << true;
    }

    void replies()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        const Outcome outcome = fetch(m_server.url(path));
        QVERIFY(outcome.deleted);
        QCOMPARE(outcome.dataReadyCount, 1);
        QCOMPARE(outcome.timeoutCount, 0);
        QCOMPARE(outcome.body, body);
        QCOMPARE(outcome.result, body);
        QCOMPARE(outcome.valid, valid);
        QCOMPARE(outcome.timedOut, false);
        // Only the row with a space is held to the encoded form; the others pass by the second
        // half.
        QVERIFY(m_server.lastRequest.startsWith("GET /ok/with%20space ") || !path.contains(' '));
        QVERIFY(m_server.lastRequest.contains("\r\nUser-Agent: Zimbrel - Quillore/10.3.0\r\n"));
    }

    // Borrows a free port and closes it again, so that nothing listens there. A failed connection
    // still gives one dataReady, with an empty body and wasValid() false, and does not count as a
    // timeout.
    void refusedConnection()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        const quint16 port = closed.serverPort();
        closed.close();
        const Outcome outcome = fetch(QStringLiteral("http://127.0.0.1:%1/ok").arg(port));
        QCOMPARE(outcome.dataReadyCount, 1);
        QCOMPARE(outcome.timeoutCount, 0);
        QVERIFY(outcome.body.isEmpty());
        QCOMPARE(outcome.valid, false);
    }

    void bodyPastTheLimit_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<bool>("refused");
        // The body has 2097152 bytes: a limit of 1048576 refuses it, 4194304 lets it through, and
        // 0 means no limit.
        QTest::addRow("announced, past the limit") << "/big" << qint64(1024 * 1024) << true;
        QTest::addRow("unannounced, past the limit") << "/bigunannounced" << qint64(1024 * 1024) << true;
        QTest::addRow("within the limit") << "/big" << qint64(4 * 1024 * 1024) << false;
        QTest::addRow("no limit") << "/bigunannounced" << qint64(0) << false;
    }

    // Exactly one of the three signals: the body, or tooLarge with nothing kept.
    void bodyPastTheLimit()
    {
        QFETCH(QString, path);
        QFETCH(qint64, limit);
        QFETCH(bool, refused);
        const Outcome outcome = fetch(m_server.url(path), limit);
        QVERIFY(outcome.deleted);
        QCOMPARE(outcome.timeoutCount, 0);
        QCOMPARE(outcome.tooLargeCount, refused ? 1 : 0);
        QCOMPARE(outcome.dataReadyCount, refused ? 0 : 1);
        QCOMPARE(outcome.valid, !refused);
        if (refused)
            QVERIFY(outcome.result.isEmpty());
        else
            QCOMPARE(outcome.body.size(), 2 * 1024 * 1024);
    }

    void slowReplyTimesOut()
    {
        const Outcome outcome = fetch(m_server.url(QStringLiteral("/slow")));
        QVERIFY(outcome.deleted);
        QCOMPARE(outcome.timeoutCount, 1);
        QCOMPARE(outcome.dataReadyCount, 0);
        QCOMPARE(outcome.timedOut, true);
        // A timeout leaves wasValid() true, so callers have to ask wasTimeout() as well.
        QCOMPARE(outcome.valid, true);
    }

private:
    TestServer m_server;
};

// Supplies the QCoreApplication that the sockets, timers and queued signals depend on, without
// needing a display.
QTEST_GUILESS_MAIN(tst_HttpWorker)
#include "tst_httpworker.moc"
