#include "pagecontrollerv2.h"

#include "apirequest.h"
#include "httprequest.h"
#include "httpresponse.h"
#include "opendocumentbudget.h"
#include "preparedparts.h"
#include "qslog.h"
#include "zimbrelhttpserver.h"
#include "zimbrelhttpsession.h"
#include "zimbrelhttpsessionstore.h"

#include "comic/comic.h"

namespace {

constexpr qsizetype kChunkSize = 100000;

} // namespace

void PageControllerV2::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    ZimbrelHttpSessionStore *store = sessionStore;
    const auto session = store ? store->getSession(ApiRequest::requestId(request)) : nullptr;
    if (!session) {
        ApiRequest::writeStatusText(response, 424, "no session for this comic");
        return;
    }

    const QString path = ApiRequest::apiPath(request);
    const QStringList parts = path.split(QLatin1Char('/'));
    const qulonglong comicId = ApiRequest::itemIdPart(parts, 5);
    const qulonglong pageIndex = ApiRequest::itemIdPart(parts, 7);
    const bool remote = path.endsWith(QLatin1String("remote"));
    if (remote) {
        QLOG_TRACE() << "se recupera comic remoto para servir páginas";
    } else {
        QLOG_TRACE() << "se recupera comic para servir páginas";
    }

    // A copy of the slot: the document stays alive while this handler reads it, even if another
    // request of the same reader replaces or drops it meanwhile.
    const ZimbrelHttpSession::Slot slot = remote ? session->remoteSlot() : session->currentSlot();
    const auto drop = [&] {
        if (remote)
            session->dropCurrentRemoteComic(slot.comic);
        else
            session->dropCurrentComic(slot.comic);
    };

    if (!slot.comic) {
        ApiRequest::writeStatusText(response, 404, "not found");
        return;
    }
    // While this request reads the document it is not taken from the reader; once taken (its
    // reader's turn is over), the reader opens the comic again.
    DocumentLease::Use use(slot.lease);
    if (!use.entered()) {
        ApiRequest::writeStatusText(response, 404, "not found");
        return;
    }
    Comic &document = *slot.comic;
    if (document.hasBeenAnErrorOpening()) {
        drop();
        ApiRequest::writeStatusText(response, 404, "not found");
        return;
    }
    if (slot.comicId == 0) {
        ApiRequest::writeStatusText(response, 404, "not found");
        return;
    }
    const int count = document.numberOfPages();
    if (count <= 0) {
        ApiRequest::writeStatusText(response, 412, "opening file");
        return;
    }
    if (comicId != slot.comicId) {
        drop();
        ApiRequest::writeStatusText(response, 404, "not found");
        return;
    }
    if (pageIndex >= qulonglong(count)) {
        ApiRequest::writeStatusText(response, 404, "not found");
        return;
    }
    const int page = int(pageIndex);
    // The loaded flag is read before the bytes: the document stores the bytes first.
    if (document.isPageFailed(page)) {
        // It will never arrive; a 412 would keep the reader asking for ever.
        ApiRequest::writeStatusText(response, 404, "not found");
        return;
    }
    if (!document.isPageLoaded(page)) {
        ApiRequest::writeStatusText(response, 412, "loading page");
        return;
    }
    const QByteArray bytes = document.pageData(page);

    response.setHeader("Content-Type", "image/jpeg");
    response.setHeader("Transfer-Encoding", "chunked");
    const quentra::PreparedParts prepared =
            slot.lease ? slot.lease->preparedPage(page, bytes, kChunkSize) : quentra::PreparedParts();
    if (prepared.isNull()) {
        response.writeInParts(bytes, kChunkSize);
        response.write(QByteArray(), true);
    } else {
        response.writeInParts(prepared, true);
    }
    use.pageServed();
}
