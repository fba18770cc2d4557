// What the view shows over or beside the page: page number, go-to flow, translator, notices, boxes.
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

// ---- Overlays and messages ---------------------------------------------------

void Viewer::showNotification(const QString &text)
{
    m_notifications->setText(text);
    m_notifications->flash();
}

QString Viewer::notificationText() const { return m_notifications->textLabel()->text(); }

void Viewer::showGoToDialog() { m_goToDialog->open(); }

// Works from m_informationShown, not from the label's visibility, and saves the new state under
// SHOW_INFO so that it can be restored later.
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

// Builds the page text and fits the label to it. In continuous mode the model's zero-based page is
// shown from one, so index 4 of 20 reads "5/20", or "5/20 - 21:07" with the time switched on.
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
    // The label is resized before updatePosition(), so that it is placed by the size of the new
    // text and not of the old one.
    m_pageLabel->adjustSize();
    m_pageLabel->update();
    m_pageLabel->updatePosition();
}

void Viewer::goToFlowSwitch()
{
    // Hiding works without an open comic, while showing needs one.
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

// Slides the flow up from the bottom edge, centred. A call during a running animation is ignored,
// so a quick second press does not reverse it.
void Viewer::animateShowGoToFlow()
{
    if (!m_goToFlow->isHidden() || m_goToFlowAnimation->state() == QAbstractAnimation::Running)
        return;
    // Showing and hiding share one animation and its finished signal. Each must detach the other's
    // handler, or the flow would be hidden as soon as it had finished opening.
    disconnect(m_goToFlowAnimation, &QAbstractAnimation::finished, m_goToFlow, &QWidget::hide);
    connect(m_goToFlowAnimation, &QAbstractAnimation::finished, this, &Viewer::moveCursoToGoToFlow,
            Qt::UniqueConnection);
    const int x = (width() - m_goToFlow->width()) / 2;
    // In a viewer of 1000 by 800 with a flow of 600 by 200, x is 200 and the flow rises from y 790
    // to 600, where its lower edge meets the viewer's.
    m_goToFlowAnimation->setStartValue(QPoint(x, height() - 10));
    m_goToFlowAnimation->setEndValue(QPoint(x, height() - m_goToFlow->height()));
    m_goToFlowAnimation->start();
    // The flow is shown after start(), which has already moved it to the start position, so it
    // does not flash at its old place.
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
    // Focus returns to the viewer, so that keys work on the page again and not on the flow that is
    // sliding away.
    setFocus(Qt::OtherFocusReason);
}

// Runs when the flow has finished opening and brings the pointer onto it, unless the configuration
// forbids this. A coordinate already inside the flow is kept.
void Viewer::moveCursoToGoToFlow()
{
    if (Zimbrel::Configuration::instance().getDisableMouseOverGoToFlow())
        return;
    const QPoint flow = m_goToFlow->pos();
    const int fw = m_goToFlow->width();
    const QPoint pointer = mapFromGlobal(QCursor::pos());
    // With the flow at x 200 and 600 wide, a pointer at 150 moves to 210 and one at 900 moves to
    // 790, always 10 pixels inside the edge.
    int x = pointer.x() > flow.x() ? pointer.x() : flow.x() + 10;
    if (!(x < flow.x() + fw))
        x = flow.x() + fw - 10;
    const int y = pointer.y() > flow.y() ? pointer.y() : flow.y() + 10;
    QCursor::setPos(mapToGlobal(QPoint(x, y)));
    // The timer is stopped so that the pointer does not vanish just after it was moved.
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
    // -10000 marks a pane that has no remembered position yet, so it opens in the centre.
    if (m_translatorX == -10000)
        m_translatorX = (width() - paneWidth) / 2;
    // Keeps the pane inside a viewer that may have been resized since. With a width of 1000 and a
    // pane of 300, a remembered 900 becomes 700; a viewer narrower than the pane gives 0.
    const int target = std::max(0, std::min(m_translatorX, width() - paneWidth));
    const int y = m_translator->y();
    // The hide animation leaves the pane beyond the left or right side, so the sign of its x tells
    // from which side it should come back.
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
    // The position is saved before the animation moves the pane off screen, so the next opening
    // returns to it.
    m_translatorX = m_translator->x();
    const int paneWidth = m_translator->width();
    const int y = m_translator->y();
    m_translatorAnimation->setStartValue(m_translator->pos());
    // The pane leaves by the side nearer its centre. In a viewer 1000 wide, a pane of 300 at x 600
    // has its centre at 750 and goes right to 1300; at x 100 the centre is 250 and it goes left to
    // -300.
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
    // Unlike the overload without a message, this one also clears the view once the message has
    // been given.
    resetContent();
}

void Viewer::processCRCError(const QString &message) { tell(QMessageBox::Critical, tr("CRC Error"), message); }

// Leaving a comic takes two attempts in the same direction: the first shows a notice and arms the
// flag, the second asks for the neighbouring comic. An attempt in the other direction disarms it,
// as does a page turn that way through next() or prev().
void Viewer::leaveComicAttempt(bool forward)
{
    bool &armed = forward ? m_pendingNextComic : m_pendingPreviousComic;
    bool &other = forward ? m_pendingPreviousComic : m_pendingNextComic;
    other = false;
    if (armed) {
        // The flag is cleared before the signal, because connected slots may run at once and
        // should not find an old attempt still armed.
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
