// Routing of the API: every route of the table in its order, the library check, sessions, and
// the browsing replies, spoken to over HTTP on a scanned library.
#include "apitestclient.h"
#include "apitestlibrary.h"
#include "databasemanagement.h"
#include "libraryfixtures.h"
#include "zimbrellibraries.h"
#include "zimbrelhttpserver.h"
#include "zimbrelhttpsession.h"
#include "zimbrelhttpsessionstore.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

using namespace ApiTestClient;

// All the tests share one library and one server, and Qt Test runs the slots in the order they are
// declared. They leave changes behind, so that order matters: routeTable expects no labels or
// reading lists, which labelsReadingListsAndFavourites adds later, and
// librariesListsRegisteredLibraries expects exactly two libraries, before
// registryChangesAreSeenWhileServing adds another.
class TestRequestMapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void routeTable_data();
    void routeTable();
    void libraryCheckSendsUnknownLibrariesToStaticFiles_data();
    void libraryCheckSendsUnknownLibrariesToStaticFiles();
    void pathIsDecodedTwice();
    void sessionsAreCreatedByRequestId_data();
    void sessionsAreCreatedByRequestId();
    void librariesListsRegisteredLibraries();
    void folderContentInterleavesByNaturalName();
    void folderDownloadListWalksSubfolders();
    void metadataRepliesReportMissingItems();
    void comicObjectsCarryTheirFields();
    void searchFindsComicsAndSurvivesBadBodies();
    void labelsReadingListsAndFavourites();
    void registryChangesAreSeenWhileServing();

private:
    // Puts the library's part of the path in front. With library id 1, lib("/tags") is
    // "/v2/library/1/tags".
    QByteArray lib(const QByteArray &rest) const { return m_library.libraryPrefix() + rest; }
    // Ids are given out when the library is scanned, so the tests look them up by path and never
    // write them as numbers.
    QByteArray id(const QString &path) const { return QByteArray::number(m_library.comicId(path)); }
    QByteArray folder(const QString &path) const { return QByteArray::number(m_library.folderId(path)); }

    ApiTestLibrary m_library;
};

void TestRequestMapper::initTestCase()
{
    QString error;
    QVERIFY2(m_library.build(&error), qPrintable(error));
    QVERIFY2(m_library.startServer(&error), qPrintable(error));
    // Many rows are built on this comic's id. Without this check a scan that found nothing would
    // show up as a long list of failing routes; a failure here stops the run before the other
    // tests.
    QVERIFY(m_library.comicId(QStringLiteral("/Series/issue 2.cbz")) > 0);
}

