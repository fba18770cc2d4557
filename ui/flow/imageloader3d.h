#ifndef IMAGELOADER3D_H
#define IMAGELOADER3D_H

#include <QImage>
#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

class ZimbrelComicFlow3D;

// Decodes one cover file at a time for a ZimbrelComicFlow3D on its own thread, scaled by
// the flow's performance level. The flow (GUI thread) asks and collects through the
// locked calls below; the thread only ever queues a timer start to the flow. Each result
// is tagged with the request it answers, so a reset request never delivers. Owned by the
// flow; deleting it stops and joins the thread.
class ImageLoader3D : public QThread
{
public:
    explicit ImageLoader3D(ZimbrelComicFlow3D *flow);
    ~ImageLoader3D() override;

    struct State {
        bool busy = false;
        int index = -1;      // the slide asked for; -1 = none
        QImage result;       // null unless the decode for `index` finished with an image
        bool answered = false; // the request for `index` has been decoded (with or without image)
    };
    State state() const;
    bool isBusy() const;

    void request(int index, const QString &path, int performance);
    void resetRequest();
    // Ends the thread after the decode in progress; used by the destructor.
    void stop();

    // Width of the decoded cover for a performance level; 0 keeps the full size.
    static int widthForPerformance(int performance);
    static QImage loadCover(const QString &path, int performance);

protected:
    void run() override;

private:
    ZimbrelComicFlow3D *m_flow;
    mutable QMutex m_mutex;
    QWaitCondition m_condition;
    bool m_wake = false;
    bool m_busy = false;
    bool m_stop = false;
    int m_index = -1;
    QString m_path;
    int m_performance = 0;
    quint64 m_serial = 0;
    quint64 m_resultSerial = 0;
    QImage m_result;
};

#endif
