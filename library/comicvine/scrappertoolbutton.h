#ifndef SCRAPPERTOOLBUTTON_H
#define SCRAPPERTOOLBUTTON_H

#include "themable.h"

#include <QColor>
#include <QPushButton>

// The small arrow buttons of the sorting page, with an accent bar on one side.
class ScrapperToolButton : public QPushButton, protected Themable
{
    Q_OBJECT
public:
    enum Appearance { DefaultAppearance = 0, AccentRight = 1, AccentLeft = 2 };

    explicit ScrapperToolButton(Appearance appearance = DefaultAppearance, QWidget *parent = nullptr);

    Appearance appearance() const { return m_appearance; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    Appearance m_appearance;
    QColor m_accentColor;
};

#endif
