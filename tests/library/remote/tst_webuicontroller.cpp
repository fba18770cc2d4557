// The browser interface: routing and replies over HTTP, the settings form and its token, and the
// three pages loaded in a real headless Chromium (skipped only when Chromium is absent). The run
// leaves a screenshot of the status page in the build folder for a person to look at.
#include "apitestclient.h"
#include "apitestlibrary.h"
#include "libraryfixtures.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

using namespace ApiTestClient;

namespace {

// Checks the web pages of a running library server at three levels: raw HTTP replies, the settings
// file that a posted form changes, and the DOM or screenshot Chromium produces after running the
// page scripts. Form tests read a token from the settings page, post it back with their fields,
// and then look in the INI file for what was stored. That file is shared by all the tests and is
// not reset between them, so the order of the slots matters: the checks that a key was never
// written come before the first successful save.
const QString kChromium = QStringLiteral("/usr/bin/chromium");

// The exit code stays -1 when the browser did not start, crashed or was killed, so comparing it
// with 0 covers all of these.
struct BrowserRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// One headless Chromium run with a fresh profile; the event loop keeps running meanwhile.
BrowserRun runChromium(const QStringList &arguments)
{
    // Declared before the process, so the folder is deleted only after the QProcess object is
    // gone.
    QTemporaryDir profile;
    QStringList args { QStringLiteral("--headless"), QStringLiteral("--disable-gpu"), QStringLiteral("--no-first-run"),
                       QStringLiteral("--disable-background-networking"), QStringLiteral("--disable-component-update"),
                       QStringLiteral("--disable-sync"), QStringLiteral("--user-data-dir=") + profile.path() };
    // Chromium refuses to start as root while its sandbox is on.
    if (::geteuid() == 0)
        args << QStringLiteral("--no-sandbox");
    args << arguments;
    QProcess process;
    process.start(kChromium, args);
    BrowserRun run;
    if (!process.waitForStarted(10000))
        return run;
    QEventLoop loop;
    // A nested event loop is used instead of waitForFinished(), which would keep this thread from
    // handling other events while the browser loads its pages.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Gives up after 60 seconds. With the loop as context object, the timer is dropped if the loop
    // is destroyed earlier.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    // The process may have ended before the connection was made. Its finished signal would then be
    // missed, and the loop would sit out the full 60 seconds.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    // Still running here means the timeout fired. The killed process does not count as a normal
    // exit, so the code below reports -1.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

// Qt Test runs these slots in declaration order, and calls each _data slot after initTestCase(),
// so rows can use the ids and the port of the built library.
class TestWebUIController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void routing_data();
    void routing();
    void pagesCarryTheirSecurityHeaders();
    void statusPageListsLibraries();
    void settingsFormNeedsItsToken();
    void settingsFormValidates_data();
    void settingsFormValidates();
    void settingsFormStoresByPresence();
    void browserLoadsStatusPage();
    void browserRunsTheLibraryBrowser();
    void browserSettingsPageSavesWithItsToken();

private:
    QByteArray url(const QByteArray &path) const { return "http://127.0.0.1:" + QByteArray::number(m_library.port()) + path; }
    // Returns an empty array when the page has no token of the expected form.
    QByteArray tokenFromPage() const;
    // An absent key comes back as an invalid QVariant, which lets a test tell "never stored" from
    // "stored as false". Keys are given without their libraryConfig/ group.
    QVariant setting(const char *key) const
    {
        QSettings settings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
        return settings.value(QStringLiteral("libraryConfig/") + QLatin1String(key));
    }
    // The body is sent exactly as given, so callers do their own percent-encoding.
    ApiReply postForm(const QByteArray &form)
    {
        return post(m_library.port(), "/webui/settings", form, {}, "application/x-www-form-urlencoded");
    }

    ApiTestLibrary m_library;
};

void TestWebUIController::initTestCase()
{
    QString error;
    QVERIFY2(m_library.build(&error), qPrintable(error));
    // The leading spaces, the lower-case first letter and the markup in this name are there for
    // statusPageListsLibraries(), which checks trimming, upper-casing and escaping. It is also the
    // second library in that test's count.
    QVERIFY2(m_library.addLibrary(QStringLiteral("  lower <b>case</b>"), { { QStringLiteral("/x.cbz"),
                                                                             ComicFixtures::numberedPages(1),
                                                                             ComicFixtures::Packer::ZipStored } },
                                  &error) > 0,
             qPrintable(error));
    QVERIFY2(m_library.startServer(&error), qPrintable(error));
}

void TestWebUIController::routing_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QByteArray>("headerValue");
    QTest::addColumn<QByteArray>("bodyPart");
    const QByteArray id = QByteArray::number(m_library.libraryId());

