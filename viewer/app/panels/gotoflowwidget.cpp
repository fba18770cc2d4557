/*
 * Joins a 3D page flow and a tool bar into one panel and keeps both on the same page. A change of
 * the flow's centre reaches the bar through setPageNumber, and the bar's setCenter goes back to
 * the flow; page choices from either go to goToPage. The flow starts without a parent and is
 * adopted at the first showEvent that finds it can draw, so the parent of m_flow tells the other
 * methods whether it is in the window. updateConfig applies settings to the flow, the bar and the
 * panel's size.
 */
#include "gotoflowwidget.h"

#include "configuration.h"
#include "gotoflowtoolbar.h"
#include "zimbrelpageflow3d.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QSettings>
#include <QVBoxLayout>

namespace {
const QSize defaultImageSize(126, 200);
} // namespace

GoToFlowWidget::GoToFlowWidget(QWidget *parent)
    : QWidget(parent)
{
    m_layout = new QVBoxLayout;
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The bar is a child but not in the layout; resizeEvent places it by hand along the bottom
    // edge.
    m_toolBar = new GoToFlowToolBar(this);
    setLayout(m_layout);

    // The flow joins the window when it is first shown, so a reader who never asks for it
    // never has its GL window made.
    m_flow = new ZimbrelPageFlow3D(nullptr, presetModern);
    m_flow->setShowMarks(false);

    QSettings settings(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    // Absent keys are written to the file with their defaults, so later readers find them there.
    if (!settings.contains(QStringLiteral("GO_TO_FLOW_SIZE")))
        settings.setValue(QStringLiteral("GO_TO_FLOW_SIZE"), defaultImageSize);
    if (!settings.contains(QStringLiteral("QUICK_NAVI_MODE")))
        settings.setValue(QStringLiteral("QUICK_NAVI_MODE"), false);
    m_quickNavigation = settings.value(QStringLiteral("QUICK_NAVI_MODE"), false).toBool();
    readImageSize(settings);

    // These connections form a circle: a new centre sets the slider, whose change asks the flow
    // for that same centre. It ends at the slider, which emits nothing when its value does not
    // change.
    connect(m_flow, &ZimbrelFlow3D::centerIndexChanged, this, &GoToFlowWidget::setPageNumber);
    connect(m_flow, &ZimbrelFlow3D::selected, this, &GoToFlowWidget::goToPage);
    connect(m_toolBar, &GoToFlowToolBar::goToPage, this, &GoToFlowWidget::goToPage);
    connect(m_toolBar, &GoToFlowToolBar::setCenter, m_flow, &ZimbrelFlow3D::setCenterIndex);

    resizeToImageSize();
    setCursor(Qt::ArrowCursor);
    watchTheme(this);
}

// The delete is also needed because a flow that was never shown has no parent to do it.
GoToFlowWidget::~GoToFlowWidget()
{
    // The flow's loader thread must stop before anything it reports to goes away.
    delete m_flow;
    m_flow = nullptr;
}

void GoToFlowWidget::reset()
{
    m_flow->clear();
}

void GoToFlowWidget::centerSlide(int slide)
{
    if (m_flow->centerIndex() != slide)
        m_flow->showSlide(slide);
}

void GoToFlowWidget::setPageNumber(int page)
{
    m_toolBar->setPage(page);
}

// Only the three types tested here go through presetForFlowType; the others, Roulette and
// CustomFlow included, get presetModern. The custom distances and angles are applied in
// updateConfig alone.
void GoToFlowWidget::setFlowType(Zimbrel::FlowType flowType)
{
    const bool named = flowType == Zimbrel::Classic || flowType == Zimbrel::Stripe || flowType == Zimbrel::OverlappedStripe;
    m_flow->setPreset(named ? presetForFlowType(flowType) : presetModern);
}

// Both need the same count: the flow for its slides, the bar for its slider and its range check.
void GoToFlowWidget::setNumSlides(unsigned int slides)
{
    m_flow->setPageCount(int(slides));
    m_toolBar->setTop(int(slides));
}

void GoToFlowWidget::setImageReady(int index, const QByteArray &image)
{
    m_flow->setRawImage(index, image);
}

// Only quick navigation stretches the panel over the parent's width; otherwise the width set by
// resizeToImageSize stays.
void GoToFlowWidget::updateSize()
{
    if (m_quickNavigation && parentWidget() != nullptr)
        resize(parentWidget()->width(), height());
}

void GoToFlowWidget::updateConfig(QSettings *settings)
{
    if (settings == nullptr)
        return;
    m_quickNavigation = settings->value(QStringLiteral("QUICK_NAVI_MODE"), false).toBool();
    m_toolBar->applyOptions(m_quickNavigation, settings->value(QStringLiteral("DOUBLE_MANGA_PAGE"), false).toBool());

    bool known = false;
    int performance = settings->value(QStringLiteral("PERFORMANCE")).toInt(&known);
    // A missing or non-numeric value fails the conversion and, like one outside 0 to 3, becomes 1,
    // so the cast to Performance below gets a number from that range.
    if (!known || performance < 0 || performance > 3)
        performance = 1;

    // The order matters: resizeToImageSize sets the width from the image size, and in quick
    // navigation updateSize then replaces it with the parent's.
    readImageSize(*settings);
    resizeToImageSize();
    updateSize();

    m_flow->setPerformance(Performance(performance));

    const int flowType = settings->value(QStringLiteral("FLOW_TYPE_GL")).toInt();
    switch (flowType) {
    case Zimbrel::Classic:
    case Zimbrel::Stripe:
    case Zimbrel::OverlappedStripe:
    case Zimbrel::Modern:
    case Zimbrel::Roulette:
        m_flow->setPreset(presetForFlowType(flowType));
        break;
    case Zimbrel::CustomFlow: {
        // A key that is absent reads as 0, not as some preset's value.
        const auto custom = [settings](const char *key) { return settings->value(QLatin1String(key)).toInt(); };
        m_flow->setCF_RX(custom("X_ROTATION"));
        m_flow->setCF_Y(custom("Y_POSITION"));
        m_flow->setX_Distance(custom("COVER_DISTANCE"));
        m_flow->setCenter_Distance(custom("CENTRAL_DISTANCE"));
        m_flow->setCF_Z(custom("ZOOM_LEVEL"));
        m_flow->setY_Distance(custom("Y_COVER_OFFSET"));
        m_flow->setZ_Distance(custom("Z_COVER_OFFSET"));
        m_flow->setRotation(custom("COVER_ROTATION"));
        m_flow->setFadeOutDist(custom("FADE_OUT_DIST"));
        m_flow->setLightStrenght(custom("LIGHT_STRENGTH"));
        m_flow->setMaxAngle(custom("MAX_ANGLE"));
        break;
    }
    // An unknown type leaves the flow's current look as it is.
    default:
        break;
    }
    // Comes after the switch, so that it wins over the FADE_OUT_DIST of a custom flow.
    if (m_quickNavigation)
        m_flow->setFadeOutDist(20);
}

void GoToFlowWidget::setFlowRightToLeft(bool b)
{
    m_flow->setFlowRightToLeft(b);
}

// Keys that reach the end are accepted, used or not, and so do not travel up to the parent; S is
// therefore sent there by hand.
void GoToFlowWidget::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter emits goToPage and also centres the flow on the number in the edit, while Space
        // only centres.
        m_toolBar->goTo();
        m_toolBar->centerSlide();
        break;
    case Qt::Key_Space:
        m_toolBar->centerSlide();
        break;
    case Qt::Key_S:
        if (parentWidget() != nullptr)
            QApplication::sendEvent(parentWidget(), event);
        break;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
        // Returns without the accept below, so the event keeps the state it has after the flow
        // handled it.
        QApplication::sendEvent(m_flow, event);
        return;
    default:
        break;
    }
    event->accept();
}

