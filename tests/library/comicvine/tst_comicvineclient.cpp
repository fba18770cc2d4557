/*
 * Runs the Comic Vine client against the fake server and checks both ends: the bytes of the
 * requests that arrive and the signals or return values that come back. The server lives on the
 * test's thread, so tests wait with signal spies that spin the event loop, and the blocking
 * lookups that need an answer run on a worker thread. Retrieval of a whole volume is tried with
 * normal, empty, misleading, silent and failing services, since it sends several requests and
 * merges their answers. Lookups that must be refused are also checked for having sent nothing.
 */
#include "comicvineallvolumecomicsretriever.h"
#include "comicvineclient.h"
#include "comicvinetestsupport.h"
#include "fakecomicvine.h"
#include "responseparser.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent>

using CvTest::testKey;

namespace {

// Shared by both kinds of search. The requests are compared byte for byte, so the order of the
// names matters too.
const QByteArray volumeFields = "name,start_year,publisher,id,image,count_of_issues,deck";

// The issues of a volume of `count` issues, served 100 to a page at the offset asked for.
FakeComicVine::Handler pagedIssues(int count, int *served = nullptr)
{
    // With a count of 250, offset 0 gives ids 5000 to 5099 and offset 200 gives the last 50, ids
    // 5200 to 5249. An offset at or past the count gives an empty page, and a request without an
    // offset reads as 0 and gets the first page.
    return [count, served](const FakeComicVine::Request &request) {
        const int offset = request.query.queryItemValue(QStringLiteral("offset")).toInt();
        QJsonArray page;
        for (int i = offset; i < qMin(count, offset + 100); ++i)
            page.append(CvTest::issueRow(5000 + i, QString::number(i + 1), QStringLiteral("Issue %1").arg(i + 1),
                                         QString()));
        // The counter belongs to the caller and has to outlive every request made to this handler.
        if (served)
            ++*served;
        // The total is that of the whole volume on every page, not the number of rows in this one.
        return FakeComicVine::json(CvTest::listAnswer(page, count, offset, 100));
    };
}

// Gives the offsets in the order the requests arrived, so a comparison catches a repeated, skipped
// or swapped page. A request without an offset counts as 0.
QList<int> offsetsOf(const QList<FakeComicVine::Request> &requests)
{
    QList<int> offsets;
    for (const FakeComicVine::Request &request : requests)
        offsets.append(request.query.queryItemValue(QStringLiteral("offset")).toInt());
    return offsets;
}

} // namespace

class tst_ComicVineClient : public QObject
{
    Q_OBJECT

private slots:
    // Listening starts before any data function runs, which matters because the cover rows build
    // their addresses from the server's port.
    void initTestCase() { QVERIFY(m_server.listen()); }
    // Clears routes, records and held replies before each test and each data row; the server keeps
    // listening on the same port.
    void init() { m_server.reset(); }

    void requestAddresses_data();
    void requestAddresses();
    void searchTextIsEscaped();
    void answersArriveThenFinished();
    void synchronousDetailLookups();
    void allIssuesOfALargeVolumeAreMerged();
    void volumeWithoutIssuesNeedsOneFetch();
    void pagingStopsWhereTheTotalEnds_data();
    void pagingStopsWhereTheTotalEnds();
    void timeOutOnThirdPage();
    void errorRepliesReachTheParser_data();
    void errorRepliesReachTheParser();
    void firstPageErrorIsPassedOn();
    void lookupsWithoutKeyAreRefused_data();
    void lookupsWithoutKeyAreRefused();
    void baseAddresses_data();
    void baseAddresses();
    void coversOnlyOverTheWeb_data();
    void coversOnlyOverTheWeb();

private:
    ComicVineConnection connection(const QString &key = testKey) const
    {
        // The address contains the port, so this is of use only once initTestCase() has the server
        // listening.
        return CvTest::connectionTo(m_server.baseUrl(), key);
    }

    FakeComicVine m_server;
};

