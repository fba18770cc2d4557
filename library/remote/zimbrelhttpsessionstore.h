#ifndef ZIMBRELHTTPSESSIONSTORE_H
#define ZIMBRELHTTPSESSIONSTORE_H

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>

class ZimbrelHttpSession;

// The sessions of remote readers, keyed by their "x-request-id" value (compared byte for byte).
// Made anew by every server start; sessions live until the store is destroyed.
//
// Threads: used from every connection thread; one mutex guards the map. Sessions are never
// removed, so a session pointer stays valid for the store's lifetime. To bound memory, when more
// than `maxSessionsWithDocuments()` sessions hold documents, the least recently used ones have
// their documents freed; their readers reopen the comic as after a server restart.
class ZimbrelHttpSessionStore : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultMaxSessionsWithDocuments = 64;

    explicit ZimbrelHttpSessionStore(QObject *parent = nullptr);
    ~ZimbrelHttpSessionStore() override;

    // The session stored under that exact id, or null. Marks the session as used.
    ZimbrelHttpSession *getSession(const QByteArray &requestId);
    // Inserts a new session unless one exists; returns the stored one.
    ZimbrelHttpSession *insertSession(const QByteArray &requestId);

    int count() const;

    // Called after a session received a document: frees the documents of the least recently used
    // sessions (never `justUsed`) until at most the limit hold any.
    void enforceDocumentLimit(ZimbrelHttpSession *justUsed);

    int maxSessionsWithDocuments() const { return m_maxWithDocuments.load(); }
    void setMaxSessionsWithDocuments(int max) { m_maxWithDocuments.store(max > 0 ? max : 1); }

private:
    mutable QMutex m_mutex;
    QHash<QByteArray, std::shared_ptr<ZimbrelHttpSession>> m_sessions;
    std::atomic<quint64> m_clock { 0 };
    std::atomic<int> m_maxWithDocuments { kDefaultMaxSessionsWithDocuments };
};

#endif
