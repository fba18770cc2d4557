#include "comicopening.h"

#include "apirequest.h"
#include "comic/comic.h"
#include "comicdb.h"
#include "dbhelper.h"
#include "httprequest.h"
#include "httpresponse.h"
#include "qslog.h"
#include "zimbrelhttpserver.h"
#include "zimbrelhttpsession.h"
#include "zimbrelhttpsessionstore.h"
#include "zimbrellibraries.h"

#include <QCoreApplication>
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

// Starts the document's extraction on a thread of its own, which ends when the document has
// delivered every page or failed, and deletes itself then.
ZimbrelHttpSession::ComicPtr startDocument(const QString &filePath)
{
    Comic *document = createComicForPath(filePath);
    if (!document)
        return {};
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
    // Two owners release the document: its session slot, from any handler thread at any time,
    // and the worker once process() has returned. process() moves the document back to the main
    // thread and still emits on it afterwards, so a deletion posted by the session before that
    // must not be able to run there first; the last owner schedules it.
    auto owners = std::make_shared<std::atomic<int>>(2);
    const auto release = [owners](Comic *comic) {
        if (owners->fetch_sub(1) == 1)
            comic->deleteLater();
    };
    // process() runs the whole extraction. A document that its session released stops early and
    // reports nothing, so the thread also ends when process() returns, not only on the signals.
    QObject::connect(
            thread, &QThread::started, thread,
            [document, release] {
                document->process();
                release(document);
                QThread::currentThread()->quit();
            },
            Qt::DirectConnection);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // The thread object itself lives on the main thread, whose event loop outlives any
    // connection thread, so its deferred deletion always runs.
    if (QCoreApplication::instance())
        thread->moveToThread(QCoreApplication::instance()->thread());
    // Shared from here on: the session's last reference stops the extraction and gives up its
    // ownership.
    ZimbrelHttpSession::ComicPtr shared(document, [release](Comic *comic) {
        comic->invalidate();
        release(comic);
    });
    (void)document->load(filePath, -1);
    thread->start(QThread::InheritPriority); // the priority of the calling thread
    return shared;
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
    ZimbrelHttpSession *session = store ? store->getSession(ApiRequest::requestId(request)) : nullptr;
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
    ZimbrelHttpSession::ComicPtr document = startDocument(filePath);
    if (!document) {
        ApiRequest::writeStatusText(response, 404, "not found");
        return;
    }

    if (slot == Slot::Remote) {
        QLOG_TRACE() << "remote comic requested";
        session->setCurrentRemoteComic(comicId, std::move(document));
    } else {
        QLOG_TRACE() << "comic requested";
        session->setCurrentComic(comicId, std::move(document));
    }
    store->enforceDocumentLimit(session);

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
