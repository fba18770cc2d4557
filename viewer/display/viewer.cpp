#include "viewer.h"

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
#include "pagelabelwidget.h"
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

namespace {

constexpr int kMinZoom = 30;
constexpr int kMaxZoom = 500;

int clampZoom(int zoom) { return std::clamp(zoom, kMinZoom, kMaxZoom); }

QSettings *settings() { return Zimbrel::Configuration::instance().getSettings(); }

QVariant setting(const char *key, const QVariant &missing)
{
    QSettings *s = settings();
    return s ? s->value(QLatin1String(key), missing) : missing;
}

void writeSetting(const char *key, const QVariant &value)
{
    if (QSettings *s = settings())
        s->setValue(QLatin1String(key), value);
}

// The integer part of 80 % of a length, the step of every scroll slot.
int step80(int length) { return int(0.8 * length); }

} // namespace

Viewer::Viewer(QWidget *parent)
    : QScrollArea(parent)
{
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
    m_zoomIndicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_zoomIndicator->hide();
    m_zoomIndicatorTimer = new QTimer(this);
    m_zoomIndicatorTimer->setSingleShot(true);
    connect(m_zoomIndicatorTimer, &QTimer::timeout, m_zoomIndicator, &QWidget::hide);

    m_liveZoomTimer = new QTimer(this);
    m_liveZoomTimer->setSingleShot(true);
    m_liveZoomTimer->setInterval(250);
    connect(m_liveZoomTimer, &QTimer::timeout, this, &Viewer::finishLiveZoom);

    m_translator = new ZimbrelTranslator(this);
    m_translator->hide();
    m_translatorAnimation = new QPropertyAnimation(m_translator, "pos", this);
    m_translatorAnimation->setDuration(150);
    m_translator->move(-m_translator->width(), 10);

    m_content = new QLabel(this);
    m_content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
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

    const QSize glassSize = setting("MAG_GLASS_SIZE", QSize(350, 175)).toSize();
    m_magnifyingGlass = new MagnifyingGlass(setting("MAG_GLASS_ZOOM", 0.5).toFloat(),
                                            setting("MAG_GLASS_CIRCULAR", false).toBool(),
                                            setting("MAG_GLASS_RING", true).toBool(), this,
                                            glassSize.isValid() ? glassSize : QSize(350, 175));
    m_magnifyingGlassEdgeEase = setting("MAG_GLASS_EDGE_EASE", true).toBool();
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

    m_render = new Render;
    m_continuousWidget->setRender(m_render);
    m_continuousProvider->setRender(m_render);

    m_hideCursorTimer = new QTimer;
    m_hideCursorTimer->setSingleShot(true);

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
    if (m_render->comic()) {
        syncRenderToContinuousPage();
        m_render->comic()->saveBookmarks();
    }
    m_goToFlow->reset();
    m_continuousProvider->reset();
    repaintContinuous();
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    if (setting("SHOW_INFO", false).toBool() && !m_informationShown)
        QTimer::singleShot(0, this, &Viewer::informationSwitch);
    m_informationText = QStringLiteral("...");
    m_pageLabel->setText(m_informationText);
}

void Viewer::open(const QString &pathFile, int atPage)
{
    prepareForOpening();
    setProviderLevels(-1, -1, -1);
    m_render->createComic(pathFile);
    if (m_render->comic()) {
        // A library comic opened before leaves its own levels in the pipeline;
        // a plain file is drawn with the stored settings.
        m_render->updateFilters(-1, -1, -1);
        m_render->loadComic(pathFile, atPage);
        m_render->startLoad();
    }
}

void Viewer::open(const QString &pathFile) { open(pathFile, -1); }

void Viewer::open(const QString &pathFile, const ComicDB &comic)
{
    prepareForOpening();
    setProviderLevels(comic.info.brightness == -1 ? 0 : comic.info.brightness,
                      comic.info.contrast == -1 ? 100 : comic.info.contrast,
                      comic.info.gamma == -1 ? 100 : comic.info.gamma);
    m_render->load(pathFile, comic);
}

// ---- Showing a page ----------------------------------------------------------

void Viewer::updatePage()
{
    if (m_continuousScroll)
        return;
    setActiveWidget(m_content);
    QPixmap *previous = m_currentPage;
    QPixmap *page = nullptr;
    if (m_doublePage) {
        page = m_doubleMangaPage ? m_render->getCurrentDoubleMangaPage() : m_render->getCurrentDoublePage();
        if (!page)
            page = m_render->getCurrentPage();
    } else {
        page = m_render->getCurrentPage();
    }
    m_currentPage = page;
    m_content->setPixmap(page ? *page : QPixmap());
    updateContentSize();
    updateVerticalScrollBar();
    if (m_goToFlow->isVisible())
        m_goToFlow->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
    delete previous;
    if (!m_currentPage || m_currentPage->isNull())
        setPageUnavailableMessage();
    else
        emit pageAvailable(true);
    emit backgroundChanges();
    if (m_restoreMagnifyingGlass) {
        m_restoreMagnifyingGlass = false;
        showMagnifyingGlass();
    }
}

void Viewer::updateVerticalScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setSliderPosition(m_direction <= 0 ? bar->maximum() : bar->minimum());
}

void Viewer::endLiveZoom()
{
    if (!m_liveZoomActive)
        return;
    m_liveZoomTimer->stop();
    m_content->setScaledContents(m_liveZoomSavedScaledContents);
    m_liveZoomActive = false;
}