// Each row names a request and what only the intended handler answers.
void TestRequestMapper::routeTable_data()
{
    // The rows run in this order against the same server, so one may rely on what an earlier one
    // did. addRow reads its name as a printf format, so a percent sign in a name would have to be
    // doubled.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("requestId");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    // An empty value here is compared as well: the reply's content type must then read as empty,
    // so the row does not skip the check.
    QTest::addColumn<QByteArray>("contentType");
    // Only the start of the body is given, because ids, sizes and dates further on differ from run
    // to run. The start must still be one that no other handler would send.
    QTest::addColumn<QByteArray>("bodyStart");

    const QByteArray issue2 = id(QStringLiteral("/Series/issue 2.cbz"));
    const QByteArray hash2 = m_library.comicHash(QStringLiteral("/Series/issue 2.cbz")).toUtf8();
    const QByteArray libraryId = QByteArray::number(m_library.libraryId());
    // Rows 9 and 10 send this one request id and so share a session. Row 12 keeps away from it on
    // purpose.
    const QByteArray session = "route-session";

    // The first key is part of what is expected, here and in rows 11 and 25. A change that writes
    // the keys in another order fails these rows even if the values are right.
    QTest::addRow("1 libraries") << QByteArray("GET") << QByteArray("/v2/libraries") << QByteArray() << QByteArray()
                                 << 200 << QByteArray("application/json") << QByteArray("[{\"id\":");
    QTest::addRow("2 version") << QByteArray("GET") << QByteArray("/v2/version/") << QByteArray() << QByteArray()
                               << 200 << QByteArray() << QByteArray("2.2");
    // An empty sync body is refused with 412, yet the reply still carries an empty JSON array.
    QTest::addRow("3 sync") << QByteArray("POST") << QByteArray("/v2/sync") << QByteArray() << QByteArray() << 412
                            << QByteArray("text/plain; charset=utf-8") << QByteArray("[]");
    // Updates are refused on this server, here and in rows 14. The 503 still proves the route,
    // because a path that no route takes is answered with 404.
    QTest::addRow("4 update all") << QByteArray("POST") << QByteArray("/v2/libraries/update/") << QByteArray()
                                  << QByteArray() << 503 << QByteArray("application/json")
                                  << QByteArray("{\"error\":\"updates_unavailable\"}");
    QTest::addRow("4 update status") << QByteArray("GET") << QByteArray("/v2/libraries/update/status")
                                     << QByteArray() << QByteArray() << 503 << QByteArray("application/json")
                                     << QByteArray("{\"error\":\"updates_unavailable\"}");
    QTest::addRow("6 folder info") << QByteArray("GET") << lib("/folder/" + folder(QStringLiteral("/Nested")) + "/info")
                                   << QByteArray() << QByteArray() << 200 << QByteArray("text/plain; charset=utf-8")
                                   << QByteArray("/v2/library/" + libraryId + "/comic/");
    // A JPEG file begins with these two bytes, so the row sees that a picture came back without
    // knowing its contents.
    QTest::addRow("7 cover") << QByteArray("GET") << lib("/cover/" + hash2 + ".jpg") << QByteArray() << QByteArray()
                             << 200 << QByteArray("image/jpeg") << QByteArray("\xff\xd8");
    QTest::addRow("8 comic info") << QByteArray("GET") << lib("/comic/" + issue2 + "/info") << QByteArray()
                                  << QByteArray() << 200 << QByteArray("text/plain; charset=utf-8")
                                  << QByteArray("fileName:issue 2.cbz\r\nfileSize:");
    // Not in any reading list: no neighbour lines, unlike the folder's remote route below.
    QTest::addRow("9 reading list comic") << QByteArray("GET") << lib("/reading_list/7/comic/" + issue2 + "/remote")
                                          << session << QByteArray() << 200 << QByteArray("text/plain; charset=utf-8")
                                          << QByteArray("library:Comics\r\nlibraryId:" + libraryId + "\r\ncomicid:");
    QTest::addRow("10 comic") << QByteArray("GET") << lib("/comic/" + issue2) << session << QByteArray() << 200
                              << QByteArray("text/plain; charset=utf-8")
                              << QByteArray("library:Comics\r\nlibraryId:" + libraryId + "\r\ncomicid:" + issue2);
    // Issue 1 comes before issue 2 in the folder, so a previousComic line follows the library's
    // id. The plain route above goes straight on to comicid, and that difference tells the two
    // replies apart.
    QTest::addRow("10 comic remote") << QByteArray("GET") << lib("/comic/" + issue2 + "/remote") << session
                                     << QByteArray() << 200 << QByteArray("text/plain; charset=utf-8")
                                     << QByteArray("library:Comics\r\nlibraryId:" + libraryId + "\r\npreviousComic:");
    QTest::addRow("11 fullinfo") << QByteArray("GET") << lib("/comic/" + issue2 + "/fullinfo") << QByteArray()
                                 << QByteArray() << 200 << QByteArray("application/json") << QByteArray("{\"added\":");
    // Without a request id there is no session to take the page from, and the answer is 424. The
    // next row does have a session, but no comic was ever opened under "route-empty", so there the
    // answer is 404.
    QTest::addRow("12 page without session") << QByteArray("GET") << lib("/comic/" + issue2 + "/page/0")
                                             << QByteArray() << QByteArray() << 424 << QByteArray()
                                             << QByteArray("424 no session for this comic");
    QTest::addRow("12 page remote, empty slot") << QByteArray("GET") << lib("/comic/" + issue2 + "/page/0/remote")
                                                << QByteArray("route-empty") << QByteArray() << 404 << QByteArray()
                                                << QByteArray("404 not found");
    // This row changes the library: the page it stores is what puts issue 2 in the reply of row
    // 19.
    QTest::addRow("13 update comic") << QByteArray("POST") << lib("/comic/" + issue2 + "/update") << QByteArray()
                                     << QByteArray("currentPage:2") << 200 << QByteArray() << QByteArray("OK");
    QTest::addRow("14 update library") << QByteArray("POST") << lib("/update") << QByteArray() << QByteArray() << 503
                                       << QByteArray("application/json") << QByteArray("{\"error\":");
    QTest::addRow("14 rescan library") << QByteArray("POST") << lib("/rescan-xml/") << QByteArray() << QByteArray()
                                       << 503 << QByteArray("application/json") << QByteArray("{\"error\":");
    // The "[{" matters: a folder that does not exist is also answered with 200, but with "[]", so
    // only an entry shows that folder 1 was really read.
    QTest::addRow("15 folder content") << QByteArray("GET") << lib("/folder/1/content") << QByteArray() << QByteArray()
                                       << 200 << QByteArray("application/json") << QByteArray("[{");
    // Rows 16 to 18 and 20 to 23 expect empty replies, since no label, favourite or reading list
    // has been made yet. The ids 2 and 3 in them belong to nothing, and that is answered with 200
    // too, not with an error.
    QTest::addRow("16 tags") << QByteArray("GET") << lib("/tags") << QByteArray() << QByteArray() << 200
                             << QByteArray("text/plain; charset=utf-8") << QByteArray("[]");
    QTest::addRow("17 tag content") << QByteArray("GET") << lib("/tag/3/content") << QByteArray() << QByteArray()
                                    << 200 << QByteArray("text/plain; charset=utf-8") << QByteArray("[]");
    QTest::addRow("18 favourites") << QByteArray("GET") << lib("/favs/") << QByteArray() << QByteArray() << 200
                                   << QByteArray("text/plain; charset=utf-8") << QByteArray("[]");
    // Issue 2 was opened at page 2 by row 13.
    QTest::addRow("19 reading") << QByteArray("GET") << lib("/reading") << QByteArray() << QByteArray() << 200
                                << QByteArray("application/json") << QByteArray("[{");
    QTest::addRow("20 reading lists") << QByteArray("GET") << lib("/reading_lists") << QByteArray() << QByteArray()
                                      << 200 << QByteArray("text/plain; charset=utf-8") << QByteArray("[]");
    QTest::addRow("21 reading list content") << QByteArray("GET") << lib("/reading_list/2/content") << QByteArray()
                                             << QByteArray() << 200 << QByteArray("text/plain; charset=utf-8")
                                             << QByteArray("[]");
    // An empty bodyStart with a plain text type makes routeTable ask for a body that is empty
    // altogether. Row 23 works the same way.
    QTest::addRow("22 reading list info") << QByteArray("GET") << lib("/reading_list/2/info") << QByteArray()
                                          << QByteArray() << 200 << QByteArray("text/plain; charset=utf-8")
                                          << QByteArray();
    QTest::addRow("23 tag info") << QByteArray("GET") << lib("/tag/2/info/") << QByteArray() << QByteArray() << 200
                                 << QByteArray("text/plain; charset=utf-8") << QByteArray();
    QTest::addRow("24 search") << QByteArray("POST") << lib("/search") << QByteArray()
                               << QByteArray("{\"query\":\"issue\"}") << 200 << QByteArray("application/json")
                               << QByteArray("[{");
    QTest::addRow("25 folder metadata") << QByteArray("GET") << lib("/folder/1/metadata") << QByteArray()
                                        << QByteArray() << 200 << QByteArray("application/json")
                                        << QByteArray("{\"added\":");
    // The library is registered, so this 404 comes from the API and not from the static files.
    QTest::addRow("26 no route") << QByteArray("GET") << lib("/nothing/here") << QByteArray() << QByteArray() << 404
                                 << QByteArray() << QByteArray("404 not found");

    // The edges of the route table: the library part may span words, the end allows one "/",
    // numbers are digits only, and no route spans a line break.
    const QByteArray notFound = "404 not found";
    // The word "extra" counts as part of the library's name in the path, so this is still the list
    // of favourites of the same library.
    QTest::addRow("library part of two words") << QByteArray("GET") << lib("/extra/favs") << QByteArray()
                                               << QByteArray() << 200 << QByteArray("text/plain; charset=utf-8")
                                               << QByteArray("[]");
    // Row 18 asks for "/favs/" and is served; a second slash is one too many.
    QTest::addRow("two slashes at the end") << QByteArray("GET") << lib("/tags//") << QByteArray() << QByteArray()
                                            << 404 << QByteArray() << notFound;
    // "/tag" is the beginning of both "/tags" and "/tag/3/content", so a route that matched only a
    // part of its word would take it.
    QTest::addRow("word cut short") << QByteArray("GET") << lib("/tag") << QByteArray() << QByteArray() << 404
                                    << QByteArray() << notFound;
    QTest::addRow("word run on") << QByteArray("GET") << lib("/tagsx") << QByteArray() << QByteArray() << 404
                                 << QByteArray() << notFound;
    // The 424 shows that the page route took the path with its slash at the end; a path it did not
    // match would give 404.
    QTest::addRow("page of a slashed id") << QByteArray("GET") << lib("/comic/" + issue2 + "/page/0/")
                                          << QByteArray() << QByteArray() << 424 << QByteArray()
                                          << QByteArray("424 no session for this comic");
    // Reading only the leading digits would turn "0a" into page 0 and give 424.
    QTest::addRow("page number with a letter") << QByteArray("GET") << lib("/comic/" + issue2 + "/page/0a")
                                               << QByteArray() << QByteArray() << 404 << QByteArray() << notFound;
    // A number parser may well read "+1" as 1, so the route itself has to insist on digits.
    QTest::addRow("comic id not digits") << QByteArray("GET") << lib("/comic/+1/info") << QByteArray()
                                         << QByteArray() << 404 << QByteArray() << notFound;
    QTest::addRow("cover with nothing after") << QByteArray("GET") << lib("/cover/") << QByteArray() << QByteArray()
                                              << 404 << QByteArray() << notFound;
    // Unlike "/extra/favs" above, the update route allows no further word between the library's id
    // and its own.
    QTest::addRow("library update under a word") << QByteArray("POST") << lib("/extra/update") << QByteArray()
                                                 << QByteArray() << 404 << QByteArray() << notFound;
    // In a regular expression a bare "$" also matches just before a line feed that ends the text,
    // so a route closed that way would serve this path as "/tags".
    QTest::addRow("line break at the end") << QByteArray("GET") << lib("/tags%0A") << QByteArray() << QByteArray()
                                           << 404 << QByteArray() << notFound;
    QTest::addRow("line break in the library part") << QByteArray("GET") << lib("/x%0Ay/favs") << QByteArray()
                                                    << QByteArray() << 404 << QByteArray() << notFound;
    // Only the line feed counts as a line break. A carriage return passes as an ordinary character
    // of the library part, and the favourites are served.
    QTest::addRow("carriage return in the library part")
            << QByteArray("GET") << lib("/x%0Dy/favs") << QByteArray() << QByteArray() << 200
            << QByteArray("text/plain; charset=utf-8") << QByteArray("[]");
    // The version route lies outside the libraries but keeps the same rule: one slash at the end
    // is served in row 2, two are not.
    QTest::addRow("version with two slashes") << QByteArray("GET") << QByteArray("/v2/version//") << QByteArray()
                                              << QByteArray() << 404 << QByteArray() << notFound;
}

