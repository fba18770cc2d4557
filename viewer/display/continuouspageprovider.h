#ifndef CONTINUOUSPAGEPROVIDER_H
#define CONTINUOUSPAGEPROVIDER_H

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRunnable>
#include <QSet>
#include <QThreadPool>

class Render;

// Decoded pages for continuous-scroll mode: takes raw page bytes from the Render
// of the open comic, decodes, rotates and filters them on a pool of its own and
// keeps the pages of the wanted window (two more on each side). Tables are used
// on the GUI thread only; replies of an older generation are dropped.
class ContinuousPageProvider : public QObject
{
    Q_OBJECT
public:
    explicit ContinuousPageProvider(QObject *parent = nullptr);
    ~ContinuousPageProvider() override;

    void requestPages(int first, int last);
    // Valid until the next change of the decoded pages.
    const QImage *image(int page) const;
    void startDecode(int page);
    void invalidate();
    void setRender(Render *render);
    void setPageCount(int count);
    void setRotation(int degrees);
    void setFilterLevels(int brightness, int contrast, int gamma);
    void reset();

    int pageCount() const { return m_pageCount; }
    int wantedFirst() const { return m_wantedFirst; }
    int wantedLast() const { return m_wantedLast; }
    qint64 decodeGeneration() const { return m_decodeGeneration; }
    bool isDecoding(int page) const { return m_decodesInFlight.contains(page); }
    // The page will not come: its bytes failed to extract or do not decode.
    bool isFailed(int page) const { return m_failedPages.contains(page); }

signals:
    void pageReady(int pageIndex);
    // The page will not come: drawn as failed (a page that did not decode is still tried again).
    void pageFailed(int pageIndex);

public slots:
    void onRawDataReady(int page);
    void onPageFailed(int page);

private:
    friend class PageDecodeTask;
    void onPageDecoded(int page, qint64 generation, const QImage &image);

    QPointer<Render> m_render;
    int m_pageCount = 0;
    int m_rotationDegrees = 0;
    int m_brightness = -1;
    int m_contrast = -1;
    int m_gamma = -1;
    qint64 m_decodeGeneration = 0;
    QHash<int, QImage> m_decodedPages;
    QSet<int> m_decodesInFlight;
    QSet<int> m_rawArrived;
    QSet<int> m_failedPages;
    int m_wantedFirst = 0;
    int m_wantedLast = -1;
    QThreadPool m_pool;
};

// Decodes one page on the provider's pool from its own copies of the bytes and
// levels; the reply is queued to the provider's thread.
class PageDecodeTask : public QRunnable
{
public:
    PageDecodeTask(ContinuousPageProvider *provider, int page, qint64 generation, const QByteArray &sourceData,
                   int rotationDegrees, int brightness, int contrast, int gamma);
    void run() override;

private:
    ContinuousPageProvider *m_provider;
    int m_page;
    qint64 m_generation;
    QByteArray m_sourceData;
    int m_rotationDegrees;
    int m_brightness;
    int m_contrast;
    int m_gamma;
};

#endif
