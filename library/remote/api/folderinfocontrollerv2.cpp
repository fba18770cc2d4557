/*
 * Lists the comics of a folder and of its subfolders at any depth, one download line each.
 * writeFolderLines writes a folder's own comics before it descends, and one set of visited ids is
 * shared by the whole walk; service() ends the reply after it.
 */
#include "folderinfocontrollerv2.h"

#include "apijson.h"
#include "apirequest.h"
#include "comicdb.h"
#include "dbhelper.h"
#include "httprequest.h"
#include "httpresponse.h"

#include <QSet>

namespace {

void writeFolderLines(int libraryId, qulonglong folderId, quentra::HttpResponse &response, QSet<qulonglong> &seen)
{
    // A damaged tree whose parent links form a cycle must not recurse for ever.
    if (seen.contains(folderId))
        return;
    // Marked before descending: with folders 5 -> 8 -> 5, the second visit to 5 returns at once.
    seen.insert(folderId);

    const QList<LibraryItem *> comics = DBHelper::getFolderComics(libraryId, folderId);
    for (const LibraryItem *item : comics)
        response.write(comicListLine(libraryId, *static_cast<const ComicDB *>(item)));
    qDeleteAll(comics);

    const QList<LibraryItem *> folders = DBHelper::getSubfolders(libraryId, folderId);
    // Keeping only the ids lets the folder objects be freed before the recursion instead of being
    // held at each level.
    QList<qulonglong> ids;
    for (const LibraryItem *item : folders)
        ids.append(item->id);
    qDeleteAll(folders);
    for (const qulonglong id : std::as_const(ids)) {
        if (id != folderId)
            writeFolderLines(libraryId, id, response, seen);
    }
}

} // namespace

void FolderInfoControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    const QStringList parts = ApiRequest::pathParts(request);
    QSet<qulonglong> seen;
    writeFolderLines(ApiRequest::libraryIdPart(parts, 3), ApiRequest::itemIdPart(parts, 5), response, seen);
    response.write(QByteArray(), true);
}
