#ifndef HTTPWORKER_H
#define HTTPWORKER_H

#include <QByteArray>
#include <QString>
#include <QThread>
#include <QUrl>

// One HTTP GET on a thread of its own. Exactly one of dataReady (the body, also
// after an HTTP or network error) and timeout (no reply within 5000 ms) is emitted
// per run, from the worker thread. Connect finished() to deleteLater().
class HttpWorker : public QThread
{
    Q_OBJECT
public:
    HttpWorker(const QString &url, const QString &userAgent);
    ~HttpWorker() override;

    static constexpr int timeoutMs = 5000;

public slots:
    void get();
    QByteArray getResult();
    bool wasValid();
    bool wasTimeout();

signals:
    void dataReady(const QByteArray &body);
    void timeout();

protected:
    void run() override;

private:
    QUrl m_url;
    QString m_userAgent;
    QByteArray m_result;
    bool m_replyError = false;
    bool m_timedOut = false;
};

#endif
