#ifndef REQUESTMAPPER_H
#define REQUESTMAPPER_H

#include "httprequesthandler.h"

#include <QtGlobal>

// Root request handler of the HTTP server: the versioned API under "/v2", the web interface
// ("/" and "/webui...") and the docroot's static files. Creates a reader's session (keyed by the
// "x-request-id" header) before the API routes run.
//
// Threads: service() runs on every connection thread at once; the mapper keeps no per-request
// state. The signals are emitted on those threads; connect to them queued.
class RequestMapper : public quentra::HttpRequestHandler
{
    Q_OBJECT
public:
    explicit RequestMapper(QObject *parent = nullptr);
    ~RequestMapper() override;

    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;
    void serviceV2(quentra::HttpRequest &request, quentra::HttpResponse &response);

signals:
    void clientSync();
    void comicUpdated(qulonglong libraryId, qulonglong comicId);

private:
    void serveStatic(quentra::HttpRequest &request, quentra::HttpResponse &response);
};

#endif
