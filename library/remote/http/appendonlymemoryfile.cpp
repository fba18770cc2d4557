#include "appendonlymemoryfile.h"

#include <cerrno>

#include <sys/mman.h>
#include <unistd.h>

namespace quentra {

std::unique_ptr<AppendOnlyMemoryFile> AppendOnlyMemoryFile::create()
{
    const int fd = ::memfd_create("reply-bytes", MFD_CLOEXEC);
    if (fd < 0)
        return nullptr;
    return std::unique_ptr<AppendOnlyMemoryFile>(new AppendOnlyMemoryFile(fd));
}

AppendOnlyMemoryFile::AppendOnlyMemoryFile(int fd)
    : m_fd(fd)
{
}

AppendOnlyMemoryFile::~AppendOnlyMemoryFile()
{
    // Ranges the kernel still sends keep their memory until they have gone.
    ::close(m_fd);
}

qint64 AppendOnlyMemoryFile::append(QByteArrayView bytes)
{
    std::lock_guard locker(m_mutex);
    const qint64 start = m_size;
    const char *data = bytes.data();
    qsizetype left = bytes.size();
    qint64 at = start;
    while (left > 0) {
        const ssize_t written = ::pwrite(m_fd, data, size_t(left), off_t(at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            // What was written of these bytes lies beyond the size, where no range reaches; the
            // next append writes over it.
            return -1;
        }
        data += written;
        left -= written;
        at += written;
    }
    m_size = at;
    return start;
}

qint64 AppendOnlyMemoryFile::size() const
{
    std::lock_guard locker(m_mutex);
    return m_size;
}

} // namespace quentra
