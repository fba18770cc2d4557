/*
 * Runs the ComicVine client, the answer parsers and the wizard's pages against a fake server in
 * this process, which can cut replies short, mistype their members, leave them unfinished or make
 * them far too large. The _data methods list the cases row by row; a test typically routes the
 * row's reply to a path, starts a request and waits for the signal, label text or page that ends
 * it. Some tests use ComicVineClient or parseComicInfo directly, others go through SelectVolume or
 * the whole ComicVineDialog. They share one server, which is reset before each row, so a test sets
 * up the routes it needs itself.
 */
#include "comicfixtures.h"
#include "comicvineallvolumecomicsretriever.h"
#include "comicvineclient.h"
#include "comicvinedialog.h"
#include "comicvinejsonparser.h"
#include "comicvinetestsupport.h"
#include "fakecomicvine.h"
#include "responseparser.h"
#include "scrapercoverlabel.h"
#include "scraperresultspaginator.h"
#include "scraperscrolllabel.h"
#include "searchsinglecomic.h"
#include "titleheader.h"
#include "selectvolume.h"
#include "volumecomicsmodel.h"
#include "volumesmodel.h"

#include <QFuture>
#include <QImageReader>
#include <QScopeGuard>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QtConcurrent>

#include <limits>

// What an unfriendly or broken service may send. Every row must end in one of the error paths
// (an error text, an empty table, a time-out) and never in a crash; the sanitizer build runs
// this file again.
namespace {

using Kind = FakeComicVine::Reply::Kind;

// 10485760 bytes. It divides by 4, which randomBytes() needs.
const qsizetype tenMegabytes = 10 * 1024 * 1024;

// Gives the same noise on each run, because the generator has a fixed seed; a failure can be
// repeated. The size has to be a multiple of 4: the buffer starts uninitialized and is filled in
// whole 32-bit words, so 10485760 bytes are covered by 2621440 words, while a size of 10 would
// leave the last 2 bytes unset.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32 *>(bytes.data()), size / 4);
    return bytes;
}

QByteArray hugeStringAnswer()
{
    // A well-formed answer whose one name is ten megabytes long.
    QByteArray answer = R"({"error":"OK","status_code":1,"limit":100,"offset":0,"number_of_total_results":1,)"
                        R"("results":[{"id":1,"name":")";
    // The total announced above is 1 and the list has one entry, so size is the only unusual thing
    // here and the answer has to load as one ordinary row.
    answer += QByteArray(tenMegabytes, 'x');
    answer += R"(","start_year":"1991","count_of_issues":1}]})";
    return answer;
}

// Builds the server's reply from a body and then overrides how it is delivered. With the defaults
// it is a complete reply with status 200, whatever the body holds, so the same helper also serves
// noise, HTML and pictures.
FakeComicVine::Reply reply(const QByteArray &body, Kind kind = Kind::Complete, int status = 200)
{
    FakeComicVine::Reply result = FakeComicVine::json(body, status);
    result.kind = kind;
    return result;
}

// A correct answer with one volume and a total of 1. Rows that cut it short or never finish it use
// this body so that delivery is the only thing wrong with them.
QByteArray wellFormedSearch()
{
    return CvTest::listAnswer({ CvTest::volume(1, QStringLiteral("Star Knights"), QStringLiteral("1991"), 3,
                                               QStringLiteral("Nova"), QString()) },
                              1);
}

} // namespace

// The slots run in the order of their declaration, with a _data slot filling the table for the
// slot of the same name. A new test needs its route or fallback set before the first request goes
// out.
class tst_HostileReplies : public QObject
{
    Q_OBJECT
private slots:
    // If the server cannot listen, the failed check here makes Qt Test leave out all the test
    // functions, rather than have each one wait for its deadline.
    void initTestCase() { QVERIFY(m_server.listen()); }
    // Runs before each data row, not just before each function. The checks on the number of
    // requests, 2 in issueListPages and 0 in idsThatAreNoNumbers, depend on starting from a server
    // without earlier traffic.
    void init() { m_server.reset(); }

    void searchAnswers_data();
    void searchAnswers();
    void issueListPages_data();
    void issueListPages();
    void issueDetails_data();
    void issueDetails();
    void covers_data();
    void covers();
    void wizardStaysUsable_data();
    void wizardStaysUsable();
    void answersTooLarge_data();
    void answersTooLarge();
    void tooLargeSearchIsSaid();
    void idsThatAreNoNumbers_data();
    void idsThatAreNoNumbers();
    void seriesWithoutIdAsksNothing();
    void pageAtTheIntegerLimit();
    void serviceTextIsShownAsText();
    void coverBombIsRefused();

private:
    FakeComicVine m_server;
};

