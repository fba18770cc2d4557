#ifndef ZIMBRELHTTPSESSIONSTORE_H
#define ZIMBRELHTTPSESSIONSTORE_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <chrono>
#include <list>
#include <memory>

class ZimbrelHttpSession;

// The sessions of remote readers, keyed by their "x-request-id" value (compared byte for byte).
// Made anew by every server start.
//
// Bounded: a session unused for `idleTimeout()` expires, and beyond `maxSessions()` the least
// recently used sessions go, those without documents first. Documents are bounded too: when more
// than `maxSessionsWithDocuments()` sessions hold documents, or the held documents take more than
// `maxDocumentBytes()`, the least recently used sessions lose theirs. A reader whose session or
// documents went opens its comic again, as after a server restart.
//
// Threads: used from every connection thread; one mutex guards the map and the use order, and
// every operation under it costs the same whatever the number of sessions. Sessions are shared:
// a handler keeps the one it uses alive even when it expires meanwhile.
class ZimbrelHttpSessionStore : public QObject
{
    Q_OBJECT
public:
    using SessionPtr = std::shared_ptr<ZimbrelHttpSession>;

    static constexpr int kDefaultMaxSessions = 10000;
    static constexpr std::chrono::milliseconds kDefaultIdleTimeout = std::chrono::hours(2);
    static constexpr int kDefaultMaxSessionsWithDocuments = 64;
    static constexpr qint64 kDefaultMaxDocumentBytes = qint64(1) << 30;

    explicit ZimbrelHttpSessionStore(QObject *parent = nullptr);
    ~ZimbrelHttpSessionStore() override;

    // The session stored under that exact id, or null. Marks the session as used.
    SessionPtr getSession(const QByteArray &requestId);
    // Inserts a new session unless one exists; returns the stored one.
    SessionPtr insertSession(const QByteArray &requestId);

    int count() const;

    // Called after `justUsed` received a document: frees the documents of the least recently used
    // sessions (never `justUsed`) until both document limits hold.
    void enforceDocumentLimit(const SessionPtr &justUsed);
    // What the documents of all sessions holding some take (see ZimbrelHttpSession::documentBytes).
    qint64 documentBytes() const;

    int maxSessions() const { return m_maxSessions.load(); }
    void setMaxSessions(int max) { m_maxSessions.store(max > 0 ? max : 1); }
    std::chrono::milliseconds idleTimeout() const { return std::chrono::milliseconds(m_idleMs.load()); }
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleMs.store(std::max<qint64>(timeout.count(), 1)); }
    int maxSessionsWithDocuments() const { return m_maxWithDocuments.load(); }
    void setMaxSessionsWithDocuments(int max) { m_maxWithDocuments.store(max > 0 ? max : 1); }
    qint64 maxDocumentBytes() const { return m_maxDocumentBytes.load(); }
    void setMaxDocumentBytes(qint64 max) { m_maxDocumentBytes.store(max > 0 ? max : 1); }

private:
    struct Entry {
        QByteArray requestId;
        SessionPtr session;
        qint64 lastUseMs = 0;
    };
    using Order = std::list<Entry>;

    qint64 nowMs() const;
    // Moves the entry to the most recently used end.
    void useLocked(Order::iterator entry, qint64 now);
    // Removes expired sessions and those beyond the cap; what goes is handed to `removed`, so
    // that it is destroyed after the lock is released.
    void trimLocked(qint64 now, QList<SessionPtr> *removed);

    mutable QMutex m_mutex;
    Order m_order; // least recently used first
    QHash<QByteArray, Order::iterator> m_index;
    // The sessions that received a document, most of which still hold it: at most about
    // `maxSessionsWithDocuments()`, since each opening trims it.
    QList<SessionPtr> m_holders;
    std::atomic<quint64> m_clock { 0 };
    std::atomic<int> m_maxSessions { kDefaultMaxSessions };
    std::atomic<qint64> m_idleMs { kDefaultIdleTimeout.count() };
    std::atomic<int> m_maxWithDocuments { kDefaultMaxSessionsWithDocuments };
    std::atomic<qint64> m_maxDocumentBytes { kDefaultMaxDocumentBytes };
};

#endif