void Viewer::updateContentSize()
{
    endLiveZoom();
    if (!m_currentPage || m_currentPage->isNull()) {
        m_content->update();
        return;
    }
    QSize size = m_currentPage->size();
    const int w = width();
    const int h = height();
    const bool enlarge = setting("ENLARGE_IMAGES", true).toBool();
    switch (Zimbrel::Configuration::instance().getFitMode()) {
    case 1:
        if (enlarge || size.width() >= w)
            size.scale(w, 0, Qt::KeepAspectRatioByExpanding);
        break;
    case 2:
        if (enlarge || size.height() >= h)
            size.scale(0, h, Qt::KeepAspectRatioByExpanding);
        break;
    case 3:
        break;
    default:
        size.scale(w, h, Qt::KeepAspectRatio);
        break;
    }
    if (m_zoom != 100) {
        const int zoomedWidth = int(std::floor(float(m_zoom) * float(size.width()) / 100.0f));
        size.scale(zoomedWidth, 0, Qt::KeepAspectRatioByExpanding);
    }
    m_content->resize(size);

    const qreal dpr = devicePixelRatioF();
    const QSize target(int(std::lround(size.width() * dpr)), int(std::lround(size.height() * dpr)));
    QPixmap shown;
    if (m_currentPage->size() == target) {
        shown = *m_currentPage;
    } else {
        switch (Zimbrel::Configuration::instance().getScalingMethod()) {
        case 0:
            shown = m_currentPage->scaled(target, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            break;
        case 1:
            shown = m_currentPage->scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            break;
        case 2:
            shown = QPixmap::fromImage(
                scaleImageLanczos(m_currentPage->toImage(), target.width(), target.height()));
            break;
        default:
            shown = *m_currentPage;
            break;
        }
    }
    shown.setDevicePixelRatio(dpr);
    m_content->setPixmap(shown);
    emit backgroundChanges();
    m_content->update();
}

// ---- Zoom --------------------------------------------------------------------

void Viewer::stepZoom(int delta)
{
    m_zoom = clampZoom(m_zoom + delta);
    if (m_continuousScroll)
        applyContinuousZoom();
    else
        updateContentSize();
    showNotification(QString::number(m_zoom) + QLatin1Char('%'));
    emit zoomUpdated(m_zoom);
}

void Viewer::increaseZoomFactor() { stepZoom(10); }

void Viewer::decreaseZoomFactor() { stepZoom(-10); }

void Viewer::setZoomFactor(int zoom)
{
    m_zoom = clampZoom(zoom);
    emit zoomUpdated(m_zoom);
}

int Viewer::getZoomFactor() const { return m_zoom; }

void Viewer::updateZoomRatio(int ratio)
{
    // Clamped as every other zoom: a zoom of 0 would later divide by zero.
    m_zoom = clampZoom(ratio);
    if (m_continuousScroll)
        applyContinuousZoom();
    else
        updateContentSize();
}

bool Viewer::applyLiveZoom(int ratio)
{
    ratio = clampZoom(ratio);
    if (ratio == m_zoom)
        return false;
    if (m_continuousScroll) {
        updateZoomRatio(ratio);
    } else {
        const int oldZoom = m_zoom;
        m_zoom = ratio;
        if (!m_liveZoomActive) {
            m_liveZoomSavedScaledContents = m_content->hasScaledContents();
            m_liveZoomBaseSize = m_content->size();
            m_liveZoomBaseZoom = oldZoom;
            m_content->setScaledContents(true);
            m_liveZoomActive = true;
        }
        const double factor = double(ratio) / m_liveZoomBaseZoom;
        m_content->resize(std::max(1, int(std::lround(m_liveZoomBaseSize.width() * factor))),
                          std::max(1, int(std::lround(m_liveZoomBaseSize.height() * factor))));
        restoreZoomAnchor();
        m_liveZoomTimer->start();
    }
    m_zoomIndicator->setText(QStringLiteral("<span style=\"color:white; font-size:12px;\">%1%</span>").arg(m_zoom));
    m_zoomIndicator->move(width() - m_zoomIndicator->width() - 16, height() - m_zoomIndicator->height() - 16);
    m_zoomIndicator->raise();
    m_zoomIndicator->show();
    emit zoomUpdated(m_zoom);
    return true;
}

void Viewer::finishLiveZoom()
{
    if (!m_liveZoomActive)
        return;
    m_liveZoomTimer->stop();
    m_content->setScaledContents(m_liveZoomSavedScaledContents);
    m_liveZoomActive = false;
    updateContentSize();
    restoreZoomAnchor();
}

void Viewer::captureZoomAnchor()
{
    m_zoomAnchor = viewport()->mapFromGlobal(QCursor::pos());
    if (m_content->width() < 1 || m_content->height() < 1) {
        m_zoomAnchorRelative = QPointF(0.5, 0.5);
        return;
    }
    const QPoint inContent = m_content->mapFrom(viewport(), m_zoomAnchor);
    m_zoomAnchorRelative = QPointF(std::clamp(double(inContent.x()) / m_content->width(), 0.0, 1.0),
                                   std::clamp(double(inContent.y()) / m_content->height(), 0.0, 1.0));
}

void Viewer::restoreZoomAnchor()
{
    const int vw = viewport()->width();
    const int vh = viewport()->height();
    const int cw = m_content->width();
    const int ch = m_content->height();
    horizontalScrollBar()->setValue(std::max(0, (vw - cw) / 2) + int(std::lround(cw * m_zoomAnchorRelative.x())) -
                                    m_zoomAnchor.x());
    const int centring = (vh - ch) / 2 > 0 ? (vh - ch) / 2 : 0;
    verticalScrollBar()->setValue(int(std::lround(ch * m_zoomAnchorRelative.y())) + centring - m_zoomAnchor.y());
}

// ---- Messages in the view ----------------------------------------------------

void Viewer::setActiveWidget(QWidget *w)
{
    if (widget() == w)
        return;
    endLiveZoom();
    const bool blocked = verticalScrollBar()->blockSignals(true);
    takeWidget();
    const bool continuous = w == m_continuousWidget;
    setWidgetResizable(continuous);
    setVerticalScrollBarPolicy(continuous ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setWidget(w);
    w->show();
    verticalScrollBar()->blockSignals(blocked);
}

void Viewer::resetContent()
{
    configureContent(tr("Press 'O' to open comic."));
    m_goToFlow->reset();
    m_continuousModel->reset();
    m_continuousProvider->reset();
    m_continuousWidget->setMinimumHeight(0);
    m_continuousWidget->setMaximumHeight(QWIDGETSIZE_MAX);
    m_continuousWidget->invalidateScaledImageCache();
    m_continuousWidget->updateGeometry();
    m_continuousWidget->update();
    m_continuousPage = -1;
    emit reset();
}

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
    leavePage();
    if (!m_continuousScroll)
        configureContent(tr("Loading...please wait!"));
}

void Viewer::setPageUnavailableMessage()
{
    leavePage();
    configureContent(tr("Page not available!"));
}

void Viewer::configureContent(const QString &msg)
{
    m_messageLabel->setText(msg);
    setActiveWidget(m_messageLabel);
    setFocus(Qt::OtherFocusReason);
}

// ---- Modes -------------------------------------------------------------------

void Viewer::doublePageSwitch()
{
    m_doublePage = !m_doublePage;
    m_render->doublePageSwitch();
    writeSetting("DOUBLE_PAGE", m_doublePage);
}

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

void Viewer::rotateLeft()
{
    m_render->rotateLeft();
    m_rotation = m_rotation == 0 ? 270 : m_rotation - 90;
    m_continuousProvider->setRotation(((m_rotation % 360) + 360) % 360);
    if (m_continuousScroll)
        repaintContinuous();
}

void Viewer::rotateRight()
{
    m_render->rotateRight();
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
    QScrollArea::resizeEvent(event);
    if (m_continuousScroll)
        m_continuousModel->setViewportSize(std::max(0, viewport()->width()), std::max(0, viewport()->height()));
    updateContentSize();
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
    if (m_bookmarksDialog && m_render->getBookmarks())
        m_bookmarksDialog->setBookmarks(*m_render->getBookmarks());
}

void Viewer::save()
{
    if (!m_render->comic())
        return;
    syncRenderToContinuousPage();
    m_render->comic()->saveBookmarks();
}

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
        const int top = m_continuousModel->scrollY();
        const int first = std::clamp(m_continuousModel->pageAt(top), 0, count - 1);
        const int last =
            std::clamp(m_continuousModel->pageAt(top + m_continuousModel->viewportHeight() - 1), 0, count - 1);
        for (int page = first; page <= last; ++page)
            pages.append(page);
        return pages;
    }
    const int index = comicIndex();
    pages.append(index);
    if (m_doublePage && m_render->currentPageIsDoublePage() && index + 1 < pageCount())
        pages.append(index + 1);
    return pages;
}

