#ifndef FLOWIMAGELOADER_H
#define FLOWIMAGELOADER_H

#include <QImage>
#include <QMutex>
#include <QThread>
#include <QVariant>
#include <QWaitCondition>

class ZimbrelFlow3D;

// The worker thread behind a flow's images: decodes one requested image at a time and
// then sleeps until the next request. The flow (GUI thread) asks and collects through the
// locked calls; every result carries the request it answers, so a result for a reset or
// replaced request is never delivered. When a decode ends it queues a timer start to the
// flow so the next frame picks the result up. The flow joins its loader before it goes;
// subclasses stop and join in their own destructor, while decode() still exists.
class FlowImageLoader : public QThread
{
public:
    explicit FlowImageLoader(ZimbrelFlow3D *flow);
    ~FlowImageLoader() override;

    struct State {
        bool busy = false;     // a request is waiting or being decoded
        int index = -1;        // the slide asked for; -1 = none
        bool answered = false; // the request for `index` has been decoded
        QImage result;         // null when the source gave no image
    };
    State state() const;
    bool isBusy() const;

    void request(int index, const QVariant &source, int performance);
    void resetRequest();
    // Ends the thread after the decode in progress.
    void stop();

    // Scaled to `width` (0 keeps the size), smoothly, in the layout textures take.
    static QImage toTextureImage(QImage image, int width);

protected:
    // Runs on the loader thread.
    virtual QImage decode(const QVariant &source, int performance) const = 0;
    void run() override;

private:
    ZimbrelFlow3D *m_flow;
    mutable QMutex m_mutex;
    QWaitCondition m_condition;
    bool m_wake = false;
    bool m_busy = false;
    bool m_stop = false;
    int m_index = -1;
    QVariant m_source;
    int m_performance = 0;
    quint64 m_serial = 0;
    quint64 m_resultSerial = 0;
    QImage m_result;
};

#endif
