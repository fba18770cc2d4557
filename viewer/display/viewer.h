#ifndef VIEWER_H
#define VIEWER_H

#include "readingprogress.h"
#include "scrollmanagement.h"
#include "scrollorder.h"
#include "themable.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QMessageBox>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QScrollArea>
#include <QSize>

#include <functional>

class BookmarksDialog;
class ComicDB;
class GoToDialog;
class GoToFlowWidget;
class PageLabelWidget;
class ZimbrelTranslator;
class ContinuousPageProvider;
class ContinuousPageWidget;
class ContinuousViewModel;
class MagnifyingGlass;
class MouseHandler;
class NotificationsLabelWidget;
class QLabel;
class QNativeGestureEvent;
class QParallelAnimationGroup;
class QPixmap;
class QPropertyAnimation;
class QScrollBar;
class QSettings;
class QTimer;
class Render;

// The page view of the viewer: a scroll area showing the current page (or two)
// fitted and zoomed, a one-line message, or the strip of continuous mode. Owns
// the page pipeline and the continuous-mode objects, turns pages on keys, wheel
// and mouse, and reports the reading state into a comic record. GUI thread only;
// decoding happens on the pipeline's threads and reaches it through signals.
class Viewer : public QScrollArea, public ScrollManagement, public Themable
{
    Q_OBJECT
    friend class MouseHandler;

public:
    explicit Viewer(QWidget *parent = nullptr);
    ~Viewer() override;

    QList<int> getCurrentPageIndexes() const;
    void updateComic(ComicDB &comic);
    void setContinuousScrollMode(bool enabled, bool storeSetting);
    void setMangaMode(bool manga, bool storeSetting);
    void moveView(Qt::Key key);

    // Used by the loupe, which reaches them through its parent.
    QPoint easedMagnifierCenter(QPoint p, QSize glassSize, bool round) const;
    QImage grabMagnifiedRegion(QPoint centre, QSize glassSize, float zoomLevel) const;

    // Read-only state for the main window and for inspection.
    Render *pageRender() const { return m_render; }
    ContinuousViewModel *continuousViewModel() const { return m_continuousModel; }
    ContinuousPageProvider *continuousPageProvider() const { return m_continuousProvider; }
    ContinuousPageWidget *continuousPageWidget() const { return m_continuousWidget; }
    MagnifyingGlass *magnifyingGlassWidget() const { return m_magnifyingGlass; }
    GoToFlowWidget *goToFlowWidget() const { return m_goToFlow; }
    ZimbrelTranslator *translatorWidget() const { return m_translator; }
    PageLabelWidget *pageLabelWidget() const { return m_pageLabel; }
    NotificationsLabelWidget *notificationsLabelWidget() const { return m_notifications; }
    GoToDialog *goToDialogWidget() const { return m_goToDialog; }
    BookmarksDialog *bookmarksDialogWidget() const;
    QLabel *contentLabel() const { return m_content; }
    QLabel *messageLabelWidget() const { return m_messageLabel; }
    QLabel *zoomIndicatorLabel() const { return m_zoomIndicator; }
    const QPixmap *currentPagePixmap() const { return m_currentPage; }
    bool isDoublePage() const { return m_doublePage; }
    bool isContinuousScroll() const { return m_continuousScroll; }
    int rotation() const { return m_rotation; }
    int continuousPageIndex() const { return m_continuousPage; }
    bool isLiveZoomActive() const { return m_liveZoomActive; }
    bool informationIsShown() const { return m_informationShown; }
    // The text of the page-number label and of the last notification.
    QString informationText() const { return m_informationText; }
    QString notificationText() const;

    // Errors about the comic go through `tell`: a box over the view unless replaced (the window
    // routes them through its own asker).
    std::function<void(QMessageBox::Icon icon, const QString &title, const QString &text)> tell;

signals:
    void backgroundChanges();
    void pageAvailable(bool);
    void pageIsBookmark(bool);
    void comicLoaded();
    void reset();
    void openNextComic();
    void openPreviousComic();
    void zoomUpdated(int);
    void magnifyingGlassVisibilityChanged(bool visible);
    void magnifyingGlassSizeUp();
    void magnifyingGlassSizeDown();
    void magnifyingGlassZoomIn();
    void magnifyingGlassZoomOut();
    void resetMagnifyingGlass();

public slots:
    void prepareForOpening();
    void open(const QString &pathFile, int atPage);
    void open(const QString &pathFile);
    void open(const QString &pathFile, const ComicDB &comic);