    QTest::addRow("root redirects") << QByteArray("GET") << QByteArray("/") << 303 << QByteArray("location")
                                    << QByteArray("/webui") << QByteArray("Redirect");
    // The redirect from the root does not depend on the method, unlike the pages below, which
    // answer a wrong method with 405 and an Allow header.
    QTest::addRow("root redirects a POST") << QByteArray("POST") << QByteArray("/") << 303 << QByteArray("location")
                                           << QByteArray("/webui") << QByteArray("Redirect");
    QTest::addRow("status") << QByteArray("GET") << QByteArray("/webui/") << 200 << QByteArray("content-type")
                            << QByteArray("text/html; charset=utf-8") << QByteArray("Server status");
    QTest::addRow("status by POST") << QByteArray("POST") << QByteArray("/webui") << 405 << QByteArray("allow")
                                    << QByteArray("GET") << QByteArray("405 method not allowed");
    QTest::addRow("settings by PUT") << QByteArray("PUT") << QByteArray("/webui/settings") << 405
                                     << QByteArray("allow") << QByteArray("GET, POST")
                                     << QByteArray("405 method not allowed");
    // With no folder in the path the page opens the folder view on item 1.
    QTest::addRow("library root folder") << QByteArray("GET") << "/webui/library/" + id << 200 << QByteArray("connection")
                                         << QByteArray("close")
                                         << QByteArray("data-browser-initial-view=\"folder\" data-browser-initial-item-id=\"1\"");
    // The trailing slash is accepted, and the number in the path ends up in the page as the
    // initial item id. The /read ending turns the comic view of the next row into the reader view.
    QTest::addRow("comic reader") << QByteArray("GET") << "/webui/library/" + id + "/comic/42/read/" << 200
                                  << QByteArray("cache-control") << QByteArray("no-store")
                                  << QByteArray("data-browser-initial-view=\"reader\" data-browser-initial-item-id=\"42\"");
    QTest::addRow("comic") << QByteArray("GET") << "/webui/library/" + id + "/comic/42" << 200
                           << QByteArray("content-type") << QByteArray("text/html; charset=utf-8")
                           << QByteArray("data-browser-initial-view=\"comic\"");
    QTest::addRow("library by POST") << QByteArray("POST") << "/webui/library/" + id << 405 << QByteArray("allow")
                                     << QByteArray("GET") << QByteArray("405 method not allowed");
    // Only comics can be read, so the same ending after a folder is a 404 with its own message.
    QTest::addRow("reader of a folder") << QByteArray("GET") << "/webui/library/" + id + "/folder/42/read" << 404
                                        << QByteArray("content-type") << QByteArray("text/plain; charset=utf-8")
                                        << QByteArray("404 invalid reader path");
    // A number with no library behind it and a text that is no number, as in the next row, are
    // both 404 but carry different messages.
    QTest::addRow("unknown library") << QByteArray("GET") << QByteArray("/webui/library/99") << 404
                                     << QByteArray("content-type") << QByteArray("text/plain; charset=utf-8")
                                     << QByteArray("404 library not found");
    QTest::addRow("library not a number") << QByteArray("GET") << QByteArray("/webui/library/abc") << 404
                                          << QByteArray("content-type") << QByteArray("text/plain; charset=utf-8")
                                          << QByteArray("404 not found");
    QTest::addRow("other webui path") << QByteArray("GET") << QByteArray("/webui/nothing") << 404
                                      << QByteArray("content-type") << QByteArray("text/plain; charset=utf-8")
                                      << QByteArray("404 not found");
    QTest::addRow("style sheet") << QByteArray("GET") << QByteArray("/css/webui.css") << 200 << QByteArray("content-type")
                                 << QByteArray("text/css") << QByteArray(".app-shell");
    QTest::addRow("script") << QByteArray("GET") << QByteArray("/js/webui.js") << 200 << QByteArray("content-type")
                            << QByteArray("text/javascript") << QByteArray("data-browser-root");
    QTest::addRow("logo") << QByteArray("GET") << QByteArray("/images/webui/ZimLibraryServer.svg") << 200
                          << QByteArray("content-type") << QByteArray("image/svg+xml") << QByteArray("<svg");
}

