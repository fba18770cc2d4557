#include "comicopening.h"

#include "apirequest.h"
#include "comic/comic.h"
#include "comicdb.h"
#include "dbhelper.h"
#include "httprequest.h"
#include "httpresponse.h"
#include "opendocumentbudget.h"
#include "qslog.h"
#include "zimbrelhttpserver.h"
#include "zimbrelhttpsession.h"
#include "zimbrelhttpsessionstore.h"
#include "zimbrellibraries.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutex>
#include <QThread>

#include <atomic>
#include <memory>

namespace ComicOpening {

namespace {

QMutex hooksMutex;
DocumentHooks documentHooks;

DocumentHooks currentHooks()
{
    QMutexLocker locker(&hooksMutex);
    return documentHooks;
}

void startExtraction(Comic *document, const std::function<void(Comic *)> &release);

// A document made and loaded, and how to start its extraction on a thread of its own, which
// ends when the document has delivered every page, failed or been released by its session, and
// deletes itself then. A document never started is deleted on the thread that made it.
//
// Two owners release a started document: its session (through the returned pointer, from any
// handler thread at any time) and its thread, once that thread has finished; the last one
// schedules the deletion.
struct PreparedDocument {
    ZimbrelHttpSession::ComicPtr document;
    // Call once, on the thread that prepared the document, while holding `document`.
    std::function<void()> start;
};

PreparedDocument prepareDocument(const QString &filePath)
{
    Comic *document = createComicForPath(filePath);
    if (!document)
        return {};
    // The server passes the pages on as they are: no picture of any page is ever needed, and
    // a document its reader let go of should free its thread and memory soon.
    document->setPagesOnly(true);
    (void)document->load(filePath, -1);

    auto owners = std::make_shared<std::atomic<int>>(1);
    const auto release = [owners](Comic *comic) {
        if (owners->fetch_sub(1) == 1)
            comic->deleteLater();
    };
    // The session's last reference stops the extraction and gives up its ownership.
    ZimbrelHttpSession::ComicPtr shared(document, [release](Comic *comic) {
        comic->invalidate();
        release(comic);
    });
    return { shared, [document, owners, release] {
        ++*owners;
        startExtraction(document, release);
    } };
}

// The extraction runs as the first event of the thread's event loop, never from its `started`
// signal: a thread keeps a list of the objects moved to it before it ran and walks that list when
// its event loop begins, so a document must not move on or be deleted before then. process()
// moves the document back to the application thread when it ends, and the thread's release
// follows only after the event loop has returned.
void startExtraction(Comic *document, const std::function<void(Comic *)> &release)
{
    auto thread = new QThread();
    document->moveToThread(thread);
    QObject::connect(document, qOverload<>(&Comic::errorOpening), thread, &QThread::quit, Qt::DirectConnection);
    QObject::connect(document, qOverload<const QString &>(&Comic::errorOpening), thread, &QThread::quit, Qt::DirectConnection);
    QObject::connect(document, &Comic::imagesLoaded, thread, &QThread::quit, Qt::DirectConnection);
    const DocumentHooks hooks = currentHooks();
    if (hooks.started)
        QObject::connect(thread, &QThread::started, document, [document, hook = hooks.started] { hook(document); },
                         Qt::DirectConnection);
    if (hooks.pageCountKnown)
        QObject::connect(document, &Comic::numPages, document, [document, hook = hooks.pageCountKnown] { hook(document); },
                         Qt::DirectConnection);
    // Queued before the thread starts, so it is the first event its loop delivers. A document
    // its session released stops early and reports nothing, so the loop is also ended here.
    QMetaObject::invokeMethod(
            document,
            [document] {
                document->process();
                QThread::currentThread()->quit();
            },
            Qt::QueuedConnection);
    // Runs on the ending thread after its event loop: the document is no longer in use there.
    QObject::connect(
            thread, &QThread::finished, thread,
            [document, release] {
                // A loop that ended before the extraction ran leaves the document here.
                if (document->thread() == QThread::currentThread())
                    document->moveToThread(QCoreApplication::instance() ? QCoreApplication::instance()->thread() : nullptr);
                release(document);
            },
            Qt::DirectConnection);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The thread object itself lives on the main thread, whose event loop outlives any
    // connection thread, so its deferred deletion always runs.
    if (QCoreApplication::instance())
        thread->moveToThread(QCoreApplication::instance()->thread());
    thread->start(QThread::InheritPriority); // the priority of the calling thread
}

} // namespace

void setDocumentHooks(const DocumentHooks &hooks)
{
    QMutexLocker locker(&hooksMutex);
    documentHooks = hooks;
}

void openComic(quentra::HttpRequest &request, quentra::HttpResponse &response, int libraryId,
               qulonglong comicId, Slot slot, const std::function<QList<ComicDB>(int libraryId, const ComicDB &comic)> &siblings)
{
    ZimbrelHttpSessionStore *store = sessionStore;
    const std::shared_ptr<ZimbrelHttpSession> session = store ? store->getSession(ApiRequest::requestId(request)) : nullptr;
    if (!session) {
        ApiRequest::writeStatusText(response, 404, "not found");
        return;
    }

    const QString libraryName = DBHelper::getLibraryName(libraryId);
    const ZimbrelLibraries libraries;
    const ComicDB comic = DBHelper::getComic(libraryId, comicId);
    if (!comic.info.existOnDb) {
        response.setStatus(404, "Not Found");
        response.write(QByteArray(), true);
        return;
    }

    // The stored path is relative to the library root and comes from the database, not the URL.
    const QString filePath = libraries.getPath(libraryId) + comic.path;
    // The file's size stands for the pages' bytes until they have arrived, so that the server's
    // budget for open documents counts a comic from the moment it is opened.
    const QFileInfo file(filePath);
    if (!file.exists()) {
        ApiRequest::writeStatusText(response, 404, "not found");
        return;
    }
    const qint64 expectedBytes = file.isFile() ? file.size() : 0;

    PreparedDocument prepared = prepareDocument(filePath);
    if (!prepared.document) {
        ApiRequest::writeStatusText(response, 404, "not found");
        return;
    }
    // The new document takes the slot at once, still without pages, so that the reader's page
    // requests meanwhile are answered "opening file"; the one it replaces leaves, and the budget
    // waits for it like for any other document on its way out.
    const ZimbrelHttpSession::ComicPtr document = prepared.document;
    if (slot == Slot::Remote) {
        QLOG_TRACE() << "remote comic requested";
        session->setCurrentRemoteComic(comicId, document, expectedBytes);
    } else {
        QLOG_TRACE() << "comic requested";
        session->setCurrentComic(comicId, document, expectedBytes);
    }
    prepared.document.reset();

    const std::shared_ptr<DocumentLease> lease = store->admitDocument(session, expectedBytes);
    if (!lease) {
        if (slot == Slot::Remote)
            session->dropCurrentRemoteComic(document);
        else
            session->dropCurrentComic(document);
        // Every open document is being read or is still in its run: ask again soon.
        response.setHeader("Retry-After", "2");
        ApiRequest::writeStatusText(response, 503, "too many open comics");
        return;
    }
    store->attachDocument(lease, document.get());
    session->setLease(document, lease);
    prepared.start();

    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    response.write(QStringLiteral("library:%1\r\n").arg(libraryName).toUtf8());
    response.write(QStringLiteral("libraryId:%1\r\n").arg(libraryId).toUtf8());
    if (slot == Slot::Remote && siblings) {
        const QList<ComicDB> list = siblings(libraryId, comic);
        qsizetype index = -1;
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (list.at(i).id == comic.id) {
                index = i;
                break;
            }
        }
        if (index > 0) {
            const ComicDB &previous = list.at(index - 1);
            response.write(QStringLiteral("previousComic:%1\r\n").arg(previous.id).toUtf8());
            response.write(QStringLiteral("previousComicHash:%1\r\n").arg(previous.info.hash).toUtf8());
        }
        if (index >= 0 && index + 1 < list.size()) {
            const ComicDB &next = list.at(index + 1);
            response.write(QStringLiteral("nextComic:%1\r\n").arg(next.id).toUtf8());
            response.write(QStringLiteral("nextComicHash:%1\r\n").arg(next.info.hash).toUtf8());
        }
    }
    response.write(comic.toKeyValueText().toUtf8(), true);
}

} // namespace ComicOpening
