/*
 * Keeps a reader's two document slots consistent while several handler threads use them. Getters
 * copy the shared pointers under the mutex, so a handler's document survives a replacement. A
 * document that leaves a slot is moved into a local variable, its lease is marked and let go, and
 * the local releases it after the mutex is unlocked. That order matters because the last release
 * runs the document's deleter, which should not happen under the lock.
 */
#include "zimbrelhttpsession.h"

#include "comic/comic.h"
#include "opendocumentbudget.h"

#include <algorithm>

namespace {

// A document that leaves its slot is on its way out: the budget waits for it to go.
void leaveSlot(ZimbrelHttpSession::Slot &slot)
{
    // Callers hold the session mutex. The mark comes before the reset because others may still
    // share the lease and need to see the change.
    if (slot.lease)
        slot.lease->markLeaving();
    slot.lease.reset();
}

} // namespace

ZimbrelHttpSession::ZimbrelHttpSession()
    : QObject(nullptr)
{
}

ZimbrelHttpSession::~ZimbrelHttpSession() = default;

ZimbrelHttpSession::ComicPtr ZimbrelHttpSession::adoptComic(Comic *comic)
{
    // A shared_ptr made from null with a deleter would still run that deleter, which dereferences
    // its argument.
    if (!comic)
        return {};
    return ComicPtr(comic, [](Comic *c) {
        // Stops the extraction between batches; the worker moves the document back to the main
        // thread when it leaves process(), and the deferred delete follows it there.
        c->invalidate();
        c->deleteLater();
    });
}

quint64 ZimbrelHttpSession::getCurrentComicId() const
{
    QMutexLocker locker(&m_mutex);
    return m_current.comicId;
}

quint64 ZimbrelHttpSession::getCurrentRemoteComicId() const
{
    QMutexLocker locker(&m_mutex);
    return m_remote.comicId;
}

ZimbrelHttpSession::ComicPtr ZimbrelHttpSession::getCurrentComic() const
{
    QMutexLocker locker(&m_mutex);
    return m_current.comic;
}

ZimbrelHttpSession::ComicPtr ZimbrelHttpSession::getCurrentRemoteComic() const
{
    QMutexLocker locker(&m_mutex);
    return m_remote.comic;
}

// Copies the whole slot under one lock, so id, document and lease belong together. Separate calls
// for the id and the document could have a replacement fall between them.
ZimbrelHttpSession::Slot ZimbrelHttpSession::currentSlot() const
{
    QMutexLocker locker(&m_mutex);
    return m_current;
}

ZimbrelHttpSession::Slot ZimbrelHttpSession::remoteSlot() const
{
    QMutexLocker locker(&m_mutex);
    return m_remote;
}

void ZimbrelHttpSession::setCurrentComic(quint64 comicId, ComicPtr comic, qint64 expectedBytes,
                                         std::shared_ptr<DocumentLease> lease)
{
    ComicPtr old;
    {
        QMutexLocker locker(&m_mutex);
        // Moved out first: assigning over the member would release the old document while the
        // mutex is held.
        old = std::move(m_current.comic);
        // Has to precede the new lease, since plain assignment would drop the old one without
        // marking it.
        leaveSlot(m_current);
        m_current.comicId = comicId;
        m_current.comic = std::move(comic);
        m_current.expectedBytes = expectedBytes;
        m_current.lease = std::move(lease);
    }
    // `old` is released here, outside the lock.
}

void ZimbrelHttpSession::setCurrentRemoteComic(quint64 comicId, ComicPtr comic, qint64 expectedBytes,
                                         std::shared_ptr<DocumentLease> lease)
{
    ComicPtr old;
    {
        QMutexLocker locker(&m_mutex);
        old = std::move(m_remote.comic);
        leaveSlot(m_remote);
        m_remote.comicId = comicId;
        m_remote.comic = std::move(comic);
        m_remote.expectedBytes = expectedBytes;
        m_remote.lease = std::move(lease);
    }
}

void ZimbrelHttpSession::dropCurrentComic(const ComicPtr &expected)
{
    // Locals are destroyed in reverse order, so declaring this before the locker releases the
    // document after the mutex is unlocked.
    ComicPtr old;
    QMutexLocker locker(&m_mutex);
    if (m_current.comic == expected) {
        // The moved-from pointer is empty, which is what marks the slot as free. The old
        // expectedBytes stays behind, but documentBytes() skips slots without a document.
        old = std::move(m_current.comic);
        leaveSlot(m_current);
    }
}

void ZimbrelHttpSession::dropCurrentRemoteComic(const ComicPtr &expected)
{
    ComicPtr old;
    QMutexLocker locker(&m_mutex);
    if (m_remote.comic == expected) {
        old = std::move(m_remote.comic);
        leaveSlot(m_remote);
    }
}

void ZimbrelHttpSession::dropLease(const std::shared_ptr<DocumentLease> &lease)
{
    ComicPtr current, remote;
    QMutexLocker locker(&m_mutex);
    // Without the null test, a null lease would match a slot whose document is not counted and
    // drop it. Both slots are tested, as setLease() can give one lease to both.
    if (lease && m_current.lease == lease) {
        current = std::move(m_current.comic);
        leaveSlot(m_current);
    }
    if (lease && m_remote.lease == lease) {
        remote = std::move(m_remote.comic);
        leaveSlot(m_remote);
    }
    locker.unlock(); // the documents are released outside the lock
}

void ZimbrelHttpSession::setLease(const ComicPtr &comic, const std::shared_ptr<DocumentLease> &lease)
{
    QMutexLocker locker(&m_mutex);
    bool held = false;
    for (Slot *slot : { &m_current, &m_remote }) {
        // A null comic would otherwise match an empty slot and leave a lease there without a
        // document.
        if (comic && slot->comic == comic) {
            slot->lease = lease;
            held = true;
        }
    }
    // The document was replaced or dropped before its lease arrived, so no slot will mark this
    // lease later; it has to be done here.
    if (!held && lease)
        lease->markLeaving();
}

void ZimbrelHttpSession::releaseDocuments()
{
    ComicPtr current, remote;
    QMutexLocker locker(&m_mutex);
    current = std::move(m_current.comic);
    remote = std::move(m_remote.comic);
    leaveSlot(m_current);
    leaveSlot(m_remote);
}

bool ZimbrelHttpSession::holdsDocuments() const
{
    QMutexLocker locker(&m_mutex);
    return m_current.comic || m_remote.comic;
}

qint64 ZimbrelHttpSession::documentBytes() const
{
    QMutexLocker locker(&m_mutex);
    qint64 bytes = 0;
    for (const Slot *slot : { &m_current, &m_remote }) {
        // With 5,000,000 bytes expected and 1,200,000 stored, the document counts as 5,000,000;
        // once 5,300,000 are stored, it counts as that. storedBytes() runs under the session
        // mutex, so it must not call back into the session.
        if (slot->comic)
            bytes += std::max(slot->expectedBytes, slot->comic->storedBytes());
    }
    return bytes;
}
