/*
 * Places a spinning ring by hand, without a layout: (70 - 30) / 2 = 20 centres it both ways.
 */
#include "zimbrelbusywidget.h"

#include "busyindicator.h"

ZimbrelBusyWidget::ZimbrelBusyWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(70, 70);
    busyIndicator = new BusyIndicator(this, 30);
    busyIndicator->setIndicatorStyle(BusyIndicator::StyleArc);
    busyIndicator->setColor(Qt::white);
    busyIndicator->setGeometry(20, 20, 30, 30);
}
