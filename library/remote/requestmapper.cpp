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
#include "filechangewatch.h"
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

#include <algorithm>
#include <initializer_list>
#include <memory>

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

// A route behind the library check: "/v2/library/<library>/<tail>". <library> is any non-empty
// text without a line break (slashes too) or, for the library-wide routes, a number. The tail's
// words are separated by "/": "#" stands for a number, a final "*" for any non-empty rest.
struct LibraryRoute {
    Route route;
    const char *tail;
    bool numericLibrary = false;
    bool trailingSlash = true; // one optional "/" at the end
};

// In the order they are tried: the first that fits serves the request.
constexpr LibraryRoute libraryRoutes[] = {
    { Route::FolderInfo, "folder/#/info" },
    { Route::Cover, "cover/*", false, false },
    { Route::ComicDownloadInfo, "comic/#/info" },
    { Route::ComicInReadingList, "reading_list/#/comic/#/remote" },
    { Route::Comic, "comic/#" },
    { Route::Comic, "comic/#/remote" },
    { Route::ComicFullinfo, "comic/#/fullinfo" },
    { Route::Page, "comic/#/page/#" },
    { Route::Page, "comic/#/page/#/remote" },
    { Route::UpdateComic, "comic/#/update" },
    { Route::UpdateLibrary, "update", true },
    { Route::UpdateLibrary, "rescan-xml", true },
    { Route::FolderContent, "folder/#/content" },
    { Route::Tags, "tags" },
    { Route::TagContent, "tag/#/content" },
    { Route::Favorites, "favs" },
    { Route::Reading, "reading" },
    { Route::ReadingLists, "reading_lists" },
    { Route::ReadingListContent, "reading_list/#/content" },
    { Route::ReadingListInfo, "reading_list/#/info" },
    { Route::TagInfo, "tag/#/info" },
    { Route::Search, "search" },
    { Route::FolderMetadata, "folder/#/metadata" },
};

constexpr QLatin1StringView libraryPrefix("/v2/library/");

