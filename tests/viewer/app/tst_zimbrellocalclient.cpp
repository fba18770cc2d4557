// The viewer's library link between two real processes: this test as the viewer and the real
// console library program, on a library it scans from cbz files made here; and against a small
// fake library on a thread of this process for the replies a sound library never sends.
#include "comicdb.h"
#include "comicfixtures.h"
#include "libraryprogram.h"
#include "testsupport.h"
#include "viewerlink.h"
#include "zimbrellocalclient.h"

#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QSemaphore>
#include <QThread>

#include <sys/resource.h>

#include <memory>

namespace {

// Puts the same id in the comic and its info row and takes the name from the last path section, so
// "/a/b.cbz" gives "b.cbz". The tests compare these fields after a trip over the link.
ComicDB record(qulonglong id, const QString &path)
{
    ComicDB comic;
    comic.id = id;
    comic.path = path;
    comic.name = path.section(QLatin1Char('/'), -1);
    comic.parentId = 2;
    comic.info.id = id;
    comic.info.currentPage = 4;
    return comic;
}

// linkMessage puts a four-byte length in front of what the lambda writes. The malformed replies
// below rely on that when they cut the first four bytes off and put another length there.
QByteArray replyFor(const ComicDB &comic, const QList<ComicDB> &siblings)
{
    return Zimbrel::linkMessage([&](QDataStream &out) { out << comic << siblings; });
}

using TestSupport::sqlite;

// Pages of its own for every seed: the library keeps one information row per content.
bool makeCbz(const QString &path, int pages, int seed)
{
    QList<ComicFixtures::Entry> entries;
    // Page seeds are seed * 10 + i + 1: seed 0 with five pages uses 1 to 5, seed 3 uses 31 to 35.
    // More than ten pages per archive would make neighbouring seeds share pages.
    for (int i = 0; i < pages; ++i)
        entries.append({ QStringLiteral("page%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0')), ComicFixtures::pageImage(seed * 10 + i + 1) });
    return ComicFixtures::makeArchive(path, ComicFixtures::Packer::ZipDeflated, entries);
}

// A library that answers one connection with the bytes it is given, on a thread of its own since
// the client blocks the test's thread. It keeps what the client sent for the checks.
class FakeLibrary : public QThread
{
public:
    // The reply and the settings below are read by run() on the other thread, so set them before
    // startListening().
    QByteArray reply;
    int pieceBytes = 0; // reply written in pieces of this size, `pauseMs` apart
    int pauseMs = 0;
    bool silent = false; // reads the request and never answers
    // Filled on the library's thread; read it only after wait() has returned true.
    QByteArray received;
    bool listening = false;

    // The server and socket are created here so that they belong to this thread. It runs no event
    // loop, so each step uses a blocking waitFor call with a time limit, and a client that never
    // comes cannot hang the test.
    void run() override
    {
        QLocalServer server;
        // A socket file left by a process that ended abruptly would make listen() fail, so it is
        // removed first.
        QLocalServer::removeServer(QLatin1String(viewerLinkEndpointName));
        listening = server.listen(QLatin1String(viewerLinkEndpointName));
        // Released whether or not listen() worked; otherwise startListening() would block for good
        // on a failure.
        m_ready.release();
        if (!listening || !server.waitForNewConnection(10000))
            return;
        QLocalSocket *socket = server.nextPendingConnection();
        QElapsedTimer timer;
        timer.start();
        // The whole request: its length, then that many bytes.
        while (timer.elapsed() < 5000) {
            // A local socket is a byte stream, so one request may arrive in several reads. The
            // bytes pile up and the length is decoded again from the start on each pass.
            received += socket->readAll();
            if (received.size() >= 4) {
                QDataStream in(received);
                Zimbrel::prepareLinkStream(in);
                qint32 length = 0;
                in >> length;
                // The length does not count its own four bytes: a length of 20 ends the loop once
                // 24 bytes are in. It is widened before the addition so that a large value cannot
                // overflow.
                if (received.size() >= 4 + qsizetype(length))
                    break;
            }
            socket->waitForReadyRead(50);
        }
        // The connection is held open without a reply until the client leaves or ten seconds pass.
        // Closing it at once would show the client a disconnect instead of silence.
        if (silent) {
            socket->waitForDisconnected(10000);
            return;
        }
        // With no piece size the whole reply is one step. A 250-byte reply in pieces of 97 goes
        // out as 97, 97 and 56 bytes, as mid() stops at the end. An empty reply gives a step of 0,
        // but the loop is then never entered.
        const int step = pieceBytes > 0 ? pieceBytes : int(reply.size());
        for (qsizetype done = 0; done < reply.size(); done += step) {
            socket->write(reply.mid(done, step));
            // Without an event loop, this call is what pushes the buffered bytes out before the
            // pause.
            socket->waitForBytesWritten(2000);
            if (pauseMs > 0)
                QThread::msleep(pauseMs);
        }
        socket->flush();
        socket->waitForBytesWritten(2000);
        socket->disconnectFromServer();
        // The disconnect may already be complete here, and waiting on an unconnected socket is not
        // allowed and only draws a warning.
        if (socket->state() != QLocalSocket::UnconnectedState)
            socket->waitForDisconnected(2000);
    }

    // Returns once the endpoint exists or has failed to open. A client that connected straight
    // after start() could be ahead of listen() and find nobody there.
    bool startListening()
    {
        start();
        m_ready.acquire();
        return listening;
    }

private:
    // Besides the waiting, it orders the threads: the write to `listening` before release() is
    // visible after acquire().
    QSemaphore m_ready;
};

// Caps this process's address space a little above what it uses now, so that any large
// allocation made while it is held fails (and ends the test) instead of passing unseen.
class AddressSpaceCap
{
public:
    // The headroom is in bytes and is added to the address space in use at this moment. Whatever
    // the test needs, such as the fake library's thread, should therefore exist before the cap is
    // made.
    explicit AddressSpaceCap(rlim_t headroom)
    {
        // Saved before anything can fail, because the destructor restores these limits even when
        // no cap was set.
        getrlimit(RLIMIT_AS, &m_saved);
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (!statm.open(QIODevice::ReadOnly))
            return;
        // The first field of statm is the total program size in pages. 50000 pages of 4096 bytes
        // are 204800000 bytes; with a headroom of 96 MiB the limit becomes 305463296.
        const rlim_t used = rlim_t(statm.readAll().split(' ').value(0).toULongLong()) * rlim_t(getpagesize());
        // Only the soft limit changes. Lowering the hard limit too would keep an unprivileged
        // process from raising it again in the destructor.
        rlimit capped = m_saved;
        capped.rlim_cur = used + headroom;
        m_active = setrlimit(RLIMIT_AS, &capped) == 0;
    }
    ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &m_saved); }
    // False when statm could not be read or the limit was refused. A test must check it, as
    // without a cap a large allocation would go unnoticed.
    bool active() const { return m_active; }

private:
    rlimit m_saved {};
    bool m_active = false;
};

} // namespace

Q_DECLARE_METATYPE(Zimbrel::OpenComicSource)

class tst_ZimbrelLocalClient : public QObject
{
    Q_OBJECT

private:
    QString m_root;
    QString m_database;
    // Paths are relative to the library root and start with a slash. value() gives 0 for an
    // unknown path, which initTestCase() treats as a comic the scan missed.
    QHash<QString, qulonglong> m_ids; // comic path -> id
    qulonglong m_listId = 0;
    TestSupport::LibraryProgram m_library;
    const qulonglong m_libraryId = 1; // the first library registered