    void updatePage();
    void updateContentSize();
    void updateVerticalScrollBar();
    void onImageOptionsChanged();
    void updateOptions();
    void updateImageOptions();
    void updateFilters(int brightness, int contrast, int gamma);
    void updateBackgroundColor(const QColor &color);
    void updateConfig(QSettings *settings);

    void resetContent();
    void setLoadingMessage();
    void setPageUnavailableMessage();
    void configureContent(const QString &msg);

    void increaseZoomFactor();
    void decreaseZoomFactor();
    void setZoomFactor(int zoom);
    int getZoomFactor() const;
    void updateZoomRatio(int ratio);

    void doublePageSwitch();
    void doubleMangaPageSwitch();
    void setMangaWithoutStoringSetting(bool manga);
    bool getIsMangaMode() const;
    void setContinuousScroll(bool enabled);
    void setContinuousScrollWithoutStoringSetting(bool enabled);
    void rotateLeft();
    void rotateRight();
    void offsetDoublePageToTheLeft();
    void offsetDoublePageToTheRight();

    void setBookmark(bool set);
    void save();
    void setBookmarks();
    int getCurrentPageNumber() const;

    void createConnections();

    // Navigation.
    void prev();
    void next();
    void left();
    void right();
    void goToFirstPage();
    void goToLastPage();
    void goTo(unsigned int page);
    void scrollDown();
    void scrollUp();
    void scrollForward();
    void scrollBackward();
    void scrollForwardHorizontalFirst();
    void scrollBackwardHorizontalFirst();
    void scrollForwardVerticalFirst();
    void scrollBackwardVerticalFirst();
    void hideCursor();
    void showCursor();
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    // Overlays and messages.
    void showGoToDialog();
    void informationSwitch();
    void updateInformation();
    void goToFlowSwitch();
    void showGoToFlow();
    void moveCursoToGoToFlow();
    void animateShowGoToFlow();
    void animateHideGoToFlow();
    bool goToFlowIsVisible() const;
    void translatorSwitch();
    void animateShowTranslator();
    void animateHideTranslator();
    bool translatorIsVisible() const;
    void showMessageErrorOpening();
    void showMessageErrorOpening(const QString &message);
    void processCRCError(const QString &message);
    void showIsCoverMessage();
    void showIsLastMessage();

    // Magnifying glass.
    void magnifyingGlassSwitch();
    void showMagnifyingGlass();
    void hideMagnifyingGlass();
    bool magnifyingGlassIsVisible() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    bool hasOpenComic() const;
    int pageCount() const;
    int comicIndex() const;
    QColor backgroundColor() const;
    void setBackground(const QColor &color);
    void setActiveWidget(QWidget *widget);
    void endLiveZoom();
    // Tells the pipeline how single pages will be shown, so their renders scale them.
    void pushPageTarget();
    void repaintContinuous();
    void applyContinuousZoom();
    void showNotification(const QString &text);
    void setProviderLevels(int brightness, int contrast, int gamma);

    bool nativePinch(QNativeGestureEvent *event);
    bool applyLiveZoom(int ratio);
    void finishLiveZoom();
    void captureZoomAnchor();
    void restoreZoomAnchor();

    bool isAtEdge(int edge) const;
    ScrollOrder::Bars scrollBars() const;
    void takeScrollStep(const ScrollOrder::Step &step);
    ReadingProgress::Place readingPlace() const;
    void scrollStep(int firstEdge, int secondEdge, bool forward);
    void animateScrollTo(int x, int y);
    int scrollAnimationDuration() const;
    void animateWheelScroll(QPropertyAnimation *animation, QScrollBar *bar, int delta);
    void wheelAngleScroll(QWheelEvent *event);
    void wheelPixelScroll(QWheelEvent *event);
    void ctrlWheelZoom(QWheelEvent *event);
    void turnAndPlace(bool forward, bool horizontalToMaximum);
    void animateVerticalTo(int target);
    void stepZoom(int delta);
    void syncBeforeTurn();
    void leavePage();
    // The first attempt to leave the comic notifies, the second opens the neighbour.
    void leaveComicAttempt(bool forward);

