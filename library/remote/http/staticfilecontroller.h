#ifndef QUENTRA_STATICFILECONTROLLER_H
#define QUENTRA_STATICFILECONTROLLER_H

#include "httprequesthandler.h"

#include <QByteArray>
#include <QCache>
#include <QMutex>
#include <QString>

class QFile;
class QSettings;

namespace quentra {

// Serves the files below the docroot with a content type by suffix, a
// "Cache-Control" max-age and a small in-memory cache. Shared by every
// connection thread; the cache has its own lock.
class StaticFileController : public HttpRequestHandler
{
    Q_OBJECT
    Q_DISABLE_COPY(StaticFileController)
public:
    // settings: the "docroot" group, already entered; read once here.
    explicit StaticFileController(const QSettings *settings, QObject *parent = nullptr);
    ~StaticFileController() override;

    void service(HttpRequest &request, HttpResponse &response) override;

    // Empty when the suffix is unknown (suffixes are compared with case).
    QByteArray contentType(const QString &fileName) const;
    const QString &docroot() const { return m_docroot; }

private:
    struct CacheEntry {
        QByteArray document;
        qint64 created = 0;
        QString fileName;
    };

    bool insideDocroot(const QString &resolvedPath) const;
    static QString openedPath(const QFile &file, const QString &fileName);

    QString m_docroot;
    // The docroot with every link resolved, once; files must lie below it.
    QString m_resolvedDocroot;
    QByteArray m_encoding;
    int m_maxAge;
    int m_cacheTimeout;
    qint64 m_maxCachedFileSize;
    QCache<QByteArray, CacheEntry> m_cache;
    QMutex m_mutex;
};

} // namespace quentra

#endif
