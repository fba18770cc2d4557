#ifndef LIBRARYPROGRAM_H
#define LIBRARYPROGRAM_H

#include <QHash>
#include <QList>
#include <QProcess>
#include <QString>

#include <functional>

namespace TestSupport {

// A free TCP port on the loopback address, or 0.
int freePort();

// Every comic of a library database by its path in the library ("/Series/Issue 1.cbz"), read with sqlite3.
QHash<QString, qulonglong> comicIdsByPath(const QString &databaseFile);

// Adds a reading list named `name` holding `comicIds` in that order, as no command makes
// one; its id, or 0.
qulonglong addReadingList(const QString &databaseFile, const QString &name, const QList<qulonglong> &comicIds);

// The real console library program serving its libraries (`start` on a free port), as the
// peer of the viewer's link in tests and benchmarks. Stopped when it goes.
class LibraryProgram
{
public:
    LibraryProgram() = default;
    ~LibraryProgram() { stop(); }
    LibraryProgram(const LibraryProgram &) = delete;
    LibraryProgram &operator=(const LibraryProgram &) = delete;

    // Starts `program` and polls `ready` (events processed in between) until it answers
    // true, for at most `timeoutMs`; false when it did not start, ended, or never got ready.
    bool start(const QString &program, const std::function<bool()> &ready, QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel,
               int timeoutMs = 60000);
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

private:
    QProcess m_process;
};

}

#endif
