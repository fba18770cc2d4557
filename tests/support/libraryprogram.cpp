#include "libraryprogram.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

int TestSupport::freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

bool TestSupport::LibraryProgram::start(const QString &program, const std::function<bool()> &ready,
                                        QProcess::ProcessChannelMode channels, int timeoutMs)
{
    if (isRunning())
        return true;
    m_process.setProgram(program);
    m_process.setArguments({ QStringLiteral("start"), QStringLiteral("--port"), QString::number(freePort()) });
    m_process.setProcessChannelMode(channels);
    if (channels == QProcess::SeparateChannels) {
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
    }
    m_process.start();
    if (!m_process.waitForStarted())
        return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs && isRunning()) {
        if (ready())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(100);
    }
    return false;
}

void TestSupport::LibraryProgram::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(30000)) {
        m_process.kill();
        m_process.waitForFinished();
    }
}
