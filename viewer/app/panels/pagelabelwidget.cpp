/*
 * Slides a right-aligned label over the parent's top edge by animating its position between y =
 * -height() and y = 0. The animation's end value also records whether the label is in or out,
 * which updatePosition() relies on to place it again.
 */
#include "pagelabelwidget.h"

#include "screenheight.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>

PageLabelWidget::PageLabelWidget(QWidget *parent)
    : QWidget(parent)
{
    m_animation = new QPropertyAnimation(this, "pos", this);
    m_animation->setDuration(150);
    // Marks the label as out, so that updatePosition() keeps it above the edge before the first
    // show().
    m_animation->setEndValue(QPoint(parentWidth() - width(), -height()));

    m_fontSize = fontSizeForScreenHeight(screenHeightFor(parent));
    // A 12 point font gives 27 pixels at the sides and 5 above and below.
    setContentsMargins(int(m_fontSize * 2.3), int(m_fontSize / 2.3), int(m_fontSize * 2.3), int(m_fontSize / 2.3));

    m_textLabel = new QLabel(this);
    m_textLabel->setAlignment(Qt::AlignCenter);
    m_textLabel->setWordWrap(false);
    m_textLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textLabel, 0, Qt::AlignCenter);

    adjustSize();
    move(parentWidth() - width(), -height());
    // restyle() uses the label and the font size, so both are set before the theme is watched.
    watchTheme(this);
}

int PageLabelWidget::fontSizeForScreenHeight(int height)
{
    if (height <= 1024)
        return 12;
    if (height <= 1200)
        return 16;
    return 20;
}

bool PageLabelWidget::isSliding() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

void PageLabelWidget::show()
{
    // A call during a slide is dropped, not queued.
    if (isSliding() || y() > 0)
        return;
    QWidget::show();
    m_animation->disconnect();
    m_animation->setStartValue(QPoint(parentWidth() - width(), -height()));
    m_animation->setEndValue(QPoint(parentWidth() - width(), 0));
    m_animation->start();
}

// Moves the label out of sight without calling QWidget::hide(), so isVisible() stays true.
void PageLabelWidget::hide()
{
    if (isSliding() || y() < 0)
        return;
    m_animation->setStartValue(QPoint(parentWidth() - width(), 0));
    m_animation->setEndValue(QPoint(parentWidth() - width(), -height()));
    m_animation->start();
}

void PageLabelWidget::setText(const QString &text)
{
    m_textLabel->setText(text);
}

void PageLabelWidget::updatePosition()
{
    // Cuts a running slide short and jumps to where it was heading, measured with the parent's
    // present width.
    m_animation->stop();
    if (m_animation->endValue().toPoint().y() != 0)
        move(parentWidth() - width(), -height());
    else
        move(parentWidth() - width(), 0);
}

void PageLabelWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_bgColor);
}

void PageLabelWidget::restyle(const Theme &theme)
{
    m_bgColor = theme.viewer.infoBackgroundColor;
    // A theme not loaded yet has no sheet to fill in.
    const QString &sheet = theme.viewer.infoLabelStyleSheet;
    m_textLabel->setStyleSheet(sheet.isEmpty() ? QString() : sheet.arg(m_fontSize));
    update();
}

int PageLabelWidget::parentWidth() const
{
    return parentWidget() != nullptr ? parentWidget()->width() : 0;
}
