/*
 * Lists the libraries, sorted by name, as a JSON array of name, id and uuid; a fresh
 * ZimbrelLibraries is built for each request, and the array goes out in a single write.
 */
#include "librariescontrollerv2.h"

#include "apijson.h"
#include "httpresponse.h"
#include "zimbrellibraries.h"

void LibrariesControllerV2::service(quentra::HttpRequest &, quentra::HttpResponse &response)
{
    const ZimbrelLibraries libraries;
    QJsonArray array;
    for (const LibraryEntry &entry : libraries.sortedByName()) {
        array.append(QJsonObject {
                { QStringLiteral("name"), entry.name },
                { QStringLiteral("id"), entry.id },
                { QStringLiteral("uuid"), entry.uuid.toString(QUuid::WithBraces) },
        });
    }
    response.setStatus(200, "OK");
    response.setHeader("Content-Type", "application/json");
    response.write(toCompactJson(array), true);
}
