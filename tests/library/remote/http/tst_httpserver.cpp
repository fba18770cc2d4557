// The kit's connection handling seen by real clients on loopback: keep-alive,
// chunked replies, parameters, headers and the fixed replies.
#include "httpconnectionhandlerpool.h"
#include "httplistener.h"
#include "httprequest.h"
#include "httpresponse.h"
#include "httptestfixture.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Drives the HTTP kit over real loopback sockets and checks what comes back, either through a curl
// process or through raw sockets where exact bytes, timing or an unread reply matter. Tests
// generally build their own settings, handler and server, send requests, and compare status,
// headers, framing and body, or the JSON the /echo route reports about the request it received.
// Tests with a table take their rows from the matching _data slot. The handler must be set up
// before the server starts and outlive it, because connections call into it from other threads.
// Tests of the pool's size hold the listener directly, so that its handler count can be read.
class tst_HttpServer : public QObject
{
    Q_OBJECT

private:
    // The port is filled in first and the path last, since arg() looks for place markers in the
    // text built so far. A path such as /%65ch%6F or ?p=%4g holds percent signs that would be
    // taken for markers if another arg() followed it.
    QString url(quint16 port, const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path);
    }
    // Returns what /echo reports about the request, parsed from JSON. A failed curl run or a body
    // that is no JSON gives an empty object after at most a warning, so it is the caller's
    // comparisons that fail.
    QJsonObject echo(quint16 port, const QStringList &extra, const QString &path = "/echo")
    {
        // --path-as-is stops curl from tidying dot segments, so the server gets the target as
        // written. The extra options stand before the URL, and each is a list element of its own,
        // so no shell quoting applies.
        ProcessResult r = runCurl(QStringList { "--path-as-is" } << extra << url(port, path));
        if (r.exitCode != 0)
            qWarning() << "curl failed" << r.exitCode << r.err;
        return QJsonDocument::fromJson(r.out).object();
    }

private slots:
    // Qt Test calls the _data slot first and then runs the test of the same name once for each
    // row. The names must match, or the test finds no columns to fetch.
    void keepAlive_data();
    void keepAlive();
    void chunkedReply_data();
    void chunkedReply();
    void parameters_data();
    void parameters();
    void pathDecoding_data();
    void pathDecoding();
    void headersIgnoreCase();
    void headerContinuationAndCookies();
    void foldedHeaderIsOneValue();
    void unfinishedHeadsAreCutAtTheBound();
    void notFound();
    void fixedReplies_data();
    void fixedReplies();
    void pipelinedRequests();
    void tooManyConnections();
    void closingConnectionFreesItsHandlerOnce();
    void throwingHandler();
    void largeBodyWithinLimit();
    void responseHeaders();
    void headRequests();
    void redirect();
    void defaultHandler();
    void idleHandlersAreTrimmed();
    void crowdsFindSpareHandlers_data();
    void crowdsFindSpareHandlers();
    void busyConnectionOutlivesTheReadTimeout();
    void idleConnectionThreadStillRunsItsEvents();
    void silentClientIsDropped_data();
    void silentClientIsDropped();
};

void tst_HttpServer::keepAlive_data()
{
    QTest::addColumn<QStringList>("options");
    // The number of new connections curl opens for its second transfer: 0 means that the first one
    // was reused, 1 that it had been closed.
    QTest::addColumn<int>("secondConnects");
    QTest::addColumn<bool>("closeHeader");

    QTest::addRow("HTTP/1.1 stays open") << QStringList() << 0 << false;
    QTest::addRow("HTTP/1.0 closes") << QStringList { "--http1.0" } << 1 << true;
    QTest::addRow("Connection: close closes") << QStringList { "-H", "Connection: close" } << 1 << true;
    // The value is sent in capitals because connection options are compared without regard to
    // case.
    QTest::addRow("Connection: CLOSE closes") << QStringList { "-H", "Connection: CLOSE" } << 1 << true;
}

void tst_HttpServer::keepAlive()
{
    QFETCH(QStringList, options);
    QFETCH(int, secondConnects);
    QFETCH(bool, closeHeader);

    // Declared before the server so that it is destroyed after it: the server keeps a pointer to
    // the handler and may call it until its own destructor is done.
    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    QVERIFY(server.listening());

    QStringList args = options;
    // Both URLs go to one curl process, since only then can a connection be reused. Each URL has
    // its own -o, and the -w text is printed after each transfer, so a kept connection gives "1
    // 200" and then "0 200", and a closed one "1 200" twice.
    args << "-w" << "%{num_connects} %{http_code}\\n" << "-o" << "/dev/null" << url(server.port(), "/echo") << "-o"
         << "/dev/null" << url(server.port(), "/echo?x=1");
    const ProcessResult r = runCurl(args);
    QCOMPARE(r.exitCode, 0);
    QCOMPARE(QString::fromLatin1(r.out), QStringLiteral("1 200\n%1 200\n").arg(secondConnects));

    // With -D - the header block goes to standard output while the body is thrown away, so a match
    // can only come from the headers. The output is lowered because header names may come in any
    // case.
    const ProcessResult head = runCurl(QStringList(options) << "-D" << "-" << "-o" << "/dev/null" << url(server.port(), "/echo"));
    QCOMPARE(head.out.toLower().contains("connection: close"), closeHeader);
}

