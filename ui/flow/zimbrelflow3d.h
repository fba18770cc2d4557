#ifndef ZIMBRELFLOW3D_H
#define ZIMBRELFLOW3D_H

#include "flowdrawlist.h"
#include "flowscene.h"
#include "preset.h"
#include "scrollmanagement.h"
#include "zimbrelglobal.h"

#include <QImage>
#include <QOpenGLExtraFunctions>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

class FlowGLWindow;
class QOpenGLContext;
class QOpenGLFramebufferObject;
class QOpenGLShaderProgram;
class QWindow;

enum Performance {
    low = 0,
    medium = 1,
    high = 2,
    ultraHigh = 3,
};

// The 3D cover flow shared by both GUI programs: a row of slides that turn aside from the
// centre slide, with reflections, read ribbons and a caption, moved by keys, mouse and
// wheel. Subclasses fill the slides with images through updateImageData. Geometry and the
// draw list are plain classes (FlowScene, FlowDrawList); this widget owns every GL object
// and draws with OpenGL 3.3 core or ES 3.0 into its own native window (FlowGLWindow), so
// the window around it keeps painting without GL. GUI thread only.
class ZimbrelFlow3D : public QWidget, protected QOpenGLExtraFunctions, public ScrollManagement
{
    Q_OBJECT
public:
    ZimbrelFlow3D(QWidget *parent, Preset preset);
    ~ZimbrelFlow3D() override;

    void setCenterIndexWithoutAnimation(int index);
    void populate(int count);
    void insertSlide(int index);
    virtual void remove(int index);
    void addSlide(quint32 texture, float width, float height, int index);
    void replaceSlide(quint32 texture, float width, float height, int index);
    void replaceTexture(quint32 texture, float widthScale, float aspectRatio, int index) { replaceSlide(texture, widthScale, aspectRatio, index); }
    void showPrevious();
    void showNext();

    QSize minimumSizeHint() const override;

    int slideCount() const { return m_scene.count(); }
    const FlowScene &scene() const { return m_scene; }
    int performanceLevel() const { return m_performance; }
    bool isInitialized() const { return m_initialized; }
    bool isAnimating() const { return m_timerId != -1; }
    QString captionText() const { return m_captionText; }
    // The native window the flow draws in; it forwards its input to this widget.
    QWindow *renderWindow() const;
    // Draws a frame now, off screen, and returns it; null before the flow was first shown.
    QImage grabFramebuffer();
    // Whether the platform draws GL widgets at all. Where it does not (an offscreen or remote
    // display), a flow placed in a window brings the window down at its first paint.
    static bool canDraw();
    // A shader resource with the version line for desktop GL 3.3 core or GLES 3.0.
    static QByteArray shaderSource(const QString &path, bool gles);
    // Starts the 16 ms animation timer unless it runs; loaders call it when a result waits.
    void startAnimationTimer();

signals:
    void centerIndexChanged(int index);
    void selected(unsigned int index);
    // A frame reached the screen.
    void frameSwapped();

public slots:
    void setCF_RX(int value);
    void setCF_RY(int value);
    void setCF_RZ(int value);
    void setZoom(int value);
    void setRotation(int value);
    void setX_Distance(int value);
    void setCenter_Distance(int value);
    void setZ_Distance(int value);
    void setCF_Y(int value);
    void setCF_Z(int value);
    void setY_Distance(int value);
    void setFadeOutDist(int value);
    void setLightStrenght(int value);
    void setMaxAngle(int value);
    void setPreset(const Preset &p);
    void setPerformance(Performance performance);
    void useVSync(bool);
    void setFlowRightToLeft(bool b);
    void setBackgroundColor(const QColor &color);
    void setTextColor(const QColor &color);
    void setRibbonImages(const QImage &readImage, const QImage &readingImage);
    virtual void updateImageData() = 0;
    void reset();
    void reload();
    void setShowMarks(bool enable);
    void setMarks(const QList<Zimbrel::ZimbrelComicReadStatus> &marks);
    void setMarkImage(QImage &);
    void markSlide(int index, Zimbrel::ZimbrelComicReadStatus status);
    void unmarkSlide(int index);
    void setSlideSize(QSize);
    void clear();
    void setCenterIndex(unsigned int index);
    void showSlide(int index);
    int centerIndex() const;
    void updateMarks();
    // Asks for a frame (a widget update would only repaint the cover under the GL window).
    void render();
    QVector3D getPlaneIntersection(int x, int y, const Zimbrel3DImageRHI &plane) const;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

protected:
    // By texture, not by slide: a slide removed before the upload takes its texture with it,
    // where its index would hand the picture to the slide that moved up.
    struct PendingUpload {
        quint32 texture;
        QImage image;
    };

    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void initializeGL();
    void paintGL();

