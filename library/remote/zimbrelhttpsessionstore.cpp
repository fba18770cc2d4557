#include "zimbrelhttpsessionstore.h"

#include "zimbrelhttpsession.h"

#include <QList>

#include <algorithm>

ZimbrelHttpSessionStore::ZimbrelHttpSessionStore(QObject *parent)
    : QObject(parent)
{
}

ZimbrelHttpSessionStore::~ZimbrelHttpSessionStore() = default;

ZimbrelHttpSession *ZimbrelHttpSessionStore::getSession(const QByteArray &requestId)
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_sessions.constFind(requestId);
    if (it == m_sessions.constEnd())
        return nullptr;
    it.value()->touch(++m_clock);
    return it.value().get();
}

ZimbrelHttpSession *ZimbrelHttpSessionStore::insertSession(const QByteArray &requestId)
{
    QMutexLocker locker(&m_mutex);
    auto &slot = m_sessions[requestId];
    if (!slot)
        slot = std::make_shared<ZimbrelHttpSession>();
    slot->touch(++m_clock);
    return slot.get();
}

int ZimbrelHttpSessionStore::count() const
{
    QMutexLocker locker(&m_mutex);
    return int(m_sessions.size());
}

void ZimbrelHttpSessionStore::enforceDocumentLimit(ZimbrelHttpSession *justUsed)
{
    if (justUsed)
        justUsed->touch(++m_clock);

    // Collect under the store lock, free outside it. Lock order is store then session; session
    // code never calls back into the store.
    QList<std::shared_ptr<ZimbrelHttpSession>> holding;
    {
        QMutexLocker locker(&m_mutex);
        for (const auto &session : std::as_const(m_sessions)) {
            if (session.get() != justUsed && session->holdsDocuments())
                holding.append(session);
        }
    }
    const int limit = maxSessionsWithDocuments();
    const int total = int(holding.size()) + ((justUsed && justUsed->holdsDocuments()) ? 1 : 0);
    int excess = total - limit;
    if (excess <= 0)
        return;
    std::sort(holding.begin(), holding.end(),
              [](const auto &a, const auto &b) { return a->lastUse() < b->lastUse(); });
    for (const auto &session : std::as_const(holding)) {
        if (excess-- <= 0)
            break;
        session->releaseDocuments();
    }
}
