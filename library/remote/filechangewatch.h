#ifndef FILECHANGEWATCH_H
#define FILECHANGEWATCH_H

#include <QString>

#include <atomic>
#include <thread>

// Counts the changes of one file (written in place, replaced by a rename, removed) through the
// system's notifications on its folder, so a reader can tell "unchanged" without touching the
// disk. A change is counted once the watch's own thread has read its notification, a moment after
// the write returned.
//
// Threads: changes() and isWatching() may be called from any thread; the watch reads the
// notifications on a thread of its own, which the destructor ends.
class FileChangeWatch
{
public:
    explicit FileChangeWatch(const QString &filePath);
    ~FileChangeWatch();
    FileChangeWatch(const FileChangeWatch &) = delete;
    FileChangeWatch &operator=(const FileChangeWatch &) = delete;

    QString filePath() const { return m_filePath; }
    // False when the notifications could not be set up or the folder went away: the file must
    // then be checked directly.
    bool isWatching() const { return m_watching.load(std::memory_order_acquire); }
    quint64 changes() const { return m_changes.load(std::memory_order_acquire); }

private:
    void run(const QByteArray &fileName);

    QString m_filePath;
    int m_notifyFd = -1;
    int m_wakeFd = -1;
    std::atomic_bool m_watching { false };
    std::atomic<quint64> m_changes { 0 };
    std::thread m_thread;
};

#endif
