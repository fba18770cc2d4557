#include "comicvineclient.h"

#include "comicvineallvolumecomicsretriever.h"
#include "httpworker.h"
#include "zimbrelconstants.h"

namespace {

QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace

QString comicVineRequestUrl(const QString &templateText, const ComicVineConnection &connection,
                            const QString &first, const QString &second)
{
    QString url = templateText.contains(QLatin1String("%2")) ? templateText.arg(encoded(first), encoded(second))
                                                             : templateText.arg(encoded(first));
    url.replace(webAddressPlaceholder, connection.baseUrl);
    url.replace(apiKeyPlaceholder, encoded(connection.apiKey));
    return url;
}

ComicVineClient::ComicVineClient(const ComicVineConnection &connection, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
{
}

void ComicVineClient::search(const QString &query, int page)
{
    startRequest(volumeSearchUrlTemplate, query, QString::number(page), &ComicVineClient::proccessVolumesSearchData);
}

void ComicVineClient::searchExactVolume(const QString &query, int page)
{
    startRequest(exactVolumeSearchUrlTemplate, query, QString::number(qint64(page) * 100 - 100),
                 &ComicVineClient::proccessVolumesSearchData);
}

void ComicVineClient::getSeriesDetail(const QString &id)
{
    startRequest(volumeDetailUrlTemplate, id, QString(), &ComicVineClient::proccessSeriesDetailData);
}

void ComicVineClient::getSeriesCover(const QString &url)
{
    startCover(url, &ComicVineClient::seriesCover);
}

void ComicVineClient::getVolumeComicsInfo(const QString &idVolume, int page)
{
    startRequest(volumeIssuesUrlTemplate, idVolume, QString::number(qint64(page) * 100 - 100),
                 &ComicVineClient::processVolumeComicsInfo);
}

void ComicVineClient::getAllVolumeComicsInfo(const QString &idVolume)
{
    const QString problem = m_connection.problem();
    if (!problem.isEmpty()) {
        refuseLater(problem);
        return;
    }
    auto *retriever = new ComicVineAllVolumeComicsRetriever(m_connection, idVolume);
    connect(retriever, &ComicVineAllVolumeComicsRetriever::allVolumeComicsInfo, this,
            &ComicVineClient::volumeComicsInfo);
    connect(retriever, &ComicVineAllVolumeComicsRetriever::finished, this, &ComicVineClient::finished);
    connect(retriever, &ComicVineAllVolumeComicsRetriever::finished, this, &QObject::deleteLater);
    connect(retriever, &ComicVineAllVolumeComicsRetriever::finished, retriever, &QObject::deleteLater);
    connect(retriever, &ComicVineAllVolumeComicsRetriever::timeOut, this, &ComicVineClient::timeOut);
    retriever->requestPage(0);
}

QByteArray ComicVineClient::getComicDetail(const QString &id, bool &outError, bool &outTimeout)
{
    return fetchNow(issueDetailUrlTemplate, id, outError, outTimeout);
}

void ComicVineClient::getComicDetailAsync(const QString &id)
{
    startRequest(issueDetailUrlTemplate, id, QString(), &ComicVineClient::proccessComicDetailData);
}

void ComicVineClient::getComicCover(const QString &url)
{
    startCover(url, &ComicVineClient::comicCover);
}

QByteArray ComicVineClient::getStoryArcDetail(const QString &id, bool &outError, bool &outTimeout)
{
    return fetchNow(storyArcDetailUrlTemplate, id, outError, outTimeout);
}

void ComicVineClient::proccessVolumesSearchData(const QByteArray &data)
{
    emit searchResult(QString::fromUtf8(data));
    emit finished();
}

void ComicVineClient::proccessSeriesDetailData(const QByteArray &data)
{
    emit seriesDetail(QString::fromUtf8(data));
    emit finished();
}

void ComicVineClient::processVolumeComicsInfo(const QByteArray &data)
{
    emit volumeComicsInfo(QString::fromUtf8(data));
    emit finished();
}

void ComicVineClient::proccessComicDetailData(const QByteArray &data)
{
    emit comicDetail(QString::fromUtf8(data));
    emit finished();
}

void ComicVineClient::startRequest(const QString &templateText, const QString &first, const QString &second,
                                   BodySlot slot)
{
    const QString problem = m_connection.problem();
    if (!problem.isEmpty()) {
        refuseLater(problem);
        return;
    }
    auto *worker = new HttpWorker(comicVineRequestUrl(templateText, m_connection, first, second),
                                  m_connection.userAgent);
    connect(worker, &HttpWorker::dataReady, this, slot);
    connect(worker, &HttpWorker::timeout, this, &ComicVineClient::timeOut);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
}

void ComicVineClient::startCover(const QString &url, void (ComicVineClient::*coverSignal)(const QByteArray &))
{
    // Picture addresses come from the service's answers: only web addresses are fetched.
    if (!ComicVineConnection::isFetchableImageUrl(url)) {
        QMetaObject::invokeMethod(
            this, [this, coverSignal] { emit(this->*coverSignal)(QByteArray()); }, Qt::QueuedConnection);
        return;
    }
    auto *worker = new HttpWorker(url, m_connection.userAgent);
    connect(worker, &HttpWorker::dataReady, this, coverSignal);
    // A cover that never comes reads as no picture, so the page can say so.
    connect(worker, &HttpWorker::timeout, this, [this, coverSignal] { emit(this->*coverSignal)(QByteArray()); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
}

QByteArray ComicVineClient::fetchNow(const QString &templateText, const QString &id, bool &outError,
                                     bool &outTimeout)
{
    outError = false;
    outTimeout = false;
    if (!m_connection.problem().isEmpty()) {
        outError = true;
        return {};
    }
    HttpWorker worker(comicVineRequestUrl(templateText, m_connection, id), m_connection.userAgent);
    worker.start(QThread::InheritPriority);
    worker.wait();
    outError = !worker.wasValid();
    outTimeout = worker.wasTimeout();
    return outTimeout ? QByteArray() : worker.getResult();
}

void ComicVineClient::refuseLater(const QString &message)
{
    // Queued, so that connections made after the call still see the answer.
    QMetaObject::invokeMethod(
        this,
        [this, message] {
            emit failed(message);
            emit finished();
        },
        Qt::QueuedConnection);
}