void tst_HttpServer::chunkedReply_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<QByteArray>("expectedBody");
    QTest::addColumn<QByteArray>("framing");

    QTest::addRow("three parts") << 3 << QByteArray("6\r\npart0;\r\n6\r\npart1;\r\n6\r\npart2;\r\n0\r\n\r\n")
                                 << QByteArray("transfer-encoding: chunked");
    // Without any part written there is nothing to stream, so the reply is framed by a length of
    // zero instead of by chunks.
    QTest::addRow("no part at all") << 0 << QByteArray() << QByteArray("content-length: 0");
}

void tst_HttpServer::chunkedReply()
{
    QFETCH(int, parts);
    QFETCH(QByteArray, expectedBody);
    QFETCH(QByteArray, framing);

    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    // --raw keeps curl from undoing the chunked coding, so the size lines can be compared byte by
    // byte.
    const ProcessResult r = runCurl({ "-i", "--raw", url(server.port(), QStringLiteral("/parts?n=%1").arg(parts)) });
    QCOMPARE(r.exitCode, 0);
    const ParsedReply reply = parseReply(r.out);
    QCOMPARE(reply.status, 200);
    QVERIFY2(r.out.toLower().contains(framing), r.out.constData());
    QCOMPARE(reply.body, expectedBody);

    // The decoded body is what a client sees.
    const ProcessResult decoded = runCurl({ url(server.port(), QStringLiteral("/parts?n=%1").arg(parts)) });
    QByteArray joined;
    for (int i = 0; i < parts; ++i)
        joined += "part" + QByteArray::number(i) + ";";
    QCOMPARE(decoded.out, joined);
}

void tst_HttpServer::parameters_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("values"); // in the order given
    QTest::addColumn<QString>("last");

    QTest::addRow("query") << QStringList() << "?a=1&b=2" << "b" << QStringList { "2" } << "2";
    QTest::addRow("repeated name keeps every value") << QStringList() << "?a=1&a=2&a=3" << "a"
                                                     << QStringList { "1", "2", "3" } << "3";
    // A name without an equals sign counts as present with one empty value. That differs from the
    // JSON row below, where the name is absent and the list itself is empty.
    QTest::addRow("name without value") << QStringList() << "?flag&x=1" << "flag" << QStringList { "" } << "";
    // The plus must become a blank before the escapes are decoded: a+b%2Bc%41 turns into "a b+cA".
    // In the other order the plus that came from %2B would be lost as a blank too.
    QTest::addRow("plus and percent") << QStringList() << "?t=a+b%2Bc%41" << "t" << QStringList { "a b+cA" }
                                      << "a b+cA";
    // Only the first equals sign separates, so eq=a=b gives the name eq and the value a=b.
    QTest::addRow("value split at first equals") << QStringList() << "?eq=a=b" << "eq" << QStringList { "a=b" }
                                                 << "a=b";
    QTest::addRow("utf-8 escapes") << QStringList() << "?n=%C3%A9t%C3%A9" << "n" << QStringList { "été" }
                                   << "été";
    // curl labels --data-raw as a urlencoded form by default, so the body adds to the query's
    // parameters. Query values come first and the body's after them, which makes the body's value
    // the last one.
    QTest::addRow("form body after query")
            << QStringList { "--data-raw", "a=body&c=x+y" } << "?a=query" << "a" << QStringList { "query", "body" }
            << "body";
    // The charset after the semicolon must not keep the body from being recognised as a form.
    QTest::addRow("form body with explicit type")
            << QStringList { "-H", "Content-Type: application/x-www-form-urlencoded; charset=UTF-8", "--data-raw",
                             "c=x+y" }
            << "" << "c" << QStringList { "x y" } << "x y";
    // The body looks like a form, but its declared type decides, so no parameter c may appear.
    QTest::addRow("json body is no form") << QStringList { "-H", "Content-Type: application/json", "--data-raw",
                                                           "c=1" }
                                          << "" << "c" << QStringList() << "";
    // Blanks around both the name and the value are dropped: " spaced =  v " becomes spaced with
    // the value v.
    QTest::addRow("name trimmed") << QStringList { "--data-raw", " spaced =  v " } << "" << "spaced"
                                  << QStringList { "v" } << "v";
}

void tst_HttpServer::parameters()
{
    QFETCH(QStringList, options);
    QFETCH(QString, query);
    QFETCH(QString, name);
    QFETCH(QStringList, values);
    QFETCH(QString, last);

    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    const QJsonObject reply = echo(server.port(), options, "/echo" + query);
    QStringList got;
    // A name the request did not carry yields an undefined value here, which converts to an empty
    // array, so the list stays empty and matches a row that expects no values.
    for (const QJsonValue &v : reply["params"].toObject()[name].toArray())
        got << v.toString();
    QCOMPARE(got, values);
    QCOMPARE(reply["last"].toObject()[name].toString(), last);
}

void tst_HttpServer::pathDecoding_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("param");

    // The handler routes on the decoded path, so reaching /echo proves it.
    QTest::addRow("escaped letters") << "/%65ch%6F?p=x" << "x";
    // Nothing follows the percent sign, so there are no digits to read, and it has to be kept
    // without looking past the end of the text.
    QTest::addRow("lone percent stays") << "/echo?p=100%" << "100%";
    // In %4g the first digit is valid and the second is not; the whole group has to stay, not just
    // the part after the 4.
    QTest::addRow("percent without two hex digits stays") << "/echo?p=%4g%zz" << "%4g%zz";
    // %25 becomes a percent sign, which leaves %41. A second pass over the result would wrongly
    // turn that into A.
    QTest::addRow("escaped percent is decoded once") << "/echo?p=%2541" << "%41";
    QTest::addRow("plus is a blank") << "/echo?p=a+b" << "a b";
    // The target is split at the question mark, so the slash in the value does not change the
    // route.
    QTest::addRow("query string is not part of the path") << "/echo?p=/other" << "/other";
}

