/*
 * Runs an nginx on a loopback port and measures processor time for it and for the bench itself.
 * start() picks a port, writes a configuration into the work folder, launches nginx as a child
 * process and polls it through benchGet() until it answers. While the child runs, its process id
 * lets cpuMicroseconds() pick the master and its workers out of /proc. Once stop() has waited for
 * the child, that time shows up in reapedChildrenCpuMicroseconds() instead.
 */
#include "benchnginx.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

quint16 freePort()
{
    QTcpServer probe;
    // Port 0 lets the kernel choose a free port. The probe closes when it goes out of scope, which
    // frees the number for nginx to bind.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Started as root, nginx hands its workers to an unprivileged user unless it
// is told whom to run them as.
QString userDirective()
{
    // Without root, nginx cannot switch users and its workers already run as the current one, so
    // the directive is left out.
    if (::geteuid() != 0)
        return QString();
    const passwd *user = ::getpwuid(::geteuid());
    const group *grp = ::getgrgid(::getegid());
    if (!user || !grp)
        return QString();
    return QStringLiteral("user %1 %2;\n").arg(QString::fromLocal8Bit(user->pw_name), QString::fromLocal8Bit(grp->gr_name));
}

// utime + stime of one process from /proc, in clock ticks, and its parent; false when gone.
bool processTicks(const QString &statPath, qint64 *ticks, qint64 *parent)
{
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The command name may hold blanks; the fields after it are counted from its closing ')'.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return false;
    *parent = fields.at(1).toLongLong();
    *ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    return true;
}

// One worker per processor the bench may run on, as "auto" gives on a machine of that many.
// "auto" itself counts every online processor, also those the bench was kept off, and nginx then
// runs more workers than it has processors.
int workerCount()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The call fails when the kernel's processor mask does not fit in cpu_set_t; the count of
    // online processors then stands in, raised to 1 if sysconf reports an error.
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return int(qMax(1L, ::sysconf(_SC_NPROCESSORS_ONLN)));
    // A bench pinned to 2 processors of an 8-processor machine gets 2 workers.
    return qMax(1, CPU_COUNT(&allowed));
}

} // namespace

