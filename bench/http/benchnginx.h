#ifndef BENCHNGINX_H
#define BENCHNGINX_H

#include <QProcess>
#include <QString>

// nginx serving a folder on loopback for a side-by-side comparison, with its
// pid, logs and temporary files in a folder of the bench's own. Its workers run
// as the current user, so they read the same private folders the bench made.
class BenchNginx
{
public:
    ~BenchNginx();
    // Starts nginx and checks that probePath answers 200; false with the
    // reason otherwise (nginx missing, start failed, probe failed).
    [[nodiscard]] bool start(const QString &docroot, const QString &workFolder, const QByteArray &probePath,
                             QString *error);
    quint16 port() const { return m_port; }
    // Processor time nginx has used so far, master and workers, in microseconds; -1 when it
    // cannot be read.
    qint64 cpuMicroseconds() const;
    void stop();

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// Processor time of this process so far (every thread, children not), in microseconds.
qint64 ownCpuMicroseconds();
// Processor time of the child processes that have ended and been waited for, in microseconds.
qint64 reapedChildrenCpuMicroseconds();

// The status code of one GET over a fresh loopback connection, 0 on failure;
// the body goes to body when given.
int benchGet(quint16 port, const QByteArray &target, const QByteArray &extraHeaders = QByteArray(),
             QByteArray *body = nullptr);

#endif
