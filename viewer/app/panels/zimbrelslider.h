#ifndef ZIMBRELSLIDER_H
#define ZIMBRELSLIDER_H

#include <QWidget>
#include <QWidgetAction>

class QLabel;
class QPushButton;
class QSlider;

// The zoom popup under the viewer's tool bar: a percentage label, a slider from 30 to 500 and
// a reset button. Hides itself when it loses the focus. Owned by the main window; GUI thread only.
class ZimbrelSlider : public QWidget
{
    Q_OBJECT
public:
    explicit ZimbrelSlider(QWidget *parent = nullptr);

    QSlider *slider() const { return m_slider; }
    QLabel *percentageLabel() const { return m_percentageLabel; }
    QPushButton *resetButton() const { return m_resetButton; }

signals:
    void zoomRatioChanged(int value);

public slots:
    void updateText(int value);
    void updateZoomRatio(int value);
    void resetValueToDefault();

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QLabel *m_percentageLabel;
    QSlider *m_slider;
    QPushButton *m_resetButton;
};

// The zoom slider as a widget action; the action owns the slider it made. GUI thread only.
class ZimbrelSliderAction : public QWidgetAction
{
    Q_OBJECT
public:
    explicit ZimbrelSliderAction(QObject *parent = nullptr);
    ~ZimbrelSliderAction() override;

    ZimbrelSlider *zoomSlider() const { return m_widget; }

signals:
    void zoomRatioChanged(int value);

public slots:
    void updateText(int value);
    void updateZoomRatio(int value);

private:
    ZimbrelSlider *m_widget;
};

#endif
