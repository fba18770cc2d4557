#include "pipedrange.h"

#include "appendonlymemoryfile.h"

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace quentra {

namespace {

// Each pipe's room, a power of two pages as the system sizes pipes.
constexpr qint64 pipeRoom = 256 * 1024;
// Larger ranges are rare (a page of a comic is a few hundred kilobytes) and go by sendfile().
constexpr qint64 maxRange = 8 * pipeRoom;
// Pipe room is counted per user, and other programs of the user get small pipes once the user
// holds more than the system's soft limit (usually 64 MiB): this process keeps well within it.
constexpr qint64 maxProcessRoom = 24 * 1024 * 1024;

std::atomic<qint64> usedRoom { 0 };

bool takeRoom(qint64 bytes)
{
    qint64 now = usedRoom.load();
    do {
        if (now + bytes > maxProcessRoom)
            return false;
    } while (!usedRoom.compare_exchange_weak(now, now + bytes));
    return true;
}

void giveRoom(qint64 bytes)
{
    usedRoom.fetch_sub(bytes);
}

void closeBoth(int fds[2])
{
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0)
            ::close(fds[i]);
        fds[i] = -1;
    }
}

// Non-blocking at both ends, with the room of pipeRoom; false when the system refuses.
bool makePipe(int fds[2])
{
    if (::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) {
        fds[0] = fds[1] = -1;
        return false;
    }
    if (::fcntl(fds[1], F_SETPIPE_SZ, int(pipeRoom)) < pipeRoom) {
        closeBoth(fds);
        return false;
    }
    return true;
}

// The calling thread's empty pipe that tee() fills and splice() empties, made at its first use.
// Bytes left in it after a failed send would reach the next reply, so the pipe then goes.
class Relay
{
public:
    ~Relay() { discard(); }

    int readEnd() const { return m_fds[0]; }
    int writeEnd() const { return m_fds[1]; }

    bool ready()
    {
        if (m_fds[0] >= 0)
            return true;
        if (!takeRoom(pipeRoom))
            return false;
        if (!makePipe(m_fds)) {
            giveRoom(pipeRoom);
            return false;
        }
        return true;
    }

    void discard()
    {
        if (m_fds[0] < 0)
            return;
        closeBoth(m_fds);
        giveRoom(pipeRoom);
    }

private:
    int m_fds[2] = { -1, -1 };
};

thread_local Relay relay;

} // namespace

std::shared_ptr<const PipedRange> PipedRange::hold(const AppendOnlyMemoryFile &file, qint64 offset, qint64 size)
{
    if (size <= 0 || size > maxRange)
        return nullptr;
    // A pipe holds one page of the file per slot: bytes that start within a page fill one page
    // fewer than the pipe has slots.
    const qint64 pageSize = ::sysconf(_SC_PAGESIZE);
    if (pageSize <= 0 || pageSize >= pipeRoom)
        return nullptr;
    const qint64 perPipe = pipeRoom - pageSize;
    const qint64 pipes = (size + perPipe - 1) / perPipe;
    if (!takeRoom(pipes * pipeRoom))
        return nullptr;
    std::shared_ptr<PipedRange> range(new PipedRange);
    range->m_room = pipes * pipeRoom;
    range->m_size = size;
    range->m_pieces.reserve(size_t(pipes));
    loff_t at = offset;
    for (qint64 left = size; left > 0;) {
        int fds[2];
        if (!makePipe(fds))
            return nullptr;
        range->m_pieces.push_back({ fds[0], fds[1], 0 });
        Piece &piece = range->m_pieces.back();
        const qint64 wanted = qMin(left, perPipe);
        while (piece.size < wanted) {
            const ssize_t moved =
                    ::splice(file.descriptor(), &at, fds[1], nullptr, size_t(wanted - piece.size), SPLICE_F_NONBLOCK);
            if (moved < 0 && errno == EINTR)
                continue;
            if (moved <= 0)
                return nullptr;
            piece.size += moved;
        }
        left -= wanted;
    }
    return range;
}

PipedRange::~PipedRange()
{
    for (Piece &piece : m_pieces) {
        int fds[2] = { piece.readEnd, piece.writeEnd };
        closeBoth(fds);
    }
    giveRoom(m_room);
}

qint64 PipedRange::heldRoom()
{
    return usedRoom.load();
}

qint64 PipedRange::send(int socket, qint64 length, bool *broken, QElapsedTimer &stalled,
                        const std::function<bool(int)> &waitWritable) const
{
    qint64 done = 0;
    for (const Piece &piece : m_pieces) {
        if (done >= length)
            break;
        const qint64 wanted = qMin(piece.size, length - done);
        if (!relay.ready())
            return done;
        ssize_t copied;
        do {
            copied = ::tee(piece.readEnd, relay.writeEnd(), size_t(wanted), SPLICE_F_NONBLOCK);
        } while (copied < 0 && errno == EINTR);
        if (copied <= 0)
            return done; // the relay is still empty
        for (qint64 left = copied; left > 0;) {
            // The last bytes of the send push out what "more to come" held back.
            const bool more = done + copied < length;
            const ssize_t sent = ::splice(relay.readEnd(), nullptr, socket, nullptr, size_t(left),
                                          SPLICE_F_NONBLOCK | (more ? SPLICE_F_MORE : 0));
            if (sent > 0) {
                left -= sent;
                stalled.restart();
                continue;
            }
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && errno == EAGAIN && waitWritable(socket))
                continue;
            relay.discard();
            *broken = true;
            return done + copied - left;
        }
        done += copied;
        if (copied < wanted)
            return done;
    }
    return done;
}

} // namespace quentra
