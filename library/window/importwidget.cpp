/*
 * Builds the progress page and feeds its moving strip of covers. Each processed comic arrives in
 * newComic, which shows the path and, when its timing checks allow, appends the cover at the right
 * end of the scene and animates the view's hidden scroll bar by that cover's width.
 * m_coversStripWidth is both the x of the next cover and the width of the scene, so clear resets
 * it together with the scene. The look setters all go through applyLook, which restyle calls again
 * because the icons come from the theme.
 */
#include "importwidget.h"

#include "pageblock.h"
#include "theme.h"
#include "zimbrelactivityindicatorwidget.h"
#include "zimbrelutils.h"

#include <QCoreApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

// Members are initialised in header order, so the container exists before its three children and
// coversView before the animation takes its scroll bar. The theme is watched only at the end,
// because restyle dereferences nearly every widget made here.
ImportWidget::ImportWidget(QWidget *parent)
    : QWidget(parent)
    , iconLabel(new QLabel(this))
    , text(new QLabel(this))
    , textDescription(new QLabel(this))
    , activityIndicator(new ZimbrelActivityIndicatorWidget(this))
    , stopButton(new QPushButton(tr("stop"), this))
    , coversLabel(new QLabel(tr("Some of the comics being added..."), this))
    , coversViewContainer(new QWidget(this))
    , topDecorator(new QLabel(coversViewContainer))
    , bottomDecorator(new QLabel(coversViewContainer))
    , coversView(new QGraphicsView(coversViewContainer))
    , currentComicLabel(new QLabel(QStringLiteral("..."), this))
    , hideButton(new QToolButton(this))
    , m_scene(new QGraphicsScene(this))
    , m_scrollAnimation(new QPropertyAnimation(coversView->horizontalScrollBar(), "value", this))
{
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    textDescription->setWordWrap(true);
    textDescription->setMaximumWidth(330);
    stopButton->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);

    // The view is fixed at 300, the height newComic scales covers to, which leaves 16 pixels of
    // the 316 for the two decorators together.
    coversViewContainer->setMaximumHeight(316);
    coversViewContainer->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Maximum);
    auto *coversLayout = new QVBoxLayout(coversViewContainer);
    coversLayout->setContentsMargins(0, 0, 0, 0);
    coversLayout->setSpacing(0);
    topDecorator->setScaledContents(true);
    bottomDecorator->setScaledContents(true);
    coversLayout->addWidget(topDecorator);
    coversLayout->addWidget(coversView, 1);
    coversLayout->addWidget(bottomDecorator);

    coversView->setFixedHeight(300);
    coversView->setScene(m_scene);
    // Hiding the scroll bar does not disable it: m_scrollAnimation moves the strip by animating
    // the value of the horizontal bar.
    coversView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    coversView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    coversView->setAlignment(Qt::AlignLeft);
    coversView->setInteractive(false);

    // This button is in no layout; resizeEvent places it by hand in the bottom right corner.
    hideButton->setCheckable(true);
    hideButton->setFixedSize(25, 18);
    hideButton->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; }"
                                             "QToolButton:pressed { border: none; padding: 0px; }"
                                             "QToolButton:checked { border: none; padding: 0px; }"));

    QWidget *block = makePageBlock(this, iconLabel, text, textDescription);

    auto *stopRow = new QHBoxLayout;
    stopRow->addSpacing(250);
    stopRow->addWidget(stopButton);
    stopRow->addSpacing(250);

    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignHCenter);
    const QMargins margins = layout->contentsMargins();
    // The side margins go to zero so that the strip of covers can reach both edges of the page;
    // the vertical ones keep the style's values.
    layout->setContentsMargins(0, margins.top(), 0, margins.bottom());
    layout->addSpacing(50);
    layout->addWidget(block, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(activityIndicator, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addLayout(stopRow);
    layout->addSpacing(10);
    layout->addStretch();
    layout->addWidget(coversLabel, 0, Qt::AlignHCenter);
    layout->addWidget(coversViewContainer);
    layout->addWidget(currentComicLabel, 0, Qt::AlignHCenter);

    connect(stopButton, &QPushButton::clicked, this, &ImportWidget::stop);
    connect(hideButton, &QToolButton::toggled, this, &ImportWidget::showCovers);

    // newComic reads the elapsed time for its very first comic, and a QElapsedTimer has no
    // meaningful value before it is started.
    m_coverTimer.start();
    watchTheme(this);
    setImportLook();
}

// Called for every comic processed, so most of the work is behind early returns. With a view 1000
// wide and a strip of 400, a cover is taken once 500 ms have passed; with a strip of 1200 it must
// wait for 1100 ms. A skipped cover is dropped, not queued, while the path is updated whenever the
// page is visible.
void ImportWidget::newComic(const QString &path, const QString &coverPath)
{
    if (!isVisible())
        return;
    currentComicLabel->setText(path);

    const qint64 elapsed = m_coverTimer.elapsed();
    if (elapsed < 1100 && (m_coversStripWidth >= coversView->width() || elapsed < 500))
        return;
    if (m_scrollAnimation->state() == QAbstractAnimation::Running)
        return;

    m_coverTimer.restart();
    // A plain cover (a 1-bit palette file) would otherwise show as noise.
    const QImage image = smoothlyScalable(QImage(coverPath)).scaledToHeight(300, Qt::SmoothTransformation);
    auto *item = m_scene->addPixmap(QPixmap::fromImage(image));
    // Covers 200 and 190 wide land at x 0 and 210, and the strip width is then 410, including the
    // gap of 10 after each.
    item->setPos(m_coversStripWidth, 0);
    const int width = image.width();
    m_coversStripWidth += width + 10;

    const int scrolled = coversView->horizontalScrollBar()->value();
    const QList<QGraphicsItem *> items = m_scene->items();
    for (QGraphicsItem *old : items) {
        if (old->pos().x() + old->boundingRect().width() < scrolled) {
            m_scene->removeItem(old);
            delete old;
        }
    }
    // The rectangle is set by hand so that the origin stays at 0 after covers on the left are
    // deleted. It must grow before the animation starts, since the scroll bar clamps values to its
    // range: while the strip is narrower than the view, that range is empty and nothing moves.
    m_scene->setSceneRect(0, 0, m_coversStripWidth, 300);

    m_scrollAnimation->setStartValue(scrolled);
    m_scrollAnimation->setEndValue(scrolled + width + 10);
    // The time grows with the distance, 2.5 ms per pixel, so wide and narrow covers pass at the
    // same average speed: a cover 200 wide takes 525 ms.
    m_scrollAnimation->setDuration(int((width + 10) * 2.5));
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutQuad);
    m_scrollAnimation->start();
}