void tst_HostileReplies::searchAnswers_data()
{
    QTest::addColumn<FakeComicVine::Reply>("answer");
    QTest::addColumn<QString>("errorText"); // empty: no error, "timeout": no answer at all
    // Rows expected in VolumesModel; -1 leaves the number unchecked, though the cells that are
    // there are still read.
    QTest::addColumn<int>("rows");

    QTest::addRow("truncated JSON") << reply(wellFormedSearch(), Kind::Truncated) << "Json syntax error" << 0;
    // A status code of 1 makes this a successful answer for ResponseParser, even though the list
    // cannot be used. The model has to cope with that on its own and stay empty.
    QTest::addRow("results is a text")
        << reply(R"({"error":"OK","status_code":1,"number_of_total_results":3,"results":"three"})") << "" << 0;
    // The total says 4 and the list has four entries, but none is an object, so the model must
    // count neither and show 0 rows.
    QTest::addRow("results of the wrong kinds")
        << reply(R"({"error":"OK","status_code":1,"number_of_total_results":4,"results":[1,"x",null,[2]]})") << "" << 0;
    // A total, limit or offset that is not a number at all is not reported as an error. That
    // differs from the next row, where they are numbers but too large for an int.
    QTest::addRow("members of the wrong kinds")
        << reply(R"({"error":"OK","status_code":1,"number_of_total_results":"many","limit":"x","offset":[],)"
                 R"("results":[{"id":{"a":1},"name":7,"publisher":"Nova","image":"cover","start_year":[1991]}]})")
        << "" << 0;
    QTest::addRow("numbers out of range")
        << reply(R"({"error":"OK","status_code":1,"number_of_total_results":1e300,"limit":1e-300,"offset":-1e300,)"
                 R"("results":[{"id":1e300,"name":"A","count_of_issues":-1e300}]})")
        << ResponseParser::outOfRangeText() << -1;
    // A status that is not the number 1 is an error, and the error text is taken from the answer
    // itself. That is why the expected text is, oddly, "OK".
    QTest::addRow("status code as text") << reply(R"({"error":"OK","status_code":"one","results":[]})") << "OK" << 0;
    // 200000 opening brackets with nothing to close them. The parser has to give up with a syntax
    // error instead of following the nesting until the stack runs out.
    QTest::addRow("deeply nested") << reply(QByteArray(200000, '[')) << "Json syntax error" << 0;
    QTest::addRow("10 MB of noise") << reply(randomBytes(tenMegabytes)) << "Json syntax error" << 0;
    QTest::addRow("10 MB name") << reply(hugeStringAnswer()) << "" << 1;
    // The row count is not used here: the test returns once the time-out has been checked.
    QTest::addRow("a reply that never ends") << reply(wellFormedSearch(), Kind::NeverEnds) << "timeout" << 0;
}

// Sends one search through the client and takes the JSON text from its searchResult signal. The
// same text then goes to ResponseParser, for the error, and to VolumesModel, for the rows, so both
// have to cope with a broken answer independently of each other.
void tst_HostileReplies::searchAnswers()
{
    QFETCH(FakeComicVine::Reply, answer);
    QFETCH(QString, errorText);
    QFETCH(int, rows);
    m_server.route(QStringLiteral("/api/search/"), [answer](const FakeComicVine::Request &) { return answer; });

    auto *client = new ComicVineClient(CvTest::connectionTo(m_server.baseUrl()));
    QSignalSpy results(client, &ComicVineClient::searchResult);
    QSignalSpy timeOut(client, &ComicVineClient::timeOut);
    QSignalSpy finished(client, &ComicVineClient::finished);
    client->search(QStringLiteral("x"));
    // Either signal ends the wait, since a row may finish or time out. The 60 seconds have to stay
    // longer than the client's own time-out, or the reply that never ends would fail here instead
    // of reaching the check below.
    QTRY_VERIFY_WITH_TIMEOUT(finished.size() + timeOut.size() > 0, 60000);
    if (errorText == QLatin1String("timeout")) {
        QCOMPARE(timeOut.size(), 1);
        QCOMPARE(results.size(), 0);
        delete client;
        return;
    }
    QCOMPARE(results.size(), 1);
    const QString json = results.first().first().toString();
    delete client;

    ResponseParser parser;
    parser.loadJSONResponse(json);
    // An expected text also means an expected error: "" demands hasError() to be false, "OK"
    // demands it to be true.
    QCOMPARE(parser.hasError(), !errorText.isEmpty());
    if (!errorText.isEmpty())
        QCOMPARE(parser.errorText(), errorText);
    VolumesModel model;
    model.load(json);
    if (rows >= 0)
        QCOMPARE(model.rowCount(), rows);
    // The values are thrown away on purpose. Asking for the display text of each cell makes the
    // model convert members of the wrong kind, which is where a crash or a sanitizer report would
    // show up.
    for (int row = 0; row < model.rowCount(); ++row) {
        for (int column = 0; column < model.columnCount(); ++column)
            model.data(model.index(row, column), Qt::DisplayRole);
    }
}

