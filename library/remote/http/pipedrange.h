#ifndef QUENTRA_PIPEDRANGE_H
#define QUENTRA_PIPEDRANGE_H

#include <QElapsedTimer>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <vector>

namespace quentra {

class AppendOnlyMemoryFile;

// A range of a memory file held by pipes, which keep the kernel's references to its memory. A
// send copies those references with tee() into a relay pipe of the sending thread and splices
// them on to the socket: the bytes are never read or copied, and unlike sendfile() the file's
// memory is not looked up page by page on every send. Pipes are a resource of the user's, so
// the process holds at most a fixed amount of pipe room this way; beyond it, and for large
// ranges, senders use sendfile(). Immutable once made; shared between connection threads.
class PipedRange
{
    Q_DISABLE_COPY(PipedRange)
public:
    // Null when the range is too large, the room is used up or the system refuses.
    static std::shared_ptr<const PipedRange> hold(const AppendOnlyMemoryFile &file, qint64 offset, qint64 size);
    ~PipedRange();

    qint64 size() const { return m_size; }

    // Sends the first `length` bytes of the range to the non-blocking socket, the last of them
    // without "more to come". Returns how many bytes went out: all, or fewer when the calling
    // thread has no relay or a pipe refused, and the caller sends the rest another way. When the
    // socket is full, waitWritable(socket) waits for room and says whether there is; stalled is
    // restarted whenever bytes leave. Sets *broken when the socket failed or the wait gave up.
    qint64 send(int socket, qint64 length, bool *broken, QElapsedTimer &stalled,
                const std::function<bool(int)> &waitWritable) const;

    // Pipe room held by this process now, in bytes; for tests and benchmarks.
    static qint64 heldRoom();

private:
    struct Piece {
        int readEnd = -1;
        int writeEnd = -1;
        qint64 size = 0;
    };
    PipedRange() = default;

    std::vector<Piece> m_pieces;
    qint64 m_size = 0;
    qint64 m_room = 0;
};

} // namespace quentra

#endif
