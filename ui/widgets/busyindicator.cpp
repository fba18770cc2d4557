/*
 * Draws a rotating mark from its angle, style, colour and size, and emits a signal when a mouse
 * button is released on it. A timer started in the constructor advances the angle and asks for a
 * repaint; painting then looks for a finished frame in QPixmapCache and renders one only when none
 * is found. The setters need not clear the cache, because every value that shapes a frame is part
 * of its key.
 */
#include "busyindicator.h"

#include <QConicalGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmapCache>

BusyIndicator::BusyIndicator(QWidget *parent, int size)
    : QWidget(parent)
    , m_color(palette().color(QPalette::WindowText))
    , m_size(size)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    m_timer.setInterval(16);
    connect(&m_timer, &QTimer::timeout, this, &BusyIndicator::rotate);
    m_timer.start();
}

void BusyIndicator::setIndicatorStyle(IndicatorStyle style)
{
    m_indicatorStyle = style;
    update();
}

void BusyIndicator::setColor(QColor color)
{
    m_color = color;
    update();
}

QSize BusyIndicator::sizeHint() const
{
    return {m_size, m_size};
}

QSize BusyIndicator::minimumSizeHint() const
{
    return {m_size, m_size};
}

void BusyIndicator::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
    emit clicked();
}

void BusyIndicator::rotate()
{
    // Steps of 9 give 360 / 9 = 40 distinct angles, so one look needs at most 40 cached frames;
    // 351 wraps to 0.
    m_angle = (m_angle + 9) % 360;
    update(); // a hidden widget gets no paint event
}

void BusyIndicator::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    const int side = qMin(width(), height());
    const qreal ratio = devicePixelRatioF();
    // Frames are rendered in device pixels but drawn into a rectangle in logical ones: a side of
    // 30 at ratio 1.5 gives 45 pixels.
    const int pixels = int(ratio * side);
    if (pixels <= 0)
        return;

    // The ratio is part of the key: windows on screens of different ratios need frames
    // of different pixel sizes.
    const QString key = QStringLiteral("%1-%2-%3-%4-%5-%6-%7")
                            .arg(QLatin1String(metaObject()->className()))
                            .arg(width())
                            .arg(height())
                            .arg(m_angle)
                            .arg(int(m_indicatorStyle))
                            .arg(m_color.name(QColor::HexArgb))
                            .arg(ratio);
    QPixmap frame;
    // The cache may drop a frame at any time, so a miss is normal and just renders it again.
    if (!QPixmapCache::find(key, &frame)) {
        frame = renderFrame(pixels);
        QPixmapCache::insert(key, frame);
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(width() / 2 - side / 2, height() / 2 - side / 2);
    painter.drawPixmap(QRect(0, 0, side, side), frame);
}

QPixmap BusyIndicator::renderFrame(int pixels) const
{
    QPixmap frame(pixels, pixels);
    // A new pixmap has undefined content, so it must be cleared to transparent before painting.
    frame.fill(QColor(255, 255, 255, 0));

    QPainter painter(&frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(pixels / 2, pixels / 2);
    // From here on the frame is 200 units wide with its origin in the centre, whatever its pixel
    // size.
    painter.scale(pixels / 200.0, pixels / 200.0);

    if (m_indicatorStyle == StyleArc) {
        QConicalGradient gradient(0, 0, -m_angle);
        // Keeps the colour's red, green and blue, so the ring fades without shifting towards
        // another hue.
        QColor transparent = m_color;
        transparent.setAlpha(0);
        QColor opaque = m_color;
        opaque.setAlpha(255);
        gradient.setColorAt(0, m_color);
        gradient.setColorAt(0.8, transparent);
        gradient.setColorAt(1, opaque);
        QPen pen(QBrush(gradient), 30);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Angles count in sixteenths of a degree: 5760 / 16 = 360, a full circle. Radius 85 with a
        // pen of 30 covers 70 to 100, just reaching the frame's edge.
        painter.drawArc(QRectF(-85, -85, 170, 170), 0, 5760);
        return frame;
    }

    painter.setPen(Qt::NoPen);
    painter.rotate(m_angle);
    const QRectF shape = m_indicatorStyle == StyleRect ? QRectF(-8, -100, 16, 35) : QRectF(-10, -100, 30, 30);
    QColor color = m_color;
    // Twelve shapes, 30 degrees apart. The first keeps the colour's own alpha; the others run from
    // 30 / 360 = 0.08 up to 330 / 360 = 0.92, which gives the fading tail.
    for (int turned = 0; turned < 360; turned += 30) {
        if (turned > 0)
            color.setAlphaF(turned / 360.0);
        painter.setBrush(color);
        if (m_indicatorStyle == StyleRect)
            painter.drawRect(shape);
        else
            painter.drawEllipse(shape);
        painter.rotate(30);
    }
    return frame;
}
