#ifndef BUSYINDICATOR_H
#define BUSYINDICATOR_H

#include <QColor>
#include <QTimer>
#include <QWidget>

// A spinning activity mark (bars, dots or a fading ring). It turns 9 degrees every 16 ms
// for as long as it exists; finished frames are shared through the process pixmap cache.
// Owned by its parent; GUI thread only.
class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    enum IndicatorStyle { StyleRect = 0, StyleEllipse = 1, StyleArc = 2 };

    explicit BusyIndicator(QWidget *parent = nullptr, int size = 30);

    void setIndicatorStyle(IndicatorStyle style);
    void setColor(QColor color);
    IndicatorStyle indicatorStyle() const { return m_indicatorStyle; }
    QColor color() const { return m_color; }
    int angle() const { return m_angle; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void rotate();

private:
    QPixmap renderFrame(int pixels) const;

    QTimer m_timer;
    int m_angle = 0;
    IndicatorStyle m_indicatorStyle = StyleArc;
    QColor m_color;
    int m_size;
};

#endif
