/*
 * Answers with the comics of one label, found by the library id in path part 3 and the label id in
 * part 5; ComicListReplies writes the array, sent as plain text.
 */
#include "tagcontentcontrollerv2.h"

#include "apirequest.h"
#include "comiclistreplies.h"
#include "dbhelper.h"
#include "httprequest.h"
#include "httpresponse.h"

void TagContentControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    const QStringList parts = ApiRequest::pathParts(request);
    const int libraryId = ApiRequest::libraryIdPart(parts, 3);
    ComicListReplies::writeComicArray(response, libraryId,
                                      DBHelper::getLabelComics(libraryId, ApiRequest::itemIdPart(parts, 5)));
}
