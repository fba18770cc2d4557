#include "flowglwindow.h"

#include "zimbrelflow3d.h"

#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QMouseEvent>

FlowGLWindow::FlowGLWindow(ZimbrelFlow3D *flow)
    : m_flow(flow)
{
    // Focus stays with the widgets: a click gives it to the flow or its parents the way a
    // click on any widget does, and keys reach the flow through them.
    setFlags(flags() | Qt::WindowDoesNotAcceptFocus);
}

FlowGLWindow::~FlowGLWindow()
{
    if (m_flow)
        m_flow->renderWindowGone();
}

void FlowGLWindow::initializeGL()
{
    if (m_flow)
        m_flow->initializeGL();
}

void FlowGLWindow::paintGL()
{
    if (m_flow)
        m_flow->paintGL();
}

bool FlowGLWindow::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Paint:
        if (!m_firstPaintDeferred) {
            // The first frame loads the GL driver and builds the shaders and textures: it
            // waits for the next round of the event loop, so the window around is painted
            // and shown first.
            m_firstPaintDeferred = true;
            update();
            return true;
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        if (m_flow) {
            giveFocus(event->type() == QEvent::Wheel ? Qt::WheelFocus : Qt::ClickFocus);
            QCoreApplication::sendEvent(m_flow, event);
#if QT_VERSION < QT_VERSION_CHECK(6, 8, 0)
            // Qt hands plain windows no context menu events yet; the widgets expect one
            // with a right press, as a window of widgets makes it.
            if (event->type() == QEvent::MouseButtonPress && m_flow) {
                auto *mouse = static_cast<QMouseEvent *>(event);
                if (mouse->button() == Qt::RightButton) {
                    QContextMenuEvent menu(QContextMenuEvent::Mouse, mouse->position().toPoint(), mouse->globalPosition().toPoint(),
                                           mouse->modifiers());
                    QCoreApplication::sendEvent(m_flow, &menu);
                }
            }
#endif
            return true;
        }
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::ContextMenu:
        if (m_flow) {
            QCoreApplication::sendEvent(m_flow, event);
            return true;
        }
        break;
    default:
        break;
    }
    return QOpenGLWindow::event(event);
}

// As a press on a widget does: the first widget from the flow upwards that takes focus
// this way gets it, unless the focus already lies on the way.
void FlowGLWindow::giveFocus(Qt::FocusPolicy policy)
{
    for (QWidget *widget = m_flow; widget != nullptr; widget = widget->parentWidget()) {
        QWidget *proxy = widget;
        while (proxy->focusProxy() != nullptr)
            proxy = proxy->focusProxy();
        const bool takes = (widget->focusPolicy() & policy) == policy && (proxy->focusPolicy() & policy) == policy;
        if (widget->isEnabled() && takes) {
            widget->setFocus(Qt::MouseFocusReason);
            return;
        }
        if (widget->isWindow())
            return;
        const QWidget *direct = widget->focusProxy() != nullptr ? widget->focusProxy() : widget;
        if (direct->hasFocus())
            return;
    }
}
