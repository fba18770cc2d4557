/*
 * Stacks two labels and runs two opacity animations on the upper one, each starting the other when
 * it finishes.
 */
#include "zimbrelactivityindicatorwidget.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPropertyAnimation>

ZimbrelActivityIndicatorWidget::ZimbrelActivityIndicatorWidget(QWidget *parent)
    : QWidget(parent)
    , normal(new QLabel(this))
    , glow(new QLabel(this))
    , m_effect(new QGraphicsOpacityEffect(glow))
    , m_fadeOut(new QPropertyAnimation(m_effect, "opacity", this))
    , m_fadeIn(new QPropertyAnimation(m_effect, "opacity", this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);
    // Only the line is in the layout and gives the widget its size; the glow is placed by hand so
    // that it can overlap.
    layout->addWidget(normal, 0, Qt::AlignVCenter);

    glow->setGraphicsEffect(m_effect);

    m_fadeOut->setDuration(1000);
    m_fadeOut->setStartValue(1.0);
    m_fadeOut->setEndValue(0.0);
    m_fadeIn->setDuration(1000);
    m_fadeIn->setStartValue(0.0);
    m_fadeIn->setEndValue(1.0);
    connect(m_fadeOut, &QPropertyAnimation::finished, m_fadeIn, [this] { m_fadeIn->start(); });
    connect(m_fadeIn, &QPropertyAnimation::finished, m_fadeOut, [this] { m_fadeOut->start(); });
    m_fadeOut->start();
}

void ZimbrelActivityIndicatorWidget::setPixmaps(const QPixmap &line, const QPixmap &glowPixmap)
{
    normal->setPixmap(line);
    glow->setPixmap(glowPixmap);
    // The offset repeats the layout's margins of 4. Sizes are in logical pixels: a pixmap 200
    // pixels wide at a ratio of 2 gives a width of 100.
    glow->setGeometry(4, 4, glowPixmap.deviceIndependentSize().toSize().width(),
                      glowPixmap.deviceIndependentSize().toSize().height());
}
