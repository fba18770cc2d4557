/*
 * Performs one GET on the worker thread by waiting in a local event loop until the reply finishes
 * or the timer fires, then reports the outcome by signal. The network manager, loop and timer are
 * created inside run() so that they belong to the worker thread.
 */
#include "translationloader.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

TranslationLoader::TranslationLoader(const QString &text, const QString &from, const QString &to, const QUrl &serviceUrl)
    : m_text(text)
    , m_from(from)
    , m_to(to)
    , m_serviceUrl(serviceUrl)
{
}

QUrl TranslationLoader::requestUrl(const QUrl &serviceUrl, const QString &text, const QString &from, const QString &to)
{
    QByteArray address = serviceUrl.toEncoded(QUrl::StripTrailingSlash);
    // Each value is encoded by itself, so that a separator inside the text stays text: "a&b" is
    // sent as "a%26b".
    address += "/get?q=" + QUrl::toPercentEncoding(text) + "&langpair=" + QUrl::toPercentEncoding(from) + '|'
        + QUrl::toPercentEncoding(to);
    return QUrl::fromEncoded(address);
}

QString TranslationLoader::translatedText(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    // A missing level or one of the wrong type reads as an empty object or string, so broken JSON
    // also ends as an empty text, which run() reports as error().
    return document.object().value(QStringLiteral("responseData")).toObject().value(QStringLiteral("translatedText")).toString();
}

void TranslationLoader::run()
{
    QNetworkAccessManager manager;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer); // a coarse timer may fire up to 5% early
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);

    QNetworkReply *reply = manager.get(QNetworkRequest(requestUrl(m_serviceUrl, m_text, m_from, m_to)));
    timer.start(timeoutMs);
    loop.exec();

    // A single-shot timer is inactive once it has fired, which tells which of the two events ended
    // the loop.
    if (!timer.isActive()) {
        emit timeOut();
    } else if (reply->error() != QNetworkReply::NoError) {
        emit error();
    } else {
        const QString translation = translatedText(reply->readAll());
        if (translation.isEmpty())
            emit error();
        else
            emit requestFinished(translation);
    }
    // The manager takes any unfinished reply with it.
}
