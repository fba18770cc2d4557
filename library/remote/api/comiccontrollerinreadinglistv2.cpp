/*
 * Opens a comic for remote reading, with the previous and next comics in the reply taken from a
 * reading list instead of the comic's folder.
 */
#include "comiccontrollerinreadinglistv2.h"

#include "apirequest.h"
#include "comicdb.h"
#include "comicopening.h"
#include "dbhelper.h"
#include "httprequest.h"

void ComicControllerInReadingListV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    const QStringList parts = ApiRequest::pathParts(request);
    // Path parts 3, 5 and 7 hold the library, list and comic ids; a missing or non-numeric one
    // becomes 0.
    const qulonglong readingListId = ApiRequest::itemIdPart(parts, 5);
    ComicOpening::openComic(request, response, ApiRequest::libraryIdPart(parts, 3), ApiRequest::itemIdPart(parts, 7),
                            ComicOpening::Slot::Remote, [readingListId](int libraryId, const ComicDB &) {
                                return DBHelper::getReadingListFullContent(libraryId, readingListId, false);
                            });
}
