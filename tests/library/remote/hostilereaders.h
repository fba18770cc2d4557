#ifndef HOSTILEREADERS_H
#define HOSTILEREADERS_H

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <array>
#include <atomic>
#include <memory>

class QThread;

// Readers that leave at any byte, over real TCP (or TLS) to a real server: each connection asks
// for something and then resets the connection (SO_LINGER 0) or half-closes it (shutdown of its
// sending side, then reading on to the end) at a random byte offset, in the request head, in a
// request body, or in a reply (the chunked reply of opening a comic, the first-time and the
// prepared replies of a page larger than the socket buffers, a cover, a static file of the web
// interface). Now and then one of them reads the large page whole and compares it with the
// archive entry. The offsets and choices follow the seed; how the threads interleave does not.
namespace HostileReaders {

struct Target {
    quint16 port = 0;
    bool tls = false;
    QByteArray libraryPrefix;  // "/v2/library/<id>"
    qulonglong largeComic = 0; // its first page is larger than the socket buffers
    QByteArray largePage;      // that page's bytes, as in the archive
    qulonglong smallComic = 0; // opened after a visit, so the large document leaves the session
    QByteArray cover;          // a cover route
    QByteArray staticFile;     // a file of the web interface
};

enum Kind { RequestHead, RequestBody, OpenReply, FirstPage, PreparedPage, Cover, StaticFile, KindCount };
const char *kindName(Kind kind);

struct Tally {
    qint64 connections = 0;
    std::array<qint64, KindCount> cut {}; // connections ended early, by where
    qint64 wholePages = 0;                // large pages read whole and found equal to the entry
    QStringList failures;                 // the server refused, stalled or served wrong bytes
};

class Crowd
{
public:
    Crowd(const Target &target, int threads, quint32 seed);
    ~Crowd();
    Crowd(const Crowd &) = delete;
    Crowd &operator=(const Crowd &) = delete;

    // Ends every reader after its connection of the moment, the calling thread's events going on
    // meanwhile; what they did.
    Tally stop();

    // ZIMBREL_STRESS_SEED when set, else a fresh one.
    static quint32 seedFromEnvironment();

private:
    struct Shared;
    std::unique_ptr<Shared> m_shared;
    QList<QThread *> m_threads;
};

} // namespace HostileReaders

#endif
