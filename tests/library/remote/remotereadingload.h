#ifndef REMOTEREADINGLOAD_H
#define REMOTEREADINGLOAD_H

#include "hostilereaders.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class ApiTestLibrary;

// Remote readers under load, over real HTTP to the real server: readers opening small comics and
// fetching their pages, one reader re-opening a comic of one very large page, a comic replaced
// under the readers now and then, and library updates indexing large pages all the while (and,
// when asked for, readers who leave in the middle of requests and replies). Every
// page served is compared with the archive entries (read back with unzip -p). Shared by the
// suite's stress test and the benchmark, which differ only in how long they run.
//
// Threads: readers and the replacer run on threads of their own; the updates run on the calling
// thread, whose event loop keeps running (deferred deletions of the server run there).
namespace RemoteReadingLoad {

struct Result {
    qint64 opens = 0;
    qint64 pages = 0;
    qint64 largeOpens = 0;   // open-then-page pairs of the large comic
    qint64 replacements = 0; // times the replaced comic changed under the readers
    qint64 updates = 0;
    qint64 stale = 0;        // 404 replies after a replacement or an eviction (allowed)
    QStringList failures;    // wrong bytes, unexpected statuses, broken replies
    HostileReaders::Tally hostile;
};

// Adds the comics the load reads to `library`; call before ApiTestLibrary::build.
bool prepare(ApiTestLibrary &library, const QString &workFolder, QString *error);

// The server under load. By default the started server of the library itself, updated by a
// library creator on the calling thread; another program serving the same library gives its
// port and how it runs one update to the end (false when the update failed). It may speak TLS
// only; readers who leave at any byte (HostileReaders) may join the load, on threads of their own.
struct Server {
    quint16 port = 0;
    std::function<bool()> update;
    bool tls = false;
    int hostileReaders = 0;
    quint32 seed = 0;
};

// Runs the load for `seconds` against `server`.
Result run(ApiTestLibrary &library, const QString &workFolder, int seconds, int smallReaders, const Server &server = {});

} // namespace RemoteReadingLoad

#endif
