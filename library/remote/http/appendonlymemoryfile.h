#ifndef QUENTRA_APPENDONLYMEMORYFILE_H
#define QUENTRA_APPENDONLYMEMORYFILE_H

#include <QByteArrayView>
#include <QtGlobal>

#include <memory>
#include <mutex>

namespace quentra {

// An anonymous file in memory that only ever grows: bytes once appended never change, so a reply
// can hand a range of it to the kernel (HttpResponse::write) instead of copying it into fresh
// socket memory, and the range stays right for as long as the kernel holds it. The descriptor
// never leaves this class but for the length of such a call. Shared between connection threads;
// append() may run on any of them.
class AppendOnlyMemoryFile
{
    Q_DISABLE_COPY(AppendOnlyMemoryFile)
public:
    // Null when the system cannot make such a file.
    static std::unique_ptr<AppendOnlyMemoryFile> create();
    ~AppendOnlyMemoryFile();

    // The offset at which the bytes now are; -1 when they could not be stored.
    [[nodiscard]] qint64 append(QByteArrayView bytes);
    // Bytes appended so far.
    qint64 size() const;
    int descriptor() const { return m_fd; }

private:
    explicit AppendOnlyMemoryFile(int fd);

    const int m_fd;
    mutable std::mutex m_mutex;
    qint64 m_size = 0;
};

} // namespace quentra

#endif
