/*
 * Lays out a section's title row and keeps it in the theme's colours. The constructor puts the
 * title, the hidden busy indicator and a stretch in a horizontal layout; later additions go after
 * the stretch, which pushes them to the right in the order of the calls. Separators are remembered
 * so that restyle can recolour them.
 */
#include "zimbreltitledtoolbar.h"

#include "busyindicator.h"
#include "dropshadowlabel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QToolButton>

namespace {

QString separatorStyle(const QColor &color)
{
    // The name has the form #rrggbb and carries no alpha, so a translucent colour is drawn opaque.
    return QStringLiteral("QWidget {background-color:%1;}").arg(color.name());
}

}

ZimbrelTitledToolBar::ZimbrelTitledToolBar(const QString &title, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setStyleSheet(QStringLiteral("QWidget {border:0px;}"));

    nameLabel = new DropShadowLabel(this);

    busyIndicator = new BusyIndicator(this, 12);
    // A click is only passed on as a signal; hiding the indicator is left to hideBusyIndicator.
    connect(busyIndicator, &BusyIndicator::clicked, this, &ZimbrelTitledToolBar::cancelOperationRequested);
    busyIndicator->setIndicatorStyle(BusyIndicator::StyleArc);
    busyIndicator->hide();

    nameLabel->setText(title);
    nameLabel->setStyleSheet(
        QStringLiteral("QLabel {padding:0 0 0 10px; margin:0px; font-size:11px; font-weight:bold;}"));

    layout->addWidget(nameLabel);
    layout->addWidget(busyIndicator);
    layout->addStretch();

    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    setMinimumHeight(25);

    watchTheme(this);
}

// Hides QWidget's own addAction: the action goes to a new button, not to this widget's action
// list. The button takes its icon, tool tip and enabled state from the action and follows later
// changes.
void ZimbrelTitledToolBar::addAction(QAction *action)
{
    auto *button = new QToolButton(this);
    button->setCursor(Qt::ArrowCursor);
    button->setDefaultAction(action);
    button->setIconSize(QSize(16, 16));
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // The cast holds because the constructor installs a QHBoxLayout; another kind of layout would
    // break it.
    static_cast<QHBoxLayout *>(layout())->addWidget(button);
}

void ZimbrelTitledToolBar::addSpacing(int space)
{
    static_cast<QHBoxLayout *>(layout())->addSpacing(space);
}

void ZimbrelTitledToolBar::addSepartor()
{
    auto *separator = new QWidget(this);
    separator->setFixedSize(1, 14);
    // Coloured at once, because restyle reaches only separators already in the list when it runs.
    separator->setStyleSheet(separatorStyle(theme.sidebar.separatorColor));
    separators.append(separator);
    auto *row = static_cast<QHBoxLayout *>(layout());
    // With its gaps the separator takes 21 pixels: 10, 1 and 10.
    row->addSpacing(10);
    row->addWidget(separator);
    row->addSpacing(10);
}

void ZimbrelTitledToolBar::showBusyIndicator()
{
    busyIndicator->show();
}

void ZimbrelTitledToolBar::hideBusyIndicator()
{
    busyIndicator->hide();
}

void ZimbrelTitledToolBar::setTitle(const QString &title)
{
    nameLabel->setText(title);
}

void ZimbrelTitledToolBar::restyle(const Theme &theme)
{
    nameLabel->setColor(theme.sidebar.titleTextColor);
    nameLabel->setDropShadowColor(theme.sidebar.titleDropShadowColor);
    nameLabel->update();
    busyIndicator->setColor(theme.sidebar.busyIndicatorColor);
    busyIndicator->update();
    for (QWidget *separator : std::as_const(separators))
        separator->setStyleSheet(separatorStyle(theme.sidebar.separatorColor));
}
