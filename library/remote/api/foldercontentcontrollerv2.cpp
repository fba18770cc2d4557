/*
 * Answers with the direct content of one folder as a JSON array, without descending into
 * subfolders. The handler owns the items that the two queries return: it merges, sorts and
 * converts them, then deletes them.
 */
#include "foldercontentcontrollerv2.h"

#include "apijson.h"
#include "apirequest.h"
#include "comicdb.h"
#include "dbhelper.h"
#include "folder.h"
#include "httprequest.h"
#include "httpresponse.h"
#include "naturalorder.h"

#include <algorithm>

void FolderContentControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    response.setHeader("Content-Type", "application/json");
    const QStringList parts = ApiRequest::pathParts(request);
    const int libraryId = ApiRequest::libraryIdPart(parts, 3);
    const qulonglong folderId = ApiRequest::itemIdPart(parts, 5);

    QList<LibraryItem *> items = DBHelper::getSubfolders(libraryId, folderId);
    items.append(DBHelper::getFolderComics(libraryId, folderId));
    // Sorts both kinds together by name, so a folder can stand between two comics.
    std::sort(items.begin(), items.end(), [](const LibraryItem *a, const LibraryItem *b) {
        return naturalLessThan(a->name, b->name);
    });

    const QUuid uuid = libraryUuidForId(libraryId);
    QJsonArray array;
    for (const LibraryItem *item : std::as_const(items)) {
        // The casts are unchecked: isDir() must be true for Folder items and false for ComicDB
        // ones.
        if (item->isDir())
            array.append(folderToJson(libraryId, uuid, *static_cast<const Folder *>(item)));
        else
            array.append(comicToJson(libraryId, uuid, *static_cast<const ComicDB *>(item)));
    }
    // The array holds its own values, so the items can go before the reply is written.
    qDeleteAll(items);

    response.setStatus(200, "OK");
    response.write(toCompactJson(array));
    response.write(QByteArray(), true);
}
