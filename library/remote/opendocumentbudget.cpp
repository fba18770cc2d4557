/*
 * Decides when another comic may be opened, by limiting how many are open and how many bytes they
 * take. Openers queue in admit(); the first in line enters when its comic fits, or else takes an
 * unread document from its session and waits until it is deleted. An admitted lease must then go
 * through attach(), and documentGone() removes it when the comic is destroyed. The budget's mutex
 * guards the list and the queue, while readers enter and leave a lease through its atomic state,
 * without that mutex unless an opener has to be woken.
 */
#include "opendocumentbudget.h"

#include "appendonlymemoryfile.h"
#include "comic/comic.h"
#include "zimbrelhttpsession.h"

#include <algorithm>
#include <limits>

namespace {

// A waiting opener looks again at least this often, whatever it was told.
constexpr qint64 kLongestNap = 250;

} // namespace

std::shared_ptr<OpenDocumentBudget> OpenDocumentBudget::create()
{
    return std::shared_ptr<OpenDocumentBudget>(new OpenDocumentBudget());
}

qint64 OpenDocumentBudget::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

OpenDocumentBudget::Turns OpenDocumentBudget::turns() const
{
    std::lock_guard locker(m_mutex);
    return m_turns;
}

void OpenDocumentBudget::setTurns(const Turns &turns)
{
    std::lock_guard locker(m_mutex);
    m_turns = turns;
    // Waiting openers compute their deadlines from m_turns in each round, so new values apply to
    // them at once.
    m_changed.notify_all();
}

qint64 OpenDocumentBudget::bytesLocked(bool withoutDeparting) const
{
    qint64 total = 0;
    for (const LeasePtr &lease : m_documents) {
        if (withoutDeparting && lease->isDeparting())
            continue;
        // The expected size counts until the stored pages outgrow it, so a comic still loading
        // keeps its claim: 300 expected, 40 stored and 10 prepared count as 310.
        total += std::max(lease->m_expectedBytes, lease->m_comic ? lease->m_comic->storedBytes() : 0)
                + lease->preparedBytes();
    }
    return total;
}

qint64 OpenDocumentBudget::bytes() const
{
    std::lock_guard locker(m_mutex);
    return bytesLocked();
}

int OpenDocumentBudget::count() const
{
    std::lock_guard locker(m_mutex);
    return int(m_documents.size());
}

bool OpenDocumentBudget::fitsLocked(qint64 expectedBytes, bool withoutDeparting) const
{
    const qsizetype others = std::count_if(m_documents.cbegin(), m_documents.cend(), [&](const LeasePtr &lease) {
        return !(withoutDeparting && lease->isDeparting());
    });
    // A comic larger than the whole budget still opens when it is the only one.
    if (others == 0)
        return true;
    return others < m_maxDocuments.load() && bytesLocked(withoutDeparting) + expectedBytes <= m_maxBytes.load();
}

// Picks the least recently used document that nobody reads and that has had its turn, and marks it
// taken. When it returns null, nextChange may have been moved forward to the earliest time at
// which a spared document becomes eligible.
OpenDocumentBudget::LeasePtr OpenDocumentBudget::takeVictimLocked(qint64 now, bool ignoreRun, qint64 *nextChange)
{
    LeasePtr best;
    qint64 bestUse = std::numeric_limits<qint64>::max();
    for (const LeasePtr &lease : std::as_const(m_documents)) {
        if (!lease->m_attached || !lease->m_comic || lease->m_leaving.load())
            continue; // still opening, or on its way out
        const int state = lease->m_state.load();
        if (state != 0)
            continue; // taken already, or being read: its reader's leaving wakes us
        const qint64 lastUse = lease->m_lastUseMs.load();
        const qint64 opened = lease->m_openedMs.load();
        // A turn is over after enough pages, a long enough pause or the longest hold; ignoreRun
        // waives all three.
        const bool mayGo = ignoreRun || lease->m_pagesServed.load() >= m_turns.runOfPages
                || now - lastUse >= m_turns.idle.count() || now - opened >= m_turns.maxHold.count();
        if (!mayGo) {
            *nextChange = std::min({ *nextChange, lastUse + m_turns.idle.count(), opened + m_turns.maxHold.count() });
            continue;
        }
        if (lastUse < bestUse) {
            best = lease;
            bestUse = lastUse;
        }
    }
    if (!best)
        return {};
    int idle = 0;
    // The exchange succeeds only if there is still no reader, and from then on enter() refuses new
    // ones. A plain store could take a document that a request has just entered.
    if (!best->m_state.compare_exchange_strong(idle, DocumentLease::kTaken)) {
        *nextChange = now; // a request entered it just now: look again
        return {};
    }
    return best;
}