void TestRequestMapper::routeTable()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, requestId);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, bodyStart);

    ApiRequestData req;
    req.method = method;
    // Every character but the unreserved ones, "/" and ":" is escaped, the percent sign included.
    // So "/tags%0A" is sent as "/tags%250A", the server's first decoding gives back "/tags%0A",
    // and the mapper's second one makes the line feed. A row with an escape in it therefore tests
    // the path after both decodings. The "+" in "+1" travels as "%2B".
    req.target = QUrl::toPercentEncoding(QString::fromUtf8(target), "/:");
    req.body = body;
    // Without an id the header is left out. A header that is present but empty is a case of its
    // own, tested in librariesListsRegisteredLibraries.
    if (!requestId.isEmpty())
        req.headers.append({ "x-request-id", requestId });
    const ApiReply reply = fetch(m_library.port(), req);
    // Checked first, so that a lost connection is reported as such and not as a wrong status.
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("content-type"), contentType);
    QVERIFY2(reply.body.startsWith(bodyStart), reply.body.left(200).constData());
    // Any body starts with an empty prefix, so the check above proves nothing in rows 22 and 23.
    // Here their bodies must be empty.
    if (bodyStart.isEmpty() && contentType.startsWith("text/plain"))
        QCOMPARE(reply.body, QByteArray());
}

