// Static files from a docroot made by the test, fetched with curl.
#include "httptestfixture.h"
#include "staticfilecontroller.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <unistd.h>

// Fills a temporary docroot once with files, folders and links, then fetches from it through a
// server and compares status, headers and body. Each case builds a controller from an ini file,
// hands it to the TestHandler through staticFiles and starts its own server, so cached copies do
// not pass from one case to another. The docroot itself is shared and keeps what a case wrote,
// which is why the cache cases use file names of their own. Controller and handler are declared
// before the server and so outlive it.
class tst_StaticFileController : public QObject
{
    Q_OBJECT

private:
    // Holds the docroot and, beside it, the ini files and the files that must stay out of reach.
    QTemporaryDir m_dir;
    QString m_docroot;

    // Creates missing parent folders and replaces an existing file. The file is closed on return,
    // so a request made afterwards sees the whole content. A failed check leaves only this helper:
    // the caller goes on, with the failure recorded.
    static void writeFile(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(content), content.size());
    }

    // The settings object ends with this call, so the controller has to take what it needs while
    // it is constructed.
    std::unique_ptr<quentra::StaticFileController> makeController(const QVariantMap &extra = {})
    {
        // A new name for each call, settings-1.ini first, keeps keys of an earlier controller such
        // as cacheTime from showing up in this one.
        const QString iniPath = m_dir.filePath(QStringLiteral("settings-%1.ini").arg(++m_iniCount));
        QSettings settings(iniPath, QSettings::IniFormat);
        // Left open on purpose for the constructor, which gets the settings with "docroot" as the
        // current group.
        settings.beginGroup("docroot");
        // Relative to the settings file's folder.
        settings.setValue("path", "docroot");
        // Written after the path, so an extra entry named "path" would replace it.
        for (auto it = extra.cbegin(); it != extra.cend(); ++it)
            settings.setValue(it.key(), it.value());
        return std::make_unique<quentra::StaticFileController>(&settings);
    }
    int m_iniCount = 0;

    ParsedReply get(quint16 port, const QString &path)
    {
        // Without --path-as-is curl would resolve "/../" itself and the server would never see it.
        // The path is filled in last, so an escape in it such as %2e is not taken for a place
        // marker.
        const ProcessResult r = runCurl(
                { "-i", "--path-as-is", QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path) });
        return parseReply(r.out);
    }

private slots:
    void initTestCase();
    void serves_data();
    void serves();
    void cacheServesStoredCopy();
    void largeFilesAreNotCached();
    void cacheTimeZeroNeverExpires();
    void unreadableFile();
    void docrootThroughALink();
};

void tst_StaticFileController::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_docroot = m_dir.filePath("docroot");
    // The expected body in serves_data() repeats these 100 bytes, so the two must be changed
    // together.
    writeFile(m_docroot + "/css/app.css", QByteArray(100, 'c'));
    writeFile(m_docroot + "/images/logo.png", "png");
    writeFile(m_docroot + "/images/index.html", "<p>images</p>");
    writeFile(m_docroot + "/upper/LOGO.PNG", "PNG");
    writeFile(m_docroot + "/doc.txt", "text");
    writeFile(m_docroot + "/data.json", "{}");
    writeFile(m_docroot + "/font.woff2", "w2");
    writeFile(m_docroot + "/noindex/a.bin", "x");
    writeFile(m_docroot + "/a b.txt", "spaced");
    // One level above the docroot: this is the file "/../secret.txt" would reach if dot-dot were
    // followed.
    writeFile(m_dir.filePath("secret.txt"), "secret");
    writeFile(m_dir.filePath("outside/page.txt"), "outside");
    writeFile(m_dir.filePath("outside/index.html"), "<p>outside</p>");
    // Links made inside the docroot: out of it by relative and absolute
    // targets, to a folder outside, and one that stays inside.
    QVERIFY(QFile::link("../secret.txt", m_docroot + "/relative-out.txt"));
    QVERIFY(QFile::link(m_dir.filePath("secret.txt"), m_docroot + "/absolute-out.txt"));
    QVERIFY(QFile::link(m_dir.filePath("outside"), m_docroot + "/folder-out"));
    // A relative target counts from the link's own folder, so from css this leads to doc.txt in
    // the docroot.
    QVERIFY(QFile::link("../doc.txt", m_docroot + "/css/inside.txt"));
    // The docroot itself reached through a link.
    QVERIFY(QFile::link(m_docroot, m_dir.filePath("docroot-link")));
}

