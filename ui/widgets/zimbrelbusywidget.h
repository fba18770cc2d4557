#ifndef ZIMBRELBUSYWIDGET_H
#define ZIMBRELBUSYWIDGET_H

#include <QWidget>

class BusyIndicator;

// A 70 x 70 box with a white spinning ring, shown by dialogs while they wait.
class ZimbrelBusyWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ZimbrelBusyWidget(QWidget *parent = nullptr);

    BusyIndicator *busyIndicator;
};

#endif
