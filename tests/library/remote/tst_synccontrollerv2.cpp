// Reading progress reported by remote readers: the comic update route and the batch sync, over
// HTTP on a scanned library, with the database checked from outside with sqlite3.
#include "apitestclient.h"
#include "apitestlibrary.h"
#include "libraryfixtures.h"
#include "zimbrelhttpserver.h"
#include "zimbrelhttpsessionstore.h"

#include <QRegularExpression>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using namespace ApiTestClient;

// These tests post hand-written progress reports to a running server, then read the library
// database to see what was stored. One library and one server serve the whole run, and init() puts
// the progress columns back to a known start before each test and data row. Request bodies are
// written with placeholders that expand() turns into real ids and hashes, and comicInfo() returns
// the stored columns as one text to compare. Some writes happen after the reply, so tests that
// depend on them wait for a server signal before they read. The test that registers a second
// library is declared last, so the others run with one.
class TestSyncControllerV2 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void comicUpdateStoresProgress_data();
    void comicUpdateStoresProgress();
    void emptyComicUpdateIsRefused();
    void syncLayouts_data();
    void syncLayouts();
    void failedBatchIsRolledBackAndReported();
    void batchWaitsForAnotherWriter();
    void hashMatchesReachEveryLibrary();

private:
    // Replaces {lib}, {uuid}, {id:<path>}, {hash:<path>}, {info:<path>} in a text.
    QString expand(QString text) const;
    // The result is the sqlite3 row with its columns joined by "|", such as "3|1|0" for page 3,
    // opened, not read. Both arguments go into the SQL as they are, so a path must not contain a
    // single quote.
    QString comicInfo(const QString &path, const QString &columns) const
    {
        return m_library.sql(QStringLiteral("SELECT %1 FROM comic c JOIN comic_info ci ON c.comicInfoId = ci.id "
                                            "WHERE c.path = '%2';")
                                     .arg(columns, path));
    }

    // Shared by all tests. Whatever a test changes outside the columns reset by init(), such as a
    // trigger, stays for the tests after it.
    ApiTestLibrary m_library;
};

// A failure here keeps all the tests from running, so they can rely on a scanned library and a
// listening server.
void TestSyncControllerV2::initTestCase()
{
    QString error;
    QVERIFY2(m_library.build(&error), qPrintable(error));
    QVERIFY2(m_library.startServer(&error), qPrintable(error));
}

// Runs before each data row too, so rows do not depend on each other. The start is page 1, unread,
// unopened, which is why an untouched comic is expected as "1|0|0".
void TestSyncControllerV2::init()
{
    bool ok = false;
    // There is no WHERE, so all comics are reset. The times go back to NULL, not 0, because tests
    // check for NULL to tell whether a time was written.
    LibraryFixtures::sqlite(m_library.databaseFile(),
                            QStringLiteral("UPDATE comic_info SET currentPage = 1, read = 0, hasBeenOpened = 0, "
                                           "lastTimeOpened = NULL, rating = 0, imageFiltersJson = NULL, "
                                           "lastTimeImageFiltersSet = NULL;"),
                            &ok);
    QVERIFY(ok);
}

QString TestSyncControllerV2::expand(QString text) const
{
    text.replace(QStringLiteral("{lib}"), QString::number(m_library.libraryId()));
    const ZimbrelLibraries libraries;
    // The uuid goes in without braces, so a row chooses its form: "{uuid}" gives the bare uuid and
    // "{{uuid}}" gives it inside one pair of braces.
    text.replace(QStringLiteral("{uuid}"), libraries.getUuid(m_library.name()).toString(QUuid::WithoutBraces));
    // The path ends at the first closing brace, so it cannot contain one. JSON in a body, such as
    // {"contrast":3}, is left alone because no id, hash or info with a colon follows its brace.
    static const QRegularExpression placeholder(QStringLiteral("\\{(id|hash|info):([^}]*)\\}"));
    // Each round replaces the first placeholder and searches again from the start, since the
    // replacement shifts the positions after it. The loop ends when none is left.
    for (;;) {
        const QRegularExpressionMatch match = placeholder.match(text);
        if (!match.hasMatch())
            return text;
        const QString path = match.captured(2);
        QString value;
        if (match.captured(1) == QLatin1String("id"))
            value = QString::number(m_library.comicId(path));
        else
            value = m_library.comicHash(path);
        text.replace(match.capturedStart(), match.capturedLength(), value);
    }
}

