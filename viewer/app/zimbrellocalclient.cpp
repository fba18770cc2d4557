/*
 * Talks to the library program in whole exchanges: each one connects afresh, writes a message
 * built by linkMessage and then gives up or closes the socket. A request starts with byte 0 and
 * waits for a reply of a 4-byte length and a body, which is parsed into local copies and checked
 * before the caller's objects change. A report starts with byte 1 and reads nothing back. The read
 * and write loops give up after a number of passes without progress, while a transfer that keeps
 * moving goes on.
 */
#include "zimbrellocalclient.h"

#include "qslog.h"

#include <QDataStream>
#include <QLocalSocket>

namespace {

constexpr int requestWriteStalls = 200;
constexpr int sendWriteStalls = 100;
// A silent peer costs one wait of 1000 ms and then 20 of 100 ms, so about 3 seconds for each
// readExactly call.
constexpr int readStalls = 20;
constexpr int firstDataWaitMs = 1000;
constexpr int moreDataWaitMs = 100;
constexpr int bytesWrittenWaitMs = 2000;

// Writes until every byte is accepted; false after `maxStalls` passes that
// accepted nothing, or at once when the socket reports an error.
bool writeAll(QLocalSocket *socket, const QByteArray &message, int maxStalls, bool flush, qint64 &total)
{
    total = 0;
    int stalls = 0;
    while (total < message.size()) {
        // The socket may take part of the message, so the next pass resumes at the first byte not
        // yet accepted.
        const qint64 n = socket->write(message.constData() + total, message.size() - total);
        if (n < 0)
            return false;
        if (flush)
            socket->flush();
        if (n == 0) {
            // Progress does not reset the count: the limit covers all empty passes of one message.
            if (++stalls >= maxStalls)
                return false;
        } else {
            total += n;
        }
    }
    return true;
}

// Reads what is held, never more than `missing`: the socket's read(n) would
// reserve n bytes however few have arrived.
QByteArray readHeld(QLocalSocket *socket, qint64 missing)
{
    // With nothing held this reads 0 bytes and gives an empty array, which readExactly counts as a
    // stall.
    return socket->read(qMin(missing, socket->bytesAvailable()));
}

// Reads until `into` holds `wanted` bytes; false after `readStalls` passes that brought nothing.
bool readExactly(QLocalSocket *socket, qint64 wanted, QByteArray &into)
{
    // A wait with the data already held would only wait for more.
    if (wanted > 0 && socket->bytesAvailable() == 0)
        socket->waitForReadyRead(firstDataWaitMs);
    int stalls = 0;
    qsizetype previous = 0;
    while (into.size() < wanted && stalls < readStalls) {
        // Asking for the missing bytes alone leaves the rest in the socket. With 50 bytes held and
        // 4 wanted, 46 stay for the call that reads the body.
        into += readHeld(socket, wanted - into.size());
        if (into.size() < wanted)
            socket->waitForReadyRead(moreDataWaitMs);
        // The comparison starts from 0, so `into` has to be empty on entry for the first pass to
        // be judged rightly.
        if (into.size() == previous)
            ++stalls;
        previous = into.size();
    }
    return into.size() >= wanted;
}

} // namespace

ZimbrelLocalClient::ZimbrelLocalClient(QObject *parent)
    : QObject(parent)
    , m_socket(new QLocalSocket(this))
{
}

ZimbrelLocalClient::~ZimbrelLocalClient() = default;

bool ZimbrelLocalClient::isInsideLibrary(const QString &path)
{
    // A leading "//" can name a network share on Windows, and a null character would cut the name
    // short in system calls.
    if (!path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1String("//")) || path.contains(QChar(0)))
        return false;
    // Either separator: the same library may be opened where a backslash is one.
    QString parts = path;
    parts.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Whole parts are compared: "/a/../b" is refused, while "/a..b/c" passes.
    for (const QStringView part : QStringView(parts).split(QLatin1Char('/')))
        if (part == QLatin1String(".."))
            return false;
    return true;
}

bool ZimbrelLocalClient::connectToLibrary()
{
    // Drops whatever an earlier call left on the shared socket, so that old bytes cannot be taken
    // for the new reply.
    m_socket->abort();
    m_socket->connectToServer(QLatin1String(viewerLinkEndpointName), QIODevice::ReadWrite);
    // A library whose queue is full lets us wait briefly instead of failing at once.
    if (m_socket->state() == QLocalSocket::ConnectingState)
        m_socket->waitForConnected(firstDataWaitMs);
    return m_socket->isOpen();
}

