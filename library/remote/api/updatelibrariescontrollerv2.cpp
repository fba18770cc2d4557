/*
 * Lets a remote client start, cancel or query library updates. Status and cancel requests are
 * recognised first, by a fragment of the path; a POST to another path starts an XML rescan or an
 * update of one library, or an update of all of them. Starting goes through a blocking call on the
 * coordinator, whose result picks the reply, while cancelling is only queued. Without a
 * coordinator, or when the blocking call reports failure, the reply is 503.
 */
#include "updatelibrariescontrollerv2.h"

#include "apijson.h"
#include "blockingcall.h"
#include "httprequest.h"
#include "httpresponse.h"
#include "librariesupdatecoordinator.h"
#include "remoteupdatecoordinator.h"

#include <QRegularExpression>

#include <functional>

namespace {

using Result = LibrariesUpdateCoordinator::UpdateRequestResult;

void writeUnavailable(quentra::HttpResponse &response)
{
    writeJsonReply(response, 503, "Service Unavailable",
                   QJsonObject { { QStringLiteral("error"), QStringLiteral("updates_unavailable") } });
}

} // namespace

void UpdateLibrariesControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    LibrariesUpdateCoordinator *coordinator = librariesUpdateCoordinator.load();
    if (!coordinator) {
        writeUnavailable(response);
        return;
    }
    const QString path = QString::fromUtf8(request.getPath());
    const QByteArray method = request.getMethod();

    // Tested before the general POST check below, because status is the one request made with GET.
    if (path.contains(QLatin1String("/update/status"))) {
        if (method != "GET") {
            writeJsonMethodNotAllowed(response, "GET");
            return;
        }
        writeJsonReply(response, 200, "OK", QJsonObject { { QStringLiteral("running"), coordinator->isUpdating() } });
        return;
    }
    if (path.contains(QLatin1String("/update/cancel"))) {
        if (method != "POST") {
            writeJsonMethodNotAllowed(response, "POST");
            return;
        }
        // Queued for the coordinator's own thread, so the 202 says only that cancelling was
        // requested; the update may still be running when the client reads it.
        QMetaObject::invokeMethod(coordinator, "cancel", Qt::QueuedConnection);
        writeJsonReply(response, 202, "Accepted", QJsonObject { { QStringLiteral("status"), QStringLiteral("canceling") } });
        return;
    }
    if (method != "POST") {
        writeJsonMethodNotAllowed(response, "POST");
        return;
    }

    // Anchored, so the whole path must match: "/v2/library/7/update/" updates library 7, while
    // "/v2/library/update" matches neither pattern and updates all.
    static const QRegularExpression rescanPattern(
            QRegularExpression::anchoredPattern(QStringLiteral("/v2/library/([0-9]+)/rescan-xml/?")));
    static const QRegularExpression updatePattern(
            QRegularExpression::anchoredPattern(QStringLiteral("/v2/library/([0-9]+)/update/?")));

    std::function<Result()> start;
    if (const auto match = rescanPattern.match(path); match.hasMatch()) {
        const int id = match.captured(1).toInt();
        start = [coordinator, id] { return coordinator->rescanLibraryForXMLInfo(id); };
    } else if (const auto match = updatePattern.match(path); match.hasMatch()) {
        const int id = match.captured(1).toInt();
        start = [coordinator, id] { return coordinator->updateSingleLibrary(id); };
    } else {
        start = [coordinator] { return coordinator->updateLibraries(); };
    }

    // The lambda writes to this local by reference, so it must outlive the call; the value is used
    // only when callBlocking reports success.
    Result result = Result::LibraryNotFound;
    if (!quentra::callBlocking(coordinator, [&] { result = start(); })) {
        writeUnavailable(response);
        return;
    }

    switch (result) {
    case Result::Started:
        writeJsonReply(response, 202, "Accepted",
                       QJsonObject { { QStringLiteral("status"), QStringLiteral("started") },
                                     { QStringLiteral("running"), true } });
        break;
    case Result::AlreadyRunning:
        writeJsonReply(response, 409, "Conflict",
                       QJsonObject { { QStringLiteral("status"), QStringLiteral("already_running") },
                                     { QStringLiteral("running"), true } });
        break;
    // Also a 409, like a running update; the status text and the running flag tell the two apart.
    case Result::NotAllowed:
        writeJsonReply(response, 409, "Conflict",
                       QJsonObject { { QStringLiteral("status"), QStringLiteral("update_not_allowed") },
                                     { QStringLiteral("running"), false } });
        break;
    default:
        writeJsonReply(response, 404, "Not Found",
                       QJsonObject { { QStringLiteral("error"), QStringLiteral("library_not_found") } });
        break;
    }
}