// Each row names one header to compare and one piece of text to find in the body. The last check
// is worked out from the row: GET /webui/ with 200 must have a content security policy, while
// /css/webui.css with 200 and POST /webui with 405 must not.
void TestWebUIController::routing()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, header);
    QFETCH(QByteArray, headerValue);
    QFETCH(QByteArray, bodyPart);
    ApiRequestData req;
    req.method = method;
    req.target = target;
    const ApiReply reply = fetch(m_library.port(), req);
    // Reports a failed exchange with its own error text, before the status and header checks would
    // fail with less to go on.
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header(header), headerValue);
    QVERIFY2(reply.body.contains(bodyPart), reply.body.left(300).constData());
    // Only pages carry the page headers.
    QCOMPARE(reply.hasHeader("content-security-policy"), status == 200 && target.startsWith("/webui"));
}

void TestWebUIController::pagesCarryTheirSecurityHeaders()
{
    for (const QByteArray &target : { QByteArray("/webui"), QByteArray("/webui/settings"),
                                      "/webui/library/" + QByteArray::number(m_library.libraryId()) }) {
        const ApiReply reply = get(m_library.port(), target);
        QCOMPARE(reply.status, 200);
        // The whole policy is compared, so any change to it has to be repeated here. The reader
        // depends on "blob:" for images, because it shows its pages from blob addresses, and the
        // settings form depends on form-action 'self' to be sent at all.
        QCOMPARE(reply.header("content-security-policy"),
                 QByteArray("default-src 'self'; img-src 'self' blob:; style-src 'self'; script-src 'self'; "
                            "base-uri 'none'; form-action 'self'; frame-ancestors 'none'"));
        QCOMPARE(reply.header("referrer-policy"), QByteArray("no-referrer"));
        QCOMPARE(reply.header("x-content-type-options"), QByteArray("nosniff"));
        QCOMPARE(reply.header("x-frame-options"), QByteArray("DENY"));
        QCOMPARE(reply.header("connection"), QByteArray("close"));
        // The two literals join to "{os.port}", which must not be left standing in a finished
        // page.
        QVERIFY(!reply.body.contains("{"
                                     "os.port}"));
    }
}

void TestWebUIController::statusPageListsLibraries()
{
    ApiReply reply = get(m_library.port(), "/webui");
    // Two libraries: the one from build() and the one initTestCase() added.
    QVERIFY(reply.body.contains("data-library-count>2<"));
    QVERIFY(reply.body.contains("href=\"/webui/library/" + QByteArray::number(m_library.libraryId()) + "\""));
    QVERIFY(reply.body.contains(">Comics</a>"));
    // Escaped, and its initial is the upper-cased first letter of the trimmed name.
    QVERIFY(reply.body.contains("  lower &lt;b&gt;case&lt;/b&gt;"));
    QVERIFY(!reply.body.contains("<b>case</b>"));
    QVERIFY(reply.body.contains(">L</span>"));
    // The port shown is taken from the request's Host header, as the second request below proves:
    // without a port there, the page shows a dash.
    QVERIFY(reply.body.contains("data-stat=\"port\">" + QByteArray::number(m_library.port()) + "<"));
    QVERIFY(reply.body.contains("data-stat=\"zimbrel\">10.3.0<"));

    ApiRequestData req;
    req.target = "/webui";
    // The client's own Host header is replaced by one without a port.
    req.headers.append(qMakePair(QByteArray("Host"), QByteArray("example")));
    reply = fetch(m_library.port(), req);
    // The dash is not ASCII, so the expected text is converted to UTF-8 to match the bytes of the
    // body.
    QVERIFY(reply.body.contains(QStringLiteral("data-stat=\"port\">\u2014<").toUtf8()));
}

// Fetches the settings page anew on each call and cuts the token out of the hidden field: 36
// characters, all lower-case hexadecimal digits or hyphens. When nothing matches, the result is
// empty.
QByteArray TestWebUIController::tokenFromPage() const
{
    const ApiReply page = get(m_library.port(), "/webui/settings");
    static const QRegularExpression pattern(QStringLiteral("name=\"csrfToken\" value=\"([0-9a-f-]{36})\""));
    return pattern.match(QString::fromUtf8(page.body)).captured(1).toUtf8();
}