void tst_StaticFileController::serves_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    // An empty value means the reply is expected to carry no content type.
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    QTest::addRow("css") << "/css/app.css" << 200 << QByteArray("text/css") << QByteArray(100, 'c');
    QTest::addRow("png") << "/images/logo.png" << 200 << QByteArray("image/png") << QByteArray("png");
    // The suffix is matched by case: .PNG is still served, but without the image/png that .png
    // gets.
    QTest::addRow("upper-case suffix has no type") << "/upper/LOGO.PNG" << 200 << QByteArray() << QByteArray("PNG");
    QTest::addRow("txt with charset") << "/doc.txt" << 200 << QByteArray("text/plain; charset=UTF-8")
                                      << QByteArray("text");
    QTest::addRow("json") << "/data.json" << 200 << QByteArray("application/json") << QByteArray("{}");
    QTest::addRow("woff2") << "/font.woff2" << 200 << QByteArray("font/woff2") << QByteArray("w2");
    QTest::addRow("escaped blank") << "/a%20b.txt" << 200 << QByteArray("text/plain; charset=UTF-8")
                                   << QByteArray("spaced");
    // Asked for without a trailing slash, the folder still answers with its index.html and that
    // file's type.
    QTest::addRow("folder serves its index") << "/images" << 200 << QByteArray("text/html; charset=UTF-8")
                                             << QByteArray("<p>images</p>");
    QTest::addRow("folder without index") << "/noindex" << 404 << QByteArray() << QByteArray("404 not found");
    QTest::addRow("missing file") << "/nothing.css" << 404 << QByteArray() << QByteArray("404 not found");
    // Paths that climb by dot-dot get 403 in each spelling, while links that lead out get 404
    // further down, the same answer as a missing file.
    QTest::addRow("dot-dot") << "/../secret.txt" << 403 << QByteArray() << QByteArray("403 forbidden");
    QTest::addRow("escaped dot-dot") << "/%2e%2e/secret.txt" << 403 << QByteArray() << QByteArray("403 forbidden");
    // Decoded this is /css/../../secret.txt: the first dot-dot leaves css, the second leaves the
    // docroot.
    QTest::addRow("escaped slash dot-dot") << "/css%2F..%2F..%2Fsecret.txt" << 403 << QByteArray()
                                           << QByteArray("403 forbidden");
    QTest::addRow("backslash dot-dot") << "/css%5C..%5C..%5Csecret.txt" << 403 << QByteArray()
                                       << QByteArray("403 forbidden");
    // Taken as a C string the name would end at doc.txt, although its suffix reads .png.
    QTest::addRow("nul byte") << "/doc.txt%00.png" << 403 << QByteArray() << QByteArray("403 forbidden");
    QTest::addRow("relative link out") << "/relative-out.txt" << 404 << QByteArray() << QByteArray("404 not found");
    QTest::addRow("absolute link out") << "/absolute-out.txt" << 404 << QByteArray() << QByteArray("404 not found");
    QTest::addRow("file in a linked folder out") << "/folder-out/page.txt" << 404 << QByteArray()
                                                 << QByteArray("404 not found");
    QTest::addRow("index of a linked folder out") << "/folder-out" << 404 << QByteArray()
                                                  << QByteArray("404 not found");
    QTest::addRow("link that stays inside") << "/css/inside.txt" << 200 << QByteArray("text/plain; charset=UTF-8")
                                            << QByteArray("text");
}

// Files here resolve to paths under docroot, not docroot-link. Comparing them with the configured
// path as written would turn every file away, so the docroot has to be resolved as well.
void tst_StaticFileController::docrootThroughALink()
{
    const QString iniPath = m_dir.filePath("linked.ini");
    QSettings settings(iniPath, QSettings::IniFormat);
    settings.beginGroup("docroot");
    settings.setValue("path", m_dir.filePath("docroot-link"));
    quentra::StaticFileController controller(&settings);
    TestHandler handler;
    handler.staticFiles = &controller;
    ServerThread server(testSettings(), &handler);
    QCOMPARE(get(server.port(), "/doc.txt").body, QByteArray("text"));
    QCOMPARE(get(server.port(), "/css/inside.txt").body, QByteArray("text"));
    // Resolving the docroot must not open the way for links that leave it.
    QCOMPARE(get(server.port(), "/absolute-out.txt").status, 404);
}