void tst_ComicVineClient::requestAddresses_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("query");

    const QByteArray key = "api_key=" + testKey.toLatin1();
    // The two searches page differently: the word search sends the page number as it is, the exact
    // one below turns page 3 into an offset, (3 - 1) * 100 = 200.
    QTest::addRow("word search, page 3")
        << "search" << "/api/search/"
        << key + "&format=json&limit=100&resources=volume&field_list=" + volumeFields
            + "&sort=name:asc&query=Star%20Knights&page=3";
    QTest::addRow("exact search, page 3 asks for offset 200")
        << "exact" << "/api/volumes/"
        << key + "&format=json&limit=100&field_list=" + volumeFields
            + "&sort=name:asc&filter=name:Star%20Knights&offset=200";
    // The number given to the call is bare; the client puts "4050-" in front of it in the path,
    // and "4000-" for an issue, while the volume filter of the issue list takes the bare number.
    QTest::addRow("series detail")
        << "seriesDetail" << "/api/volume/4050-4242/"
        << key + "&format=json&field_list=name,start_year,publisher,image,count_of_issues,id,description";
    // Although the request asks for a limit of 1000, pages still advance by 100, so page 2 starts
    // at offset 100.
    QTest::addRow("issues, page 2 asks for offset 100")
        << "issues" << "/api/issues/"
        << key + "&limit=1000&format=json&field_list=name,issue_number,id,image&filter=volume:4242"
               "&sort=cover_date:asc&offset=100";
    QTest::addRow("issue detail") << "issueDetail" << "/api/issue/4000-777/" << key + "&format=json";
}

void tst_ComicVineClient::requestAddresses()
{
    QFETCH(QString, call);
    QFETCH(QString, path);
    QFETCH(QByteArray, query);

    // Every path gets a valid empty list, so a wrong path shows up in the comparison of paths
    // below instead of as an error reply.
    m_server.setFallback([](const FakeComicVine::Request &) { return FakeComicVine::json(CvTest::listAnswer({}, 0)); });
    auto *client = new ComicVineClient(connection());
    QSignalSpy finished(client, &ComicVineClient::finished);
    if (call == QLatin1String("search"))
        client->search(QStringLiteral("Star Knights"), 3);
    else if (call == QLatin1String("exact"))
        client->searchExactVolume(QStringLiteral("Star Knights"), 3);
    else if (call == QLatin1String("seriesDetail"))
        client->getSeriesDetail(QStringLiteral("4242"));
    else if (call == QLatin1String("issues"))
        client->getVolumeComicsInfo(QStringLiteral("4242"), 2);
    else
        client->getComicDetailAsync(QStringLiteral("777"));
    QVERIFY(finished.wait(20000));
    // After a single lookup the client is still the caller's to delete, unlike after a retrieval
    // of all issues, where it releases itself.
    delete client;

    // One call makes exactly one request, with no retry or lookup ahead of it.
    QCOMPARE(m_server.requests().size(), 1);
    const FakeComicVine::Request request = m_server.requests().first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.path, path);
    // Compares the query as it was sent, so the order of the items and the escaping count: the
    // blank in the name has to be %20.
    QCOMPARE(request.rawQuery, query);
    QCOMPARE(request.userAgent, QByteArray("Zimbrel - Quillore/10.3.0"));
}

void tst_ComicVineClient::searchTextIsEscaped()
{
    m_server.setFallback([](const FakeComicVine::Request &) { return FakeComicVine::json(CvTest::listAnswer({}, 0)); });
    // The text sits in a different item in each search, as the value of "query" or inside "filter"
    // after "name:", so both are tried.
    for (const bool exact : { false, true }) {
        m_server.clearRequests();
        ComicVineClient client(connection());
        QSignalSpy finished(&client, &ComicVineClient::finished);
        if (exact)
            client.searchExactVolume(QStringLiteral("a&b"));
        else
            client.search(QStringLiteral("a&b"));
        QVERIFY(finished.wait(20000));
        QCOMPARE(m_server.requests().size(), 1);
        const FakeComicVine::Request request = m_server.requests().first();
        // Neither call names a page, so this also pins the default to the first one: page=1 for
        // the word search, offset=0 for the exact one.
        QVERIFY2(request.rawQuery.contains(exact ? "&filter=name:a%26b&offset=0" : "&query=a%26b&page=1"),
                 request.rawQuery);
        // The text stays one value: no stray "b" item, and it decodes back to itself.
        QVERIFY(!request.query.hasQueryItem(QStringLiteral("b")));
        // In the exact search the text is part of the filter value, so there is no "query" item to
        // decode.
        if (!exact)
            QCOMPARE(request.query.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded), QStringLiteral("a&b"));
    }
}

