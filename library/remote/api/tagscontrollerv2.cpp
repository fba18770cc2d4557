/*
 * Answers with a library's labels as a JSON array sent as plain text; the library uuid is fetched
 * once, before the loop, because each label is converted with the same one.
 */
#include "tagscontrollerv2.h"

#include "apijson.h"
#include "apirequest.h"
#include "dbhelper.h"
#include "httprequest.h"
#include "httpresponse.h"

void TagsControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    const int libraryId = ApiRequest::libraryIdPart(ApiRequest::pathParts(request), 3);
    const QUuid uuid = libraryUuidForId(libraryId);
    QJsonArray array;
    for (const ListSummary &label : DBHelper::getLabels(libraryId))
        array.append(labelToJson(libraryId, uuid, label));
    response.write(toCompactJson(array));
}
