#ifndef NOTIFICATIONSLABELWIDGET_H
#define NOTIFICATIONSLABELWIDGET_H

#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QPropertyAnimation;

// The short message in the centre of the page view (zoom percentage, "Cover!", ...): a black
// rounded box with white text that fades out over half a second and then hides. Owned by the
// page view; GUI thread only.
class NotificationsLabelWidget : public QWidget
{
    Q_OBJECT
public:
    explicit NotificationsLabelWidget(QWidget *parent = nullptr);

    QLabel *textLabel() const { return m_textLabel; }
    QGraphicsOpacityEffect *opacityEffect() const { return m_effect; }
    QPropertyAnimation *fadeAnimation() const { return m_anim; }

public slots:
    void flash();
    void setText(const QString &text);
    void updatePosition();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_textLabel;
    QGraphicsOpacityEffect *m_effect;
    QPropertyAnimation *m_anim;
};

#endif
