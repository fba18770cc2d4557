// Ranges of a memory file sent from pipes over a real loopback connection: the bytes the other
// end reads are the bytes appended to the file, whatever the range's alignment and length, and
// the pipe room the process holds stays bounded and is given back.
#include "appendonlymemoryfile.h"
#include "pipedrange.h"

#include <QByteArray>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QByteArray patternBytes(qsizetype size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + i / 4093 + seed) & 0xff);
    return bytes;
}

// Both ends of one loopback TCP connection; the sending end is non-blocking, as a server's is.
struct Connection {
    int sender = -1;
    int receiver = -1;
    ~Connection()
    {
        if (sender >= 0)
            ::close(sender);
        if (receiver >= 0)
            ::close(receiver);
    }
};

bool connectPair(Connection *c, int sendBuffer = 0, int receiveBuffer = 0)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bool ok = listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
            && ::listen(listener, 1) == 0
            && ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    c->receiver = ok ? ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0) : -1;
    if (ok && receiveBuffer > 0)
        ::setsockopt(c->receiver, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    ok = ok && c->receiver >= 0
            && ::connect(c->receiver, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    c->sender = ok ? ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK) : -1;
    if (c->sender >= 0 && sendBuffer > 0)
        ::setsockopt(c->sender, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    if (listener >= 0)
        ::close(listener);
    return c->sender >= 0;
}

bool waitWritable(int fd)
{
    pollfd entry { fd, POLLOUT, 0 };
    return ::poll(&entry, 1, 10000) > 0 && (entry.revents & POLLOUT) && !(entry.revents & (POLLERR | POLLHUP));
}

// Reads until `size` bytes or the end of the connection.
QByteArray readAll(int fd, qsizetype size)
{
    QByteArray bytes;
    char buffer[8192];
    while (bytes.size() < size) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

struct SendResult {
    qint64 sent = -1;
    bool broken = false;
};

SendResult sendRange(const quentra::PipedRange &range, int socket, qint64 length)
{
    SendResult result;
    QElapsedTimer stalled;
    stalled.start();
    result.sent = range.send(socket, length, &result.broken, stalled, waitWritable);
    return result;
}

// A file whose first `prefix` bytes come before the range.
struct HeldFile {
    std::shared_ptr<quentra::AppendOnlyMemoryFile> file;
    QByteArray range;
    qint64 offset = -1;
};

HeldFile makeFile(qsizetype prefix, qsizetype size, int seed)
{
    HeldFile held;
    held.file = quentra::AppendOnlyMemoryFile::create();
    held.range = patternBytes(size, seed);
    if (held.file && held.file->append(patternBytes(prefix, seed + 1)) == 0)
        held.offset = held.file->append(held.range);
    return held;
}

} // namespace

class tst_PipedRange : public QObject
{
    Q_OBJECT
private slots:
    void sendsTheBytesOfTheFile_data();
    void sendsTheBytesOfTheFile();
    void refusesWhatItCannotHold();
    void roomIsBoundedAndGivenBack();
    void failedSendLeavesNothingForTheNextReply();
};

void tst_PipedRange::sendsTheBytesOfTheFile_data()
{
    QTest::addColumn<qsizetype>("prefix");
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<qint64>("length");
    QTest::addRow("one pipe, from the file's start") << qsizetype(0) << qsizetype(100000) << qint64(100000);
    QTest::addRow("one pipe, from within a page") << qsizetype(1234) << qsizetype(200000) << qint64(200000);
    QTest::addRow("a few bytes") << qsizetype(4095) << qsizetype(5) << qint64(5);
    QTest::addRow("several pipes") << qsizetype(777) << qsizetype(1900000) << qint64(1900000);
    QTest::addRow("several pipes, the last five bytes left out")
            << qsizetype(777) << qsizetype(1900000) << qint64(1900000 - 5);
    QTest::addRow("several pipes, only the first one") << qsizetype(0) << qsizetype(1900000) << qint64(200000);
}

void tst_PipedRange::sendsTheBytesOfTheFile()
{
    QFETCH(qsizetype, prefix);
    QFETCH(qsizetype, size);
    QFETCH(qint64, length);
    const HeldFile held = makeFile(prefix, size, int(size % 97));
    QCOMPARE(held.offset, qint64(prefix));
    const auto range = quentra::PipedRange::hold(*held.file, held.offset, size);
    QVERIFY(range);
    QCOMPARE(range->size(), qint64(size));

    // Twice over one connection and once over another: sending leaves the held range whole.
    for (int connection = 0; connection < 2; ++connection) {
        Connection c;
        QVERIFY(connectPair(&c));
        const int sends = connection == 0 ? 2 : 1;
        QByteArray received;
        std::thread reader([&] { received = readAll(c.receiver, qsizetype(length) * sends); });
        SendResult results[2];
        for (int i = 0; i < sends; ++i)
            results[i] = sendRange(*range, c.sender, length);
        // The reader ends even when fewer bytes went out than it waits for.
        ::shutdown(c.sender, SHUT_WR);
        reader.join();
        for (int i = 0; i < sends; ++i) {
            QCOMPARE(results[i].sent, length);
            QVERIFY(!results[i].broken);
        }
        const QByteArray expected = held.range.left(length);
        QCOMPARE(received.size(), qsizetype(length) * sends);
        QVERIFY(received == (sends == 2 ? expected + expected : expected));
    }
}

void tst_PipedRange::refusesWhatItCannotHold()
{
    const qint64 before = quentra::PipedRange::heldRoom();
    const HeldFile held = makeFile(0, 16 * 1024 * 1024, 3);
    QVERIFY(held.offset >= 0);
    // Nothing, and far more than a page of a comic: the caller sends those another way.
    QVERIFY(!quentra::PipedRange::hold(*held.file, 0, 0));
    QVERIFY(!quentra::PipedRange::hold(*held.file, 0, 16 * 1024 * 1024));
    // A range that reaches beyond the end of the file cannot be held whole.
    QVERIFY(!quentra::PipedRange::hold(*held.file, 16 * 1024 * 1024 - 1000, 2000));
    QCOMPARE(quentra::PipedRange::heldRoom(), before);
}

void tst_PipedRange::roomIsBoundedAndGivenBack()
{
    const HeldFile held = makeFile(100, 1900000, 5);
    QVERIFY(held.offset >= 0);
    const qint64 before = quentra::PipedRange::heldRoom();
    std::vector<std::shared_ptr<const quentra::PipedRange>> ranges;
    // Held again and again, the ranges soon find no room: a fixed amount, not the user's whole.
    // Large ranges first, then the least a range takes, until even that finds no room.
    for (const qsizetype size : { held.range.size(), qsizetype(100) }) {
        for (int i = 0; i < 1000; ++i) {
            auto range = quentra::PipedRange::hold(*held.file, held.offset, size);
            if (!range)
                break;
            ranges.push_back(std::move(range));
        }
    }
    QVERIFY(!ranges.empty());
    QVERIFY2(ranges.size() < 1000, "the pipe room held by the process has no bound");
    const qint64 full = quentra::PipedRange::heldRoom();
    QVERIFY(full < 64 * 1024 * 1024);

    // A thread that finds no room for its relay sends nothing, and says nothing failed.
    Connection c;
    QVERIFY(connectPair(&c));
    SendResult result;
    std::thread([&] { result = sendRange(*ranges.front(), c.sender, held.range.size()); }).join();
    QCOMPARE(result.sent, qint64(0));
    QVERIFY(!result.broken);
    QCOMPARE(quentra::PipedRange::heldRoom(), full);

    ranges.clear();
    QCOMPARE(quentra::PipedRange::heldRoom(), before);
}

// A send broken off half-way leaves bytes in the thread's relay; they must never open the next
// reply the thread sends.
void tst_PipedRange::failedSendLeavesNothingForTheNextReply()
{
    const HeldFile held = makeFile(10, 1900000, 7);
    QVERIFY(held.offset >= 0);
    const auto range = quentra::PipedRange::hold(*held.file, held.offset, held.range.size());
    QVERIFY(range);
    {
        Connection c;
        // Little room at both ends: the sender has to wait for the reader, who goes away.
        QVERIFY(connectPair(&c, 4096, 4096));
        std::atomic_bool readSome { false };
        std::thread reader([&] {
            char buffer[1000];
            readSome = ::read(c.receiver, buffer, sizeof buffer) > 0;
            // Closed with bytes unread: the system resets the connection.
            ::close(c.receiver);
            c.receiver = -1;
        });
        const SendResult result = sendRange(*range, c.sender, held.range.size());
        reader.join();
        QVERIFY(readSome);
        QVERIFY(result.broken);
    }
    Connection c;
    QVERIFY(connectPair(&c));
    QByteArray received;
    std::thread reader([&] { received = readAll(c.receiver, held.range.size()); });
    const SendResult result = sendRange(*range, c.sender, held.range.size());
    ::shutdown(c.sender, SHUT_WR);
    reader.join();
    QCOMPARE(result.sent, qint64(held.range.size()));
    QCOMPARE(received.size(), held.range.size());
    QVERIFY(received == held.range);
}

QTEST_GUILESS_MAIN(tst_PipedRange)
#include "tst_pipedrange.moc"
