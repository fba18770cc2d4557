/*
 * Searches one library for the query text in the JSON request body and answers with a single
 * array, folder results first, then comics. The library id from the path leads to the library's
 * folder and its database, whose connection is removed again before the reply is written. An
 * unknown library, an invalid database or a search that throws does not change the status: the
 * reply stays 200 and the array is merely shorter or empty.
 */
#include "searchcontroller.h"

#include "apijson.h"
#include "apirequest.h"
#include "databasemanagement.h"
#include "httprequest.h"
#include "httpresponse.h"
#include "qslog.h"
#include "search/searchquery.h"
#include "zimbrellibraries.h"

#include <QJsonDocument>
#include <QSqlQuery>
#include <QSqlRecord>

#include <exception>

void SearchController::comicSearchResultsToJson(qulonglong libraryId, QSqlQuery &query, QJsonArray &out)
{
    // Column positions are resolved once, before the loop; a missing column gives -1, which the
    // lambda below turns into a null value.
    const QSqlRecord record = query.record();
    const int id = record.indexOf(QStringLiteral("id"));
    const int fileName = record.indexOf(QStringLiteral("fileName"));
    const int hash = record.indexOf(QStringLiteral("hash"));
    const int currentPage = record.indexOf(QStringLiteral("currentPage"));
    const int numPages = record.indexOf(QStringLiteral("numPages"));
    const int read = record.indexOf(QStringLiteral("read"));
    const int coverSizeRatio = record.indexOf(QStringLiteral("coverSizeRatio"));
    const int title = record.indexOf(QStringLiteral("title"));
    const int number = record.indexOf(QStringLiteral("number"));
    const int lastTimeOpened = record.indexOf(QStringLiteral("lastTimeOpened"));
    const int type = record.indexOf(QStringLiteral("type"));
    // Columns the query does not select read as null (the comic query has no cover ratio).
    const auto value = [&query](int column) { return column < 0 ? QVariant() : query.value(column); };
    while (query.next()) {
        const QString hashText = value(hash).toString();
        QJsonObject json;
        json[QStringLiteral("type")] = QStringLiteral("comic");
        json[QStringLiteral("id")] = value(id).toString();
        json[QStringLiteral("library_id")] = QString::number(libraryId);
        json[QStringLiteral("file_name")] = value(fileName).toString();
        // The first 40 characters are skipped and the rest is sent as the size: 40 characters
        // followed by 52000 give "52000", and a text of 40 or fewer gives an empty string.
        json[QStringLiteral("file_size")] = hashText.mid(40);
        json[QStringLiteral("hash")] = hashText;
        json[QStringLiteral("current_page")] = value(currentPage).toInt();
        json[QStringLiteral("num_pages")] = value(numPages).toInt();
        json[QStringLiteral("read")] = value(read).toBool();
        json[QStringLiteral("cover_size_ratio")] = double(value(coverSizeRatio).toFloat());
        json[QStringLiteral("title")] = value(title).toString();
        const QVariant numberValue = value(number);
        json[QStringLiteral("number")] = numberValue.toInt();
        // A null number is already sent as 0 above, so leaving this key out is how a reader can
        // tell no number from a real 0.
        if (!numberValue.isNull())
            json[QStringLiteral("universal_number")] = numberValue.toString();
        json[QStringLiteral("last_time_opened")] = double(value(lastTimeOpened).toLongLong());
        json[QStringLiteral("manga")] = value(type).toInt() == 1;
        json[QStringLiteral("file_type")] = value(type).toInt();
        out.append(json);
    }
}

void SearchController::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    response.setHeader("Content-Type", "application/json");
    const int libraryId = ApiRequest::libraryIdPart(ApiRequest::pathParts(request), 3);

    // A body that is no JSON object (or nests too deep for the parser) searches for nothing.
    const QJsonDocument document = QJsonDocument::fromJson(request.getBody());
    const QString queryText = document.isObject() ? document.object().value(QStringLiteral("query")).toString() : QString();

    response.setStatus(200, "OK");

    const ZimbrelLibraries libraries;
    const QString libraryPath = libraries.getPath(libraryId);
    QJsonArray array;
    if (!libraryPath.isEmpty()) {
        QSqlDatabase db = DataBaseManagement::loadDatabase(libraryDataFolderPath(libraryPath));
        if (db.isValid()) {
            // Each search has its own try block, so a failing folder search still lets the comics
            // be searched; rows appended before an exception stay in the array.
            try {
                QSqlQuery folders = folderSearchQuery(db, queryText);
                folderSearchResultsToJson(libraryId, folders, array);
            } catch (const std::exception &e) {
                QLOG_DEBUG() << "SearchController: folder search failed:" << e.what();
            }
            try {
                QSqlQuery comics = comicSearchQuery(db, queryText);
                comicSearchResultsToJson(libraryId, comics, array);
            } catch (const std::exception &e) {
                QLOG_DEBUG() << "SearchController: comic search failed:" << e.what();
            }
            // Both queries ended with their try blocks, which matters here: Qt expects no query to
            // be open on a connection when it is removed.
            DataBaseManagement::removeConnection(db);
        }
    }
    response.write(toCompactJson(array));
}