void tst_HostileReplies::issueListPages_data()
{
    QTest::addColumn<FakeComicVine::Reply>("secondPage");
    QTest::addColumn<bool>("timesOut");
    // Issues left after the pages are joined. The first page always brings 100, so 100 means that
    // the second page added nothing, and the whole list is not lost because of it.
    QTest::addColumn<int>("merged");

    QTest::addRow("truncated second page") << reply(CvTest::listAnswer({}, 150, 100), Kind::Truncated) << false << 100;
    QTest::addRow("second page's results is an object")
        << reply(R"({"error":"OK","status_code":1,"number_of_total_results":150,"limit":100,"offset":100,"results":{"id":1}})")
        << false << 100;
    // Only the lower-case "ok" is wrong here. The page carries one issue, so accepting it would
    // give 101 rows instead of 100.
    QTest::addRow("second page not OK")
        << reply(R"({"error":"ok","status_code":1,"number_of_total_results":150,"limit":100,"offset":100,"results":[{"id":1}]})")
        << false << 100;
    QTest::addRow("10 MB second page") << reply(randomBytes(tenMegabytes)) << false << 100;
    // Unlike a broken page, a time-out drops the first page as well: no answer is announced, and
    // the merged count is not looked at.
    QTest::addRow("second page never ends") << reply(CvTest::listAnswer({}, 150, 100), Kind::NeverEnds) << true << 0;
}

// Serves a good first page and the row's bad second one, then checks what the client announces and
// loads the merged text into VolumeComicsModel.
void tst_HostileReplies::issueListPages()
{
    QFETCH(FakeComicVine::Reply, secondPage);
    QFETCH(bool, timesOut);
    QFETCH(int, merged);
    m_server.route(QStringLiteral("/api/issues/"), [secondPage](const FakeComicVine::Request &request) {
        // The first page is given only for an explicit offset=0. A request without an offset would
        // yield an empty value here and get the second page.
        if (request.query.queryItemValue(QStringLiteral("offset")) != QLatin1String("0"))
            return secondPage;
        QJsonArray first;
        for (int i = 0; i < 100; ++i)
            first.append(CvTest::issueRow(i, QString::number(i + 1), QStringLiteral("x"), QString()));
        // Offset 0 with a limit of 100 out of a total of 150 leaves 50 issues to fetch, so the
        // client has to ask once more.
        return reply(CvTest::listAnswer(first, 150, 0, 100));
    });
    auto *client = new ComicVineClient(CvTest::connectionTo(m_server.baseUrl()));
    QSignalSpy answers(client, &ComicVineClient::volumeComicsInfo);
    QSignalSpy timeOut(client, &ComicVineClient::timeOut);
    QSignalSpy finished(client, &ComicVineClient::finished);
    client->getAllVolumeComicsInfo(QStringLiteral("1"));
    // finished is expected after a time-out too, so this one wait serves both kinds of row and
    // timeOut is counted afterwards.
    QVERIFY(finished.wait(60000));
    QCOMPARE(timeOut.size(), timesOut ? 1 : 0);
    QCOMPARE(answers.size(), timesOut ? 0 : 1);
    // Exactly two: the bad page is neither asked for again nor followed by a request for a third.
    QCOMPARE(m_server.requests().size(), 2);
    if (!timesOut) {
        VolumeComicsModel model;
        model.load(answers.first().first().toString());
        QCOMPARE(model.rowCount(), merged);
    }
}

