/*
 * Answers with one folder's details as compact JSON, taking the library id from path part 3 and
 * the folder id from part 5; a lookup that returns no known folder gets a 404 instead.
 */
#include "foldermetadatacontrollerv2.h"

#include "apijson.h"
#include "apirequest.h"
#include "dbhelper.h"
#include "folder.h"
#include "httprequest.h"
#include "httpresponse.h"

void FolderMetadataControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    response.setHeader("Content-Type", "application/json");
    const QStringList parts = ApiRequest::pathParts(request);
    const int libraryId = ApiRequest::libraryIdPart(parts, 3);
    const Folder folder = DBHelper::getFolder(libraryId, ApiRequest::itemIdPart(parts, 5));
    if (!folder.knownId) {
        ApiRequest::writeStatusText(response, 404, "not found");
        return;
    }
    response.write(toCompactJson(folderToJson(libraryId, libraryUuidForId(libraryId), folder)));
}
