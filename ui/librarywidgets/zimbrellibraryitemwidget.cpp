/*
 * Lays out one library row and switches it between its selected and normal look. isSelected is the
 * shared state: select and deselect set it, and applyStateStyle and restyle read it to choose
 * colours and icon. Clicks on the options button leave the row as showOptions.
 */
#include "zimbrellibraryitemwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

ZimbrelLibraryItemWidget::ZimbrelLibraryItemWidget(const QString &name, const QString &path, QWidget *parent)
    : QWidget(parent)
    , name(name)
    , path(path)
    , iconLabel(new QLabel)
    , nameLabel(new QLabel(name))
    , optionsButton(new QToolButton)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The labels and the button were created without a parent; adding them to this layout makes
    // them children of the row, which then deletes them.
    layout->addWidget(iconLabel, 0);
    layout->addWidget(nameLabel, 1, Qt::AlignLeft);
    layout->addWidget(optionsButton, 0, Qt::AlignVCenter);

    optionsButton->setIconSize(QSize(18, 18));
    optionsButton->setStyleSheet(QStringLiteral("QToolButton {border:none;}"));
    optionsButton->hide();
    connect(optionsButton, &QToolButton::clicked, this, &ZimbrelLibraryItemWidget::showOptions);

    // A child of the button rather than of the layout, so it is shown and hidden together with the
    // button.
    optionsLabel = new QLabel(optionsButton);
    optionsLabel->move(4, 3);
    optionsLabel->setFixedSize(14, 14);

    iconLabel->setStyleSheet(QStringLiteral("QLabel {padding:0 0 0 24px; margin:0px}"));
    nameLabel->setStyleSheet(QStringLiteral("QLabel {padding:0 0 0 3px; margin:0px;}"));

    setMinimumHeight(20);
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the selected row's background colour would not appear.
    setAttribute(Qt::WA_StyledBackground, true);

    // Comes last because restyle uses iconLabel and optionsLabel, which must exist before a theme
    // change can reach the row.
    watchTheme(this);
}

void ZimbrelLibraryItemWidget::applyStateStyle()
{
    // A style sheet replaced before the row is first polished would be drawn with the
    // rules cached for the earlier one (a list filled and selected before it is shown).
    ensurePolished();
    if (isSelected) {
        // Having no selector, these rules also reach the child widgets. The labels' own sheets set
        // just padding and margin, so the text colour and bold weight still apply to them.
        setStyleSheet(QStringLiteral("color: %1; background-color: %2; font-weight:bold;")
                          .arg(theme.libraryItem.selectedTextColor.name(),
                               theme.libraryItem.selectedBackgroundColor.name()));
    } else {
        setStyleSheet(
            QStringLiteral("background-color:transparent; color: %1;").arg(theme.libraryItem.textColor.name()));
    }
}

void ZimbrelLibraryItemWidget::select()
{
    isSelected = true;
    applyStateStyle();
    optionsButton->show();
    iconLabel->setPixmap(theme.libraryItem.libraryIconSelected.pixmap(16, 16));
}

void ZimbrelLibraryItemWidget::deselect()
{
    isSelected = false;
    applyStateStyle();
    iconLabel->setPixmap(theme.sidebarIcons.libraryIcon.pixmap(16, 16));
    optionsButton->hide();
}

void ZimbrelLibraryItemWidget::setName(const QString &name)
{
    this->name = name;
    nameLabel->setText(name);
}

void ZimbrelLibraryItemWidget::restyle(const Theme &theme)
{
    iconLabel->setPixmap((isSelected ? theme.libraryItem.libraryIconSelected : theme.sidebarIcons.libraryIcon)
                             .pixmap(16, 16));
    QPixmap options = theme.libraryItem.libraryOptionsIcon.pixmap(8, 8);
    options.setDevicePixelRatio(devicePixelRatioF());
    optionsLabel->setPixmap(options);
    // applyStateStyle reads the member theme, not the parameter that hides it here, so both must
    // hold the same theme when restyle runs.
    applyStateStyle();
}
