/*
 * Shows the open comic in a scroll area, either as single or double pages from Render or as a
 * continuous strip fed by its own provider and layout model. Both pipelines are told of rotation
 * and filter levels, whichever is on show, so that changing mode keeps the picture the same.
 * Opening first saves the outgoing comic's state, then sets page target and levels, and only then
 * starts Render, whose signals bring pages, counts and errors back. The page label, the strip and
 * the message label take turns as the area's widget, and the reading position comes from whichever
 * mode is active.
 */
#include "viewer.h"

#include "viewersettings_p.h"

#include "bookmarksdialog.h"
#include "comic/bookmarks.h"
#include "comic/comic.h"
#include "comicdb.h"
#include "configuration.h"
#include "continuouspageprovider.h"
#include "continuouspagewidget.h"
#include "continuousviewmodel.h"
#include "gotodialog.h"
#include "gotoflowwidget.h"
#include "lanczosresampler.h"
#include "magnifyingglass.h"
#include "mousehandler.h"
#include "notificationslabelwidget.h"
#include "pagefitting.h"
#include "pagelabelwidget.h"
#include "readingprogress.h"
#include "render.h"
#include "zimbreltranslator.h"

#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QGestureEvent>
#include <QNativeGestureEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPinchGesture>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>


using namespace ViewerSettings;

