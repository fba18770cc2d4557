#include "requestmapper.h"

#include "api/apirequest.h"
#include "api/comiccontrollerinreadinglistv2.h"
#include "api/comiccontrollerv2.h"
#include "api/comicdownloadinfocontrollerv2.h"
#include "api/comicfullinfocontrollerv2.h"
#include "api/covercontrollerv2.h"
#include "api/favoritescontrollerv2.h"
#include "api/foldercontentcontrollerv2.h"
#include "api/folderinfocontrollerv2.h"
#include "api/foldermetadatacontrollerv2.h"
#include "api/librariescontrollerv2.h"
#include "api/pagecontrollerv2.h"
#include "api/readingcomicscontrollerv2.h"
#include "api/readinglistcontentcontrollerv2.h"
#include "api/readinglistinfocontrollerv2.h"
#include "api/readinglistscontrollerv2.h"
#include "api/searchcontroller.h"
#include "api/synccontrollerv2.h"
#include "api/tagcontentcontrollerv2.h"
#include "api/taginfocontrollerv2.h"
#include "api/tagscontrollerv2.h"
#include "api/updatecomiccontrollerv2.h"
#include "api/updatelibrariescontrollerv2.h"
#include "api/versioncontroller.h"
#include "httprequest.h"
#include "httpresponse.h"
#include "qslog.h"
#include "staticfilecontroller.h"
#include "webui/webuicontroller.h"
#include "zimbrelhttpserver.h"
#include "zimbrelhttpsessionstore.h"
#include "zimbrellibraries.h"

#include <QFile>
#include <QMutex>
#include <QReadWriteLock>
#include <QRegularExpression>

#include <sys/stat.h>

namespace {

// Serialises the test-and-insert of new sessions.
QMutex sessionCreationMutex;

enum class Route {
    FolderInfo,
    Cover,
    ComicDownloadInfo,
    ComicInReadingList,
    Comic,
    ComicFullinfo,
    Page,
    UpdateComic,
    UpdateLibrary,
    FolderContent,
    Tags,
    TagContent,
    Favorites,
    Reading,
    ReadingLists,
    ReadingListContent,
    ReadingListInfo,
    TagInfo,
    Search,
    FolderMetadata,
};

struct RouteEntry {
    QRegularExpression pattern;
    Route route;
};

QRegularExpression whole(const char *pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QString::fromLatin1(pattern)));
}

// The routes behind the library check, in the order they are tried; compiled once per connection
// thread. A compiled pattern takes a lock of its own at every match, so one table shared by every
// thread would make the connections queue for it.
const QList<RouteEntry> &libraryRoutes()
{
    static thread_local const QList<RouteEntry> routes {
        { whole("/v2/library/.+/folder/[0-9]+/info/?"), Route::FolderInfo },
        { whole("/v2/library/.+/cover/.+"), Route::Cover },
        { whole("/v2/library/.+/comic/[0-9]+/info/?"), Route::ComicDownloadInfo },
        { whole("/v2/library/.+/reading_list/[0-9]+/comic/[0-9]+/remote/?"), Route::ComicInReadingList },
        { whole("/v2/library/.+/comic/[0-9]+/?"), Route::Comic },
        { whole("/v2/library/.+/comic/[0-9]+/remote/?"), Route::Comic },
        { whole("/v2/library/.+/comic/[0-9]+/fullinfo/?"), Route::ComicFullinfo },
        { whole("/v2/library/.+/comic/[0-9]+/page/[0-9]+/?"), Route::Page },
        { whole("/v2/library/.+/comic/[0-9]+/page/[0-9]+/remote/?"), Route::Page },
        { whole("/v2/library/.+/comic/[0-9]+/update/?"), Route::UpdateComic },
        { whole("/v2/library/[0-9]+/update/?"), Route::UpdateLibrary },
        { whole("/v2/library/[0-9]+/rescan-xml/?"), Route::UpdateLibrary },
        { whole("/v2/library/.+/folder/[0-9]+/content/?"), Route::FolderContent },
        { whole("/v2/library/.+/tags/?"), Route::Tags },
        { whole("/v2/library/.+/tag/[0-9]+/content/?"), Route::TagContent },
        { whole("/v2/library/.+/favs/?"), Route::Favorites },
        { whole("/v2/library/.+/reading/?"), Route::Reading },
        { whole("/v2/library/.+/reading_lists/?"), Route::ReadingLists },
        { whole("/v2/library/.+/reading_list/[0-9]+/content/?"), Route::ReadingListContent },
        { whole("/v2/library/.+/reading_list/[0-9]+/info/?"), Route::ReadingListInfo },
        { whole("/v2/library/.+/tag/[0-9]+/info/?"), Route::TagInfo },
        { whole("/v2/library/.+/search/?"), Route::Search },
        { whole("/v2/library/.+/folder/[0-9]+/metadata/?"), Route::FolderMetadata },
    };
    return routes;
}

// The ids of the registered libraries, read again whenever the settings file has changed. Every
// request checks its library, and reading the settings file each time made the connections queue
// for the settings' process-wide lock.
bool libraryIdRegistered(int id)
{
    struct Snapshot {
        bool valid = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified {};
        QList<int> ids;
    };
    static QReadWriteLock lock;
    static Snapshot snapshot;

    struct stat info {};
    const bool exists = ::stat(QFile::encodeName(ZimbrelLibraries::settingsFilePath()).constData(), &info) == 0;
    const auto current = [&](const Snapshot &s) {
        return s.valid && exists && s.device == info.st_dev && s.inode == info.st_ino && s.size == info.st_size
                && s.modified.tv_sec == info.st_mtim.tv_sec && s.modified.tv_nsec == info.st_mtim.tv_nsec;
    };
    {
        QReadLocker reader(&lock);
        if (current(snapshot))
            return snapshot.ids.contains(id);
    }
    Snapshot fresh;
    const ZimbrelLibraries libraries;
    for (const LibraryEntry &entry : libraries.getLibraries())
        fresh.ids.append(entry.id);
    const bool found = fresh.ids.contains(id);
    // The file is read after its stat: a change in between makes the next request read it again.
    if (exists) {
        fresh.valid = true;
        fresh.device = info.st_dev;
        fresh.inode = info.st_ino;
        fresh.size = info.st_size;
        fresh.modified = info.st_mtim;
    }
    QWriteLocker writer(&lock);
    snapshot = fresh;
    return found;
}

