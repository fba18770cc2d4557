/*
 * Builds and sends Comic Vine requests and passes the raw answers on by signal or return value.
 * Asynchronous calls for one answer go through startRequest(), startIdRequest() or startCover(),
 * which check their input, start an HttpWorker and connect its outcomes; synchronous ones go
 * through fetchNow(), which waits for the worker. The full issue list is left to a
 * ComicVineAllVolumeComicsRetriever. Asynchronous refusals are queued, so they reach the caller
 * after the call has returned, as real answers do.
 */
#include "comicvineclient.h"

#include "comicvineallvolumecomicsretriever.h"
#include "httpworker.h"
#include "zimbrelconstants.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// Reserved characters are encoded too, so a query such as "a&b" becomes a%26b and stays one value;
// the result is plain ASCII, hence fromLatin1().
QString encoded(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString notAnIdText()
{
    return QCoreApplication::translate("ComicVineClient", "Comic Vine gave no usable id for this entry.");
}

} // namespace

QString comicVineRequestUrl(const QString &templateText, const ComicVineConnection &connection,
                            const QString &first, const QString &second)
{
    // The two-argument arg() expects both markers, so a template with only %1 takes the single
    // form and second is ignored.
    QString url = templateText.contains(QLatin1String("%2")) ? templateText.arg(encoded(first), encoded(second))
                                                             : templateText.arg(encoded(first));
    url.replace(webAddressPlaceholder, connection.baseUrl);
    // The address above goes in as it is, since its colon and slashes are syntax, while the key is
    // encoded like the other values.
    url.replace(apiKeyPlaceholder, encoded(connection.apiKey));
    return url;
}

