/*
 * Draws a row of picture cards with OpenGL in a window embedded in a widget, and turns clicks, the
 * wheel and keys into moves along the row. Calls from outside mostly change m_scene and start a 16
 * ms timer; a tick asks the GL window for a frame, and drawFrame moves the slides, uploads waiting
 * images, draws, and stops the timer once nothing moves. GL objects live from initializeGL to
 * releaseGLResources, marked by m_glReady. The context may go and return while the slides stay.
 * Slides asked for before the first initializeGL wait as a count in m_scene.pendingCount.
 */
#include "zimbrelflow3d.h"

#include "flowglwindow.h"

#include <QBackingStore>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLShaderProgram>
#include <QPaintEngine>
#include <QPainter>
#include <QTimerEvent>
#include <QWheelEvent>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformintegration.h>

#include <algorithm>
#include <cmath>

namespace {
// position (3) and texture coordinate (2) of the two triangles of a card.
const float quadVertices[] = {
    -0.5f, -0.5f, 0, 0, 1,
    0.5f, -0.5f, 0, 1, 1,
    0.5f, 0.5f, 0, 1, 0,
    -0.5f, -0.5f, 0, 0, 1,
    0.5f, 0.5f, 0, 1, 0,
    -0.5f, 0.5f, 0, 0, 0,
};
// Six vertices of five 4-byte floats make 120 bytes; the stride of 20 and the texture coordinate
// offset of 12 in drawFrame depend on this layout.
static_assert(sizeof(quadVertices) == 120);

// Distance between the records of two draws in the instance buffer. drawFrame reads fixed offsets
// up to byte 88 of a record, so a change to FlowInstanceData has to be matched there.
constexpr int instanceStride = int(sizeof(FlowInstanceData));
constexpr int uniformSize = int(sizeof(FlowUniformBlock));

// Gives the picture for slides without a cover, from the resources or painted here. RGBA8888 is
// the layout uploadImage hands to GL, so no second conversion follows.
QImage placeholderImage()
{
    QImage image(QStringLiteral(":/images/defaultCover.png"));
    if (image.isNull()) {
        // Without the picture a plain card still shows where covers will be.
        image = QImage(240, 350, QImage::Format_RGBA8888);
        image.fill(QColor(0x55, 0x55, 0x55));
        QPainter painter(&image);
        painter.setPen(QPen(QColor(0x88, 0x88, 0x88), 6));
        // The 6 pixel pen is centred on the outline, so an inset of 3, half its width, keeps the
        // whole border inside the picture.
        painter.drawRect(image.rect().adjusted(3, 3, -3, -3));
    }
    return image.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

// The condition under which Qt draws GL widgets; asking the platform costs nothing, where a
// trial context would load the GL driver during start-up.
bool ZimbrelFlow3D::canDraw()
{
    return QGuiApplicationPrivate::platformIntegration()->hasCapability(QPlatformIntegration::RhiBasedRendering);
}

// Puts the #version line in front of the shader text, because GLSL takes that directive only at
// the start; the resource file must therefore not carry one. The ES header also sets the float
// precision that ES fragment shaders have no default for. A file that can't be opened gives an
// empty array without the header, which ensureProgram takes as failure.
QByteArray ZimbrelFlow3D::shaderSource(const QString &path, bool gles)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = gles ? QByteArrayLiteral("#version 300 es\nprecision highp float;\nprecision highp int;\n")
                                   : QByteArrayLiteral("#version 330 core\n");
    return header + file.readAll();
}

ZimbrelFlow3D::ZimbrelFlow3D(QWidget *parent, Preset preset)
    : QWidget(parent)
    , m_scene(preset)
{
    // The versions asked for match the #version headers of shaderSource: 3.3 core on desktop GL,
    // 3.0 on ES. Instanced attributes, sampler objects and uniform blocks, which drawFrame uses,
    // need at least these.
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    if (QOpenGLContext::openGLModuleType() == QOpenGLContext::LibGL) {
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
    } else {
        format.setVersion(3, 0);
    }
    format.setDepthBufferSize(24);
    format.setSamples(4);
    // Only the window and its container come now; the context, shaders and textures with
    // the first frame the window shows.
    m_window = new FlowGLWindow(this);
    m_window->setFormat(format);
    connect(m_window, &QOpenGLWindow::frameSwapped, this, &ZimbrelFlow3D::frameSwapped);
    m_container = QWidget::createWindowContainer(m_window, this);
    // Native ancestors would turn a scroll area around the flow (the reader's page view)
    // into native windows too; the GL window needs no clipping by them.
    m_container->setAttribute(Qt::WA_DontCreateNativeAncestors);
    m_container->setFocusPolicy(Qt::NoFocus);
    // Drops go on past the GL window to whichever parent takes them.
    m_container->setAcceptDrops(false);
    m_container->setGeometry(rect());
    // Qt no longer erases behind an opaque widget, so paintEvent has to cover the whole rectangle
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    styleCaption();
    // Comes last because the event filter installed here uses m_container.
    watchAncestors();
}

ZimbrelFlow3D::~ZimbrelFlow3D()
{
    stopAnimationTimer();
    if (m_context) {
        // Cut before the context is touched, so that its destruction can't call
        // contextAboutToBeDestroyed on a flow that is being destroyed.
        disconnect(m_context, nullptr, this, nullptr);
        if (m_glReady) {
            makeCurrent();
            // The slides' textures leave m_liveTextures here; releaseGLResources then deletes what
            // is left in the set, so no name is deleted twice.
            releaseTextures(m_scene.clear());
            releaseGLResources(true);
            doneCurrent();
        }
    }
    // The container goes with the window after this body: nothing may reach the flow then.
    if (m_window) {
        m_window->detach();
        disconnect(m_window, nullptr, this, nullptr);
    }
}

// ---- preset setters

void ZimbrelFlow3D::setCF_RX(int value)
{
    // The setters may start the timer before they store the value: the tick comes from the event
    // loop, after the setter has returned, and its frame already uses the new value.
    startAnimationTimer();
    m_scene.preset.cfRX = float(value);
}

void ZimbrelFlow3D::setCF_RY(int value)
{
    startAnimationTimer();
    m_scene.preset.cfRY = float(value);
}

void ZimbrelFlow3D::setCF_RZ(int value)
{
    startAnimationTimer();
    m_scene.preset.cfRZ = float(value);
}

void ZimbrelFlow3D::setZoom(int value)
{
    startAnimationTimer();
    m_scene.preset.zoom = float(value);
}

void ZimbrelFlow3D::setRotation(int value)
{
    startAnimationTimer();
    // The sign is turned round: a value of 30 is stored as -30.
    m_scene.preset.rotation = float(-value);
}

void ZimbrelFlow3D::setX_Distance(int value)
{
    startAnimationTimer();
    // Distances come in as whole hundredths: 18 is stored as 0.18. The same holds for the centre,
    // Z and Y distances and for cfY, but not for cfZ or the angles.
    m_scene.preset.xDistance = float(value / 100.0);
}

void ZimbrelFlow3D::setCenter_Distance(int value)
{
    startAnimationTimer();
    m_scene.preset.centerDistance = float(value / 100.0);
}

void ZimbrelFlow3D::setZ_Distance(int value)
{
    startAnimationTimer();
    m_scene.preset.zDistance = float(value / 100.0);
}

void ZimbrelFlow3D::setCF_Y(int value)
{
    startAnimationTimer();
    m_scene.preset.cfY = float(value / 100.0);
}

void ZimbrelFlow3D::setCF_Z(int value)
{
    startAnimationTimer();
    m_scene.preset.cfZ = float(value);
}

void ZimbrelFlow3D::setY_Distance(int value)
{
    startAnimationTimer();
    m_scene.preset.yDistance = float(value / 100.0);
}

void ZimbrelFlow3D::setFadeOutDist(int value)
{
    startAnimationTimer();
    m_scene.preset.fadeOutDist = float(value);
}

void ZimbrelFlow3D::setLightStrenght(int value)
{
    startAnimationTimer();
    m_scene.preset.lightStrength = float(value);
}

void ZimbrelFlow3D::setMaxAngle(int value)
{
    startAnimationTimer();
    m_scene.preset.maxAngle = float(value);
}

void ZimbrelFlow3D::setPreset(const Preset &p)
{
    startAnimationTimer();
    m_scene.preset = p;
}

// A changed level rebuilds the row from placeholders with the same number of slides; the same
// level again does nothing, so loaded images stay. The count is read first because clear() empties
// the scene.
void ZimbrelFlow3D::setPerformance(Performance performance)
{
    if (m_performance == performance)
        return;
    startAnimationTimer();
    m_performance = performance;
    const int count = m_scene.count();
    clear();
    populate(count);
}

void ZimbrelFlow3D::useVSync(bool)
{
}

void ZimbrelFlow3D::setFlowRightToLeft(bool b)
{
    m_scene.flowRightToLeft = b;
}

void ZimbrelFlow3D::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    // Two surfaces show this colour: update() repaints the widget itself, render() the GL window
    // lying over it.
    update();
    render();
}

