#ifndef ZIMBRELHTTPSESSION_H
#define ZIMBRELHTTPSESSION_H

#include <QMutex>
#include <QObject>

#include <atomic>
#include <memory>

class Comic;
class DocumentLease;

// One remote reader's state: a current and a remote comic slot, each holding the document that
// the reader opened and its comic id. Owned by ZimbrelHttpSessionStore, and shared with the
// handlers using it, until it expires or is evicted (see the store).
//
// Threads: handler threads of several connections of one reader use the same session at once, so
// every slot access takes the session's own mutex. Documents are shared: a page handler keeps
// the document it reads alive even when another request replaces or drops it meanwhile; the last
// owner schedules the deletion.
class ZimbrelHttpSession : public QObject
{
    Q_OBJECT
public:
    using ComicPtr = std::shared_ptr<Comic>;

    struct Slot
    {
        quint64 comicId = 0;
        ComicPtr comic;
        qint64 expectedBytes = 0; // the document's size before its pages have arrived
        // The document's standing in the server's budget (see OpenDocumentBudget); null for a
        // document that is not counted there.
        std::shared_ptr<DocumentLease> lease;
    };

    ZimbrelHttpSession();
    ~ZimbrelHttpSession() override;

    // Wraps a freshly created document so that its last owner invalidates it and schedules its
    // deletion. For a document that no worker extracts: the comic routes give theirs an owner
    // that also waits for the worker to leave process().
    static ComicPtr adoptComic(Comic *comic);

    quint64 getCurrentComicId() const;
    quint64 getCurrentRemoteComicId() const;
    ComicPtr getCurrentComic() const;
    ComicPtr getCurrentRemoteComic() const;
    Slot currentSlot() const;
    Slot remoteSlot() const;

    // Replace a slot; the document it held is released (and deleted once nobody reads it).
    // `expectedBytes` counts for the document until more of its pages have arrived.
    void setCurrentComic(quint64 comicId, ComicPtr comic, qint64 expectedBytes = 0,
                         std::shared_ptr<DocumentLease> lease = {});
    void setCurrentRemoteComic(quint64 comicId, ComicPtr comic, qint64 expectedBytes = 0,
                               std::shared_ptr<DocumentLease> lease = {});

    // Empty the document of a slot, but only when it still holds `expected` (another request may
    // have opened a new comic into it meanwhile). The comic id stays, as a dropped slot keeps it.
    void dropCurrentComic(const ComicPtr &expected);
    void dropCurrentRemoteComic(const ComicPtr &expected);

    // Gives the lease to the slot that holds `comic`; when none does any more, the lease's
    // document is on its way out.
    void setLease(const ComicPtr &comic, const std::shared_ptr<DocumentLease> &lease);
    // Empties the slot whose document has this lease, if one still has (the budget took it).
    void dropLease(const std::shared_ptr<DocumentLease> &lease);

    // Frees both documents (used when the session itself goes).
    void releaseDocuments();
    bool holdsDocuments() const;
    // What the held documents take: for each, its stored pages or its expected size, the larger.
    qint64 documentBytes() const;

    // Monotonic use stamp for least-recently-used eviction.
    void touch(quint64 stamp) { m_lastUse.store(stamp, std::memory_order_relaxed); }
    quint64 lastUse() const { return m_lastUse.load(std::memory_order_relaxed); }

private:
    mutable QMutex m_mutex;
    Slot m_current;
    Slot m_remote;
    std::atomic<quint64> m_lastUse { 0 };
};

#endif