// Each row names a second comic as well, so that a report reaching the wrong comic shows up. Only
// the "next comic" row expects that one to change.
void TestSyncControllerV2::comicUpdateStoresProgress_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("comic");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("otherComic");
    QTest::addColumn<QString>("otherExpected");

    const QString issue1 = QStringLiteral("/Series/issue 1.cbz");
    const QString issue2 = QStringLiteral("/Series/issue 2.cbz");
    QTest::addRow("page only") << QStringLiteral("currentPage:3") << issue1
                               << QStringLiteral("ci.currentPage, ci.hasBeenOpened, ci.read") << QStringLiteral("3|1|0")
                               << issue2 << QStringLiteral("1|0|0");
    // Reporting page 4 of this comic sets the read flag although the body says nothing about it;
    // page 3 in the row above does not.
    QTest::addRow("last page reads it") << QStringLiteral("currentPage:4") << issue1
                                        << QStringLiteral("ci.currentPage, ci.hasBeenOpened, ci.read")
                                        << QStringLiteral("4|1|1") << issue2 << QStringLiteral("1|0|0");
    // The number between the first and second colon is taken, here 2, whatever the word before it
    // or the text after it.
    QTest::addRow("key not checked") << QStringLiteral("page:2:extra") << issue1 << QStringLiteral("ci.currentPage")
                                     << QStringLiteral("2") << issue2 << QStringLiteral("1|0|0");
    // The second line holds the id of the next comic. That one is only marked as opened: it keeps
    // page 1 and stays unread.
    QTest::addRow("next comic") << QStringLiteral("currentPage:4\n{id:/Series/issue 2.cbz}") << issue1
                                << QStringLiteral("ci.currentPage, ci.read") << QStringLiteral("4|1") << issue2
                                << QStringLiteral("1|1|0");
    // The empty second line means no next comic, so issue 2 stays as it was. The third line is the
    // time of the filters, a tab, and their JSON.
    QTest::addRow("filters without next") << QStringLiteral("currentPage:2\n\n1700000000\t{\"contrast\":3}") << issue1
                                          << QStringLiteral("ci.currentPage, ci.lastTimeImageFiltersSet, ci.imageFiltersJson")
                                          << QStringLiteral("2|1700000000|{\"contrast\":3}") << issue2
                                          << QStringLiteral("1|0|0");
    // Without the tab the third line is ignored as a whole, its time included, while the page from
    // the first line is still stored.
    QTest::addRow("filters line without tab") << QStringLiteral("currentPage:2\n\n1700000000") << issue1
                                              << QStringLiteral("ci.currentPage, ci.lastTimeImageFiltersSet IS NULL")
                                              << QStringLiteral("2|1") << issue2 << QStringLiteral("1|0|0");
    // Text that is no number is stored as page 0, replacing the 1 set by init(), and does not mark
    // the comic as opened. The request still succeeds.
    QTest::addRow("page not a number") << QStringLiteral("currentPage:x") << issue1
                                       << QStringLiteral("ci.currentPage, ci.hasBeenOpened") << QStringLiteral("0|0")
                                       << issue2 << QStringLiteral("1|0|0");
}

void TestSyncControllerV2::comicUpdateStoresProgress()
{
    QFETCH(QString, body);
    QFETCH(QString, comic);
    QFETCH(QString, columns);
    QFETCH(QString, expected);
    QFETCH(QString, otherComic);
    QFETCH(QString, otherExpected);

    // The spy has to exist before the request, or a signal sent early would be missed.
    QSignalSpy updated(m_library.server(), &ZimbrelHttpServer::comicUpdated);
    const qulonglong comicId = m_library.comicId(comic);
    const ApiReply reply = post(m_library.port(), m_library.libraryPrefix() + "/comic/" + QByteArray::number(comicId)
                                        + "/update",
                                expand(body).toUtf8());
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray("OK"));
    QCOMPARE(comicInfo(comic, columns), expected);
    QCOMPARE(comicInfo(otherComic, QStringLiteral("ci.currentPage, ci.hasBeenOpened, ci.read")), otherExpected);
    // Holds for every row, even the one whose page is not a number: the time of opening is set by
    // the request itself.
    QVERIFY(comicInfo(comic, QStringLiteral("ci.lastTimeOpened IS NOT NULL")) == QLatin1String("1"));

    QTRY_COMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0).at(0).toULongLong(), qulonglong(m_library.libraryId()));
    QCOMPARE(updated.at(0).at(1).toULongLong(), comicId);
}