void ZimbrelFlow3D::setTextColor(const QColor &color)
{
    if (m_textColor != color) {
        m_textColor = color;
        // The colour is painted into the caption's pixels, so a new colour needs a new texture,
        // made by ensureCaptionTexture in the next frame.
        m_captionRebuild = true;
    }
    render();
}

void ZimbrelFlow3D::setRibbonImages(const QImage &readImage, const QImage &readingImage)
{
    m_readImage = readImage.convertToFormat(QImage::Format_RGBA8888);
    m_readingImage = readingImage.convertToFormat(QImage::Format_RGBA8888);
    // Only the images are stored here, which needs no context. The textures are made in drawFrame,
    // or in initializeGL if there is no context yet.
    m_ribbonRebuild = true;
    render();
}

// ---- slide list

void ZimbrelFlow3D::reset()
{
    clear();
}

void ZimbrelFlow3D::reload()
{
    startAnimationTimer();
    const int count = m_scene.count();
    clear();
    populate(count);
}

void ZimbrelFlow3D::setShowMarks(bool enable)
{
    startAnimationTimer();
    m_showMarks = enable;
}

void ZimbrelFlow3D::setMarks(const QList<Zimbrel::ZimbrelComicReadStatus> &marks)
{
    startAnimationTimer();
    m_scene.marks.clear();
    m_scene.marks.reserve(marks.size());
    for (Zimbrel::ZimbrelComicReadStatus mark : marks)
        m_scene.marks.append(int(mark));
}

void ZimbrelFlow3D::setMarkImage(QImage &)
{
}

void ZimbrelFlow3D::markSlide(int index, Zimbrel::ZimbrelComicReadStatus status)
{
    startAnimationTimer();
    // An index without an entry in the marks is ignored; the list isn't extended, so setMarks has
    // to come first.
    if (index >= 0 && index < m_scene.marks.size())
        m_scene.marks[index] = int(status);
}

void ZimbrelFlow3D::unmarkSlide(int index)
{
    startAnimationTimer();
    if (index >= 0 && index < m_scene.marks.size())
        m_scene.marks[index] = 0;
}

void ZimbrelFlow3D::setSlideSize(QSize)
{
}