void tst_StaticFileController::serves()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    // A new controller and server for each row, so no row is answered from what another one
    // cached.
    auto controller = makeController();
    TestHandler handler;
    handler.staticFiles = controller.get();
    ServerThread server(testSettings(), &handler);
    const ParsedReply reply = get(server.port(), path);
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("Content-Type"), contentType);
    QCOMPARE(reply.body, body);
    if (status == 200) {
        // No maxAge is set here, so 60 seconds is the default.
        QCOMPARE(reply.header("Cache-Control"), QByteArray("max-age=60"));
        QCOMPARE(reply.header("Content-Length").toInt(), body.size());
    }
}

void tst_StaticFileController::cacheServesStoredCopy()
{
    writeFile(m_docroot + "/cached.css", "first");
    // maxAge is given in milliseconds and sent in seconds: 5000 becomes max-age=5. How long the
    // server keeps its copy is a separate setting, cacheTime.
    auto controller = makeController({ { "maxAge", 5000 } });
    TestHandler handler;
    handler.staticFiles = controller.get();
    ServerThread server(testSettings(), &handler);

    QCOMPARE(get(server.port(), "/cached.css").body, QByteArray("first"));
    // Changed on disk, but the cached copy is still young.
    writeFile(m_docroot + "/cached.css", "second");
    const ParsedReply hit = get(server.port(), "/cached.css");
    QCOMPARE(hit.body, QByteArray("first"));
    QCOMPARE(hit.header("Content-Type"), QByteArray("text/css"));
    QCOMPARE(hit.header("Cache-Control"), QByteArray("max-age=5"));
    // Five is the length of "first". "second" has six bytes, so a length taken from the disk would
    // show.
    QCOMPARE(hit.header("Content-Length"), QByteArray("5"));

    // A controller whose entries expire at once reads the disk every time.
    auto fresh = makeController({ { "cacheTime", 1 } });
    // Swapped between two requests while the server keeps running. The earlier controller stays
    // alive until the end of the case.
    handler.staticFiles = fresh.get();
    QCOMPARE(get(server.port(), "/cached.css").body, QByteArray("second"));
    writeFile(m_docroot + "/cached.css", "third");
    // The request before may have stored "second" only just now, so this asks again until that
    // entry has expired.
    QTRY_COMPARE(get(server.port(), "/cached.css").body, QByteArray("third"));
}

void tst_StaticFileController::largeFilesAreNotCached()
{
    // 102400 bytes, over what the controller stores with its default settings.
    const QByteArray big(100 * 1024, 'b');
    writeFile(m_docroot + "/big.js", big);
    auto controller = makeController();
    TestHandler handler;
    handler.staticFiles = controller.get();
    ServerThread server(testSettings(), &handler);
    const ParsedReply first = get(server.port(), "/big.js");
    QCOMPARE(first.body, big);
    QCOMPARE(first.header("Content-Length").toInt(), big.size());
    // The same length as before, so only the content tells a new read from a stored copy.
    const QByteArray changed(100 * 1024, 'n');
    writeFile(m_docroot + "/big.js", changed);
    QCOMPARE(get(server.port(), "/big.js").body, changed);
}

void tst_StaticFileController::cacheTimeZeroNeverExpires()
{
    writeFile(m_docroot + "/forever.txt", "kept");
    // Zero does not mean "expires at once": the second request still gets "kept" although the disk
    // holds "new".
    auto controller = makeController({ { "cacheTime", 0 } });
    TestHandler handler;
    handler.staticFiles = controller.get();
    ServerThread server(testSettings(), &handler);
    QCOMPARE(get(server.port(), "/forever.txt").body, QByteArray("kept"));
    writeFile(m_docroot + "/forever.txt", "new");
    QCOMPARE(get(server.port(), "/forever.txt").body, QByteArray("kept"));
}

void tst_StaticFileController::unreadableFile()
{
    // Permission bits do not stop root, so the file would be served and the case would fail.
    if (geteuid() == 0)
        QSKIP("root reads every file");
    writeFile(m_docroot + "/locked.txt", "locked");
    // Takes reading away from the owner too, who is the user running the server. The folder can
    // still be removed afterwards, as that depends on the folder's permissions.
    QFile::setPermissions(m_docroot + "/locked.txt", QFileDevice::Permissions());
    auto controller = makeController();
    TestHandler handler;
    handler.staticFiles = controller.get();
    ServerThread server(testSettings(), &handler);
    const ParsedReply reply = get(server.port(), "/locked.txt");
    // The file exists but cannot be opened, which is told apart from a missing one with its 404.
    QCOMPARE(reply.status, 403);
    QCOMPARE(reply.body, QByteArray("403 forbidden"));
}

// Sets up a QCoreApplication, so the cases run without a display.
QTEST_GUILESS_MAIN(tst_StaticFileController)
#include "tst_staticfilecontroller.moc"
