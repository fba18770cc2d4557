#ifndef ZIMBRELSIDEBARSEPARATOR_H
#define ZIMBRELSIDEBARSEPARATOR_H

#include <QColor>
#include <QWidget>

// A one-pixel line between side-bar sections, inset 5 pixels at each end.
class ZimbrelSideBarSeparator : public QWidget
{
    Q_OBJECT
public:
    explicit ZimbrelSideBarSeparator(QWidget *parent = nullptr);

    QColor color = QColor(0x57, 0x57, 0x57);

protected:
    void paintEvent(QPaintEvent *event) override;
};

#endif