    QString program() const { return TestSupport::binDir() + QStringLiteral("/ZimbrelLibraryServer"); }

    // Keeps the order of the list, so comparing the result checks the siblings' order as well as
    // their identity.
    QList<qulonglong> ids(const QList<ComicDB> &comics) const
    {
        QList<qulonglong> result;
        for (const ComicDB &comic : comics)
            result << comic.id;
        return result;
    }

    // The real library program, started once for the cases that need it; the endpoint is ready
    // when a request is answered.
    bool startLibrary()
    {
        // The probe asks for a comic that exists, so it needs the ids initTestCase() has read. It
        // uses a client of its own and leaves the signal counts of the test's client alone.
        return m_library.start(program(), [this] {
            ZimbrelLocalClient client;
            ComicDB comic;
            comic.id = m_ids.value(QStringLiteral("/Series/Issue 1.cbz"));
            QList<ComicDB> siblings;
            return client.requestComicInfo(m_libraryId, comic, siblings, {});
        });
    }

    void stopLibrary() { m_library.stop(); }

    // The database changes after the library has read the message; it is polled, not awaited.
    bool waitForSql(const QString &sql, const QString &expected, QString *last)
    {
        // Queries every 50 ms for up to ten seconds. The latest output stays in `last`, so a
        // failed check can print what the database held instead.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            *last = sqlite(m_database, sql);
            if (*last == expected)
                return true;
            // Unlike a plain sleep, this keeps handling events while it waits.
            QTest::qWait(50);
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(TestSupport::haveProgram(QStringLiteral("zip")) && TestSupport::haveProgram(QStringLiteral("sqlite3")),
                 "zip and sqlite3 are needed");
        m_root = QDir::tempPath() + QStringLiteral("/link library");
        // Issue 10 tells the orders apart: sorted as plain text it would come before Issue 2,
        // while requestComic_data() expects 1, 2, 10.
        const QStringList files = { QStringLiteral("/Series/Issue 1.cbz"), QStringLiteral("/Series/Issue 2.cbz"),
                                    QStringLiteral("/Series/Issue 10.cbz"), QStringLiteral("/Other/Annual.cbz") };
        // The index is the seed, so the four archives differ in content and each gets an
        // information row of its own.
        for (int i = 0; i < files.size(); ++i)
            QVERIFY(makeCbz(m_root + files.at(i), 5, i));
        QCOMPARE(TestSupport::run(program(), { QStringLiteral("create-library"), QStringLiteral("comics"), m_root }), 0);
        m_database = m_root + QStringLiteral("/.zimbrellibrary/library.zdb");
        // Possible only after create-library has finished, since that command writes the database
        // the ids come from.
        m_ids = TestSupport::comicIds(m_database);
        for (const QString &file : files)
            QVERIFY2(m_ids.value(file) != 0, qPrintable(file));

        // No command makes a reading list: one in an order no folder has.
        m_listId = TestSupport::addReadingList(m_database, QStringLiteral("Crossover"),
                                               { m_ids.value(QStringLiteral("/Series/Issue 10.cbz")),
                                                 m_ids.value(QStringLiteral("/Other/Annual.cbz")),
                                                 m_ids.value(QStringLiteral("/Series/Issue 1.cbz")) });
        QVERIFY(m_listId != 0);
    }