void tst_HttpServer::pathDecoding()
{
    QFETCH(QString, target);
    QFETCH(QString, param);

    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    const QJsonObject reply = echo(server.port(), {}, target);
    QCOMPARE(reply["path"].toString(), QStringLiteral("/echo"));
    QCOMPARE(reply["last"].toObject()["p"].toString(), param);
}

void tst_HttpServer::headersIgnoreCase()
{
    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    // The same name is sent twice in different spellings. Both must land on one lower-case entry,
    // in which the later value replaces the earlier one.
    const QJsonObject reply = echo(server.port(), { "-H", "X-Test-Value: first", "-H", "x-TEST-value: second" });
    const QJsonObject headers = reply["headers"].toObject();
    QVERIFY2(headers.contains("x-test-value"), qPrintable(QJsonDocument(headers).toJson()));
    QCOMPARE(headers["x-test-value"].toString(), QStringLiteral("second"));
    QCOMPARE(reply["method"].toString(), QStringLiteral("GET"));
    QCOMPARE(reply["version"].toString(), QStringLiteral("HTTP/1.1"));
}

void tst_HttpServer::headerContinuationAndCookies()
{
    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    // Written by hand on a raw socket to control the fold exactly: a line that starts with blanks
    // continues the header before it. Connection: close makes the server end the exchange, so the
    // reader need not guess where the reply stops.
    const QByteArray raw = rawExchange(server.port(),
                                       "GET /echo HTTP/1.1\r\nHost: x\r\nX-Long: first part\r\n  second part\r\n"
                                       "Cookie: a=1; b=\"two\"\r\nConnection: close\r\n\r\n");
    const ParsedReply reply = parseReply(raw);
    QCOMPARE(reply.status, 200);
    const QJsonObject json = QJsonDocument::fromJson(reply.body).object();
    // The line break and the two blanks of the continuation collapse into a single blank.
    QCOMPARE(json["headers"].toObject()["x-long"].toString(), QStringLiteral("first part second part"));
    // Cookies are reported in a map of their own and must not show up among the headers as well.
    // The quotes around the value of b are removed on the way.
    QVERIFY(!json["headers"].toObject().contains("cookie"));
    QCOMPARE(json["cookies"].toObject()["a"].toString(), QStringLiteral("1"));
    QCOMPARE(json["cookies"].toObject()["b"].toString(), QStringLiteral("two"));
}

// 300 folded lines reach the handler as one header holding about the bytes sent.
void tst_HttpServer::foldedHeaderIsOneValue()
{
    quentra::ListenerSettings settings = testSettings();
    // Raised far above the roughly 60 kB sent here, so the general size limit plays no part in the
    // result.
    settings.maxRequestSize = 32000000;
    TestHandler handler;
    ServerThread server(settings, &handler);
    QByteArray raw = "GET /echo HTTP/1.1\r\nHost: x\r\nX-Folded: line-000\r\n";
    QByteArray expected = "line-000";
    for (int i = 1; i <= 300; ++i) {
        // The padded number makes each line distinct, so a lost, doubled or misplaced line shows
        // in the comparison. Each text is 198 bytes long and takes 201 on the wire with its
        // leading blank and line end.
        const QByteArray text = "line-" + QByteArray::number(i).rightJustified(3, '0') + QByteArray(190, 'f');
        raw += " " + text + "\r\n";
        expected += ' ' + text;
    }
    raw += "Connection: close\r\n\r\n";
    const ParsedReply reply = parseReply(rawExchange(server.port(), raw));
    QCOMPARE(reply.status, 200);
    const QJsonObject json = QJsonDocument::fromJson(reply.body).object();
    QCOMPARE(json["headers"].toObject()["x-folded"].toString().toLatin1(), expected);
    QCOMPARE(json["headerEntries"].toInteger(), 3); // host, x-folded, connection
    // The reported header size may not exceed the bytes sent. Keeping a copy of the growing value
    // for each fold would pass the comparison above and fail here.
    QVERIFY2(json["headerBytes"].toInteger() <= raw.size(), qPrintable(QString::number(json["headerBytes"].toInteger())));
}