// The order matters: Render must exist before the stored modes are applied, since those call into
// it, and the signals are connected after that, so what Render emits while the modes are restored
// does not reach the slots in createConnections.
Viewer::Viewer(QWidget *parent)
    : QScrollArea(parent)
{
    // The box is modal: exec runs its own event loop and the caller goes on only when the reader
    // has closed it.
    tell = [this](QMessageBox::Icon icon, const QString &title, const QString &text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, this);
        box.exec();
    };
    m_mouseHandler = new MouseHandler(this);
    grabGesture(Qt::PinchGesture);

    m_zoomIndicator = new QLabel(this);
    m_zoomIndicator->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 153); border-radius: 3px;"));
    m_zoomIndicator->setFixedSize(100, 60);
    m_zoomIndicator->setTextFormat(Qt::RichText);
    m_zoomIndicator->setAlignment(Qt::AlignCenter);
    // Clicks and moves over the indicator go to what lies beneath it, so it does not interrupt a
    // drag or a zoom.
    m_zoomIndicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_zoomIndicator->hide();
    m_zoomIndicatorTimer = new QTimer(this);
    m_zoomIndicatorTimer->setSingleShot(true);
    connect(m_zoomIndicatorTimer, &QTimer::timeout, m_zoomIndicator, &QWidget::hide);

    // Single shot, so restarting it during a zoom puts finishLiveZoom off until 250 ms have passed
    // without another restart.
    m_liveZoomTimer = new QTimer(this);
    m_liveZoomTimer->setSingleShot(true);
    m_liveZoomTimer->setInterval(250);
    connect(m_liveZoomTimer, &QTimer::timeout, this, &Viewer::finishLiveZoom);

    m_translator = new ZimbrelTranslator(this);
    m_translator->hide();
    m_translatorAnimation = new QPropertyAnimation(m_translator, "pos", this);
    m_translatorAnimation->setDuration(150);
    // Parked one full width to the left of the view, out of sight, from where the position
    // animation can slide it in.
    m_translator->move(-m_translator->width(), 10);

    m_content = new QLabel(this);
    m_content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // At a pixel ratio of 1 or less the label stretches its pixmap to its own size. Above 1 it
    // draws the pixmap at the size its own ratio gives, which keeps the extra device pixels.
    m_content->setScaledContents(devicePixelRatioF() <= 1.0);
    m_content->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_content->setMouseTracking(true);
    m_content->hide();
    m_messageLabel = new QLabel(this);
    m_messageLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_messageLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    m_messageLabel->setFont(QFont(QStringLiteral("courier new"), 12));
    m_messageLabel->setMouseTracking(true);
    m_messageLabel->setText(tr("Press 'O' to open comic."));
    setWidget(m_messageLabel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameStyle(0);
    setAlignment(Qt::AlignCenter);

    m_continuousWidget = new ContinuousPageWidget(this);
    m_continuousWidget->hide();
    m_continuousProvider = new ContinuousPageProvider(this);
    m_continuousModel = new ContinuousViewModel(this);
    m_continuousWidget->setViewModel(m_continuousModel);
    m_continuousWidget->setProvider(m_continuousProvider);
    m_continuousWidget->installEventFilter(this);
    // The strip's pages are fitted to the view, not to the strip, which grows wider than the view
    // when zoomed in; the view's own resizes (scroll bars coming and going) reach the model here.
    m_continuousWidget->setFollowsOwnWidth(false);
    viewport()->installEventFilter(this);

    // A stored value that cannot be read as a size gives an invalid QSize, and the 350 by 175
    // default is used again in the constructor call below.
    const QSize glassSize = setting("MAG_GLASS_SIZE", QSize(350, 175)).toSize();
    m_magnifyingGlass = new MagnifyingGlass(setting("MAG_GLASS_ZOOM", 0.5).toFloat(),
                                            setting("MAG_GLASS_CIRCULAR", false).toBool(),
                                            setting("MAG_GLASS_RING", true).toBool(), this,
                                            glassSize.isValid() ? glassSize : QSize(350, 175));
    m_magnifyingGlassEdgeEase = setting("MAG_GLASS_EDGE_EASE", true).toBool();
    // Connected only after the glass has been built from the stored values, so just later changes
    // are written back.
    connect(m_magnifyingGlass, &MagnifyingGlass::sizeChanged, this,
            [](QSize size) { writeSetting("MAG_GLASS_SIZE", size); });
    connect(m_magnifyingGlass, &MagnifyingGlass::zoomChanged, this,
            [](float zoom) { writeSetting("MAG_GLASS_ZOOM", double(zoom)); });
    m_magnifyingGlass->hide();

    setMouseTracking(true);
    showCursor();

    m_goToDialog = new GoToDialog(this);
    m_goToFlow = new GoToFlowWidget(this);
    m_goToFlow->setFocusPolicy(Qt::StrongFocus);
    m_goToFlow->hide();
    m_goToFlowAnimation = new QPropertyAnimation(m_goToFlow, "pos", this);
    m_goToFlowAnimation->setDuration(150);
    m_bookmarksDialog = new BookmarksDialog(parentWidget());

    // Created without a parent, so the destructor has to delete it. The strip and its provider
    // both keep a pointer to this same object.
    m_render = new Render;
    m_continuousWidget->setRender(m_render);
    m_continuousProvider->setRender(m_render);

    m_hideCursorTimer = new QTimer;
    m_hideCursorTimer->setSingleShot(true);

    // This call flips the mode instead of setting it, so it is made only for a stored true. Render
    // starts in single page mode and is flipped along with the view.
    if (setting("DOUBLE_PAGE", false).toBool())
        doublePageSwitch();
    if (setting("DOUBLE_MANGA_PAGE", false).toBool())
        setMangaWithoutStoringSetting(true);
    if (setting("CONTINUOUS_SCROLL", false).toBool())
        setContinuousScrollMode(true, false);

    createConnections();
    m_hideCursorTimer->start(2500);
    setMouseTracking(true);
    // Moves without a button reach the view's handlers through the viewport.
    viewport()->setMouseTracking(true);

    m_verticalScrollAnimation = new QPropertyAnimation(verticalScrollBar(), "sliderPosition");
    m_horizontalScrollAnimation = new QPropertyAnimation(horizontalScrollBar(), "sliderPosition");
    // Every animated scroll step is announced as a background change, which makes the magnifying
    // glass take its picture again while the page moves under it.
    connect(m_verticalScrollAnimation, &QVariantAnimation::valueChanged, this, &Viewer::backgroundChanges);
    connect(m_horizontalScrollAnimation, &QVariantAnimation::valueChanged, this, &Viewer::backgroundChanges);
    m_scrollAnimationGroup = new QParallelAnimationGroup;
    m_scrollAnimationGroup->addAnimation(m_verticalScrollAnimation);
    m_scrollAnimationGroup->addAnimation(m_horizontalScrollAnimation);

    m_notifications = new NotificationsLabelWidget(this);
    m_notifications->hide();
    m_pageLabel = new PageLabelWidget(this);
    setAcceptDrops(true);
    watchTheme(this);
}

