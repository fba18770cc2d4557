#ifndef SEARCHCONTROLLER_H
#define SEARCHCONTROLLER_H

#include "httprequesthandler.h"

#include <QJsonArray>

class QSqlQuery;

// Answers one API request; constructed per request on the connection thread.
class SearchController : public quentra::HttpRequestHandler
{
public:
    SearchController() : quentra::HttpRequestHandler(nullptr) { }
    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;

    // Appends one comic result object per remaining row of the executed query.
    static void comicSearchResultsToJson(qulonglong libraryId, QSqlQuery &query, QJsonArray &out);
};

#endif