void Viewer::updateComic(ComicDB &comic)
{
    if (!hasOpenComic())
        return;
    const int count = pageCount();
    const int index = comicIndex();
    if (m_continuousScroll && m_continuousModel->pageCount() > 0)
        comic.info.currentPage = m_continuousModel->currentPage() + 1;
    else if (!m_doublePage || !m_render->currentPageIsDoublePage())
        comic.info.currentPage = index + 1;
    else if (index + 2 >= count)
        comic.info.currentPage = count;
    else
        comic.info.currentPage = std::min(index + 1, count);

    // Fields past the list are cleared, so a removed bookmark stays removed.
    const QList<int> marks = m_render->comic()->bookmarks()->getBookmarkPages();
    comic.info.bookmark1 = marks.size() > 0 ? marks[0] : -1;
    comic.info.bookmark2 = marks.size() > 1 ? marks[1] : -1;
    comic.info.bookmark3 = marks.size() > 2 ? marks[2] : -1;

    // The levels the pages were drawn with: the comic's own, or the stored ones.
    QSettings stored(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    const auto writeLevel = [](int &field, int applied, int storedLevel, int neutral) {
        const int level = applied != -1 ? applied : storedLevel;
        if (level != neutral || field != -1)
            field = level;
    };
    writeLevel(comic.info.brightness, m_appliedBrightness, stored.value(QStringLiteral("BRIGHTNESS"), 0).toInt(), 0);
    writeLevel(comic.info.contrast, m_appliedContrast, stored.value(QStringLiteral("CONTRAST"), 100).toInt(), 100);
    writeLevel(comic.info.gamma, m_appliedGamma, stored.value(QStringLiteral("GAMMA"), 100).toInt(), 100);
}

// ---- Continuous mode ---------------------------------------------------------

void Viewer::setContinuousScroll(bool enabled) { setContinuousScrollMode(enabled, true); }

void Viewer::setContinuousScrollWithoutStoringSetting(bool enabled) { setContinuousScrollMode(enabled, false); }

void Viewer::setContinuousScrollMode(bool enabled, bool storeSetting)
{
    if (m_continuousScroll == enabled)
        return;
    m_continuousScroll = enabled;
    if (storeSetting)
        writeSetting("CONTINUOUS_SCROLL", enabled);

    if (!enabled) {
        if (hasOpenComic() && m_continuousPage >= 0) {
            const int target = std::clamp(m_continuousPage, 0, std::max(0, pageCount() - 1));
            if (target != comicIndex())
                m_render->goTo(target);
        }
        m_continuousPage = -1;
        if (hasOpenComic())
            updatePage();
        return;
    }

    m_continuousModel->setZoomPercent(m_zoom);
    if (!hasOpenComic())
        return;
    m_continuousModel->setViewportSize(std::max(0, viewport()->width()), std::max(0, viewport()->height()));
    m_continuousModel->setPageCount(pageCount());
    m_continuousProvider->setPageCount(std::max(0, pageCount()));
    m_continuousProvider->setRotation(((m_rotation % 360) + 360) % 360);
    m_continuousPage = comicIndex();
    m_continuousModel->setAnchorHint(m_continuousPage);
    m_continuousProvider->requestPages(m_continuousPage - 2, m_continuousPage + 4);
    setActiveWidget(m_continuousWidget);
    if (m_continuousPage >= 0 && m_continuousPage < m_continuousModel->pageCount()) {
        m_continuousModel->setAnchorHint(m_continuousPage);
        m_continuousModel->scrollToPage(m_continuousPage);
    }
    m_continuousWidget->update();
    viewport()->update();
}

void Viewer::onContinuousPageCount(unsigned int count)
{
    if (!m_continuousScroll || count == 0)
        return;
    const int n = int(count);
    setActiveWidget(m_continuousWidget);
    m_continuousModel->setViewportSize(std::max(0, viewport()->width()), std::max(0, viewport()->height()));
    m_continuousModel->setPageCount(n);
    m_continuousProvider->setPageCount(n);
    m_continuousPage = std::clamp(m_continuousPage == -1 ? comicIndex() : m_continuousPage, 0, n - 1);
    m_continuousModel->setAnchorHint(m_continuousPage);
    m_continuousProvider->requestPages(m_continuousPage - 2, m_continuousPage + 4);
    m_continuousModel->scrollToPage(m_continuousPage);
}

void Viewer::onContinuousPageDecoded(int page)
{
    if (!m_continuousScroll || !hasOpenComic())
        return;
    const QImage *image = m_continuousProvider->image(page);
    if (image && !image->isNull())
        m_continuousModel->setNaturalSize(page, image->size());
}

void Viewer::onContinuousLayoutChanged()
{
    if (!m_continuousScroll)
        return;
    const bool saved = m_suppressScrollSync;
    m_suppressScrollSync = true;
    m_continuousWidget->setFixedHeight(m_continuousModel->layout().contentHeight);
    m_continuousWidget->updateGeometry();
    QScrollBar *bar = verticalScrollBar();
    // The bar's range follows the new height only after the layout pass.
    bar->setRange(0, std::max(0, m_continuousModel->layout().contentHeight - viewport()->height()));
    const bool blocked = bar->blockSignals(true);
    bar->setValue(std::clamp(m_continuousModel->scrollY(), bar->minimum(), bar->maximum()));
    bar->blockSignals(blocked);
    m_suppressScrollSync = saved;
    m_continuousWidget->update();
    viewport()->update();
}

void Viewer::onContinuousScrollValueChanged(int value)
{
    if (!m_continuousScroll || !hasOpenComic() || m_suppressScrollSync)
        return;
    m_continuousModel->setScrollY(std::max(0, value));
    const int page = m_continuousModel->currentPage();
    if (page >= 0 && page != m_continuousPage) {
        m_continuousPage = page;
        m_continuousModel->setAnchorHint(page);
        updateInformation();
        emit pageAvailable(true);
    }
}

void Viewer::onRenderPageChanged(int index)
{
    if (!m_continuousScroll || index < 0 || index == m_continuousPage || m_syncingRender)
        return;
    m_continuousPage = index;
    m_continuousModel->setAnchorHint(index);
    m_continuousModel->scrollToPage(index);
}

void Viewer::syncRenderToContinuousPage()
{
    if (!m_continuousScroll || !hasOpenComic() || m_continuousPage < 0)
        return;
    const int target = std::clamp(m_continuousPage, 0, std::max(0, pageCount() - 1));
    if (target != comicIndex()) {
        m_syncingRender = true;
        m_render->goTo(target);
        m_syncingRender = false;
    }
}

// ---- Page turns --------------------------------------------------------------

void Viewer::syncBeforeTurn()
{
    // The turn starts from what is on screen, not from where the pipeline was.
    if (m_continuousScroll && m_continuousModel->pageCount() > 0) {
        m_continuousPage = m_continuousModel->currentPage();
        m_continuousModel->setAnchorHint(m_continuousPage);
        syncRenderToContinuousPage();
    }
}

void Viewer::next()
{
    if (!hasOpenComic())
        return;
    m_direction = 1;
    syncBeforeTurn();
    if (m_doublePage && m_render->currentPageIsDoublePage())
        m_render->nextDoublePage();
    else
        m_render->nextPage();
    updateInformation();
    m_pendingPreviousComic = false;
}

void Viewer::prev()
{
    if (!hasOpenComic())
        return;
    m_direction = -1;
    syncBeforeTurn();
    if (m_doublePage && m_render->previousPageIsDoublePage())
        m_render->previousDoublePage();
    else
        m_render->previousPage();
    updateInformation();
    m_pendingNextComic = false;
}

void Viewer::left()
{
    if (!hasOpenComic())
        return;
    if (m_doubleMangaPage)
        next();
    else
        prev();
}

void Viewer::right()
{
    if (!hasOpenComic())
        return;
    if (m_doubleMangaPage)
        prev();
    else
        next();
}

void Viewer::goTo(unsigned int page)
{
    m_direction = 1;
    if (!m_continuousScroll) {
        m_render->goTo(int(page));
        return;
    }
    m_continuousPage = int(page);
    const bool within = m_continuousPage >= 0 && m_continuousPage < m_continuousModel->pageCount();
    if (within)
        m_continuousModel->setAnchorHint(m_continuousPage);
    m_render->goTo(int(page));
    if (within) {
        m_continuousModel->setAnchorHint(m_continuousPage);
        m_continuousModel->scrollToPage(m_continuousPage);
    }
}

void Viewer::goToFirstPage() { goTo(0); }

void Viewer::goToLastPage() { goTo(unsigned(std::max(0, pageCount() - 1))); }

// ---- Scrolling ---------------------------------------------------------------

int Viewer::scrollAnimationDuration() const { return setting("DISABLE_SCROLL_ANIMATION", false).toBool() ? 0 : 250; }

bool Viewer::isAtEdge(int edge) const
{
    const QScrollBar *v = verticalScrollBar();
    const QScrollBar *h = horizontalScrollBar();
    switch (edge) {
    case 0:
        return v->sliderPosition() == v->minimum();
    case 1:
        return v->sliderPosition() == v->maximum();
    case 2:
        return h->sliderPosition() == h->minimum();
    default:
        return h->sliderPosition() == h->maximum();
    }
}

void Viewer::scrollForward()
{
    m_scrollTarget = verticalScrollBar()->sliderPosition() + step80(height());
    scrollDown();
}

void Viewer::scrollBackward()
{
    m_scrollTarget = verticalScrollBar()->sliderPosition() - step80(height());
    scrollUp();
}

void Viewer::scrollDown()
{
    QScrollBar *bar = verticalScrollBar();
    if (bar->sliderPosition() == bar->maximum()) {
        if (m_continuousScroll) {
            m_pendingNextComic = true;
            emit openNextComic();
        } else {
            next();
        }
        return;
    }
    animateVerticalTo(m_scrollTarget);
}

void Viewer::scrollUp()
{
    QScrollBar *bar = verticalScrollBar();
    if (bar->sliderPosition() == bar->minimum()) {
        if (m_continuousScroll) {
            m_pendingPreviousComic = true;
            emit openPreviousComic();
        } else {
            prev();
        }
        return;
    }
    animateVerticalTo(m_scrollTarget);
}

void Viewer::animateVerticalTo(int target)
{
    m_verticalScrollAnimation->stop();
    m_verticalScrollAnimation->setDuration(scrollAnimationDuration());
    m_verticalScrollAnimation->setStartValue(verticalScrollBar()->sliderPosition());
    m_verticalScrollAnimation->setEndValue(target);
    m_verticalScrollAnimation->start();
    emit backgroundChanges();
}

void Viewer::animateScrollTo(int x, int y)
{
    if (m_scrollAnimationGroup->state() == QAbstractAnimation::Running)
        return;
    const int duration = scrollAnimationDuration();
    m_horizontalScrollAnimation->setDuration(duration);
    m_horizontalScrollAnimation->setStartValue(horizontalScrollBar()->sliderPosition());
    m_horizontalScrollAnimation->setEndValue(x);
    m_verticalScrollAnimation->setDuration(duration);
    m_verticalScrollAnimation->setStartValue(verticalScrollBar()->sliderPosition());
    m_verticalScrollAnimation->setEndValue(y);
    m_scrollAnimationGroup->start();
    emit backgroundChanges();
}

void Viewer::turnAndPlace(bool forward, bool horizontalToMaximum)
{
    const int before = getCurrentPageNumber();
    if (forward)
        next();
    else
        prev();
    // At the comic's first or last page nothing moved.
    if (getCurrentPageNumber() == before)
        return;
    QScrollBar *h = horizontalScrollBar();
    h->setValue(horizontalToMaximum ? h->maximum() : h->minimum());
    emit backgroundChanges();
}

void Viewer::scrollForwardHorizontalFirst()
{
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    const int x = h->sliderPosition();
    const int y = v->sliderPosition();
    const int sw = step80(width());
    const int sh = step80(height());
    if (!m_doubleMangaPage) {
        if (!isAtEdge(3)) {
            animateScrollTo(x + sw, y);
        } else if (isAtEdge(1)) {
            turnAndPlace(true, false);
        } else {
            animateScrollTo(h->minimum(), std::min(v->maximum(), y + sh));
        }
    } else {
        if (!isAtEdge(2)) {
            animateScrollTo(x - sw, y);
        } else if (isAtEdge(1)) {
            turnAndPlace(true, true);
        } else {
            animateScrollTo(h->maximum(), std::min(v->maximum(), y + sh));
        }
    }
}

void Viewer::scrollBackwardHorizontalFirst()
{
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    const int x = h->sliderPosition();
    const int y = v->sliderPosition();
    const int sw = step80(width());
    const int sh = step80(height());
    if (!m_doubleMangaPage) {
        if (!isAtEdge(2)) {
            animateScrollTo(x - sw, y);
        } else if (isAtEdge(0)) {
            turnAndPlace(false, true);
        } else {
            animateScrollTo(h->maximum(), std::max(v->minimum(), y - sh));
        }
    } else {
        if (!isAtEdge(3)) {
            animateScrollTo(x + sw, y);
        } else if (isAtEdge(0)) {
            turnAndPlace(false, false);
        } else {
            animateScrollTo(h->minimum(), std::max(v->minimum(), y - sh));
        }
    }
}

void Viewer::scrollForwardVerticalFirst()
{
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    const int x = h->sliderPosition();
    const int y = v->sliderPosition();
    const int sw = step80(width());
    const int sh = step80(height());
    if (!isAtEdge(1)) {
        animateScrollTo(x, y + sh);
        return;
    }
    const int turnEdge = m_doubleMangaPage ? 2 : 3;
    if (isAtEdge(turnEdge)) {
        turnAndPlace(true, m_doubleMangaPage);
    } else if (m_doubleMangaPage) {
        animateScrollTo(std::max(h->minimum(), x - sw), v->minimum());
    } else {
        animateScrollTo(std::min(h->maximum(), x + sw), v->minimum());
    }
}

void Viewer::scrollBackwardVerticalFirst() { scrollStep(0, m_doubleMangaPage ? 3 : 2, false); }

void Viewer::scrollStep(int firstEdge, int secondEdge, bool forward)
{
    QScrollBar *h = horizontalScrollBar();
    QScrollBar *v = verticalScrollBar();
    const int x = h->sliderPosition();
    const int y = v->sliderPosition();
    const int sw = step80(width());
    const int sh = step80(height());
    const auto stepTowards = [&](int edge, int &px, int &py) {
        switch (edge) {
        case 0: py -= sh; break;
        case 1: py += sh; break;
        case 2: px -= sw; break;
        default: px += sw; break;
        }
    };
    if (!isAtEdge(firstEdge)) {
        int px = x, py = y;
        stepTowards(firstEdge, px, py);
        animateScrollTo(px, py);
        return;
    }
    if (isAtEdge(secondEdge)) {
        turnAndPlace(forward, firstEdge == 2 || secondEdge == 2);
        return;
    }
    int px = x, py = y;
    switch (firstEdge) {
    case 0: py = v->maximum(); break;
    case 1: py = v->minimum(); break;
    case 2: px = h->maximum(); break;
    default: px = h->minimum(); break;
    }
    stepTowards(secondEdge, px, py);
    animateScrollTo(std::clamp(px, h->minimum(), h->maximum()), std::clamp(py, v->minimum(), v->maximum()));
}

void Viewer::moveView(Qt::Key key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), false, 1);
    QAbstractScrollArea::keyPressEvent(&press);
    emit backgroundChanges();
}