void tst_HostileReplies::issueDetails_data()
{
    QTest::addColumn<QByteArray>("answer");
    // Whether the comic comes back marked as edited. It is true as soon as the text parses as
    // JSON, even if no credit in it is usable, and false for text that does not parse.
    QTest::addColumn<bool>("edited");

    QTest::addRow("credits of the wrong kinds")
        << QByteArray(R"({"status_code":1,"number_of_total_results":1,"results":{"id":1,"name":["x"],)"
                      R"("person_credits":"Ann","character_credits":[1,null,{"name":{"a":2}}],"story_arc_credits":{"id":5},)"
                      R"("location_credits":7,"team_credits":[[]],"cover_date":20110928,"volume":"Star Knights","description":{}}})")
        << true;
    QTest::addRow("roles that are not text")
        << QByteArray(R"({"status_code":1,"number_of_total_results":1,"results":{"person_credits":[{"name":"A","role":["writer"]},)"
                      R"({"role":"writer"},{"name":null,"role":null}]}})")
        << true;
    QTest::addRow("results is a list")
        << QByteArray(R"({"status_code":1,"number_of_total_results":1,"results":[{"name":"x"}]})") << true;
    QTest::addRow("truncated") << QByteArray(R"({"status_code":1,"number_of_total_results":1,"results":{"name":"Th)") << false;
    QTest::addRow("10 MB of noise") << randomBytes(tenMegabytes) << false;
}

// The answer under test is passed to parseComicInfo as text and does not travel through the
// server. The server only answers look-ups that the parsing itself starts, and those get a reply
// with "issues" of the wrong kind.
void tst_HostileReplies::issueDetails()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, edited);
    // A story arc that is looked up answers with noise as well.
    m_server.setFallback([](const FakeComicVine::Request &) { return reply("{\"results\": {\"issues\": 5}}"); });
    ComicDB comic;
    comic.path = QStringLiteral("/a.cbz");
    const ComicVineConnection connection = CvTest::connectionTo(m_server.baseUrl());
    const QString text = QString::fromUtf8(answer);
    // Runs in a worker thread so that a look-up that blocks there does not stop the server, which
    // lives in this thread. Everything is captured by value, so the worker shares no locals with
    // the test.
    QFuture<ComicDB> future = QtConcurrent::run([=] {
        return parseComicInfo(comic, text, SelectedVolumeInfo { QStringLiteral("1"), 1, QStringLiteral("P"), QString(), QString() },
                              connection);
    });
    // Polling keeps this thread's event loop turning, so look-ups can be answered. Calling
    // result() straight away would block it.
    QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 60000);
    const ComicDB result = future.result();
    QCOMPARE(result.info.edited, edited);
    // The comic handed in must keep its identity however bad the answer is, as the path tells
    // which file the result belongs to.
    QCOMPARE(result.path, comic.path);
}

// There is no column for the outcome, because a refused, cut, unreadable or endless picture has to
// end in the same way for the user.
void tst_HostileReplies::covers_data()
{
    QTest::addColumn<FakeComicVine::Reply>("cover");
    QTest::addRow("an HTML page") << reply("<html><body>Forbidden</body></html>", Kind::Complete, 403);
    // The start of the picture is valid and only the rest is missing, so a half-decoded image must
    // not be shown either.
    QTest::addRow("a truncated PNG") << reply(CvTest::picture(300, 400), Kind::Truncated);
    QTest::addRow("10 MB of noise") << reply(randomBytes(tenMegabytes));
    QTest::addRow("a picture that never ends") << reply(CvTest::picture(30, 40), Kind::NeverEnds);
}

void tst_HostileReplies::covers()
{
    QFETCH(FakeComicVine::Reply, cover);
    m_server.route(QStringLiteral("/covers/c.png"), [cover](const FakeComicVine::Request &) { return cover; });
    // Requests other than the cover get a usable reply, so the cover is the only thing that fails
    // on the page.
    m_server.setFallback([](const FakeComicVine::Request &) { return reply(CvTest::detailAnswer({})); });
    const QString answer = QString::fromUtf8(CvTest::listAnswer(
        { CvTest::volume(1, QStringLiteral("A"), QStringLiteral("1991"), 1, QStringLiteral("P"), m_server.url(QStringLiteral("/covers/c.png"))) },
        1));
    SelectVolume page;
    page.setConnection(CvTest::connectionTo(m_server.baseUrl()));
    auto *model = new VolumesModel;
    model->load(answer);
    page.load(model, {}, answer);
    QTRY_VERIFY_WITH_TIMEOUT(page.coverLabel()->text().contains(QStringLiteral("cover unavailable")), 60000);
    // The label has to keep its 180 x 280 size without a picture, so the page does not change its
    // layout when a cover fails.
    QCOMPARE(page.coverLabel()->size(), QSize(180, 280));
    QVERIFY(page.coverLabel()->pixmap().isNull());
}