void GoToFlowWidget::showEvent(QShowEvent *event)
{
    // Where the platform has no OpenGL (an offscreen or remote display), a GL widget in a
    // window brings the window down at its first paint; the flow then stays out of the
    // window and the tool bar alone moves between pages.
    if (m_flow->parentWidget() != this && ZimbrelFlow3D::canDraw()) {
        // addWidget makes this widget the flow's parent, so the condition above fails from then on
        // and the block runs only once.
        m_layout->addWidget(m_flow);
        m_flow->show();
        // The bar sits under the flow, whose GL window would cover anything over it;
        // resizeEvent keeps both in place.
        m_layout->setContentsMargins(0, 0, 0, m_toolBar->height());
        m_toolBar->raise();
    }
    QWidget::showEvent(event);
}

void GoToFlowWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_toolBar->move(0, height() - m_toolBar->height());
    m_toolBar->setFixedWidth(width());
    if (m_flow->parentWidget() == this)
        m_layout->setContentsMargins(0, 0, 0, m_toolBar->height());
}

void GoToFlowWidget::paintEvent(QPaintEvent *)
{
    // The bar's colour is see-through: under it lies the flow's background, as if the flow
    // went on beneath it.
    if (m_flow->parentWidget() != this)
        return;
    QPainter painter(this);
    painter.fillRect(m_toolBar->geometry(), theme.goToFlowWidget.flowBackgroundColor);
}

void GoToFlowWidget::restyle(const Theme &theme)
{
    // Repaints the strip behind the bar, which paintEvent fills with the same background colour
    // the flow gets here.
    update();
    m_flow->setBackgroundColor(theme.goToFlowWidget.flowBackgroundColor);
    m_flow->setTextColor(theme.goToFlowWidget.flowTextColor);
}

void GoToFlowWidget::readImageSize(const QSettings &settings)
{
    m_imageSize = settings.value(QStringLiteral("GO_TO_FLOW_SIZE"), defaultImageSize).toSize();
    // A stored value that cannot be read as a size gives QSize's default of -1 by -1, which is
    // invalid; a size of 0 by 0 would pass.
    if (!m_imageSize.isValid())
        m_imageSize = defaultImageSize;
}

// Five images wide, and 1.7 images high plus the bar: 126 by 200 with a bar of 50 gives 630 by
// 390.
void GoToFlowWidget::resizeToImageSize()
{
    resize(5 * m_imageSize.width(), int(m_toolBar->height() + 1.7 * m_imageSize.height()));
}