void TestRequestMapper::libraryCheckSendsUnknownLibrariesToStaticFiles_data()
{
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");

    // The static files refuse "/.." with 403; the API would answer 404. That tells who answered.
    QTest::addRow("unknown library") << QByteArray("/v2/library/99/favs/../x") << 403 << QByteArray("403 forbidden");
    // The same path as in the row above but with a registered id: the API takes it, finds no route
    // for it and answers 404.
    QTest::addRow("registered library") << lib("/favs/../x") << 404 << QByteArray("404 not found");
    // "abc" is no number, so the path names no library and goes to the static files just like an
    // unknown id.
    QTest::addRow("no library id") << QByteArray("/v2/library/abc/favs/../x") << 403 << QByteArray("403 forbidden");
    // 4294967297 is 2 to the power of 32, plus 1. Cut to 32 bits it would become 1, and a library
    // with that id would answer with its favourites and status 200.
    QTest::addRow("id beyond 32 bits") << QByteArray("/v2/library/4294967297/favs") << 404
                                       << QByteArray("404 not found");
    // The list of libraries allows no slash at its end, although "/v2/version/" does.
    QTest::addRow("libraries with slash") << QByteArray("/v2/libraries/") << 404 << QByteArray("404 not found");
    // Without "/.." the static files have nothing to refuse and simply find no such file. If the
    // API had answered for library 99, this would be a 200 with a list.
    QTest::addRow("favourites of 99") << QByteArray("/v2/library/99/favs") << 404 << QByteArray("404 not found");
}

void TestRequestMapper::libraryCheckSendsUnknownLibrariesToStaticFiles()
{
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    // The target goes out as written, without the encoding that routeTable adds. The "/.." has to
    // reach the server unresolved, or the 403 that marks the static files could not occur.
    const ApiReply reply = get(m_library.port(), target);
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.body, body);
}

void TestRequestMapper::pathIsDecodedTwice()
{
    // %2576 -> (kit) %76 -> (mapper) v
    ApiReply reply = get(m_library.port(), "/v2/%2576ersion");
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QCOMPARE(reply.body, QByteArray("2.2"));

    const QByteArray folderId = folder(QStringLiteral("/Nested"));
    // Here the second decoding meets a word inside a library route: "%2569nfo" becomes "%69nfo"
    // and then "info".
    reply = get(m_library.port(), lib("/folder/" + folderId + "/%2569nfo"));
    QCOMPARE(reply.status, 200);
    // One line for each of the two comics below /Nested, which shows that the folder's info route
    // answered.
    QCOMPARE(reply.body.count("\r\n"), 2);

    // A "%" that no two hexadecimal digits follow stays a "%" in the second pass too.
    QImage cover(4, 4, QImage::Format_RGB32);
    cover.fill(Qt::red);
    // The picture is put straight into the covers folder under a name that belongs to no comic.
    // The cover route has to find it by its file name alone.
    QVERIFY(cover.save(libraryCoversFolderPath(m_library.root()) + QStringLiteral("/100%zz.jpg"), "JPG"));
    // The first decoding turns "%25" into "%" and gives "100%zz.jpg". In the second, "zz" is not
    // hexadecimal, so the name must stay as it is; dropping or changing the "%" would lead to
    // another file.
    reply = get(m_library.port(), lib("/cover/100%25zz.jpg"));
    QCOMPARE(reply.status, 200);
    // The size of 4 by 4 shows that this very picture came back.
    QVERIFY(QImage::fromData(reply.body, "JPG").size() == QSize(4, 4));
}

