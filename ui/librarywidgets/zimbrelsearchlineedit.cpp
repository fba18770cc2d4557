/*
 * A search field whose text changes reach two slots: one swaps the buttons, the other emits
 * filterChanged. The second connection is held in m_notifying so that it can be cut alone for a
 * silent clear. The child widgets are placed by hand in resizeEvent, and the paddings worked out
 * in the constructor keep the typed text away from them. restyle reads those paddings and the
 * children, so they are set up before watchTheme.
 */
#include "zimbrelsearchlineedit.h"

#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

#include <cmath>

ZimbrelSearchLineEdit::ZimbrelSearchLineEdit(QWidget *parent)
    : QLineEdit(parent)
    , clearButton(new QToolButton(this))
    , filtersButton(new QToolButton(this))
    , searchLabel(new QLabel(this))
{
    clearButton->setIconSize(QSize(12, 12));
    clearButton->setCursor(Qt::ArrowCursor);
    clearButton->hide();
    connect(clearButton, &QToolButton::clicked, this, &QLineEdit::clear);

    filtersButton->setAutoRaise(true);
    filtersButton->setFixedSize(18, 18);
    filtersButton->setIconSize(QSize(10, 6));
    filtersButton->setCursor(Qt::ArrowCursor);
    filtersButton->setPopupMode(QToolButton::InstantPopup);
    filtersButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    filtersButton->setToolTip(tr("Search filters"));
    filtersButton->hide();

    connect(this, &QLineEdit::textChanged, this, &ZimbrelSearchLineEdit::updateCloseButton);

    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // Room for the icon at the left and a button at the right: a frame of 2 gives 28 and 24.
    leftPadding = frame + 26;
    rightPadding = frame + 22;

    const QSize hint = minimumSizeHint();
    const int side = clearButton->sizeHint().height() + frame * 2 + 2;
    // Only the width minimum stays in force, since setFixedHeight below replaces the height
    // limits.
    setMinimumSize(qMax(hint.width(), side), qMax(hint.height(), side));
    setMaximumWidth(255);
    setFixedHeight(26);

    setPlaceholderText(tr("type to search"));
    m_notifying = connect(this, &QLineEdit::textChanged, this, &ZimbrelSearchLineEdit::processText);

    watchTheme(this);
}

void ZimbrelSearchLineEdit::updateCloseButton(const QString &text)
{
    clearButton->setVisible(!text.isEmpty());
    // Both buttons sit at the right edge, so they must not show together: this one needs an empty
    // field, the clear button a filled one.
    filtersButton->setVisible(filtersButton->menu() != nullptr && text.isEmpty());
}

void ZimbrelSearchLineEdit::processText(const QString &text)
{
    emit filterChanged(text);
}

void ZimbrelSearchLineEdit::setFiltersMenu(QMenu *menu)
{
    filtersButton->setMenu(menu);
    // Setting a menu changes no text, so updateCloseButton does not run and the visibility is
    // worked out here.
    filtersButton->setVisible(menu != nullptr && text().isEmpty());
}

void ZimbrelSearchLineEdit::clearWithoutNotifying()
{
    // The connection to updateCloseButton stays, so the clear button still hides. The new handle
    // must be stored, or the next call could not disconnect it.
    disconnect(m_notifying);
    clear();
    m_notifying = connect(this, &QLineEdit::textChanged, this, &ZimbrelSearchLineEdit::processText);
}

void ZimbrelSearchLineEdit::resizeEvent(QResizeEvent *event)
{
    Q_UNUSED(event)
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    const int margin = style()->pixelMetric(QStyle::PM_LayoutRightMargin);
    const QRect r = rect();

    // Centred vertically: in a field 26 high, the button of 18 starts at y 4.
    filtersButton->move(r.right() - margin - frame - filtersButton->width() - 6,
                        (height() - filtersButton->height()) / 2);
    const QSize clearHint = clearButton->sizeHint();
    clearButton->move(r.right() - clearHint.width() - margin - frame - 6, (r.bottom() - clearHint.height() + 2) / 2);
    searchLabel->move(8, (r.bottom() - searchLabel->sizeHint().height() + 2) / 2);
}

QPixmap ZimbrelSearchLineEdit::chevron(const QColor &color) const
{
    const qreal ratio = devicePixelRatioF();
    // Sized in device pixels and rounded up: a ratio of 1.25 gives 13 by 8. Once the ratio is set,
    // the painter works in logical units, so the points below hold for any screen.
    QPixmap pixmap(int(std::ceil(10 * ratio)), int(std::ceil(6 * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF points[] = {{1, 1}, {5, 5}, {9, 1}};
    painter.drawPolyline(points, 3);
    return pixmap;
}

void ZimbrelSearchLineEdit::restyle(const Theme &theme)
{
    // Until a theme is built the template is empty: there are no paddings to fill.
    const QString &style = theme.searchLineEdit.lineEditQSS;
    // Each arg call fills the lowest numbered marker left, so the left padding has to go in first.
    setStyleSheet(style.isEmpty() ? QString() : style.arg(leftPadding).arg(rightPadding));
    searchLabel->setStyleSheet(theme.searchLineEdit.labelQSS);
    clearButton->setStyleSheet(theme.searchLineEdit.toolButtonQSS);
    filtersButton->setStyleSheet(QStringLiteral(
        "QToolButton { border: none; padding: 0px; }QToolButton::menu-indicator { image: none; width: 0px; }"));
    searchLabel->setPixmap(theme.searchLineEdit.searchIcon);
    clearButton->setIcon(QIcon(theme.searchLineEdit.clearIcon));
    filtersButton->setIcon(QIcon(chevron(theme.searchLineEdit.iconColor)));
}