void ZimbrelFlow3D::clear()
{
    startAnimationTimer();
    const QList<quint32> own = m_scene.clear();
    releaseTextures(own);
    // Images waiting for textures that were just released are dropped with them.
    pendingUploads.clear();
    // Before the first initializeGL a count given to populate may still be waiting. Setting it to
    // -1, which stands for nothing waiting, keeps initializeGL from building slides that were
    // cleared.
    if (!m_initialized)
        m_scene.pendingCount = -1;
}

// Sets the number of slides. Once GL has been set up the row is rebuilt at once; before that only
// the count is kept, and a later call replaces an earlier one.
void ZimbrelFlow3D::populate(int count)
{
    if (!m_initialized) {
        // The slides are built by the first initializeGL.
        m_scene.pendingCount = count;
        return;
    }
    populateSlides(count, true);
}

// Fills the row with count placeholders and announces the centre the scene settled on.
// initializeGL passes false for clearFirst, since there the row is being built for the first time.
void ZimbrelFlow3D::populateSlides(int count, bool clearFirst)
{
    startAnimationTimer();
    // The first build keeps a centre asked for before there were slides.
    if (clearFirst)
        clear();
    const int centre = m_scene.appendPlaceholders(count);
    emit centerIndexChanged(centre);
}

void ZimbrelFlow3D::insertSlide(int index)
{
    startAnimationTimer();
    m_scene.insertSlide(index);
}

void ZimbrelFlow3D::remove(int index)
{
    startAnimationTimer();
    const quint32 texture = m_scene.remove(index);
    // The scene hands back the texture the removed slide leaves behind, or 0 if there is nothing
    // to delete.
    if (texture != 0)
        releaseTextures({texture});
}

void ZimbrelFlow3D::addSlide(quint32 texture, float width, float height, int index)
{
    startAnimationTimer();
    m_scene.addSlide(texture, width, height, index);
}

void ZimbrelFlow3D::replaceSlide(quint32 texture, float width, float height, int index)
{
    startAnimationTimer();
    m_scene.replaceSlide(texture, width, height, index);
}

// ---- moves

void ZimbrelFlow3D::emitCenter()
{
    emit centerIndexChanged(m_scene.centerIndex);
}

void ZimbrelFlow3D::showPrevious()
{
    startAnimationTimer();
    if (m_scene.showPrevious())
        emitCenter();
}

void ZimbrelFlow3D::showNext()
{
    startAnimationTimer();
    if (m_scene.showNext())
        emitCenter();
}

void ZimbrelFlow3D::setCenterIndex(unsigned int index)
{
    showSlide(int(index));
}

// Moves to a slide with the animation; an index outside the row is ignored. It doesn't emit
// centerIndexChanged, so a caller that needs the signal, such as keyPressEvent, emits it itself.
void ZimbrelFlow3D::showSlide(int index)
{
    // The slides are built with the first frame, which comes a moment after the first show:
    // a move asked for before lands on its slide then, without the animation.
    if (!m_initialized && m_scene.slides.isEmpty()) {
        setCenterIndexWithoutAnimation(index);
        return;
    }
    if (!m_scene.isSlide(index))
        return;
    startAnimationTimer();
    m_scene.showSlide(index);
}

void ZimbrelFlow3D::setCenterIndexWithoutAnimation(int index)
{
    const int before = m_scene.count();
    m_scene.setCenterIndexWithoutAnimation(index);
    // The timer starts only when there was a slide to land on. Before the slides exist there is
    // nothing to animate, and initializeGL starts it in any case.
    if (before > 0 && index >= 0 && index < before)
        startAnimationTimer();
}

int ZimbrelFlow3D::centerIndex() const
{
    return m_scene.centerIndex;
}

void ZimbrelFlow3D::updateMarks()
{
}

void ZimbrelFlow3D::render()
{
    // The window pointer is null after renderWindowGone. update() only schedules a frame, so
    // several calls in one pass of the event loop cost a single paint.
    if (m_window)
        m_window->update();
}

QWindow *ZimbrelFlow3D::renderWindow() const
{
    return m_window;
}

QSize ZimbrelFlow3D::minimumSizeHint() const
{
    return {320, 200};
}

QVector3D ZimbrelFlow3D::getPlaneIntersection(int x, int y, const Zimbrel3DImageRHI &plane) const
{
    return m_scene.planeIntersection(x, y, plane, framePixelSize(), devicePixelRatioF());
}

// Size of the frame in device pixels, used for the viewport, the grab target and hit testing. A
// widget of 1200 by 800 at a ratio of 1.5 gives 1800 by 1200.
QSize ZimbrelFlow3D::framePixelSize() const
{
    const qreal ratio = devicePixelRatioF();
    return {qRound(width() * ratio), qRound(height() * ratio)};
}

// ---- input

void ZimbrelFlow3D::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_scene.isSlide(m_scene.centerIndex)) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPointF pos = event->position();
    // The hit is given in the centre card's own coordinates, where the card reaches from -0.5 to
    // 0.5. An x of 0.7 lies to the right of it and shows the next slide, or the previous one in a
    // right-to-left flow; a press on the card itself moves nothing.
    const float x = getPlaneIntersection(int(pos.x()), int(pos.y()), m_scene.slides[m_scene.centerIndex]).x();
    const bool rtl = m_scene.flowRightToLeft;
    if (x > 0.5f)
        rtl ? showPrevious() : showNext();
    else if (x < -0.5f)
        rtl ? showNext() : showPrevious();
}

void ZimbrelFlow3D::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_scene.isSlide(m_scene.centerIndex)) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    const QPointF pos = event->position();
    const float x = getPlaneIntersection(int(pos.x()), int(pos.y()), m_scene.slides[m_scene.centerIndex]).x();
    // A double click counts only within the centre card's width; beside it, the presses have
    // already moved the row.
    if (x > -0.5f && x < 0.5f) {
        emit selected(unsigned(m_scene.centerIndex));
        event->accept();
    }
}

