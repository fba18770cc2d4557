/*
 * Builds listener settings from a QSettings object in one pass: most absent keys keep the struct's
 * own defaults, file names are made absolute, and two durations are corrected at the end.
 */
#include "listenersettings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace quentra {

namespace {

QString resolvedPath(const QSettings &settings, const QString &key)
{
    const QString name = settings.value(key).toString();
    // An empty name must stay empty; joined to the folder it would turn into the folder's own
    // path.
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    // Relative names count from the settings file, not the working directory: "ssl/key.pem" in
    // /etc/app/server.ini gives /etc/app/ssl/key.pem.
    const QString folder = QFileInfo(settings.fileName()).absolutePath();
    return QDir(folder).absoluteFilePath(name);
}

} // namespace

ListenerSettings ListenerSettings::fromSettings(const QSettings &settings)
{
    ListenerSettings s;
    s.host = settings.value("host").toString();
    s.port = quint16(settings.value("port", 0).toUInt());
    s.minThreads = settings.value("minThreads", s.minThreads).toInt();
    s.maxThreads = settings.value("maxThreads", s.maxThreads).toInt();
    s.cleanupInterval = settings.value("cleanupInterval", s.cleanupInterval).toInt();
    s.readTimeout = settings.value("readTimeout", s.readTimeout).toInt();
    s.requestTimeout = settings.value("requestTimeout", s.requestTimeout).toInt();
    s.maxRequestSize = settings.value("maxRequestSize", s.maxRequestSize).toLongLong();
    s.maxMultiPartSize = settings.value("maxMultiPartSize", s.maxMultiPartSize).toLongLong();
    s.sslKeyFile = resolvedPath(settings, "sslKeyFile");
    s.sslCertFile = resolvedPath(settings, "sslCertFile");
    s.caCertFile = resolvedPath(settings, "caCertFile");
    s.verifyPeer = settings.value("verifyPeer", false).toBool();
    // Text that is no number reads as 0, so it ends up here too.
    if (s.cleanupInterval < 1)
        s.cleanupInterval = 1000;
    // The default in s is already overwritten, so a fresh object supplies it.
    if (s.requestTimeout < 1)
        s.requestTimeout = ListenerSettings().requestTimeout;
    return s;
}

} // namespace quentra