void tst_ComicVineClient::answersArriveThenFinished()
{
    const QByteArray answer = CvTest::listAnswer({ CvTest::volume(1, QStringLiteral("Star Knights"), QStringLiteral("1991"), 12,
                                                                  QStringLiteral("Nova"), QString()) },
                                                 1);
    m_server.route(QStringLiteral("/api/search/"), [answer](const FakeComicVine::Request &) { return FakeComicVine::json(answer); });

    ComicVineClient client(connection());
    // Two spies would tell how often each signal came but not which came first, so both write into
    // one list.
    QStringList order;
    connect(&client, &ComicVineClient::searchResult, this, [&order] { order << QStringLiteral("searchResult"); });
    connect(&client, &ComicVineClient::finished, this, [&order] { order << QStringLiteral("finished"); });
    QSignalSpy results(&client, &ComicVineClient::searchResult);
    QSignalSpy finished(&client, &ComicVineClient::finished);
    client.search(QStringLiteral("Star Knights"));
    QVERIFY(finished.wait(20000));
    QCOMPARE(order, (QStringList { QStringLiteral("searchResult"), QStringLiteral("finished") }));
    // The body is handed on unchanged, byte for byte, not parsed and written again.
    QCOMPARE(results.first().first().toString().toUtf8(), answer);
}

void tst_ComicVineClient::synchronousDetailLookups()
{
    const QByteArray issue = CvTest::detailAnswer({ { QStringLiteral("id"), 777 } });
    const QByteArray arc = CvTest::detailAnswer({ { QStringLiteral("id"), 55 } });
    m_server.route(QStringLiteral("/api/issue/4000-777/"), [issue](const FakeComicVine::Request &) { return FakeComicVine::json(issue); });
    m_server.route(QStringLiteral("/api/story_arc/4045-55/"), [arc](const FakeComicVine::Request &) { return FakeComicVine::json(arc); });

    struct Result {
        QByteArray body;
        // Both flags start as true, so a successful lookup has to clear them; one that left them
        // alone would fail the checks below.
        bool error = true;
        bool timedOut = true;
    };
    // A copy is captured, so the worker thread does not reach into the test object.
    const ComicVineConnection target = connection();
    auto lookUp = [target](bool storyArc) {
        // Created inside the task, so the client belongs to the thread that blocks on it.
        ComicVineClient client(target);
        Result result;
        result.body = storyArc ? client.getStoryArcDetail(QStringLiteral("55"), result.error, result.timedOut)
                               : client.getComicDetail(QStringLiteral("777"), result.error, result.timedOut);
        return result;
    };
    for (const bool storyArc : { false, true }) {
        // The lookups block their thread, as they do on the wizard's worker tasks.
        QFuture<Result> future = QtConcurrent::run(lookUp, storyArc);
        // The fake server answers from this thread. Asking for the result straight away would
        // block the event loop, and the lookup would wait for a reply that could not be sent.
        QTRY_VERIFY_WITH_TIMEOUT(future.isFinished(), 20000);
        const Result result = future.result();
        QCOMPARE(result.body, storyArc ? arc : issue);
        QVERIFY(!result.error);
        QVERIFY(!result.timedOut);
    }
    // The issue is looked up first and the story arc second, so index 1 is the story arc's
    // request, which is not expected to carry a field list.
    QCOMPARE(m_server.requests().at(1).rawQuery, "api_key=" + testKey.toLatin1() + "&format=json");
}