bool ComicVineClient::isServiceId(const QString &id)
{
    // Up to 18 digits always fits a 64-bit number.
    if (id.isEmpty() || id.size() > 18)
        return false;
    // Compared with '0' to '9' directly, because QChar::isDigit() would also accept digits of
    // other scripts.
    return std::all_of(id.cbegin(), id.cend(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

QString ComicVineClient::tooLargeText()
{
    return QCoreApplication::translate("ComicVineClient", "The answer from Comic Vine is larger than %1 MB and was not read.")
        .arg(maximumAnswerSize / (1024 * 1024));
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
    // An offset is passed here, where search() passes the page number: page 1 gives 0, page 3
    // gives 200. Widening to qint64 first keeps a large page from overflowing int.
    startRequest(exactVolumeSearchUrlTemplate, query, QString::number(qint64(page) * 100 - 100),
                 &ComicVineClient::proccessVolumesSearchData);
}

void ComicVineClient::getSeriesDetail(const QString &id)
{
    startIdRequest(volumeDetailUrlTemplate, id, QString(), &ComicVineClient::proccessSeriesDetailData);
}

void ComicVineClient::getSeriesCover(const QString &url)
{
    startCover(url, &ComicVineClient::seriesCover);
}

void ComicVineClient::getVolumeComicsInfo(const QString &idVolume, int page)
{
    // Same offset as in searchExactVolume(): page 2 gives 100.
    startIdRequest(volumeIssuesUrlTemplate, idVolume, QString::number(qint64(page) * 100 - 100),
                 &ComicVineClient::processVolumeComicsInfo);
}

void ComicVineClient::getAllVolumeComicsInfo(const QString &idVolume)
{
    QString problem = m_connection.problem();
    // A connection problem is reported before a bad id, as one refusal carries one message.
    if (problem.isEmpty() && !isServiceId(idVolume))
        problem = notAnIdText();
    if (!problem.isEmpty()) {
        refuseLater(problem);
        return;
    }
    auto *retriever = new ComicVineAllVolumeComicsRetriever(m_connection, idVolume);
    connect(retriever, &ComicVineAllVolumeComicsRetriever::allVolumeComicsInfo, this,
            &ComicVineClient::volumeComicsInfo);
    connect(retriever, &ComicVineAllVolumeComicsRetriever::finished, this, &ComicVineClient::finished);
    // The client deletes itself once the retriever has finished, so for this call it must live on
    // the heap and not be used afterwards. The relay above is connected first, so listeners get
    // finished() before that.
    connect(retriever, &ComicVineAllVolumeComicsRetriever::finished, this, &QObject::deleteLater);
    connect(retriever, &ComicVineAllVolumeComicsRetriever::finished, retriever, &QObject::deleteLater);
    connect(retriever, &ComicVineAllVolumeComicsRetriever::timeOut, this, &ComicVineClient::timeOut);
    connect(retriever, &ComicVineAllVolumeComicsRetriever::failed, this, &ComicVineClient::failed);
    retriever->requestPage(0);
}

QByteArray ComicVineClient::getComicDetail(const QString &id, bool &outError, bool &outTimeout)
{
    return fetchNow(issueDetailUrlTemplate, id, outError, outTimeout);
}

void ComicVineClient::getComicDetailAsync(const QString &id)
{
    startIdRequest(issueDetailUrlTemplate, id, QString(), &ComicVineClient::proccessComicDetailData);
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
    // The body is not examined, so an error reported inside the JSON goes out as a result too and
    // is left to the listener.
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
    // Checked before a worker exists, so without a usable key or address no thread is started.
    const QString problem = m_connection.problem();
    if (!problem.isEmpty()) {
        refuseLater(problem);
        return;
    }
    auto *worker = new HttpWorker(comicVineRequestUrl(templateText, m_connection, first, second),
                                  m_connection.userAgent);
    worker->setMaximumBodySize(maximumAnswerSize);
    connect(worker, &HttpWorker::dataReady, this, slot);
    connect(worker, &HttpWorker::timeout, this, &ComicVineClient::timeOut);
    connect(worker, &HttpWorker::tooLarge, this, [this] {
        emit failed(tooLargeText());
        emit finished();
    });
    // The worker is given no parent and deletes itself when its thread ends, even if the client is
    // gone by then.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
}

void ComicVineClient::startIdRequest(const QString &templateText, const QString &id, const QString &second,
                                     BodySlot slot)
{
    // With a connection problem the id is passed on unchecked; startRequest() then refuses and
    // reports that problem, so a bad id still goes nowhere.
    if (!isServiceId(id) && m_connection.problem().isEmpty()) {
        refuseLater(notAnIdText());
        return;
    }
    startRequest(templateText, id, second, slot);
}

void ComicVineClient::startCover(const QString &url, void (ComicVineClient::*coverSignal)(const QByteArray &))
{
    // Picture addresses come from the service's answers: only web addresses are fetched.
    if (!ComicVineConnection::isFetchableImageUrl(url)) {
        // An empty array stands for no picture. It is queued so that a caller that connects after
        // the call still receives it.
        QMetaObject::invokeMethod(
            this, [this, coverSignal] { emit(this->*coverSignal)(QByteArray()); }, Qt::QueuedConnection);
        return;
    }
    // No key is put into the address, so problem() is not asked, and covers can load without a
    // stored key.
    auto *worker = new HttpWorker(url, m_connection.userAgent);
    worker->setMaximumBodySize(maximumAnswerSize);
    connect(worker, &HttpWorker::dataReady, this, coverSignal);
    // A cover that never comes, or comes too large, reads as no picture, so the page can say so.
    connect(worker, &HttpWorker::timeout, this, [this, coverSignal] { emit(this->*coverSignal)(QByteArray()); });
    connect(worker, &HttpWorker::tooLarge, this, [this, coverSignal] { emit(this->*coverSignal)(QByteArray()); });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start(QThread::InheritPriority);
}

QByteArray ComicVineClient::fetchNow(const QString &templateText, const QString &id, bool &outError,
                                     bool &outTimeout)
{
    outError = false;
    outTimeout = false;
    m_lastProblem = m_connection.problem();
    if (m_lastProblem.isEmpty() && !isServiceId(id))
        m_lastProblem = notAnIdText();
    if (!m_lastProblem.isEmpty()) {
        outError = true;
        return {};
    }
    HttpWorker worker(comicVineRequestUrl(templateText, m_connection, id), m_connection.userAgent);
    worker.setMaximumBodySize(maximumAnswerSize);
    worker.start(QThread::InheritPriority);
    // Blocks until the thread has ended, so the local worker is not destroyed while running and
    // its results can be read without signals.
    worker.wait();
    outError = !worker.wasValid();
    outTimeout = worker.wasTimeout();
    if (worker.wasTooLarge())
        m_lastProblem = tooLargeText();
    // For other errors the body is still returned, so a caller has to look at outError and not
    // only at the bytes.
    return outTimeout || worker.wasTooLarge() ? QByteArray() : worker.getResult();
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