// Tries a form without a token, one with a token not taken from the page, and one with the page's
// token cut to 35 of its 36 characters. The first check makes sure the key is unset, otherwise its
// absence afterwards would prove nothing.
void TestWebUIController::settingsFormNeedsItsToken()
{
    QVERIFY(!setting("UPDATE_LIBRARIES_AT_STARTUP").isValid());
    for (const QByteArray &form : { QByteArray("updateAtStartup=on"),
                                    QByteArray("csrfToken=00000000-0000-0000-0000-000000000000&updateAtStartup=on"),
                                    "csrfToken=" + tokenFromPage().left(35) + "&updateAtStartup=on" }) {
        const ApiReply reply = postForm(form);
        QCOMPARE(reply.status, 403);
        QCOMPARE(reply.reason, QByteArray("Forbidden"));
        QVERIFY(reply.body.contains("The settings form expired. Reload the page and try again."));
        // Looked at after every attempt, since a 403 page alone would not show that the file
        // stayed untouched.
        QVERIFY(!setting("UPDATE_LIBRARIES_AT_STARTUP").isValid());
    }
    // The token is the same for every page and client.
    QCOMPARE(tokenFromPage(), tokenFromPage());
    // Two empty tokens would also be equal, so the length shows that one was really found.
    QCOMPARE(tokenFromPage().size(), 36);
}

void TestWebUIController::settingsFormValidates_data()
{
    QTest::addColumn<QByteArray>("form");
    QTest::addColumn<QByteArray>("message");
    QTest::addRow("interval 7") << QByteArray("updatePeriodically=on&updateInterval=7")
                                << QByteArray("Choose a valid periodic update interval.");
    // The checkbox for periodic updates is missing in this row and the next, yet the value is
    // still checked: a bad interval is refused even when the feature is off.
    QTest::addRow("interval text") << QByteArray("updateInterval=two") << QByteArray("Choose a valid periodic update interval.");
    // %2B decodes to a plus sign, so the server sees "+1". A bare plus would decode to a space in
    // a form.
    QTest::addRow("interval signed") << QByteArray("updateInterval=%2B1") << QByteArray("Choose a valid periodic update interval.");
    // A missing value is an error only together with its checkbox, and has a message different
    // from that for a bad value.
    QTest::addRow("periodic without interval") << QByteArray("updatePeriodically=on")
                                               << QByteArray("Choose a periodic update interval.");
    QTest::addRow("hour 24") << QByteArray("updateTime=24:00") << QByteArray("Choose a valid scheduled update time.");
    // Hours and minutes are the whole format; seconds are refused even though 03:15:00 is a real
    // time of day.
    QTest::addRow("time with seconds") << QByteArray("updateTime=03:15:00") << QByteArray("Choose a valid scheduled update time.");
    QTest::addRow("daily without time") << QByteArray("updateAtTime=on") << QByteArray("Choose a scheduled update time.");
}

void TestWebUIController::settingsFormValidates()
{
    QFETCH(QByteArray, form);
    QFETCH(QByteArray, message);
    // A valid importComicInfo field stands in front of the bad one. That it is not stored shows
    // that the form is checked as a whole before anything is written.
    const ApiReply reply = postForm("csrfToken=" + tokenFromPage() + "&importComicInfo=1&" + form);
    QCOMPARE(reply.status, 400);
    QCOMPARE(reply.reason, QByteArray("Bad Request"));
    QVERIFY(reply.body.contains("role=\"alert\">" + message + "<"));
    // Holds only while no earlier test has saved a form, because a successful save may write this
    // key.
    QVERIFY(!setting("IMPORT_COMIC_INFO_XML_METADATA").isValid());
}

