#ifndef GOTOFLOWTOOLBAR_H
#define GOTOFLOWTOOLBAR_H

#include "themable.h"

#include <QStackedWidget>

class QIntValidator;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

// The slim bar over the go-to flow's bottom edge: page 0 holds a page edit with centre and
// go buttons, page 1 (quick navigation) a slider and a go button. Pages are 0-based in the
// signals, 1-based in the edit. Owned by the go-to flow; GUI thread only.
class GoToFlowToolBar : public QStackedWidget, protected Themable
{
    Q_OBJECT
public:
    explicit GoToFlowToolBar(QWidget *parent = nullptr);

    QLineEdit *pageEdit() const { return m_edit; }
    QSlider *slider() const { return m_slider; }
    QPushButton *centerButton() const { return m_centerButton; }
    QPushButton *goToButton() const { return m_goToButton; }
    QPushButton *quickGoToButton() const { return m_quickGoToButton; }
    int top() const;

    // Page 1 in quick-navigation mode; the slider runs backwards in manga order.
    void applyOptions(bool quickNavigation, bool manga);

signals:
    void setCenter(unsigned int page);
    void goToPage(unsigned int page);

public slots:
    void setPage(int pageNumber);
    void setTop(int numPages);
    void goTo();
    void centerSlide();
    void updateOptions();

protected:
    void paintEvent(QPaintEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    QLabel *m_pageHint;
    QLineEdit *m_edit;
    QIntValidator *m_validator;
    QPushButton *m_centerButton;
    QPushButton *m_goToButton;
    QSlider *m_slider;
    QPushButton *m_quickGoToButton;
};

#endif
