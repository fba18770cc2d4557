#ifndef QUENTRA_LISTENERSETTINGS_H
#define QUENTRA_LISTENERSETTINGS_H

#include <QString>

class QSettings;

namespace quentra {

// The "listener" settings group, read once into a value so connection
// threads never share a QSettings object. Defaults are the kit's own.
struct ListenerSettings {
    QString host;
    quint16 port = 0;
    int minThreads = 1;
    int maxThreads = 100;
    int cleanupInterval = 1000;
    // Longest silence on a connection, between requests or inside one.
    int readTimeout = 10000;
    // Longest time one request may take to arrive, head and body, however
    // steadily its bytes come.
    int requestTimeout = 30000;
    qint64 maxRequestSize = 16000;
    qint64 maxMultiPartSize = 1000000;
    // Absolute paths; relative ones in the file are resolved against the
    // folder of the settings file.
    QString sslKeyFile;
    QString sslCertFile;
    QString caCertFile;
    bool verifyPeer = false;

    // Reads the keys of the settings object's current group.
    static ListenerSettings fromSettings(const QSettings &settings);
};

} // namespace quentra

#endif