// Covers two rules: a checkbox is on when its field is present, whatever its value, and a missing
// interval or time leaves the stored one alone.
void TestWebUIController::settingsFormStoresByPresence()
{
    {
        // The inner scope destroys the object, which writes its pending changes to the file before
        // the server is asked.
        QSettings settings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("libraryConfig/UPDATE_LIBRARIES_PERIODICALLY_INTERVAL"), 4);
        settings.setValue(QStringLiteral("libraryConfig/UPDATE_LIBRARIES_AT_CERTAIN_TIME_TIME"), QStringLiteral("03:15"));
    }
    // The field has an empty value but is present, so it counts as on. The other three checkboxes
    // are absent and count as off.
    ApiReply reply = postForm("csrfToken=" + tokenFromPage() + "&updateAtStartup=");
    QCOMPARE(reply.status, 303);
    QCOMPARE(reply.header("location"), QByteArray("/webui/settings?saved=1"));
    QCOMPARE(setting("UPDATE_LIBRARIES_AT_STARTUP").toBool(), true);
    QCOMPARE(setting("IMPORT_COMIC_INFO_XML_METADATA").toBool(), false);
    QCOMPARE(setting("UPDATE_LIBRARIES_PERIODICALLY").toBool(), false);
    QCOMPARE(setting("UPDATE_LIBRARIES_AT_CERTAIN_TIME").toBool(), false);
    // The form carried neither an interval nor a time, so the 4 and the 03:15 written above must
    // survive the save.
    QCOMPARE(setting("UPDATE_LIBRARIES_PERIODICALLY_INTERVAL").toInt(), 4);
    QCOMPARE(setting("UPDATE_LIBRARIES_AT_CERTAIN_TIME_TIME").toString(), QStringLiteral("03:15"));

    reply = get(m_library.port(), "/webui/settings?saved=1");
    QVERIFY(reply.body.contains("Settings saved."));
    // The stored number is a position in a list and not a count of hours: 4 stands for every 8
    // hours, while 2 stands for every 2 hours.
    QVERIFY(reply.body.contains("<option value=\"4\" selected>Every 8 hours</option>"));
    QVERIFY(reply.body.contains("value=\"03:15\""));
    QVERIFY(reply.body.contains("name=\"updateAtStartup\" checked>"));
    // The message depends on the query alone, so the same page without saved=1 does not show it.
    QVERIFY(!get(m_library.port(), "/webui/settings").body.contains("Settings saved."));

    // A stored interval outside the list shows the default one.
    {
        QSettings settings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("libraryConfig/UPDATE_LIBRARIES_PERIODICALLY_INTERVAL"), 9);
    }
    QVERIFY(get(m_library.port(), "/webui/settings").body.contains("<option value=\"2\" selected>Every 2 hours</option>"));
}

void TestWebUIController::browserLoadsStatusPage()
{
    if (!QFileInfo::exists(kChromium))
        QSKIP("Chromium is not installed");
    // --dump-dom prints the document as it is after loading, including what the scripts changed,
    // and not the HTML the server sent.
    const BrowserRun dom = runChromium({ QStringLiteral("--dump-dom"), QString::fromUtf8(url("/webui")) });
    QCOMPARE(dom.exitCode, 0);
    QVERIFY2(dom.out.contains("ZimbrelLibrary Server is up and running."), dom.err.right(500).constData());
    QVERIFY(dom.out.contains("data-library-card"));
    // The script ran: it set the theme on the document element.
    QVERIFY(dom.out.contains("data-theme=\"light\"") || dom.out.contains("data-theme=\"dark\""));

    // The folder comes from the environment when the variable is set, otherwise from the system's
    // temporary folder.
    const QString folder = qEnvironmentVariable("ZIMBREL_API_ARTIFACTS", QDir::tempPath());
    const QString shot = folder + QStringLiteral("/webui-status.png");
    // A picture left by an earlier run would let the checks below pass without a new screenshot.
    QFile::remove(shot);
    const BrowserRun screenshot = runChromium({ QStringLiteral("--window-size=1280,800"), QStringLiteral("--hide-scrollbars"),
                                                QStringLiteral("--screenshot=") + shot, QString::fromUtf8(url("/webui")) });
    QCOMPARE(screenshot.exitCode, 0);
    // The image is null when the file is missing or cannot be decoded, so one check covers both.
    QImage image(shot);
    QVERIFY2(!image.isNull(), qPrintable(shot));
    // Ties the picture to the --window-size given above; the two have to be changed together.
    QCOMPARE(image.size(), QSize(1280, 800));
    qInfo("status page screenshot: %s", qPrintable(shot));
}

