#include "zimbrelhttpsessionstore.h"

#include "zimbrelhttpsession.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace {

// One monotonic clock for every store of the process.
qint64 monotonicMs()
{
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
{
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
    m_order.splice(m_order.end(), m_order, entry);
}

void ZimbrelHttpSessionStore::trimLocked(qint64 now, QList<SessionPtr> *removed)
{
    const auto remove = [&](Order::iterator entry) {
        m_holders.removeOne(entry->session);
        removed->append(std::move(entry->session));
        m_index.remove(entry->requestId);
        m_order.erase(entry);
    };
    // The order is by last use, so the expired sessions are at its front.
    const qint64 idle = m_idleMs.load();
    while (!m_order.empty() && now - m_order.front().lastUseMs > idle)
        remove(m_order.begin());
    const qsizetype cap = m_maxSessions.load();
    while (qsizetype(m_order.size()) > cap && m_order.size() > 1) {
        // Few sessions hold documents (their number is bounded), so this stops early. The most
        // recently used session, the one asking now, always stays.
        const auto last = std::prev(m_order.end());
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
            useLocked(it.value(), now);
            stored = it.value()->session;
        } else {
            m_order.push_back({ requestId, std::make_shared<ZimbrelHttpSession>(), now });
            const auto entry = std::prev(m_order.end());
            m_index.insert(requestId, entry);
            entry->session->touch(++m_clock);
            stored = entry->session;
        }
        trimLocked(now, &removed);
    }
    return stored;
}

int ZimbrelHttpSessionStore::count() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_order.size());
}

qint64 ZimbrelHttpSessionStore::documentBytes() const
{
    QList<SessionPtr> holders;
    {
        QMutexLocker locker(&m_mutex);
        holders = m_holders;
    }
    qint64 bytes = 0;
    for (const SessionPtr &session : std::as_const(holders))
        bytes += session->documentBytes();
    return bytes;
}

void ZimbrelHttpSessionStore::enforceDocumentLimit(const SessionPtr &justUsed)
{
    if (justUsed)
        justUsed->touch(++m_clock);

    // Collect under the store lock, free outside it. Lock order is store then session; session
    // code never calls back into the store.
    QList<SessionPtr> holding;
    {
        QMutexLocker locker(&m_mutex);
        if (justUsed && !m_holders.contains(justUsed))
            m_holders.append(justUsed);
        m_holders.removeIf([](const SessionPtr &session) { return !session->holdsDocuments(); });
        holding = m_holders;
    }
    // Each last use is read once: other handlers touch these sessions while this one sorts,
    // and a key that moves under std::sort breaks its ordering and runs it past its bounds.
    std::vector<std::pair<quint64, SessionPtr>> byUse;
    byUse.reserve(holding.size());
    for (const SessionPtr &session : std::as_const(holding))
        byUse.emplace_back(session->lastUse(), session);
    std::sort(byUse.begin(), byUse.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    qint64 bytes = 0;
    for (const SessionPtr &session : std::as_const(holding))
        bytes += session->documentBytes();
    const qsizetype limit = maxSessionsWithDocuments();
    const qint64 byteLimit = maxDocumentBytes();
    qsizetype count = holding.size();
    for (const auto &[lastUse, session] : byUse) {
        if (count <= limit && bytes <= byteLimit)
            break;
        // The reader who just opened a comic keeps it, even one larger than the whole budget.
        if (session == justUsed)
            continue;
        bytes -= session->documentBytes();
        session->releaseDocuments();
        --count;
    }
}
