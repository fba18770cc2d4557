/*
 * Counts changes to one file by watching its folder with inotify on a thread of its own. The
 * constructor sets up the descriptors and starts the thread, which raises the counter when events
 * concern the file; the destructor wakes it through an eventfd and joins it. If the watch ends
 * early, the thread clears the watching flag and raises the counter once more.
 */
#include "filechangewatch.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

FileChangeWatch::FileChangeWatch(const QString &filePath)
    : m_filePath(filePath)
{
    const QFileInfo info(filePath);
    m_notifyFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_notifyFd < 0 || m_wakeFd < 0)
        return;
    // The folder, not the file: a file saved by a rename is a new file each time.
    constexpr uint32_t mask = IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM
            | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (::inotify_add_watch(m_notifyFd, QFile::encodeName(info.absolutePath()).constData(), mask) < 0)
        return;
    // Set before the thread starts; set afterwards, it could overwrite the false that a thread
    // ending early stores.
    m_watching.store(true, std::memory_order_release);
    m_thread = std::thread([this, name = QFile::encodeName(info.fileName())] { run(name); });
}

FileChangeWatch::~FileChangeWatch()
{
    if (m_thread.joinable()) {
        const uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
        // Joined before the descriptors are closed, since the thread polls and reads them.
        m_thread.join();
    }
    if (m_notifyFd >= 0)
        ::close(m_notifyFd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void FileChangeWatch::run(const QByteArray &fileName)
{
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        pollfd fds[2] = { { m_notifyFd, POLLIN, 0 }, { m_wakeFd, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents)
            return;
        const ssize_t length = ::read(m_notifyFd, buffer, sizeof buffer);
        if (length < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (length <= 0)
            break;
        bool changed = false;
        bool folderGone = false;
        for (ssize_t at = 0; at < length;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // An overflow means events were lost, so it counts as a change; the other flags mean
            // the folder watch is over.
            if (event->mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                changed = true;
                folderGone = folderGone || !(event->mask & IN_Q_OVERFLOW);
            } else if (event->len > 0 && std::strcmp(event->name, fileName.constData()) == 0) {
                changed = true;
            }
            // Records vary in length: a 16-byte header with a 16-byte name field advances by 32.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
        if (folderGone)
            break;
        if (changed)
            m_changes.fetch_add(1, std::memory_order_acq_rel);
    }
    // Nothing is watched any more: readers go back to looking at the file themselves.
    m_watching.store(false, std::memory_order_release);
    m_changes.fetch_add(1, std::memory_order_acq_rel);
}