void tst_HostileReplies::wizardStaysUsable_data()
{
    QTest::addColumn<FakeComicVine::Reply>("answer");
    // Whether one message is expected. A search that is announced as successful but has no usable
    // rows opens the series page silently instead.
    QTest::addColumn<bool>("message");
    QTest::addColumn<bool>("seriesPage"); // else the search page
    QTest::addRow("truncated") << reply(wellFormedSearch(), Kind::Truncated) << true << false;
    // Results were announced: the series list shows, empty, with back to the search.
    QTest::addRow("results of the wrong kinds")
        << reply(R"({"error":"OK","status_code":1,"number_of_total_results":2,"results":[1,"x"]})") << false << true;
    QTest::addRow("10 MB of noise") << reply(randomBytes(tenMegabytes)) << true << false;
    QTest::addRow("never ends") << reply(wellFormedSearch(), Kind::NeverEnds) << true << false;
}

// Takes the whole dialog through one failed search: click, wait for the request, wait for the
// expected page, count the messages. If the series page came up, the back button has to lead to
// the search page, so each row ends where a new search can be started.
void tst_HostileReplies::wizardStaysUsable()
{
    QFETCH(FakeComicVine::Reply, answer);
    QFETCH(bool, message);
    QFETCH(bool, seriesPage);
    // The search started from the dialog asks /api/volumes/, whereas ComicVineClient::search() in
    // searchAnswers asks /api/search/. A route for the wrong one would never be used.
    m_server.route(QStringLiteral("/api/volumes/"), [answer](const FakeComicVine::Request &) { return answer; });
    // The dialog is not handed a connection, unlike SelectVolume and the client, so the server's
    // address has to be in the settings before it is built.
    CvTest::pointSettingsAt(m_server.baseUrl());
    // Declared before the dialog, which is given its address, so that it is destroyed after it.
    CvTest::MemoryKeyStore store;
    store.hasKey = true;
    store.key = CvTest::testKey;
    QList<CvTest::Message> messages;
    ComicVineDialog dialog(nullptr, &store);
    // Has to be set before the click: messages are collected in the list instead of opening a
    // modal box that nobody would close.
    dialog.setMessageAsker(CvTest::recordingAsker(&messages));
    ComicDB comic;
    comic.path = QStringLiteral("/Star Knights/1.cbz");
    dialog.setComics({ comic });
    dialog.show();
    QTest::mouseClick(dialog.searchButton(), Qt::LeftButton);
    // Waiting for the page alone could succeed too early, as the search page may still be showing
    // from before the click. A request seen by the server proves that the search has really begun.
    QTRY_VERIFY_WITH_TIMEOUT(!m_server.requests().isEmpty(), 60000);
    // The cast gives both branches a common type; two unrelated page classes would not compile in
    // one conditional expression.
    QWidget *page = seriesPage ? static_cast<QWidget *>(dialog.selectVolumePage()) : dialog.searchSingleComicPage();
    QTRY_VERIFY_WITH_TIMEOUT(dialog.content()->currentWidget() == page, 60000);
    QCOMPARE(messages.size(), message ? 1 : 0);
    QVERIFY(dialog.isVisible());
    if (seriesPage) {
        QCOMPARE(dialog.selectVolumePage()->volumesModel()->rowCount(), 0);
        QTest::mouseClick(dialog.backButton(), Qt::LeftButton);
    }
    // Back on the search page, ready for another try.
    QCOMPARE(dialog.content()->currentWidget(), dialog.searchSingleComicPage());
    QVERIFY(dialog.searchButton()->isVisible());
}

void tst_HostileReplies::answersTooLarge_data()
{
    QTest::addColumn<QString>("request"); // search, detail, issues, synchronous detail, cover
    QTest::addColumn<Kind>("kind");
    // Five requests with two ways of delivery give ten rows. An announced size can be refused
    // before the body is read, while an unannounced one has to be counted as it comes in, so each
    // request needs both.
    for (const char *request : { "search", "detail", "issues", "synchronous detail", "cover" }) {
        QTest::addRow("%s, announced", request) << QString::fromLatin1(request) << Kind::Complete;
        QTest::addRow("%s, unannounced", request) << QString::fromLatin1(request) << Kind::Unannounced;
    }
}