Viewer::~Viewer()
{
    // The scroll area deletes its current widget; the other two are ours.
    QWidget *current = widget();
    // takeWidget leaves a widget without a parent, so one that has been swapped out would not be
    // deleted by the scroll area. Deleting one that is still a child is fine too, because it
    // removes itself from its parent.
    for (QWidget *w : {static_cast<QWidget *>(m_content), static_cast<QWidget *>(m_messageLabel),
                       static_cast<QWidget *>(m_continuousWidget)})
        if (w != current)
            delete w;
    delete m_render;
    delete m_hideCursorTimer;
    delete m_scrollAnimationGroup; // owns both scroll animations
    delete m_magnifyingGlass;
    delete m_bookmarksDialog;
    delete m_currentPage;
    delete m_mouseHandler;
}

// Slots on the same signal run in the order they are connected here, so moving a line can change
// behaviour.
void Viewer::createConnections()
{
    connect(this, &Viewer::backgroundChanges, m_magnifyingGlass, qOverload<>(&MagnifyingGlass::updateImage));
    connect(this, &Viewer::magnifyingGlassSizeUp, m_magnifyingGlass, &MagnifyingGlass::sizeUp);
    connect(this, &Viewer::magnifyingGlassSizeDown, m_magnifyingGlass, &MagnifyingGlass::sizeDown);
    connect(this, &Viewer::magnifyingGlassZoomIn, m_magnifyingGlass, &MagnifyingGlass::zoomIn);
    connect(this, &Viewer::magnifyingGlassZoomOut, m_magnifyingGlass, &MagnifyingGlass::zoomOut);
    connect(this, &Viewer::resetMagnifyingGlass, m_magnifyingGlass, &MagnifyingGlass::reset);

    connect(m_goToDialog, &GoToDialog::goToPage, this, &Viewer::goTo);
    connect(m_goToFlow, &GoToFlowWidget::goToPage, this, &Viewer::goTo);
    auto *informationTimer = new QTimer(this);
    connect(informationTimer, &QTimer::timeout, this, &Viewer::updateInformation);
    informationTimer->start(1000);
    connect(m_hideCursorTimer, &QTimer::timeout, this, &Viewer::hideCursor);
    connect(m_bookmarksDialog, &BookmarksDialog::goToPage, this, &Viewer::goTo);

    // resetContent is connected before the message, so the view is already back at its opening
    // prompt when the error is shown. The overload that carries a text has no reset attached and
    // only shows its message.
    connect(m_render, qOverload<>(&Render::errorOpening), this, &Viewer::resetContent);
    connect(m_render, qOverload<>(&Render::errorOpening), this, qOverload<>(&Viewer::showMessageErrorOpening));
    connect(m_render, qOverload<const QString &>(&Render::errorOpening), this,
            qOverload<const QString &>(&Viewer::showMessageErrorOpening));
    connect(m_render, &Render::crcError, this, &Viewer::processCRCError);
    connect(m_render, qOverload<unsigned int>(&Render::numPages), m_goToFlow, &GoToFlowWidget::setNumSlides);
    connect(m_render, qOverload<unsigned int>(&Render::numPages), m_goToDialog, &GoToDialog::setNumPages);
    connect(m_render, qOverload<unsigned int>(&Render::numPages), this, &Viewer::comicLoaded);
    connect(m_render, qOverload<unsigned int>(&Render::numPages), this, &Viewer::onContinuousPageCount);
    connect(m_render, qOverload<int, const QByteArray &>(&Render::imageLoaded), m_goToFlow,
            &GoToFlowWidget::setImageReady);
    connect(m_render, &Render::currentPageReady, this, &Viewer::updatePage);
    connect(m_continuousProvider, &ContinuousPageProvider::pageReady, m_continuousWidget,
            &ContinuousPageWidget::onPageAvailable);
    connect(m_continuousProvider, &ContinuousPageProvider::pageReady, this, &Viewer::onContinuousPageDecoded);
    // A failed page goes to the same slot of the strip as a finished one, since in both cases the
    // strip has to look at that page again. The view's own decoded slot is left out, as there is
    // no picture to work with.
    connect(m_continuousProvider, &ContinuousPageProvider::pageFailed, m_continuousWidget,
            &ContinuousPageWidget::onPageAvailable);
    connect(m_continuousModel, &ContinuousViewModel::stateChanged, this, &Viewer::onContinuousLayoutChanged);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &Viewer::onContinuousScrollValueChanged);
    connect(m_render, &Render::processingPage, this, &Viewer::setLoadingMessage);
    connect(m_render, &Render::currentPageIsBookmark, this, &Viewer::pageIsBookmark);
    connect(m_render, &Render::pageChanged, this, &Viewer::updateInformation);
    connect(m_render, &Render::pageChanged, this, &Viewer::onRenderPageChanged);
    connect(m_render, &Render::isLast, this, &Viewer::showIsLastMessage);
    connect(m_render, &Render::isCover, this, &Viewer::showIsCoverMessage);
    connect(m_render, &Render::bookmarksUpdated, this, &Viewer::setBookmarks);
}

