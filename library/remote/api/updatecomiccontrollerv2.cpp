#include "updatecomiccontrollerv2.h"

#include "apirequest.h"
#include "comicinfo.h"
#include "dbhelper.h"
#include "httprequest.h"
#include "httpresponse.h"
#include "qslog.h"

#include <limits>

void UpdateComicControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    const QStringList parts = ApiRequest::pathParts(request);
    const qulonglong library = ApiRequest::itemIdPart(parts, 3);
    const qulonglong comic = ApiRequest::itemIdPart(parts, 5);
    const QString body = QString::fromUtf8(request.getBody());
    QLOG_TRACE().noquote().nospace() << "POST DATA: " << body;

    if (body.isEmpty()) {
        error = true;
        response.setStatus(412, "No comic info received");
        response.write(QByteArray(), true);
        return;
    }
    // Library ids are 32-bit registry ids; a larger number names no library.
    const int libraryIdForDb = library <= quint64(std::numeric_limits<int>::max()) ? int(library) : 0;

    const QStringList lines = body.split(QLatin1Char('\n'));
    // "currentPage:12": the text between the first and the second colon; the key is not checked.
    const QString pageText = lines.at(0).section(QLatin1Char(':'), 1, 1);
    bool ok = false;
    int page = pageText.trimmed().toInt(&ok);
    if (!ok)
        page = 0;

    if (lines.size() > 1 && !lines.at(1).isEmpty()) {
        ComicInfo next;
        next.id = lines.at(1).trimmed().toULongLong();
        if (next.id != 0)
            DBHelper::setComicAsReading(libraryIdForDb, next);
    }
    if (lines.size() > 2) {
        const QString &filtersLine = lines.at(2);
        const qsizetype tab = filtersLine.indexOf(QLatin1Char('\t'));
        // Without a tab the line carries no filters; it is not read as a time either.
        if (tab >= 0) {
            ComicInfo filters;
            filters.id = comic;
            filters.lastTimeImageFiltersSet = filtersLine.left(tab).trimmed().toULongLong();
            const QString json = filtersLine.mid(tab + 1);
            if (!json.isEmpty())
                filters.imageFiltersJson = json;
            DBHelper::updateImageFilters(libraryIdForDb, filters);
        }
    }

    ComicInfo progress;
    progress.id = comic;
    progress.currentPage = page;
    DBHelper::updateProgress(libraryIdForDb, progress);

    error = false;
    libraryId = library;
    comicId = comic;
    response.write("OK", true);
}
