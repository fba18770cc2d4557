#ifndef ZIMBRELTITLEDTOOLBAR_H
#define ZIMBRELTITLEDTOOLBAR_H

#include "themable.h"

#include <QList>
#include <QWidget>

class BusyIndicator;
class DropShadowLabel;
class QAction;

// The title row of a side-bar section: a bold shadowed title, a small busy indicator that
// asks to cancel the running operation when clicked, and tool buttons lined up at the right.
class ZimbrelTitledToolBar : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit ZimbrelTitledToolBar(const QString &title, QWidget *parent = nullptr);

    DropShadowLabel *nameLabel;
    BusyIndicator *busyIndicator;
    QList<QWidget *> separators;

signals:
    void cancelOperationRequested();

public slots:
    void addAction(QAction *action);
    void addSpacing(int space);
    void addSepartor();
    void showBusyIndicator();
    void hideBusyIndicator();
    void setTitle(const QString &title);

protected:
    void restyle(const Theme &theme) override;
};

#endif
