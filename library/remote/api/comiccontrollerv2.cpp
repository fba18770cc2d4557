/*
 * Opens a comic named by library and comic id, and leaves the lookup, the session slot and the
 * reply to ComicOpening. Only the remote slot calls folderSiblings, which supplies the comic's
 * folder in reading order.
 */
#include "comiccontrollerv2.h"

#include "apirequest.h"
#include "comicdb.h"
#include "comicopening.h"
#include "dbhelper.h"
#include "httprequest.h"
#include "naturalorder.h"

#include <algorithm>

namespace {

QList<ComicDB> folderSiblings(int libraryId, const ComicDB &comic)
{
    const QList<LibraryItem *> items = DBHelper::getFolderComics(libraryId, comic.parentId);
    QList<ComicDB> comics;
    comics.reserve(items.size());
    // Copies the comics because the items are deleted below; the cast relies on getFolderComics
    // returning only ComicDB objects.
    for (const LibraryItem *item : items)
        comics.append(*static_cast<const ComicDB *>(item));
    qDeleteAll(items);
    // This order decides which comics the reply names as previous and next.
    std::sort(comics.begin(), comics.end(), [](const ComicDB &a, const ComicDB &b) {
        return numberThenTitleLessThan(a.info.number, a.name, b.info.number, b.name);
    });
    return comics;
}

} // namespace

void ComicControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    const QString path = ApiRequest::apiPath(request);
    const QStringList parts = path.split(QLatin1Char('/'));
    // ".../comic/42/remote" selects the remote slot, ".../comic/42" the current one.
    const bool remote = path.endsWith(QLatin1String("remote"));
    ComicOpening::openComic(request, response, ApiRequest::libraryIdPart(parts, 3), ApiRequest::itemIdPart(parts, 5),
                            remote ? ComicOpening::Slot::Remote : ComicOpening::Slot::Current, folderSiblings);
}