void tst_ComicVineClient::allIssuesOfALargeVolumeAreMerged()
{
    m_server.route(QStringLiteral("/api/issues/"), pagedIssues(250));
    auto *client = new ComicVineClient(connection());
    // The client deletes itself when it is done, so the test watches it through a guarded pointer
    // and never deletes it.
    QPointer<ComicVineClient> alive(client);
    QSignalSpy answers(client, &ComicVineClient::volumeComicsInfo);
    QSignalSpy finished(client, &ComicVineClient::finished);
    client->getAllVolumeComicsInfo(QStringLiteral("4242"));
    QVERIFY(finished.wait(30000));

    // 250 issues at 100 to a page take three requests, and the total of the first page is enough
    // to know that no fourth is needed.
    QCOMPARE(offsetsOf(m_server.requestsTo(QStringLiteral("/api/issues/"))), (QList<int> { 0, 100, 200 }));
    for (const FakeComicVine::Request &request : m_server.requests())
        QCOMPARE(request.query.queryItemValue(QStringLiteral("filter")), QStringLiteral("volume:4242"));
    // The pages are not passed on one by one; listeners get a single answer with everything in it.
    QCOMPARE(answers.size(), 1);
    const QJsonObject merged = QJsonDocument::fromJson(answers.first().first().toString().toUtf8()).object();
    QCOMPARE(merged.value(QLatin1String("number_of_total_results")).toInt(), 250);
    QCOMPARE(merged.value(QLatin1String("status_code")).toInt(), 1);
    QCOMPARE(merged.value(QLatin1String("error")).toString(), QStringLiteral("OK"));
    // A limit of 100 beside 250 results would make the answer look like the first of three pages.
    QVERIFY(!merged.contains(QLatin1String("limit")));
    const QJsonArray results = merged.value(QLatin1String("results")).toArray();
    QCOMPARE(results.size(), 250);
    // Ids run on from 5000 without a gap, so this shows that the pages were joined in order and
    // none was lost or doubled.
    for (int i = 0; i < results.size(); ++i)
        QCOMPARE(results.at(i).toObject().value(QLatin1String("id")).toInt(), 5000 + i);

    // The merged answer reads as one page of everything.
    ResponseParser parser;
    parser.loadJSONResponse(answers.first().first().toString());
    QVERIFY(!parser.hasError());
    QCOMPARE(parser.resultCount(), 250);
    QCOMPARE(parser.currentPage(), 1);
    QCOMPARE(parser.pageCount(), 1);
    // The client releases itself once every page is in.
    QTRY_VERIFY(alive.isNull());
}

void tst_ComicVineClient::volumeWithoutIssuesNeedsOneFetch()
{
    m_server.route(QStringLiteral("/api/issues/"), pagedIssues(0));
    auto *client = new ComicVineClient(connection());
    QSignalSpy answers(client, &ComicVineClient::volumeComicsInfo);
    QSignalSpy finished(client, &ComicVineClient::finished);
    client->getAllVolumeComicsInfo(QStringLiteral("9"));
    QVERIFY(finished.wait(20000));
    // The first page already reports a total of 0, so no further page is asked for.
    QCOMPARE(m_server.requests().size(), 1);
    // Listeners still get an answer, with an empty list in it, and so can tell a volume without
    // issues from a lookup that failed.
    QCOMPARE(answers.size(), 1);
    const QJsonObject merged = QJsonDocument::fromJson(answers.first().first().toString().toUtf8()).object();
    QCOMPARE(merged.value(QLatin1String("results")).toArray().size(), 0);
    QCOMPARE(merged.value(QLatin1String("number_of_total_results")).toInt(), 0);
}

void tst_ComicVineClient::pagingStopsWhereTheTotalEnds_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<QList<int>>("offsets");
    // A service that answers every page as the first one, or one whose total grows with every
    // page, must not keep the retrieval going.
    QTest::addRow("offset never advances") << "stuck" << QList<int> { 0, 100 };
    // The first page says 250, which means three pages. Following the later total of 100000 would
    // take a thousand requests.
    QTest::addRow("total grows on later pages") << "growing" << QList<int> { 0, 100, 200 };
}