// ---- Wheel -------------------------------------------------------------------

void Viewer::wheelEvent(QWheelEvent *event)
{
    if (!hasOpenComic())
        return;
    if (event->modifiers() == Qt::ControlModifier && event->angleDelta().y() != 0) {
        ctrlWheelZoom(event);
        event->accept();
        return;
    }
    m_ctrlWheelAccumulator = 0;
    if (event->pixelDelta().isNull())
        wheelAngleScroll(event);
    else
        wheelPixelScroll(event);
}

void Viewer::ctrlWheelZoom(QWheelEvent *event)
{
    m_verticalScrollAnimation->stop();
    m_horizontalScrollAnimation->stop();
    m_wheelAtEdge = false;
    if (!m_ctrlWheelTimer.isValid() || m_ctrlWheelTimer.elapsed() > 400)
        m_ctrlWheelAccumulator = 0;
    m_ctrlWheelTimer.restart();
    m_ctrlWheelAccumulator += event->angleDelta().y();
    const int steps = m_ctrlWheelAccumulator / 120;
    m_ctrlWheelAccumulator %= 120;
    if (steps != 0) {
        captureZoomAnchor();
        if (applyLiveZoom(m_zoom + 10 * steps))
            m_zoomIndicatorTimer->start(500);
    }
}

