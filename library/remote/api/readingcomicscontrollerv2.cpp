/*
 * Answers with the comics DBHelper::getReading returns for the library named by path part 3,
 * leaving the array itself to ComicListReplies, so only status and header are set here.
 */
#include "readingcomicscontrollerv2.h"

#include "apirequest.h"
#include "comiclistreplies.h"
#include "dbhelper.h"
#include "httprequest.h"
#include "httpresponse.h"

void ReadingComicsControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    response.setHeader("Content-Type", "application/json");
    const int libraryId = ApiRequest::libraryIdPart(ApiRequest::pathParts(request), 3);
    const QList<ComicDB> comics = DBHelper::getReading(libraryId);
    response.setStatus(200, "OK");
    ComicListReplies::writeComicArray(response, libraryId, comics);
}
