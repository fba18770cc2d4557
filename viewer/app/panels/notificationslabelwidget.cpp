/*
 * Paints a rounded black box behind a white label and fades both through one opacity effect.
 * flash() recentres the box, restarts the fade and shows the widget, and the end of the fade hides
 * it.
 */
#include "notificationslabelwidget.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QVBoxLayout>

NotificationsLabelWidget::NotificationsLabelWidget(QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout;
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    setAttribute(Qt::WA_LayoutUsesWidgetRect);

    m_effect = new QGraphicsOpacityEffect(this);
    m_effect->setOpacity(1.0);

    m_anim = new QPropertyAnimation(m_effect, "opacity", this);
    m_anim->setDuration(500);
    m_anim->setStartValue(1.0);
    m_anim->setEndValue(0.0);
    // Stays almost opaque at first and drops steeply at the end: halfway through, the opacity is
    // still about 0.97.
    m_anim->setEasingCurve(QEasingCurve::InExpo);
    connect(m_anim, &QPropertyAnimation::finished, this, &NotificationsLabelWidget::hide);

    m_textLabel = new QLabel(this);
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setStyleSheet(QStringLiteral("QLabel { color : white; font-size:24px; }"));
    m_textLabel->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    m_textLabel->setFixedSize(200, 120);

    setGraphicsEffect(m_effect);
    layout->addWidget(m_textLabel);
    setLayout(layout);

    setFixedSize(200, 120);
    updatePosition();
}

void NotificationsLabelWidget::flash()
{
    updatePosition();
    // start() has no effect on a running animation, so a second message needs the stop to begin
    // again at full opacity. Stopping midway does not emit finished(), so nothing is hidden here.
    m_anim->stop();
    m_anim->start();
    setVisible(true);
}

void NotificationsLabelWidget::setText(const QString &text)
{
    m_textLabel->setText(text);
}

void NotificationsLabelWidget::updatePosition()
{
    auto *parent = qobject_cast<QWidget *>(this->parent());
    if (parent == nullptr)
        return;
    const QRect area = parent->rect();
    // In a parent of 1000 by 800 the box of 200 by 120 goes to (400, 340).
    move((area.width() - width()) / 2, (area.height() - height()) / 2);
}

void NotificationsLabelWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width(), height()), 5, 5, Qt::AbsoluteSize);
    painter.fillPath(path, Qt::black);
}
