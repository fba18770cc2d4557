#ifndef PAGERENDER_H
#define PAGERENDER_H

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

// Lets the current page's decode take the decode lock before the neighbours that
// start with it: thread priorities alone do not order who gets a mutex first.
class RenderGate
{
public:
    void expectCurrent();
    void currentHasLock();
    void waitForCurrent();

private:
    QMutex m_mutex;
    QWaitCondition m_changed;
    int m_pending = 0;
};

// Decodes, rotates and filters one page of the ring on a short-lived thread.
// It works on its own copies of the bytes and the filter levels and hands the
// image over through pageReady; the object itself lives on the GUI thread and is
// deleted by Render after waiting for it. `lock` serialises all page decodes.
class PageRender : public QThread
{
    Q_OBJECT
public:
    // A current page's render must be announced to the gate before it starts.
    PageRender(int page, const QByteArray &sourceData, int rotationDegrees, int brightness, int contrast, int gamma,
               QMutex *lock, RenderGate *gate, bool current, QObject *parent = nullptr);

    int page() const { return m_page; }
    // Set on the GUI thread once the image has been stored in the ring.
    bool isDelivered() const { return m_delivered; }
    void setDelivered() { m_delivered = true; }

    // The decoding as run() does it, for callers that already are on a worker thread.
    static QImage renderPage(const QByteArray &data, int rotationDegrees, int brightness, int contrast, int gamma);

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
    QMutex *m_lock;
    RenderGate *m_gate;
    const bool m_current;
    bool m_delivered = false;
};

#endif
