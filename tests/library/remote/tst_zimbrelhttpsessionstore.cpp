// Reader sessions: slots locked per session, documents kept alive while a handler reads them, and
// the documents of the least recently used sessions freed when too many sessions hold some.
#include "apipolling.h"
#include "apitestclient.h"
#include "apitestlibrary.h"
#include "comic/comic.h"
#include "libraryfixtures.h"
#include "zimbrelhttpserver.h"
#include "zimbrelhttpsession.h"
#include "zimbrelhttpsessionstore.h"

#include <QPointer>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace ApiTestClient;

// Checks who keeps a comic document alive, first on session objects used directly and then through
// HTTP requests to a running server. All tests share the sample library and the server that
// initTestCase() starts. In the HTTP tests the x-request-id value names the session, and the
// global sessionStore gives access to the same sessions from inside the process. Each HTTP test
// uses session names of its own, since sessions stay in the store from one test to the next.
class TestZimbrelHttpSessionStore : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void documentLivesUntilItsLastUser();
    void replacedSlotKeepsTheNewDocument();
    void leastRecentlyUsedSessionsLoseTheirDocuments();
    void readersAndReopenersOfOneSessionAtOnce();

private:
    QByteArray comicPath(const QString &relative, const QByteArray &rest = QByteArray()) const
    {
        // For a comic with id 12 and the rest "/page/0" this gives the library prefix followed by
        // /comic/12/page/0. Without a rest it is the request that opens the comic.
        return m_library.libraryPrefix() + "/comic/" + QByteArray::number(m_library.comicId(relative)) + rest;
    }
    int pageStatus(const QByteArray &session)
    {
        return pollPage(m_library.port(), comicPath(m_comic, "/page/0"), session).reply.status;
    }

    ApiTestLibrary m_library;
    QString m_comic = QStringLiteral("/Series/issue 10.cbz");
};

void TestZimbrelHttpSessionStore::initTestCase()
{
    QString error;
    // The library must be built before the server starts on it. A failure here makes Qt Test skip
    // the other tests.
    QVERIFY2(m_library.build(&error), qPrintable(error));
    QVERIFY2(m_library.startServer(&error), qPrintable(error));
}

void TestZimbrelHttpSessionStore::documentLivesUntilItsLastUser()
{
    ZimbrelHttpSession session;
    // A QPointer becomes null when its object is destroyed and does not keep it alive, so it shows
    // the moment of deletion.
    QPointer<Comic> watched;
    {
        Comic *document = createComicForPath(m_library.archivePath(m_comic));
        QVERIFY(document);
        watched = document;
        session.setCurrentComic(7, ZimbrelHttpSession::adoptComic(document));
    }
    // The slot is a copy with its own reference to the document, as a handler holds one while it
    // reads. Replacing the session's comic below therefore takes away only the session's
    // reference.
    ZimbrelHttpSession::Slot reading = session.currentSlot();
    session.setCurrentComic(8, {});
    QCOMPARE(session.getCurrentComicId(), quint64(8));
    QCoreApplication::processEvents();
    QVERIFY(!watched.isNull()); // the reader still holds it
    QVERIFY(reading.comic->isInvalidated() == false);

    reading = {};
    // Polled with events running, because the deletion need not happen within the assignment
    // above.
    QTRY_VERIFY(watched.isNull());
}

void TestZimbrelHttpSessionStore::replacedSlotKeepsTheNewDocument()
{
    ZimbrelHttpSession session;
    // Both documents come from the same file and are stored under the same id 5, so only the
    // pointer can tell them apart.
    auto first = ZimbrelHttpSession::adoptComic(createComicForPath(m_library.archivePath(m_comic)));
    auto second = ZimbrelHttpSession::adoptComic(createComicForPath(m_library.archivePath(m_comic)));
    session.setCurrentRemoteComic(5, first);
    session.setCurrentRemoteComic(5, second);
    // A handler that read the first document drops only that one, not its replacement.
    session.dropCurrentRemoteComic(first);
    QCOMPARE(session.getCurrentRemoteComic(), second);
    session.dropCurrentRemoteComic(second);
    QVERIFY(!session.getCurrentRemoteComic());
    // Dropping takes the document but leaves the id, so a session can name a comic and still hold
    // no documents.
    QCOMPARE(session.getCurrentRemoteComicId(), quint64(5));
    QVERIFY(!session.holdsDocuments());
}

