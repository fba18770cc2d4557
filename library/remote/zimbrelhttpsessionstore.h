#ifndef ZIMBRELHTTPSESSIONSTORE_H
#define ZIMBRELHTTPSESSIONSTORE_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>

#include "opendocumentbudget.h"

#include <atomic>
#include <chrono>
#include <list>
#include <memory>

class Comic;
class DocumentLease;
class ZimbrelHttpSession;

// The sessions of remote readers, keyed by their "x-request-id" value (compared byte for byte).
// Made anew by every server start.
//
// Bounded: a session unused for `idleTimeout()` expires, and beyond `maxSessions()` the least
// recently used sessions go, those without documents first. The documents the sessions open are
// bounded by the store's OpenDocumentBudget: at most `maxSessionsWithDocuments()` documents and
// `maxDocumentBytes()` bytes; readers beyond that take turns (see OpenDocumentBudget). A reader
// whose session or document went opens its comic again, as after a server restart.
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

    // Room for a document of about `expectedBytes` that `session` is about to open, waiting for
    // its turn when there is none; null when none came in time. Then attachDocument() with the
    // document made (or null when it could not be made).
    std::shared_ptr<DocumentLease> admitDocument(const SessionPtr &session, qint64 expectedBytes);
    void attachDocument(const std::shared_ptr<DocumentLease> &lease, Comic *document);
    // What the open documents hold, those on their way out included.
    qint64 documentBytes() const;
    int documentCount() const;
    int waitingOpeners() const { return m_budget->waitingOpeners(); }

    int maxSessions() const { return m_maxSessions.load(); }
    void setMaxSessions(int max) { m_maxSessions.store(max > 0 ? max : 1); }
    std::chrono::milliseconds idleTimeout() const { return std::chrono::milliseconds(m_idleMs.load()); }
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleMs.store(std::max<qint64>(timeout.count(), 1)); }
    int maxSessionsWithDocuments() const;
    void setMaxSessionsWithDocuments(int max);
    qint64 maxDocumentBytes() const;
    void setMaxDocumentBytes(qint64 max);
    OpenDocumentBudget::Turns documentTurns() const;
    void setDocumentTurns(const OpenDocumentBudget::Turns &turns);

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
    std::atomic<quint64> m_clock { 0 };
    std::atomic<int> m_maxSessions { kDefaultMaxSessions };
    std::atomic<qint64> m_idleMs { kDefaultIdleTimeout.count() };
    const std::shared_ptr<OpenDocumentBudget> m_budget;
};

#endif
