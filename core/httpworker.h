#ifndef HTTPWORKER_H
#define HTTPWORKER_H

#include <QByteArray>
#include <QString>
#include <QThread>
#include <QUrl>

// One HTTP GET on a thread of its own. Exactly one of dataReady (the body, also
// after an HTTP or network error), timeout (no reply within 5000 ms) and tooLarge (the
// body would pass the limit set with setMaximumBodySize) is emitted per run, from the
// worker thread. Connect finished() to deleteLater().
class HttpWorker : public QThread
{
    Q_OBJECT
public:
    HttpWorker(const QString &url, const QString &userAgent);
    ~HttpWorker() override;

    static constexpr int timeoutMs = 5000;

    // Before start(): a body longer than `bytes` is not read on; 0 (the default) reads any.
    void setMaximumBodySize(qint64 bytes) { m_maximumBodySize = bytes; }

public slots:
    void get();
    QByteArray getResult();
    bool wasValid();
    bool wasTimeout();
    bool wasTooLarge();

signals:
    void dataReady(const QByteArray &body);
    void timeout();
    void tooLarge();

protected:
    void run() override;

private:
    QUrl m_url;
    QString m_userAgent;
    QByteArray m_result;
    bool m_replyError = false;
    bool m_timedOut = false;
    bool m_tooLarge = false;
    qint64 m_maximumBodySize = 0;
};

#endif
