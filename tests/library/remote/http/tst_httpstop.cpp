// Stopping the server while handlers are busy: it returns within its bound,
// handlers waiting on the stopping thread answer 503, and no thread or socket
// is left once they are done.
#include "blockingcall.h"
#include "httpconnectionhandlerpool.h"
#include "httplistener.h"
#include "httpresponse.h"
#include "httptestfixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class tst_HttpStop : public QObject
{
    Q_OBJECT

private:
    // curl, started here and collected later; the listener runs on this thread.
    std::unique_ptr<QProcess> startCurl(quint16 port, const QString &path)
    {
        auto curl = std::make_unique<QProcess>();
        curl->start("curl", { "-q", "--noproxy", "*", "-s", "-i", "--max-time", "20",
                              QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path) });
        curl->waitForStarted();
        return curl;
    }
    // Runs this thread's events until the handler is inside service().
    static bool waitEntered(TestHandler &handler)
    {
        QElapsedTimer timer;
        timer.start();
        while (!handler.entered.tryAcquire(1, 10)) {
            QCoreApplication::processEvents();
            if (timer.elapsed() > 15000)
                return false;
        }
        return true;
    }

private slots:
    void initTestCase();
    void handlerWaitingOnStoppingThread();
    void handlerBlockedElsewhere();
    void idleKeepAliveConnections();
};

void tst_HttpStop::initTestCase()
{
    // Qt starts helper threads with the first child process and socket:
    // the counts below are taken after those exist.
    QCOMPARE(runProgram("curl", { "--version" }).exitCode, 0);
    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    QVERIFY(!rawExchange(server.port(), "GET /echo HTTP/1.0\r\n\r\n").isEmpty());
}

void tst_HttpStop::handlerWaitingOnStoppingThread()
{
    const int threadsBefore = threadCount();
    const int filesBefore = openFileCount();

    TestHandler handler;
    QObject mainThreadObject;
    std::atomic_bool callRan { false };
    std::atomic_bool callResult { true };
    handler.onGate = [&](quentra::HttpResponse &response) {
        // As a handler that needs the main thread's answer does.
        const bool ok = quentra::callBlocking(&mainThreadObject, [&] { callRan = true; });
        callResult = ok;
        if (!ok) {
            response.setStatus(503, "Service Unavailable");
            response.write("stopping", true);
        } else {
            response.write("answered", true);
        }
    };

    auto *listener = new quentra::HttpListener(testSettings(), &handler);
    QVERIFY(listener->isListening());
    auto curl = startCurl(listener->serverPort(), "/gate");
    QVERIFY(waitEntered(handler));

    // From here on this thread runs no events until the stop is done: the
    // handler's call to it cannot be served, as in a real stop.
    handler.go.release();
    QElapsedTimer timer;
    timer.start();
    delete listener;
    QVERIFY2(timer.elapsed() < quentra::HttpConnectionHandlerPool::stopWaitMs, "stop waited for the full bound");

    QVERIFY(curl->waitForFinished(20000));
    const ParsedReply reply = parseReply(curl->readAllStandardOutput());
    QCOMPARE(reply.status, 503);
    QCOMPARE(reply.body, QByteArray("stopping"));
    QVERIFY(!callResult);
    // The call that was given up never runs later.
    QCoreApplication::processEvents();
    QVERIFY(!callRan);

    QTRY_VERIFY(threadCount() <= threadsBefore);
    QTRY_VERIFY(openFileCount() <= filesBefore);
}

void tst_HttpStop::handlerBlockedElsewhere()
{
    const int threadsBefore = threadCount();
    const int filesBefore = openFileCount();

    TestHandler handler;
    QSemaphore release;
    handler.onGate = [&](quentra::HttpResponse &response) {
        release.acquire(); // something that knows nothing of the stop
        response.write("late", true);
    };
    auto *listener = new quentra::HttpListener(testSettings(), &handler);
    auto curl = startCurl(listener->serverPort(), "/gate");
    QVERIFY(waitEntered(handler));
    handler.go.release();

    QElapsedTimer timer;
    timer.start();
    delete listener;
    // Bounded: it does not wait for the handler to finish.
    QVERIFY(timer.elapsed() < quentra::HttpConnectionHandlerPool::stopWaitMs + 2000);

    release.release();
    QVERIFY(curl->waitForFinished(20000));
    // The left thread ends and cleans up after itself.
    QTRY_VERIFY(threadCount() <= threadsBefore);
    QTRY_VERIFY(openFileCount() <= filesBefore);
}

void tst_HttpStop::idleKeepAliveConnections()
{
    const int threadsBefore = threadCount();
    const int filesBefore = openFileCount();
    {
        TestHandler handler;
        ServerThread server(testSettings(), &handler);
        QList<QTcpSocket *> clients;
        for (int i = 0; i < 5; ++i) {
            auto *s = new QTcpSocket;
            s->connectToHost(QHostAddress::LocalHost, server.port());
            QVERIFY(s->waitForConnected(5000));
            s->write("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
            QVERIFY(s->waitForReadyRead(5000));
            clients << s;
        }
        QElapsedTimer timer;
        timer.start();
        server.stop();
        QVERIFY(timer.elapsed() < quentra::HttpConnectionHandlerPool::stopWaitMs);
        for (QTcpSocket *s : std::as_const(clients)) {
            if (s->state() == QAbstractSocket::ConnectedState)
                QVERIFY(s->waitForDisconnected(5000));
        }
        qDeleteAll(clients);
    }
    QTRY_VERIFY(threadCount() <= threadsBefore);
    QTRY_VERIFY(openFileCount() <= filesBefore);
}

QTEST_GUILESS_MAIN(tst_HttpStop)
#include "tst_httpstop.moc"
