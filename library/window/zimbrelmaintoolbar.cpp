#include "zimbrelmaintoolbar.h"

#include "theme.h"

#include <QAction>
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

std::pair<int, int> ZimbrelMainToolBar::buttonsExtent() const
{
    // From the size hints, not the geometry, so it holds before the row is first laid out; the
    // items get their hints and the stretch takes the rest, or they shrink and leave more room.
    int left = 0;
    int right = 0;
    bool pastStretch = false;
    for (int i = 0; i < mainLayout->count(); ++i) {
        if (mainLayout->stretch(i) > 0) {
            pastStretch = true;
            continue;
        }
        QLayoutItem *item = mainLayout->itemAt(i);
        if (item->isEmpty() && !item->spacerItem())
            continue;
        (pastStretch ? right : left) += item->sizeHint().width();
    }
    const QMargins margins = mainLayout->contentsMargins();
    return { left + margins.left(), right + margins.right() };
}

void ZimbrelMainToolBar::placeFolderLabel(const QSize &size)
{
    // Centred in the whole bar, the name may only reach as far as the wider side's buttons allow.
    const auto [left, right] = buttonsExtent();
    const int clear = 2 * (size.width() / 2 - std::max(left, right) - nameGap);
    const int available = std::max(0, std::min(size.width() - buttonsWidth, clear));
    currentFolderLabel->setMaximumWidth(available);
    currentFolderLabel->setText(
        currentFolderLabel->fontMetrics().elidedText(m_currentFolderName, Qt::ElideRight, available));
    currentFolderLabel->adjustSize();
    currentFolderLabel->move((size.width() - currentFolderLabel->width()) / 2,
                             (size.height() - currentFolderLabel->height()) / 2);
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
