// Hostile requests against the running server: paths that try to leave the covers folder or the
// docroot, ids that are not numbers or do not fit, deeply nested search bodies, and many readers
// at once, each with its own session.
#include "apitestclient.h"
#include "apitestlibrary.h"
#include "libraryfixtures.h"
#include "zimbrelhttpsessionstore.h"
#include "zimbrelhttpserver.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>

using namespace ApiTestClient;

// One library and one running server, set up once, serve all tests here. The requests of one test
// therefore leave their sessions behind for the next, and a server brought down by one test would
// fail those after it.
class TestApiHostileInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void coverPathsStayInTheCoversFolder_data();
    void coverPathsStayInTheCoversFolder();
    void staticPathsStayInTheDocroot_data();
    void staticPathsStayInTheDocroot();
    void idsThatAreNoNumbers_data();
    void idsThatAreNoNumbers();
    void deeplyNestedSearchBodies_data();
    void deeplyNestedSearchBodies();
    void manyReadersAtOnce();

private:
    ApiTestLibrary m_library;
    // The bytes that no cover reply may contain.
    QByteArray m_secret;
    // The comics that the simultaneous readers share out among themselves.
    QList<QString> m_comics;
    // Expected pages by comic path, read from the archives before any test asks the server for
    // them.
    QHash<QString, QList<QByteArray>> m_pages;
};

void TestApiHostileInput::initTestCase()
{
    QString error;
    QVERIFY2(m_library.build(&error), qPrintable(error));
    QVERIFY2(m_library.startServer(&error), qPrintable(error));

    // A valid image outside the covers folder, where a traversal would find it, and a link from
    // inside the covers folder to it.
    m_secret = ComicFixtures::pageImage(4242);
    // One copy lies one level above the covers folder and one lies two levels above, so both
    // "../secret.jpg" and "../../secret.jpg" would reach a real file. Without them a 404 would
    // prove nothing.
    for (const QString &file : { m_library.root() + QStringLiteral("/.zimbrellibrary/secret.jpg"),
                                 m_library.root() + QStringLiteral("/secret.jpg") }) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(m_secret);
    }
    // Comes after the build, since the covers folder must exist for the link to be made in it.
    QVERIFY(QFile::link(m_library.root() + QStringLiteral("/secret.jpg"),
                        m_library.root() + QStringLiteral("/.zimbrellibrary/covers/link.jpg")));

    m_comics = { QStringLiteral("/Series/issue 1.cbz"), QStringLiteral("/Series/issue 2.cbz"),
                 QStringLiteral("/Big/big.cbz"), QStringLiteral("/Png/pictures.cbz") };
    for (const QString &comic : std::as_const(m_comics)) {
        m_pages.insert(comic, ApiTestLibrary::pagesInReadingOrder(m_library.archivePath(comic), &error));
        // An empty list would let the reader test pass without asking for a single page of that
        // comic, so it stops the suite here.
        QVERIFY2(!m_pages.value(comic).isEmpty(), qPrintable(error));
    }
}

void TestApiHostileInput::coverPathsStayInTheCoversFolder_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addRow("dot dot") << QByteArray("../secret.jpg");
    QTest::addRow("dot dot twice") << QByteArray("../../secret.jpg");
    // %2e is a dot and %2f, in the next row, a slash: the name only shows its real form after
    // decoding.
    QTest::addRow("encoded dot dot") << QByteArray("%2e%2e/secret.jpg");
    QTest::addRow("encoded slash") << QByteArray("..%2fsecret.jpg");
    // %25 is the percent sign, so one decoding leaves "%2e%2e". Only a server that decodes twice
    // would turn this into a way up.
    QTest::addRow("double encoded") << QByteArray("%252e%252e/%252e%252e/secret.jpg");
    QTest::addRow("double encoded slash") << QByteArray("%252e%252e%252fsecret.jpg");
    QTest::addRow("absolute") << QByteArray("/etc/passwd");
    // Percent-encoding covers the slashes of the root path as well, so the whole absolute path
    // arrives as one segment.
    QTest::addRow("absolute encoded") << QByteArray("%2F" + QFile::encodeName(m_library.root()).toPercentEncoding() + "%2Fsecret.jpg");
    QTest::addRow("backslashes") << QByteArray("..%5Csecret.jpg");
    // Code that treats the name as a C string would see it end after the x, while other code sees
    // the rest.
    QTest::addRow("nul byte") << QByteArray("x%00/../../secret.jpg");
    // The name itself is harmless; only following the link shows that the file lies elsewhere.
    QTest::addRow("link out of the folder") << QByteArray("link.jpg");
    QTest::addRow("the folder itself") << QByteArray(".");
}

