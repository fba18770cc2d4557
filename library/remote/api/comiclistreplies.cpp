/*
 * Turns a list of comics into a reply body, as JSON or as text lines. Both functions finish the
 * response, so callers set their headers first.
 */
#include "comiclistreplies.h"

#include "apijson.h"
#include "comicdb.h"
#include "httpresponse.h"

namespace ComicListReplies {

void writeComicArray(quentra::HttpResponse &response, int libraryId, const QList<ComicDB> &comics)
{
    // Looked up once, since all comics in the list share the library.
    const QUuid uuid = libraryUuidForId(libraryId);
    QJsonArray array;
    for (const ComicDB &comic : comics)
        array.append(comicToJson(libraryId, uuid, comic));
    response.write(toCompactJson(array));
    response.write(QByteArray(), true);
}

void writeComicLines(quentra::HttpResponse &response, int libraryId, const QList<ComicDB> &comics)
{
    for (const ComicDB &comic : comics)
        response.write(comicListLine(libraryId, comic));
    response.write(QByteArray(), true);
}

} // namespace ComicListReplies
