#ifndef FLOWGLWINDOW_H
#define FLOWGLWINDOW_H

#include <QOpenGLWindow>

class ZimbrelFlow3D;

// The native window a cover flow draws in, embedded in the flow widget through a window
// container: the window around the flow keeps painting through its raster backing store
// while the flow draws with OpenGL. Hands its GL work to the flow and forwards the input it
// receives to the flow widget, from where unwanted keys and clicks travel on to the flow's
// parents as they would from any widget. Owned by its container, or by the native window
// around once embedded; should that go first (as at exit), the flow is told. GUI thread only.
class FlowGLWindow : public QOpenGLWindow
{
    Q_OBJECT
public:
    explicit FlowGLWindow(ZimbrelFlow3D *flow);
    ~FlowGLWindow() override;

    // The flow is going: no more GL work or input is handed to it.
    void detach() { m_flow = nullptr; }

protected:
    void initializeGL() override;
    void paintGL() override;
    bool event(QEvent *event) override;

private:
    void giveFocus(Qt::FocusPolicy policy);

    ZimbrelFlow3D *m_flow;
    bool m_firstPaintDeferred = false;
};

#endif
