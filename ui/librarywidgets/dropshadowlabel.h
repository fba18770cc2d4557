#ifndef DROPSHADOWLABEL_H
#define DROPSHADOWLABEL_H

#include <QColor>
#include <QLabel>

// A plain-text label drawn twice: a shadow copy one pixel lower, then the text.
class DropShadowLabel : public QLabel
{
    Q_OBJECT
public:
    explicit DropShadowLabel(QWidget *parent = nullptr);

    void setDropShadowColor(const QColor &color);
    void setColor(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_dropShadowColor;
    QColor m_textColor;
};

#endif