OpenDocumentBudget::LeasePtr OpenDocumentBudget::admit(const std::shared_ptr<ZimbrelHttpSession> &session,
                                                       qint64 expectedBytes)
{
    std::unique_lock lock(m_mutex);
    const quint64 ticket = m_nextTicket++;
    m_queue.push_back(ticket);
    ++m_waiting;
    const qint64 start = nowMs();
    LeasePtr admitted;
    for (;;) {
        const qint64 now = nowMs();
        // After one openWait the opener may cut short another reader's turn, after two it gives up
        // and gets null: with 2000 ms, that is at 2000 and 4000 ms.
        const qint64 runDeadline = start + m_turns.openWait.count();
        const qint64 giveUp = start + 2 * m_turns.openWait.count();
        qint64 wakeAt = giveUp;
        // Only the front ticket may enter or take a victim, so a small comic cannot keep
        // overtaking a large one that waits for room.
        if (m_queue.front() == ticket) {
            if (fitsLocked(expectedBytes, false)) {
                admitted = std::make_shared<DocumentLease>();
                admitted->m_budget = shared_from_this();
                admitted->m_session = session;
                admitted->m_expectedBytes = expectedBytes;
                admitted->m_openedMs = now;
                admitted->m_lastUseMs = now;
                m_documents.append(admitted);
                break;
            }
            qint64 next = giveUp;
            // Documents on their way out are waited for when they make room.
            const bool departuresMakeRoom = fitsLocked(expectedBytes, true);
            // No further victim is taken while those already leaving will make enough room.
            LeasePtr victim = departuresMakeRoom ? LeasePtr() : takeVictimLocked(now, now >= runDeadline, &next);
            if (victim) {
                // It stays counted until it is deleted, which wakes us.
                lock.unlock();
                // Called without the lock, because deleting the comic runs documentGone(), which
                // locks the same mutex.
                if (const std::shared_ptr<ZimbrelHttpSession> holder = victim->m_session.lock())
                    holder->dropLease(victim);
                victim.reset();
                lock.lock();
                continue;
            }
            // Departures announce themselves by a notification; a turn that ends by time does not,
            // so that moment has to be the alarm.
            wakeAt = departuresMakeRoom ? giveUp : std::min(next, now < runDeadline ? runDeadline : giveUp);
        }
        if (now >= giveUp)
            break;
        wakeAt = std::min({ wakeAt, giveUp, now + kLongestNap });
        // At least 1 ms, so that a nextChange of "now" gives a short pause instead of a busy loop.
        m_changed.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(1, wakeAt - now)));
    }
    // Found by value, since an opener can give up before it reaches the front.
    m_queue.erase(std::find(m_queue.begin(), m_queue.end(), ticket));
    --m_waiting;
    m_changed.notify_all(); // the next opener in line
    return admitted;
}

void OpenDocumentBudget::attach(const LeasePtr &lease, Comic *comic)
{
    if (!lease)
        return;
    // The opening failed: the place taken in admit() is given back.
    if (!comic) {
        std::lock_guard locker(m_mutex);
        m_documents.removeOne(lease);
        m_changed.notify_all();
        return;
    }
    {
        std::lock_guard locker(m_mutex);
        lease->m_comic = comic;
        // Until this is set, the lease counts towards the budget but cannot become a victim.
        lease->m_attached = true;
    }
    // ~Comic emits this first, while the document's pages are still there to be counted; they
    // are freed right after, on the same thread.
    QObject::connect(comic, qOverload<>(&Comic::destroyed),
                     [budget = shared_from_this(), raw = lease.get()] { budget->documentGone(raw); });
}

