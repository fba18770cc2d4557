#ifndef WEBUICONTROLLER_H
#define WEBUICONTROLLER_H

#include "httprequesthandler.h"

#include <QByteArray>
#include <QString>

// The browser interface: a status page, a library browser shell (the browsing itself runs in the
// page's script through the API) and a settings form protected by a per-process form token.
// Constructed per request on the connection thread; keeps no state.
class WebUIController : public quentra::HttpRequestHandler
{
public:
    WebUIController() : quentra::HttpRequestHandler(nullptr) { }

    void service(quentra::HttpRequest &request, quentra::HttpResponse &response) override;

    static void renderStatusPage(quentra::HttpRequest &request, quentra::HttpResponse &response);
    static void renderLibraryBrowserPage(quentra::HttpRequest &request, quentra::HttpResponse &response,
                                         int libraryId, const QString &libraryName, const QString &view,
                                         qulonglong itemId);
    static void renderSettingsPage(quentra::HttpRequest &request, quentra::HttpResponse &response,
                                   const QString &error);
    // True when the form was stored; otherwise `error` and `status` (400, 403 or 500) are set.
    [[nodiscard]] static bool saveSettingsForm(quentra::HttpRequest &request, QString &error, int &status);

    // The "host" header's port, or an em dash when it names none.
    static QString portText(const quentra::HttpRequest &request);
};

// The process-wide form token: a random UUID without braces, made once on first use.
const QByteArray &webUiCsrfToken();

#endif
