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

// The id of every comic in the library database `database`, by the comic's path in the library;
// read with sqlite3.
QHash<QString, qulonglong> comicIds(const QString &database);
// A reading list `name` holding `comics` in that order, written with sqlite3 since no command of
// the library program makes one; its id, or 0.
qulonglong addReadingList(const QString &database, const QString &name, const QList<qulonglong> &comics);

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