void Viewer::wheelAngleScroll(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (delta.x() != 0) {
        animateWheelScroll(m_horizontalScrollAnimation, horizontalScrollBar(), delta.x());
        return;
    }
    QScrollBar *bar = verticalScrollBar();
    if (m_continuousScroll) {
        animateWheelScroll(m_verticalScrollAnimation, bar, delta.y());
        return;
    }
    const bool noTurn = Zimbrel::Configuration::instance().getDoNotTurnPageOnScroll();
    const bool singleStep = Zimbrel::Configuration::instance().getUseSingleScrollStepToTurnPage();
    const bool noRange = bar->minimum() == bar->maximum();
    const int ay = delta.y();
    if (!noTurn && ((ay < 0 && bar->sliderPosition() == bar->maximum()) ||
                    (ay > 0 && bar->sliderPosition() == bar->minimum()))) {
        const bool forward = ay < 0;
        if (m_wheelAtEdge || singleStep || noRange) {
            if (getMovement(event) == (forward ? Forward : Backward)) {
                if (forward)
                    next();
                else
                    prev();
                m_verticalScrollAnimation->stop();
                event->accept();
                m_wheelAtEdge = false;
            }
            return;
        }
        m_wheelAtEdge = true;
    }
    animateWheelScroll(m_verticalScrollAnimation, bar, ay);
}

