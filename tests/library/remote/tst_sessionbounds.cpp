// What reader sessions may hold: idle sessions expire, their number is capped (least recently used
// first, those without documents first), the open documents of all sessions are bounded by their
// bytes, and a document takes about the bytes of its pages, no decoded pictures.
#include "apipolling.h"
#include "apitestclient.h"
#include "apitestlibrary.h"
#include "comic/bookmarks.h"
#include "comic/comic.h"
#include "libraryfixtures.h"
#include "zimbrelhttpserver.h"
#include "zimbrelhttpsession.h"
#include "zimbrelhttpsessionstore.h"

#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QTest>

#include <numeric>

using namespace ApiTestClient;

class TestSessionBounds : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void idleSessionsExpireWithTheirDocuments();
    void sessionCountIsCappedSparingSessionsWithDocuments();
    void openDocumentsAreBoundedByTheirBytes();
    void documentsDecodeNoPicturesAndCountTheirPages();
    void documentBudgetComesFromTheServerSettings();

private:
    QByteArray comicPath(const QString &relative, const QByteArray &rest = QByteArray()) const
    {
        return m_library.libraryPrefix() + "/comic/" + QByteArray::number(m_library.comicId(relative)) + rest;
    }
    int openStatus(const QByteArray &session, const QString &comic = QStringLiteral("/Big/big.cbz"))
    {
        return get(m_library.port(), comicPath(comic), session).status;
    }
    int pageStatus(const QByteArray &session, const QString &comic = QStringLiteral("/Big/big.cbz"))
    {
        return pollPage(m_library.port(), comicPath(comic, "/page/0"), session).reply.status;
    }
    void greet(const QByteArray &session) { QCOMPARE(get(m_library.port(), "/v2/version", session).status, 200); }

    ApiTestLibrary m_library;
};

void TestSessionBounds::initTestCase()
{
    QString error;
    QVERIFY2(m_library.build(&error), qPrintable(error));
    QVERIFY2(m_library.startServer(&error), qPrintable(error));
}

void TestSessionBounds::cleanup()
{
    if (!sessionStore)
        return;
    sessionStore->setIdleTimeout(ZimbrelHttpSessionStore::kDefaultIdleTimeout);
    sessionStore->setMaxSessions(ZimbrelHttpSessionStore::kDefaultMaxSessions);
    sessionStore->setMaxDocumentBytes(ZimbrelHttpSessionStore::kDefaultMaxDocumentBytes);
    sessionStore->setMaxSessionsWithDocuments(ZimbrelHttpSessionStore::kDefaultMaxSessionsWithDocuments);
}

void TestSessionBounds::idleSessionsExpireWithTheirDocuments()
{
    QVERIFY(sessionStore);
    // The short timeout holds only while the reader stays away: on a busy machine the page
    // request may come later than it after the opening.
    QCOMPARE(openStatus("idle-reader"), 200);
    QCOMPARE(pageStatus("idle-reader"), 200);
    QPointer<Comic> document = sessionStore->getSession("idle-reader")->getCurrentComic().get();
    QVERIFY(document);
    sessionStore->setIdleTimeout(std::chrono::milliseconds(400));

    // A reader that keeps asking keeps its session; one that stays away loses it.
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(200);
        greet("busy-reader");
    }
    QVERIFY(sessionStore->getSession("busy-reader"));
    QVERIFY(!sessionStore->getSession("idle-reader"));
    QTRY_VERIFY(document.isNull());
    sessionStore->setIdleTimeout(ZimbrelHttpSessionStore::kDefaultIdleTimeout);

    // Its next request starts afresh: the comic must be opened again.
    QCOMPARE(get(m_library.port(), comicPath(QStringLiteral("/Big/big.cbz"), "/page/0"), "idle-reader").status, 404);
    QCOMPARE(openStatus("idle-reader"), 200);
    QCOMPARE(pageStatus("idle-reader"), 200);
}

void TestSessionBounds::sessionCountIsCappedSparingSessionsWithDocuments()
{
    QVERIFY(sessionStore);
    // Whatever earlier tests left goes, documents or not; the one asking stays.
    sessionStore->setMaxSessions(1);
    greet("cap-start");
    QCOMPARE(sessionStore->count(), 1);
    QVERIFY(sessionStore->getSession("cap-start"));

    sessionStore->setMaxSessions(4);
    QCOMPARE(openStatus("cap-reader"), 200);
    for (const char *name : { "cap-a", "cap-b", "cap-c", "cap-d", "cap-e" })
        greet(name);
    QCOMPARE(sessionStore->count(), 4);
    greet("cap-c"); // now cap-d is the least recently used one without documents
    greet("cap-f");
    QCOMPARE(sessionStore->count(), 4);

    const QList<QByteArray> kept{ "cap-reader", "cap-c", "cap-e", "cap-f" };
    const QList<QByteArray> gone{ "cap-a", "cap-b", "cap-d" };
    for (const QByteArray &name : gone)
        QVERIFY2(!sessionStore->getSession(name), name.constData());
    for (const QByteArray &name : kept)
        QVERIFY2(sessionStore->getSession(name), name.constData());
    QCOMPARE(pageStatus("cap-reader"), 200);

    // With every session holding documents, the least recently used one goes all the same.
    sessionStore->setMaxSessions(2);
    QCOMPARE(openStatus("cap-c"), 200);
    greet("cap-reader");
    QCOMPARE(openStatus("cap-g"), 200);
    QCOMPARE(sessionStore->count(), 2);
    QVERIFY(!sessionStore->getSession("cap-c"));
    QCOMPARE(pageStatus("cap-reader"), 200);
    QCOMPARE(pageStatus("cap-g"), 200);
}

