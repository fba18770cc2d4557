#ifndef APIJSON_H
#define APIJSON_H

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

class ComicDB;
class Folder;
class QSqlQuery;
struct ListSummary;

namespace quentra {
class HttpResponse;
}

// JSON objects and list lines with which the API describes libraries, folders, comics, labels
// and reading lists. Ids go out as decimal strings, except the library object's own id.

// The registered library's UUID, or a null UUID when no library has that id.
QUuid libraryUuidForId(qulonglong libraryId);

QJsonObject folderToJson(qulonglong libraryId, const QUuid &libraryUuid, const Folder &folder);
QJsonObject comicToJson(qulonglong libraryId, const QUuid &libraryUuid, const ComicDB &comic);
QJsonObject fullComicInfoToJson(qulonglong libraryId, const QUuid &libraryUuid, const ComicDB &comic);
QJsonObject readingListToJson(qulonglong libraryId, const QUuid &libraryUuid, const ListSummary &list);
QJsonObject labelToJson(qulonglong libraryId, const QUuid &libraryUuid, const ListSummary &label);
// Appends one object per remaining row of the executed query.
void folderSearchResultsToJson(qulonglong libraryId, QSqlQuery &query, QJsonArray &out);

// "/v2/library/<lib>/comic/<id>:<file name>:<size>:<read>:<hash>\r\n"
QByteArray comicListLine(qulonglong libraryId, const ComicDB &comic);

// The size encoded in a comic hash (the characters after the first 40), 0 when there are none.
quint64 fileSizeFromHash(const QString &hash);

QByteArray toCompactJson(const QJsonObject &object);
QByteArray toCompactJson(const QJsonArray &array);

void writeJsonReply(quentra::HttpResponse &response, int statusCode, const QByteArray &reason,
                    const QJsonObject &object);
void writeJsonMethodNotAllowed(quentra::HttpResponse &response, const QByteArray &allowedMethod);

#endif
