#ifndef ZIMBRELLOCALSERVER_H
#define ZIMBRELLOCALSERVER_H

#include "comicdb.h"
#include "viewerlink.h"

#include <QObject>

class QLocalServer;

// Listens on the viewer endpoint and serves each connection on a worker
// thread of its own. Lives on the thread that created it (the main thread);
// comicUpdated arrives there queued from the workers.
class ZimbrelLocalServer : public QObject
{
    Q_OBJECT
public:
    explicit ZimbrelLocalServer(QObject *parent = nullptr);
    ~ZimbrelLocalServer() override;

    // The single-instance probe: whether another process serves the endpoint.
    // Needs no instance; waits at most 500 ms.
    static bool isRunning();

public slots:
    bool isListening();
    void sendResponse();
    void close();

signals:
    void comicUpdated(qulonglong libraryId, const ComicDB &comic);

private:
    QLocalServer *m_server;
};

#endif