void OpenDocumentBudget::documentGone(DocumentLease *lease)
{
    lease->dropPrepared();
    std::lock_guard locker(m_mutex);
    lease->m_comic = nullptr;
    // This may release the last reference, so the lease is not touched afterwards.
    m_documents.removeIf([lease](const LeasePtr &held) { return held.get() == lease; });
    m_changed.notify_all();
}

void OpenDocumentBudget::readerLeft()
{
    // The reader count changes outside this mutex. Locking here makes sure that an opener which
    // saw the old count is already waiting when the notification comes.
    std::lock_guard locker(m_mutex);
    m_changed.notify_all();
}

bool DocumentLease::enter()
{
    // The state holds the number of readers, or kTaken once the lease is given up. The loop
    // retries when another reader changed the count in between, and checks the taken bit each
    // time.
    int state = m_state.load();
    do {
        if (state & kTaken)
            return false;
    } while (!m_state.compare_exchange_weak(state, state + 1));
    m_lastUseMs = OpenDocumentBudget::nowMs();
    return true;
}

void DocumentLease::leave(bool pageServed)
{
    // Stamped before the count drops, so an opener that sees no readers also sees this use.
    m_lastUseMs = OpenDocumentBudget::nowMs();
    if (pageServed)
        ++m_pagesServed;
    const int after = m_state.fetch_sub(1) - 1;
    // Openers wait only for documents nobody reads.
    if (after == 0 && m_budget && m_budget->m_waiting.load() > 0)
        m_budget->readerLeft();
}

DocumentLease::Use::Use(std::shared_ptr<DocumentLease> lease)
    : m_lease(std::move(lease))
{
    // Without a lease there is nothing to enter and the use counts as entered; a refused one must
    // not be left again, which the destructor checks.
    m_entered = !m_lease || m_lease->enter();
}

DocumentLease::Use::~Use()
{
    if (m_lease && m_entered)
        m_lease->leave(m_served);
}

// Prepares a page only when it is asked for again, so pages read once take no room in the memory
// file. Null parts tell the caller to send the bytes themselves.
quentra::PreparedParts DocumentLease::preparedPage(int index, const QByteArray &bytes, qsizetype partSize)
{
    std::shared_ptr<quentra::AppendOnlyMemoryFile> file;
    {
        std::lock_guard locker(m_preparedMutex);
        const auto it = m_prepared.find(index);
        if (it == m_prepared.end()) {
            m_prepared.insert(index, PreparedPage());
            return {};
        }
        if (it->state == Preparation::Ready)
            return it->parts;
        if (it->state != Preparation::ServedOnce)
            return {}; // another request prepares it, or it cannot be
        if (!m_preparedFile)
            m_preparedFile = quentra::AppendOnlyMemoryFile::create();
        if (!m_preparedFile) {
            it->state = Preparation::Failed;
            return {};
        }
        // Marks the page as claimed before the lock is released, so no second request appends it
        // as well.
        it->state = Preparation::Preparing;
        file = m_preparedFile;
    }
    // Prepared outside the lock: the document's other pages are served meanwhile.
    const quentra::PreparedParts parts = quentra::PreparedParts::prepare(file, bytes, partSize);
    std::lock_guard locker(m_preparedMutex);
    // dropPrepared() has reset the file; storing the result now would bring back an entry and
    // bytes for a document that is gone.
    if (m_preparedFile != file)
        return {}; // the document went meanwhile
    // Looked up anew, because other pages may have been inserted while the lock was free.
    PreparedPage &page = m_prepared[index];
    page.state = parts.isNull() ? Preparation::Failed : Preparation::Ready;
    page.parts = parts;
    m_preparedBytes += parts.fileBytes();
    return parts;
}

void DocumentLease::dropPrepared()
{
    std::lock_guard locker(m_preparedMutex);
    // A preparation still running keeps the file alive through its own pointer and finds the
    // mismatch when it finishes.
    m_preparedFile.reset();
    m_prepared.clear();
    m_preparedBytes.store(0);
}
