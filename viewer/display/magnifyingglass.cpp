/*
 * Keeps a label centred on the pointer and fills it with a magnified cut-out that the parent
 * Viewer grabs. Wheel turns and slots change the nominal size, through resizeGlass, or the zoom
 * level; both paths emit the new value and end in updateImage, which fetches the picture and moves
 * the label. A round glass is masked to an ellipse and painted by hand, while a rectangular one
 * leaves the painting to QLabel. The nominal size survives a change of shape, so the shown size is
 * derived from it each time.
 */
#include "magnifyingglass.h"

#include "viewer.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

MagnifyingGlass::MagnifyingGlass(float zoomLevel, bool circular, bool ring, Viewer *parent, QSize size)
    : QLabel(parent)
    , m_zoomLevel(zoomLevel)
    , m_currentSize(size)
    , m_circular(circular)
    , m_ring(ring)
{
    resize(displayedSize());
    setScaledContents(true);
    setMouseTracking(true);
    QBitmap blank(1, 1);
    blank.fill(Qt::color0);
    setCursor(QCursor(blank, blank, -1, -1));
    applyShape();
    hide();
}

QSize MagnifyingGlass::displayedSize() const
{
    if (!m_circular)
        return m_currentSize;
    const int side = std::max(m_currentSize.width(), m_currentSize.height());
    return QSize(side, side);
}

Viewer *MagnifyingGlass::viewer() const { return qobject_cast<Viewer *>(parentWidget()); }

void MagnifyingGlass::applyShape()
{
    if (m_circular)
        setMask(QRegion(rect(), QRegion::Ellipse));
    else
        clearMask();
}

void MagnifyingGlass::resizeGlass(int width, int height)
{
    m_currentSize = QSize(width, height);
    // The mask is cut from the current rectangle, so the resize has to come before applyShape.
    resize(displayedSize());
    applyShape();
    emit sizeChanged(m_currentSize);
    updateImage();
}

void MagnifyingGlass::updateImage()
{
    if (!isVisible() || !parentWidget())
        return;
    const QPoint p = parentWidget()->mapFromGlobal(QCursor::pos());
    updateImage(p.x(), p.y());
}

void MagnifyingGlass::updateImage(int x, int y)
{
    Viewer *v = viewer();
    if (!v)
        return;
    const QPoint centre = v->easedMagnifierCenter(QPoint(x, y), size(), m_circular);
    setPixmap(QPixmap::fromImage(v->grabMagnifiedRegion(centre, size(), m_zoomLevel)));
    // The glass is centred on the pointer itself, even where the grabbed centre was eased: at x
    // 400, a width of 350 puts the left edge at 225.
    move(int(float(x) - float(width()) * 0.5f), int(float(y) - float(height()) * 0.5f));
}

void MagnifyingGlass::wheelEvent(QWheelEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    int delta = event->angleDelta().y();
    // Some platforms report a wheel turned with Alt on the horizontal axis, so the larger movement
    // counts.
    if (modifiers == Qt::AltModifier && std::abs(event->angleDelta().x()) > std::abs(delta))
        delta = event->angleDelta().x();
    const bool known = modifiers == Qt::NoModifier || modifiers == Qt::ShiftModifier ||
                       modifiers == Qt::ControlModifier || modifiers == Qt::AltModifier;
    if (!known || delta == 0) {
        event->accept();
        return;
    }
    // A remainder left under another modifier, or more than 400 ms ago, must not add to this turn.
    if (modifiers != m_lastWheelModifiers || !m_wheelStepTimer.isValid() || m_wheelStepTimer.elapsed() > 400)
        m_wheelRemainder = 0;
    m_lastWheelModifiers = modifiers;
    m_wheelStepTimer.restart();
    m_wheelRemainder += delta;
    // Fine-grained wheels send parts of a 120-unit notch: three deltas of 50 make one step and
    // leave 30.
    while (std::abs(m_wheelRemainder) >= 120) {
        const bool away = m_wheelRemainder >= 0;
        if (modifiers == Qt::NoModifier)
            away ? sizeDown() : sizeUp();
        else if (modifiers == Qt::ShiftModifier)
            away ? zoomOut() : zoomIn();
        else if (modifiers == Qt::ControlModifier)
            away ? heightDown() : heightUp();
        else
            away ? widthDown() : widthUp();
        m_wheelRemainder += away ? -120 : 120;
    }
    event->accept();
}

