#ifndef DATABASEHOLDER_H
#define DATABASEHOLDER_H

// Another program holding a library database: a real sqlite3 process with an open exclusive
// write transaction, so that readers and writers of this process meet the lock as they would
// meet the server's or a second manager's. Header-only.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcess>
#include <QString>

class DatabaseHolder
{
public:
    DatabaseHolder() = default;
    DatabaseHolder(const DatabaseHolder &) = delete;
    DatabaseHolder &operator=(const DatabaseHolder &) = delete;
    ~DatabaseHolder() { release(); }

    // Starts sqlite3 on `databaseFile` and returns once it holds the lock.
    bool hold(const QString &databaseFile)
    {
        m_process.start(QStringLiteral("sqlite3"), { QStringLiteral("-batch"), databaseFile });
        if (!m_process.waitForStarted())
            return false;
        m_process.write("BEGIN EXCLUSIVE;\nSELECT 'held';\n");
        QByteArray out;
        const QDeadlineTimer deadline(60000);
        while (!out.contains("held") && m_process.state() == QProcess::Running && !deadline.hasExpired()) {
            if (m_process.waitForReadyRead(int(deadline.remainingTime())))
                out += m_process.readAllStandardOutput();
        }
        return out.contains("held");
    }

    // Rolls the transaction back and ends the process.
    void release()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("ROLLBACK;\n.quit\n");
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(60000))
            m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

#endif
