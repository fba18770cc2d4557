#ifndef GOTOFLOWWIDGET_H
#define GOTOFLOWWIDGET_H

#include "preset.h"
#include "themable.h"

#include <QByteArray>
#include <QSize>
#include <QWidget>

class GoToFlowToolBar;
class QSettings;
class QVBoxLayout;
class ZimbrelPageFlow3D;

// The page-browsing overlay of the page view: a flow of page thumbnails with the go-to tool
// bar over its bottom edge. Emits 0-based pages. Owned by the page view, which positions,
// shows and hides it and feeds it page counts and raw page bytes. GUI thread only.
class GoToFlowWidget : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit GoToFlowWidget(QWidget *parent = nullptr);
    ~GoToFlowWidget() override;

    GoToFlowToolBar *toolBar() const { return m_toolBar; }
    ZimbrelPageFlow3D *flow() const { return m_flow; }
    QSize imageSize() const { return m_imageSize; }

signals:
    void goToPage(unsigned int page);

public slots:
    void reset();
    void centerSlide(int slide);
    void setPageNumber(int page);
    void setFlowType(Zimbrel::FlowType flowType);
    void setNumSlides(unsigned int slides);
    void setImageReady(int index, const QByteArray &image);
    void updateSize();
    void updateConfig(QSettings *settings);
    void setFlowRightToLeft(bool b);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    void readImageSize(const QSettings &settings);
    void resizeToImageSize();

    QVBoxLayout *m_layout;
    GoToFlowToolBar *m_toolBar;
    ZimbrelPageFlow3D *m_flow;
    QSize m_imageSize = QSize(-1, -1);
    bool m_quickNavigation = false;
};

#endif
