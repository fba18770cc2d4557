// The real viewer program from process start to its first page on screen, for a 100-page cbz:
// each run is a new process with settings folders of its own. Times are taken here from the
// start request to the line the program logs once the first page has been painted, and from the
// program's own figure in that line (counted from the start of main). The program draws on a
// private Xvfb (Mesa's software GL) started here, or on $DISPLAY when that is set. Its version
// check goes to a loopback stub started here, and the what's-new dialog of a first start is
// taken as seen, so nothing leaves the machine and no dialog is timed.
#include "comicfixtures.h"
#include "testsupport.h"
#include "xvfbserver.h"
#include "zimbrelversion.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Answers every request with an old version file, on a thread of its own: the main thread
// blocks in the reads of the program's output.
class VersionFileStub
{
public:
    VersionFileStub()
    {
        m_server.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(&m_server, [this] {
            QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
                while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                        const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
                        socket->setProperty("head", head);
                        if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
                            return;
                        socket->setProperty("answered", true);
                        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 6\r\n"
                                      "Connection: close\r\n\r\n0.0.1\n");
                        socket->disconnectFromHost();
                    });
                    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                }
            });
            m_server.listen(QHostAddress::LocalHost, 0);
        }, Qt::BlockingQueuedConnection);
    }
    ~VersionFileStub()
    {
        QMetaObject::invokeMethod(&m_server, [this] { m_server.close(); }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    bool isListening() const { return m_server.serverPort() != 0; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/version.txt").arg(m_server.serverPort()); }

private:
    QThread m_thread;
    QTcpServer m_server;
};

struct Times {
    double window = -1;   // start request to "window shown"
    double page = -1;     // start request to "first page shown"
    double ownPage = -1;  // the program's own figure, from main
};

Times runOnce(const QString &program, const QString &comic, const QString &folder, const QString &versionUrl)
{
    for (const char *sub : { "home", "config", "data", "cache", "tmp" })
        QDir().mkpath(folder + QLatin1Char('/') + QLatin1String(sub));
    // The check is due, as on most starts, but asks the stub.
    QSettings(folder + QStringLiteral("/data/Zimbrel/Zimbrel/Zimbrel.ini"), QSettings::IniFormat)
        .setValue("VERSION_CHECK_URL", versionUrl);
    QSettings(folder + QStringLiteral("/data/Zimbrel/ZimbrelCommon.ini"), QSettings::IniFormat)
        .setValue("LAST_VERSION_INSTALLED", Zimbrel::version());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", folder + "/home");
    env.insert("XDG_CONFIG_HOME", folder + "/config");
    env.insert("XDG_DATA_HOME", folder + "/data");
    env.insert("XDG_CACHE_HOME", folder + "/cache");
    env.insert("TMPDIR", folder + "/tmp");
    env.insert("QT_QPA_PLATFORM", "xcb");

    QProcess process;
    process.setProcessEnvironment(env);
    Times times;
    QString errors;
    QElapsedTimer timer;
    timer.start();
    process.start(program, { "--loglevel=debug", comic });
    static const QRegularExpression own(QStringLiteral("first page shown after (\\d+) ms"));
    while (timer.elapsed() < 30000 && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(5);
        errors += QString::fromUtf8(process.readAllStandardError());
        if (times.window < 0 && errors.contains("window shown"))
            times.window = timer.nsecsElapsed() / 1e6;
        const QRegularExpressionMatch match = own.match(errors);
        if (match.hasMatch()) {
            times.page = timer.nsecsElapsed() / 1e6;
            times.ownPage = match.captured(1).toDouble();
            break;
        }
    }
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
    if (times.page < 0)
        std::printf("  run without a first page:\n%s\n", qPrintable(errors.right(2000)));
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}

}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TestSupport::XvfbServer xvfb;
    if (!xvfb.useUnlessDisplaySet()) {
        std::printf("could not start Xvfb\n");
        return 1;
    }
    const QString program = QCoreApplication::applicationDirPath() + "/Zimbrel";
    QTemporaryDir dir;
    const QString comic = dir.filePath("hundred.cbz");
    QString error;
    if (!ComicFixtures::makeArchive(comic, ComicFixtures::Packer::ZipStored,
                                    ComicFixtures::scanLikePages(100, QSize(1600, 2400)), &error)) {
        std::printf("could not make the comic: %s\n", qPrintable(error));
        return 1;
    }

    VersionFileStub stub;
    if (!stub.isListening()) {
        std::printf("could not start the version file stub\n");
        return 1;
    }
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    std::vector<double> window, page, ownPage;
    for (int i = 0; i < runs; ++i) {
        const Times t = runOnce(program, comic, dir.filePath(QStringLiteral("run%1").arg(i)), stub.url());
        if (t.page < 0)
            continue;
        window.push_back(t.window);
        page.push_back(t.page);
        ownPage.push_back(t.ownPage);
    }
    std::printf("viewer start-up, 100-page cbz of 1600x2400 JPEG pages, %zu of %d runs, X display %s\n", page.size(),
                runs, qgetenv("DISPLAY").constData());
    std::printf("  process start to window shown:     %7.1f ms (median; min %.1f)\n", median(window),
                window.empty() ? -1 : *std::min_element(window.begin(), window.end()));
    std::printf("  process start to first page shown: %7.1f ms (median; min %.1f, max %.1f)\n", median(page),
                page.empty() ? -1 : *std::min_element(page.begin(), page.end()),
                page.empty() ? -1 : *std::max_element(page.begin(), page.end()));
    std::printf("  main() to first page shown:        %7.1f ms (median, the program's own figure)\n", median(ownPage));
    return page.empty() ? 1 : 0;
}
