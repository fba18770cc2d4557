/*
 * Answers requests for handlers that don't override service(): it logs the request line and sends
 * a complete 501 reply.
 */
#include "httprequesthandler.h"

#include "httplog.h"
#include "httprequest.h"
#include "httpresponse.h"

namespace quentra {

HttpRequestHandler::HttpRequestHandler(QObject *parent)
    : QObject(parent)
{
}

HttpRequestHandler::~HttpRequestHandler() = default;

void HttpRequestHandler::service(HttpRequest &request, HttpResponse &response)
{
    QLOG_ERROR() << "HttpRequestHandler: you need to override the service() function";
    QLOG_DEBUG() << QStringLiteral("HttpRequestHandler: request=%1 %2 %3")
                            .arg(QString::fromLatin1(request.getMethod()), QString::fromLatin1(request.getPath()),
                                 QString::fromLatin1(request.getVersion()));
    response.setStatus(501, "not implemented");
    // The first write sends the status line, so the status is set before it; as the last part it
    // gets Content-Length 19.
    response.write("501 not implemented", true);
}

} // namespace quentra
