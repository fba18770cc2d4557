/*
 * Answers with the favourites of the library in path part 3 as a JSON array; writeComicArray also
 * ends the reply, so nothing may be written after it.
 */
#include "favoritescontrollerv2.h"

#include "apirequest.h"
#include "comiclistreplies.h"
#include "dbhelper.h"
#include "httprequest.h"
#include "httpresponse.h"

void FavoritesControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    const int libraryId = ApiRequest::libraryIdPart(ApiRequest::pathParts(request), 3);
    ComicListReplies::writeComicArray(response, libraryId, DBHelper::getFavorites(libraryId));
}
