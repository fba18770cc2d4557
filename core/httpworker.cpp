/*
 * Runs one GET in a private event loop on the worker thread, so the caller's thread never blocks
 * on the network. The loop ends when the reply finishes, the timer fires or the size check trips;
 * the code after it works out which one happened, sets the result fields and emits the matching
 * signal. Those fields have no lock, so read them after one of the signals or once the thread has
 * finished.
 */
#include "httpworker.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

HttpWorker::HttpWorker(const QString &url, const QString &userAgent)
    : QThread(nullptr)
    , m_url(url, QUrl::TolerantMode)
    , m_userAgent(userAgent)
{
}

HttpWorker::~HttpWorker()
{
    // Deleting a running thread would abort the process; wait for the fetch instead.
    wait();
}

void HttpWorker::get()
{
    start();
}

// Stays empty after a timeout or an oversized body, as only a finished reply is read.
QByteArray HttpWorker::getResult()
{
    return m_result;
}

bool HttpWorker::wasValid()
{
    return !m_replyError;
}

bool HttpWorker::wasTimeout()
{
    return m_timedOut;
}

bool HttpWorker::wasTooLarge()
{
    return m_tooLarge;
}

void HttpWorker::run()
{
    // These objects are created inside run() so that they belong to this thread and its loop
    // delivers their events.
    QNetworkAccessManager manager;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5% early

    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);

    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    // Declared after the manager, so it is destroyed first; the manager is the reply's parent and
    // would otherwise delete it too.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    if (m_maximumBodySize > 0) {
        // Both the announced length and what actually arrives count: a server may announce
        // nothing, or less than it sends.
        const auto checkSize = [this, &loop, &reply](qint64 received, qint64 total) {
            // An unknown length arrives as -1 or 0 and so never trips the limit. With a limit of
            // 1000, a body of exactly 1000 bytes passes and 1001 stops the loop.
            if (!m_tooLarge && (received > m_maximumBodySize || total > m_maximumBodySize)) {
                m_tooLarge = true;
                loop.quit();
            }
        };
        connect(reply.get(), &QNetworkReply::downloadProgress, &loop, checkSize);
        connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&reply, checkSize] {
            checkSize(0, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
        });
    }
    timer.start(timeoutMs);
    loop.exec();

    // Tested before the timer, which is still running in this case as well and would make the
    // reply look finished.
    if (m_tooLarge) {
        timer.stop();
        m_replyError = true;
        reply->abort();
        emit tooLarge();
    } else if (timer.isActive()) {
        timer.stop();
        m_replyError = reply->error() != QNetworkReply::NoError;
        m_result = reply->readAll();
        emit dataReady(m_result);
    } else {
        m_timedOut = true;
        reply->abort();
        emit timeout();
    }
}