// 100 MB is refused as soon as it is announced or has arrived past the limit, with the reason.
void tst_HostileReplies::answersTooLarge()
{
    QFETCH(QString, request);
    QFETCH(Kind, kind);
    const QByteArray huge = CvTest::Hostile::hugeAnswer(100 * 1024 * 1024);
    // The lambda refers to the local buffer instead of keeping its own handle, so this reply must
    // not be served once the function has returned.
    m_server.setFallback([&huge, kind](const FakeComicVine::Request &) { return reply(huge, kind); });
    auto *client = new ComicVineClient(CvTest::connectionTo(m_server.baseUrl()));
    QSignalSpy failed(client, &ComicVineClient::failed);
    QSignalSpy finished(client, &ComicVineClient::finished);
    QSignalSpy cover(client, &ComicVineClient::seriesCover);
    QSignalSpy answers(client, &ComicVineClient::searchResult);
    QSignalSpy details(client, &ComicVineClient::seriesDetail);
    QSignalSpy issues(client, &ComicVineClient::volumeComicsInfo);
    if (request == QLatin1String("synchronous detail")) {
        bool error = false;
        bool timedOut = false;
        // getComicDetail() blocks until it has an outcome, so it runs in a worker while this
        // thread keeps serving. It writes both flags by reference, and they are read only after
        // the future has finished.
        QFuture<QByteArray> body = QtConcurrent::run([client, &error, &timedOut] {
            return client->getComicDetail(QStringLiteral("5"), error, timedOut);
        });
        QTRY_VERIFY_WITH_TIMEOUT(body.isFinished(), 60000);
        QVERIFY(body.result().isEmpty());
        QVERIFY(error);
        // Too large has to be told apart from too slow: the error flag is set, the time-out flag
        // is not, and the reason is left in lastProblem().
        QVERIFY(!timedOut);
        QCOMPARE(client->lastProblem(), ComicVineClient::tooLargeText());
        delete client;
        return;
    }
    // A cover that is too large is still announced through seriesCover, but with empty bytes, so a
    // page waiting for the picture gets its answer.
    if (request == QLatin1String("cover")) {
        client->getSeriesCover(m_server.url(QStringLiteral("/covers/huge.png")));
        QVERIFY(cover.wait(60000));
        QVERIFY(cover.first().first().toByteArray().isEmpty());
        delete client;
        return;
    }
    if (request == QLatin1String("search"))
        client->search(QStringLiteral("x"));
    else if (request == QLatin1String("detail"))
        client->getSeriesDetail(QStringLiteral("5"));
    else
        client->getAllVolumeComicsInfo(QStringLiteral("5"));
    // The three remaining requests share one ending: finished, a single failed signal with the
    // reason, and no result signal.
    QVERIFY(finished.wait(60000));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), ComicVineClient::tooLargeText());
    QCOMPARE(answers.size() + details.size() + issues.size(), 0);
    delete client;
}

// Follows the same refusal up to the user: the reason given by the client has to be the text of
// the dialog's message, after which the wizard returns to the search page.
void tst_HostileReplies::tooLargeSearchIsSaid()
{
    const QByteArray huge = CvTest::Hostile::hugeAnswer(100 * 1024 * 1024);
    m_server.route(QStringLiteral("/api/volumes/"), [&huge](const FakeComicVine::Request &) { return reply(huge); });
    CvTest::pointSettingsAt(m_server.baseUrl());
    CvTest::MemoryKeyStore store;
    store.hasKey = true;
    store.key = CvTest::testKey;
    QList<CvTest::Message> messages;
    ComicVineDialog dialog(nullptr, &store);
    dialog.setMessageAsker(CvTest::recordingAsker(&messages));
    ComicDB comic;
    comic.path = QStringLiteral("/Star Knights/1.cbz");
    dialog.setComics({ comic });
    dialog.show();
    QTest::mouseClick(dialog.searchButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!messages.isEmpty(), 60000);
    QCOMPARE(messages.first().title, QStringLiteral("Error connecting to ComicVine"));
    QCOMPARE(messages.first().text, ComicVineClient::tooLargeText());
    // Retried rather than compared once, because the message can be recorded before the dialog has
    // changed its page.
    QTRY_COMPARE(dialog.content()->currentWidget(), dialog.searchSingleComicPage());
}

void tst_HostileReplies::idsThatAreNoNumbers_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("id");
    // Five requests with five ids give 25 rows. Put into an address as they are, "1/../../search"
    // would lead to another path and "5?x=1" would add a query; "-5" is a number but does not
    // consist of digits alone.
    for (const char *request : { "series detail", "issue detail", "issues", "synchronous detail", "story arc" }) {
        QTest::addRow("%s, empty", request) << QString::fromLatin1(request) << QString();
        QTest::addRow("%s, blank", request) << QString::fromLatin1(request) << QStringLiteral(" ");
        QTest::addRow("%s, a path", request) << QString::fromLatin1(request) << QStringLiteral("1/../../search");
        QTest::addRow("%s, negative", request) << QString::fromLatin1(request) << QStringLiteral("-5");
        QTest::addRow("%s, a query", request) << QString::fromLatin1(request) << QStringLiteral("5?x=1");
    }
}

