#include "apirequest.h"

#include "httprequest.h"
#include "httpresponse.h"

namespace ApiRequest {

QString apiPath(const quentra::HttpRequest &request)
{
    // The kit decoded once; a "%2525" arrives here as "%25" and becomes "%" now. Only "%XX" is
    // decoded ("+" stays), and the result is read as UTF-8.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(request.getPath()));
}

QStringList pathParts(const quentra::HttpRequest &request)
{
    return apiPath(request).split(QLatin1Char('/'));
}

int libraryIdPart(const QStringList &parts, int index)
{
    if (index < 0 || index >= parts.size())
        return 0;
    bool ok = false;
    const int id = parts.at(index).toInt(&ok);
    return ok ? id : 0;
}

qulonglong itemIdPart(const QStringList &parts, int index)
{
    if (index < 0 || index >= parts.size())
        return 0;
    bool ok = false;
    const qulonglong id = parts.at(index).toULongLong(&ok);
    return ok ? id : 0;
}

QByteArray requestId(const quentra::HttpRequest &request)
{
    return request.getHeader("x-request-id");
}

void writeStatusText(quentra::HttpResponse &response, int code, const QByteArray &reason)
{
    response.setStatus(code, reason);
    response.write(QByteArray::number(code) + ' ' + reason, true);
}

} // namespace ApiRequest
