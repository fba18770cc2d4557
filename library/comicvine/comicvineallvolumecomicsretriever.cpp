/*
 * Collects a volume's issue list page by page and emits it as a single JSON answer. requestPage(0)
 * starts the chain: each body goes to appendVolumeComicsInfo(), which either requests the next
 * offset or calls finish(). The next request starts only after an answer was stored, so m_pages
 * keeps the order of the offsets. On a timeout or an oversized page finished() is emitted
 * directly, without passing through finish().
 */
#include "comicvineallvolumecomicsretriever.h"

#include "comicvineclient.h"
#include "httpworker.h"
#include "responseparser.h"
#include "zimbrelconstants.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

ComicVineAllVolumeComicsRetriever::ComicVineAllVolumeComicsRetriever(const ComicVineConnection &connection,
                                                                     const QString &volumeId, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_volumeId(volumeId)
{
}

void ComicVineAllVolumeComicsRetriever::requestPage(qint64 offset)
{
    // Remembered so the next answer can be checked for progress.
    m_lastOffset = offset;
    auto *worker = new HttpWorker(
        comicVineRequestUrl(volumeIssuesUrlTemplate, m_connection, m_volumeId, QString::number(offset)),
        m_connection.userAgent);
    worker->setMaximumBodySize(ComicVineClient::maximumAnswerSize);
    connect(worker, &HttpWorker::tooLarge, this, [this] {
        emit failed(ComicVineClient::tooLargeText());
        emit finished();
    });
    connect(worker, &HttpWorker::dataReady, this, &ComicVineAllVolumeComicsRetriever::appendVolumeComicsInfo);
    connect(worker, &HttpWorker::timeout, this, &ComicVineAllVolumeComicsRetriever::timeOut);
    connect(worker, &HttpWorker::timeout, this, &ComicVineAllVolumeComicsRetriever::finished);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
}

void ComicVineAllVolumeComicsRetriever::appendVolumeComicsInfo(const QByteArray &data)
{
    m_pages.append(data);
    ResponseParser parser;
    parser.loadJSONResponse(QString::fromUtf8(data));

    if (m_pageLimit < 0) {
        const qint64 total = qMax(0, parser.resultCount());
        // Rounded up: a total of 250 gives (250 + 99) / 100 = 3 pages, and a total of 0 still
        // allows the one page already fetched. Set from the first answer only, so later totals
        // cannot raise it.
        m_pageLimit = qMax<qint64>(1, (total + pageSize - 1) / pageSize);
    }

    // If the answer to offset 100 still reports page 1, this is 100 again, which is not above
    // m_lastOffset, and the run stops.
    const qint64 nextOffset = qint64(parser.currentPage()) * pageSize;
    // A service that repeats an offset, or claims more pages than its total holds, would keep
    // the retrieval going for ever.
    if (parser.currentPage() >= parser.pageCount() || m_pages.size() >= m_pageLimit || nextOffset <= m_lastOffset) {
        finish();
        return;
    }
    requestPage(nextOffset);
}

void ComicVineAllVolumeComicsRetriever::finish()
{
    // When not one page was usable the service's own answer says why (a bad key, a rate
    // limit); an empty merged list would read as a series without issues.
    ResponseParser last;
    // constLast() needs a page in the list; finish() is called only after one was appended.
    last.loadJSONResponse(QString::fromUtf8(m_pages.constLast()));
    if (m_pages.size() == 1 && last.hasError())
        emit allVolumeComicsInfo(QString::fromUtf8(m_pages.constLast()));
    else
        emit allVolumeComicsInfo(mergedResponse());
    emit finished();
}

QString ComicVineAllVolumeComicsRetriever::mergedResponse() const
{
    QJsonArray results;
    for (const QByteArray &page : m_pages) {
        const QJsonObject answer = QJsonDocument::fromJson(page).object();
        // Unusable pages are skipped, so one bad page costs its own results and not the rest.
        if (answer.isEmpty() || answer.value(QLatin1String("error")) != QJsonValue(QStringLiteral("OK"))
            || !answer.value(QLatin1String("results")).isArray())
            continue;
        const QJsonArray pageResults = answer.value(QLatin1String("results")).toArray();
        for (const QJsonValue &result : pageResults)
            results.append(result);
    }
    QJsonObject merged;
    merged.insert(QStringLiteral("error"), QStringLiteral("OK"));
    merged.insert(QStringLiteral("status_code"), 1);
    // Counts what was merged and not the service's total, so the number agrees with the results
    // array.
    merged.insert(QStringLiteral("number_of_total_results"), results.size());
    merged.insert(QStringLiteral("offset"), 0);
    merged.insert(QStringLiteral("results"), results);
    return QString::fromUtf8(QJsonDocument(merged).toJson(QJsonDocument::Compact));
}