// Nothing is sent for an id that is not a decimal number; the caller hears why.
void tst_HostileReplies::idsThatAreNoNumbers()
{
    QFETCH(QString, request);
    QFETCH(QString, id);
    auto *client = new ComicVineClient(CvTest::connectionTo(m_server.baseUrl()));
    QSignalSpy failed(client, &ComicVineClient::failed);
    QSignalSpy finished(client, &ComicVineClient::finished);
    // Called directly in this thread, unlike in answersTooLarge: an id that is refused beforehand
    // needs no reply, so nothing has to be served during the call.
    if (request == QLatin1String("synchronous detail") || request == QLatin1String("story arc")) {
        bool error = false;
        bool timedOut = false;
        const QByteArray body = request == QLatin1String("story arc") ? client->getStoryArcDetail(id, error, timedOut)
                                                                      : client->getComicDetail(id, error, timedOut);
        QVERIFY(body.isEmpty());
        QVERIFY(error);
        QVERIFY(!client->lastProblem().isEmpty());
    } else {
        if (request == QLatin1String("series detail"))
            client->getSeriesDetail(id);
        else if (request == QLatin1String("issue detail"))
            client->getComicDetailAsync(id);
        else
            client->getAllVolumeComicsInfo(id);
        // QSignalSpy::wait() only counts signals sent while it waits. The refusal therefore has to
        // be reported from the event loop, after the call has returned; emitted inside the call,
        // it would be missed here.
        QVERIFY(finished.wait(60000));
        QCOMPARE(failed.size(), 1);
    }
    QVERIFY(m_server.requests().isEmpty());
    delete client;
}

// Loads two volumes that have no id. They remain rows in the list and their cover may be fetched,
// but a description cannot be asked for, so the page has to say that it is unavailable without
// calling the service.
void tst_HostileReplies::seriesWithoutIdAsksNothing()
{
    m_server.route(QStringLiteral("/covers/c.png"), [](const FakeComicVine::Request &) {
        return reply(CvTest::picture(30, 40));
    });
    const QString answer = QString::fromUtf8(
        CvTest::listAnswer(CvTest::Hostile::volumesWithoutIds(m_server.url(QStringLiteral("/covers/c.png"))), 2));
    SelectVolume page;
    page.setConnection(CvTest::connectionTo(m_server.baseUrl()));
    auto *model = new VolumesModel;
    model->load(answer);
    QCOMPARE(model->rowCount(), 2);
    page.load(model, {}, answer);
    QTRY_VERIFY_WITH_TIMEOUT(page.descriptionLabel()->text().contains(QStringLiteral("volume description unavailable")),
                             60000);
    // Only /api/ paths are forbidden, since the cover address comes with the answer and needs no
    // id. The target is printed on failure to show what was asked.
    for (const FakeComicVine::Request &request : m_server.requests())
        QVERIFY2(!request.path.startsWith(QLatin1String("/api/")), request.target.constData());
    QVERIFY(page.getSelectedVolumeInfo().id.isEmpty());
}

// Page 2147483647 and beyond: the arrows never lead past what a page number holds.
void tst_HostileReplies::pageAtTheIntegerLimit()
{
    const int most = std::numeric_limits<int>::max();
    SelectVolume page;
    page.setConnection(CvTest::connectionTo(m_server.baseUrl()));
    QSignalSpy loads(&page, &SelectVolume::loadPage);
    // With limit 1 the page is the offset plus 1. The second answer is on page 2147483647 although
    // its total is just 5, and the third is on page 2147483647 of 2147483647, where adding one
    // more would wrap round.
    for (const QByteArray &answer : { CvTest::Hostile::offsetAtIntegerLimit(), CvTest::listAnswer({}, 5, most - 1, 1),
                                      CvTest::listAnswer({}, most, most - 1, 1) }) {
        auto *model = new VolumesModel;
        model->load(QString::fromUtf8(answer));
        page.load(model, { QStringLiteral("x"), 1, false }, QString::fromUtf8(answer));
        ScraperResultsPaginator *paginator = page.paginator();
        // 0 stands for no next page, and the button has to agree with it.
        QVERIFY(paginator->nextPage() == 0);
        QVERIFY(!paginator->nextButton()->isEnabled());
        // Sent by hand as if the arrow had been used in spite of being disabled. The page has to
        // ignore it as well, and loads is never cleared, so the 0 holds across the answers tried
        // so far.
        emit paginator->loadNextPage();
        QCOMPARE(loads.size(), 0);
        // A page number that had wrapped round would show up here as negative.
        QVERIFY(paginator->previousPage() >= 0);
    }
}

