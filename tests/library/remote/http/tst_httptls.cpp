// TLS from the listener settings, with a certificate made by openssl here.
#include "httplistener.h"
#include "httptestfixture.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTest>

// Makes one key and self-signed certificate in a temporary folder, then starts a separate server
// for each case and asks it for pages with curl or QSslSocket. The certificate step runs first and
// the cases share its files through m_dir. The handler is declared before the server, so it is
// still there when the server is destroyed. The cases look at certificate checking, connection
// reuse, the refusal of a surplus client, socket options, relative paths and a key file that does
// not exist.
class tst_HttpTls : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // Only the two file paths differ from the plain test settings, so a difference in behaviour
    // comes from TLS alone.
    quentra::ListenerSettings tlsSettings() const
    {
        quentra::ListenerSettings settings = testSettings();
        settings.sslKeyFile = m_dir.filePath("key.pem");
        settings.sslCertFile = m_dir.filePath("cert.pem");
        return settings;
    }

    QString https(quint16 port, const QString &path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(path);
    }

private slots:
    void initTestCase();
    void servesOverTls();
    void refusalOverTls();
    void tlsSocketsHaveLowDelay();
    void relativeKeyFilesFromSettings();
    void missingKeyFileMeansPlain();
};

void tst_HttpTls::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // With -nodes the key is written without a pass phrase, so the server can load it unattended.
    const ProcessResult r = runProgram("openssl", { "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
                                                    m_dir.filePath("key.pem"), "-out", m_dir.filePath("cert.pem"),
                                                    "-days", "2", "-subj", "/CN=localhost" });
    // A failure here keeps Qt Test from running the cases, which would lack their certificate.
    QVERIFY2(r.exitCode == 0, r.err.constData());
}

void tst_HttpTls::servesOverTls()
{
    quentra::ListenerSettings settings = tlsSettings();
    TestHandler handler;
    ServerThread server(settings, &handler);
    QVERIFY(server.listening());

    // Trusting exactly our certificate, and two requests on one connection.
    const ProcessResult r = runCurl({ "--cacert", m_dir.filePath("cert.pem"), "--resolve",
                                      QStringLiteral("localhost:%1:127.0.0.1").arg(server.port()), "-w",
                                      "\\n%{num_connects}\\n", QStringLiteral("https://localhost:%1/echo?a=1").arg(server.port()),
                                      QStringLiteral("https://localhost:%1/echo?a=2").arg(server.port()) });
    // Exit code 0 also means the certificate and host name were accepted, since -k is not given.
    QVERIFY2(r.exitCode == 0, r.err.constData());
    // Each reply is followed by a newline, its count of new connections and another newline: body,
    // 1, body, 0 and an empty rest.
    const QList<QByteArray> parts = r.out.split('\n');
    QCOMPARE(parts.size(), 5); // the last one empty
    QCOMPARE(QJsonDocument::fromJson(parts.at(0)).object()["last"].toObject()["a"].toString(), QStringLiteral("1"));
    QCOMPARE(parts.at(1), QByteArray("1"));
    QCOMPARE(QJsonDocument::fromJson(parts.at(2)).object()["last"].toObject()["a"].toString(), QStringLiteral("2"));
    // No new connection was opened for the second request, so the first one was reused.
    QCOMPARE(parts.at(3), QByteArray("0"));

    // Plain HTTP to the TLS port gets no HTTP answer.
    const ProcessResult plain = runCurl({ "-o", "/dev/null", "-w", "%{http_code}",
                                          QStringLiteral("http://127.0.0.1:%1/echo").arg(server.port()) });
    // curl prints 000 when it received no HTTP status at all.
    QCOMPARE(plain.out, QByteArray("000"));
}

void tst_HttpTls::tlsSocketsHaveLowDelay()
{
    quentra::ListenerSettings settings = tlsSettings();
    TestHandler handler;
    ServerThread server(settings, &handler);
    QSslSocket socket;
    // The self-signed certificate is unknown to the system, so checking it would end the
    // handshake.
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted("127.0.0.1", server.port());
    QVERIFY(socket.waitForEncrypted(10000));
    socket.write("GET /parts?n=2 HTTP/1.1\r\nHost: x\r\n\r\n");
    // Once reply bytes arrive, the server side of this connection surely exists and can be looked
    // up by the two ports.
    QVERIFY(socket.waitForReadyRead(10000));
    // The first read may hold just part of the reply, so only its start is compared.
    QVERIFY(socket.readAll().startsWith("HTTP/1.1 200 OK"));
    QCOMPARE(serverSideLowDelay(server.port(), socket.localPort()), 1);
}

void tst_HttpTls::refusalOverTls()
{
    quentra::ListenerSettings settings = tlsSettings();
    settings.maxThreads = 1;
    TestHandler handler;
    ServerThread server(settings, &handler);
    // The one handler is held by a client inside /gate.
    QProcess holder;
    holder.start("curl", { "-q", "--noproxy", "*", "-s", "-k", "--max-time", "20", https(server.port(), "/gate") });
    // Without this wait the /echo request could take the single handler first, and nothing would
    // be refused.
    QVERIFY(handler.entered.tryAcquire(1, 15000));
    const ProcessResult refused = runCurl({ "-k", "-i", https(server.port(), "/echo") });
    QCOMPARE(parseReply(refused.out).status, 503);
    QCOMPARE(parseReply(refused.out).body, QByteArray("Too many connections\r\n"));
    // The holder stays in /gate until this release. Its complete answer then shows that the
    // refusal did not disturb the running request.
    handler.go.release();
    QVERIFY(holder.waitForFinished(20000));
    QCOMPARE(holder.readAllStandardOutput(), QByteArray("gate passed"));
}

void tst_HttpTls::relativeKeyFilesFromSettings()
{
    QSettings file(m_dir.filePath("server.ini"), QSettings::IniFormat);
    file.beginGroup("listener");
    file.setValue("host", "127.0.0.1");
    file.setValue("port", 0);
    file.setValue("sslKeyFile", "key.pem");
    file.setValue("sslCertFile", "cert.pem");
    // The group is still open, so the keys are read relative to "listener". "key.pem" must come
    // back as a path in the folder of server.ini, not in the working directory.
    const quentra::ListenerSettings settings = quentra::ListenerSettings::fromSettings(file);
    QCOMPARE(settings.sslKeyFile, m_dir.filePath("key.pem"));
    TestHandler handler;
    ServerThread server(settings, &handler);
    const ProcessResult r = runCurl({ "-k", "-o", "/dev/null", "-w", "%{http_code}", https(server.port(), "/echo") });
    QCOMPARE(r.out, QByteArray("200"));
}

void tst_HttpTls::missingKeyFileMeansPlain()
{
    quentra::ListenerSettings settings = testSettings();
    // Nothing creates this file. The certificate does exist, so the missing key alone decides the
    // outcome.
    settings.sslKeyFile = m_dir.filePath("absent.pem");
    settings.sslCertFile = m_dir.filePath("cert.pem");
    TestHandler handler;
    ServerThread server(settings, &handler);
    const ProcessResult r = runCurl({ "-o", "/dev/null", "-w", "%{http_code}",
                                      QStringLiteral("http://127.0.0.1:%1/echo").arg(server.port()) });
    QCOMPARE(r.out, QByteArray("200"));
}

// The include below brings in the moc code that Q_OBJECT needs when the class is declared in a
// .cpp file.
QTEST_GUILESS_MAIN(tst_HttpTls)
#include "tst_httptls.moc"