bool libraryIsRegistered(const QString &apiPath)
{
    static thread_local const QRegularExpression libraryPattern(QStringLiteral("/v2/library/([0-9]+)/.+"));
    const QRegularExpressionMatch match = libraryPattern.match(apiPath);
    if (!match.hasMatch())
        return false;
    bool ok = false;
    const int id = match.captured(1).toInt(&ok);
    return ok && libraryIdRegistered(id);
}

template<typename Controller>
void runController(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    Controller controller;
    controller.service(request, response);
}

} // namespace

RequestMapper::RequestMapper(QObject *parent)
    : quentra::HttpRequestHandler(parent)
{
}

RequestMapper::~RequestMapper() = default;

void RequestMapper::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    const QByteArray path = request.getPath();
    QLOG_TRACE().noquote().nospace() << "RequestMapper: path=" << path;
    QLOG_TRACE().noquote().nospace() << "X-Request-Id: " << request.getHeader("x-request-id");

    if (path.startsWith("/v2")) {
        serviceV2(request, response);
    } else if (path == "/" || path.startsWith("/webui")) {
        WebUIController controller;
        controller.service(request, response);
    } else {
        serveStatic(request, response);
    }
}

void RequestMapper::serveStatic(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    if (staticFileController) {
        staticFileController->service(request, response);
    } else {
        ApiRequest::writeStatusText(response, 404, "not found");
    }
}

void RequestMapper::serviceV2(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    const QString path = ApiRequest::apiPath(request);

    if (path != QLatin1String("/v2/sync")) {
        const QByteArray requestId = ApiRequest::requestId(request);
        ZimbrelHttpSessionStore *store = sessionStore;
        // A known reader, the common case, passes without the creation lock; the store's insert
        // tests and inserts in one step, so the lock only keeps new readers in order.
        if (store && !requestId.isEmpty() && !store->getSession(requestId)) {
            QMutexLocker locker(&sessionCreationMutex);
            store->insertSession(requestId);
        }
    }

    static thread_local const QRegularExpression versionPattern = whole("/v2/version/?");
    static thread_local const QRegularExpression updateAllPattern =
            whole("/v2/libraries/update/?|/v2/libraries/update/status/?|/v2/libraries/update/cancel/?");

    if (path == QLatin1String("/v2/libraries")) {
        runController<LibrariesControllerV2>(request, response);
        return;
    }
    if (versionPattern.match(path).hasMatch()) {
        runController<VersionController>(request, response);
        return;
    }
    if (path == QLatin1String("/v2/sync")) {
        runController<SyncControllerV2>(request, response);
        emit clientSync();
        return;
    }
    if (updateAllPattern.match(path).hasMatch()) {
        runController<UpdateLibrariesControllerV2>(request, response);
        return;
    }
    if (!libraryIsRegistered(path)) {
        serveStatic(request, response);
        return;
    }

    for (const RouteEntry &entry : libraryRoutes()) {
        if (!entry.pattern.match(path).hasMatch())
            continue;
        switch (entry.route) {
        case Route::FolderInfo: runController<FolderInfoControllerV2>(request, response); break;
        case Route::Cover: runController<CoverControllerV2>(request, response); break;
        case Route::ComicDownloadInfo: runController<ComicDownloadInfoControllerV2>(request, response); break;
        case Route::ComicInReadingList: runController<ComicControllerInReadingListV2>(request, response); break;
        case Route::Comic: runController<ComicControllerV2>(request, response); break;
        case Route::ComicFullinfo: runController<ComicFullinfoController_v2>(request, response); break;
        case Route::Page: runController<PageControllerV2>(request, response); break;
        case Route::UpdateComic: {
            UpdateComicControllerV2 controller;
            controller.service(request, response);
            if (!controller.error)
                emit comicUpdated(controller.libraryId, controller.comicId);
            break;
        }
        case Route::UpdateLibrary: runController<UpdateLibrariesControllerV2>(request, response); break;
        case Route::FolderContent: runController<FolderContentControllerV2>(request, response); break;
        case Route::Tags: runController<TagsControllerV2>(request, response); break;
        case Route::TagContent: runController<TagContentControllerV2>(request, response); break;
        case Route::Favorites: runController<FavoritesControllerV2>(request, response); break;
        case Route::Reading: runController<ReadingComicsControllerV2>(request, response); break;
        case Route::ReadingLists: runController<ReadingListsControllerV2>(request, response); break;
        case Route::ReadingListContent: runController<ReadingListContentControllerV2>(request, response); break;
        case Route::ReadingListInfo: runController<ReadingListInfoControllerV2>(request, response); break;
        case Route::TagInfo: runController<TagInfoControllerV2>(request, response); break;
        case Route::Search: runController<SearchController>(request, response); break;
        case Route::FolderMetadata: runController<FolderMetadataControllerV2>(request, response); break;
        }
        return;
    }

    ApiRequest::writeStatusText(response, 404, "not found");
}