// The service's error text and a comic's title full of markup, in the real message box and the
// wizard's header: shown as text, nothing fetched.
void tst_HostileReplies::serviceTextIsShownAsText()
{
    // The markup points to a picture on the fake server, so any attempt to load it would appear
    // among the recorded requests.
    const QString markup = CvTest::Hostile::markup(m_server.url(QStringLiteral("/beacon.png")));
    m_server.route(QStringLiteral("/api/volumes/"), [markup](const FakeComicVine::Request &) {
        return reply(CvTest::errorAnswer(100, markup));
    });
    CvTest::pointSettingsAt(m_server.baseUrl());
    CvTest::MemoryKeyStore store;
    store.hasKey = true;
    store.key = CvTest::testKey;
    // No message asker is set here, unlike in the other dialog tests, so the real QMessageBox
    // opens and its text format can be examined.
    ComicVineDialog dialog(nullptr, &store);
    ComicDB comic;
    comic.path = QStringLiteral("/Star Knights/1.cbz");
    comic.info.title = markup;
    dialog.setComics({ comic });
    dialog.show();
    QCOMPARE(dialog.titleHeader()->subTitle(), markup);
    const QList<QLabel *> headerLabels = dialog.titleHeader()->findChildren<QLabel *>();
    QVERIFY(!headerLabels.isEmpty());
    // QLabel's default format guesses from the content and would render this title as rich text,
    // so each label in the header has to be set to plain text explicitly.
    for (QLabel *label : headerLabels)
        QCOMPARE(label->textFormat(), Qt::PlainText);

    // The box is modal: it is read and answered from a timer while it runs.
    struct Seen {
        QString title;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
    } seen;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&seen] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        // Copied before the click below, because the box closes on it and may no longer exist
        // afterwards.
        seen = { box->windowTitle(), box->text(), box->textFormat() };
        box->button(QMessageBox::Ok)->click();
    });
    // Started before the click, so it is already running when the box opens. Ticks without an
    // active message box do nothing.
    watch.start(20);
    QTest::mouseClick(dialog.searchButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!seen.title.isEmpty(), 60000);
    watch.stop();
    QCOMPARE(seen.title, QStringLiteral("Error connecting to ComicVine"));
    QCOMPARE(seen.text, markup);
    QCOMPARE(seen.format, Qt::PlainText);
    // Lets events that are still pending be handled first, so a late request for the picture would
    // be recorded before the check.
    QCoreApplication::processEvents();
    QVERIFY(m_server.requestsTo(QStringLiteral("/beacon.png")).isEmpty());
}

// A 3 MB cover that declares 12000 x 12000 pixels (576 MB decoded) is refused from its header,
// whatever the process's image limit (the programs used to remove it).
void tst_HostileReplies::coverBombIsRefused()
{
    const QByteArray bomb = ComicFixtures::imageBomb(QSize(12000, 12000));
    // Otherwise the limit on the answer's size would refuse the picture first, and the test would
    // prove nothing about its dimensions.
    QVERIFY(bomb.size() < ComicVineClient::maximumAnswerSize);
    m_server.route(QStringLiteral("/covers/bomb.png"), [&bomb](const FakeComicVine::Request &) { return reply(bomb); });
    m_server.setFallback([](const FakeComicVine::Request &) { return reply(CvTest::detailAnswer({})); });
    const int limit = QImageReader::allocationLimit();
    // 0 switches Qt's own limit off, so QImageReader cannot be what refuses the picture. The
    // setting holds for the whole process, hence the guard below, which puts it back even when a
    // failed check leaves the function early.
    QImageReader::setAllocationLimit(0);
    const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
    const QString answer = QString::fromUtf8(CvTest::listAnswer(
        { CvTest::volume(1, QStringLiteral("A"), QStringLiteral("1991"), 1, QStringLiteral("P"),
                         m_server.url(QStringLiteral("/covers/bomb.png"))) },
        1));
    SelectVolume page;
    page.setConnection(CvTest::connectionTo(m_server.baseUrl()));
    auto *model = new VolumesModel;
    model->load(answer);
    page.load(model, {}, answer);
    QTRY_VERIFY_WITH_TIMEOUT(page.coverLabel()->text().contains(QStringLiteral("cover unavailable")), 60000);
    QVERIFY(page.coverLabel()->pixmap().isNull());
    QCOMPARE(page.coverLabel()->size(), QSize(180, 280));
}

// The class with Q_OBJECT is defined in this .cpp, so the moc output has to be included here for
// its meta-object code to be built.
ZIMBREL_COMICVINE_WIDGET_TEST_MAIN(tst_HostileReplies)
#include "tst_hostilereplies.moc"