void ZimbrelFlow3D::wheelEvent(QWheelEvent *event)
{
    switch (getMovement(event)) {
    case Forward:
        showNext();
        break;
    case Backward:
        showPrevious();
        break;
    case None:
        break;
    }
    // Accepted even when there was no movement, so that a scroll area around the flow doesn't
    // scroll as well.
    event->accept();
}

void ZimbrelFlow3D::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // Left leads to the start in a left-to-right flow and to the end in a right-to-left one;
        // comparing the key with the direction covers the four cases.
        const bool towardsStart = (key == Qt::Key_Left) != m_scene.flowRightToLeft;
        // The match is exact: with a further modifier held besides Ctrl, the key moves by a single
        // slide.
        if (event->modifiers() == Qt::ControlModifier) {
            // A jump is a user move like any other: the view follows the new centre.
            const int before = m_scene.centerIndex;
            // The jump is cut at the ends. With 12 slides and the centre at 4, one way gives
            // max(-6, 0) = 0 and the other min(14, 11) = 11.
            const int target = towardsStart ? std::max(before - 10, 0) : std::min(before + 10, m_scene.count() - 1);
            showSlide(target);
            if (m_scene.centerIndex != before)
                emitCenter();
        } else {
            towardsStart ? showPrevious() : showNext();
        }
        event->accept();
        return;
    }
    if (key == Qt::Key_Up) {
        // Accepting Up without acting on it keeps the key from the parent widgets; keys not
        // handled here are passed on to them.
        event->accept();
        return;
    }
    event->ignore();
}

// ---- timer and caption

void ZimbrelFlow3D::startAnimationTimer()
{
    // An id of -1 means that no timer runs. The check makes repeated calls harmless, so whatever
    // changes the scene can call this without asking first. A tick comes about 60 times a second.
    if (m_timerId == -1)
        m_timerId = startTimer(16, Qt::CoarseTimer);
}

void ZimbrelFlow3D::stopAnimationTimer()
{
    if (m_timerId != -1) {
        killTimer(m_timerId);
        m_timerId = -1;
    }
}

// A scroll area above the flow makes Qt give the container a native window of its own, while
// its ancestors stay without one. Qt then moves that window only when the container itself
// moves: a parent moving the flow (a layout, a slide-in animation) would leave the picture
// where the window was made, out of sight. The moves of every widget between the flow and
// its window are watched for that reason.
void ZimbrelFlow3D::watchAncestors()
{
    for (const QPointer<QWidget> &widget : std::as_const(m_watchedAncestors)) {
        // The pointers are guarded because an ancestor may have been deleted since it was listed.
        if (widget)
            widget->removeEventFilter(this);
    }
    m_watchedAncestors.clear();
    // The flow itself is watched even while it is a window of its own, to hear of its parent.
    QWidget *widget = this;
    // Climbs from the flow to the last widget below its window; the window is left out, since it
    // carries its native children along when it moves. For a flow in a page in a scroll area, the
    // flow, the page, the viewport and the scroll area are watched.
    do {
        widget->installEventFilter(this);
        m_watchedAncestors.append(widget);
        widget = widget->isWindow() ? nullptr : widget->parentWidget();
    } while (widget != nullptr && !widget->isWindow());
}

void ZimbrelFlow3D::placeContainerWindow()
{
    QWindow *handle = m_container->windowHandle();
    QWidget *nativeParent = m_container->nativeParentWidget();
    // Nothing to place while the container has no native window or no native parent to measure
    // against, or is a window itself.
    if (handle == nullptr || nativeParent == nullptr || m_container->isWindow())
        return;
    // As Qt places a native child whose ancestors have no window of their own.
    const QRect geometry(m_container->mapTo(nativeParent, QPoint(0, 0)), m_container->size());
    // Set only when it differs, so that moves which leave the container where it was cause no
    // window call. A flow at (10, 40) in a page at (0, 100) of the window puts the container at
    // (10, 140).
    if (handle->geometry() != geometry)
        handle->setGeometry(geometry);
}

bool ZimbrelFlow3D::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
        placeContainerWindow();
        break;
    case QEvent::ParentChange:
        // A new parent means another chain of ancestors: the filters move to it first, then the
        // window is placed against its new native parent.
        watchAncestors();
        placeContainerWindow();
        break;
    default:
        break;
    }
    // The event goes on to the widget in any case; the filter only listens.
    return QWidget::eventFilter(watched, event);
}

void ZimbrelFlow3D::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timerId)
        render();
    else
        QWidget::timerEvent(event);
}

void ZimbrelFlow3D::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    startAnimationTimer();
}

void ZimbrelFlow3D::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_container->setGeometry(rect());
    // The caption's size follows from the widget's width and height.
    styleCaption();
}

void ZimbrelFlow3D::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // On screen the GL window covers this widget. Painted anywhere else (a grab of the
    // window around, a picture of it), the widget shows the frame the GL window would.
    QBackingStore *store = backingStore();
    // Qt paints a shown widget into the backing store of its window, so any other target means the
    // widget is being drawn into a picture.
    const bool onScreen = store != nullptr && painter.paintEngine() != nullptr && painter.paintEngine()->paintDevice() == store->paintDevice();
    if (!onScreen) {
        const QImage frame = grabFramebuffer();
        if (!frame.isNull()) {
            painter.drawImage(rect(), frame);
            return;
        }
    }
    painter.fillRect(rect(), m_backgroundColor);
}

void ZimbrelFlow3D::styleCaption()
{
    // One hundredth of width plus height, at least 10 points: 1200 by 800 gives 20. The caption is
    // redone only when the whole number changes, not with each pixel of a resize.
    const int points = std::max(10, int((width() + height()) * 0.01));
    if (points != m_captionPoints) {
        m_captionPoints = points;
        m_captionRebuild = true;
    }
}

