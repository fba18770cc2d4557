#ifndef PROGRAMSANDBOX_H
#define PROGRAMSANDBOX_H

// The real library manager as a child process of a test: a sandbox of its own folders, one run
// of a program in it, and curl against its HTTP server.
#include "comicdb.h"
#include "comicfixtures.h"
#include "libraryprogram.h"
#include "testsupport.h"
#include "viewerlink.h"
#include "zimbrelversion.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

namespace ProgramSandbox {

inline QString program(const QString &name)
{
    return TestSupport::binDir() + QLatin1Char('/') + name;
}

// The folders one run sees as its own, with the HTTP server on a port nobody else uses and the
// what's-new dialog of a first start taken as seen.
class Sandbox
{
public:
    Sandbox()
    {
        for (const char *sub : { "home", "config", "data", "cache", "tmp", "runtime" })
            QDir().mkpath(m_dir.filePath(QLatin1String(sub)));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(appLocalData());
        port = TestSupport::freePort();
        QSettings settings(settingsFile(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("listener/port"), port);
        QSettings(path(QStringLiteral("data/Zimbrel/ZimbrelCommon.ini")), QSettings::IniFormat)
            .setValue(QStringLiteral("LAST_VERSION_INSTALLED"), Zimbrel::version());
    }
    QString path(const QString &sub) const { return m_dir.filePath(sub); }
    QString appLocalData() const { return path(QStringLiteral("data/Zimbrel/ZimbrelLibrary")); }
    QString settingsFile() const { return appLocalData() + QStringLiteral("/ZimbrelLibrary.ini"); }
    QString logFile() const { return appLocalData() + QStringLiteral("/zimbrellibrary.log"); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), path(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), path(QStringLiteral("runtime")));
        env.insert(QStringLiteral("TMPDIR"), path(QStringLiteral("tmp")));
        // The display is the test's own virtual X server, which the QML views need.
        return env;
    }

    // Whether a library program of this sandbox answers on the viewer endpoint, which lives
    // in the sandbox's temporary folder.
    bool endpointAnswers() const
    {
        QLocalSocket socket;
        socket.connectToServer(path(QStringLiteral("tmp/")) + QLatin1String(viewerLinkEndpointName));
        return socket.waitForConnected(500);
    }

    // Whether a library program of this sandbox serves a comic request on the viewer endpoint,
    // as the viewer sends it: the reply names `comicId`. A connection alone is taken by the system
    // before the program's event loop looks at it, and the viewer waits only seconds for a reply.
    bool linkServesComic(qulonglong libraryId, qulonglong comicId) const
    {
        QLocalSocket socket;
        socket.connectToServer(path(QStringLiteral("tmp/")) + QLatin1String(viewerLinkEndpointName));
        if (!socket.waitForConnected(500))
            return false;
        ComicDB comic;
        comic.id = comicId;
        socket.write(Zimbrel::linkMessage([&](QDataStream &out) {
            out << quint8(0) << quint64(libraryId) << quint8(Zimbrel::OpenComicSource::Folder) << quint64(0) << comic;
        }));
        QByteArray reply;
        qint32 length = -1;
        while (length < 0 || reply.size() < 4 + length) {
            if (!socket.waitForReadyRead(5000))
                return false;
            reply += socket.readAll();
            if (length < 0 && reply.size() >= 4) {
                QDataStream lengthStream(reply);
                Zimbrel::prepareLinkStream(lengthStream);
                lengthStream >> length;
            }
        }
        QDataStream in(reply.mid(4));
        Zimbrel::prepareLinkStream(in);
        ComicDB served;
        in >> served;
        return in.status() == QDataStream::Ok && served.id == comicId;
    }

    // A library made by the real scanner from `comics` cbz files of three pages each.
    bool createLibrary(const QString &name, const QString &folder, int comics)
    {
        for (int i = 0; i < comics; ++i) {
            QString error;
            if (!ComicFixtures::makeArchive(path(folder) + QStringLiteral("/Series/Issue %1.cbz").arg(i + 1),
                                            ComicFixtures::Packer::ZipStored, ComicFixtures::numberedPages(3), &error)) {
                qWarning() << error;
                return false;
            }
        }
        return scanLibrary(name, folder);
    }

    // The real scanner's library of whatever `folder` holds.
    bool scanLibrary(const QString &name, const QString &folder)
    {
        QProcess scanner;
        scanner.setProcessEnvironment(environment());
        scanner.start(program(QStringLiteral("ZimbrelLibraryServer")),
                      { QStringLiteral("create-library"), name, path(folder) });
        return scanner.waitForFinished(120000) && scanner.exitStatus() == QProcess::NormalExit && scanner.exitCode() == 0;
    }

    int port = 0;

private:
    QTemporaryDir m_dir;
};

// One run of a program; killed when the test leaves early.
class Run
{
public:
    Run(const Sandbox &sandbox, const QStringList &arguments)
        : Run(program(QStringLiteral("ZimbrelLibrary")), arguments, sandbox.environment())
    {
    }
    Run(const QString &path, const QStringList &arguments, const QProcessEnvironment &environment)
    {
        m_process.setProgram(path);
        m_process.setArguments(arguments);
        m_process.setProcessEnvironment(environment);
        m_process.start();
    }
    ~Run()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool started() { return m_process.waitForStarted(); }
    bool running() const { return m_process.state() == QProcess::Running; }
    qint64 processId() const { return m_process.processId(); }

    // Waits for the end; its exit code, or -1 when it crashed or did not end in time.
    int finish(int timeoutMs = 60000)
    {
        if (!m_process.waitForFinished(timeoutMs))
            return -1;
        collect();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

    QString output()
    {
        collect();
        return m_output;
    }

private:
    void collect()
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        m_output += QString::fromUtf8(m_process.readAllStandardError());
    }

    QProcess m_process;
    QString m_output;
};

// Runs curl against the sandbox's server; the body, and the HTTP status in `status`.
inline QByteArray curl(const Sandbox &sandbox, const QString &path, const QString &requestId, int *status)
{
    QTemporaryDir dir;
    const QString body = dir.filePath(QStringLiteral("body"));
    QByteArray out;
    const int code = TestSupport::run(QStringLiteral("curl"),
                                      { QStringLiteral("-q"), QStringLiteral("--noproxy"), QStringLiteral("*"),
                                        QStringLiteral("-s"), QStringLiteral("--max-time"), QStringLiteral("30"),
                                        QStringLiteral("-H"), QStringLiteral("x-request-id: ") + requestId,
                                        QStringLiteral("-o"), body, QStringLiteral("-w"), QStringLiteral("%{http_code}"),
                                        QStringLiteral("http://127.0.0.1:%1%2").arg(sandbox.port).arg(path) },
                                      {}, &out);
    *status = code == 0 ? out.toInt() : -1;
    QFile file(body);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace ProgramSandbox

#endif
