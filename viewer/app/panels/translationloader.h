#ifndef TRANSLATIONLOADER_H
#define TRANSLATIONLOADER_H

#include <QString>
#include <QThread>
#include <QUrl>

// One request to the web translation service on a thread of its own. Exactly one of
// requestFinished, timeOut and error is emitted per run, from the worker thread. Connect
// finished() to deleteLater(). Touches only its own values and what run() creates.
class TranslationLoader : public QThread
{
    Q_OBJECT
public:
    TranslationLoader(const QString &text, const QString &from, const QString &to, const QUrl &serviceUrl);

    static constexpr int timeoutMs = 5000;

    // The service's address followed by "/get?q=...&langpair=from|to", the text as
    // percent-encoded UTF-8.
    static QUrl requestUrl(const QUrl &serviceUrl, const QString &text, const QString &from, const QString &to);
    // responseData.translatedText of a JSON answer; empty for anything else.
    static QString translatedText(const QByteArray &body);

signals:
    void requestFinished(const QString &translation);
    void timeOut();
    void error();

protected:
    void run() override;

private:
    const QString m_text;
    const QString m_from;
    const QString m_to;
    const QUrl m_serviceUrl;
};

#endif
