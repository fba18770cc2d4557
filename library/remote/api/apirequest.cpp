#include "apirequest.h"

#include "httprequest.h"
#include "httpresponse.h"

namespace ApiRequest {

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Like the kit's decoding but without "+": a "%" that two hexadecimal digits do not follow stays
// as it is (QByteArray::fromPercentEncoding would turn "%zz" into an arbitrary byte).
QByteArray percentDecoded(const QByteArray &source)
{
    QByteArray result;
    result.reserve(source.size());
    for (qsizetype i = 0; i < source.size(); ++i) {
        const char c = source.at(i);
        if (c == '%' && i + 2 < source.size() && hexValue(source.at(i + 1)) >= 0
            && hexValue(source.at(i + 2)) >= 0) {
            result.append(char(hexValue(source.at(i + 1)) * 16 + hexValue(source.at(i + 2))));
            i += 2;
        } else {
            result.append(c);
        }
    }
    return result;
}

} // namespace

QString apiPath(const quentra::HttpRequest &request)
{
    // The kit decoded once; a "%2525" arrives here as "%25" and becomes "%" now. Only "%XX" is
    // decoded ("+" stays), and the result is read as UTF-8.
    return QString::fromUtf8(percentDecoded(request.getPath()));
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