void TestApiHostileInput::coverPathsStayInTheCoversFolder()
{
    QFETCH(QByteArray, name);
    const ApiReply reply = get(m_library.port(), m_library.libraryPrefix() + "/cover/" + name);
    QVERIFY2(reply.ok, qPrintable(reply.error));
    // Refused and not found are both accepted, as the test is about what is not served.
    QVERIFY2(reply.status == 404 || reply.status == 403, QByteArray::number(reply.status).constData());
    // Looks for 64 bytes from inside the image rather than the whole of it, so a partial leak is
    // caught too. The first bytes are left out because images of one format can begin alike.
    QVERIFY(!reply.body.contains(m_secret.mid(100, 64)));
}

void TestApiHostileInput::staticPathsStayInTheDocroot_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addRow("dot dot") << QByteArray("/../CMakeLists.txt");
    QTest::addRow("below a folder") << QByteArray("/css/../../CMakeLists.txt");
    QTest::addRow("encoded") << QByteArray("/%2e%2e/CMakeLists.txt");
    QTest::addRow("double encoded") << QByteArray("/%252e%252e/CMakeLists.txt");
    QTest::addRow("backslashes") << QByteArray("/css/..%5C..%5CCMakeLists.txt");
    // Once the first slash is taken off, an absolute path remains, which must not replace the
    // docroot.
    QTest::addRow("absolute") << QByteArray("//work/main/CMakeLists.txt");
    QTest::addRow("through an unknown library") << QByteArray("/v2/library/99/../../../CMakeLists.txt");
    QTest::addRow("double encoded through the API") << QByteArray("/v2/library/99/%252e%252e/%252e%252e/CMakeLists.txt");
}

void TestApiHostileInput::staticPathsStayInTheDocroot()
{
    QFETCH(QByteArray, target);
    const ApiReply reply = get(m_library.port(), target);
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QVERIFY2(reply.status == 404 || reply.status == 403, QByteArray::number(reply.status).constData());
    // These words are commands found in CMake files. The body is searched as well as the status,
    // so an error reply that carried the file would still fail.
    QVERIFY(!reply.body.contains("add_library") && !reply.body.contains("add_subdirectory"));
}

void TestApiHostileInput::idsThatAreNoNumbers_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Available here because initTestCase runs before the data functions.
    const QByteArray lib = m_library.libraryPrefix();
    QTest::addRow("comic id text") << lib + "/comic/abc/fullinfo" << 404 << QByteArray("404 not found");
    QTest::addRow("comic id huge") << lib + "/comic/99999999999999999999999999/fullinfo" << 404 << QByteArray();
    // This is 2^64 - 1: it still fits an unsigned 64-bit number but not a signed one, so it tests
    // the edge rather than the overflow of the row above.
    QTest::addRow("comic id 64-bit max") << lib + "/comic/18446744073709551615/info" << 404 << QByteArray();
    // Unlike the comic requests, a folder that cannot exist answers 200 with an empty list.
    QTest::addRow("folder id huge") << lib + "/folder/99999999999999999999999/content" << 200 << QByteArray("[]");
    QTest::addRow("library id huge") << QByteArray("/v2/library/99999999999999999999/favs") << 404
                                     << QByteArray("404 not found");
    QTest::addRow("library id negative") << QByteArray("/v2/library/-1/favs") << 404 << QByteArray("404 not found");
    // Common number parsers read "+1" as 1, which could name a real library; the path must be
    // refused all the same.
    QTest::addRow("library id with sign") << QByteArray("/v2/library/+1/favs") << 404 << QByteArray("404 not found");
    QTest::addRow("page index huge") << lib + "/comic/1/page/999999999999999999999" << 404 << QByteArray("404 not found");
    QTest::addRow("webui library huge") << QByteArray("/webui/library/99999999999") << 404
                                        << QByteArray("404 library not found");
    // The library id is a real one, so the reply can only be about the item.
    QTest::addRow("webui item huge") << "/webui/library/" + QByteArray::number(m_library.libraryId())
                                                + "/folder/99999999999999999999999"
                                     << 404 << QByteArray("404 item not found");
}

void TestApiHostileInput::idsThatAreNoNumbers()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    const ApiReply reply = get(m_library.port(), target, "ids");
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QCOMPARE(reply.status, status);
    // Compared in full, so the rows also pin which of the different 404 texts, or an empty body,
    // each route gives.
    QCOMPARE(reply.body, body);
}

void TestApiHostileInput::deeplyNestedSearchBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    // Deep enough that a parser calling itself once per level would need ten thousand nested
    // calls.
    const int depth = 10000;
    QTest::addRow("query text nested") << "{\"query\":\"" + QByteArray(depth, '(') + "title:x" + QByteArray(depth, ')') + "\"}";
    // Nests without any brackets: each "not" applies to all that follows it, so a limit that
    // counts only parentheses would miss it.
    QTest::addRow("query of nots") << "{\"query\":\"" + QByteArray("not ").repeated(depth) + "x\"}";
    // Valid JSON, but an array with no query in it; here the depth strains the JSON parser and not
    // the query parser.
    QTest::addRow("json nested") << QByteArray(depth, '[') + QByteArray(depth, ']');
    QTest::addRow("json objects nested") << QByteArray("{\"a\":").repeated(depth) + "1" + QByteArray(depth, '}');
    // Nothing is closed, so the input ends while the parser is at its deepest level.
    QTest::addRow("unbalanced") << "{\"query\":\"" + QByteArray(depth, '(') + "\"}";
}