void Viewer::wheelPixelScroll(QWheelEvent *event)
{
    m_verticalScrollAnimation->stop();
    m_horizontalScrollAnimation->stop();
    const QPoint delta = event->pixelDelta();
    QScrollBar *bar = verticalScrollBar();
    if (delta.x() != 0)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
    if (delta.y() != 0)
        bar->setValue(bar->value() - delta.y());
    if (m_continuousScroll)
        return;
    const bool noTurn = Zimbrel::Configuration::instance().getDoNotTurnPageOnScroll();
    const bool singleStep = Zimbrel::Configuration::instance().getUseSingleScrollStepToTurnPage();
    const bool noRange = bar->minimum() == bar->maximum();
    const int py = delta.y();
    if (noTurn || !((py < 0 && bar->sliderPosition() == bar->maximum()) ||
                    (py > 0 && bar->sliderPosition() == bar->minimum())))
        return;
    const bool forward = py < 0;
    if (m_wheelAtEdge || singleStep || noRange) {
        if (getMovement(event) == (forward ? Forward : Backward)) {
            if (forward)
                next();
            else
                prev();
            event->accept();
            m_wheelAtEdge = false;
        }
    } else {
        m_wheelAtEdge = true;
    }
}

void Viewer::animateWheelScroll(QPropertyAnimation *animation, QScrollBar *bar, int delta)
{
    int span = 0;
    if (animation->state() == QAbstractAnimation::Running) {
        span = animation->startValue().toInt() - animation->endValue().toInt();
        animation->stop();
    }
    animation->setDuration(scrollAnimationDuration());
    animation->setStartValue(bar->sliderPosition());
    animation->setEndValue(bar->sliderPosition() - delta - span);
    animation->start();
}

// ---- Gestures, mouse and cursor ----------------------------------------------

bool Viewer::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gesture = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gesture->gesture(Qt::PinchGesture))) {
            if (hasOpenComic()) {
                if (pinch->state() == Qt::GestureStarted) {
                    m_zoomIndicatorTimer->stop();
                    m_pinchStartZoom = m_zoom;
                    captureZoomAnchor();
                }
                applyLiveZoom(clampZoom(int(std::lround(pinch->totalScaleFactor() * m_pinchStartZoom))));
                if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled) {
                    finishLiveZoom();
                    m_zoomIndicator->hide();
                }
            }
            gesture->accept(pinch);
            return true;
        }
    }
    if (event->type() == QEvent::NativeGesture && nativePinch(static_cast<QNativeGestureEvent *>(event)))
        return true;
    return QScrollArea::event(event);
}

// Touchpad pinches reach X11 programs as native zoom gestures, not as pinch gestures:
// each step carries the change of the total scale since the previous step.
bool Viewer::nativePinch(QNativeGestureEvent *event)
{
    const Qt::NativeGestureType type = event->gestureType();
    if (type != Qt::BeginNativeGesture && type != Qt::ZoomNativeGesture && type != Qt::EndNativeGesture)
        return false;
    event->accept();
    if (!hasOpenComic())
        return true;
    if (type == Qt::EndNativeGesture) {
        if (m_nativePinchActive) {
            m_nativePinchActive = false;
            finishLiveZoom();
            m_zoomIndicator->hide();
        }
        return true;
    }
    if (!m_nativePinchActive) {
        m_nativePinchActive = true;
        m_nativePinchScale = 1.0;
        m_zoomIndicatorTimer->stop();
        m_pinchStartZoom = m_zoom;
        captureZoomAnchor();
    }
    if (type == Qt::ZoomNativeGesture) {
        m_nativePinchScale += event->value();
        applyLiveZoom(clampZoom(int(std::lround(m_nativePinchScale * m_pinchStartZoom))));
    }
    return true;
}

bool Viewer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_continuousWidget && event->type() == QEvent::MouseMove) {
        auto *move = static_cast<QMouseEvent *>(event);
        const QPointF global = move->globalPosition();
        const QPointF local = mapFromGlobal(global.toPoint());
        QMouseEvent mapped(QEvent::MouseMove, local, global, move->button(), move->buttons(), move->modifiers(),
                           QPointingDevice::primaryPointingDevice());
        m_mouseHandler->mouseMoveEvent(&mapped);
        event->accept();
        return true;
    }
    return QScrollArea::eventFilter(watched, event);
}

void Viewer::mousePressEvent(QMouseEvent *event) { m_mouseHandler->mousePressEvent(event); }

void Viewer::mouseReleaseEvent(QMouseEvent *event) { m_mouseHandler->mouseReleaseEvent(event); }

void Viewer::mouseMoveEvent(QMouseEvent *event) { m_mouseHandler->mouseMoveEvent(event); }

void Viewer::showCursor() { setCursor(m_dragging ? Qt::ClosedHandCursor : Qt::OpenHandCursor); }

void Viewer::hideCursor() { setCursor(Qt::BlankCursor); }

// ---- Overlays and messages ---------------------------------------------------

void Viewer::showNotification(const QString &text)
{
    m_notifications->setText(text);
    m_notifications->flash();
}

QString Viewer::notificationText() const { return m_notifications->textLabel()->text(); }

void Viewer::showGoToDialog() { m_goToDialog->open(); }

void Viewer::informationSwitch()
{
    m_pageLabel->updatePosition();
    if (m_informationShown)
        m_pageLabel->hide();
    else
        m_pageLabel->show();
    m_informationShown = !m_informationShown;
    writeSetting("SHOW_INFO", m_informationShown);
    m_pageLabel->adjustSize();
    m_pageLabel->update();
}

void Viewer::updateInformation()
{
    if (!hasOpenComic())
        return;
    QString text;
    if (m_continuousScroll && m_continuousModel->pageCount() > 0)
        text = QString::number(m_continuousModel->currentPage() + 1) + QLatin1Char('/') +
               QString::number(m_continuousModel->pageCount());
    else
        text = m_render->getCurrentPagesInformation();
    if (Zimbrel::Configuration::instance().getShowTimeInInfo())
        text += QStringLiteral(" - ") + QTime::currentTime().toString(QStringLiteral("HH:mm"));
    m_informationText = text;
    m_pageLabel->setText(text);
    m_pageLabel->adjustSize();
    m_pageLabel->update();
    m_pageLabel->updatePosition();
}

void Viewer::goToFlowSwitch()
{
    if (goToFlowIsVisible())
        animateHideGoToFlow();
    else if (hasOpenComic())
        animateShowGoToFlow();
}

void Viewer::showGoToFlow()
{
    if (hasOpenComic())
        animateShowGoToFlow();
}

