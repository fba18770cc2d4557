// The request parser on its own: the fuzzing seeds replayed, whole and byte
// by byte, and multipart bodies.
#include "httprequest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QTest>

using quentra::HttpRequest;

namespace {

// What a connection made of the bytes: one line per request.
QStringList parseAll(const QByteArray &input, qsizetype piece)
{
    // Turns the parser's results into text, so that two ways of splitting the same input can be
    // compared as plain lists. Empty input gives an empty list.
    QStringList result;
    qsizetype offset = 0;
    while (offset < input.size()) {
        // A fresh parser for each request; the offset carries on, so requests sent back to back in
        // one input each get their line.
        HttpRequest request(16000, 1000000);
        // Relies on the order of the status values: those below Complete still want bytes, while
        // Complete and the abort values are final.
        while (offset < input.size() && request.getStatus() < HttpRequest::Complete) {
            const qsizetype n = qMin(piece, input.size() - offset);
            // The parser may take less than it was offered when a request ends inside the piece.
            // Advancing by the count it returns leaves the rest for the next request.
            offset += request.feed(QByteArrayView(input.constData() + offset, n));
        }
        QString line = QString::number(request.getStatus());
        if (request.getStatus() == HttpRequest::Complete) {
            // Path, body and values are written in hex because they may hold any byte, blanks and
            // line ends included, which would blur the borders between the fields.
            line += ' ' + QString::fromLatin1(request.getMethod() + ' ' + request.getPath().toHex() + ' '
                                              + request.getVersion() + ' ' + request.getBody().toHex());
            for (auto it = request.getParameterMap().cbegin(); it != request.getParameterMap().cend(); ++it)
                line += ' ' + QString::fromLatin1(it.key().toHex() + '=' + it.value().toHex());
            for (auto it = request.getHeaderMap().cbegin(); it != request.getHeaderMap().cend(); ++it)
                line += ' ' + QString::fromLatin1(it.key() + ':' + it.value().toHex());
        }
        result << line;
        // After an abort the start of a next request cannot be found, and an unfinished request
        // has already used up the input. The status number on the line still records which of
        // these it was.
        if (request.getStatus() != HttpRequest::Complete)
            break;
    }
    return result;
}

} // namespace

class tst_HttpRequest : public QObject
{
    Q_OBJECT

private slots:
    void seeds_data();
    void seeds();
    void multipart();
    void statusWhileArriving_data();
    void statusWhileArriving();
    void foldedLinesExtendOneValue_data();
    void foldedLinesExtendOneValue();
    void headIsBounded_data();
    void headIsBounded();
};

void tst_HttpRequest::seeds_data()
{
    QTest::addColumn<QString>("file");
    // The directory comes from the environment; each seed becomes a row named after its file, so a
    // failure names the seed.
    const QDir dir(qEnvironmentVariable("ZIMBREL_TEST_SOURCE_DIR") + "/fuzz/corpus/http_request");
    const QStringList files = dir.entryList(QDir::Files);
    // A wrong or missing directory yields an empty list, and without this check no seed would be
    // tried.
    QVERIFY2(!files.isEmpty(), qPrintable(dir.path()));
    for (const QString &f : files)
        QTest::newRow(qPrintable(f)) << dir.filePath(f);
}

// However the bytes are split, the parser makes the same requests of them.
void tst_HttpRequest::seeds()
{
    QFETCH(QString, file);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray input = f.readAll();
    const QStringList whole = parseAll(input, input.size());
    QVERIFY(!whole.isEmpty());
    // Single bytes split every line end and every name; pieces of 7 put the borders at shifting
    // places and can span the end of one request and the start of the next.
    QCOMPARE(parseAll(input, 1), whole);
    QCOMPARE(parseAll(input, 7), whole);
}

void tst_HttpRequest::multipart()
{
    // The file's content holds a line end of its own. Only a line end followed by the boundary
    // closes a part, so the content must come back as "file", line end, "body".
    const QByteArray body = "--XyZ\r\nContent-Disposition: form-data; name=\"field\"\r\n\r\nvalue\r\n"
                            "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"../dir/a.txt\"\r\n"
                            "Content-Type: text/plain\r\n\r\nfile\r\nbody\r\n--XyZ--\r\n";
    const QByteArray raw = "POST /upload?q=1 HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=\"XyZ\"\r\n"
                           "Content-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    HttpRequest request(200, 10000); // the plain-body limit does not bound the body
    QCOMPARE(request.feed(raw), raw.size());
    QCOMPARE(request.getStatus(), HttpRequest::Complete);
    QCOMPARE(request.getParameter("q"), QByteArray("1"));
    QCOMPARE(request.getParameter("field"), QByteArray("value"));
    // For an upload the parameter holds the file name, stripped of the directories the client
    // sent: "../dir/a.txt" becomes "a.txt".
    QCOMPARE(request.getParameter("file"), QByteArray("a.txt"));
    // A multipart body is delivered as parameters and files, not a second time as raw bytes.
    QVERIFY(request.getBody().isEmpty());
    QTemporaryFile *upload = request.getUploadedFile("file");
    QVERIFY(upload);
    // Reading without a seek also checks that the file is handed over positioned at its start.
    QCOMPARE(upload->readAll(), QByteArray("file\r\nbody"));
    QVERIFY(!request.getUploadedFile("field"));
}

