// The viewer's side of the local-socket link, as a separate process for the
// tests: it speaks the wire format on its own and prints what it got.
//
//   viewerlinkclient request <libraryId> <sourceKind> <sourceId> <comicId> [pieceBytes pauseMs]
//   viewerlinkclient send <libraryId> <comicId> <currentPage> <bookmark1> <brightness> [nextComicId]
//   viewerlinkclient raw <hex bytes>          sends them, prints the reply in hex
//   viewerlinkclient stall <hex bytes>        sends them and keeps the connection until the peer leaves
//   viewerlinkclient probe                    prints "running" or "not running"
//   viewerlinkclient padded <libraryId> <comicId> <bodyBytes>
//                                             a comic request padded with zeros to a body of that
//                                             size; prints "comic <id> exists=<0|1>" or "dropped"
#include "comicdb.h"
#include "zimbrellocalserver.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLocalSocket>
#include <QThread>

#include <csignal>
#include <cstdio>

namespace {

bool connectSocket(QLocalSocket &socket)
{
    socket.connectToServer(QLatin1String(viewerLinkEndpointName), QIODevice::ReadWrite);
    return socket.waitForConnected(2000);
}

bool writeAll(QLocalSocket &socket, const QByteArray &bytes, int piece = 0, int pauseMs = 0)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const qsizetype n = piece > 0 ? qMin<qsizetype>(piece, bytes.size() - done) : bytes.size() - done;
        if (socket.write(bytes.constData() + done, n) != n)
            return false;
        if (!socket.waitForBytesWritten(2000) && socket.bytesToWrite() > 0)
            return false;
        done += n;
        if (pauseMs > 0 && done < bytes.size())
            QThread::msleep(pauseMs);
    }
    return true;
}

QByteArray readReply(QLocalSocket &socket)
{
    QByteArray data;
    qint32 length = -1;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        data += socket.readAll();
        if (length < 0 && data.size() >= 4) {
            QDataStream s(data);
            Zimbrel::prepareLinkStream(s);
            s >> length;
        }
        if (length >= 0 && data.size() >= 4 + length)
            return data;
        if (!socket.waitForReadyRead(200) && socket.state() != QLocalSocket::ConnectedState)
            break;
    }
    return data;
}

bool requestComic(quint64 libraryId, quint8 kind, quint64 sourceId, quint64 comicId, ComicDB &comic,
                  QList<ComicDB> &siblings, int piece = 0, int pauseMs = 0)
{
    QLocalSocket socket;
    if (!connectSocket(socket))
        return false;
    ComicDB asked;
    asked.id = comicId;
    asked.name = QStringLiteral("the viewer's stale name");
    const QByteArray message = Zimbrel::linkMessage([&](QDataStream &out) { out << quint8(0) << libraryId << kind << sourceId << asked; });
    if (!writeAll(socket, message, piece, pauseMs))
        return false;
    const QByteArray reply = readReply(socket);
    socket.disconnectFromServer();
    if (reply.size() < 4)
        return false;
    QDataStream in(reply);
    Zimbrel::prepareLinkStream(in);
    qint32 length = 0;
    in >> length >> comic >> siblings;
    return in.status() == QDataStream::Ok;
}

void print(const QString &line)
{
    std::fprintf(stdout, "%s\n", qPrintable(line));
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);

    if (mode == "probe") {
        print(ZimbrelLocalServer::isRunning() ? "running" : "not running");
        return 0;
    }
    if (mode == "request") {
        ComicDB comic;
        QList<ComicDB> siblings;
        if (!requestComic(args.value(1).toULongLong(), quint8(args.value(2).toUInt()), args.value(3).toULongLong(),
                          args.value(4).toULongLong(), comic, siblings, args.value(5).toInt(), args.value(6).toInt()))
            return 2;
        print(QStringLiteral("comic %1 %2 parent=%3 page=%4 exists=%5")
                      .arg(comic.id)
                      .arg(comic.name)
                      .arg(comic.parentId)
                      .arg(comic.info.currentPage)
                      .arg(comic.info.existOnDb));
        for (const ComicDB &s : siblings)
            print(QStringLiteral("sibling %1 %2").arg(s.id).arg(s.name));
        return 0;
    }
    if (mode == "send") {
        const quint64 libraryId = args.value(1).toULongLong();
        ComicDB comic;
        QList<ComicDB> siblings;
        // As the viewer does: the record it got when it opened the comic.
        if (!requestComic(libraryId, 0, 0, args.value(2).toULongLong(), comic, siblings))
            return 2;
        comic.info.currentPage = args.value(3).toInt();
        comic.info.bookmark1 = args.value(4).toInt();
        comic.info.brightness = args.value(5).toInt();
        comic.info.hasBeenOpened = true;
        comic.info.lastTimeOpened = QDateTime::currentSecsSinceEpoch();
        // A stale copy of metadata the library may have changed meanwhile.
        comic.info.title = QStringLiteral("viewer's stale title");
        comic.info.rating = 1;
        const bool withNext = args.size() > 6;
        const quint64 next = args.value(6).toULongLong();
        const QByteArray message = Zimbrel::linkMessage([&](QDataStream &out) {
            out << quint8(1) << libraryId << comic;
            if (withNext)
                out << next;
        });
        QLocalSocket socket;
        if (!connectSocket(socket) || !writeAll(socket, message))
            return 3;
        socket.disconnectFromServer();
        print("sent");
        return 0;
    }
    if (mode == "padded") {
        // The peer may close while the body is still being written.
        std::signal(SIGPIPE, SIG_IGN);
        QLocalSocket socket;
        if (!connectSocket(socket))
            return 2;
        ComicDB asked;
        asked.id = args.value(2).toULongLong();
        const qint64 bodyBytes = args.value(3).toLongLong();
        const QByteArray message = Zimbrel::linkMessage([&](QDataStream &out) {
            out << quint8(0) << args.value(1).toULongLong() << quint8(0) << quint64(0) << asked;
            const qint64 used = out.device()->pos() - 4;
            const QByteArray padding(qMax<qint64>(0, bodyBytes - used), '\0');
            out.writeRawData(padding.constData(), int(padding.size()));
        });
        writeAll(socket, message);
        const QByteArray reply = readReply(socket);
        socket.disconnectFromServer();
        ComicDB comic;
        QList<ComicDB> siblings;
        QDataStream in(reply);
        Zimbrel::prepareLinkStream(in);
        qint32 length = 0;
        in >> length >> comic >> siblings;
        if (reply.size() < 4 || in.status() != QDataStream::Ok) {
            print("dropped");
            return 0;
        }
        print(QStringLiteral("comic %1 exists=%2").arg(comic.id).arg(comic.info.existOnDb));
        return 0;
    }
    if (mode == "raw" || mode == "stall") {
        QLocalSocket socket;
        if (!connectSocket(socket))
            return 2;
        if (!writeAll(socket, QByteArray::fromHex(args.value(1).toLatin1())))
            return 3;
        if (mode == "stall") {
            // Until the service gives up on us.
            QElapsedTimer timer;
            timer.start();
            while (socket.state() == QLocalSocket::ConnectedState && timer.elapsed() < 20000)
                socket.waitForDisconnected(200);
            print(socket.state() == QLocalSocket::ConnectedState ? "still connected" : "dropped");
            return 0;
        }
        socket.waitForReadyRead(1500);
        const QByteArray reply = socket.readAll();
        socket.disconnectFromServer();
        print("reply " + QString::fromLatin1(reply.toHex()));
        return 0;
    }
    return 1;
}