void TestRequestMapper::sessionsAreCreatedByRequestId_data()
{
    // Each row has a request id of its own, so a session made by one row cannot make another one
    // pass.
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("requestId");
    QTest::addColumn<bool>("created");

    QTest::addRow("version") << QByteArray("GET") << QByteArray("/v2/version") << QByteArray("s-version") << true;
    // Sync gets no session even when the request carries an id.
    QTest::addRow("sync") << QByteArray("POST") << QByteArray("/v2/sync") << QByteArray("s-sync") << false;
    // The session is made whether or not a route is found, so a path under "/v2" that ends in a
    // 404 leaves one behind. The next row shows the same for a library that is not registered.
    QTest::addRow("404 path") << QByteArray("GET") << QByteArray("/v2/nowhere") << QByteArray("s-404") << true;
    QTest::addRow("static path") << QByteArray("GET") << QByteArray("/v2/library/99/x") << QByteArray("s-static")
                                 << true;
    // Paths outside "/v2" leave no session, whatever headers they carry.
    QTest::addRow("outside the API") << QByteArray("GET") << QByteArray("/css/webui.css") << QByteArray("s-css")
                                     << false;
}

void TestRequestMapper::sessionsAreCreatedByRequestId()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, requestId);
    QFETCH(bool, created);

    ApiRequestData req;
    req.method = method;
    req.target = target;
    // Written in capitals here and in small letters elsewhere: HTTP header names do not depend on
    // case, and the server has to find both.
    req.headers.append({ "X-REQUEST-ID", requestId });
    // Only the exchange itself is checked, because the status differs between the rows.
    QVERIFY(fetch(m_library.port(), req).ok);
    // The server runs inside this process, so the test can look into its session store directly,
    // after the reply has arrived.
    QVERIFY(sessionStore);
    // The lookup must not make a session itself, or the rows that expect none could not pass.
    QCOMPARE(sessionStore->getSession(requestId) != nullptr, created);
}

void TestRequestMapper::librariesListsRegisteredLibraries()
{
    // This library stays registered for the tests that follow.
    QString error;
    const int second = m_library.addLibrary(QStringLiteral("Annex"), { { QStringLiteral("/x.cbz"),
                                                                         ComicFixtures::numberedPages(1),
                                                                         ComicFixtures::Packer::ZipStored } },
                                            &error);
    QVERIFY2(second > 0, qPrintable(error));
    const ApiReply reply = get(m_library.port(), "/v2/libraries");
    const QJsonArray array = QJsonDocument::fromJson(reply.body).array();
    // A reply that is not JSON parses to an empty array and stops here, before the entries are
    // read.
    QCOMPARE(array.size(), 2);
    // Sorted by name: Annex before Comics.
    QCOMPARE(array.at(0)[QStringLiteral("name")].toString(), QStringLiteral("Annex"));
    // Library ids are JSON numbers here, while the items inside a library carry theirs as strings.
    QCOMPARE(array.at(0)[QStringLiteral("id")].toInt(), second);
    QCOMPARE(array.at(1)[QStringLiteral("id")].toInt(), m_library.libraryId());
    const ZimbrelLibraries libraries;
    // Read from the registry again by name, so the reply is compared with what is stored. The
    // expected form has braces around the id.
    QCOMPARE(array.at(1)[QStringLiteral("uuid")].toString(),
             libraries.getUuid(QStringLiteral("Comics")).toString(QUuid::WithBraces));

    // A request without a session or a request id never makes one.
    const int sessions = sessionStore->count();
    // Two ways of having no id are tried against the same count: this request sends the header
    // with an empty value, and the get() below sends no such header.
    ApiRequestData req;
    req.target = "/v2/version";
    req.headers.append(qMakePair(QByteArray("x-request-id"), QByteArray()));
    QVERIFY(fetch(m_library.port(), req).ok);
    QVERIFY(get(m_library.port(), "/v2/version").ok);
    QCOMPARE(sessionStore->count(), sessions);
}

void TestRequestMapper::folderContentInterleavesByNaturalName()
{
    // The folder holds two comics and a subfolder, and the names are chosen to trip simpler sorts.
    // By character code "Vol 10" would come before "Vol 2.cbz", and with folders listed first it
    // would lead as well; here it must come last.
    const ApiReply reply = get(m_library.port(), lib("/folder/" + folder(QStringLiteral("/Order")) + "/content"));
    QCOMPARE(reply.status, 200);
    // The list is sent in chunks, not as one body of known length.
    QVERIFY(reply.chunked);
    const QJsonArray array = QJsonDocument::fromJson(reply.body).array();
    QStringList names;
    for (const QJsonValue &value : array)
        names << (value[QStringLiteral("type")].toString() == QLatin1String("folder")
                          ? value[QStringLiteral("folder_name")].toString()
                          : value[QStringLiteral("file_name")].toString());
    QCOMPARE(names, QStringList({ QStringLiteral("Vol 2.cbz"), QStringLiteral("vol 9.cbz"), QStringLiteral("Vol 10") }));
    const QJsonObject folderObject = array.at(2).toObject();
    // toString() gives an empty string for a JSON number, so these lines also fix the type: ids
    // inside a library travel as strings.
    QCOMPARE(folderObject[QStringLiteral("id")].toString(), QString::fromLatin1(folder(QStringLiteral("/Order/Vol 10"))));
    QCOMPARE(folderObject[QStringLiteral("library_id")].toString(), QString::number(m_library.libraryId()));
    QCOMPARE(folderObject[QStringLiteral("path")].toString(), QStringLiteral("/Order/Vol 10"));
}

