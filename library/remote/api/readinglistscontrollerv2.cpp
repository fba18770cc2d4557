/*
 * Answers with a library's reading lists as a JSON array sent as plain text, then ends the reply
 * with an empty write.
 */
#include "readinglistscontrollerv2.h"

#include "apijson.h"
#include "apirequest.h"
#include "dbhelper.h"
#include "httprequest.h"
#include "httpresponse.h"

void ReadingListsControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    const int libraryId = ApiRequest::libraryIdPart(ApiRequest::pathParts(request), 3);
    // Looked up once, since every list converted below needs the same value.
    const QUuid uuid = libraryUuidForId(libraryId);
    QJsonArray array;
    for (const ListSummary &list : DBHelper::getReadingLists(libraryId))
        array.append(readingListToJson(libraryId, uuid, list));
    response.write(toCompactJson(array));
    response.write(QByteArray(), true);
}
