#ifndef PAGELABELWIDGET_H
#define PAGELABELWIDGET_H

#include "themable.h"

#include <QColor>
#include <QWidget>

class QLabel;
class QPropertyAnimation;

// The page-number label at the page view's top-right corner; show and hide slide it in
// from and out over the top edge. Owned by the page view; GUI thread only.
class PageLabelWidget : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit PageLabelWidget(QWidget *parent);

    int fontSize() const { return m_fontSize; }
    QLabel *textLabel() const { return m_textLabel; }
    bool isSliding() const;

    // 12, 16 or 20 points for a screen of that height.
    static int fontSizeForScreenHeight(int height);

public slots:
    void show();
    void hide();
    void setText(const QString &text);
    void updatePosition();

protected:
    void paintEvent(QPaintEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    int parentWidth() const;

    QLabel *m_textLabel;
    QPropertyAnimation *m_animation;
    QColor m_bgColor;
    int m_fontSize = 0;
};

#endif