    // Called after the GL context went away and every slide fell back to the placeholder,
    // so subclasses can load their images again.
    virtual void renderingLost() { }

    FlowScene &flowScene() { return m_scene; }
    bool hasRenderer() const { return m_glReady; }
    // An RGBA8 mipmapped texture of `size`; 0 on failure. Only while the context is current.
    quint32 createTexture(QSize size);
    void releaseTexture(quint32 texture);
    enum class Attach { Attached, NotTaken, NoTexture };
    // Gives slide `index` a texture for `image` (width 1, the image's aspect), uploaded in
    // this or the next frame. Only while the context is current.
    Attach attachImage(int index, const QImage &image);

    QList<PendingUpload> pendingUploads;
    int pendingCount() const { return m_scene.pendingCount; }
    void setPendingCount(int count) { m_scene.pendingCount = count; }

private:
    friend class FlowGLWindow;

    void populateSlides(int count, bool clearFirst);
    void watchAncestors();
    void placeContainerWindow();
    QOpenGLContext *context() const;
    void makeCurrent();
    void doneCurrent();
    QSize framePixelSize() const;
    // Draws one frame into the bound framebuffer of `pixels`.
    void drawFrame(QSize pixels);
    void ensureCaptionTexture();
    void contextAboutToBeDestroyed();
    void renderWindowGone();
    // Forgets every GL object; deletes them too where the context is current.
    void releaseGLResources(bool deleteObjects);
    void releaseTextures(const QList<quint32> &textures);
    void ensureRibbonTextures();
    bool ensureProgram();
    void uploadImage(quint32 texture, const QImage &image);
    quint32 textureFromImage(const QImage &image);
    void updateCaption();
    void styleCaption();
    void stopAnimationTimer();
    void emitCenter();

    FlowScene m_scene;
    FlowDrawList m_drawList;
    int m_performance = 0;
    bool m_showMarks = true;
    QColor m_backgroundColor = Qt::black;
    QColor m_textColor = Qt::white;
    QImage m_readImage;
    QImage m_readingImage;
    bool m_ribbonRebuild = false;
    bool m_initialized = false;
    bool m_glReady = false;
    int m_timerId = -1;
    FlowGLWindow *m_window = nullptr; // null once the window went before the flow
    QWidget *m_container = nullptr;
    QList<QPointer<QWidget>> m_watchedAncestors; // this flow and the widgets above it, below its window
    QString m_captionText;
    int m_captionPoints = 10;
    int m_captionCenter = -1;
    int m_captionCount = -1;
    bool m_captionRebuild = true;
    quint32 m_captionTexture = 0;
    QSize m_captionSize; // logical pixels

    QPointer<QOpenGLContext> m_context;
    std::unique_ptr<QOpenGLShaderProgram> m_program;
    bool m_programFailed = false;
    quint32 m_vao = 0;
    quint32 m_quadBuffer = 0;
    quint32 m_instanceBuffer = 0;
    qsizetype m_instanceBytes = 0;
    quint32 m_uniformBuffer = 0;
    int m_uniformCapacity = 0;
    int m_alignedUniformSize = 0;
    quint32 m_sampler = 0;
    quint32 m_readRibbon = 0;
    quint32 m_readingRibbon = 0;
    int m_maxTextureSize = 0;
    QSet<quint32> m_liveTextures;
    // Kept between grabs of one size: tests and pictures of the window grab often.
    std::unique_ptr<QOpenGLFramebufferObject> m_grabTarget;
    std::unique_ptr<QOpenGLFramebufferObject> m_grabResolved;
};

#endif