    void onContinuousPageCount(unsigned int count);
    void onContinuousPageDecoded(int page);
    // The page continuous mode treats as current is on screen.
    void continuousPageShown();
    void onContinuousLayoutChanged();
    void onContinuousScrollValueChanged(int value);
    void onRenderPageChanged(int index);
    void syncRenderToContinuousPage();

    bool m_informationShown = false;
    bool m_doublePage = false;
    bool m_doubleMangaPage = false;
    bool m_continuousScroll = false;
    int m_zoom = 100;
    QPropertyAnimation *m_verticalScrollAnimation = nullptr;
    QPropertyAnimation *m_horizontalScrollAnimation = nullptr;
    QParallelAnimationGroup *m_scrollAnimationGroup = nullptr;
    int m_scrollTarget = 0;
    PageLabelWidget *m_pageLabel = nullptr;
    GoToFlowWidget *m_goToFlow = nullptr;
    GoToDialog *m_goToDialog = nullptr;
    // A child of the Viewer's parent, so it may outlive or precede the Viewer.
    QPointer<BookmarksDialog> m_bookmarksDialog;
    QPropertyAnimation *m_goToFlowAnimation = nullptr;
    QPixmap *m_currentPage = nullptr;
    bool m_wheelAtEdge = false;
    Render *m_render = nullptr;
    QTimer *m_hideCursorTimer = nullptr;
    int m_direction = 1;
    bool m_dragging = false;
    QLabel *m_content = nullptr;
    QLabel *m_messageLabel = nullptr;
    ContinuousPageWidget *m_continuousWidget = nullptr;
    ContinuousPageProvider *m_continuousProvider = nullptr;
    ContinuousViewModel *m_continuousModel = nullptr;
    int m_continuousPage = -1;
    int m_rotation = 0;
    bool m_syncingRender = false;
    bool m_suppressScrollSync = false;
    ZimbrelTranslator *m_translator = nullptr;
    int m_translatorX = -10000;
    QPropertyAnimation *m_translatorAnimation = nullptr;
    NotificationsLabelWidget *m_notifications = nullptr;
    bool m_pendingNextComic = false;
    bool m_pendingPreviousComic = false;
    MagnifyingGlass *m_magnifyingGlass = nullptr;
    bool m_magnifyingGlassShown = false;
    bool m_restoreMagnifyingGlass = false;
    bool m_magnifyingGlassEdgeEase = true;
    int m_pinchStartZoom = 100;
    bool m_nativePinchActive = false;
    double m_nativePinchScale = 1.0;
    QPoint m_zoomAnchor;
    QPointF m_zoomAnchorRelative{0.5, 0.5};
    QLabel *m_zoomIndicator = nullptr;
    QTimer *m_zoomIndicatorTimer = nullptr;
    QTimer *m_liveZoomTimer = nullptr;
    bool m_liveZoomActive = false;
    bool m_liveZoomSavedScaledContents = false;
    QSize m_liveZoomBaseSize{-1, -1};
    int m_liveZoomBaseZoom = 100;
    int m_ctrlWheelAccumulator = 0;
    QElapsedTimer m_ctrlWheelTimer;
    MouseHandler *m_mouseHandler = nullptr;
    // The levels the pages are drawn with (-1: the stored setting).
    int m_appliedBrightness = -1;
    int m_appliedContrast = -1;
    int m_appliedGamma = -1;
    QString m_informationText;
    // Where a reading-order turn puts the horizontal bar once the new page is shown:
    // 1 its maximum, -1 its minimum, 0 already placed.
    int m_pendingHorizontalEdge = 0;
    // The size in the comic of the single page on show (it may be shown from a scaled picture).
    QSize m_currentPageNaturalSize;
};

#endif