void TestSyncControllerV2::emptyComicUpdateIsRefused()
{
    QSignalSpy updated(m_library.server(), &ZimbrelHttpServer::comicUpdated);
    const ApiReply reply = post(m_library.port(), m_library.libraryPrefix() + "/comic/"
                                        + QByteArray::number(m_library.comicId(QStringLiteral("/Series/issue 1.cbz")))
                                        + "/update",
                                QByteArray());
    QCOMPARE(reply.status, 412);
    QCOMPARE(reply.reason, QByteArray("No comic info received"));
    QCOMPARE(reply.body, QByteArray());
    // A later request's signal shows the queue has been drained meanwhile.
    QSignalSpy synced(m_library.server(), &ZimbrelHttpServer::clientSync);
    // Only the exchange is checked, not the status: an empty sync body is answered with 412, yet
    // it still leads to the clientSync signal waited for here.
    QVERIFY(post(m_library.port(), "/v2/sync", QByteArray()).ok);
    QTRY_COMPARE(synced.count(), 1);
    QCOMPARE(updated.count(), 0);
}

void TestSyncControllerV2::syncLayouts_data()
{
    QTest::addColumn<QString>("before"); // SQL run before the request
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("returned"); // comic paths in the reply, in order
    QTest::addColumn<QString>("comic");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<QString>("expected");

    const QString i1 = QStringLiteral("/Series/issue 1.cbz");
    const QString i2 = QStringLiteral("/Series/issue 2.cbz");
    // The cast makes a rating print as a whole number, so 4.0 compares equal to "4".
    const QString progress = QStringLiteral("ci.currentPage, ci.read, ci.hasBeenOpened, CAST(ci.rating AS INTEGER)");
    // Fields are library id, comic id, hash, page, rating and time of opening. The first arg()
    // fills both %1 with the path, and the later ones fill page, rating and time in that order.
    const QString line6 = QStringLiteral("{lib}\t{id:%1}\t{hash:%1}\t%2\t%3\t%4");

    QTest::addRow("library id, 6 fields") << QString() << line6.arg(i1).arg(3).arg(4).arg(1700000000) << 200
                                          << QStringList() << i1 << progress << QStringLiteral("3|0|1|4");
    // The seventh field is the read flag. It marks the comic as read at page 2, well before its
    // last page.
    QTest::addRow("library id, 7 fields read") << QString() << line6.arg(i1).arg(2).arg(0).arg(5) + QStringLiteral("\t1")
                                               << 200 << QStringList() << i1 << progress << QStringLiteral("2|1|1|0");
    QTest::addRow("library id, 9 fields filters")
            << QString() << line6.arg(i1).arg(2).arg(0).arg(5) + QStringLiteral("\t0\t1700000001\t{\"gamma\":2}") << 200
            << QStringList() << i1 << QStringLiteral("ci.currentPage, ci.lastTimeImageFiltersSet, ci.imageFiltersJson")
            << QStringLiteral("2|1700000001|{\"gamma\":2}");
    // The stored page 3 wins over the reported 2, and the comic comes back so that the reader can
    // catch up. The SQL moves all comics ahead, but only the one named in the batch is returned.
    QTest::addRow("stored page is ahead") << QStringLiteral("UPDATE comic_info SET currentPage = 3, hasBeenOpened = 1;")
                                          << line6.arg(i1).arg(2).arg(0).arg(5) << 200 << QStringList { i1 } << i1
                                          << progress << QStringLiteral("3|0|1|0");
    // A reported time of 0 does not overwrite the stored 100, and the comic is returned. The
    // reported page 1 is enough to mark it as opened.
    QTest::addRow("stored opening time, reported none")
            << QStringLiteral("UPDATE comic_info SET lastTimeOpened = 100;") << line6.arg(i1).arg(1).arg(0).arg(0) << 200
            << QStringList { i1 } << i1 << progress + QStringLiteral(", ci.lastTimeOpened")
            << QStringLiteral("1|0|1|0|100");
    // Filters are compared by their own time: 400 is older than the stored 500, so the stored ones
    // stay and the comic is returned.
    QTest::addRow("older image filters")
            << QStringLiteral("UPDATE comic_info SET lastTimeImageFiltersSet = 500, imageFiltersJson = 'kept';")
            << line6.arg(i1).arg(1).arg(0).arg(9) + QStringLiteral("\t0\t400\tsent") << 200 << QStringList { i1 } << i1
            << QStringLiteral("ci.lastTimeImageFiltersSet, ci.imageFiltersJson") << QStringLiteral("500|kept");
    QTest::addRow("reading to the end") << QString() << line6.arg(i2).arg(3).arg(0).arg(5) << 200 << QStringList() << i2
                                        << progress << QStringLiteral("3|1|1|0");
    // The id is that of issue 1 but the hash is that of issue 2. A matching id alone is not
    // enough, so issue 1 keeps page 1.
    QTest::addRow("hash differs") << QString()
                                  << QStringLiteral("{lib}\t{id:%1}\t{hash:%2}\t3\t0\t5").arg(i1, i2) << 200
                                  << QStringList() << i1 << progress << QStringLiteral("1|0|0|0");
    QTest::addRow("uuid layout") << QString()
                                 << QStringLiteral("u\t{uuid}\t{id:%1}\t{hash:%1}\t2\t3\t1700000000\t1\t0").arg(i1) << 200
                                 << QStringList() << i1 << progress << QStringLiteral("2|0|1|3");
    // This layout carries its own opened flag, the eighth field. Page 0 does not replace the
    // stored page 1, but the flag still marks the comic as opened.
    QTest::addRow("uuid layout, braces, opened at page 0")
            << QString() << QStringLiteral("u\t{{uuid}}\t{id:%1}\t{hash:%1}\t0\t0\t0\t1\t0").arg(i1) << 200 << QStringList()
            << i1 << progress << QStringLiteral("1|0|1|0");
    QTest::addRow("uuid unknown is dropped")
            << QString()
            << QStringLiteral("u\t{00000000-1111-2222-3333-444444444444}\t{id:%1}\t{hash:%1}\t2\t3\t5\t1\t0").arg(i1) << 200
            << QStringList() << i1 << progress << QStringLiteral("1|0|0|0");
    // The dropped "u" line still makes the batch send its own opened flag: page 0, opened 0.
    QTest::addRow("dropped uuid line sets the opened flag")
            << QString()
            << QStringLiteral("u\tnot-a-uuid\t1\t2\t3\t4\t5\t6\t7\n") + line6.arg(i1).arg(2).arg(0).arg(5) << 200
            << QStringList() << i1 << progress << QStringLiteral("2|0|0|0");
    // Neither the library nor the comic id is usable here, so the hash alone finds the comic. The
    // reported time is 0, yet a time of opening above 0 is stored.
    QTest::addRow("unknown layout matches by hash")
            << QString() << QStringLiteral("unknown\tx\t{hash:%1}\t3\t5\t0\tx").arg(i1) << 200 << QStringList() << i1
            << progress + QStringLiteral(", ci.lastTimeOpened > 0") << QStringLiteral("3|0|1|5|1");
    QTest::addRow("short and garbage lines are skipped")
            << QString()
            << QStringLiteral("{lib}\t1\t2\nrandom text\n\nunknown\t1\n") + line6.arg(i1).arg(2).arg(0).arg(5) << 200
            << QStringList() << i1 << progress << QStringLiteral("2|0|1|0");
    // A lone line break is a body without usable lines and gives 200, unlike the empty body in the
    // next row, which gives 412.
    QTest::addRow("one empty line") << QString() << QStringLiteral("\n") << 200 << QStringList() << i1 << progress
                                    << QStringLiteral("1|0|0|0");
    QTest::addRow("empty body") << QString() << QString() << 412 << QStringList() << i1 << progress
                                << QStringLiteral("1|0|0|0");
    // Relies on the test library having an id other than 77.
    QTest::addRow("unregistered library id") << QString() << QStringLiteral("77\t1\tabc\t3\t0\t5") << 200
                                             << QStringList() << i1 << progress << QStringLiteral("1|0|0|0");
}