void TestRequestMapper::folderDownloadListWalksSubfolders()
{
    // /Nested is asked for, but both comics lie one level down in /Nested/Sub, so the reply is
    // right only if subfolders are walked.
    const ApiReply reply = get(m_library.port(), lib("/folder/" + folder(QStringLiteral("/Nested")) + "/info"));
    QCOMPARE(reply.status, 200);
    const QList<QByteArray> lines = reply.body.split('\n');
    QCOMPARE(reply.body.count("\r\n"), 2);
    // Each line is its own chunk.
    QCOMPARE(reply.chunkSizes.size(), 2);
    // The lines are looked for anywhere in the body; their order is left open.
    for (const char *name : { "a.cbz", "b.cbz" }) {
        const QString path = QStringLiteral("/Nested/Sub/") + QLatin1String(name);
        const QString hash = m_library.comicHash(path);
        // A line has five parts: the comic's path, its file name, the hash from its 41st character
        // on, a zero and the whole hash. For library 1 and comic 5 it begins
        // "/v2/library/1/comic/5:a.cbz:".
        const QByteArray expected = lib("/comic/" + id(path)) + ':' + name + ':' + hash.mid(40).toUtf8() + ":0:"
                + hash.toUtf8() + "\r\n";
        QVERIFY2(reply.body.contains(expected), expected.constData());
    }
}

void TestRequestMapper::metadataRepliesReportMissingItems()
{
    // 999999 is far above any id this small library gives out. The replies differ in their reason
    // phrase and body, and clients may depend on either, so each form is pinned as it is.
    ApiReply reply = get(m_library.port(), lib("/comic/999999/fullinfo"));
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.reason, QByteArray("Not Found"));
    QCOMPARE(reply.body, QByteArray());

    reply = get(m_library.port(), lib("/folder/999999/metadata"));
    QCOMPARE(reply.status, 404);
    // Small letters and a body here, unlike the comic's reply above with its capitals and no body.
    QCOMPARE(reply.reason, QByteArray("not found"));
    QCOMPARE(reply.body, QByteArray("404 not found"));

    reply = get(m_library.port(), lib("/comic/999999/info"));
    QCOMPARE(reply.status, 404);
    QCOMPARE(reply.body, QByteArray());

    // A missing folder is no error on this route: a client cannot tell it from an empty one.
    reply = get(m_library.port(), lib("/folder/999999/content"));
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray("[]"));
}

void TestRequestMapper::comicObjectsCarryTheirFields()
{
    const QString path = QStringLiteral("/Series/issue 1.cbz");
    const ApiReply reply = get(m_library.port(), lib("/comic/" + id(path) + "/fullinfo"));
    QCOMPARE(reply.status, 200);
    const QJsonObject comic = QJsonDocument::fromJson(reply.body).object();
    const QString hash = m_library.comicHash(path);
    // id, file_size and parent_id are strings while num_pages is a number. Reading a value with
    // the wrong function gives an empty string or 0, so a changed type fails the comparison.
    QCOMPARE(comic[QStringLiteral("type")].toString(), QStringLiteral("comic"));
    QCOMPARE(comic[QStringLiteral("id")].toString(), QString::fromLatin1(id(path)));
    QCOMPARE(comic[QStringLiteral("hash")].toString(), hash);
    // Measured on the archive itself, so the stored size is checked against the disk and not
    // against the database it came from.
    QCOMPARE(comic[QStringLiteral("file_size")].toString(), QString::number(QFileInfo(m_library.archivePath(path)).size()));
    QCOMPARE(comic[QStringLiteral("num_pages")].toInt(), 4);
    QCOMPARE(comic[QStringLiteral("path")].toString(), path);
    QCOMPARE(comic[QStringLiteral("parent_id")].toString(), QString::fromLatin1(folder(QStringLiteral("/Series"))));
    const ZimbrelLibraries libraries;
    QCOMPARE(comic[QStringLiteral("library_uuid")].toString(),
             libraries.getUuid(QStringLiteral("Comics")).toString(QUuid::WithBraces));
    // A scanned comic has neither value, and the keys are then left out, not sent as empty or
    // null. Search replies differ: there the title key is always expected.
    QVERIFY(!comic.contains(QStringLiteral("title")));
    QVERIFY(!comic.contains(QStringLiteral("universal_number")));
    QCOMPARE(comic[QStringLiteral("number")].toInt(), 0);
    QCOMPARE(comic[QStringLiteral("manga")].toBool(), false);
}

