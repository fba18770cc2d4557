#ifndef ZIMBRELCLIENTCONNECTIONWORKER_H
#define ZIMBRELCLIENTCONNECTIONWORKER_H

#include "comicdb.h"

#include <QByteArray>
#include <QMutex>
#include <QThread>

class QLocalSocket;

// Serves one viewer connection: reads its one message, answers a comic
// request from the library database or stores the reported reading state.
// Runs on its own thread with blocking socket waits; all database work of all
// workers of the process is serialised by one lock. Deleted when its thread
// finishes.
class ZimbrelClientConnectionWorker : public QThread
{
    Q_OBJECT
public:
    // Takes the socket; the caller moves it to this thread before start().
    explicit ZimbrelClientConnectionWorker(QLocalSocket *socket);
    ~ZimbrelClientConnectionWorker() override;

    // Messages larger than this are refused: a real one is a few kilobytes.
    static constexpr qint32 maxMessageSize = 16 * 1024 * 1024;

signals:
    void comicUpdated(qulonglong libraryId, const ComicDB &comic);

protected:
    void run() override;

private:
    [[nodiscard]] bool readMessage(QByteArray &body);
    void serveComicRequest(QDataStream &stream, qulonglong libraryId);
    void storeComicState(QDataStream &stream, qulonglong libraryId);
    void sendReply(const QByteArray &reply);

    QLocalSocket *m_socket;
    static QMutex s_databaseLock;
};

#endif