void TestSyncControllerV2::syncLayouts()
{
    QFETCH(QString, before);
    QFETCH(QString, body);
    QFETCH(int, status);
    QFETCH(QStringList, returned);
    QFETCH(QString, comic);
    QFETCH(QString, columns);
    QFETCH(QString, expected);

    if (!before.isEmpty())
        m_library.sql(before);
    QSignalSpy synced(m_library.server(), &ZimbrelHttpServer::clientSync);
    const ApiReply reply = post(m_library.port(), "/v2/sync", expand(body).toUtf8(), "sync-client");
    QVERIFY2(reply.ok, qPrintable(reply.error));
    QCOMPARE(reply.status, status);
    QCOMPARE(reply.header("content-type"), QByteArray("text/plain; charset=utf-8"));
    const QJsonArray array = QJsonDocument::fromJson(reply.body).array();
    QStringList paths;
    for (const QJsonValue &value : array) {
        QCOMPARE(value[QStringLiteral("library_id")].toString(), QString::number(m_library.libraryId()));
        // Checks that an entry carries the full comic data and not just the fields that were
        // compared.
        QVERIFY(value.toObject().contains(QStringLiteral("bookmark1")));
        paths << value[QStringLiteral("path")].toString();
    }
    QCOMPARE(paths, returned);
    // Text that is not JSON would also parse to an empty array and pass the comparison above, so
    // the body is checked literally. This covers the 412 reply too.
    if (returned.isEmpty())
        QCOMPARE(reply.body, QByteArray("[]"));
    // The signal follows the work done after the reply (progress matched by hash).
    QTRY_COMPARE(synced.count(), 1);
    QCOMPARE(comicInfo(comic, columns), expected);
    // The sync route makes no session.
    QVERIFY(!sessionStore->getSession("sync-client"));
}