void TestRequestMapper::searchFindsComicsAndSurvivesBadBodies()
{
    ApiReply reply = post(m_library.port(), lib("/search"), "{\"query\":\"issue\"}", {}, "application/json");
    QCOMPARE(reply.status, 200);
    QJsonArray array = QJsonDocument::fromJson(reply.body).array();
    QStringList names;
    QStringList folders;
    for (const QJsonValue &value : array) {
        if (value[QStringLiteral("type")].toString() == QLatin1String("folder")) {
            // Folders come first.
            QVERIFY(names.isEmpty());
            folders << value[QStringLiteral("folder_name")].toString();
            continue;
        }
        QCOMPARE(value[QStringLiteral("type")].toString(), QStringLiteral("comic"));
        QVERIFY(value.toObject().contains(QStringLiteral("title")));
        names << value[QStringLiteral("file_name")].toString();
    }
    // The word "issue" is not in the folder's own name, and the folder is expected all the same.
    QCOMPARE(folders, QStringList(QStringLiteral("Series")));
    // The order of the comics in the reply is left open. Sorted as text, "issue 10" comes before
    // "issue 2", hence the expected list.
    names.sort();
    QCOMPARE(names, QStringList({ QStringLiteral("issue 1.cbz"), QStringLiteral("issue 10.cbz"), QStringLiteral("issue 2.cbz") }));

    // Three kinds of bad input: a body that is not JSON, a query whose brackets never close, and
    // valid JSON that is an array instead of an object. Each must still get a 200 with an array;
    // what the array holds is not checked.
    for (const QByteArray &body : { QByteArray("not json"), QByteArray("{\"query\":\"(((\"}"), QByteArray("[1,2]") }) {
        reply = post(m_library.port(), lib("/search"), body);
        QCOMPARE(reply.status, 200);
        QVERIFY2(QJsonDocument::fromJson(reply.body).isArray(), reply.body.constData());
    }
}

void TestRequestMapper::labelsReadingListsAndFavourites()
{
    const QString i1 = QStringLiteral("/Series/issue 1.cbz");
    const QString i2 = QStringLiteral("/Series/issue 2.cbz");
    const QString i10 = QStringLiteral("/Series/issue 10.cbz");
    // A top-level reading list (no parent) is made with the sqlite3 program; the rest through
    // the database layer.
    const qulonglong arc = m_library.sql(QStringLiteral("INSERT INTO reading_list (name, ordering) VALUES ('Arc', 0); "
                                                        "SELECT last_insert_rowid();"))
                                   .toULongLong();
    // Declared outside the block because the requests after it need the id.
    qulonglong best = 0;
    {
        // This is the test's own connection. Its handle lives only inside the block and the
        // connection is removed before the first request, so the server has to find the new
        // entries in the database by itself.
        QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolderPath(m_library.root()));
        QVERIFY(db.isOpen());
        const auto comic = [&](const QString &path) { return DBHelper::loadComic(m_library.comicId(path), db); };
        best = DBHelper::insertLabel(QStringLiteral("Best"), 3, db);
        // Added second and with a small first letter on purpose; the order expected from "/tags"
        // depends on both.
        QVERIFY(DBHelper::insertLabel(QStringLiteral("alpha"), 1, db) > 0);
        // Issue 2 goes in before issue 1, so the order of adding can be told from the order of
        // names when the label is read back.
        DBHelper::insertComicsInLabel({ comic(i2), comic(i1) }, best, db);
        DBHelper::insertComicsInFavorites({ comic(i10) }, db);
        // Side is made a child of Arc, which lets the replies below show where sublists are
        // included and where they are not.
        const qulonglong side = DBHelper::insertReadingList(QStringLiteral("Side"), arc, 0, db);
        QVERIFY(side > 0);
        // Arc itself holds issues 10 and 1, and issue 2 is only in Side. A reply for Arc that
        // names issue 2 must therefore have gone into the sublist.
        DBHelper::insertComicsInReadingList({ comic(i10), comic(i1) }, arc, db);
        DBHelper::insertComicsInReadingList({ comic(i2) }, side, db);
        DataBaseManagement::removeConnection(db);
    }
    // An id of 0 means that an insertion failed; without this check the requests below would fail
    // in less obvious ways.
    QVERIFY(best > 0 && arc > 0);

    // Collects one key from every entry, in the order of the reply. A body that is not a JSON
    // array gives an empty list, and a missing key gives an empty string, so both show up in the
    // comparison.
    const auto names = [](const QByteArray &body, const char *key) {
        QStringList out;
        for (const QJsonValue &value : QJsonDocument::fromJson(body).array())
            out << value[QLatin1String(key)].toString();
        return out;
    };
    const quint16 port = m_library.port();
    ApiReply reply = get(port, lib("/tags"));
    QCOMPARE(reply.header("content-type"), QByteArray("text/plain; charset=utf-8"));
    // "alpha" comes first although it was added second, and although a capital "B" has a lower
    // character code than a small "a". So neither the order of adding nor a plain character sort
    // gives this result.
    QCOMPARE(names(reply.body, "label_name"), QStringList({ QStringLiteral("alpha"), QStringLiteral("Best") }));
    // Entry 1 is "Best", the label whose id was kept; 3 is the colour it was given above.
    const QJsonObject label = QJsonDocument::fromJson(reply.body).array().at(1).toObject();
    QCOMPARE(label[QStringLiteral("type")].toString(), QStringLiteral("label"));
    QCOMPARE(label[QStringLiteral("id")].toString(), QString::number(best));
    QCOMPARE(label[QStringLiteral("color_id")].toInt(), 3);

    reply = get(port, lib("/tag/" + QByteArray::number(best) + "/content"));
    // The comics come back in the order they were added, not by name.
    QCOMPARE(names(reply.body, "file_name"), QStringList({ QStringLiteral("issue 2.cbz"), QStringLiteral("issue 1.cbz") }));
    // Comics listed under a label come without their path, which fullinfo does send.
    QCOMPARE(QJsonDocument::fromJson(reply.body).array().at(0)[QStringLiteral("path")].toString(), QString());
    reply = get(port, lib("/tag/" + QByteArray::number(best) + "/info"));
    // The download list keeps the label's order too, so issue 2 leads.
    QVERIFY(reply.body.startsWith(lib("/comic/" + id(i2) + ":issue 2.cbz:")));
    QCOMPARE(reply.body.count("\r\n"), 2);

    reply = get(port, lib("/favs"));
    // Only issue 10 was made a favourite; the comics put under the label must not show up here.
    QCOMPARE(names(reply.body, "file_name"), QStringList(QStringLiteral("issue 10.cbz")));

    reply = get(port, lib("/reading_lists"));
    // Side is missing because only lists without a parent are named at this level.
    QCOMPARE(names(reply.body, "reading_list_name"), QStringList(QStringLiteral("Arc")));
    QCOMPARE(QJsonDocument::fromJson(reply.body).array().at(0)[QStringLiteral("type")].toString(),
             QStringLiteral("reading_list"));
    reply = get(port, lib("/reading_list/" + QByteArray::number(arc) + "/content"));
    // Arc's own comics come first, in the order they were added, and then those of Side.
    QCOMPARE(names(reply.body, "file_name"),
             QStringList({ QStringLiteral("issue 10.cbz"), QStringLiteral("issue 1.cbz"), QStringLiteral("issue 2.cbz") }));
    reply = get(port, lib("/reading_list/" + QByteArray::number(arc) + "/info"));
    // The download list goes into the sublist as well: two comics from Arc and one from Side.
    QCOMPARE(reply.body.count("\r\n"), 3);

    // Neighbours come from the reading list, not from the folder.
    reply = get(port, lib("/reading_list/" + QByteArray::number(arc) + "/comic/" + id(i1) + "/remote"), "list-reader");
    QCOMPARE(reply.status, 200);
    // This is the line that tells the two apart. In the folder nothing comes before issue 1, while
    // in Arc issue 10 does.
    QVERIFY2(reply.body.contains("previousComic:" + id(i10) + "\r\n"), reply.body.constData());
    // Issue 2 belongs to Side, so the neighbours run on from the list's own comics into its
    // sublist.
    QVERIFY(reply.body.contains("nextComic:" + id(i2) + "\r\n"));
}