void ZimbrelFlow3D::updateCaption()
{
    const int centre = m_scene.centerIndex + 1;
    const int count = m_scene.count();
    // Called for each drawn frame, so an unchanged position and count must leave the texture
    // alone. Index 4 of 12 slides reads 5/12.
    if (centre == m_captionCenter && count == m_captionCount)
        return;
    m_captionCenter = centre;
    m_captionCount = count;
    m_captionText = QStringLiteral("%1/%2").arg(centre).arg(count);
    m_captionRebuild = true;
}

// The caption ("5/12" at the top left) is a picture drawn by the painter and laid over
// the frame; a widget above the GL window would never be seen.
void ZimbrelFlow3D::ensureCaptionTexture()
{
    // Without a context the flag stays set, and the caption is made in the first frame that has
    // one.
    if (!m_captionRebuild || !m_glReady)
        return;
    if (m_captionTexture != 0) {
        releaseTextures({m_captionTexture});
        m_captionTexture = 0;
    }
    m_captionSize = QSize();
    // Cleared before the attempt: if no texture comes of it, m_captionTexture stays 0, drawFrame
    // lays nothing over the frame, and the next try waits for a new text, colour, size or context.
    m_captionRebuild = false;
    if (m_captionText.isEmpty())
        return;
    QFont font(QStringLiteral("Arial"));
    // Points to logical pixels: 20 points at 96 dpi make 20 * 96 / 72, rounded to 27.
    font.setPixelSize(std::max(1, qRound(m_captionPoints * logicalDpiY() / 72.0)));
    const QFontMetrics metrics(font);
    const QSize size = metrics.size(Qt::TextSingleLine, m_captionText);
    if (size.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    // The picture has device pixels while the painter goes on in logical ones, which keeps the
    // text sharp on a scaled display. The inner block ends the painter before the pixels are read.
    QImage image(size * ratio, QImage::Format_RGBA8888);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(m_textColor);
        painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignLeft | Qt::AlignVCenter, m_captionText);
    }
    m_captionTexture = textureFromImage(image);
    if (m_captionTexture != 0)
        m_captionSize = size;
}

// ---- GL resources

quint32 ZimbrelFlow3D::createTexture(QSize size)
{
    if (!m_glReady || size.isEmpty() || size.width() > m_maxTextureSize || size.height() > m_maxTextureSize)
        return 0;
    // Older errors are cleared first, so that the check below reports only this allocation.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    if (texture == 0)
        return 0;
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size.width(), size.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    // Only names in this set are deleted by releaseTextures or filled by the pending uploads.
    m_liveTextures.insert(texture);
    return texture;
}

// Gives a slide its image: the texture is made and handed over now, the pixels follow in the next
// drawFrame. createTexture refuses empty images, so the division by the width can't meet zero. The
// slide gets width 1 and the image's proportion as height: 400 by 600 gives 1.5.
ZimbrelFlow3D::Attach ZimbrelFlow3D::attachImage(int index, const QImage &image)
{
    const quint32 texture = createTexture(image.size());
    if (texture == 0)
        return Attach::NoTexture;
    replaceTexture(texture, 1.0f, float(image.height()) / float(image.width()), index);
    // The loaded flag tells whether the slide took the texture. If it didn't, nobody else owns the
    // texture and it is released here.
    if (index < m_scene.loaded.size() && m_scene.loaded[index]) {
        pendingUploads.append({texture, image});
        return Attach::Attached;
    }
    releaseTexture(texture);
    return Attach::NotTaken;
}

void ZimbrelFlow3D::releaseTexture(quint32 texture)
{
    releaseTextures({texture});
}

QOpenGLContext *ZimbrelFlow3D::context() const
{
    return m_window ? m_window->context() : nullptr;
}

void ZimbrelFlow3D::makeCurrent()
{
    if (m_window)
        m_window->makeCurrent();
}

void ZimbrelFlow3D::doneCurrent()
{
    if (m_window)
        m_window->doneCurrent();
}

// Deletes textures from inside a frame or outside one. During a frame the context is already
// current and is left so; otherwise it is made current just for the deletion. A 0, a repeated name
// or one not made by createTexture is skipped.
void ZimbrelFlow3D::releaseTextures(const QList<quint32> &textures)
{
    if (textures.isEmpty() || !m_glReady)
        return;
    const bool needCurrent = QOpenGLContext::currentContext() != context();
    if (needCurrent)
        makeCurrent();
    for (quint32 texture : textures) {
        if (texture == 0 || !m_liveTextures.remove(texture))
            continue;
        GLuint name = texture;
        glDeleteTextures(1, &name);
    }
    if (needCurrent)
        doneCurrent();
}

// Fills a texture whose size must equal the image's, then builds the smaller levels the sampler's
// mipmap filter reads. Rows of 4-byte pixels are always a multiple of 4 bytes long, so an unpack
// alignment of 4 fits them without padding.
void ZimbrelFlow3D::uploadImage(quint32 texture, const QImage &image)
{
    const QImage rgba = image.format() == QImage::Format_RGBA8888 ? image : image.convertToFormat(QImage::Format_RGBA8888);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rgba.width(), rgba.height(), GL_RGBA, GL_UNSIGNED_BYTE, rgba.constBits());
    glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
}

quint32 ZimbrelFlow3D::textureFromImage(const QImage &image)
{
    const quint32 texture = createTexture(image.size());
    if (texture != 0)
        uploadImage(texture, image);
    return texture;
}

