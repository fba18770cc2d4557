#include "zimbrelmaintoolbar.h"

#include "theme.h"

#include <QAction>
#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QToolButton>

namespace {

QToolButton *makeButton(QWidget *parent, const QSize &iconSize = QSize())
{
    auto *button = new QToolButton(parent);
    button->setStyleSheet(QStringLiteral("QToolButton {border:none;}"));
    if (iconSize.isValid())
        button->setIconSize(iconSize);
    return button;
}

// The room the buttons leave for the folder name at the most.
constexpr int buttonsWidth = 420;
// Space kept between the name and the buttons on either side.
constexpr int nameGap = 8;

}

ZimbrelMainToolBar::ZimbrelMainToolBar(QWidget *parent)
    : QWidget(parent)
    , backButton(makeButton(this))
    , forwardButton(makeButton(this))
    , settingsButton(makeButton(this, QSize(24, 24)))
    , serverButton(makeButton(this, QSize(17, 24)))
    , helpButton(makeButton(this, QSize(14, 25)))
    , toggleComicsViewButton(makeButton(this, QSize(24, 24)))
    , fullscreenButton(makeButton(this, QSize(24, 24)))
    , currentFolderLabel(new QLabel(this))
    , mainLayout(new QHBoxLayout(this))
{
    forwardButton->setDisabled(true);
    QFont font = currentFolderLabel->font();
    font.setStyleStrategy(QFont::PreferAntialias);
    currentFolderLabel->setFont(font);

    mainLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->setSpacing(0);
    mainLayout->addSpacing(12);
    mainLayout->addWidget(backButton, 0, Qt::AlignVCenter);
    addDivider();
    mainLayout->addWidget(forwardButton, 0, Qt::AlignVCenter);
    mainLayout->addSpacing(34);
    mainLayout->addWidget(settingsButton, 0, Qt::AlignVCenter);
    mainLayout->addSpacing(3);
    addDivider();
    mainLayout->addSpacing(3);
    mainLayout->addWidget(serverButton, 0, Qt::AlignVCenter);
    mainLayout->addSpacing(3);
    addDivider();
    mainLayout->addSpacing(3);
    mainLayout->addWidget(helpButton, 0, Qt::AlignVCenter);
    mainLayout->addStretch();
    mainLayout->addWidget(toggleComicsViewButton, 0, Qt::AlignVCenter);
    mainLayout->addSpacing(3);
    addDivider();
    mainLayout->addSpacing(3);
    mainLayout->addWidget(fullscreenButton, 0, Qt::AlignVCenter);

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    watchTheme(this);
}

QSize ZimbrelMainToolBar::sizeHint() const
{
    return QSize(200, 40);
}

void ZimbrelMainToolBar::setCurrentFolderName(const QString &name)
{
    m_currentFolderName = name;
    currentFolderLabel->setText(name);
    currentFolderLabel->adjustSize();
    placeFolderLabel(size());
}

void ZimbrelMainToolBar::addDivider()
{
    auto *divider = new QLabel(this);
    divider->setPixmap(theme.mainToolbar.divider);
    m_dividers << divider;
    mainLayout->addSpacing(5);
    mainLayout->addWidget(divider, 0, Qt::AlignVCenter);
    mainLayout->addSpacing(5);
}

void ZimbrelMainToolBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), theme.mainToolbar.backgroundColor);
}

void ZimbrelMainToolBar::resizeEvent(QResizeEvent *event)
{
    placeFolderLabel(event->size());
    QWidget::resizeEvent(event);
}

bool ZimbrelMainToolBar::event(QEvent *event)
{
    const bool done = QWidget::event(event);
    // The row's items may change without a resize (the window appends the search field).
    if (event->type() == QEvent::LayoutRequest)
        placeFolderLabel(size());
    return done;
}

std::pair<int, int> ZimbrelMainToolBar::buttonsExtent(const QSize &size) const
{
    // Once the row is laid out at this width, from where the items are: an item may get more
    // than its hint (the search field grows with the stretch). Before that, from the hints:
    // the items get them and the stretch takes the rest, or they shrink and leave more room.
    const int count = mainLayout->count();
    const bool laidOut = count > 0 && mainLayout->itemAt(count - 1)->geometry().right() == size.width() - 1;
    int left = 0;
    int right = 0;
    bool pastStretch = false;
    for (int i = 0; i < count; ++i) {
        QLayoutItem *item = mainLayout->itemAt(i);
        // addStretch() leaves the stretch factor at 0: the stretch is the spacer that grows.
        if (item->spacerItem() && (item->spacerItem()->expandingDirections() & Qt::Horizontal)) {
            pastStretch = true;
            continue;
        }
        if (item->isEmpty() && !item->spacerItem())
            continue;
        if (laidOut) {
            const QRect at = item->geometry();
            if (pastStretch)
                right = std::max(right, size.width() - at.left());
            else
                left = std::max(left, at.right() + 1);
        } else {
            (pastStretch ? right : left) += item->sizeHint().width();
        }
    }
    if (laidOut)
        return { left, right };
    const QMargins margins = mainLayout->contentsMargins();
    return { left + margins.left(), right + margins.right() };
}

void ZimbrelMainToolBar::placeFolderLabel(const QSize &size)
{
    // The name is centred in the whole bar and moved aside only as far as it takes to keep
    // clear of the buttons and the search field; it gets the room between them, at most the
    // bar's width less 420.
    const auto [left, right] = buttonsExtent(size);
    const int roomLeft = left + nameGap;
    const int roomRight = size.width() - right - nameGap;
    const int available = std::max(0, std::min(size.width() - buttonsWidth, roomRight - roomLeft));
    currentFolderLabel->setMaximumWidth(available);
    currentFolderLabel->setText(
        currentFolderLabel->fontMetrics().elidedText(m_currentFolderName, Qt::ElideRight, available));
    currentFolderLabel->adjustSize();
    const int width = currentFolderLabel->width();
    const int x = std::clamp((size.width() - width) / 2, roomLeft, std::max(roomLeft, roomRight - width));
    currentFolderLabel->move(x, (size.height() - currentFolderLabel->height()) / 2);
}

void ZimbrelMainToolBar::restyle(const Theme &theme)
{
    currentFolderLabel->setStyleSheet(theme.mainToolbar.folderNameLabelQSS);
    for (QLabel *divider : std::as_const(m_dividers))
        divider->setPixmap(theme.mainToolbar.divider);
    const QList<std::pair<QToolButton *, QIcon>> icons = {
        { backButton, theme.mainToolbar.backIcon },       { forwardButton, theme.mainToolbar.forwardIcon },
        { settingsButton, theme.mainToolbar.settingsIcon }, { serverButton, theme.mainToolbar.serverIcon },
        { helpButton, theme.mainToolbar.helpIcon },       { fullscreenButton, theme.mainToolbar.fullscreenIcon },
    };
    for (const auto &[button, icon] : icons) {
        if (QAction *action = button->defaultAction())
            action->setIcon(icon);
    }
    update();
}