void tst_ComicVineClient::pagingStopsWhereTheTotalEnds()
{
    QFETCH(QString, service);
    QFETCH(QList<int>, offsets);

    m_server.route(QStringLiteral("/api/issues/"), [service](const FakeComicVine::Request &request) {
        const int asked = request.query.queryItemValue(QStringLiteral("offset")).toInt();
        // Each page carries a single row instead of a full hundred, so the expected offsets cannot
        // come from counting the rows received.
        QJsonArray page { CvTest::issueRow(asked + 1, QString::number(asked + 1), QStringLiteral("x"), QString()) };
        if (service == QLatin1String("stuck"))
            return FakeComicVine::json(CvTest::listAnswer(page, 250, 0, 100));
        return FakeComicVine::json(CvTest::listAnswer(page, asked == 0 ? 250 : 100000, asked, 100));
    });
    auto *client = new ComicVineClient(connection());
    QSignalSpy answers(client, &ComicVineClient::volumeComicsInfo);
    QSignalSpy finished(client, &ComicVineClient::finished);
    client->getAllVolumeComicsInfo(QStringLiteral("1"));
    QVERIFY(finished.wait(30000));
    QCOMPARE(offsetsOf(m_server.requests()), offsets);
    // However the service misbehaves, the retrieval ends with one answer and not with none or
    // several.
    QCOMPARE(answers.size(), 1);
}

void tst_ComicVineClient::timeOutOnThirdPage()
{
    int served = 0;
    FakeComicVine::Handler pages = pagedIssues(250, &served);
    m_server.route(QStringLiteral("/api/issues/"), [pages, &served](const FakeComicVine::Request &request) {
        // The paging handler raises the counter with each page it serves, so it stands at 2 when
        // the third request comes in, and that one is never answered.
        if (served == 2) {
            FakeComicVine::Reply silent;
            silent.kind = FakeComicVine::Reply::Kind::Silent;
            return silent;
        }
        return pages(request);
    });
    auto *client = new ComicVineClient(connection());
    QPointer<ComicVineClient> alive(client);
    // All three signals go into one list, so a merged answer sent in spite of the time-out would
    // show up in it.
    QStringList order;
    connect(client, &ComicVineClient::timeOut, this, [&order] { order << QStringLiteral("timeOut"); });
    connect(client, &ComicVineClient::finished, this, [&order] { order << QStringLiteral("finished"); });
    connect(client, &ComicVineClient::volumeComicsInfo, this, [&order] { order << QStringLiteral("volumeComicsInfo"); });
    QSignalSpy finished(client, &ComicVineClient::finished);
    client->getAllVolumeComicsInfo(QStringLiteral("4242"));
    QVERIFY(finished.wait(30000));
    // The third page was asked for once; running out of time does not lead to another try.
    QCOMPARE(offsetsOf(m_server.requests()), (QList<int> { 0, 100, 200 }));
    // The two pages already received are dropped: no volumeComicsInfo comes, so nobody takes 200
    // issues for the whole volume.
    QCOMPARE(order, (QStringList { QStringLiteral("timeOut"), QStringLiteral("finished") }));
    QTRY_VERIFY(alive.isNull());
    // Checked again after the client is gone, to catch a signal sent late or while it was being
    // destroyed.
    QCOMPARE(order.size(), 2);
}

void tst_ComicVineClient::errorRepliesReachTheParser_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("errorText");

    // The service can report an error inside a reply with HTTP status 200, so the status line
    // alone does not tell whether a lookup worked.
    QTest::addRow("invalid key") << 200 << CvTest::errorAnswer(100, QStringLiteral("Invalid API Key"))
                                 << "Invalid API Key";
    QTest::addRow("rate limit") << 420 << CvTest::errorAnswer(107, QStringLiteral("Rate limit exceeded"))
                                << "Rate limit exceeded";
    QTest::addRow("object not found") << 404 << CvTest::errorAnswer(101, QStringLiteral("Object Not Found"))
                                      << "Object Not Found";
    // A body that is not JSON, or no body at all as in the next row, ends in the parser's own
    // message, since there is no error text to take from it.
    QTest::addRow("html error page") << 502 << QByteArray("<html><body>Bad gateway</body></html>")
                                     << "Json syntax error";
    QTest::addRow("empty body") << 500 << QByteArray() << "Json syntax error";
}

