#ifndef ZIMBRELLOCALCLIENT_H
#define ZIMBRELLOCALCLIENT_H

#include "comicdb.h"
#include "viewerlink.h"

#include <QList>
#include <QObject>

class QLocalSocket;

// The viewer's end of the local link to a running library program: asks for a
// comic with its siblings and reports reading state back, one connection per
// call. Created without parent by its user; owns its socket. Runs on the GUI
// thread and blocks it during its waits (a few seconds at most).
class ZimbrelLocalClient : public QObject
{
    Q_OBJECT
public:
    explicit ZimbrelLocalClient(QObject *parent = nullptr);
    ~ZimbrelLocalClient() override;

    // Replies announcing more than this are refused before anything is read:
    // a folder of many thousand comics stays far below it.
    static constexpr qint32 maxReplySize = 128 * 1024 * 1024;

    // Whether a path sent by the library names something inside its root: it
    // begins with one "/" and has no ".." part.
    static bool isInsideLibrary(const QString &path);

public slots:
    // True when a complete, sound reply for this comic was read; then `comic`
    // holds the library's record and `siblings` its list. Both stay untouched otherwise.
    bool requestComicInfo(qulonglong libraryId, ComicDB &comic, QList<ComicDB> &siblings, Zimbrel::OpenComicSource source);
    // True when the whole message was accepted by the socket. Both forms emit
    // finished() once, after the socket is closed.
    bool sendComicInfo(qulonglong libraryId, ComicDB &comic);
    bool sendComicInfo(qulonglong libraryId, ComicDB &comic, qulonglong nextComicId);

signals:
    void finished();

private:
    [[nodiscard]] bool connectToLibrary();
    [[nodiscard]] bool readReplyBody(QByteArray &body);
    bool send(qulonglong libraryId, const ComicDB &comic, const qulonglong *nextComicId);

    QLocalSocket *m_socket;
};

#endif
