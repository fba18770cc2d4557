#ifndef ZIMBRELHTTPSERVER_H
#define ZIMBRELHTTPSERVER_H

#include <QFuture>
#include <QObject>
#include <QString>

namespace quentra {
class HttpListener;
class StaticFileController;
}
class ZimbrelHttpSessionStore;

// Starts and stops the HTTP server of a library program: writes the server
// settings with their defaults, probes the port, and wires the root handler.
// Lives on the main thread; start, stop and getPort run there; the settings
// file is written on a worker after each start (settingsWritten). The signals
// re-emit those of the root handler, which fire on connection threads, so
// they arrive here queued on the main thread.
class ZimbrelHttpServer : public QObject
{
    Q_OBJECT
public:
    explicit ZimbrelHttpServer(QObject *parent = nullptr);
    ~ZimbrelHttpServer() override;

    // temporaryPort: 0 for none; otherwise used in place of the configured
    // port, which is kept in "cachedPort" until a start without one.
    void start(quint16 temporaryPort = 0);
    // Harmless when nothing runs; returns within a bounded time even while
    // handlers are busy.
    void stop();
    // The bound port in decimal; "-1" without a listener, "0" when it failed
    // to bind.
    QString getPort() const;

    bool isRunning() const { return m_listener != nullptr; }
    quentra::HttpListener *listener() const { return m_listener; }

    // The settings file the server reads: <app-local data>/<app name>.ini.
    static QString settingsFilePath();

signals:
    // The settings file holds what the latest start set, or could not be written (logged).
    void settingsWritten(bool written);
    void clientSync();
    void comicUpdated(qulonglong libraryId, qulonglong comicId);

private:
    void writeSettingsFile(const QString &settingsPath);

    quentra::HttpListener *m_listener = nullptr;
    QFuture<bool> m_settingsWrite;
};

// Process-wide: the program's server, and the store and docroot handler made
// by its latest start (read by the request handlers).
extern ZimbrelHttpServer *httpServer;
extern ZimbrelHttpSessionStore *sessionStore;
extern quentra::StaticFileController *staticFileController;

#endif
