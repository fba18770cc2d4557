/*
 * Finds, creates and retires reader sessions, and forwards document matters to the budget. A list
 * in order of use owns the entries, and a hash maps each request id to its list position, so the
 * two must change together under the mutex. Lookup and insertion also trim, collecting what goes
 * in a list declared before the lock, so those sessions are released after unlocking. Budget calls
 * do not take the mutex, so a reader waiting for room does not hold up lookups.
 */
#include "zimbrelhttpsessionstore.h"

#include "zimbrelhttpsession.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace {

// One monotonic clock for every store of the process.
qint64 monotonicMs()
{
    // Initialised once even when threads arrive together, and kept for the life of the process, so
    // a store made by a later start reads the same clock.
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

} // namespace

ZimbrelHttpSessionStore::ZimbrelHttpSessionStore(QObject *parent)
    : QObject(parent)
    , m_budget(OpenDocumentBudget::create())
{
    m_budget->setMaxBytes(kDefaultMaxDocumentBytes);
    m_budget->setMaxDocuments(kDefaultMaxSessionsWithDocuments);
}

ZimbrelHttpSessionStore::~ZimbrelHttpSessionStore() = default;

qint64 ZimbrelHttpSessionStore::nowMs() const
{
    return monotonicMs();
}

void ZimbrelHttpSessionStore::useLocked(Order::iterator entry, qint64 now)
{
    entry->lastUseMs = now;
    entry->session->touch(++m_clock);
    // Splicing relinks the node without copying it, so the iterator kept in m_index stays valid.
    m_order.splice(m_order.end(), m_order, entry);
}

void ZimbrelHttpSessionStore::trimLocked(qint64 now, QList<SessionPtr> *removed)
{
    const auto remove = [&](Order::iterator entry) {
        // The session is handed over instead of destroyed here, and the index entry goes before
        // the list node because the id is read from that node.
        removed->append(std::move(entry->session));
        m_index.remove(entry->requestId);
        m_order.erase(entry);
    };
    // The order is by last use, so the expired sessions are at its front.
    const qint64 idle = m_idleMs.load();
    // An entry goes only when idle for longer than the limit: at the default two hours, 7,200,000
    // ms is kept and 7,200,001 ms expires.
    while (!m_order.empty() && now - m_order.front().lastUseMs > idle)
        remove(m_order.begin());
    const qsizetype cap = m_maxSessions.load();
    while (qsizetype(m_order.size()) > cap && m_order.size() > 1) {
        // Few sessions hold documents (their number is bounded), so this stops early. The most
        // recently used session, the one asking now, always stays.
        const auto last = std::prev(m_order.end());
        // Picks the least recently used session without documents. With a cap of 3 and the order
        // A, B, C, D where only A holds a document, B goes; if A, B and C all hold one, A goes.
        // This takes session mutexes under the store's, so code that holds a session mutex must
        // not call the store.
        const auto victim = std::find_if(m_order.begin(), last,
                                         [](const Entry &entry) { return !entry.session->holdsDocuments(); });
        remove(victim != last ? victim : m_order.begin());
    }
}

ZimbrelHttpSessionStore::SessionPtr ZimbrelHttpSessionStore::getSession(const QByteArray &requestId)
{
    QList<SessionPtr> removed;
    SessionPtr found;
    {
        QMutexLocker locker(&m_mutex);
        const qint64 now = nowMs();
        // Trimmed before the lookup, so an expired session is not revived by the very request that
        // asks for it.
        trimLocked(now, &removed);
        const auto it = m_index.constFind(requestId);
        if (it != m_index.constEnd()) {
            useLocked(it.value(), now);
            found = it.value()->session;
        }
    }
    return found;
}

ZimbrelHttpSessionStore::SessionPtr ZimbrelHttpSessionStore::insertSession(const QByteArray &requestId)
{
    QList<SessionPtr> removed;
    SessionPtr stored;
    {
        QMutexLocker locker(&m_mutex);
        const qint64 now = nowMs();
        const auto it = m_index.constFind(requestId);
        if (it != m_index.constEnd()) {
            // Refreshed before the trim below, so a session past its idle time that is still
            // stored survives here, while getSession() would drop it.
            useLocked(it.value(), now);
            stored = it.value()->session;
        } else {
            m_order.push_back({ requestId, std::make_shared<ZimbrelHttpSession>(), now });
            const auto entry = std::prev(m_order.end());
            m_index.insert(requestId, entry);
            entry->session->touch(++m_clock);
            stored = entry->session;
        }
        // Runs after the insertion so that the new session counts towards the cap; being last in
        // the order, it is not a candidate for removal itself.
        trimLocked(now, &removed);
    }
    return stored;
}

int ZimbrelHttpSessionStore::count() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_order.size());
}

// The budget pointer is const and set in the constructor, so this and the forwarding methods below
// read it without m_mutex.
qint64 ZimbrelHttpSessionStore::documentBytes() const
{
    return m_budget->bytes();
}

int ZimbrelHttpSessionStore::documentCount() const
{
    return m_budget->count();
}

// May block until there is room, so it must not be called with m_mutex held.
std::shared_ptr<DocumentLease> ZimbrelHttpSessionStore::admitDocument(const SessionPtr &session, qint64 expectedBytes)
{
    return m_budget->admit(session, expectedBytes);
}

void ZimbrelHttpSessionStore::attachDocument(const std::shared_ptr<DocumentLease> &lease, Comic *document)
{
    m_budget->attach(lease, document);
}

int ZimbrelHttpSessionStore::maxSessionsWithDocuments() const
{
    return m_budget->maxDocuments();
}

void ZimbrelHttpSessionStore::setMaxSessionsWithDocuments(int max)
{
    m_budget->setMaxDocuments(max);
}

qint64 ZimbrelHttpSessionStore::maxDocumentBytes() const
{
    return m_budget->maxBytes();
}

void ZimbrelHttpSessionStore::setMaxDocumentBytes(qint64 max)
{
    m_budget->setMaxBytes(max);
}

OpenDocumentBudget::Turns ZimbrelHttpSessionStore::documentTurns() const
{
    return m_budget->turns();
}

void ZimbrelHttpSessionStore::setDocumentTurns(const OpenDocumentBudget::Turns &turns)
{
    m_budget->setTurns(turns);
}
