#ifndef CONTINUOUSPAGEWIDGET_H
#define CONTINUOUSPAGEWIDGET_H

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QRunnable>
#include <QThreadPool>
#include <QWidget>

#include "themable.h"

class ContinuousPageProvider;
class ContinuousViewModel;
class Render;

// The page strip of continuous-scroll mode, as tall as the model's strip, placed
// in a scroll area. Paints the exposed pages centred, each from a copy scaled off
// the GUI thread to its exact size in device pixels (the unscaled image until the
// copy exists, a placeholder until the page is decoded), and asks the provider
// for the pages around the view. Placeholder text takes the viewer theme's text
// colour. GUI thread; scaling runs on a pool of its own.
class ContinuousPageWidget : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit ContinuousPageWidget(QWidget *parent = nullptr);
    ~ContinuousPageWidget() override;

    void setRender(Render *render);
    void setProvider(ContinuousPageProvider *provider);
    void setViewModel(ContinuousViewModel *model);
    ContinuousViewModel *viewModel() const { return m_model; }
    // Whether the model's width follows the widget's own (true) or is given by its host.
    void setFollowsOwnWidth(bool follows) { m_followsOwnWidth = follows; }
    // What a page without a picture shows: its loading text, or the text of a failed page.
    QString placeholderText(int page) const;

    QRect pageRect(int page) const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

    // The cached copy of a page made from `source` for these sizes and ratio, or none.
    const QImage *lookupScaled(int page, const QImage &source, const QSize &displaySize, const QSize &pixelSize,
                               double pixelRatio) const;
    void scheduleScale(int page, const QImage &image, const QSize &displaySize, const QSize &pixelSize,
                       double pixelRatio);
    qint64 scaleGeneration() const { return m_scaleGeneration; }
    bool isScaling(int page) const { return m_scalesInFlight.contains(page); }
    int cachedPageCount() const { return int(m_scaledCache.size()); }

public slots:
    void onPageAvailable(int absolutePageIndex);
    void invalidateScaledImageCache();

protected:
    void restyle(const Theme &theme) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct ScaledPage {
        qint64 sourceKey = 0;
        QSize sourceSize;
        QSize displaySize;
        QSize pixelSize;
        double pixelRatio = 1.0;
        QImage image;
    };
    struct PendingScale {
        qint64 sourceKey = 0;
        QSize pixelSize;
        double pixelRatio = 1.0;
        qint64 generation = 0;
    };
    friend class PageScaleTask;

    void onScaledImageReady(int page, qint64 generation, const QImage &result, qint64 sourceKey,
                            const QSize &sourceSize, const QSize &displaySize, const QSize &pixelSize,
                            double pixelRatio);
    void evictScaledOutside(int first, int last);
    void dropScaledCopies();

    QPointer<Render> m_render;
    QPointer<ContinuousPageProvider> m_provider;
    QPointer<ContinuousViewModel> m_model;
    int m_cachedPixelWidth = -1;
    bool m_followsOwnWidth = true;
    QHash<int, ScaledPage> m_scaledCache;
    qint64 m_scaleGeneration = 0;
    QHash<int, PendingScale> m_scalesInFlight;
    QThreadPool m_scalePool;
};

// Scales one decoded page to its size in device pixels by the configured method;
// the result is queued back to the widget with everything it was made for.
class PageScaleTask : public QRunnable
{
public:
    PageScaleTask(ContinuousPageWidget *widget, int page, qint64 generation, const QImage &source,
                  const QSize &displaySize, const QSize &pixelSize, double pixelRatio, int method);
    void run() override;

    // The scaled image by method (0 fast, 1 smooth, 2 Lanczos, others unscaled).
    static QImage scale(const QImage &source, const QSize &pixelSize, int method);

private:
    ContinuousPageWidget *m_widget;
    int m_page;
    qint64 m_generation;
    QImage m_source;
    QSize m_sourceSize;
    qint64 m_sourceKey;
    QSize m_displaySize;
    QSize m_pixelSize;
    double m_pixelRatio;
    int m_method;
};

#endif
