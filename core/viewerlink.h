#ifndef VIEWERLINK_H
#define VIEWERLINK_H

#include <QBuffer>
#include <QByteArray>
#include <QDataStream>

// What both ends of the local link between the viewer and a library program share.

// The local endpoint under which a running library program listens for the viewer.
// An address, not a credential: only the user who runs the library may connect.
inline constexpr char viewerLinkEndpointName[] = "fc539cd5-8379-7647-c154-8de9d15870a6";

namespace Zimbrel {

// Where a library comic was opened from; its neighbours are that folder's or list's comics.
// The library ignores the id of a folder source.
struct OpenComicSource {
    enum Kind : quint8 {
        Folder = 0,
        ReadingList = 1,
    };
    Kind kind = Folder;
    qulonglong id = 0;
};

// Every buffer of the link is read and written as stream version 12, big-endian.
inline void prepareLinkStream(QDataStream &stream)
{
    stream.setVersion(QDataStream::Qt_4_6);
    stream.setByteOrder(QDataStream::BigEndian);
}

// One message of the link: the 32-bit length of what follows, then what `fill` writes.
template<typename Fill>
QByteArray linkMessage(Fill fill)
{
    QByteArray message;
    QBuffer buffer(&message);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    prepareLinkStream(out);
    out << qint32(0);
    fill(out);
    buffer.seek(0);
    out << qint32(message.size() - 4);
    return message;
}

}

#endif
