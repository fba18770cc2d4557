#ifndef IMAGELOADERBYTEARRAY3D_H
#define IMAGELOADERBYTEARRAY3D_H

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

class ZimbrelPageFlow3D;

// Decodes one page's raw bytes at a time into a thumbnail for the viewer's page flow, on
// its own thread. The flow (GUI thread) asks and collects through the locked calls; every
// result carries the page and the request it answers, so a result for an old comic or an
// old request is never shown. Owned by the flow; deleting it stops and joins the thread.
class ImageLoaderByteArray3D : public QThread
{
public:
    explicit ImageLoaderByteArray3D(ZimbrelPageFlow3D *flow);
    ~ImageLoaderByteArray3D() override;

    struct State {
        bool working = false;
        int idx = -1;          // the page asked for; -1 = none
        bool answered = false; // the request for idx has been decoded
        QImage img;            // null when the bytes were no image
    };
    State state() const;
    bool isWorking() const;

    void request(int idx, const QByteArray &rawData, int performance);
    void resetRequest();
    void stop();

    static int widthForPerformance(int performance);
    static QImage decodeThumbnail(const QByteArray &rawData, int performance);

protected:
    void run() override;

private:
    ZimbrelPageFlow3D *m_flow;
    mutable QMutex m_mutex;
    QWaitCondition m_condition;
    bool m_restart = false;
    bool m_working = false;
    bool m_stop = false;
    int m_idx = -1;
    QByteArray m_rawData;
    int m_performance = 0;
    quint64 m_serial = 0;
    quint64 m_resultSerial = 0;
    int m_resultIdx = -1;
    QImage m_img;
};

#endif
