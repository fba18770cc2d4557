#ifndef PAGERENDER_H
#define PAGERENDER_H

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMutex>
#include <QSize>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// How the paged view will show a page, so that its render can scale it there once, off the
// GUI thread. Not `valid`: the page is kept at its full size (double pages, the glass, zooms
// above the fit), and the view scales it.
struct PageTarget {
    bool valid = false;
    QSize view;
    int fitMode = 4;
    bool enlarge = true;
    int zoom = 100;
    double devicePixelRatio = 1.0;
    int scalingMethod = 2;

    bool operator==(const PageTarget &other) const = default;
};

// Lets a few page decodes run at a time and chooses which goes next by where the reader is
// now, not by when the decode was asked for: the current page first, then the pages ahead in
// the reading direction by distance, then those behind. Quick page turns therefore queue
// pages the reader has already passed behind the one on screen, and the decode of a page
// given up before its turn costs nothing. One place is kept for the current page, so it
// never waits for more than the decodes already running, and the neighbours wait while it
// is decoded. Thread-safe: the GUI thread queues, withdraws and moves the focus; the render
// threads enter and leave.
class RenderGate
{
public:
    explicit RenderGate(int places = defaultPlaces());
    static int defaultPlaces();

    void setFocus(int page, bool forward);
    // Queued in the order of the calls, on the thread that asks for the decodes.
    qint64 queue(int page);
    // Blocks until the queued decode may run; false once it was withdrawn.
    bool enter(qint64 ticket);
    void leave(int page);
    void withdraw(qint64 ticket);

private:
    struct Waiter {
        int page;
        qint64 order;
    };
    int rankOf(int page) const;
    bool goesFirst(const Waiter &waiter) const;

    QMutex m_mutex;
    QWaitCondition m_changed;
    const int m_places;
    // The pages being decoded.
    QList<int> m_running;
    // Those of them that were the current page when they started.
    QList<int> m_runningAsCurrent;
    int m_focus = 0;
    bool m_forward = true;
    qint64 m_nextOrder = 0;
    QList<Waiter> m_waiting;
};

// Decodes, rotates, filters and scales one page of the ring on a short-lived thread, beside
// the other pages' renders. It works on its own copies of the bytes, the levels and the target
// and hands the image over through pageReady; the object itself lives on the GUI thread. A
// render no longer wanted is cancelled and deletes itself once its thread ends.
class PageRender : public QThread
{
    Q_OBJECT
public:
    PageRender(int page, const QByteArray &sourceData, int rotationDegrees, int brightness, int contrast, int gamma,
               const PageTarget &target, qint64 generation, RenderGate *gate, QObject *parent = nullptr);
    ~PageRender() override;

    // Large freed blocks go back to the system at once; called by the program at start.
    static void returnFreedPagesToTheSystem();

    // The key of the text that carries a rendered page's size before any scaling.
    static QString naturalSizeKey() { return QStringLiteral("ZimbrelNaturalSize"); }
    static QSize naturalSizeOf(const QImage &image);

    int page() const { return m_page; }
    // Set on the GUI thread once the image has been stored in the ring.
    bool isDelivered() const { return m_delivered; }
    void setDelivered() { m_delivered = true; }

    qint64 targetGeneration() const { return m_generation; }
    void cancel();

    // The decoding at full size, for callers that already are on a worker thread.
    static QImage renderPage(const QByteArray &data, int rotationDegrees, int brightness, int contrast, int gamma);
    // The decoding for a target: a JPEG shown at half its size or less is decoded at the
    // smallest DCT scale that still covers the target, then scaled by the target's method and
    // marked with its size in the comic; any other page is decoded whole.
    static QImage renderPage(const QByteArray &data, int rotationDegrees, int brightness, int contrast, int gamma,
                             const PageTarget &target);

signals:
    void pageReady(int page, const QImage &image);

protected:
    void run() override;

private:
    const int m_page;
    const QByteArray m_sourceData;
    const int m_rotationDegrees;
    const int m_brightness;
    const int m_contrast;
    const int m_gamma;
    const PageTarget m_target;
    const qint64 m_generation;
    RenderGate *m_gate;
    const qint64 m_ticket;
    bool m_delivered = false;
    std::atomic_bool m_cancelled{false};
};

#endif
