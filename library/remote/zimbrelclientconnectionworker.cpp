/*
 * Handles one local socket connection on a thread of its own. run() reads one length-prefixed
 * message and, by its type byte, passes the rest of the stream to serveComicRequest() (0) or
 * storeComicState() (1); only the first sends a reply. Both hold s_databaseLock during their
 * library work.
 */
#include "zimbrelclientconnectionworker.h"

#include "dbhelper.h"
#include "qslog.h"
#include "viewerlink.h"
#include "viewerreadingstate.h"

#include <QDataStream>
#include <QLocalSocket>

#include <limits>

QMutex ZimbrelClientConnectionWorker::s_databaseLock;

namespace {

// A read stall waits up to 100 ms, so a silent sender is given about 2 seconds for the length (20
// x 100 ms) and about 20 for the body (200 x 100 ms).
constexpr int lengthStalls = 20;
constexpr int bodyStalls = 200;
constexpr int writeAttempts = 200;

// Registry ids are 32-bit; a larger one names no library.
bool validLibraryId(qulonglong libraryId)
{
    return libraryId <= qulonglong(std::numeric_limits<int>::max());
}

} // namespace

ZimbrelClientConnectionWorker::ZimbrelClientConnectionWorker(QLocalSocket *socket)
    : m_socket(socket)
{
}

ZimbrelClientConnectionWorker::~ZimbrelClientConnectionWorker() = default;

void ZimbrelClientConnectionWorker::run()
{
    QByteArray body;
    if (!readMessage(body)) {
        m_socket->abort();
        // No event loop runs in this thread; Qt carries out the deferred delete when the thread
        // finishes.
        m_socket->deleteLater();
        return;
    }

    QDataStream stream(body);
    Zimbrel::prepareLinkStream(stream);
    quint8 type = 0xff;
    stream >> type;
    // A failed read sets type to 0, which is a valid type, so the status must be tested as well.
    // An empty body is dropped here.
    if (stream.status() == QDataStream::Ok && (type == 0 || type == 1)) {
        quint64 libraryId = 0;
        stream >> libraryId;
        if (stream.status() != QDataStream::Ok)
            QLOG_WARN() << "Local connection: message too short, ignored";
        else if (type == 0)
            serveComicRequest(stream, libraryId);
        else
            storeComicState(stream, libraryId);
    }

    // The close is left to the peer for up to 30 seconds, so that deleting the socket does not cut
    // off a reply still being read.
    if (m_socket->state() == QLocalSocket::ConnectedState)
        m_socket->waitForDisconnected(30000);
    m_socket->deleteLater();
}

// A message is four length bytes, which do not count themselves, followed by that many bytes of
// body.
bool ZimbrelClientConnectionWorker::readMessage(QByteArray &body)
{
    m_socket->waitForReadyRead(1000);

    QByteArray lengthBytes;
    int stalls = 0;
    qsizetype previous = 0;
    while (lengthBytes.size() < 4) {
        lengthBytes += m_socket->read(4 - lengthBytes.size());
        if (lengthBytes.size() < 4)
            m_socket->waitForReadyRead(100);
        // Arriving data does not reset stalls, so the limit covers the empty rounds of the whole
        // loop, not only those in a row.
        if (lengthBytes.size() == previous && ++stalls >= lengthStalls) {
            QLOG_ERROR() << "Local connection: unable to read the message size" << m_socket->errorString();
            return false;
        }
        previous = lengthBytes.size();
    }
    qint32 length = 0;
    {
        QDataStream lengthStream(lengthBytes);
        Zimbrel::prepareLinkStream(lengthStream);
        lengthStream >> length;
    }
    // Tested before the body is read, so the announced length cannot make it grow past 16 MiB.
    // Zero passes and gives an empty body.
    if (length < 0 || length > maxMessageSize) {
        QLOG_ERROR() << QStringLiteral("Local connection: refusing a message of %1 bytes").arg(length);
        return false;
    }

    stalls = 0;
    previous = 0;
    while (body.size() < length) {
        body += m_socket->read(length - body.size());
        if (body.size() < length)
            m_socket->waitForReadyRead(100);
        if (body.size() == previous && ++stalls >= bodyStalls) {
            QLOG_ERROR() << QStringLiteral("Local connection: unable to read message (%1,%2)").arg(body.size()).arg(length);
            return false;
        }
        previous = body.size();
    }
    return true;
}

