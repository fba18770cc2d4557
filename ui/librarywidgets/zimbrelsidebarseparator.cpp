#include "zimbrelsidebarseparator.h"

#include <QPainter>

ZimbrelSideBarSeparator::ZimbrelSideBarSeparator(QWidget *parent)
    : QWidget(parent)
{
    setFixedHeight(1);
}

void ZimbrelSideBarSeparator::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(5, 0, width() - 10, height(), color);
}
