/*
 * Answers with a plain-text description of one comic for a download: lines for file name, size and
 * library id, then the comic's own key-value text as the last part.
 */
#include "comicdownloadinfocontrollerv2.h"

#include "apijson.h"
#include "apirequest.h"
#include "comicdb.h"
#include "dbhelper.h"
#include "httprequest.h"
#include "httpresponse.h"

void ComicDownloadInfoControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    const QStringList parts = ApiRequest::pathParts(request);
    const int libraryId = ApiRequest::libraryIdPart(parts, 3);
    const ComicDB comic = DBHelper::getComic(libraryId, ApiRequest::itemIdPart(parts, 5));
    if (!comic.info.existOnDb) {
        response.setStatus(404, "Not Found");
        response.write(QByteArray(), true);
        return;
    }
    // "/a/b.cbz" gives "b.cbz"; without a slash lastIndexOf returns -1, so mid(0) keeps the whole
    // path.
    const QString fileName = comic.path.mid(comic.path.lastIndexOf(QLatin1Char('/')) + 1);
    response.write(QStringLiteral("fileName:%1\r\n").arg(fileName).toUtf8());
    // The size comes from the stored hash, not from the disk, so the file is not touched here.
    response.write(QStringLiteral("fileSize:%1\r\n").arg(fileSizeFromHash(comic.info.hash)).toUtf8());
    response.write(QStringLiteral("libraryId:%1\r\n").arg(libraryId).toUtf8());
    response.write(comic.toKeyValueText().toUtf8(), true);
}