// The registry is read again when the settings file changes: a library registered while the
// server runs is served at once, and one removed is refused once the change is noticed.
void TestRequestMapper::registryChangesAreSeenWhileServing()
{
    // The static files refuse "/.." with 403; a registered library's API answers 404.
    const auto answeredBy = [this](int libraryId) {
        // The path is under favourites but matches no route, so the status depends only on who
        // answers and never on what the library holds.
        return get(m_library.port(), "/v2/library/" + QByteArray::number(libraryId) + "/favs/../x").status;
    };
    // Shows that the probe works before the registry is touched.
    QCOMPARE(answeredBy(m_library.libraryId()), 404);

    QString error;
    // The page is a single byte and no picture, which is enough here: the test only needs the
    // library to be registered.
    const int later = m_library.addLibrary(QStringLiteral("Later"),
                                           { { QStringLiteral("/later.cbz"), { { QStringLiteral("p.jpg"), QByteArray("x") } } } },
                                           &error);
    QVERIFY2(later >= 0, qPrintable(error));
    // A newly made registry object must already give the same id, so the entry is stored before
    // the first request asks for it.
    QCOMPARE(ZimbrelLibraries().getId(QStringLiteral("Later")), later);
    // No waiting is allowed here: the very first request must be served. The repeats cover the
    // time in which the notice of the changed file may arrive, and neither library may drop out
    // while the registry is read again.
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(answeredBy(later), 404);
        QCOMPARE(answeredBy(m_library.libraryId()), 404);
    }

    {
        // The removal goes through a registry object of its own, so the server can learn of it
        // only from the changed settings file.
        ZimbrelLibraries libraries;
        libraries.remove(QStringLiteral("Later"));
        QVERIFY(libraries.save());
    }
    // Here waiting is right: until the change is noticed the server may still answer 404 from the
    // registry it has in memory.
    QTRY_COMPARE(answeredBy(later), 403);
    // Reading the registry again must drop only the removed library.
    QCOMPARE(answeredBy(m_library.libraryId()), 404);
}

ZIMBREL_LIBRARY_TEST_MAIN(TestRequestMapper)
#include "tst_requestmapper.moc"
