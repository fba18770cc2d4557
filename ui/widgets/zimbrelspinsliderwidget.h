#ifndef ZIMBRELSPINSLIDERWIDGET_H
#define ZIMBRELSPINSLIDERWIDGET_H

#include <QWidget>

class QLabel;
class QSlider;
class QSpinBox;

// A caption, a spin box and a slider bound to one integer. valueChanged comes once per
// change: with tracking on at every change, with tracking off at once for spin-box and
// programmatic changes and on release for slider drags.
class ZimbrelSpinSliderWidget : public QWidget
{
    Q_OBJECT
public:
    // stretchSlider: the slider, rather than the caption, takes the spare width.
    explicit ZimbrelSpinSliderWidget(QWidget *parent = nullptr, bool stretchSlider = false);

    QSize minimumSizeHint() const override;

    QLabel *label;
    QSpinBox *spinBox;
    QSlider *slider;

public slots:
    void setRange(int lowValue, int topValue, int step = 1);
    void setValue(int value);
    void setText(const QString &text);
    int getValue();
    void setTracking(bool b);
    void valueWillChange(int);
    void valueWillChangeFromSpinBox(int);
    void sliderRelease();

signals:
    void valueChanged(int);

private:
    bool m_tracking = true;
};

#endif