bool isNumber(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Whether rest (what follows "/v2/library/") is "<library>/<tail>" for the route. Every word of a
// tail is free of slashes, so its words are the last ones of rest, and what precedes them is the
// library part.
bool routeFits(const LibraryRoute &route, QStringView rest)
{
    QLatin1StringView tail(route.tail);
    if (tail.endsWith(QLatin1StringView("/*"))) {
        // "<library>/<word>/<rest>": any occurrence of the word between two non-empty parts.
        tail.chop(2);
        for (qsizetype at = rest.indexOf(tail, 2); at >= 2; at = rest.indexOf(tail, at + 1)) {
            const qsizetype after = at + tail.size();
            if (rest.at(at - 1) == u'/' && after + 1 < rest.size() && rest.at(after) == u'/')
                return !route.numericLibrary || isNumber(rest.first(at - 1));
        }
        return false;
    }
    if (route.trailingSlash && rest.endsWith(u'/'))
        rest.chop(1);
    while (!tail.isEmpty()) {
        const qsizetype tailSlash = tail.lastIndexOf(u'/');
        const QLatin1StringView word = tail.sliced(tailSlash + 1);
        tail.truncate(qMax<qsizetype>(tailSlash, 0));
        const qsizetype slash = rest.lastIndexOf(u'/');
        if (slash < 0)
            return false;
        const QStringView segment = rest.sliced(slash + 1);
        if (word == QLatin1StringView("#") ? !isNumber(segment) : segment != word)
            return false;
        rest.truncate(slash);
    }
    return route.numericLibrary ? isNumber(rest) : !rest.isEmpty();
}

const LibraryRoute *libraryRoute(QStringView path)
{
    // No part of a route spans a line break.
    if (!path.startsWith(libraryPrefix) || path.contains(u'\n'))
        return nullptr;
    const QStringView rest = path.sliced(libraryPrefix.size());
    for (const LibraryRoute &route : libraryRoutes) {
        if (routeFits(route, rest))
            return &route;
    }
    return nullptr;
}

// The ids of the registered libraries, read again whenever the settings file has changed. Every
// request checks its library, and reading the settings file each time made the connections queue
// for the settings' process-wide lock. While the file's folder is watched, a registered library
// passes without a look at the disk; any other id is checked against the file itself, so a
// library registered a moment ago is never refused.
bool libraryIdRegistered(int id)
{
    struct Snapshot {
        bool valid = false;
        QString path;
        quint64 changes = 0;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified {};
        QList<int> ids;
    };
    static QReadWriteLock lock;
    static Snapshot snapshot;
    static std::unique_ptr<FileChangeWatch> watch;

    const QString path = ZimbrelLibraries::settingsFilePath();
    {
        QReadLocker reader(&lock);
        if (snapshot.valid && watch && watch->isWatching() && snapshot.path == path
            && snapshot.changes == watch->changes() && snapshot.ids.contains(id))
            return true;
    }

    // Read before the stat: what the stat sees includes every change counted so far.
    quint64 changesBefore = 0;
    {
        QReadLocker reader(&lock);
        changesBefore = watch && watch->filePath() == path ? watch->changes() : 0;
    }
    struct stat info {};
    const bool exists = ::stat(QFile::encodeName(path).constData(), &info) == 0;
    const auto current = [&](const Snapshot &s) {
        return s.valid && exists && s.path == path && s.device == info.st_dev && s.inode == info.st_ino
                && s.size == info.st_size && s.modified.tv_sec == info.st_mtim.tv_sec
                && s.modified.tv_nsec == info.st_mtim.tv_nsec;
    };
    {
        QReadLocker reader(&lock);
        if (current(snapshot) && snapshot.changes == changesBefore)
            return snapshot.ids.contains(id);
    }
    QWriteLocker writer(&lock);
    if (current(snapshot)) {
        // Notified of a write that left the file as it was: registered ids pass quickly again.
        snapshot.changes = qMax(snapshot.changes, changesBefore);
        return snapshot.ids.contains(id);
    }
    if (!watch || watch->filePath() != path)
        watch = std::make_unique<FileChangeWatch>(path);
    Snapshot fresh;
    fresh.path = path;
    // Counted before the file is read: a change while it is read makes the next request read again.
    fresh.changes = watch->changes();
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
    snapshot = fresh;
    return found;
}

// The library a path names: the first "/v2/library/<number>/" followed by anything.
bool libraryIsRegistered(QStringView apiPath)
{
    for (qsizetype at = apiPath.indexOf(libraryPrefix); at >= 0; at = apiPath.indexOf(libraryPrefix, at + 1)) {
        const qsizetype digits = at + libraryPrefix.size();
        qsizetype end = digits;
        while (end < apiPath.size() && apiPath.at(end) >= u'0' && apiPath.at(end) <= u'9')
            ++end;
        if (end == digits || end + 1 >= apiPath.size() || apiPath.at(end) != u'/' || apiPath.at(end + 1) == u'\n')
            continue;
        bool ok = false;
        const int id = apiPath.sliced(digits, end - digits).toInt(&ok);
        return ok && libraryIdRegistered(id);
    }
    return false;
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

    const auto oneOf = [&path](std::initializer_list<QLatin1StringView> names) {
        return std::find(names.begin(), names.end(), path) != names.end();
    };
    if (path == QLatin1StringView("/v2/libraries")) {
        runController<LibrariesControllerV2>(request, response);
        return;
    }
    if (oneOf({ QLatin1StringView("/v2/version"), QLatin1StringView("/v2/version/") })) {
        runController<VersionController>(request, response);
        return;
    }
    if (path == QLatin1StringView("/v2/sync")) {
        runController<SyncControllerV2>(request, response);
        emit clientSync();
        return;
    }
    if (oneOf({ QLatin1StringView("/v2/libraries/update"), QLatin1StringView("/v2/libraries/update/"),
                QLatin1StringView("/v2/libraries/update/status"), QLatin1StringView("/v2/libraries/update/status/"),
                QLatin1StringView("/v2/libraries/update/cancel"),
                QLatin1StringView("/v2/libraries/update/cancel/") })) {
        runController<UpdateLibrariesControllerV2>(request, response);
        return;
    }
    if (!libraryIsRegistered(path)) {
        serveStatic(request, response);
        return;
    }

    if (const LibraryRoute *route = libraryRoute(path)) {
        switch (route->route) {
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