// ---- Helpers -----------------------------------------------------------------

bool Viewer::hasOpenComic() const { return m_render->hasLoadedComic(); }

int Viewer::pageCount() const { return int(m_render->numPages()); }

// Without a comic this gives 0, which is also the index of the first page, so a caller that must
// tell the two apart has to check for an open comic first.
int Viewer::comicIndex() const { return m_render->comic() ? m_render->comic()->getIndex() : 0; }

QColor Viewer::backgroundColor() const
{
    return Zimbrel::Configuration::instance().getBackgroundColor(theme.viewer.defaultBackgroundColor);
}

void Viewer::setBackground(const QColor &color)
{
    QPalette p = palette();
    p.setColor(backgroundRole(), color);
    setPalette(p);
    setAutoFillBackground(true);
}

// The cache is emptied before the update, otherwise the repaint would draw the pictures scaled
// under the former settings.
void Viewer::repaintContinuous()
{
    m_continuousWidget->invalidateScaledImageCache();
    m_continuousWidget->update();
}

void Viewer::applyContinuousZoom()
{
    m_continuousModel->setZoomPercent(m_zoom);
    repaintContinuous();
}

// The levels are kept here as well as passed on, because updateComic later records the ones the
// pages were drawn with. A value of -1 is passed for a plain file and stands for the stored
// setting.
void Viewer::setProviderLevels(int brightness, int contrast, int gamma)
{
    m_appliedBrightness = brightness;
    m_appliedContrast = contrast;
    m_appliedGamma = gamma;
    m_continuousProvider->setFilterLevels(brightness, contrast, gamma);
}

// ---- Opening -----------------------------------------------------------------

void Viewer::prepareForOpening()
{
    // This has to run while Render still holds the outgoing comic. The strip's page is handed over
    // before saving, so that what is saved matches the page last read there.
    if (m_render->comic()) {
        syncRenderToContinuousPage();
        m_render->comic()->saveBookmarks();
    }
    m_goToFlow->reset();
    // The provider is emptied before the repaint, so the strip cannot fetch pictures of the old
    // comic again.
    m_continuousProvider->reset();
    repaintContinuous();
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    // informationSwitch toggles, hence the test that the information is hidden. The zero timer
    // delays it until control is back in the event loop, after the opening call has finished.
    if (setting("SHOW_INFO", false).toBool() && !m_informationShown)
        QTimer::singleShot(0, this, &Viewer::informationSwitch);
    m_informationText = QStringLiteral("...");
    m_pageLabel->setText(m_informationText);
}

void Viewer::open(const QString &pathFile, int atPage)
{
    // Preparation comes first because createComic replaces the comic whose bookmarks it saves. The
    // page target is set before loading, so the first pages are already decoded for the present
    // view.
    prepareForOpening();
    pushPageTarget();
    setProviderLevels(-1, -1, -1);
    m_render->createComic(pathFile);
    if (m_render->comic()) {
        // A library comic opened before leaves its own levels in the pipeline;
        // a plain file is drawn with the stored settings.
        m_render->updateFilters(-1, -1, -1);
        // Loading and starting are separate steps here, and both are skipped when createComic left
        // no comic behind.
        m_render->loadComic(pathFile, atPage);
        m_render->startLoad();
    }
}

void Viewer::open(const QString &pathFile) { open(pathFile, -1); }

void Viewer::open(const QString &pathFile, const ComicDB &comic)
{
    prepareForOpening();
    pushPageTarget();
    // A level of -1 means that the comic has none of its own, and the neutral value takes its
    // place. Brightness -1, contrast -1 and gamma 120 reach the provider as 0, 100 and 120.
    setProviderLevels(comic.info.brightness == -1 ? 0 : comic.info.brightness,
                      comic.info.contrast == -1 ? 100 : comic.info.contrast,
                      comic.info.gamma == -1 ? 100 : comic.info.gamma);
    m_render->load(pathFile, comic);
}

// ---- Messages in the view ----------------------------------------------------

