#ifndef QUENTRA_HTTPREQUESTHANDLER_H
#define QUENTRA_HTTPREQUESTHANDLER_H

#include <QObject>

namespace quentra {

class HttpRequest;
class HttpResponse;

// Base of every request handler. The connection handler calls service() of the
// root handler once per complete request, on the connection's own thread, so
// an override must be safe to run on several threads at once.
class HttpRequestHandler : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(HttpRequestHandler)
public:
    explicit HttpRequestHandler(QObject *parent = nullptr);
    ~HttpRequestHandler() override;

    // The default answers 501 "not implemented".
    virtual void service(HttpRequest &request, HttpResponse &response);
};

} // namespace quentra

#endif