    void cleanupTestCase() { stopLibrary(); }

    // With no library running every call fails at once; a later call on the same client, as the
    // retry makes it, connects again.
    void noLibraryThenRetry()
    {
        // Qt Test runs the slots in the order they are declared, so this case has to stay ahead of
        // those that start the library.
        QVERIFY(!m_library.isRunning());
        ZimbrelLocalClient client;
        QSignalSpy finished(&client, &ZimbrelLocalClient::finished);
        ComicDB comic;
        comic.id = m_ids.value(QStringLiteral("/Series/Issue 2.cbz"));
        comic.name = QStringLiteral("kept");
        QList<ComicDB> siblings;
        QVERIFY(!client.requestComicInfo(m_libraryId, comic, siblings, {}));
        QVERIFY(!client.requestComicInfo(m_libraryId, comic, siblings, {}));
        // The name set above is still there and the list is still empty: a failed request writes
        // nothing into the caller's records.
        QCOMPARE(comic.name, QStringLiteral("kept"));
        QVERIFY(siblings.isEmpty());
        // Requests do not emit finished(), whether they fail or succeed. Each send emits it once
        // even when it fails, which the counts 1 and 2 below show.
        QCOMPARE(finished.count(), 0);

        QVERIFY(!client.sendComicInfo(m_libraryId, comic));
        QCOMPARE(finished.count(), 1);
        QVERIFY(!client.sendComicInfo(m_libraryId, comic, 7));
        QCOMPARE(finished.count(), 2);

        QVERIFY(startLibrary());
        QVERIFY(client.requestComicInfo(m_libraryId, comic, siblings, {}));
        QCOMPARE(comic.path, QStringLiteral("/Series/Issue 2.cbz"));
        QCOMPARE(finished.count(), 2);
    }