void Viewer::animateShowGoToFlow()
{
    if (!m_goToFlow->isHidden() || m_goToFlowAnimation->state() == QAbstractAnimation::Running)
        return;
    disconnect(m_goToFlowAnimation, &QAbstractAnimation::finished, m_goToFlow, &QWidget::hide);
    connect(m_goToFlowAnimation, &QAbstractAnimation::finished, this, &Viewer::moveCursoToGoToFlow,
            Qt::UniqueConnection);
    const int x = (width() - m_goToFlow->width()) / 2;
    m_goToFlowAnimation->setStartValue(QPoint(x, height() - 10));
    m_goToFlowAnimation->setEndValue(QPoint(x, height() - m_goToFlow->height()));
    m_goToFlowAnimation->start();
    m_goToFlow->show();
    m_goToFlow->setPageNumber(comicIndex());
    m_goToFlow->centerSlide(comicIndex());
    m_goToFlow->setFocus(Qt::OtherFocusReason);
}

void Viewer::animateHideGoToFlow()
{
    if (!m_goToFlow->isVisible() || m_goToFlowAnimation->state() == QAbstractAnimation::Running)
        return;
    connect(m_goToFlowAnimation, &QAbstractAnimation::finished, m_goToFlow, &QWidget::hide, Qt::UniqueConnection);
    disconnect(m_goToFlowAnimation, &QAbstractAnimation::finished, this, &Viewer::moveCursoToGoToFlow);
    const int x = (width() - m_goToFlow->width()) / 2;
    m_goToFlowAnimation->setStartValue(QPoint(x, height() - m_goToFlow->height()));
    m_goToFlowAnimation->setEndValue(QPoint(x, height()));
    m_goToFlowAnimation->start();
    m_goToFlow->centerSlide(comicIndex());
    m_goToFlow->setPageNumber(comicIndex());
    setFocus(Qt::OtherFocusReason);
}

void Viewer::moveCursoToGoToFlow()
{
    if (Zimbrel::Configuration::instance().getDisableMouseOverGoToFlow())
        return;
    const QPoint flow = m_goToFlow->pos();
    const int fw = m_goToFlow->width();
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    int x = pointer.x() > flow.x() ? pointer.x() : flow.x() + 10;
    if (!(x < flow.x() + fw))
        x = flow.x() + fw - 10;
    const int y = pointer.y() > flow.y() ? pointer.y() : flow.y() + 10;
    QCursor::setPos(mapToGlobal(QPoint(x, y)));
    m_hideCursorTimer->stop();
    showCursor();
}

bool Viewer::goToFlowIsVisible() const { return m_goToFlow->isVisible(); }

void Viewer::translatorSwitch()
{
    if (translatorIsVisible())
        animateHideTranslator();
    else
        animateShowTranslator();
}

void Viewer::animateShowTranslator()
{
    if (!m_translator->isHidden() || m_translatorAnimation->state() == QAbstractAnimation::Running)
        return;
    disconnect(m_translatorAnimation, &QAbstractAnimation::finished, m_translator, &QWidget::hide);
    const int paneWidth = m_translator->width();
    if (m_translatorX == -10000)
        m_translatorX = (width() - paneWidth) / 2;
    const int target = std::max(0, std::min(m_translatorX, width() - paneWidth));
    const int y = m_translator->y();
    m_translatorAnimation->setStartValue(m_translator->x() < 0 ? QPoint(-paneWidth, y)
                                                               : QPoint(paneWidth + width(), y));
    m_translatorAnimation->setEndValue(QPoint(target, y));
    m_translatorAnimation->start();
    m_translator->show();
    m_translator->setFocus(Qt::OtherFocusReason);
}

void Viewer::animateHideTranslator()
{
    if (!m_translator->isVisible() || m_translatorAnimation->state() == QAbstractAnimation::Running)
        return;
    connect(m_translatorAnimation, &QAbstractAnimation::finished, m_translator, &QWidget::hide,
            Qt::UniqueConnection);
    m_translatorX = m_translator->x();
    const int paneWidth = m_translator->width();
    const int y = m_translator->y();
    m_translatorAnimation->setStartValue(m_translator->pos());
    m_translatorAnimation->setEndValue(width() / 2 < m_translator->x() + paneWidth / 2 ? QPoint(paneWidth + width(), y)
                                                                                       : QPoint(-paneWidth, y));
    m_translatorAnimation->start();
    setFocus(Qt::OtherFocusReason);
}

bool Viewer::translatorIsVisible() const { return m_translator->isVisible(); }

void Viewer::showMessageErrorOpening()
{
    tell(QMessageBox::Critical, tr("Not found"), tr("Comic not found"));
}

void Viewer::showMessageErrorOpening(const QString &message)
{
    tell(QMessageBox::Critical, tr("Error opening comic"), message);
    resetContent();
}

void Viewer::processCRCError(const QString &message) { tell(QMessageBox::Critical, tr("CRC Error"), message); }

void Viewer::leaveComicAttempt(bool forward)
{
    bool &armed = forward ? m_pendingNextComic : m_pendingPreviousComic;
    bool &other = forward ? m_pendingPreviousComic : m_pendingNextComic;
    other = false;
    if (armed) {
        armed = false;
        if (forward)
            emit openNextComic();
        else
            emit openPreviousComic();
        return;
    }
    showNotification(forward ? tr("Last page!") : tr("Cover!"));
    armed = true;
}

void Viewer::showIsCoverMessage() { leaveComicAttempt(false); }

void Viewer::showIsLastMessage() { leaveComicAttempt(true); }

// ---- Magnifying glass --------------------------------------------------------

void Viewer::magnifyingGlassSwitch()
{
    if (m_magnifyingGlassShown)
        hideMagnifyingGlass();
    else
        showMagnifyingGlass();
}

void Viewer::showMagnifyingGlass()
{
    if (!hasOpenComic())
        return;
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    m_magnifyingGlass->move(int(pointer.x() - m_magnifyingGlass->width() * 0.5f),
                            int(pointer.y() - m_magnifyingGlass->height() * 0.5f));
    m_magnifyingGlass->show();
    m_magnifyingGlass->updateImage(m_magnifyingGlass->x() + m_magnifyingGlass->width() / 2,
                                   m_magnifyingGlass->y() + m_magnifyingGlass->height() / 2);
    if (!m_magnifyingGlassShown) {
        m_magnifyingGlassShown = true;
        emit magnifyingGlassVisibilityChanged(true);
    }
}

void Viewer::hideMagnifyingGlass()
{
    m_magnifyingGlass->hide();
    if (m_magnifyingGlassShown) {
        m_magnifyingGlassShown = false;
        emit magnifyingGlassVisibilityChanged(false);
    }
}

bool Viewer::magnifyingGlassIsVisible() const { return m_magnifyingGlassShown; }