void MagnifyingGlass::zoomIn()
{
    // Zooming in lowers the level. The bound is tested before the step, so 0.21 still drops to
    // 0.185.
    if (m_zoomLevel > 0.2f) {
        m_zoomLevel -= 0.025f;
        emit zoomChanged(m_zoomLevel);
        updateImage();
    }
}

void MagnifyingGlass::zoomOut()
{
    if (m_zoomLevel < 0.9f) {
        m_zoomLevel += 0.025f;
        emit zoomChanged(m_zoomLevel);
        updateImage();
    }
}

void MagnifyingGlass::sizeUp()
{
    const QWidget *p = parentWidget();
    const int w = m_currentSize.width();
    const int h = m_currentSize.height();
    // Each side grows on its own while below 90% of the parent: in a parent 1000 wide, 890 still
    // becomes 920.
    const int newWidth = p && w < 0.9 * p->width() ? w + 30 : w;
    const int newHeight = p && h < 0.9 * p->height() ? h + 15 : h;
    if (newWidth != w || newHeight != h)
        resizeGlass(newWidth, newHeight);
}

void MagnifyingGlass::sizeDown()
{
    const int w = m_currentSize.width();
    const int h = m_currentSize.height();
    if (h > 80 || w > 175)
        resizeGlass(w > 175 ? w - 30 : w, h > 80 ? h - 15 : h);
}

void MagnifyingGlass::widthUp()
{
    if (parentWidget() && m_currentSize.width() < 0.9 * parentWidget()->width())
        resizeGlass(m_currentSize.width() + 30, m_currentSize.height());
}

void MagnifyingGlass::widthDown()
{
    if (m_currentSize.width() > 175)
        resizeGlass(m_currentSize.width() - 30, m_currentSize.height());
}

void MagnifyingGlass::heightUp()
{
    if (parentWidget() && m_currentSize.height() < 0.9 * parentWidget()->height())
        resizeGlass(m_currentSize.width(), m_currentSize.height() + 15);
}

void MagnifyingGlass::heightDown()
{
    if (m_currentSize.height() > 80)
        resizeGlass(m_currentSize.width(), m_currentSize.height() - 15);
}

void MagnifyingGlass::setCircular(bool circular)
{
    if (circular == m_circular)
        return;
    m_circular = circular;
    // No sizeChanged here, since the nominal size stays: 350x175 is shown as 350x350 when round
    // and comes back as 350x175.
    resize(displayedSize());
    applyShape();
    updateImage();
}

void MagnifyingGlass::setRing(bool ring)
{
    if (ring == m_ring)
        return;
    m_ring = ring;
    if (m_circular)
        update();
}

void MagnifyingGlass::reset()
{
    // Set first, so that the grab inside resizeGlass already uses the new level.
    m_zoomLevel = 0.5f;
    emit zoomChanged(0.5f);
    resizeGlass(350, 175);
}

void MagnifyingGlass::paintEvent(QPaintEvent *event)
{
    if (!m_circular) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap shown = pixmap();
    const QRectF whole = rect();
    if (!m_ring) {
        QPainterPath clip;
        clip.addEllipse(whole);
        painter.setClipPath(clip);
        painter.drawPixmap(whole, shown, shown.rect());
        return;
    }
    // The inset keeps the ring's smoothed outer edge inside the hard-edged widget mask.
    const QRectF outer = whole.adjusted(1.5, 1.5, -1.5, -1.5);
    const double t = std::max(width() / 80.0, 2.0);
    const QRectF inner = outer.adjusted(t, t, -t, -t);
    QPainterPath clip;
    // The picture reaches half a pixel under the ring, so no gap shows between them.
    clip.addEllipse(inner.adjusted(-0.5, -0.5, 0.5, 0.5));
    painter.setClipPath(clip);
    painter.drawPixmap(whole, shown, shown.rect());
    painter.setClipping(false);
    QPainterPath ringPath;
    ringPath.setFillRule(Qt::OddEvenFill);
    ringPath.addEllipse(outer);
    ringPath.addEllipse(inner);
    painter.fillPath(ringPath, QColor(30, 30, 30, 255));
}

void MagnifyingGlass::mouseMoveEvent(QMouseEvent *event)
{
    // The event's position is relative to the glass, so the overload that maps the global cursor
    // into the parent is used instead.
    updateImage();
    event->accept();
}