    // The comic comes back as the library holds it, whatever stale copy was sent, with the
    // comics of its folder or of the reading list in the library's order.
    void requestComic_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("fromList");
        QTest::addColumn<QStringList>("siblings");
        const QStringList series = { "/Series/Issue 1.cbz", "/Series/Issue 2.cbz", "/Series/Issue 10.cbz" };
        const QStringList list = { "/Series/Issue 10.cbz", "/Other/Annual.cbz", "/Series/Issue 1.cbz" };
        QTest::addRow("from its folder") << "/Series/Issue 2.cbz" << int(Zimbrel::OpenComicSource::Folder) << false << series;
        QTest::addRow("alone in its folder") << "/Other/Annual.cbz" << int(Zimbrel::OpenComicSource::Folder) << false
                                             << QStringList{ "/Other/Annual.cbz" };
        // The same comic as in the row above, but with three siblings instead of one, so the
        // source must decide which list comes back.
        QTest::addRow("from a reading list") << "/Other/Annual.cbz" << int(Zimbrel::OpenComicSource::ReadingList) << true
                                             << list;
    }
    void requestComic()
    {
        QFETCH(QString, path);
        QFETCH(int, kind);
        QFETCH(bool, fromList);
        QFETCH(QStringList, siblings);
        QVERIFY(startLibrary());

        ComicDB comic;
        comic.id = m_ids.value(path);
        comic.name = QStringLiteral("stale name");
        comic.path = QStringLiteral("/stale/path.cbz");
        comic.info.currentPage = 99;
        // A leftover entry that belongs to no expected list: the comparison below fails if the
        // client appends to the list instead of replacing it.
        QList<ComicDB> got { record(424242, QStringLiteral("/former/content.cbz")) };
        // As the viewer's start-up sends a folder: with an id the library ignores.
        const Zimbrel::OpenComicSource source { Zimbrel::OpenComicSource::Kind(kind), fromList ? m_listId : 33 };

        ZimbrelLocalClient client;
        QSignalSpy finished(&client, &ZimbrelLocalClient::finished);
        QVERIFY(client.requestComicInfo(m_libraryId, comic, got, source));
        QCOMPARE(comic.id, m_ids.value(path));
        QCOMPARE(comic.path, path);
        QCOMPARE(comic.name, path.section(QLatin1Char('/'), -1));
        // Matches the five pages initTestCase() puts in each archive.
        QCOMPARE(comic.info.numPages.toInt(), 5);
        QVERIFY(comic.info.currentPage != 99);
        QList<qulonglong> expected;
        for (const QString &sibling : siblings)
            expected << m_ids.value(sibling);
        QCOMPARE(ids(got), expected);
        QCOMPARE(finished.count(), 0);
    }