void TestZimbrelHttpSessionStore::leastRecentlyUsedSessionsLoseTheirDocuments()
{
    QVERIFY(sessionStore);
    const int limit = sessionStore->maxSessionsWithDocuments();
    QCOMPARE(limit, 64);
    const auto name = [](int i) { return "lru-" + QByteArray::number(i); };
    // The bound is inclusive: 65 sessions, lru-0 to lru-64, one more than may hold documents.
    for (int i = 0; i <= limit; ++i) {
        const ApiReply reply = get(m_library.port(), comicPath(m_comic), name(i));
        QCOMPARE(reply.status, 200);
    }
    // Session 0 was used least recently when the 65th opened a comic.
    QCOMPARE(get(m_library.port(), comicPath(m_comic, "/page/0"), name(0)).status, 404);
    QCOMPARE(pageStatus(name(limit)), 200);
    // Reading a page counts as use. This moves session 1 behind session 2 in age; without it
    // session 1 would be the one to lose its document when session 0 opens its comic again.
    QCOMPARE(pageStatus(name(1)), 200);

    // Its reader opens the comic again, as after a restart; now session 2 is the oldest.
    QCOMPARE(get(m_library.port(), comicPath(m_comic), name(0)).status, 200);
    QCOMPARE(pageStatus(name(0)), 200);
    QCOMPARE(get(m_library.port(), comicPath(m_comic, "/page/0"), name(2)).status, 404);
    QCOMPARE(pageStatus(name(3)), 200);

    int holding = 0;
    for (int i = 0; i <= limit; ++i) {
        // Losing the documents does not end a session: the lookup gives an object for session 2
        // too. Of the 65 only that one holds nothing, which leaves 64.
        const auto session = sessionStore->getSession(name(i));
        QVERIFY(session);
        holding += session->holdsDocuments() ? 1 : 0;
    }
    QCOMPARE(holding, limit);
}

void TestZimbrelHttpSessionStore::readersAndReopenersOfOneSessionAtOnce()
{
    const QString comic = QStringLiteral("/Big/big.cbz");
    QString error;
    // Read straight from the archive, so the served bytes are compared with a source that does not
    // pass through the server.
    const QList<QByteArray> expected = ApiTestLibrary::pagesInReadingOrder(m_library.archivePath(comic), &error);
    QVERIFY2(!expected.isEmpty(), qPrintable(error));
    const QByteArray session = "shared-session";
    const quint16 port = m_library.port();
    const QByteArray open = comicPath(comic);
    const QByteArray remoteOpen = comicPath(comic, "/remote");
    // Both slots of the session, the current and the remote one, are filled before any reader
    // starts.
    QCOMPARE(get(port, open, session).status, 200);
    QCOMPARE(get(port, remoteOpen, session).status, 200);

    std::atomic_int wrong { 0 };
    std::atomic_int pages { 0 };
    std::atomic_bool stop { false };
    QList<QThread *> threads;
    for (int r = 0; r < 8; ++r) {
        // r is captured by value because it changes while the threads run. The rest is captured by
        // reference and outlives them, since they are joined before the function returns.
        threads.append(QThread::create([&, r] {
            ApiRequestData req;
            const int page = r % int(expected.size());
            // Even readers use the current slot and odd ones the remote slot. Reader 3, given at
            // least four pages, asks for page 3 with /remote.
            req.target = comicPath(comic, "/page/" + QByteArray::number(page) + ((r & 1) ? "/remote" : ""));
            req.headers.append({ "x-request-id", session });
            while (!stop) {
                const ApiReply reply = send(port, req);
                // A 200 must carry exactly the expected page. A 412 is accepted and the reader
                // simply asks again; any other status counts as wrong.
                if (reply.status == 200) {
                    ++pages;
                    if (reply.body != expected.at(page))
                        ++wrong;
                } else if (reply.status != 412) {
                    ++wrong;
                }
            }
        }));
    }
    threads.append(QThread::create([&] {
        ApiRequestData current;
        current.target = open;
        current.headers.append({ "x-request-id", session });
        ApiRequestData remote = current;
        remote.target = remoteOpen;
        // 60 reopenings, 30 for each slot in turn, while the readers go on. Only then are the
        // readers told to stop.
        for (int i = 0; i < 60; ++i) {
            if (send(port, (i & 1) ? remote : current).status != 200)
                ++wrong;
        }
        stop = true;
    }));
    QEventLoop loop;
    std::atomic_int finished { 0 };
    for (QThread *thread : std::as_const(threads)) {
        // The loop is the context object, so the slot runs in this thread and only once exec()
        // processes events. A thread that ends before exec() is therefore still counted, and
        // quit() cannot come too early.
        connect(thread, &QThread::finished, &loop, [&] {
            if (++finished == threads.size())
                loop.quit();
        });
        thread->start();
    }
    loop.exec();
    for (QThread *thread : std::as_const(threads)) {
        // finished is emitted while the thread is still winding down, and a QThread must not be
        // deleted before it has ended.
        thread->wait();
        delete thread;
    }
    QCOMPARE(wrong.load(), 0);
    // Without this, a run in which every reader got only 412 would pass.
    QVERIFY(pages.load() > 0);
    // Afterwards the slot still serves its comic.
    QCOMPARE(pollPage(port, comicPath(comic, "/page/1"), session).reply.body, expected.at(1));
}

ZIMBREL_LIBRARY_TEST_MAIN(TestZimbrelHttpSessionStore)
#include "tst_zimbrelhttpsessionstore.moc"