void TestSessionBounds::openDocumentsAreBoundedByTheirBytes()
{
    QVERIFY(sessionStore);
    const QString comic = QStringLiteral("/Big/big.cbz");
    const qint64 size = QFileInfo(m_library.archivePath(comic)).size();
    QVERIFY(size > 100000);
    // Room for two copies of the comic, not three.
    sessionStore->setMaxDocumentBytes(size * 5 / 2);
    const QList<QByteArray> readers{ "bytes-0", "bytes-1", "bytes-2", "bytes-3" };
    for (const QByteArray &reader : readers) {
        QCOMPARE(openStatus(reader, comic), 200);
        QVERIFY(sessionStore->documentBytes() <= sessionStore->maxDocumentBytes());
    }
    // Counted from the open on, before the pages have arrived: the two oldest lost theirs.
    QCOMPARE(get(m_library.port(), comicPath(comic, "/page/0"), "bytes-0").status, 404);
    QCOMPARE(get(m_library.port(), comicPath(comic, "/page/0"), "bytes-1").status, 404);
    QCOMPARE(pageStatus("bytes-2", comic), 200);
    QCOMPARE(pageStatus("bytes-3", comic), 200);

    // Reading marks a session as used: bytes-2 is now the newer of the two.
    QCOMPARE(pageStatus("bytes-2", comic), 200);
    QCOMPARE(openStatus("bytes-0", comic), 200);
    QCOMPARE(get(m_library.port(), comicPath(comic, "/page/0"), "bytes-3").status, 404);
    QCOMPARE(pageStatus("bytes-2", comic), 200);

    // A comic larger than the whole budget still opens for the reader who asked; it is the
    // only one then.
    sessionStore->setMaxDocumentBytes(1);
    QCOMPARE(openStatus("bytes-big", comic), 200);
    QCOMPARE(pageStatus("bytes-big", comic), 200);
    for (const QByteArray &reader : readers)
        QVERIFY2(!sessionStore->getSession(reader)->holdsDocuments(), reader.constData());
}

void TestSessionBounds::documentsDecodeNoPicturesAndCountTheirPages()
{
    // The first page is the one the bookmarks remember as last read, so a viewer document
    // would decode it for its picture.
    const QString comic = QStringLiteral("/Png/pictures.cbz");
    QString error;
    const QList<QByteArray> pages = ApiTestLibrary::pagesInReadingOrder(m_library.archivePath(comic), &error);
    QVERIFY2(!pages.isEmpty(), qPrintable(error));
    const qint64 pageBytes = std::accumulate(pages.cbegin(), pages.cend(), qint64(0),
                                             [](qint64 sum, const QByteArray &page) { return sum + page.size(); });

    QCOMPARE(openStatus("pictures", comic), 200);
    for (int page = 0; page < pages.size(); ++page) {
        const QByteArray target = comicPath(comic, "/page/" + QByteArray::number(page));
        QCOMPARE(pollPage(m_library.port(), target, "pictures").reply.body, pages.at(page));
    }
    const auto session = sessionStore->getSession("pictures");
    QVERIFY(session);
    const ZimbrelHttpSession::ComicPtr document = session->getCurrentComic();
    QVERIFY(document);
    QTRY_COMPARE(document->storedBytes(), pageBytes);
    QVERIFY(document->bookmarks()->getLastPageImage().isNull());
    for (int page : document->bookmarks()->getBookmarkPages())
        QVERIFY(document->bookmarks()->getBookmarkImage(page).isNull());
    // The budget counts the larger of the file and the pages.
    QCOMPARE(session->documentBytes(), std::max(pageBytes, QFileInfo(m_library.archivePath(comic)).size()));
}

void TestSessionBounds::documentBudgetComesFromTheServerSettings()
{
    const auto restart = [this] {
        m_library.stopServer();
        QString error;
        QVERIFY2(m_library.startServer(&error), qPrintable(error));
    };
    {
        QSettings settings(ZimbrelHttpServer::settingsFilePath(), QSettings::IniFormat);
        QCOMPARE(settings.value("listener/maxOpenDocumentBytes").toString(), QStringLiteral("1073741824"));
        settings.setValue("listener/maxOpenDocumentBytes", QStringLiteral("5000000"));
    }
    restart();
    QCOMPARE(sessionStore->maxDocumentBytes(), qint64(5000000));
    {
        QSettings settings(ZimbrelHttpServer::settingsFilePath(), QSettings::IniFormat);
        settings.setValue("listener/maxOpenDocumentBytes", QStringLiteral("not a number"));
    }
    restart();
    QCOMPARE(sessionStore->maxDocumentBytes(), ZimbrelHttpSessionStore::kDefaultMaxDocumentBytes);
}

ZIMBREL_LIBRARY_TEST_MAIN(TestSessionBounds)
#include "tst_sessionbounds.moc"
