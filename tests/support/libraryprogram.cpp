/*
 * Runs the library program as a child process and reaches its database from outside through
 * TestSupport::sqlite. A LibraryProgram holds one QProcess: start() gives it a port from
 * freePort() and returns once the caller's check passes, and stop(), which the destructor also
 * calls, ends it. The database helpers need no running program.
 */
#include "libraryprogram.h"

#include "testsupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QThread>

int TestSupport::freePort()
{
    // Port 0 lets the system choose; the probe closes on return, which releases the port for the
    // program to bind.
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

QHash<QString, qulonglong> TestSupport::comicIds(const QString &database)
{
    QHash<QString, qulonglong> ids;
    const QStringList rows = sqlite(database, QStringLiteral("SELECT id || '|' || path FROM comic")).split(QLatin1Char('\n'));
    // Only the first bar separates: "12|/a|b.cbz" gives path "/a|b.cbz" and id 12.
    for (const QString &row : rows)
        ids.insert(row.section(QLatin1Char('|'), 1), row.section(QLatin1Char('|'), 0, 0).toULongLong());
    return ids;
}

qulonglong TestSupport::addReadingList(const QString &database, const QString &name, const QList<qulonglong> &comics)
{
    QString sql = QStringLiteral("INSERT INTO reading_list (name, ordering) VALUES ('%1', 0);")
                          .arg(QString(name).replace(QLatin1Char('\''), QStringLiteral("''")));
    // max(id) finds the list just inserted, and i records each comic's position from 0.
    for (qsizetype i = 0; i < comics.size(); ++i)
        sql += QStringLiteral("INSERT INTO comic_reading_list SELECT max(id), %1, %2 FROM reading_list;").arg(comics.at(i)).arg(i);
    sql += QStringLiteral("SELECT max(id) FROM reading_list;");
    return sqlite(database, sql).toULongLong();
}

bool TestSupport::LibraryProgram::start(const QString &program, const std::function<bool()> &ready,
                                        QProcess::ProcessChannelMode channels, int timeoutMs)
{
    if (isRunning())
        return true;
    m_process.setProgram(program);
    m_process.setArguments({ QStringLiteral("start"), QStringLiteral("--port"), QString::number(freePort()) });
    m_process.setProcessChannelMode(channels);
    // Neither channel is read here, so output is discarded rather than piling up.
    if (channels == QProcess::SeparateChannels) {
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
    }
    m_process.start();
    if (!m_process.waitForStarted())
        return false;
    QElapsedTimer timer;
    timer.start();
    // A timeout leaves the process running until stop().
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