// Each row lists pieces and, at the same index, the status expected right after that piece was
// fed.
void tst_HttpRequest::statusWhileArriving_data()
{
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QList<int>>("statuses");

    // "GE" has no line end, so the request line is still open; the second piece completes it, and
    // the empty line then ends the request.
    QTest::addRow("request line in two pieces")
            << QList<QByteArray> { "GE", "T / HTTP/1.1\r\n", "\r\n" }
            << QList<int> { HttpRequest::WaitForRequest, HttpRequest::WaitForHeader, HttpRequest::Complete };
    // The two line ends must not be taken for an empty request with an empty head.
    QTest::addRow("empty lines before the request are skipped")
            << QList<QByteArray> { "\r\n\r\n", "GET / HTTP/1.1\r\n\r\n" }
            << QList<int> { HttpRequest::WaitForRequest, HttpRequest::Complete };
    QTest::addRow("body in pieces")
            << QList<QByteArray> { "POST / HTTP/1.1\r\nContent-Length: 4\r\n\r\n", "ab", "cd" }
            << QList<int> { HttpRequest::WaitForBody, HttpRequest::WaitForBody, HttpRequest::Complete };
    QTest::addRow("length zero completes at once")
            << QList<QByteArray> { "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n" } << QList<int> { HttpRequest::Complete };
    // The limit is 16000. The first two pieces come to 16 + 15003 = 15019 bytes and pass; the
    // third makes 17019 and is refused, although its header line never ended.
    QTest::addRow("headers growing past the limit")
            << QList<QByteArray> { "GET / HTTP/1.1\r\n", "X: " + QByteArray(15000, 'x'), QByteArray(2000, 'x') }
            << QList<int> { HttpRequest::WaitForHeader, HttpRequest::WaitForHeader, HttpRequest::AbortSize };
}

void tst_HttpRequest::statusWhileArriving()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QList<int>, statuses);
    HttpRequest request(16000, 1000000);
    QList<int> got;
    for (const QByteArray &piece : pieces) {
        request.feed(piece);
        got << request.getStatus();
    }
    QCOMPARE(got, statuses);
}

namespace {

// Adds name and value for each entry, so a header stored several times counts several times. This
// exposes a parser that keeps extra copies, which the looked-up value alone would not show.
qsizetype heldHeaderBytes(const HttpRequest &request)
{
    qsizetype bytes = 0;
    for (auto it = request.getHeaderMap().cbegin(); it != request.getHeaderMap().cend(); ++it)
        bytes += it.key().size() + it.value().size();
    return bytes;
}

} // namespace

// If each folded line left behind another copy of the value so far, 300 lines of 200 bytes would
// hold about 9 MB instead of 60 KB. The row of 10000 short lines makes the number of folds matter
// rather than their length.
void tst_HttpRequest::foldedLinesExtendOneValue_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("lineLength");
    QTest::addRow("300 lines of 200 bytes") << 300 << 200;
    QTest::addRow("60 KB of short lines") << 10000 << 2;
    QTest::addRow("one line") << 1 << 10;
}

// However often a header is folded, it stays one value holding about the bytes
// received, and reads as the lines joined by blanks.
void tst_HttpRequest::foldedLinesExtendOneValue()
{
    QFETCH(int, lines);
    QFETCH(int, lineLength);
    QByteArray raw = "GET /f HTTP/1.1\r\nHost: x\r\nX-Folded: start\r\n";
    QByteArray expected = "start";
    for (int i = 0; i < lines; ++i) {
        // The digit changes from line to line, so a lost or swapped line changes the result.
        const QByteArray text = QByteArray::number(i % 10).repeated(lineLength);
        // Folds start with a tab or with two blanks in turn; either must shrink to the single
        // blank in the expected value.
        raw += (i % 2 ? "\t" : "  ") + text + "\r\n";
        expected += ' ' + text;
    }
    raw += "Accept: */*\r\n\r\n";
    // Keeps the head within the fixed bound, beyond which the parser would abort instead of
    // joining the lines. The limits given to the parser below are far too large to interfere.
    QVERIFY(raw.size() <= HttpRequest::maxHeaderBytes);

    HttpRequest request(32000000, 32000000);
    QCOMPARE(request.feed(raw), raw.size());
    QCOMPARE(request.getStatus(), HttpRequest::Complete);
    // Host, X-Folded and Accept: the folds must not count as headers of their own. The lookups
    // below use other upper and lower case than the request did.
    QCOMPARE(request.getHeaderMap().size(), 3);
    QCOMPARE(request.getHeaders("x-folded").size(), 1);
    QCOMPARE(request.getHeader("X-Folded"), expected);
    QCOMPARE(request.getHeader("accept"), QByteArray("*/*"));
    QVERIFY2(heldHeaderBytes(request) <= raw.size(), qPrintable(QString::number(heldHeaderBytes(request))));
}

