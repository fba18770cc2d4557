#ifndef XVFBSERVER_H
#define XVFBSERVER_H

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QtGlobal>

namespace TestSupport {

// A virtual X server of our own for benchmarks and tools, so runs never share a display with
// anything else; it picks a free display and ends with the object.
class XvfbServer
{
public:
    XvfbServer() = default;
    XvfbServer(const XvfbServer &) = delete;
    XvfbServer &operator=(const XvfbServer &) = delete;
    ~XvfbServer()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

    bool start()
    {
        m_process.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                  QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"),
                                                  QStringLiteral("tcp"), QStringLiteral("-noreset") });
        if (!m_process.waitForStarted())
            return false;
        QElapsedTimer timer;
        timer.start();
        while (m_display.isEmpty() && timer.elapsed() < 10000 && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(100);
            m_output += m_process.readAllStandardOutput();
            if (m_output.contains('\n'))
                m_display = QLatin1Char(':') + QString::fromLatin1(m_output).trimmed();
        }
        return !m_display.isEmpty();
    }
    QString display() const { return m_display; }

    // Points this process at a server of our own, drawing with software GL, unless a display
    // is already set; false when the server did not start.
    bool useUnlessDisplaySet()
    {
        if (!qEnvironmentVariableIsEmpty("DISPLAY"))
            return true;
        if (!start())
            return false;
        qputenv("DISPLAY", m_display.toLocal8Bit());
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
        return true;
    }

private:
    QProcess m_process;
    QByteArray m_output;
    QString m_display;
};

}

#endif
