#ifndef ZIMBRELACTIVITYINDICATORWIDGET_H
#define ZIMBRELACTIVITYINDICATORWIDGET_H

#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

// A line with a glow over it that fades out and in for as long as the widget lives: the
// progress page's sign that work goes on. The page gives it its pictures.
class ZimbrelActivityIndicatorWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ZimbrelActivityIndicatorWidget(QWidget *parent = nullptr);

    void setPixmaps(const QPixmap &line, const QPixmap &glow);

    QLabel *normal;
    QLabel *glow;

private:
    QGraphicsOpacityEffect *m_effect;
    QPropertyAnimation *m_fadeOut;
    QPropertyAnimation *m_fadeIn;
};

#endif