// Leaves the page ready for another run. The animation stops first, so that it does not go on
// scrolling the new scene. Pointers obtained from coversScene before this call are dangling
// afterwards.
void ImportWidget::clear()
{
    m_scrollAnimation->stop();
    m_coversStripWidth = 0;
    const QList<QGraphicsItem *> items = m_scene->items();
    for (QGraphicsItem *item : items) {
        if (!item->parentItem()) {
            m_scene->removeItem(item);
            delete item;
        }
    }
    m_scene->clear();
    QGraphicsScene *old = m_scene;
    m_scene = new QGraphicsScene(this);
    // The view moves to the new scene before the old one is deleted, so it has a live scene
    // throughout.
    coversView->setScene(m_scene);
    delete old;
    currentComicLabel->setText(QStringLiteral("..."));
}

void ImportWidget::setImportLook()
{
    applyLook(Look::Import);
}

void ImportWidget::setUpdateLook()
{
    applyLook(Look::Update);
}

void ImportWidget::setUpgradeLook()
{
    applyLook(Look::Upgrade);
}

void ImportWidget::setXMLScanLook()
{
    applyLook(Look::XmlScan);
}

void ImportWidget::setRepairLook()
{
    applyLook(Look::Repair);
}

// Remembers the look, so that restyle can apply it again with new icons, then sets the texts and
// decides what is visible. An upgrade offers neither the stop button nor the covers; the XML scan
// and the repair keep the button but show no covers.
void ImportWidget::applyLook(Look look)
{
    m_look = look;
    const ImportWidgetTheme &section = theme.importWidget;
    bool stopShown = true;
    bool coversShown = true;
    switch (look) {
    case Look::Import:
        iconLabel->setPixmap(section.importingIcon);
        text->setText(tr("Importing comics"));
        textDescription->setText(
            tr("<p>ZimbrelLibrary is now creating a new library.</p><p>Create a library could take several minutes. "
               "You can stop the process and update the library later for completing the task.</p>"));
        break;
    case Look::Update:
        iconLabel->setPixmap(section.updatingIcon);
        text->setText(tr("Updating the library"));
        textDescription->setText(
            tr("<p>The current library is being updated. For faster updates, please, update your libraries "
               "frequently.</p><p>You can stop the process and continue updating this library later.</p>"));
        break;
    case Look::Upgrade:
        iconLabel->setPixmap(section.updatingIcon);
        text->setText(tr("Upgrading the library"));
        textDescription->setText(tr("<p>The current library is being upgraded, please wait.</p>"));
        stopShown = false;
        coversShown = false;
        break;
    case Look::XmlScan:
        iconLabel->setPixmap(section.updatingIcon);
        text->setText(tr("Scanning the library"));
        textDescription->setText(
            tr("<p>Current library is being scanned for legacy XML metadata information.</p><p>This is only needed "
               "once, and only if the library was crated with ZimbrelLibrary 9.8.2 or earlier.</p>"));
        coversShown = false;
        break;
    case Look::Repair:
        iconLabel->setPixmap(section.updatingIcon);
        // The title is looked up in the context of LibraryWindowActions, so its translation is
        // found there and not among this widget's own strings.
        text->setText(QCoreApplication::translate("LibraryWindowActions", "Repair covers and comic info"));
        textDescription->setText(
            tr("<p>The current library is being checked for missing covers and incomplete comic information.</p>"
               "<p>This can take several minutes. You can stop the process and run it again later.</p>"));
        coversShown = false;
        break;
    }
    stopButton->setVisible(stopShown);
    // The toggle's own state decides whether the covers show when the look allows them.
    coversLabel->setVisible(coversShown && !hideButton->isChecked());
    coversViewContainer->setVisible(coversShown && !hideButton->isChecked());
    hideButton->setVisible(coversShown);
}

