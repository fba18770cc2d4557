#ifndef PAGERENDER_H
#define PAGERENDER_H

#include <QByteArray>
#include <QImage>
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

// Holds the neighbours' decodes back while a current page is being decoded, so the page the
// reader waits for gets the machine first; the neighbours then run side by side.
class RenderGate
{
public:
    void expectCurrent();
    void currentDone();
    void waitForCurrent();

private:
    QMutex m_mutex;
    QWaitCondition m_changed;
    int m_pending = 0;
};

// Decodes, rotates, filters and scales one page of the ring on a short-lived thread, beside
// the other pages' renders. It works on its own copies of the bytes, the levels and the target
// and hands the image over through pageReady; the object itself lives on the GUI thread. A
// render no longer wanted is cancelled and deletes itself once its thread ends.
class PageRender : public QThread
{
    Q_OBJECT
public:
    // A current page's render must be announced to the gate before it starts.
    PageRender(int page, const QByteArray &sourceData, int rotationDegrees, int brightness, int contrast, int gamma,
               const PageTarget &target, qint64 generation, RenderGate *gate, bool current,
               QObject *parent = nullptr);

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
    void cancel() { m_cancelled = true; }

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
    const bool m_current;
    bool m_delivered = false;
    std::atomic_bool m_cancelled{false};
};

#endif