void tst_ComicVineClient::errorRepliesReachTheParser()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, errorText);

    m_server.route(QStringLiteral("/api/search/"),
                   [status, body](const FakeComicVine::Request &) { return FakeComicVine::json(body, status); });
    ComicVineClient client(connection());
    QSignalSpy results(&client, &ComicVineClient::searchResult);
    QSignalSpy finished(&client, &ComicVineClient::finished);
    QSignalSpy timeOut(&client, &ComicVineClient::timeOut);
    client.search(QStringLiteral("x"));
    QVERIFY(finished.wait(20000));
    // An HTTP error still arrives as an ordinary result, body included, and is not reported as a
    // time-out; telling what went wrong is left to the parser.
    QCOMPARE(results.size(), 1);
    QCOMPARE(timeOut.size(), 0);

    ResponseParser parser;
    parser.loadJSONResponse(results.first().first().toString());
    QVERIFY(parser.hasError());
    QCOMPARE(parser.errorText(), errorText);
}

void tst_ComicVineClient::firstPageErrorIsPassedOn()
{
    m_server.route(QStringLiteral("/api/issues/"), [](const FakeComicVine::Request &) {
        return FakeComicVine::json(CvTest::errorAnswer(107, QStringLiteral("Rate limit exceeded")), 420);
    });
    ComicVineClient *client = new ComicVineClient(connection());
    QSignalSpy answers(client, &ComicVineClient::volumeComicsInfo);
    QSignalSpy finished(client, &ComicVineClient::finished);
    client->getAllVolumeComicsInfo(QStringLiteral("1"));
    QVERIFY(finished.wait(20000));
    // Without a usable first page there is no total to go by, so the retrieval stops after this
    // one request.
    QCOMPARE(m_server.requests().size(), 1);
    QCOMPARE(answers.size(), 1);
    ResponseParser parser;
    // The answer still has to carry the service's own error text, so that the reader of a merged
    // volume learns the reason in the same way as for a single page.
    parser.loadJSONResponse(answers.first().first().toString());
    QVERIFY(parser.hasError());
    QCOMPARE(parser.errorText(), QStringLiteral("Rate limit exceeded"));
}

void tst_ComicVineClient::lookupsWithoutKeyAreRefused_data()
{
    QTest::addColumn<QString>("key");
    // An empty base keeps the fake server's address, so in the first two rows the key is the one
    // thing wrong.
    QTest::addColumn<QString>("base");
    QTest::addRow("no key") << QString() << QString();
    QTest::addRow("blank key") << QStringLiteral("   ") << QString();
    // Here the key is fine and the address is what gets refused, as the key would travel
    // unencrypted to another machine.
    QTest::addRow("plain http to another machine") << testKey << QStringLiteral("http://example.org/api");
}

void tst_ComicVineClient::lookupsWithoutKeyAreRefused()
{
    QFETCH(QString, key);
    QFETCH(QString, base);
    ComicVineConnection refused = connection(key);
    if (!base.isEmpty())
        refused.baseUrl = base;
    QVERIFY(!refused.problem().isEmpty());
    // The text is meant to be shown, so it must not give the key away.
    QVERIFY(!refused.problem().contains(testKey));

    // Stands for three ways into the client: a search, the retrieval of all issues, which is a
    // path of its own, and a detail lookup.
    for (int call = 0; call < 3; ++call) {
        auto *client = new ComicVineClient(refused);
        QSignalSpy failed(client, &ComicVineClient::failed);
        QSignalSpy finished(client, &ComicVineClient::finished);
        QSignalSpy results(client, &ComicVineClient::searchResult);
        if (call == 0)
            client->search(QStringLiteral("x"));
        else if (call == 1)
            client->getAllVolumeComicsInfo(QStringLiteral("1"));
        else
            client->getSeriesDetail(QStringLiteral("1"));
        // A spy's wait() counts only signals that come while it waits, so the refusal has to
        // arrive through the event loop after the call has returned. Callers can therefore connect
        // and wait exactly as for a lookup that was sent.
        QVERIFY(finished.wait(20000));
        QCOMPARE(failed.size(), 1);
        // The reason passed on is the very text problem() gives, so both ways of asking agree.
        QCOMPARE(failed.first().first().toString(), refused.problem());
        QCOMPARE(results.size(), 0);
        delete client;
    }

    ComicVineClient client(refused);
    // Each flag starts with the opposite of what is expected, so the call has to set both.
    bool error = false;
    bool timedOut = true;
    // This blocking call may run on the test's own thread because a refused lookup has no reply to
    // wait for.
    QVERIFY(client.getComicDetail(QStringLiteral("1"), error, timedOut).isEmpty());
    QVERIFY(error);
    QVERIFY(!timedOut);
    // Covers all four lookups above: none of them may reach the server, not even to be turned away
    // there.
    QVERIFY(m_server.requests().isEmpty());
}