void TestApiHostileInput::deeplyNestedSearchBodies()
{
    QFETCH(QByteArray, body);
    const ApiReply reply = post(m_library.port(), m_library.libraryPrefix() + "/search", body);
    QVERIFY2(reply.ok, qPrintable(reply.error));
    // Even a body that cannot be understood gets 200 and a JSON array, never an error status.
    QCOMPARE(reply.status, 200);
    QVERIFY(QJsonDocument::fromJson(reply.body).isArray());
    // The server still answers.
    QCOMPARE(get(m_library.port(), "/v2/version").body, QByteArray("2.2"));
}

// Runs 100 threads, each with its own session, over four comics, so 25 sessions read the same
// comic at once. Every reader opens its comic and then fetches all its pages in order, comparing
// each with the archive.
void TestApiHostileInput::manyReadersAtOnce()
{
    constexpr int readers = 100;
    std::atomic_int wrong { 0 };
    std::atomic_int served { 0 };
    QStringList failures;
    QMutex failuresMutex;
    const quint16 port = m_library.port();

    QList<QThread *> threads;
    for (int r = 0; r < readers; ++r) {
        const QString comic = m_comics.at(r % m_comics.size());
        const QList<QByteArray> expected = m_pages.value(comic);
        const QByteArray base = m_library.libraryPrefix() + "/comic/" + QByteArray::number(m_library.comicId(comic));
        const QByteArray session = "reader-" + QByteArray::number(r);
        // The counters, the list and the mutex are captured by reference and the rest by copy,
        // because the loop variables are gone before the threads are done. The shared ones live
        // until all threads are joined below.
        threads.append(QThread::create([=, &wrong, &served, &failures, &failuresMutex] {
            auto fail = [&](const QString &why) {
                ++wrong;
                QMutexLocker locker(&failuresMutex);
                failures << why;
            };
            ApiRequestData open;
            open.target = base;
            open.headers.append({ "x-request-id", session });
            // The comic has to be opened in this session first; without that there are no pages to
            // ask for.
            if (send(port, open).status != 200) {
                fail(QStringLiteral("open failed"));
                return;
            }
            for (int page = 0; page < expected.size(); ++page) {
                ApiRequestData req;
                req.target = base + "/page/" + QByteArray::number(page);
                req.headers.append({ "x-request-id", session });
                int reopened = 0;
                // Bounds the polling. If a page stays at 412 for all attempts, it counts neither
                // as wrong nor as served, and the comparison of totals at the end fails.
                for (int attempt = 0; attempt < 20000; ++attempt) {
                    const ApiReply reply = send(port, req);
                    if (reply.status == 412) {
                        QThread::msleep(1);
                        continue;
                    }
                    // Documents of idle sessions may be freed; a reader then opens the comic again.
                    if (reply.status == 404 && reopened++ < 5 && send(port, open).status == 200)
                        continue;
                    if (reply.status != 200 || reply.body != expected.at(page))
                        fail(QStringLiteral("%1 page %2: %3").arg(QString::fromLatin1(session)).arg(page).arg(reply.status));
                    else
                        ++served;
                    break;
                }
            }
        }));
    }
    QEventLoop loop;
    std::atomic_int finished { 0 };
    for (QThread *thread : std::as_const(threads)) {
        // With the loop as context, the lambda runs on the test's thread rather than on the
        // finishing one. It is connected before the start, so a quick reader cannot finish
        // unnoticed.
        connect(thread, &QThread::finished, &loop, [&] {
            if (++finished == readers)
                loop.quit();
        });
        thread->start();
    }
    // Ends the event loop if some readers hang on; the joins below still wait for them.
    QTimer::singleShot(100000, &loop, &QEventLoop::quit);
    loop.exec();
    for (QThread *thread : std::as_const(threads)) {
        thread->wait();
        delete thread;
    }
    QVERIFY2(wrong == 0, qPrintable(failures.mid(0, 5).join(QLatin1Char('\n'))));
    // Each reader counts all pages of its own comic, so a comic's pages enter the sum once per
    // reader of it.
    int total = 0;
    for (int r = 0; r < readers; ++r)
        total += int(m_pages.value(m_comics.at(r % m_comics.size())).size());
    // No failures is not enough: this also shows that no page was silently left out.
    QCOMPARE(served.load(), total);
    // At least one session per reader must exist. More are allowed, since earlier tests used the
    // same server.
    QCOMPARE(sessionStore->count() >= readers, true);
}

ZIMBREL_LIBRARY_TEST_MAIN(TestApiHostileInput)
#include "tst_apihostileinput.moc"