// Clients that send header lines without end are each answered and cut off
// once their head passes the bound, all at the same time.
void tst_HttpServer::unfinishedHeadsAreCutAtTheBound()
{
    constexpr int clients = 20;
    quentra::ListenerSettings settings = testSettings();
    settings.maxRequestSize = 32000000;
    // Leaves room for every client at once, so none of them is turned away with a 503 in place of
    // the reply under test.
    settings.maxThreads = clients + 2;
    TestHandler handler;
    ServerThread server(settings, &handler);

    // One line is 1010 bytes with its line end, so a block of 64 is 64,640 bytes of complete,
    // valid headers. What is missing is the blank line that would end the head.
    const QByteArray lines = QByteArray("X-Fill: " + QByteArray(1000, 'f') + "\r\n").repeated(64);
    // What one client has seen so far. The count in sent covers bytes handed to the socket, which
    // may be more than the server has read.
    struct Client {
        std::unique_ptr<QTcpSocket> socket;
        QByteArray reply;
        qint64 sent = 0;
        bool ended = false;
    };
    // Sized once and not grown afterwards: the signal handlers below keep pointers to the
    // elements, and a reallocation would leave those dangling.
    std::vector<Client> all(clients);
    for (Client &c : all) {
        c.socket = std::make_unique<QTcpSocket>();
        QTcpSocket *socket = c.socket.get();
        Client *client = &c;
        // Keeps about two blocks queued until the server ends the connection: the block
        // never finishes, so only the bound can end it.
        const auto topUp = [socket, client, &lines] {
            // The amount queued is capped, so memory stays small however slowly the server reads.
            // The ended flag stops the refill as soon as the connection is over.
            while (!client->ended && socket->state() == QAbstractSocket::ConnectedState
                   && socket->bytesToWrite() < 2 * lines.size()) {
                socket->write(lines);
                client->sent += lines.size();
            }
        };
        QObject::connect(socket, &QTcpSocket::connected, socket, [socket, client, topUp] {
            socket->write("GET /echo HTTP/1.1\r\nHost: x\r\n");
            topUp();
        });
        // Each write that drains triggers the next refill, so sending goes on from the event loop
        // and all clients advance side by side in this one thread.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, client] { client->reply += socket->readAll(); });
        // Connected to both the disconnect and the error signal, as a cut connection may report
        // either or both. A second call finds nothing left to read and changes nothing.
        const auto end = [socket, client] {
            client->reply += socket->readAll();
            client->ended = true;
        };
        QObject::connect(socket, &QTcpSocket::disconnected, socket, end);
        QObject::connect(socket, &QAbstractSocket::errorOccurred, socket, end);
        socket->connectToHost(QHostAddress::LocalHost, server.port());
    }
    const auto allEnded = [&all] {
        return std::all_of(all.cbegin(), all.cend(), [](const Client &c) { return c.ended; });
    };
    // Waiting here also runs the event loop that drives the sockets. The long limit allows for a
    // slow machine; normally the wait ends as soon as the last client is cut off.
    QTRY_VERIFY_WITH_TIMEOUT(allEnded(), 60000);
    const QByteArray expected = "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\n\r\n"
                                "431 Request Header Fields Too Large\r\n";
    for (const Client &c : all) {
        QCOMPARE(c.reply, expected);
        // Shows that the client had queued more than the bound, so the refusal is not explained by
        // a smaller amount.
        QVERIFY(c.sent > quentra::HttpRequest::maxHeaderBytes);
    }
}

void tst_HttpServer::notFound()
{
    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    const ProcessResult r = runCurl({ "-i", url(server.port(), "/missing") });
    const ParsedReply reply = parseReply(r.out);
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.reason, QByteArray("not found"));
    QCOMPARE(reply.body, QByteArray("404 not found"));
    // The length of "404 not found": three digits, a blank and nine characters.
    QCOMPARE(reply.header("Content-Length"), QByteArray("13"));
}

void tst_HttpServer::fixedReplies_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<qint64>("maxRequestSize");

    // These replies carry no length, so their body ends only where the connection does. The test
    // therefore depends on the close as much as on the text.
    const QByteArray bad = "HTTP/1.1 400 bad request\r\nConnection: close\r\n\r\n400 Bad request\r\n";
    const QByteArray tooLarge = "HTTP/1.1 413 entity too large\r\nConnection: close\r\n\r\n413 Entity too large\r\n";

    QTest::addRow("two words") << QByteArray("GET /echo\r\n\r\n") << bad << qint64(16000);
    QTest::addRow("four words") << QByteArray("GET /echo HTTP/1.1 extra\r\n\r\n") << bad << qint64(16000);
    QTest::addRow("third word without HTTP") << QByteArray("GET /echo FTP/1.0\r\n\r\n") << bad << qint64(16000);
    // The length is given explicitly because the data contains zero bytes, at the first of which a
    // plain C string would end.
    QTest::addRow("binary garbage") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n", 13) << bad << qint64(16000);
    QTest::addRow("negative length") << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: -5\r\n\r\n") << bad << qint64(16000);
    QTest::addRow("length is no number") << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 12abc\r\n\r\n") << bad << qint64(16000);
    // Two lengths that disagree leave it open where the next request starts, so the request is
    // refused instead of one of them being picked.
    QTest::addRow("two different lengths")
            << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd") << bad << qint64(16000);
    QTest::addRow("chunked request body")
            << QByteArray("POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n") << bad << qint64(16000);
    // No body byte follows, so the refusal has to come from the announced length alone; waiting
    // for the body would run into the client's time-out.
    QTest::addRow("announced body over the limit")
            << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 40000000\r\n\r\n") << tooLarge << qint64(16000);
    QTest::addRow("headers over the limit")
            << QByteArray("GET /echo HTTP/1.1\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n") << tooLarge << qint64(16000);
    // There is no line end at all, so the limit must count bytes as they arrive and not only look
    // at finished lines.
    QTest::addRow("endless request line") << QByteArray("GET /" + QByteArray(20000, 'a')) << tooLarge << qint64(16000);
    QTest::addRow("multipart over its limit")
            << QByteArray("POST /echo HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=xx\r\n"
                          "Content-Length: 2000000\r\n\r\n")
            << tooLarge << qint64(16000);

    // Beyond the kit's bound of a head a request is refused even where the request size limit
    // would take it.
    const QByteArray headTooLarge = "HTTP/1.1 431 Request Header Fields Too Large\r\nConnection: close\r\n\r\n"
                                    "431 Request Header Fields Too Large\r\n";
    // Each header is short, about 219 kB altogether. That is far below this row's size limit of
    // 32,000,000, so only the bound on the head can refuse the request.
    QByteArray many = "GET /echo HTTP/1.1\r\n";
    for (int i = 0; i < 10000; ++i)
        many += "X-Header-" + QByteArray::number(i) + ": value\r\n";
    QByteArray folded = "GET /echo HTTP/1.1\r\nX-Folded: start\r\n";
    // Each fold adds 8004 bytes to the same header, which checks that continuation lines count
    // towards the bound like any others.
    while (folded.size() < 1000000)
        folded += "  " + QByteArray(8000, 'f') + "\r\n";
    QTest::addRow("1 MB header block") << "GET /echo HTTP/1.1\r\nX-Big: " + QByteArray(1000000, 'b') + "\r\n\r\n"
                                       << headTooLarge << qint64(32000000);
    QTest::addRow("10,000 headers") << many + "\r\n" << headTooLarge << qint64(32000000);
    QTest::addRow("1 MB of folded lines") << folded + "\r\n" << headTooLarge << qint64(32000000);
    // 16,777,216 bytes of path still fit the size limit of 32,000,000, so the 431 shows that the
    // request line counts as part of the head.
    QTest::addRow("16 MB request line") << "GET /" + QByteArray(16 * 1024 * 1024, 'p') + " HTTP/1.1\r\n\r\n"
                                        << headTooLarge << qint64(32000000);
}