QPoint Viewer::easedMagnifierCenter(QPoint p, QSize glassSize, bool round) const
{
    const int vw = viewport()->width();
    const int vh = viewport()->height();
    if (!m_magnifyingGlassEdgeEase || vw <= 1 || vh <= 1)
        return p;
    const double nx = std::clamp((p.x() - vw / 2.0) / (vw / 2.0), -1.0, 1.0);
    const double ny = std::clamp((p.y() - vh / 2.0) / (vh / 2.0), -1.0, 1.0);

    bool easeX = true;
    bool easeY = true;
    if (const QWidget *current = widget()) {
        double cw = current->width();
        const double ch = current->height();
        if (m_continuousScroll && current == m_continuousWidget) {
            const PageLayout &layout = m_continuousModel->layout();
            const int count = m_continuousModel->pageCount();
            const int page = count > 0 ? std::clamp(m_continuousModel->pageAt(p.y() + verticalScrollBar()->value()),
                                                    0, count - 1)
                                       : -1;
            cw = page >= 0 && page < layout.displaySizes.size() ? layout.displaySizes[page].width() : -1;
        }
        easeX = cw * 0.1 > vw - cw;
        easeY = ch * 0.1 > vh - ch;
    }
    const auto smoothstep = [](double t) {
        t = std::clamp(t, 0.0, 1.0);
        return 3 * t * t - 2 * t * t * t;
    };
    double dx = easeX ? smoothstep(std::abs(nx) / 0.4) * (glassSize.width() * 0.5 * 0.3) * (nx < 0 ? -1 : 1) : 0.0;
    double dy = easeY ? smoothstep(std::abs(ny) / 0.4) * (glassSize.height() * 0.5 * 0.3) * (ny < 0 ? -1 : 1) : 0.0;
    if (round) {
        const double length = std::hypot(dx, dy);
        const double limit = std::max(glassSize.width(), glassSize.height()) / 2.0;
        if (length > limit) {
            dx *= limit / length;
            dy *= limit / length;
        }
    }
    return QPoint(int(std::lround(p.x() + dx)), int(std::lround(p.y() + dy)));
}

QImage Viewer::grabMagnifiedRegion(QPoint centre, QSize glassSize, float zoomLevel) const
{
    const int rw = int(float(glassSize.width()) * zoomLevel);
    const int rh = int(float(glassSize.height()) * zoomLevel);
    const QColor fill = backgroundColor();
    const int cx = centre.x();
    const int cy = centre.y();

    if (m_continuousScroll) {
        const int count = m_continuousModel->pageCount();
        const PageLayout &layout = m_continuousModel->layout();
        const int scrollY = verticalScrollBar()->value();
        const auto laidOut = [&](int page) {
            return page >= 0 && page < layout.displaySizes.size() ? layout.displaySizes[page] : QSize();
        };
        double m = 1.0;
        double o = 1.0;
        if (count > 0) {
            const int page = std::clamp(m_continuousModel->pageAt(scrollY + cy), 0, count - 1);
            const QImage *decoded = m_continuousProvider->image(page);
            const QSize size = laidOut(page);
            if (decoded && !decoded->isNull() && size.width() > 0 && size.height() > 0) {
                m = double(decoded->width()) / size.width();
                o = double(decoded->height()) / size.height();
            }
        }
        QImage result(int(rw * m), int(rh * o), QImage::Format_RGB32);
        result.fill(fill);
        if (count <= 0)
            return result;
        const int left = cx - rw / 2;
        const int top = scrollY + cy - rh / 2;
        const int right = left + rw;
        const int bottom = top + rh;
        const int first = std::clamp(m_continuousModel->pageAt(top), 0, count - 1);
        const int last = std::clamp(m_continuousModel->pageAt(bottom), 0, count - 1);
        QPainter painter(&result);
        for (int page = first; page <= last; ++page) {
            const QImage *decoded = m_continuousProvider->image(page);
            const QSize size = laidOut(page);
            if (!decoded || decoded->isNull() || size.isEmpty() || page >= layout.pageTops.size())
                continue;
            const int e = size.width();
            const int g = size.height();
            const int f = layout.pageTops[page];
            const int h = std::max(0, (m_continuousWidget->width() - e) / 2);
            const int x0 = std::max(left, h);
            const int y0 = std::max(top, f);
            const int x1 = std::min(right, h + e);
            const int y1 = std::min(bottom, f + g);
            if (x0 >= x1 || y0 >= y1)
                continue;
            const int dw = decoded->width();
            const int dh = decoded->height();
            QImage piece = decoded->copy((x0 - h) * dw / e, (y0 - f) * dh / g, (x1 - x0) * dw / e, (y1 - y0) * dh / g);
            const QSize wanted(int((x1 - x0) * m), int((y1 - y0) * o));
            if (piece.size() != wanted)
                piece = piece.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            painter.drawImage(QPoint(int((x0 - left) * m), int((y0 - top) * o)), piece);
        }
        return result;
    }

    if (!m_currentPage || m_currentPage->isNull() || m_content->width() <= 0 || m_content->height() <= 0) {
        QImage empty(std::max(1, rw), std::max(1, rh), QImage::Format_RGB32);
        empty.setDevicePixelRatio(devicePixelRatioF());
        empty.fill(fill);
        return empty;
    }
    const int pw = m_currentPage->width();
    const int ph = m_currentPage->height();
    const int lw = m_content->width();
    const int lh = m_content->height();
    const float d = float(pw) / float(lw);
    const int sw = int(float(rw) * d);
    const int sh = int(float(rh) * float(ph) / float(lh));
    const QScrollBar *bar = verticalScrollBar();
    const int y = bar->maximum() > bar->minimum() ? cy + bar->value() : cy - m_content->y();
    int sx = int(float(cx - m_content->x()) * d - float(sw / 2));
    int sy = int(float(ph) / float(lh) * float(y) - float(sh / 2));
    if (sw <= 0 || sh <= 0) {
        QImage empty(1, 1, QImage::Format_RGB32);
        empty.fill(fill);
        return empty;
    }
    int offsetX = 0;
    int offsetY = 0;
    if (sx < 0) {
        offsetX = -sx;
        sx = 0;
    }
    if (sy < 0) {
        offsetY = -sy;
        sy = 0;
    }
    if (offsetX == 0 && offsetY == 0 && sx + sw <= pw && sy + sh <= ph)
        return m_currentPage->copy(sx, sy, sw, sh).toImage();
    QImage result(sw, sh, QImage::Format_RGB32);
    result.fill(fill);
    QPainter painter(&result);
    const QRect source = QRect(sx, sy, sw - offsetX, sh - offsetY).intersected(m_currentPage->rect());
    if (!source.isEmpty())
        painter.drawPixmap(QPoint(offsetX, offsetY), *m_currentPage, source);
    return result;
}

BookmarksDialog *Viewer::bookmarksDialogWidget() const { return m_bookmarksDialog; }
