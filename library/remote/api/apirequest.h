#ifndef APIREQUEST_H
#define APIREQUEST_H

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace quentra {
class HttpRequest;
class HttpResponse;
}

// How the API handlers read a request: the path the kit decoded once, percent-decoded once more
// and taken as UTF-8, split at every "/" with empty parts kept
// (/v2/library/3/comic/42 -> "", "v2", "library", "3", "comic", "42").
namespace ApiRequest {

QString apiPath(const quentra::HttpRequest &request);
QStringList pathParts(const quentra::HttpRequest &request);

// Decimal ids; text that is not a number, or out of range, reads as 0.
int libraryIdPart(const QStringList &parts, int index);
qulonglong itemIdPart(const QStringList &parts, int index);

QByteArray requestId(const quentra::HttpRequest &request);

// Status, reason and the body "<code> <reason>" as the last part.
void writeStatusText(quentra::HttpResponse &response, int code, const QByteArray &reason);

} // namespace ApiRequest

#endif
