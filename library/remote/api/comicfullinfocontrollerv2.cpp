/*
 * Answers with the full information of one comic as a JSON object, or with an empty 404 when the
 * database has no such comic.
 */
#include "comicfullinfocontrollerv2.h"

#include "apijson.h"
#include "apirequest.h"
#include "comicdb.h"
#include "dbhelper.h"
#include "httprequest.h"
#include "httpresponse.h"

void ComicFullinfoController_v2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    response.setHeader("Content-Type", "application/json");
    const QStringList parts = ApiRequest::pathParts(request);
    const int libraryId = ApiRequest::libraryIdPart(parts, 3);
    // A malformed id arrives here as 0 and is looked up like any other; existOnDb decides.
    const ComicDB comic = DBHelper::getComic(libraryId, ApiRequest::itemIdPart(parts, 5));
    if (!comic.info.existOnDb) {
        response.setStatus(404, "Not Found");
        response.write(QByteArray(), true);
        return;
    }
    response.setStatus(200, "OK");
    response.write(toCompactJson(fullComicInfoToJson(libraryId, libraryUuidForId(libraryId), comic)));
    // The JSON part was not marked as last, so this empty one ends the reply.
    response.write(QByteArray(), true);
}