// The argument is the checked state of hideButton, so true hides. Only the strip and its caption
// go; the path of the current comic stays.
void ImportWidget::showCovers(bool hide)
{
    coversLabel->setHidden(hide);
    coversViewContainer->setHidden(hide);
}

// The inset is half the height of the path label. With a label 20 high and a page of 800 by 600,
// the 25 by 18 button goes to x 765, y 572.
void ImportWidget::resizeEvent(QResizeEvent *event)
{
    const int inset = currentComicLabel->height() / 2;
    hideButton->move(event->size().width() - inset - hideButton->width(),
                     event->size().height() - inset - hideButton->height());
    QWidget::resizeEvent(event);
}

void ImportWidget::restyle(const Theme &theme)
{
    const ImportWidgetTheme &section = theme.importWidget;
    // A copy of the current palette is changed, so the other roles survive; autoFillBackground,
    // set in the constructor, is what paints the Window colour.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, section.backgroundColor);
    setPalette(palette);
    coversView->setStyleSheet(QStringLiteral("QGraphicsView {background-color: %1; border:none;}")
                                  .arg(section.coversViewBackgroundColor.name()));
    text->setStyleSheet(section.titleLabelQSS);
    textDescription->setStyleSheet(QStringLiteral("QLabel {color:%1;}").arg(section.descriptionTextColor.name()));
    currentComicLabel->setStyleSheet(QStringLiteral("QLabel {color:%1;}").arg(section.currentComicTextColor.name()));
    coversLabel->setStyleSheet(QStringLiteral("QLabel {color:%1;}").arg(section.coversLabelColor.name()));
    topDecorator->setPixmap(section.topCoversDecoration);
    // The height is taken in device independent pixels: a pixmap 16 pixels high with a ratio of 2
    // gives 8. The width is left to the layout, and the scaled contents stretch to fill it.
    topDecorator->setFixedHeight(section.topCoversDecoration.deviceIndependentSize().toSize().height());
    bottomDecorator->setPixmap(section.bottomCoversDecoration);
    bottomDecorator->setFixedHeight(section.bottomCoversDecoration.deviceIndependentSize().toSize().height());
    hideButton->setIcon(section.coversToggleIcon);
    hideButton->setIconSize(hideButton->size());
    activityIndicator->setPixmaps(theme.noLibrariesWidget.noLibrariesLine, section.glowLine);
    applyLook(m_look);
}
