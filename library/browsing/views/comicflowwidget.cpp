/*
 * Forwards calls to a 3D cover flow and repeats the flow's centre and selection signals as its
 * own. The flow is created with the widget and lives as long as it does, so the methods use it
 * without a null check, whether or not it sits in the layout. Settings reach it through
 * updateConfig() and theme colours and ribbons through restyle(). A dropped image changes nothing
 * here: it goes out as a signal with the centre index.
 */
#include "comicflowwidget.h"

#include "zimbrelcomicflow3d.h"
#include "zimbrelutils.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QSettings>
#include <QVBoxLayout>

namespace {
// Gives an empty path for null data or data without urls, so both drag handlers need only one
// test.
QString droppedImage(const QMimeData *mime)
{
    return mime && mime->hasUrls() ? droppedImagePath(mime->urls()) : QString();
}
}

ComicFlowWidget::ComicFlowWidget(QWidget *parent)
    : QWidget(parent)
    , m_flow(new ZimbrelComicFlow3D(ZimbrelFlow3D::canDraw() ? this : nullptr, presetModern))
{
    connect(m_flow, &ZimbrelFlow3D::centerIndexChanged, this, &ComicFlowWidget::centerIndexChanged);
    connect(m_flow, &ZimbrelFlow3D::selected, this, &ComicFlowWidget::selected);

    // Where GL widgets are not drawn, the flow stays out of the window (keeping the table's
    // calls harmless) and this widget shows only its background.
    auto *layout = new QVBoxLayout(this);
    // Adding the flow to the layout would make it a child of this widget, and the destructor reads
    // the parent to decide who deletes it.
    if (m_flow->parent() == this)
        layout->addWidget(m_flow);
    // Without margins a flow in the layout covers the whole widget, so the mouse positions handed
    // on below mean the same place in both.
    layout->setContentsMargins(0, 0, 0, 0);
    setAutoFillBackground(true);
    setAcceptDrops(true);
    watchTheme(this);
}

ComicFlowWidget::~ComicFlowWidget()
{
    // A flow outside the window is ours to delete; its loader thread stops with it.
    if (m_flow->parent() != this)
        delete m_flow;
}

QSize ComicFlowWidget::minimumSizeHint() const
{
    return m_flow->minimumSizeHint();
}

QSize ComicFlowWidget::sizeHint() const
{
    return m_flow->sizeHint();
}

void ComicFlowWidget::setBackgroundColor(const QColor &color)
{
    m_flow->setBackgroundColor(color);
}

void ComicFlowWidget::setTextColor(const QColor &color)
{
    m_flow->setTextColor(color);
}

void ComicFlowWidget::setShowMarks(bool show)
{
    m_flow->startAnimationTimer();
    m_flow->setShowMarks(show);
}

void ComicFlowWidget::setMarks(const QList<Zimbrel::ZimbrelComicReadStatus> &marks)
{
    m_flow->setMarks(marks);
}

// Ignored: the ribbon images come from the theme, in restyle().
void ComicFlowWidget::setMarkImage(QImage &)
{
}

void ComicFlowWidget::markSlide(int index, Zimbrel::ZimbrelComicReadStatus status)
{
    m_flow->markSlide(index, status);
}

void ComicFlowWidget::unmarkSlide(int index)
{
    m_flow->unmarkSlide(index);
}

void ComicFlowWidget::setSlideSize(QSize)
{
}

void ComicFlowWidget::clear()
{
    m_flow->clear();
}

void ComicFlowWidget::setImagePaths(const QStringList &paths)
{
    m_flow->setImagePaths(paths);
}

void ComicFlowWidget::setCenterIndex(int index)
{
    m_flow->showSlide(index);
}

void ComicFlowWidget::showSlide(int index)
{
    m_flow->showSlide(index);
}

void ComicFlowWidget::setCenterIndexWithoutAnimation(int index)
{
    m_flow->setCenterIndexWithoutAnimation(index);
}

int ComicFlowWidget::centerIndex() const
{
    return m_flow->centerIndex();
}

// Nothing to do: setMarks(), markSlide() and unmarkSlide() pass their changes to the flow at once.
void ComicFlowWidget::updateMarks()
{
}

void ComicFlowWidget::setFlowType(Zimbrel::FlowType type)
{
    switch (type) {
    case Zimbrel::Classic:
        m_flow->startAnimationTimer();
        m_flow->setPreset(presetClassic);
        break;
    case Zimbrel::Stripe: m_flow->setPreset(presetStripe); break;
    case Zimbrel::OverlappedStripe: m_flow->setPreset(presetOverlappedStripe); break;
    // Types not named above share the preset the constructor starts with.
    default: m_flow->setPreset(presetModern); break;
    }
}

void ComicFlowWidget::render()
{
    m_flow->render();
}

void ComicFlowWidget::updateConfig(QSettings *settings)
{
    // A missing key reads as 0 and so gives low; 1 or an unlisted number such as 7 gives medium.
    const int performance = settings->value(QStringLiteral("PERFORMANCE"), 0).toInt();
    switch (performance) {
    case 0: m_flow->setPerformance(low); break;
    case 2: m_flow->setPerformance(high); break;
    case 3: m_flow->setPerformance(ultraHigh); break;
    default: m_flow->setPerformance(medium); break;
    }

    const int flowType = settings->value(QStringLiteral("FLOW_TYPE_GL"), 0).toInt();
    // A type within the range takes a ready preset and returns, so the custom values below apply
    // only to a number outside it.
    if (flowType >= Zimbrel::Classic && flowType <= Zimbrel::Roulette) {
        m_flow->setPreset(presetForFlowType(flowType));
        return;
    }
    // No default is given, so a key missing from the settings passes 0 to its setter.
    auto custom = [settings](const char *key) { return settings->value(QLatin1String(key)).toInt(); };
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
}

void ComicFlowWidget::add(const QString &path, int index)
{
    m_flow->add(path, index);
}

void ComicFlowWidget::remove(int cover)
{
    m_flow->remove(cover);
}

void ComicFlowWidget::resortCovers(const QList<int> &newOrder)
{
    m_flow->resortCovers(newOrder);
}

void ComicFlowWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme.comicFlow.backgroundColor);
}

void ComicFlowWidget::keyPressEvent(QKeyEvent *event)
{
    m_flow->keyPressEvent(event);
}

void ComicFlowWidget::mousePressEvent(QMouseEvent *event)
{
    m_flow->mousePressEvent(event);
}

void ComicFlowWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    m_flow->mouseDoubleClickEvent(event);
}

void ComicFlowWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedImage(event->mimeData()).isEmpty()) {
        event->setDropAction(Qt::CopyAction);
        // Plain accept() keeps the copy action just set; acceptProposedAction() would put the
        // source's proposal back.
        event->accept();
    }
}

void ComicFlowWidget::dropEvent(QDropEvent *event)
{
    const QString path = droppedImage(event->mimeData());
    const int centre = m_flow->centerIndex();
    // An empty flow has no comic to take the cover: with 0 slides every centre fails. With 5
    // slides, 4 passes and 5 does not.
    if (path.isEmpty() || centre < 0 || centre >= m_flow->slideCount())
        return;
    emit customCoverDropped(path, centre);
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ComicFlowWidget::restyle(const Theme &theme)
{
    // Replaces colours given earlier through setBackgroundColor() or setTextColor().
    m_flow->setBackgroundColor(theme.comicFlow.backgroundColor);
    m_flow->setTextColor(theme.comicFlow.textColor);
    m_flow->setRibbonImages(theme.comicFlow.readRibbon.toImage(), theme.comicFlow.readingRibbon.toImage());
}