// Makes the GL objects for a new context, which must be current; it runs again after a context was
// lost. The placeholder comes before the slides that show it, and a waiting count is turned into
// slides at the end.
void ZimbrelFlow3D::initializeGL()
{
    if (m_context != context()) {
        if (m_context)
            disconnect(m_context, nullptr, this, nullptr);
        m_context = context();
        // Direct, so that the handler runs while the context can still be made current.
        connect(m_context, &QOpenGLContext::aboutToBeDestroyed, this, &ZimbrelFlow3D::contextAboutToBeDestroyed, Qt::DirectConnection);
    }
    initializeOpenGLFunctions();
    m_glReady = true;
    m_programFailed = false;
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    m_maxTextureSize = maxSize > 0 ? maxSize : 2048;
    GLint alignment = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    // Drawing binds a different part of one uniform buffer for each run, and GL takes only offsets
    // that are multiples of this alignment.
    m_alignedUniformSize = FlowDrawList::alignedUniformSize(alignment);

    const QImage placeholder = placeholderImage();
    m_scene.placeholderTexture = textureFromImage(placeholder);
    if (m_scene.placeholderTexture != 0)
        qDebug() << "ZimbrelFlow3D: Created defaultTexture" << placeholder.size();
    // Slides made before there was a context, or left bare by a lost one, show the placeholder.
    for (Zimbrel3DImageRHI &slide : m_scene.slides) {
        if (slide.texture == 0)
            slide.texture = m_scene.placeholderTexture;
    }
    m_ribbonRebuild = true;
    ensureRibbonTextures();
    m_captionRebuild = true;

    glGenVertexArrays(1, &m_vao);
    glGenBuffers(1, &m_quadBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quadVertices), quadVertices, GL_STATIC_DRAW);
    glGenBuffers(1, &m_instanceBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, m_instanceBuffer);
    // Room for one record to begin with; drawFrame enlarges the buffer when there are more draws.
    // The uniform buffer gets its storage there as well.
    glBufferData(GL_ARRAY_BUFFER, instanceStride, nullptr, GL_DYNAMIC_DRAW);
    m_instanceBytes = instanceStride;
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenBuffers(1, &m_uniformBuffer);
    m_uniformCapacity = 0;

    // Bound to unit 0 while drawing, the sampler overrides the textures' own settings, so
    // createTexture needn't set any.
    glGenSamplers(1, &m_sampler);
    glSamplerParameteri(m_sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glSamplerParameteri(m_sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glSamplerParameteri(m_sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

    ensureProgram();

    // True only for the first context. After a lost one the slides are still in the scene and must
    // not be built again.
    if (!m_initialized) {
        if (m_scene.pendingCount != -1) {
            const int count = m_scene.pendingCount;
            m_scene.pendingCount = -1;
            populateSlides(count, false);
        }
        m_initialized = true;
    }
    startAnimationTimer();
}

// Builds the shader program when first needed, with the context current. A failure is remembered,
// so it is logged once and not tried again in each frame; initializeGL clears the mark for a new
// context.
bool ZimbrelFlow3D::ensureProgram()
{
    if (m_program)
        return true;
    if (m_programFailed)
        return false;
    const bool gles = context()->isOpenGLES();
    const QByteArray vertex = shaderSource(QStringLiteral(":/shaders/flow.vert"), gles);
    const QByteArray fragment = shaderSource(QStringLiteral(":/shaders/flow.frag"), gles);
    if (vertex.isEmpty() || fragment.isEmpty()) {
        qWarning() << "ZimbrelFlow3D: Failed to load shaders!";
        m_programFailed = true;
        return false;
    }
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (!program->addShaderFromSourceCode(QOpenGLShader::Vertex, vertex)
        || !program->addShaderFromSourceCode(QOpenGLShader::Fragment, fragment) || !program->link()) {
        qWarning() << "ZimbrelFlow3D: Failed to create graphics pipeline!" << program->log();
        m_programFailed = true;
        return false;
    }
    program->bind();
    const GLuint blockIndex = glGetUniformBlockIndex(program->programId(), "UniformBuffer");
    // Binding point 0 is the one drawFrame binds its buffer ranges to, as texture unit 0 is the
    // one it binds the covers to.
    if (blockIndex != GL_INVALID_INDEX)
        glUniformBlockBinding(program->programId(), blockIndex, 0);
    program->setUniformValue("coverTexture", 0);
    program->release();
    m_program = std::move(program);
    return true;
}

void ZimbrelFlow3D::ensureRibbonTextures()
{
    if (!m_ribbonRebuild || !m_glReady)
        return;
    bool failed = false;
    auto rebuild = [&](quint32 &texture, const QImage &image, const char *name) {
        // If one of the two ribbons failed before, both are made again, so the one that succeeded
        // has to be released first.
        if (texture != 0) {
            releaseTextures({texture});
            texture = 0;
        }
        if (image.isNull())
            return;
        texture = textureFromImage(image);
        if (texture == 0) {
            qWarning() << "ZimbrelFlow3D: Failed to create" << name << "ribbon texture";
            failed = true;
        }
    };
    rebuild(m_readRibbon, m_readImage, "read");
    rebuild(m_readingRibbon, m_readingImage, "reading");
    // After a failure the flag stays set and the next frame tries again. A missing image isn't a
    // failure; its ribbon just has no texture.
    if (!failed)
        m_ribbonRebuild = false;
}

void ZimbrelFlow3D::contextAboutToBeDestroyed()
{
    // The context goes with every texture in it: fall back to placeholders and let the
    // subclass load its images again into the next context. The window may already have
    // let go of the context, so it is made current here directly.
    const bool current = m_glReady && m_context && m_window && m_context->makeCurrent(m_window);
    releaseGLResources(current);
    if (current)
        m_context->doneCurrent();
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    m_context = nullptr;
    // The slides stay in the row but give up texture names that mean nothing in the next context;
    // initializeGL fills them with the placeholder again.
    m_scene.dropTextures();
    pendingUploads.clear();
    m_ribbonRebuild = true;
    m_captionRebuild = true;
    renderingLost();
    startAnimationTimer();
}

// The window around was torn down before the flow (at exit): the GL window, its context and
// every object in it go now, without a context to delete them in.
void ZimbrelFlow3D::renderWindowGone()
{
    stopAnimationTimer();
    if (m_context)
        disconnect(m_context, nullptr, this, nullptr);
    m_context = nullptr;
    releaseGLResources(false);
    m_scene.dropTextures();
    pendingUploads.clear();
    // Cleared last. From here on render, makeCurrent and doneCurrent do nothing and
    // grabFramebuffer returns a null image. The subclass isn't told to load again, as no new
    // context follows.
    m_window = nullptr;
}

// Ends the life of the GL objects. With deleteObjects the flow's context must be current; without
// it the names are only forgotten, because the context that held them is out of reach. Either way
// the fields return to zero, ready for initializeGL.
void ZimbrelFlow3D::releaseGLResources(bool deleteObjects)
{
    if (deleteObjects) {
        for (quint32 texture : std::as_const(m_liveTextures)) {
            GLuint name = texture;
            glDeleteTextures(1, &name);
        }
        if (m_vao)
            glDeleteVertexArrays(1, &m_vao);
        GLuint buffers[] = {m_quadBuffer, m_instanceBuffer, m_uniformBuffer};
        glDeleteBuffers(3, buffers);
        if (m_sampler)
            glDeleteSamplers(1, &m_sampler);
    }
    m_liveTextures.clear();
    m_scene.placeholderTexture = 0;
    m_readRibbon = 0;
    m_readingRibbon = 0;
    m_captionTexture = 0;
    m_program.reset();
    m_grabTarget.reset();
    m_grabResolved.reset();
    m_vao = m_quadBuffer = m_instanceBuffer = m_uniformBuffer = m_sampler = 0;
    m_instanceBytes = 0;
    m_uniformCapacity = 0;
    m_glReady = false;
}

void ZimbrelFlow3D::paintGL()
{
    drawFrame(framePixelSize());
}

// Draws a frame into a buffer outside the screen and returns it as an image, or a null image if
// there is no GL yet. It goes through drawFrame, so it also moves the animation on by a step and
// may stop the timer.
QImage ZimbrelFlow3D::grabFramebuffer()
{
    if (!m_glReady || !m_window || !m_window->isValid())
        return {};
    // A grab can come while another context is in use, so that context and its surface are noted
    // and made current again at the end.
    QOpenGLContext *previous = QOpenGLContext::currentContext();
    QSurface *previousSurface = previous != nullptr ? previous->surface() : nullptr;
    makeCurrent();
    const QSize pixels = framePixelSize();
    // The buffers are kept between grabs and made anew when the pixel size changes. A multisampled
    // buffer can't be read directly, hence the second one, into which the samples are resolved.
    if (!m_grabTarget || m_grabTarget->size() != pixels) {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::Depth);
        format.setSamples(std::max(0, m_window->format().samples()));
        m_grabTarget = std::make_unique<QOpenGLFramebufferObject>(pixels, format);
        m_grabResolved = std::make_unique<QOpenGLFramebufferObject>(pixels);
    }
    QImage image;
    if (m_grabTarget->isValid() && m_grabResolved->isValid() && m_grabTarget->bind()) {
        drawFrame(pixels);
        QOpenGLFramebufferObject::blitFramebuffer(m_grabResolved.get(), m_grabTarget.get());
        image = m_grabResolved->toImage();
        image.setDevicePixelRatio(devicePixelRatioF());
        m_grabTarget->release();
    }
    if (previous != nullptr && previous != context())
        previous->makeCurrent(previousSurface);
    else if (previous == nullptr)
        doneCurrent();
    return image;
}

// Draws one frame of the given size into the framebuffer bound by the caller: the GL window for
// paintGL, the grab target for grabFramebuffer. The context must be current.
void ZimbrelFlow3D::drawFrame(QSize pixels)
{
    ensureRibbonTextures();
    glClearColor(float(m_backgroundColor.redF()), float(m_backgroundColor.greenF()), float(m_backgroundColor.blueF()), 1.0f);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (m_scene.slides.isEmpty()) {
        // An empty row is just the background, with nothing left to move; adding slides starts the
        // timer again.
        stopAnimationTimer();
        return;
    }

    const FlowScene::Step step = m_scene.updatePositions();
    // The subclass gets its chance to attach images before the draw list is built, so a cover
    // attached here is drawn and uploaded in this same frame.
    if (step.settled)
        updateImageData();
    if (!step.moved)
        stopAnimationTimer();
    updateCaption();
    ensureCaptionTexture();

    FlowFrameParams params;
    params.pixelSize = pixels;
    params.backgroundColor = m_backgroundColor;
    params.showMarks = m_showMarks;
    params.readRibbon = m_readRibbon;
    params.readingRibbon = m_readingRibbon;
    m_drawList.build(m_scene, params);
    // Added after the slides, so it lies over them. Its place and size are in device pixels: at a
    // ratio of 2 the margin of 10 becomes 20.
    if (m_captionTexture != 0) {
        const qreal ratio = devicePixelRatioF();
        const QRect caption(QPoint(qRound(10 * ratio), qRound(10 * ratio)), m_captionSize * ratio);
        m_drawList.addOverlay(caption, m_captionTexture);
    }
    const std::vector<DrawItem> &items = m_drawList.items();

    // Must come before the draws, since an attached texture has no contents until now. A texture
    // released since it was attached is passed over.
    for (const PendingUpload &upload : std::as_const(pendingUploads)) {
        if (m_liveTextures.contains(upload.texture))
            uploadImage(upload.texture, upload.image);
    }
    pendingUploads.clear();

    // Without a program the frame shows the background only; the waiting images have been uploaded
    // and let go by then.
    if (items.empty() || !ensureProgram())
        return;

    const int draws = int(items.size());
    while (glGetError() != GL_NO_ERROR) {
    }
    glBindBuffer(GL_UNIFORM_BUFFER, m_uniformBuffer);
    // Counted in blocks, not bytes. With 20 draws and 15 slides the room becomes max(20, min(45,
    // 40)) = 40 blocks, with 8 slides max(20, min(24, 40)) = 24.
    if (m_uniformCapacity < draws) {
        // Grows only; room for a reflection, a card and a ribbon per slide keeps regrowth rare.
        const int capacity = std::max(draws, std::min(3 * m_scene.count(), draws * 2));
        const GLsizeiptr bytes = GLsizeiptr(capacity) * m_alignedUniformSize;
        glBufferData(GL_UNIFORM_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
        if (glGetError() != GL_NO_ERROR) {
            // Tried again next frame; nothing is drawn meanwhile.
            qWarning() << "ZimbrelFlow3D: Failed to create uniform buffer of size" << bytes;
            m_uniformCapacity = 0;
            glBindBuffer(GL_UNIFORM_BUFFER, 0);
            return;
        }
        m_uniformCapacity = capacity;
    }
    const QByteArray uniforms = m_drawList.packUniforms(m_alignedUniformSize);
    glBufferSubData(GL_UNIFORM_BUFFER, 0, uniforms.size(), uniforms.constData());
    glBindBuffer(GL_UNIFORM_BUFFER, 0);

    const QByteArray instances = m_drawList.packInstances();
    glBindBuffer(GL_ARRAY_BUFFER, m_instanceBuffer);
    // Grows to exactly what is needed. After a failure the size is noted as 0, so the next frame
    // allocates again instead of writing into a buffer without storage.
    if (m_instanceBytes < instances.size()) {
        glBufferData(GL_ARRAY_BUFFER, instances.size(), nullptr, GL_DYNAMIC_DRAW);
        if (glGetError() != GL_NO_ERROR) {
            qWarning() << "ZimbrelFlow3D: Failed to create instance buffer of size" << instances.size();
            m_instanceBytes = 0;
            glBindBuffer(GL_ARRAY_BUFFER, 0);
            return;
        }
        m_instanceBytes = instances.size();
    }
    glBufferSubData(GL_ARRAY_BUFFER, 0, instances.size(), instances.constData());

    glViewport(0, 0, pixels.width(), pixels.height());
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_BLEND);
    // Colours mix by straight alpha, as the images carry it. The alpha channel has factors of its
    // own so that the frame stays opaque: 0.25 drawn over the cleared 1 gives 0.25 + 0.75 * 1 = 1.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glBlendEquation(GL_FUNC_ADD);
    // The quad's corners run counter-clockwise, GL's default for a front face, so a card seen from
    // behind isn't drawn.
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);

    m_program->bind();
    glBindVertexArray(m_vao);
    glBindBuffer(GL_ARRAY_BUFFER, m_quadBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 20, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void *>(12));
    glBindBuffer(GL_ARRAY_BUFFER, m_instanceBuffer);
    for (GLuint location = 2; location <= 8; ++location) {
        glEnableVertexAttribArray(location);
        // A divisor of 1 moves these attributes on once per card, while position and texture
        // coordinate advance per vertex.
        glVertexAttribDivisor(location, 1);
    }
    glActiveTexture(GL_TEXTURE0);
    glBindSampler(0, m_sampler);

    // Consecutive draws of one texture (most of the row shows the placeholder) go out as one
    // instanced draw; the order, and so the blending, stays that of the list.
    int j = 0;
    // Textures P, P, P, A, A go out as two draws: j = 0 with a run of 3, then j = 3 with a run of
    // 2. Each run reads the uniform block of its first item.
    while (j < draws) {
        int run = 1;
        while (j + run < draws && items[j + run].texture == items[j].texture)
            ++run;
        // The overlay must not be hidden by cards nearer than its depth.
        if (items[j].kind == DrawItem::Overlay)
            glDisable(GL_DEPTH_TEST);
        // Neither GL 3.3 nor ES 3.0 can start an instanced draw at a later instance, so the
        // attribute pointers are moved to the run's first record instead. Within a record come
        // four rows of 16 bytes, four floats at 64, and single floats at 80 and 84.
        const quintptr base = quintptr(j) * instanceStride;
        for (int row = 0; row < 4; ++row)
            glVertexAttribPointer(2 + row, 4, GL_FLOAT, GL_FALSE, instanceStride, reinterpret_cast<const void *>(base + row * 16));
        glVertexAttribPointer(6, 4, GL_FLOAT, GL_FALSE, instanceStride, reinterpret_cast<const void *>(base + 64));
        glVertexAttribPointer(7, 1, GL_FLOAT, GL_FALSE, instanceStride, reinterpret_cast<const void *>(base + 80));
        glVertexAttribPointer(8, 1, GL_FLOAT, GL_FALSE, instanceStride, reinterpret_cast<const void *>(base + 84));
        glBindBufferRange(GL_UNIFORM_BUFFER, 0, m_uniformBuffer, GLintptr(j) * m_alignedUniformSize, uniformSize);
        glBindTexture(GL_TEXTURE_2D, items[j].texture);
        glDrawArraysInstanced(GL_TRIANGLES, 0, 6, run);
        j += run;
    }

    glBindTexture(GL_TEXTURE_2D, 0);
    // A sampler left bound would override the settings of whatever texture is next used on this
    // unit. The other bindings and switches go back for the same reason: the context may be used
    // outside this frame.
    glBindSampler(0, 0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    m_program->release();
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
}