void ZimbrelClientConnectionWorker::serveComicRequest(QDataStream &stream, qulonglong libraryId)
{
    quint8 sourceKind = 0;
    quint64 sourceId = 0;
    ComicDB comic;
    stream >> sourceKind >> sourceId >> comic;
    // A cut-short message would be served as if it asked for comic 0.
    if (stream.status() != QDataStream::Ok) {
        QLOG_WARN() << "Local connection: comic request too short, ignored";
        return;
    }

    QList<ComicDB> siblings;
    {
        QMutexLocker locker(&s_databaseLock);
        // Without this test the cast to int could name another library: 4294967297 would become 1.
        // A refused id still gets a reply, with an empty comic and no siblings.
        if (validLibraryId(libraryId)) {
            comic = DBHelper::getComic(int(libraryId), comic.id);
            if (sourceKind == 1)
                siblings = DBHelper::getReadingListFullContent(int(libraryId), sourceId, true);
            else
                siblings = DBHelper::getSiblings(int(libraryId), comic.parentId);
        } else {
            comic = ComicDB();
        }
    }

    // The lock is already released, so a slow peer does not hold up the other workers.
    sendReply(Zimbrel::linkMessage([&](QDataStream &out) { out << comic << siblings; }));
}

void ZimbrelClientConnectionWorker::storeComicState(QDataStream &stream, qulonglong libraryId)
{
    ComicDB comic;
    stream >> comic;
    // A cut-short record would store zeros over the comic's reading state.
    if (stream.status() != QDataStream::Ok) {
        QLOG_WARN() << "Local connection: comic record too short, ignored";
        return;
    }
    bool withNext = false;
    quint64 nextComicId = 0;
    // The next comic's id is optional: with fewer than eight bytes left, withNext stays false and
    // the reading state is still stored.
    if (!stream.atEnd()) {
        stream >> nextComicId;
        withNext = stream.status() == QDataStream::Ok;
    }

    QMutexLocker locker(&s_databaseLock);
    if (validLibraryId(libraryId)) {
        // Only the reading state: the rest of the viewer's copy may be older
        // than what the library holds now.
        ViewerReadingState::store(libraryId, comic.info);
        if (withNext) {
            ComicInfo next;
            next.id = nextComicId;
            DBHelper::setComicAsReading(int(libraryId), next);
        }
    }
    // The lock is still held, so a directly connected slot runs before another worker reaches the
    // database.
    emit comicUpdated(libraryId, comic);
}

void ZimbrelClientConnectionWorker::sendReply(const QByteArray &reply)
{
    qint64 written = 0;
    int failures = 0;
    while (written < reply.size()) {
        const qint64 n = m_socket->write(reply.constData() + written, reply.size() - written);
        if (n <= 0) {
            if (++failures >= writeAttempts || m_socket->state() != QLocalSocket::ConnectedState) {
                QLOG_ERROR() << QStringLiteral("Local connection (comic info requested): unable to send response (%1,%2)")
                                        .arg(written)
                                        .arg(reply.size());
                return;
            }
        } else {
            written += n;
        }
        m_socket->waitForBytesWritten(10);
        m_socket->flush();
    }
    // Let the bytes reach the peer before the wait for its close.
    while (m_socket->bytesToWrite() > 0 && m_socket->state() == QLocalSocket::ConnectedState) {
        // The count of failures runs on from the loop above, so writeAttempts caps both together.
        if (!m_socket->waitForBytesWritten(1000) && ++failures >= writeAttempts)
            break;
    }
}
