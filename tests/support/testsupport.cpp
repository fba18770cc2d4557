#include "testsupport.h"

#include <QProcess>
#include <QStandardPaths>

int TestSupport::run(const QString &program, const QStringList &arguments, const QString &workingDir,
                     QByteArray *out, int timeoutMs)
{
    QProcess process;
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.setProcessChannelMode(out ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return -1;
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool TestSupport::haveProgram(const QString &program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

QString TestSupport::binDir()
{
    const QByteArray dir = qgetenv("ZIMBREL_BIN_DIR");
    return dir.isEmpty() ? QString() : QString::fromLocal8Bit(dir);
}