void tst_ComicVineClient::baseAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::addRow("https") << "https://comicvine.example/api" << true;
    // Schemes are compared without regard to case.
    QTest::addRow("https, upper-case scheme") << "HTTPS://comicvine.example/api" << true;
    QTest::addRow("http to 127.0.0.1") << "http://127.0.0.1:8080/api" << true;
    // The whole 127.x.x.x range counts as this machine, not just 127.0.0.1.
    QTest::addRow("http to 127.1.2.3") << "http://127.1.2.3/api" << true;
    QTest::addRow("http to ::1") << "http://[::1]:8080/api" << true;
    QTest::addRow("http to localhost") << "http://localhost/api" << true;
    QTest::addRow("http elsewhere") << "http://comicvine.example/api" << false;
    // The name starts with the loopback address but belongs to another domain, so comparing only
    // the beginning of the host would let it through.
    QTest::addRow("http to a look-alike host") << "http://127.0.0.1.example.org/api" << false;
    QTest::addRow("ftp") << "ftp://127.0.0.1/api" << false;
    QTest::addRow("file") << "file:///tmp/api" << false;
    // Without a scheme there is no telling whether the connection would be encrypted, so the
    // address is not completed by a guess.
    QTest::addRow("no scheme") << "comicvine.example/api" << false;
    QTest::addRow("empty") << "" << false;
}

void tst_ComicVineClient::baseAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    QCOMPARE(ComicVineConnection::isAcceptedBaseUrl(url), accepted);
}

void tst_ComicVineClient::coversOnlyOverTheWeb_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("fetched");
    // The one address that may be fetched; it points at the route set up in the test.
    QTest::addRow("http") << m_server.url(QStringLiteral("/covers/1.png")) << true;
    QTest::addRow("local file") << "file:///etc/passwd" << false;
    QTest::addRow("ftp") << "ftp://127.0.0.1/cover.jpg" << false;
    QTest::addRow("data") << "data:image/png;base64,AAAA" << false;
    // The path is that of the route on purpose: if the client completed it with the server's
    // address, the request would be recorded and the row would fail.
    QTest::addRow("relative") << "/covers/1.png" << false;
    QTest::addRow("empty") << "" << false;
}

void tst_ComicVineClient::coversOnlyOverTheWeb()
{
    QFETCH(QString, url);
    QFETCH(bool, fetched);
    const QByteArray png = CvTest::picture(36, 54);
    m_server.route(QStringLiteral("/covers/1.png"), [png](const FakeComicVine::Request &) {
        // json() serves here to fill in the status and the body; its content type is then replaced
        // by that of a picture.
        FakeComicVine::Reply reply = FakeComicVine::json(png);
        reply.contentType = "image/png";
        return reply;
    });
    // Series and issue covers have separate calls and separate signals, and the same rule has to
    // hold for both.
    for (const bool series : { true, false }) {
        m_server.clearRequests();
        ComicVineClient client(connection());
        QSignalSpy covers(&client, series ? &ComicVineClient::seriesCover : &ComicVineClient::comicCover);
        QSignalSpy finished(&client, &ComicVineClient::finished);
        if (series)
            client.getSeriesCover(url);
        else
            client.getComicCover(url);
        // The signal comes for a refused address too, so a view waiting for its cover is not left
        // hanging.
        QVERIFY(covers.wait(20000));
        // A refused address gives empty bytes, a fetched one the picture exactly as it was served.
        QCOMPARE(covers.first().first().toByteArray(), fetched ? png : QByteArray());
        QCOMPARE(m_server.requests().size(), fetched ? 1 : 0);
        // No finished has come by the time the cover arrives, so code that waits for a cover has
        // to listen to the cover signal itself.
        QCOMPARE(finished.size(), 0);
        if (fetched) // covers carry no key
            QVERIFY(!m_server.requests().first().target.contains(testKey.toLatin1()));
    }
}

ZIMBREL_LIBRARY_TEST_MAIN(tst_ComicVineClient)
#include "tst_comicvineclient.moc"