void tst_HttpServer::fixedReplies()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, expected);
    QFETCH(qint64, maxRequestSize);

    quentra::ListenerSettings settings = testSettings();
    settings.maxRequestSize = maxRequestSize;
    TestHandler handler;
    ServerThread server(settings, &handler);
    // rawExchange returns once the server closes: a reply that left the
    // connection open would run into the time-out and fail the comparison
    // only if extra bytes came, so the close is checked on its own below.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(request);
    QByteArray reply;
    // The wait returns false on a close as well as on a time-out; the state check after the loop
    // tells the two apart.
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    if (socket.state() == QAbstractSocket::ConnectedState)
        QVERIFY(socket.waitForDisconnected(5000));
    // Picks up bytes that arrived together with the close, after the loop had already stopped
    // reading.
    reply += socket.readAll();
    QCOMPARE(reply, expected);
}

void tst_HttpServer::pipelinedRequests()
{
    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    // All three requests go out in one block. The second body has no separator after it, so the
    // server must take exactly the five bytes of hello and keep the rest for the next request.
    const QByteArray raw = rawExchange(server.port(),
                                       "GET /echo?n=1 HTTP/1.1\r\nHost: x\r\n\r\n"
                                       "POST /echo?n=2 HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
                                       "GET /echo?n=3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QCOMPARE(raw.count("HTTP/1.1 200 OK"), 3);
    QVERIFY(raw.contains("\"body\":\"hello\""));
    // Replies carry no number of their own, so the echoed parameter n shows that they come in the
    // order of the requests.
    QVERIFY(raw.indexOf("\"n\":\"1\"") < raw.indexOf("\"n\":\"2\""));
    QVERIFY(raw.indexOf("\"n\":\"2\"") < raw.indexOf("\"n\":\"3\""));
}

void tst_HttpServer::tooManyConnections()
{
    quentra::ListenerSettings settings = testSettings();
    settings.maxThreads = 2;
    TestHandler handler;
    ServerThread server(settings, &handler);

    // Two kept-alive connections hold both handlers.
    QTcpSocket first, second;
    for (QTcpSocket *s : { &first, &second }) {
        s->connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(s->waitForConnected(5000));
        s->write("GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
        // Waiting for the reply makes sure that the connection really has a handler before the
        // next one is opened. A finished TCP connect alone does not show that.
        QVERIFY(s->waitForReadyRead(5000));
        QVERIFY(s->readAll().startsWith("HTTP/1.1 200 OK"));
    }
    const QByteArray refused = rawExchange(server.port(), "GET /echo HTTP/1.1\r\nHost: x\r\n\r\n");
    QCOMPARE(refused, QByteArray("HTTP/1.1 503 too many connections\r\nConnection: close\r\n\r\nToo many connections\r\n"));

    // A handler freed by a leaving client serves the next one.
    first.disconnectFromHost();
    QByteArray reply;
    // The server notices the leaving client a little later, on another thread, so a few refusals
    // are allowed first: up to 50 tries with 20 ms between them.
    for (int attempt = 0; attempt < 50 && !reply.startsWith("HTTP/1.1 200"); ++attempt) {
        reply = rawExchange(server.port(), "GET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        if (!reply.startsWith("HTTP/1.1 200"))
            QTest::qWait(20);
    }
    QVERIFY2(reply.startsWith("HTTP/1.1 200 OK"), reply.constData());
}

void tst_HttpServer::closingConnectionFreesItsHandlerOnce()
{
    // A handler that closes a connection whose reply its client does not read tells the pool
    // early that it is free, while it still waits for the close. A client accepted in that
    // moment owns the handler: the close must not free it a second time, or a third client is
    // queued onto the same handler and the second one's connection is cut.
    quentra::ListenerSettings settings = testSettings();
    // With a single handler, any client that is accepted while the first connection closes must
    // have been given that same handler.
    settings.maxThreads = 1;
    TestHandler handler;
    int gateCalls = 0;
    handler.onGate = [&gateCalls](quentra::HttpResponse &response) {
        if (++gateCalls == 1)
            response.write(QByteArray(60000, 'x'), true); // more than the small buffers take
        else
            response.write("second", true);
    };
    ServerThread server(settings, &handler);
    QVERIFY(server.listening());
    // Small system buffers on both sides (accepted sockets take the listener's), so most of the
    // first reply stays unsent while its client reads nothing.
    const int small = 4096;
    QCOMPARE(::setsockopt(int(server.listener()->socketDescriptor()), SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    // A plain socket because the receive buffer has to be small before connecting, and because
    // QTcpSocket would read ahead into a buffer of its own. This client must leave the reply in
    // the system's buffers.
    const int first = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(first >= 0);
    QCOMPARE(::setsockopt(first, SOL_SOCKET, SO_RCVBUF, &small, sizeof small), 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QCOMPARE(::connect(first, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    const QByteArray request = "GET /gate HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    // The permit is given in advance, so the first gate call passes straight through. The second
    // client gets none until it is released further down and stays inside the handler meanwhile.
    handler.go.release();
    QCOMPARE(::send(first, request.constData(), size_t(request.size()), 0), ssize_t(request.size()));
    QVERIFY(handler.entered.tryAcquire(1, 5000));

    // Refused while the first connection holds the handler; the first client accepted is the
    // one that came once the handler had said it was free.
    std::unique_ptr<QTcpSocket> second;
    QDeadlineTimer deadline(10000);
    // Tries one client after another, since the moment in which the handler counts as free cannot
    // be seen from outside. Each one is either refused with a 503 and replaced, or it enters the
    // gate and becomes the second client.
    while (!second && !deadline.hasExpired()) {
        auto candidate = std::make_unique<QTcpSocket>();
        candidate->connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(candidate->waitForConnected(5000));
        candidate->write("GET /gate HTTP/1.1\r\nHost: x\r\n\r\n");
        QVERIFY(candidate->waitForBytesWritten(5000));
        for (;;) {
            // Entering the gate is the sign of acceptance, because this client gets no reply yet.
            // The two short waits alternate, so whichever outcome comes first is noticed within a
            // few milliseconds.
            if (handler.entered.tryAcquire(1, 5)) {
                second = std::move(candidate);
                break;
            }
            if (candidate->bytesAvailable() > 0 || candidate->waitForReadyRead(5)) {
                QVERIFY(candidate->readAll().startsWith("HTTP/1.1 503"));
                break;
            }
            if (deadline.hasExpired())
                break;
        }
    }
    ::close(first);
    QVERIFY2(second, "no client was accepted while the first connection closed");

    // The second client is being served: there is no handler for a third one.
    const QByteArray third = rawExchange(server.port(), "GET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 3000);
    // Released before the comparison: a failing check returns at once, and the handler would
    // otherwise still be waiting at the gate while the server is torn down.
    handler.go.release();
    QCOMPARE(third, QByteArray("HTTP/1.1 503 too many connections\r\nConnection: close\r\n\r\nToo many connections\r\n"));
    // The second connection must have survived the end of the first one and still get its answer.
    QVERIFY(second->waitForReadyRead(5000));
    QVERIFY(second->readAll().startsWith("HTTP/1.1 200 OK"));
}

void tst_HttpServer::throwingHandler()
{
    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    const ProcessResult r = runCurl({ "-i", url(server.port(), "/throw") });
    QCOMPARE(r.exitCode, 0);
    const ParsedReply reply = parseReply(r.out);
    QCOMPARE(reply.status, 200);
    // The exception is caught on the way, and the reply goes out with an empty body and a length,
    // so the client is not left waiting.
    QCOMPARE(reply.header("Content-Length"), QByteArray("0"));
    // The connection survives for the next request.
    const QJsonObject after = echo(server.port(), {});
    QCOMPARE(after["path"].toString(), QStringLiteral("/echo"));
}

void tst_HttpServer::largeBodyWithinLimit()
{
    quentra::ListenerSettings settings = testSettings();
    // Leaves room for the 3,000,005 bytes of the body, which is the value plus the five characters
    // of "data=".
    settings.maxRequestSize = 4000000;
    TestHandler handler;
    ServerThread server(settings, &handler);
    QTemporaryFile bodyFile;
    QVERIFY(bodyFile.open());
    const QByteArray body = "data=" + QByteArray(3000000, 'z');
    bodyFile.write(body);
    // Flushed because curl opens the file by name in another process and would miss whatever is
    // still buffered here.
    bodyFile.flush();
    const QJsonObject reply = echo(server.port(), QStringList { "--data-binary", "@" + bodyFile.fileName() });
    // The body is reported whole and is also parsed as a form, so both the raw size and the size
    // of the value have to be right.
    QCOMPARE(reply["body"].toString().size(), body.size());
    QCOMPARE(reply["last"].toObject()["data"].toString().size(), 3000000);
}

void tst_HttpServer::responseHeaders()
{
    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    const ParsedReply reply = parseReply(runCurl({ "-i", url(server.port(), "/headers") }).out);
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.reason, QByteArray("OK"));
    QStringList names;
    for (const auto &h : reply.headers)
        names << QString::fromLatin1(h.first);
    // In byte order of the names, one line per name, cookies last.
    QCOMPARE(names, (QStringList { "Alpha", "Content-Length", "X-Mixed", "Zeta", "Set-Cookie" }));
    QCOMPARE(reply.header("X-Mixed"), QByteArray("replaced"));
    QCOMPARE(reply.header("Set-Cookie"), QByteArray("session=abc; HttpOnly"));
    QCOMPARE(reply.body, QByteArray("with headers"));
}

void tst_HttpServer::headRequests()
{
    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    // Two HEADs and a GET on one connection: each reply is where it should be.
    const QByteArray raw = rawExchange(server.port(),
                                       "HEAD /headers HTTP/1.1\r\nHost: x\r\n\r\n"
                                       "HEAD /parts?n=2 HTTP/1.1\r\nHost: x\r\n\r\n"
                                       "GET /headers HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    QCOMPARE(raw.count("HTTP/1.1 200 OK"), 3);
    QCOMPARE(raw.count("with headers"), 1);
    QVERIFY(!raw.contains("part0"));
    QVERIFY(raw.endsWith("\r\n\r\nwith headers"));
    // "with headers" is 12 bytes long. The length appears for the HEAD and for the GET of
    // /headers, while the reply to /parts has no such line.
    QCOMPARE(raw.count("Content-Length: 12"), 2);
}

void tst_HttpServer::redirect()
{
    TestHandler handler;
    ServerThread server(testSettings(), &handler);
    const ParsedReply reply = parseReply(runCurl({ "-i", url(server.port(), "/redirect") }).out);
    // curl does not follow redirects unless told to, so this is the redirect reply itself.
    QCOMPARE(reply.status, 303);
    QCOMPARE(reply.reason, QByteArray("See Other"));
    QCOMPARE(reply.header("Location"), QByteArray("/echo?from=redirect"));
    QCOMPARE(reply.body, QByteArray("Redirect"));
    // A client that follows it lands on the target.
    const QJsonObject followed = echo(server.port(), { "-L" }, "/redirect");
    QCOMPARE(followed["last"].toObject()["from"].toString(), QStringLiteral("redirect"));
}

void tst_HttpServer::defaultHandler()
{
    // The base class is used as it is: without an override it answers any path with a 501.
    quentra::HttpRequestHandler plain;
    ServerThread server(testSettings(), &plain);
    const ParsedReply reply = parseReply(runCurl({ "-i", url(server.port(), "/anything") }).out);
    QCOMPARE(reply.status, 501);
    QCOMPARE(reply.reason, QByteArray("not implemented"));
    QCOMPARE(reply.body, QByteArray("501 not implemented"));
}

void tst_HttpServer::idleHandlersAreTrimmed()
{
    quentra::ListenerSettings settings = testSettings();
    settings.minThreads = 1;
    settings.cleanupInterval = 20;
    TestHandler handler;
    // The listener is created in the test's own thread here, so its pool can be asked directly.
    // The QTRY checks run this thread's event loop, which lets it take connections in between.
    auto listener = std::make_unique<quentra::HttpListener>(settings, &handler);
    QList<QTcpSocket *> clients;
    // The clients send nothing: an open connection takes up a handler even before its first
    // request.
    for (int i = 0; i < 4; ++i) {
        auto *s = new QTcpSocket;
        s->connectToHost(QHostAddress::LocalHost, listener->serverPort());
        QVERIFY(s->waitForConnected(5000));
        clients << s;
    }
    QTRY_COMPARE(listener->pool()->handlerCount(), 4);
    qDeleteAll(clients);
    // One idle handler at a time, down to "minThreads".
    QTRY_COMPARE(listener->pool()->handlerCount(), 1);
}

// From 16 connections served at once, half as many idle handlers as busy ones are kept ready,
// never more than "maxThreads" in all; fewer connections get a handler each and nothing more.
void tst_HttpServer::crowdsFindSpareHandlers_data()
{
    QTest::addColumn<int>("clients");
    QTest::addColumn<int>("maxThreads");
    QTest::addColumn<int>("handlers");
    QTest::addRow("below the crowd") << 15 << 40 << 15;
    // With 20 busy handlers, 20 / 2 = 10 idle ones are added, 30 in all. The row below would need
    // the same 30 but is held at its maximum of 25, and 15 clients in the row above stay under the
    // threshold and get no spares.
    QTest::addRow("a crowd") << 20 << 40 << 20 + 20 / 2;
    QTest::addRow("a crowd near maxThreads") << 20 << 25 << 25;
}

void tst_HttpServer::crowdsFindSpareHandlers()
{
    QFETCH(int, clients);
    QFETCH(int, maxThreads);
    QFETCH(int, handlers);
    quentra::ListenerSettings settings = testSettings();
    settings.minThreads = 1;
    settings.maxThreads = maxThreads;
    // Long enough that no idle handler is trimmed during the test, which would change the count
    // being compared.
    settings.cleanupInterval = 600000;
    TestHandler handler;
    auto listener = std::make_unique<quentra::HttpListener>(settings, &handler);
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < clients; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost(QHostAddress::LocalHost, listener->serverPort());
        QVERIFY(sockets.back()->waitForConnected(5000));
    }
    QTRY_COMPARE(listener->pool()->handlerCount(), handlers);
    // Every connection is served, and serving them starts nothing more.
    const QByteArray expected = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\npart0;\r\n0\r\n\r\n";
    for (auto &socket : sockets)
        socket->write("GET /parts?n=1 HTTP/1.1\r\nHost: x\r\n\r\n");
    for (auto &socket : sockets) {
        QByteArray reply;
        // Buffered bytes are checked first because waitForReadyRead only reports new data and
        // would wait in vain for a reply that is already there. The connection stays open, so the
        // expected size tells when the reply is complete.
        while (reply.size() < expected.size() && (socket->bytesAvailable() > 0 || socket->waitForReadyRead(5000)))
            reply += socket->readAll();
        QCOMPARE(reply, expected);
    }
    QCOMPARE(listener->pool()->handlerCount(), handlers);
}

void tst_HttpServer::silentClientIsDropped_data()
{
    QTest::addColumn<QByteArray>("sent");
    // The rows stop at different stages: before any byte, inside the request line, inside the
    // headers and inside the body. The timeout has to apply in each of them.
    QTest::addRow("nothing") << QByteArray();
    QTest::addRow("half a request line") << QByteArray("GET /ec");
    QTest::addRow("headers never ended") << QByteArray("GET /echo HTTP/1.1\r\nHost: x\r\n");
    QTest::addRow("body cut short") << QByteArray("POST /echo HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc");
}

void tst_HttpServer::silentClientIsDropped()
{
    QFETCH(QByteArray, sent);
    quentra::ListenerSettings settings = testSettings();
    settings.readTimeout = 200;
    // The only handler is held by the silent client, so the request at the end can be served only
    // if dropping that client gives the handler back.
    settings.maxThreads = 1;
    TestHandler handler;
    ServerThread server(settings, &handler);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write(sent);
    QVERIFY(socket.waitForDisconnected(10000));
    // The connection is closed without a reply, even where part of a request had arrived.
    QCOMPARE(socket.readAll(), QByteArray());
    // Its handler is free again for the next client.
    const QByteArray reply = rawExchange(server.port(), "GET /echo HTTP/1.0\r\n\r\n");
    QVERIFY2(reply.startsWith("HTTP/1.1 200 OK"), reply.constData());
}

// The read timeout counts silence, not the connection's age: requests one after the other for
// three times its length keep the connection, and the silence after them ends it.
// A kept-alive connection waits for its next request without its thread's event loop: what a
// request left for that loop (a deferred delete) and calls queued to the thread from elsewhere
// while the connection is idle must still run, not wait for the connection to end.
void tst_HttpServer::idleConnectionThreadStillRunsItsEvents()
{
    TestHandler handler;
    // Atomic because these flags are set on the connection's thread and read in the test's thread.
    std::atomic_bool leftoverDeleted { false };
    std::atomic_bool queuedCallRan { false };
    std::atomic_bool receiverDeleted { false };
    QPointer<QObject> receiver;
    // Runs on the connection's thread, so the objects created in it belong to that thread. Their
    // deferred deletes and queued calls can be carried out only there.
    handler.onGate = [&](quentra::HttpResponse &response) {
        auto *leftover = new QObject;
        // Connected without a context object, so the lambda runs directly in the thread that
        // deletes the object.
        connect(leftover, &QObject::destroyed, [&] { leftoverDeleted = true; });
        leftover->deleteLater();
        receiver = new QObject;
        connect(receiver.data(), &QObject::destroyed, [&] { receiverDeleted = true; });
        response.write("gate passed", true);
    };
    ServerThread server(testSettings(), &handler);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    socket.write("GET /gate HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(socket.waitForBytesWritten(5000));
    QVERIFY(handler.entered.tryAcquire(1, 10000));
    handler.go.release();
    QByteArray reply;
    while (!reply.endsWith("gate passed") && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    QVERIFY2(reply.startsWith("HTTP/1.1 200"), reply.constData());

    // The connection stays open and idle from here on.
    QTRY_VERIFY(leftoverDeleted.load());
    QVERIFY(receiver);
    QObject *target = receiver.data();
    // The call is queued from this thread to the receiver's thread. It also asks for the
    // receiver's deletion from there, which tests an event posted while another one is being
    // handled.
    QVERIFY(QMetaObject::invokeMethod(
            target,
            [&, target] {
                queuedCallRan = true;
                target->deleteLater();
            },
            Qt::QueuedConnection));
    QTRY_VERIFY(queuedCallRan.load());
    QTRY_VERIFY(receiverDeleted.load());
    // Rules out the easy explanation that the events ran only because the connection had ended.
    QCOMPARE(socket.state(), QAbstractSocket::ConnectedState);

    // And the connection still serves.
    socket.write("GET /parts?n=1 HTTP/1.1\r\nHost: x\r\n\r\n");
    QVERIFY(socket.waitForBytesWritten(5000));
    reply.clear();
    while (!reply.endsWith("0\r\n\r\n") && socket.waitForReadyRead(5000))
        reply += socket.readAll();
    QVERIFY2(reply.startsWith("HTTP/1.1 200"), reply.constData());
}

// Sends requests back to back on one connection for 3 * 300 = 900 ms, each reply complete before
// the next request, and then goes quiet and times how long the server waits before closing.
void tst_HttpServer::busyConnectionOutlivesTheReadTimeout()
{
    quentra::ListenerSettings settings = testSettings();
    settings.readTimeout = 300;
    TestHandler handler;
    ServerThread server(settings, &handler);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    QVERIFY(socket.waitForConnected(5000));
    const QByteArray expected = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\npart0;\r\n0\r\n\r\n";
    QElapsedTimer busy;
    busy.start();
    int answered = 0;
    while (busy.elapsed() < 3 * settings.readTimeout) {
        socket.write("GET /parts?n=1 HTTP/1.1\r\nHost: x\r\n\r\n");
        QByteArray reply;
        while (reply.size() < expected.size() && (socket.bytesAvailable() > 0 || socket.waitForReadyRead(5000)))
            reply += socket.readAll();
        QCOMPARE(reply, expected);
        ++answered;
    }
    // With just one answer the connection would not have been used again, and the loop would show
    // nothing about the timeout starting anew.
    QVERIFY(answered > 1);
    QElapsedTimer silent;
    silent.start();
    // The state is checked first because the close may already have been noticed, and
    // waitForDisconnected returns false on a socket that is no longer connected.
    QVERIFY(socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(10000));
    // Measured from the client's side, after the server set its deadline: a little less at most.
    QVERIFY2(silent.elapsed() >= settings.readTimeout - 100, qPrintable(QString::number(silent.elapsed())));
}

// Creates a QCoreApplication, so the tests have an event loop but need no display. The moc output
// is included after it because a class with Q_OBJECT is defined in this source file itself and not
// in a header.
QTEST_GUILESS_MAIN(tst_HttpServer)
#include "tst_httpserver.moc"