void TestSyncControllerV2::failedBatchIsRolledBackAndReported()
{
    const QString i1 = QStringLiteral("/Series/issue 1.cbz");
    const QString i2 = QStringLiteral("/Series/issue 2.cbz");
    // The database refuses the second comic's write; the first one's must not stay either.
    m_library.sql(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON comic_info WHEN NEW.hash = '%1' "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                          .arg(m_library.comicHash(i2)));
    // The line break at the end lets two of these be joined into one batch. Issue 1 comes first,
    // so its write has already been made when the trigger refuses issue 2.
    const QString line6 = QStringLiteral("{lib}\t{id:%1}\t{hash:%1}\t%2\t0\t5\n");
    const ApiReply reply = post(m_library.port(), "/v2/sync", expand(line6.arg(i1).arg(2) + line6.arg(i2).arg(2)).toUtf8());
    // Dropped before anything is checked: a failed check leaves the function at once, and a
    // trigger left behind would also refuse the update in init().
    m_library.sql(QStringLiteral("DROP TRIGGER refuse;"));
    QCOMPARE(reply.status, 500);
    QCOMPARE(reply.body, QByteArray("[]"));
    QCOMPARE(comicInfo(i1, QStringLiteral("ci.currentPage, ci.hasBeenOpened")), QStringLiteral("1|0"));
    QCOMPARE(comicInfo(i2, QStringLiteral("ci.currentPage, ci.hasBeenOpened")), QStringLiteral("1|0"));

    // The same batch goes through once the database accepts it again.
    const ApiReply again = post(m_library.port(), "/v2/sync", expand(line6.arg(i1).arg(2) + line6.arg(i2).arg(2)).toUtf8());
    QCOMPARE(again.status, 200);
    QCOMPARE(comicInfo(i1, QStringLiteral("ci.currentPage, ci.hasBeenOpened")), QStringLiteral("2|1"));
}

void TestSyncControllerV2::batchWaitsForAnotherWriter()
{
    // Another writer (the viewer, a second reader's sync) holds the library for a moment. The
    // merge reads before it writes, so it must wait for the write lock up front: taken only at
    // its first write, the database refuses it at once instead of waiting.
    const QString i1 = QStringLiteral("/Series/issue 1.cbz");
    {
        // A connection of its own inside this process, since the lock must stay held while the
        // request runs. The block ends its life before removeDatabase(), which needs the
        // connection to be out of use.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other-writer"));
        other.setDatabaseName(m_library.databaseFile());
        QVERIFY(other.open());
        QSqlQuery begin(other);
        // IMMEDIATE takes the write lock right away; a plain BEGIN would take none until the first
        // write, and the sync would have nothing to wait for.
        QVERIFY(begin.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QTimer release;
        release.setSingleShot(true);
        // The timer fires only while this thread runs an event loop, so the commit depends on
        // post() running one as it waits for the reply. The lock is then held for about 300 ms.
        connect(&release, &QTimer::timeout, &release, [&other] { QSqlQuery(other).exec(QStringLiteral("COMMIT")); });
        release.start(300);
        const QString line = QStringLiteral("{lib}\t{id:%1}\t{hash:%1}\t3\t0\t5\n").arg(i1);
        const ApiReply reply = post(m_library.port(), "/v2/sync", expand(line).toUtf8());
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.body, QByteArray("[]"));
        other.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other-writer"));
    QCOMPARE(comicInfo(i1, QStringLiteral("ci.currentPage, ci.hasBeenOpened")), QStringLiteral("3|1"));
}

void TestSyncControllerV2::hashMatchesReachEveryLibrary()
{
    // A second library holding the very same file, hence the same hash.
    QFile source(m_library.archivePath(QStringLiteral("/Series/issue 1.cbz")));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QString error;
    // Placed beside the first library and not inside it, so the two folders stay separate.
    const QString twinRoot = QFileInfo(m_library.root()).absolutePath() + QStringLiteral("/Twin");
    QDir().mkpath(twinRoot);
    {
        // The inner block closes the copy, which writes out buffered data, before the scan reads
        // and hashes the file.
        QFile copy(twinRoot + QStringLiteral("/copy.cbz"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(source.readAll());
    }
    QVERIFY2(ApiTestLibrary::scan(twinRoot, &error), qPrintable(error));
    QVERIFY(LibraryFixtures::registerLibrary(QStringLiteral("Twin"), twinRoot) > 0);
    const QString twinDb = libraryDatabaseFilePath(twinRoot);
    const QString hash = m_library.comicHash(QStringLiteral("/Series/issue 1.cbz"));
    // The query has no WHERE, so equality also shows that the twin holds exactly one comic. The
    // later checks on it need no path for that reason.
    QCOMPARE(LibraryFixtures::sqlite(twinDb, QStringLiteral("SELECT hash FROM comic_info;")), hash);

    m_library.sql(QStringLiteral("UPDATE comic_info SET currentPage = 4, hasBeenOpened = 1;"));
    QSignalSpy synced(m_library.server(), &ZimbrelHttpServer::clientSync);
    // The line names no library, only the hash. Page 2 is below the 4 just stored in the first
    // library; a line with a library id would have left the 4 in place and returned the comic.
    const ApiReply reply = post(m_library.port(), "/v2/sync", QStringLiteral("unknown\t0\t%1\t2\t0\t0").arg(hash).toUtf8());
    QCOMPARE(reply.status, 200);
    QCOMPARE(reply.body, QByteArray("[]"));
    QTRY_COMPARE(synced.count(), 1);
    // A lower page replaces the stored one, in both libraries.
    QCOMPARE(comicInfo(QStringLiteral("/Series/issue 1.cbz"), QStringLiteral("ci.currentPage, ci.hasBeenOpened")),
             QStringLiteral("2|1"));
    // The twin was never reset by init(), so these values come from its scan and this request. The
    // time is above 0 although 0 was reported.
    QCOMPARE(LibraryFixtures::sqlite(twinDb, QStringLiteral("SELECT currentPage, hasBeenOpened, lastTimeOpened > 0 FROM comic_info;")),
             QStringLiteral("2|1|1"));
}

ZIMBREL_LIBRARY_TEST_MAIN(TestSyncControllerV2)
#include "tst_synccontrollerv2.moc"