void Viewer::setActiveWidget(QWidget *w)
{
    // Leaving early keeps the scroll position and a running live zoom untouched when the widget is
    // already in place.
    if (widget() == w)
        return;
    endLiveZoom();
    // Swapping widgets changes the bar's range and value. Unblocked, those changes would reach the
    // strip's scroll handler as if the reader had scrolled. The former blocking state is put back
    // at the end, so a caller that had already blocked the bar stays blocked.
    const bool blocked = verticalScrollBar()->blockSignals(true);
    // setWidget deletes the widget it replaces. Taking the old one out first keeps it alive for
    // the next switch.
    takeWidget();
    const bool continuous = w == m_continuousWidget;
    // The strip is resized along with the view, while the page and message labels keep the size
    // they are given.
    setWidgetResizable(continuous);
    setVerticalScrollBarPolicy(continuous ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // A strip zoomed wider than the view pans sideways.
    setHorizontalScrollBarPolicy(continuous ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setWidget(w);
    // A widget added to a scroll area that is already visible stays hidden until it is shown
    // explicitly.
    w->show();
    verticalScrollBar()->blockSignals(blocked);
}

void Viewer::resetContent()
{
    configureContent(tr("Press 'O' to open comic."));
    m_goToFlow->reset();
    // Page numbers of the comic that went are no longer offered.
    m_goToFlow->setNumSlides(0);
    m_goToDialog->setNumPages(0);
    m_continuousModel->reset();
    m_continuousProvider->reset();
    // Lifts any height limits left from the last comic, so that the empty strip does not keep its
    // old scrolling length.
    m_continuousWidget->setMinimumHeight(0);
    m_continuousWidget->setMaximumHeight(QWIDGETSIZE_MAX);
    m_continuousWidget->invalidateScaledImageCache();
    m_continuousWidget->updateGeometry();
    m_continuousWidget->update();
    m_continuousPage = -1;
    // Emitted last, so that listeners find the view already cleared.
    emit reset();
}

// Called before a message takes the page's place. The restore flag is set only if the glass was
// on, so one the reader had switched off is not brought back.
void Viewer::leavePage()
{
    // The loupe comes back once the next page is on screen.
    if (m_magnifyingGlassShown) {
        hideMagnifyingGlass();
        m_restoreMagnifyingGlass = true;
    }
    emit pageAvailable(false);
}

void Viewer::setLoadingMessage()
{
    // The strip shows its own placeholders; the paged pipeline catching up does not take
    // the page away from the reader.
    if (m_continuousScroll)
        return;
    leavePage();
    configureContent(tr("Loading...please wait!"));
}

void Viewer::setPageUnavailableMessage()
{
    leavePage();
    configureContent(tr("Page not available!"));
}

// If a message is already on show only its text changes, because setActiveWidget then returns at
// once. Focus goes to the view so that key presses, such as the one the opening prompt names,
// arrive here.
void Viewer::configureContent(const QString &msg)
{
    m_messageLabel->setText(msg);
    setActiveWidget(m_messageLabel);
    setFocus(Qt::OtherFocusReason);
}

// ---- Modes -------------------------------------------------------------------

void Viewer::doublePageSwitch()
{
    // The view and Render each hold their own flag and each flips it, so they agree only as long
    // as a change is made on both together.
    m_doublePage = !m_doublePage;
    m_render->doublePageSwitch();
    writeSetting("DOUBLE_PAGE", m_doublePage);
}

// Setting the current value again does nothing. The setting is written before the flow reads its
// configuration, or the flow would pick up the old direction. The flow's direction is then set
// from the argument, which also covers the case where nothing is stored.
void Viewer::setMangaMode(bool manga, bool storeSetting)
{
    if (manga == m_doubleMangaPage)
        return;
    m_doubleMangaPage = manga;
    if (storeSetting) {
        writeSetting("DOUBLE_MANGA_PAGE", manga);
        m_goToFlow->updateConfig(settings());
    }
    m_render->setManga(manga);
    m_goToFlow->setFlowRightToLeft(manga);
}

void Viewer::doubleMangaPageSwitch() { setMangaMode(!m_doubleMangaPage, true); }

void Viewer::setMangaWithoutStoringSetting(bool manga) { setMangaMode(manga, false); }

bool Viewer::getIsMangaMode() const { return m_doubleMangaPage; }

// Moves by one page instead of two, which changes how pages are paired: from 4 and 5, the next
// page gives 5 and 6, so page 5 slides from the right half to the left. In manga order the lower
// page is on the right, so the same slide needs the previous page.
void Viewer::offsetDoublePageToTheLeft()
{
    if (!m_doublePage)
        return;
    if (m_doubleMangaPage)
        m_render->previousPage();
    else
        m_render->nextPage();
    updateInformation();
}

void Viewer::offsetDoublePageToTheRight()
{
    if (!m_doublePage)
        return;
    if (m_doubleMangaPage)
        m_render->nextPage();
    else
        m_render->previousPage();
    updateInformation();
}

// Render is told to turn by a quarter, while the provider gets the resulting angle. Both must be
// told, or the picture would turn when the reader changes mode.
void Viewer::rotateLeft()
{
    m_render->rotateLeft();
    // Zero wraps to 270 instead of becoming -90, so the angle stays one of 0, 90, 180 and 270.
    m_rotation = m_rotation == 0 ? 270 : m_rotation - 90;
    m_continuousProvider->setRotation(((m_rotation % 360) + 360) % 360);
    if (m_continuousScroll)
        repaintContinuous();
}

void Viewer::rotateRight()
{
    m_render->rotateRight();
    // From 270 the sum is 360, which the remainder brings back to 0.
    m_rotation = (m_rotation + 90) % 360;
    m_continuousProvider->setRotation(m_rotation);
    if (m_continuousScroll)
        repaintContinuous();
}

void Viewer::updateFilters(int brightness, int contrast, int gamma)
{
    m_render->updateFilters(brightness, contrast, gamma);
    setProviderLevels(brightness, contrast, gamma);
    if (m_continuousScroll)
        repaintContinuous();
}

// Drops decoded pages in both pipelines, for options that affect the decoding itself. The provider
// is invalidated in paged mode too, so that the strip does not come back later with outdated
// pictures.
void Viewer::updateImageOptions()
{
    if (hasOpenComic()) {
        m_render->invalidate();
        m_render->update();
    }
    m_continuousProvider->invalidate();
    if (m_continuousScroll)
        repaintContinuous();
}

// Only redraws from the pages already decoded, which makes it the cheaper counterpart of
// updateImageOptions.
void Viewer::onImageOptionsChanged()
{
    if (m_continuousScroll)
        repaintContinuous();
    else
        updatePage();
}

// ---- Theme and options -------------------------------------------------------

void Viewer::restyle(const Theme &theme)
{
    // Reads the default from the theme passed in, which hides the member of the same name.
    // backgroundColor() would use the member instead.
    setBackground(Zimbrel::Configuration::instance().getBackgroundColor(theme.viewer.defaultBackgroundColor));
    m_messageLabel->setStyleSheet(QStringLiteral("QLabel { color : %1; background: transparent; }")
                                      .arg(theme.viewer.defaultTextColor.name(QColor::HexArgb)));
    m_content->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
}

void Viewer::updateOptions()
{
    m_goToFlow->setFlowType(Zimbrel::FlowType(Zimbrel::Configuration::instance().getFlowTypeSW()));
    setBackground(backgroundColor());
    updateContentSize();
    updateInformation();
}

// Only the flow reads the settings object passed in. The glass options and the background come
// from the shared Configuration, so that must be up to date before this is called.
void Viewer::updateConfig(QSettings *settings)
{
    m_goToFlow->updateConfig(settings);
    m_magnifyingGlass->setCircular(Zimbrel::Configuration::instance().getMagGlassCircular());
    m_magnifyingGlass->setRing(Zimbrel::Configuration::instance().getMagGlassRing());
    m_magnifyingGlassEdgeEase = Zimbrel::Configuration::instance().getMagGlassEdgeEase();
    setBackground(backgroundColor());
}

void Viewer::updateBackgroundColor(const QColor &color) { setBackground(color); }

void Viewer::resizeEvent(QResizeEvent *event)
{
    // The base class lays out the viewport first, so the sizes read below are the new ones.
    QScrollArea::resizeEvent(event);
    // The hidden paged page is scaled again when paged mode comes back.
    if (m_continuousScroll)
        m_continuousModel->setViewportSize(std::max(0, viewport()->width()), std::max(0, viewport()->height()));
    else
        updateContentSize();
    // The flow is resized before it is placed, because its position depends on its own size. In a
    // view of 1000 by 800, a flow of 600 by 200 goes to 200, 600.
    m_goToFlow->updateSize();
    m_goToFlow->move((width() - m_goToFlow->width()) / 2, height() - m_goToFlow->height());
    m_pageLabel->updatePosition();
    // A message still fading stays in the middle of the resized view.
    m_notifications->updatePosition();
}

// ---- Bookmarks and reading state ---------------------------------------------

void Viewer::setBookmark(bool set)
{
    if (!hasOpenComic())
        return;
    if (set)
        m_render->setBookmark();
    else
        m_render->removeBookmark();
}

void Viewer::setBookmarks()
{
    // Render may have no bookmarks to give, in which case the dialog keeps what it shows.
    if (m_bookmarksDialog && m_render->getBookmarks())
        m_bookmarksDialog->setBookmarks(*m_render->getBookmarks());
}

void Viewer::save()
{
    if (!m_render->comic())
        return;
    // Must come before saving, since in continuous mode Render's own page can lag behind the
    // strip.
    syncRenderToContinuousPage();
    m_render->comic()->saveBookmarks();
}

// Until the strip's model knows its pages, the comic's own index is used, even in continuous mode.
int Viewer::getCurrentPageNumber() const
{
    if (m_continuousScroll && m_continuousModel->pageCount() > 0)
        return m_continuousModel->currentPage();
    return comicIndex();
}

QList<int> Viewer::getCurrentPageIndexes() const
{
    QList<int> pages;
    const int count = m_continuousModel->pageCount();
    if (m_continuousScroll && count > 0) {
        // The last visible pixel row is top plus height minus 1. With top 1000 and height 800 that
        // is row 1799, so a page starting at 1800 is not counted. Clamping keeps both ends on real
        // pages, and the count above zero makes the clamp's bounds valid.
        const int top = m_continuousModel->scrollY();
        const int first = std::clamp(m_continuousModel->pageAt(top), 0, count - 1);
        const int last =
            std::clamp(m_continuousModel->pageAt(top + m_continuousModel->viewportHeight() - 1), 0, count - 1);
        for (int page = first; page <= last; ++page)
            pages.append(page);
        return pages;
    }
    return ReadingProgress::pagedIndexes(readingPlace());
}

// Gathers the position for ReadingProgress, which needs no access to the view. The continuous page
// is filled in only while the strip has pages and otherwise keeps its default, and Render is asked
// about a pair only in double page mode.
ReadingProgress::Place Viewer::readingPlace() const
{
    ReadingProgress::Place place;
    place.index = comicIndex();
    place.pageCount = pageCount();
    place.doublePage = m_doublePage;
    place.showsPair = m_doublePage && m_render->currentPageIsDoublePage();
    if (m_continuousScroll && m_continuousModel->pageCount() > 0)
        place.continuousPage = m_continuousModel->currentPage();
    return place;
}

// Fills in the record passed by the caller and leaves storing it to them. Without an open comic
// the record stays as it was.
void Viewer::updateComic(ComicDB &comic)
{
    if (!hasOpenComic())
        return;
    comic.info.currentPage = ReadingProgress::recordedPage(readingPlace());
    // Starting from -1 means that a bookmark writeBookmarks does not set is recorded as -1.
    int first = -1, second = -1, third = -1;
    ReadingProgress::writeBookmarks(m_render->comic()->bookmarks()->getBookmarkPages(), first, second, third);
    comic.info.bookmark1 = first;
    comic.info.bookmark2 = second;
    comic.info.bookmark3 = third;

    // The levels the pages were drawn with: the comic's own, or the stored ones.
    QSettings stored(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    // Each level is chosen from the comic's own value, the one last applied, the stored one and
    // the neutral one. The neutral values, 0 for brightness and 100 for the other two, must match
    // those used when a library comic is opened.
    comic.info.brightness = ReadingProgress::recordedLevel(comic.info.brightness, m_appliedBrightness,
                                                           stored.value(QStringLiteral("BRIGHTNESS"), 0).toInt(), 0);
    comic.info.contrast = ReadingProgress::recordedLevel(comic.info.contrast, m_appliedContrast,
                                                         stored.value(QStringLiteral("CONTRAST"), 100).toInt(), 100);
    comic.info.gamma = ReadingProgress::recordedLevel(comic.info.gamma, m_appliedGamma,
                                                      stored.value(QStringLiteral("GAMMA"), 100).toInt(), 100);
}