void tst_HttpRequest::headIsBounded_data()
{
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<qint64>("maxRequestSize");
    QTest::addColumn<int>("status");

    // Held as an int because the status column is declared as int, and a row's value must have
    // exactly its column's type.
    const int headerAbort = HttpRequest::AbortHeaderSize;
    const QByteArray start = "GET / HTTP/1.1\r\n";
    QByteArray many = start;
    // About 129 KB made of tiny headers, so it is their sum that has to be bounded, not the length
    // of a single one.
    for (int i = 0; i < 10000; ++i)
        many += "X-H-" + QByteArray::number(i) + ": v\r\n";
    QByteArray folded = start + "X-Folded: a\r\n";
    while (folded.size() < 200000)
        folded += " folded line of a header\r\n";
    // Exactly at the bound: the empty line ends the head on its last byte.
    QByteArray fits = start + "X-Fill: ";
    // The 4 leaves room for the two closing line ends, so the whole head is exactly maxHeaderBytes
    // long.
    fits += QByteArray(HttpRequest::maxHeaderBytes - fits.size() - 4, 'f') + "\r\n\r\n";

    QTest::addRow("1 MB header block") << start + "X-Big: " + QByteArray(1000000, 'b') + "\r\n\r\n"
                                       << qint64(32000000) << headerAbort;
    QTest::addRow("10,000 headers") << many + "\r\n" << qint64(32000000) << headerAbort;
    QTest::addRow("folded beyond the bound") << folded + "\r\n" << qint64(32000000) << headerAbort;
    // No line end ever comes, so the bound has to cover the request line as well, before any
    // header is seen.
    QTest::addRow("endless request line") << "GET /" + QByteArray(200000, 'p') << qint64(32000000) << headerAbort;
    QTest::addRow("unfinished block") << start + QByteArray("X-A: b\r\n").repeated(20000) << qint64(32000000)
                                      << headerAbort;
    QTest::addRow("head of exactly the bound") << fits << qint64(32000000) << int(HttpRequest::Complete);
    // The same big header as in the first row, but here 16000 is reached before the header bound,
    // so the other abort status is expected.
    QTest::addRow("smaller request limit passed first")
            << start + "X-Big: " + QByteArray(1000000, 'b') + "\r\n\r\n" << qint64(16000) << int(HttpRequest::AbortSize);
}

// A head beyond the bound is refused as soon as it passes it: the parser takes
// no byte more than one past the bound, whatever arrives at once.
void tst_HttpRequest::headIsBounded()
{
    QFETCH(QByteArray, raw);
    QFETCH(qint64, maxRequestSize);
    QFETCH(int, status);
    const qint64 limit = qMin<qint64>(maxRequestSize, HttpRequest::maxHeaderBytes);

    // The outcome must not depend on how the bytes arrive: all at once, in blocks or one at a
    // time.
    for (const qsizetype piece : { raw.size(), qsizetype(4096), qsizetype(1) }) {
        HttpRequest request(maxRequestSize, 32000000);
        qsizetype taken = 0;
        while (taken < raw.size() && request.getStatus() < HttpRequest::Complete) {
            const qsizetype n = request.feed(QByteArrayView(raw).sliced(taken, qMin(piece, raw.size() - taken)));
            // Taking nothing while still unfinished would loop for ever; leaving here lets the
            // status check below report it.
            if (n == 0)
                break;
            taken += n;
        }
        QCOMPARE(int(request.getStatus()), status);
        if (status == HttpRequest::Complete) {
            QCOMPARE(taken, raw.size());
        } else {
            // One byte past the limit is what reveals that it was passed: with a limit of 16000
            // exactly 16001 bytes are taken, even when a megabyte is offered in one call.
            QCOMPARE(taken, qsizetype(limit + 1));
            // A refused head must not have made the parser store more than the limit either.
            QVERIFY(heldHeaderBytes(request) <= limit);
        }
    }
}

QTEST_GUILESS_MAIN(tst_HttpRequest)
#include "tst_httprequest.moc"
