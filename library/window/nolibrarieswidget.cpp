/*
 * Shows a page for the state without libraries: an icon, a title, a description and two buttons
 * for creating or adding one. The constructor lays out the widgets and forwards the clicks, while
 * restyle supplies colors and pictures from the theme and can run again for another theme.
 */
#include "nolibrarieswidget.h"

#include "pageblock.h"
#include "theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

NoLibrariesWidget::NoLibrariesWidget(QWidget *parent)
    : QWidget(parent)
    , iconLabel(new QLabel(this))
    , titleLabel(new QLabel(tr("You don't have any libraries yet"), this))
    , descriptionLabel(new QLabel(
          tr("<p>You can create a library in any folder, ZimbrelLibrary will import all comics and folders from this "
             "folder. If you have created any library in the past you can open them.</p><p>Don't forget that you can "
             "use Zimbrel as a stand alone application for reading the comics on your computer.</p>"),
          this))
    , lineLabel(new QLabel(this))
    , createButton(new QPushButton(tr("create your first library"), this))
    , addButton(new QPushButton(tr("add an existing one"), this))
{
    // Without this a child widget does not paint its background, and the Window color set in
    // restyle would not show.
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    // Gives the title its size before any theme is applied; restyle replaces the whole sheet, so
    // the font values have to match there.
    titleLabel->setStyleSheet(QStringLiteral("QLabel {font-size:25px;font-weight:bold;}"));
    descriptionLabel->setWordWrap(true);
    descriptionLabel->setMaximumWidth(330);
    createButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    addButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    QWidget *block = makePageBlock(this, iconLabel, titleLabel, descriptionLabel);

    auto *buttons = new QHBoxLayout;
    buttons->addSpacing(125);
    buttons->addWidget(createButton);
    buttons->addWidget(addButton);
    buttons->addSpacing(125);

    auto *layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignHCenter);
    layout->addSpacing(25);
    // This stretch and the last one share the spare height equally. With 25 fixed pixels above and
    // 150 below, the content sits about 62 pixels above the middle.
    layout->addStretch();
    layout->addWidget(block, 0, Qt::AlignHCenter);
    layout->addSpacing(20);
    layout->addWidget(lineLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    layout->addSpacing(150);
    layout->addStretch();

    connect(createButton, &QPushButton::clicked, this, &NoLibrariesWidget::createNewLibrary);
    connect(addButton, &QPushButton::clicked, this, &NoLibrariesWidget::addExistingLibrary);

    // Theme watching starts after the labels exist, since restyle writes to them.
    watchTheme(this);
}

void NoLibrariesWidget::restyle(const Theme &theme)
{
    const NoLibrariesWidgetTheme &section = theme.noLibrariesWidget;
    // Changing a copy of the current palette keeps its other roles.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, section.backgroundColor);
    setPalette(palette);
    // A new sheet replaces the old one, so size and weight are repeated beside the color. name()
    // gives the form #rrggbb, such as #ff0000 for pure red, and drops any transparency.
    titleLabel->setStyleSheet(QStringLiteral("QLabel {font-size:25px;font-weight:bold;color:%1;}").arg(section.textColor.name()));
    descriptionLabel->setStyleSheet(QStringLiteral("QLabel {color:%1;}").arg(section.descriptionTextColor.name()));
    iconLabel->setPixmap(section.noLibrariesIcon);
    lineLabel->setPixmap(section.noLibrariesLine);
}