void TestWebUIController::browserRunsTheLibraryBrowser()
{
    if (!QFileInfo::exists(kChromium))
        QSKIP("Chromium is not installed");
    const QByteArray page = url("/webui/library/" + QByteArray::number(m_library.libraryId()) + "/folder/"
                                + QByteArray::number(m_library.folderId(QStringLiteral("/Series"))));
    // The budget lets the page's clock run ahead by up to 10000 virtual milliseconds before the
    // dump, which gives the script time to fetch the folder and draw it.
    const BrowserRun dom = runChromium({ QStringLiteral("--virtual-time-budget=10000"), QStringLiteral("--dump-dom"),
                                         QString::fromUtf8(page) });
    QCOMPARE(dom.exitCode, 0);
    // The script replaced the skeleton with the folder's comics, read through the API.
    QVERIFY2(dom.out.contains("class=\"card item-card\""), dom.out.right(1500).constData());
    QVERIFY(dom.out.contains("issue 1.cbz") && dom.out.contains("issue 10.cbz"));
    // Accepts the title in either of two forms of markup.
    QVERIFY(dom.out.contains("data-browser-title=\"\">Series<") || dom.out.contains(">Series</h1>"));

    const QString shot = qEnvironmentVariable("ZIMBREL_API_ARTIFACTS", QDir::tempPath()) + QStringLiteral("/webui-library.png");
    QFile::remove(shot);
    const BrowserRun screenshot = runChromium({ QStringLiteral("--virtual-time-budget=10000"),
                                                QStringLiteral("--window-size=1280,800"), QStringLiteral("--hide-scrollbars"),
                                                QStringLiteral("--screenshot=") + shot, QString::fromUtf8(page) });
    QCOMPARE(screenshot.exitCode, 0);
    QVERIFY(!QImage(shot).isNull());

    // The reader opens the comic into its session and shows the first page from a blob.
    const QByteArray reader = url("/webui/library/" + QByteArray::number(m_library.libraryId()) + "/comic/"
                                  + QByteArray::number(m_library.comicId(QStringLiteral("/Series/issue 1.cbz"))) + "/read");
    const BrowserRun read = runChromium({ QStringLiteral("--virtual-time-budget=10000"), QStringLiteral("--dump-dom"),
                                          QString::fromUtf8(reader) });
    QCOMPARE(read.exitCode, 0);
    QVERIFY2(read.out.contains("src=\"blob:"), read.out.right(1500).constData());
    // The first of the comic's four pages is showing, so the script also knows the page count.
    QVERIFY(read.out.contains(">1 / 4<"));
}

// The browser only renders the page here; the forms are posted by the HTTP client with the token
// found in the rendered document. A last browser run then shows that the saved state comes back.
void TestWebUIController::browserSettingsPageSavesWithItsToken()
{
    if (!QFileInfo::exists(kChromium))
        QSKIP("Chromium is not installed");
    const BrowserRun dom = runChromium({ QStringLiteral("--dump-dom"), QString::fromUtf8(url("/webui/settings")) });
    QCOMPARE(dom.exitCode, 0);
    static const QRegularExpression pattern(QStringLiteral("name=\"csrfToken\" value=\"([0-9a-f-]{36})\""));
    const QByteArray token = pattern.match(QString::fromUtf8(dom.out)).captured(1).toUtf8();
    // An empty match stops the test here, before back() below would be called on an empty array.
    QCOMPARE(token.size(), 36);
    QVERIFY(dom.out.contains("Library automation"));

    // What the page's form sends: the wrong token is refused, the page's own token stores the change.
    QByteArray wrong = token;
    // Changes just the last character and keeps the length: a token ending in 0 now ends in 1, and
    // any other ending becomes 0. The refusal therefore comes from the value and not from the
    // shape.
    wrong.back() = wrong.back() == '0' ? '1' : '0';
    ApiReply reply = postForm("csrfToken=" + wrong + "&importComicInfo=on");
    QCOMPARE(reply.status, 403);
    QCOMPARE(setting("IMPORT_COMIC_INFO_XML_METADATA").toBool(), false);
    // The interval and the time are sent without their checkboxes. Both are stored all the same,
    // so the values are kept while the features are off.
    reply = postForm("csrfToken=" + token + "&importComicInfo=on&updateInterval=1&updateTime=22:30");
    QCOMPARE(reply.status, 303);
    QCOMPARE(setting("IMPORT_COMIC_INFO_XML_METADATA").toBool(), true);
    QCOMPARE(setting("UPDATE_LIBRARIES_PERIODICALLY_INTERVAL").toInt(), 1);
    QCOMPARE(setting("UPDATE_LIBRARIES_AT_CERTAIN_TIME_TIME").toString(), QStringLiteral("22:30"));

    const BrowserRun saved = runChromium({ QStringLiteral("--dump-dom"), QString::fromUtf8(url("/webui/settings?saved=1")) });
    QVERIFY(saved.out.contains("Settings saved."));
    // The box is ticked from the stored setting, since the address carries nothing but saved=1.
    QVERIFY(saved.out.contains("name=\"importComicInfo\" checked"));
}

ZIMBREL_LIBRARY_TEST_MAIN(TestWebUIController)
#include "tst_webuicontroller.moc"