    // What the viewer reports lands in the library database; with a next comic, that one is
    // marked as being read.
    void sendUpdate_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QList<int>>("bookmarks");
        QTest::addColumn<QString>("next");
        QTest::addRow("half read, bookmarked") << "/Series/Issue 1.cbz" << 3 << false << QList<int>{ 1, 2, -1 } << "";
        QTest::addRow("marked read") << "/Other/Annual.cbz" << 2 << true << QList<int>{ -1, -1, 4 } << "";
        QTest::addRow("read to the end, next") << "/Series/Issue 2.cbz" << 5 << true << QList<int>{ 0, -1, -1 }
                                               << "/Series/Issue 10.cbz";
    }
    void sendUpdate()
    {
        QFETCH(QString, path);
        QFETCH(int, page);
        QFETCH(bool, read);
        QFETCH(QList<int>, bookmarks);
        QFETCH(QString, next);
        QVERIFY(startLibrary());

        ZimbrelLocalClient client;
        QSignalSpy finished(&client, &ZimbrelLocalClient::finished);
        ComicDB comic;
        comic.id = m_ids.value(path);
        QList<ComicDB> siblings;
        // Fetches the record first, so that the update carries the library's own values in the
        // fields not changed below.
        QVERIFY(client.requestComicInfo(m_libraryId, comic, siblings, {}));
        comic.info.currentPage = page;
        comic.info.read = read;
        comic.info.hasBeenOpened = true;
        comic.info.bookmark1 = bookmarks.at(0);
        comic.info.bookmark2 = bookmarks.at(1);
        comic.info.bookmark3 = bookmarks.at(2);
        // Taken once and used both in the record and in the expected text, so the time can be
        // compared exactly.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        comic.info.lastTimeOpened = now;
        if (next.isEmpty())
            QVERIFY(client.sendComicInfo(m_libraryId, comic));
        else
            QVERIFY(client.sendComicInfo(m_libraryId, comic, m_ids.value(next)));
        QCOMPARE(finished.count(), 1);

        // Joins the columns into one text for a single comparison. In SQL a NULL in any of them
        // makes the whole result NULL, which cannot match.
        const QString state = QStringLiteral("SELECT ci.currentPage || ',' || ci.read || ',' || ci.hasBeenOpened || ',' || "
                                             "ci.bookmark1 || ',' || ci.bookmark2 || ',' || ci.bookmark3 || ',' || "
                                             "ci.lastTimeOpened FROM comic c JOIN comic_info ci ON ci.id = c.comicInfoId "
                                             "WHERE c.id = %1");
        // For the half-read row this gives "3,0,1,1,2,-1," and the time: page 3, not read, opened,
        // then the three bookmarks.
        const QString expected = QStringLiteral("%1,%2,1,%3,%4,%5,%6")
                                         .arg(page)
                                         .arg(read ? 1 : 0)
                                         .arg(bookmarks.at(0))
                                         .arg(bookmarks.at(1))
                                         .arg(bookmarks.at(2))
                                         .arg(now);
        QString last;
        QVERIFY2(waitForSql(state.arg(comic.id), expected, &last), qPrintable(last));
        // No row reports Issue 10 as the current comic, so its opened flag is checked as an effect
        // of the next id alone.
        if (!next.isEmpty()) {
            const QString opened = QStringLiteral("SELECT ci.hasBeenOpened FROM comic c JOIN comic_info ci "
                                                  "ON ci.id = c.comicInfoId WHERE c.id = %1")
                                           .arg(m_ids.value(next));
            QVERIFY2(waitForSql(opened, QStringLiteral("1"), &last), qPrintable(last));
        }
    }

    // Fake library from here on: the real one leaves the endpoint.
    void requestMessageLayout()
    {
        stopLibrary();
        FakeLibrary fake;
        // The reply must carry the id that is asked for, 12, or the client refuses it, as the
        // "another comic" row below shows.
        const ComicDB wanted = record(12, QStringLiteral("/a/b.cbz"));
        fake.reply = replyFor(wanted, { wanted });
        QVERIFY(fake.startListening());
        ZimbrelLocalClient client;
        ComicDB comic;
        comic.id = 12;
        comic.name = QStringLiteral("asked");
        QList<ComicDB> siblings;
        QVERIFY(client.requestComicInfo(77, comic, siblings, { Zimbrel::OpenComicSource::ReadingList, 5 }));
        // The thread must have ended before `received` is read here.
        QVERIFY(fake.wait(10000));

        QDataStream in(fake.received);
        Zimbrel::prepareLinkStream(in);
        qint32 length = 0;
        quint8 type = 9, kind = 9;
        quint64 libraryId = 0, sourceId = 0;
        ComicDB sent;
        in >> length >> type >> libraryId >> kind >> sourceId >> sent;
        QCOMPARE(in.status(), QDataStream::Ok);
        // Together with the Ok status this fixes the layout exactly: no field is missing and
        // nothing follows the record.
        QVERIFY(in.atEnd());
        QCOMPARE(length, qint32(fake.received.size() - 4));
        QCOMPARE(type, quint8(0));
        QCOMPARE(libraryId, quint64(77));
        // ReadingList travels as 1 in a single byte, so changing the enum's values would change
        // the messages.
        QCOMPARE(kind, quint8(1));
        QCOMPARE(sourceId, quint64(5));
        QCOMPARE(sent.id, qulonglong(12));
        QCOMPARE(sent.name, QStringLiteral("asked"));
        QCOMPARE(comic.path, QStringLiteral("/a/b.cbz"));
    }

    void sendMessageLayout_data()
    {
        QTest::addColumn<bool>("withNext");
        QTest::addRow("plain") << false;
        QTest::addRow("with next comic") << true;
    }
    void sendMessageLayout()
    {
        QFETCH(bool, withNext);
        FakeLibrary fake;
        QVERIFY(fake.startListening());
        ZimbrelLocalClient client;
        QSignalSpy finished(&client, &ZimbrelLocalClient::finished);
        ComicDB comic = record(12, QStringLiteral("/a/b.cbz"));
        comic.info.currentPage = 8;
        // The reply is left empty: a send succeeds without one, and the fake just closes the
        // connection after reading the message.
        QVERIFY(withNext ? client.sendComicInfo(3, comic, 13) : client.sendComicInfo(3, comic));
        QCOMPARE(finished.count(), 1);
        QVERIFY(fake.wait(10000));

        QDataStream in(fake.received);
        Zimbrel::prepareLinkStream(in);
        qint32 length = 0;
        quint8 type = 9;
        quint64 libraryId = 0;
        ComicDB sent;
        in >> length >> type >> libraryId >> sent;
        QCOMPARE(length, qint32(fake.received.size() - 4));
        QCOMPARE(type, quint8(1));
        QCOMPARE(libraryId, quint64(3));
        QCOMPARE(sent.id, qulonglong(12));
        QCOMPARE(sent.info.currentPage, 8);
        // Both forms have type 1. The next comic's id simply follows the record, and the plain
        // message ends where that id would begin.
        if (withNext) {
            quint64 next = 0;
            in >> next;
            QCOMPARE(next, quint64(13));
        }
        QCOMPARE(in.status(), QDataStream::Ok);
        QVERIFY(in.atEnd());
    }

    // Replies a sound library never sends are refused, leave the caller's records as they were
    // and allocate nothing large; replies in quick pieces complete.
    void untrustedReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("pieceBytes");
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<bool>("accepted");
        const ComicDB wanted = record(12, QStringLiteral("/Series/Issue 1.cbz"));
        const QByteArray sound = replyFor(wanted, { wanted, record(13, QStringLiteral("/Series/Issue 2.cbz")) });
        // Puts any length before a body, right or wrong, so that the length check can be tried
        // apart from the decoding.
        auto withLength = [](qint32 length, const QByteArray &rest) {
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            Zimbrel::prepareLinkStream(out);
            out << length;
            return bytes + rest;
        };
        // The ids stay the expected 12 and 13, so a refusal can come only from one of the two
        // paths.
        auto withPath = [&](const QString &path, const QString &siblingPath) {
            return replyFor(record(12, path), { wanted, record(13, siblingPath) });
        };
        const QString good = QStringLiteral("/Series/Issue 2.cbz");

        QTest::addRow("sound") << sound << 0 << 0 << true;
        QTest::addRow("sound, in pieces") << sound << 97 << 20 << true;
        // This is 2147483647, the largest value the signed length can hold. Reserving that much
        // before the bytes arrive would break the address space cap.
        QTest::addRow("largest length") << withLength(0x7fffffff, sound.mid(4)) << 0 << 0 << false;
        QTest::addRow("just over the bound") << withLength(ZimbrelLocalClient::maxReplySize + 1, sound.mid(4)) << 0 << 0
                                             << false;
        QTest::addRow("negative length") << withLength(-8, sound.mid(4)) << 0 << 0 << false;
        QTest::addRow("length cut short") << sound.left(2) << 0 << 0 << false;
        // The length promises ten bytes more than are sent before the connection closes.
        QTest::addRow("body shorter than announced") << sound.left(sound.size() - 10) << 0 << 0 << false;
        // Length and body agree on 40 bytes, so the framing is right and the refusal has to come
        // from decoding the record.
        QTest::addRow("record cut short") << withLength(40, sound.mid(4, 40)) << 0 << 0 << false;
        // The framing is right here too, but the list claims 2147483632 entries and has none.
        // Reserving space by that count would hit the cap.
        QTest::addRow("sibling count without siblings")
                << Zimbrel::linkMessage([&](QDataStream &out) { out << wanted << quint32(0x7ffffff0); }) << 0 << 0 << false;
        QTest::addRow("another comic") << replyFor(record(13, good), { wanted }) << 0 << 0 << false;
        QTest::addRow("empty record") << replyFor(ComicDB(), {}) << 0 << 0 << false;
        QTest::addRow("path above the root") << withPath(QStringLiteral("/../../etc/passwd"), good) << 0 << 0 << false;
        // Goes into Series, back to the root and then one step above it, so looking only at the
        // start of the path would not catch it.
        QTest::addRow("path leaving midway") << withPath(QStringLiteral("/Series/../../x.cbz"), good) << 0 << 0 << false;
        QTest::addRow("backslash parent") << withPath(QStringLiteral("/Series\\..\\..\\x.cbz"), good) << 0 << 0 << false;
        QTest::addRow("network path") << withPath(QStringLiteral("//server/share/x.cbz"), good) << 0 << 0 << false;
        QTest::addRow("drive path") << withPath(QStringLiteral("C:/comics/x.cbz"), good) << 0 << 0 << false;
        QTest::addRow("no leading slash") << withPath(QStringLiteral("x.cbz"), good) << 0 << 0 << false;
        QTest::addRow("empty path") << withPath(QString(), good) << 0 << 0 << false;
        // One bad sibling refuses the whole reply, even though the comic itself has a good path.
        QTest::addRow("sibling above the root") << withPath(good, QStringLiteral("/../y.cbz")) << 0 << 0 << false;
        // Only a section that is exactly two dots means the parent; dots that are part of a file
        // name must pass.
        QTest::addRow("dots inside a name") << withPath(QStringLiteral("/Series/..Issue...cbz"), good) << 0 << 0 << true;
    }
    void untrustedReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(int, pieceBytes);
        QFETCH(int, pauseMs);
        QFETCH(bool, accepted);
        FakeLibrary fake;
        fake.reply = reply;
        fake.pieceBytes = pieceBytes;
        fake.pauseMs = pauseMs;
        QVERIFY(fake.startListening());

        ZimbrelLocalClient client;
        ComicDB comic;
        comic.id = 12;
        comic.name = QStringLiteral("kept");
        QList<ComicDB> siblings { record(99, QStringLiteral("/kept.cbz")) };
        bool result = false;
        {
            // The inner scope lifts the cap right after the request, so the checks below run under
            // the normal limits. The fake is already listening, so its thread counts as memory in
            // use.
            AddressSpaceCap cap(rlim_t(96) * 1024 * 1024);
            QVERIFY(cap.active());
            result = client.requestComicInfo(1, comic, siblings, {});
        }
        QCOMPARE(result, accepted);
        if (accepted) {
            QCOMPARE(comic.id, qulonglong(12));
            // Each accepted reply carries two siblings, so a size of 2 also shows that the earlier
            // entry 99 was replaced.
            QCOMPARE(siblings.size(), 2);
        } else {
            QCOMPARE(comic.name, QStringLiteral("kept"));
            QCOMPARE(ids(siblings), QList<qulonglong>{ 99 });
        }
        QVERIFY(fake.wait(10000));
    }

    // A library that takes the request and never answers: the client gives up on its own.
    void silentLibrary()
    {
        FakeLibrary fake;
        fake.silent = true;
        QVERIFY(fake.startListening());
        ZimbrelLocalClient client;
        ComicDB comic;
        comic.id = 12;
        QList<ComicDB> siblings;
        QVERIFY(!client.requestComicInfo(1, comic, siblings, {}));
        // Leaves room for the ten seconds the fake itself may spend waiting for the client to
        // disconnect.
        QVERIFY(fake.wait(15000));
    }
};

int main(int argc, char *argv[])
{
    // Event handling, which QTest::qWait() uses, needs an application object; no window is shown,
    // so the core one is enough.
    QCoreApplication app(argc, argv);
    tst_ZimbrelLocalClient test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_zimbrellocalclient.moc"