namespace {

qint64 rusageMicroseconds(int who)
{
    rusage usage {};
    if (::getrusage(who, &usage) != 0)
        return -1;
    // User and system time are added: 1 s + 300 us and 2 s + 500 us give 3000800. The cast widens
    // the seconds before they are multiplied.
    return (qint64(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1000000 + usage.ru_utime.tv_usec
            + usage.ru_stime.tv_usec;
}

} // namespace

qint64 ownCpuMicroseconds()
{
    return rusageMicroseconds(RUSAGE_SELF);
}

qint64 reapedChildrenCpuMicroseconds()
{
    return rusageMicroseconds(RUSAGE_CHILDREN);
}

// Adds up the ticks of the master and its direct children. A worker that has exited no longer has
// a /proc entry, so take differences only across a span in which the workers stay the same.
qint64 BenchNginx::cpuMicroseconds() const
{
    const qint64 master = m_process.processId();
    if (master <= 0)
        return -1;
    qint64 ticks = 0;
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        qint64 own = 0, parent = 0;
        // Entries that are not process ids are skipped, and so is a process that ends between the
        // listing and the read.
        if (numeric && processTicks(QStringLiteral("/proc/%1/stat").arg(entry), &own, &parent)
            && (pid == master || parent == master))
            ticks += own;
    }
    // Multiplying first keeps fractions of a second: at 100 ticks per second, 250 ticks become
    // 2500000 us.
    return ticks * 1000000 / ::sysconf(_SC_CLK_TCK);
}

// Stopping here, while m_process still exists, lets nginx end its own workers; QProcess's
// destructor would kill the master outright.
BenchNginx::~BenchNginx()
{
    stop();
}

// On failure the reason goes to error, which must not be null. A failed probe also stops the nginx
// that was started.
bool BenchNginx::start(const QString &docroot, const QString &workFolder, const QByteArray &probePath, QString *error)
{
    const QString nginx = QStandardPaths::findExecutable("nginx", { "/usr/sbin", "/usr/local/sbin", "/usr/bin" });
    if (nginx.isEmpty()) {
        *error = QStringLiteral("nginx is not installed");
        return false;
    }
    m_port = freePort();
    QDir().mkpath(workFolder + "/logs");
    QDir().mkpath(workFolder + "/temp");
    QFile conf(workFolder + "/nginx.conf");
    if (!conf.open(QIODevice::WriteOnly)) {
        *error = conf.errorString();
        return false;
    }
    // The settings a packaged nginx ships with for static files.
    conf.write(QStringLiteral("%1daemon off; worker_processes %5; pid %2/nginx.pid; error_log %2/logs/error.log;\n"
                              "events { worker_connections 4096; }\n"
                              "http { access_log off; sendfile on; tcp_nopush on; keepalive_requests 1000000;\n"
                              "  client_body_temp_path %2/temp; proxy_temp_path %2/temp; fastcgi_temp_path %2/temp;\n"
                              "  uwsgi_temp_path %2/temp; scgi_temp_path %2/temp;\n"
                              "  server { listen 127.0.0.1:%3; root %4; } }\n")
                       .arg(userDirective(), workFolder)
                       .arg(m_port)
                       .arg(docroot)
                       .arg(workerCount())
                       .toUtf8());
    // Closing flushes the buffered text, so nginx finds the whole configuration on disk.
    conf.close();
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    // A bench that is killed or crashes takes its nginx with it.
    m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    // "daemon off" keeps the master as this direct child. Otherwise processId() would not name the
    // master, and neither cpuMicroseconds() nor terminate() would reach it.
    m_process.start(nginx, { "-p", workFolder, "-c", conf.fileName() });
    if (!m_process.waitForStarted()) {
        *error = QStringLiteral("nginx did not start: %1").arg(m_process.errorString());
        return false;
    }
    int status = 0;
    // Only status 0, no usable answer, is tried again for up to 5 s. A real answer such as 404
    // ends the wait at once and is reported below.
    for (QDeadlineTimer deadline(5000); !deadline.hasExpired() && status == 0;) {
        status = benchGet(m_port, probePath);
        if (status == 0)
            QThread::msleep(50);
    }
    if (status != 200) {
        QFile log(workFolder + "/logs/error.log");
        log.open(QIODevice::ReadOnly);
        *error = QStringLiteral("nginx answered %1 to %2; %3%4")
                         .arg(status)
                         .arg(QString::fromLatin1(probePath), QString::fromLocal8Bit(m_process.readAll()),
                              QString::fromLocal8Bit(log.readAll().right(400)));
        stop();
        return false;
    }
    return true;
}

void BenchNginx::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // SIGTERM makes the nginx master shut its workers down. SIGKILL gives it no chance to, so it
    // comes only after 10 s.
    m_process.terminate();
    if (!m_process.waitForFinished(10000))
        m_process.kill();
    // After a kill this waits for the process to be reaped; after a normal end it returns at once.
    m_process.waitForFinished();
}

// The request asks the server to close the connection, so the end of the reply is the disconnect
// and Content-Length is not needed. Each extra header must end in CRLF, because the blank line
// that ends the request follows directly.
int benchGet(quint16 port, const QByteArray &target, const QByteArray &extraHeaders, QByteArray *body)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(1000))
        return 0;
    socket.write("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders + "\r\n");
    QByteArray reply;
    for (QDeadlineTimer deadline(10000); !deadline.hasExpired();) {
        // A quiet 100 ms on an open connection is no reason to stop; only a disconnect or the 10 s
        // deadline ends the loop.
        if (!socket.waitForReadyRead(100) && socket.state() != QAbstractSocket::ConnectedState)
            break;
        reply += socket.readAll();
    }
    reply += socket.readAll();
    const qsizetype end = reply.indexOf("\r\n\r\n");
    if (!reply.startsWith("HTTP/1.1 ") || end < 0)
        return 0;
    if (body) {
        QByteArray rest = reply.mid(end + 4);
        if (reply.left(end).toLower().contains("transfer-encoding: chunked")) {
            // Joined chunk data, framing removed.
            QByteArray joined;
            qsizetype at = 0;
            for (;;) {
                // Each chunk is a hexadecimal size line, the data and a CRLF. For
                // "5\r\nhello\r\n0\r\n\r\n" line is 1, the data starts at 3 and at moves to 10,
                // where size 0 ends the loop.
                const qsizetype line = rest.indexOf("\r\n", at);
                if (line < 0)
                    break;
                bool ok = false;
                const qsizetype size = rest.mid(at, line - at).toLongLong(&ok, 16);
                if (!ok || size == 0)
                    break;
                joined += rest.mid(line + 2, size);
                at = line + 2 + size + 2;
            }
            rest = joined;
        }
        *body = rest;
    }
    // "HTTP/1.1 " is 9 characters long, so the three digits of the status start at index 9.
    return reply.mid(9, 3).toInt();
}