bool ZimbrelLocalClient::requestComicInfo(qulonglong libraryId, ComicDB &comic, QList<ComicDB> &siblings,
                                          Zimbrel::OpenComicSource source)
{
    if (!connectToLibrary()) {
        QLOG_ERROR() << "Requesting Comic Info : unable to connect to the server";
        return false;
    }

    // The casts fix the width of each number in the message, whatever size the platform gives the
    // types.
    const QByteArray message = Zimbrel::linkMessage([&](QDataStream &out) {
        out << quint8(0) << quint64(libraryId) << quint8(source.kind) << quint64(source.id) << comic;
    });
    qint64 written = 0;
    if (!writeAll(m_socket, message, requestWriteStalls, true, written)) {
        m_socket->abort();
        QLOG_ERROR() << "Requesting Comic Info : unable to send request";
        return false;
    }
    // writeAll returns once the socket has accepted the bytes, which may still sit in its buffer;
    // this gives them up to 2 seconds to leave.
    if (m_socket->bytesToWrite() > 0)
        m_socket->waitForBytesWritten(bytesWrittenWaitMs);

    QByteArray body;
    if (!readReplyBody(body)) {
        m_socket->abort();
        return false;
    }
    m_socket->close();

    // Locals take the parsed data because the checks below can still refuse it.
    ComicDB replyComic;
    QList<ComicDB> replySiblings;
    QDataStream in(body);
    Zimbrel::prepareLinkStream(in);
    in >> replyComic >> replySiblings;
    if (in.status() != QDataStream::Ok) {
        QLOG_ERROR() << "Requesting Comic Info : the reply is not a comic record";
        return false;
    }
    // The library answers a comic it does not know with an empty record.
    if (replyComic.id != comic.id) {
        QLOG_ERROR() << QStringLiteral("Requesting Comic Info : the reply is for comic %1, not %2").arg(replyComic.id).arg(comic.id);
        return false;
    }
    bool inside = isInsideLibrary(replyComic.path);
    // One bad sibling path refuses the whole reply, not just that sibling.
    for (const ComicDB &sibling : std::as_const(replySiblings))
        inside = inside && isInsideLibrary(sibling.path);
    if (!inside) {
        QLOG_ERROR() << "Requesting Comic Info : the reply names a file outside the library";
        return false;
    }

    comic = replyComic;
    siblings = replySiblings;
    return true;
}

bool ZimbrelLocalClient::readReplyBody(QByteArray &body)
{
    QByteArray lengthBytes;
    if (!readExactly(m_socket, 4, lengthBytes)) {
        QLOG_ERROR() << "Requesting Comic Info : unable to read package size";
        return false;
    }

    qint32 length = 0;
    QDataStream lengthStream(lengthBytes);
    Zimbrel::prepareLinkStream(lengthStream);
    lengthStream >> length;
    // Checked before the body is read, because this number decides how much readExactly collects.
    // Exactly maxReplySize is still accepted.
    if (lengthStream.status() != QDataStream::Ok || length < 0 || length > maxReplySize) {
        QLOG_ERROR() << QStringLiteral("Requesting Comic Info : refusing a reply of %1 bytes").arg(length);
        return false;
    }

    if (!readExactly(m_socket, length, body)) {
        QLOG_ERROR() << QStringLiteral("Requesting Comic Info : unable to read data (%1,%2)").arg(body.size()).arg(length);
        return false;
    }
    return true;
}

bool ZimbrelLocalClient::sendComicInfo(qulonglong libraryId, ComicDB &comic)
{
    return send(libraryId, comic, nullptr);
}

bool ZimbrelLocalClient::sendComicInfo(qulonglong libraryId, ComicDB &comic, qulonglong nextComicId)
{
    // The address of the parameter is enough, since send uses it before returning and does not
    // keep it.
    return send(libraryId, comic, &nextComicId);
}

bool ZimbrelLocalClient::send(qulonglong libraryId, const ComicDB &comic, const qulonglong *nextComicId)
{
    if (!connectToLibrary()) {
        // Emitted on this early exit too, so a listener waiting for the end of the call is not
        // left waiting.
        emit finished();
        QLOG_ERROR() << "Sending Comic Info : unable to connect to the server";
        return false;
    }

    const QByteArray message = Zimbrel::linkMessage([&](QDataStream &out) {
        out << quint8(1) << quint64(libraryId) << comic;
        // Without a next comic the message simply ends after the record; no placeholder id is
        // written.
        if (nextComicId)
            out << quint64(*nextComicId);
    });
    qint64 written = 0;
    // The result is kept for later, so that a failed write also passes through the close and the
    // signal below.
    const bool accepted = writeAll(m_socket, message, sendWriteStalls, false, written);
    if (m_socket->bytesToWrite() > 0)
        m_socket->waitForBytesWritten(bytesWrittenWaitMs);
    m_socket->close();

    emit finished();
    if (!accepted) {
        QLOG_ERROR() << QStringLiteral("Sending Comic Info : unable to write data (%1,%2)").arg(written).arg(message.size());
        return false;
    }
    return true;
}
