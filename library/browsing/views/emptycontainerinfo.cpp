/*
 * Stacks a picture label above a sentence label and paints the themed background behind them.
 * Subclasses call setUpDefaultLayout() from their constructors, then supply the picture and the
 * text.
 */
#include "emptycontainerinfo.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

EmptyContainerInfo::EmptyContainerInfo()
    : QWidget(nullptr)
    , iconLabel(new QLabel(this))
    , titleLabel(new QLabel(this))
{
    iconLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setAlignment(Qt::AlignCenter);
    // Plain text keeps a sentence with angle brackets from being read as markup.
    titleLabel->setTextFormat(Qt::PlainText);
    watchTheme(this);
}

void EmptyContainerInfo::setUpDefaultLayout()
{
    auto *layout = new QVBoxLayout;
    layout->addSpacing(100);
    layout->addWidget(iconLabel);
    layout->addSpacing(30);
    layout->addWidget(titleLabel);
    layout->addStretch();
    setLayout(layout);
}

void EmptyContainerInfo::setPixmap(const QPixmap &pixmap)
{
    iconLabel->setPixmap(pixmap);
}

QPixmap EmptyContainerInfo::pixmap() const
{
    return iconLabel->pixmap();
}

void EmptyContainerInfo::setText(const QString &text)
{
    titleLabel->setText(text);
}

QString EmptyContainerInfo::text() const
{
    return titleLabel->text();
}

void EmptyContainerInfo::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme.emptyContainer.backgroundColor);
}

void EmptyContainerInfo::restyle(const Theme &theme)
{
    titleLabel->setStyleSheet(theme.emptyContainer.titleLabelQSS);
    // The style sheet covers the sentence only; paintEvent() reads the background colour, so a new
    // theme needs a repaint.
    update();
}
