#ifndef OPENDOCUMENTBUDGET_H
#define OPENDOCUMENTBUDGET_H

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QtGlobal>

#include "preparedparts.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

class Comic;
class DocumentLease;
class ZimbrelHttpSession;

namespace quentra {
class AppendOnlyMemoryFile;
}

// What the comics open for remote readers may hold in memory, all sessions together, and the
// turns readers take when there are more of them than that holds. A document counts from its
// opening until it is really deleted, for the larger of its file's size and the bytes of the pages
// it stores, plus the pages it keeps prepared for sending. A document that a request is reading is never taken from its reader; a document just
// opened serves its reader for a run of pages, or until its reader has asked nothing for a while,
// or until it has been open for a longer while, before it can go. An opener that finds no room
// waits, in the order openers came, for a document to become free to go, and takes the least
// recently used one of those; only after a bounded wait does it take one still in its run.
//
// Threads: used from every connection thread; one mutex guards the documents and the queue of
// openers. Readers enter and leave a document without the lock, through its lease. A document is
// taken from its session outside the lock (lock order: session, never budget then session).
class OpenDocumentBudget : public std::enable_shared_from_this<OpenDocumentBudget>
{
public:
    using LeasePtr = std::shared_ptr<DocumentLease>;

    struct Turns {
        int runOfPages = 12;
        std::chrono::milliseconds idle { 2000 };
        std::chrono::milliseconds maxHold { 8000 };
        // Longest wait before an opener takes a document still in its run; beyond twice that
        // it gives up.
        std::chrono::milliseconds openWait { 8000 };
    };

    static std::shared_ptr<OpenDocumentBudget> create();

    // Waits until `expectedBytes` more fit (or no other document is open) and returns the lease of
    // the document about to be opened for `session`; null when there was no room in time. Call
    // attach() once the document exists.
    LeasePtr admit(const std::shared_ptr<ZimbrelHttpSession> &session, qint64 expectedBytes);
    // Counts `comic` under its lease from now until the document is deleted. A null comic (the
    // opening failed) gives the room back at once.
    void attach(const LeasePtr &lease, Comic *comic);

    // What the open documents hold, those on their way out included.
    qint64 bytes() const;
    int count() const;
    // Openers waiting for room now.
    int waitingOpeners() const { return m_waiting.load(); }

    qint64 maxBytes() const { return m_maxBytes.load(); }
    void setMaxBytes(qint64 max) { m_maxBytes.store(max > 0 ? max : 1); }
    int maxDocuments() const { return m_maxDocuments.load(); }
    void setMaxDocuments(int max) { m_maxDocuments.store(max > 0 ? max : 1); }
    Turns turns() const;
    void setTurns(const Turns &turns);

private:
    friend class DocumentLease;
    OpenDocumentBudget() = default;

    static qint64 nowMs();
    // `withoutDeparting`: as if the documents on their way out had gone already.
    qint64 bytesLocked(bool withoutDeparting = false) const;
    bool fitsLocked(qint64 expectedBytes, bool withoutDeparting) const;
    // The least recently used document that may go now (with `ignoreRun`: any not being read),
    // already marked as taken; null when none. `nextChange` gets the earliest time one may.
    LeasePtr takeVictimLocked(qint64 now, bool ignoreRun, qint64 *nextChange);
    void documentGone(DocumentLease *lease);
    void readerLeft();

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    QList<LeasePtr> m_documents;
    std::deque<quint64> m_queue; // tickets of waiting openers, first come first
    quint64 m_nextTicket = 0;
    std::atomic<int> m_waiting { 0 };
    std::atomic<qint64> m_maxBytes { qint64(1) << 30 };
    std::atomic<int> m_maxDocuments { 64 };
    Turns m_turns;
};

// One open document's standing in the budget. Requests that read it enter and leave it; once the
// budget has taken it from its reader, entering fails and the reader opens its comic again.
class DocumentLease
{
public:
    // A request of the document's reader begins using it; false when it was taken meanwhile.
    [[nodiscard]] bool enter();
    // That request ends; `pageServed` counts towards the document's run.
    void leave(bool pageServed);
    bool isTaken() const { return m_state.load() & kTaken; }
    // Its document left its slot (replaced, dropped, or its session went): it only waits to be
    // deleted.
    void markLeaving() { m_leaving.store(true); }
    bool isDeparting() const { return isTaken() || m_leaving.load(); }

    // A page prepared to go out in parts of partSize without a copy (quentra::PreparedParts). A
    // page is prepared from the second time it is served: a page read once never costs its
    // memory twice. Null while it is not prepared. Gone with the document.
    quentra::PreparedParts preparedPage(int index, const QByteArray &bytes, qsizetype partSize);
    qint64 preparedBytes() const { return m_preparedBytes.load(); }

    // Enters on construction and leaves on destruction; `entered()` false when taken.
    class Use
    {
    public:
        explicit Use(std::shared_ptr<DocumentLease> lease);
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;
        bool entered() const { return m_entered; }
        void pageServed() { m_served = true; }

    private:
        std::shared_ptr<DocumentLease> m_lease;
        bool m_entered = false;
        bool m_served = false;
    };

private:
    friend class OpenDocumentBudget;
    static constexpr int kTaken = 1 << 30;

    std::shared_ptr<OpenDocumentBudget> m_budget;
    std::weak_ptr<ZimbrelHttpSession> m_session;
    qint64 m_expectedBytes = 0;
    Comic *m_comic = nullptr;    // guarded by the budget's mutex; null before attach and once gone
    bool m_attached = false;     // guarded by the budget's mutex
    std::atomic<int> m_state { 0 }; // requests reading it, plus kTaken once taken
    std::atomic<int> m_pagesServed { 0 };
    std::atomic_bool m_leaving { false };
    std::atomic<qint64> m_openedMs { 0 };
    std::atomic<qint64> m_lastUseMs { 0 };

    // Its document is gone: so are its prepared pages.
    void dropPrepared();
    enum class Preparation { ServedOnce, Preparing, Ready, Failed };
    struct PreparedPage {
        Preparation state = Preparation::ServedOnce;
        quentra::PreparedParts parts;
    };
    std::mutex m_preparedMutex;
    std::shared_ptr<quentra::AppendOnlyMemoryFile> m_preparedFile; // made with the first page prepared
    QHash<int, PreparedPage> m_prepared; // by page index
    std::atomic<qint64> m_preparedBytes { 0 };
};

#endif
