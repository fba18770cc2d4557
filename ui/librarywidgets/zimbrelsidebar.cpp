/*
 * Builds the library window's left column and keeps its split position and colours. The
 * constructor nests the parts in layouts, puts the folder and reading list panes in the splitter,
 * and restores the saved position once both panes exist; closeEvent saves it again. Lines made by
 * newSeparator are collected in a list, which restyle walks to recolour them. The section titles
 * start empty and get their text in restyle.
 */
#include "zimbrelsidebar.h"

#include "zimbrelfoldersview.h"
#include "zimbrellibrarylistwidget.h"
#include "zimbrelreadinglistsview.h"
#include "zimbrelsidebarseparator.h"
#include "zimbreltitledtoolbar.h"

#include <QPainter>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

const QString kSplitterKey = QStringLiteral("SIDEBAR_SPLITTER_STATUS");

}

ZimbrelSideBar::ZimbrelSideBar(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);

    m_settings = new QSettings(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
                                   + QStringLiteral("/ZimbrelLibrary.ini"),
                               QSettings::IniFormat, this);
    // The group stays open for the life of the object, so keys used here are stored under
    // libraryConfig, and another beginGroup would nest inside it.
    m_settings->beginGroup(QStringLiteral("libraryConfig"));

    // These are created without a parent; the layouts and the splitter adopt them below, which
    // makes the side bar their owner.
    foldersView = new ZimbrelFoldersView;
    readingListsView = new ZimbrelReadingListsView;
    librariesList = new ZimbrelLibraryListWidget;
    librariesTitle = new ZimbrelTitledToolBar(QString());
    foldersTitle = new ZimbrelTitledToolBar(QString());
    readingListsTitle = new ZimbrelTitledToolBar(QString());
    splitter = new QSplitter(Qt::Vertical);

    librariesList->setContextMenuPolicy(Qt::ActionsContextMenu);
    librariesList->setFocusPolicy(Qt::NoFocus);
    librariesList->setAttribute(Qt::WA_MacShowFocusRect, false);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(5);
    layout->addWidget(librariesTitle);
    layout->addSpacing(4);
    layout->addWidget(newSeparator());
    layout->addSpacing(3);
    layout->addWidget(librariesList);
    layout->addSpacing(11);
    layout->addWidget(splitter);

    auto *foldersContainer = new QWidget;
    auto *foldersLayout = new QVBoxLayout(foldersContainer);
    foldersLayout->setContentsMargins(0, 0, 0, 0);
    foldersLayout->setSpacing(0);
    foldersLayout->addWidget(newSeparator());
    foldersLayout->addSpacing(4);
    foldersLayout->addWidget(foldersTitle);
    foldersLayout->addSpacing(4);
    foldersLayout->addWidget(newSeparator());
    foldersLayout->addSpacing(4);
    foldersLayout->addWidget(foldersView);
    foldersLayout->addSpacing(6);
    splitter->addWidget(foldersContainer);
    // Added second, so it has index 1 and handle(1) is the one between the panes; Qt keeps
    // handle(0) hidden. Swapping the two addWidget calls would put the reading lists title above
    // the folders.
    splitter->addWidget(readingListsView);

    // The reading-lists title lives in the handle, so dragging the title moves the split.
    auto *handleLayout = new QVBoxLayout(splitter->handle(1));
    handleLayout->setContentsMargins(0, 0, 0, 0);
    handleLayout->setSpacing(0);
    handleLayout->addWidget(newSeparator());
    handleLayout->addSpacing(4);
    handleLayout->addWidget(readingListsTitle);
    handleLayout->addSpacing(4);
    handleLayout->addWidget(newSeparator());
    handleLayout->addSpacing(4);
    // Takes up spare height in the handle, keeping the title and its lines at the top.
    handleLayout->addStretch();

    // Must come after both panes are added, as the saved sizes are applied to the panes present.
    // With nothing stored, the default split stays.
    if (m_settings->contains(kSplitterKey))
        splitter->restoreState(m_settings->value(kSplitterKey).toByteArray());

    watchTheme(this);
}

ZimbrelSideBar::~ZimbrelSideBar() = default;

// The separator has no parent yet: the caller must add it to a layout. The list only points to it,
// for restyle.
ZimbrelSideBarSeparator *ZimbrelSideBar::newSeparator()
{
    auto *separator = new ZimbrelSideBarSeparator;
    separators.append(separator);
    return separator;
}

QSize ZimbrelSideBar::sizeHint() const
{
    return {275, 200};
}

void ZimbrelSideBar::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.fillRect(rect(), theme.sidebar.backgroundColor);
}

void ZimbrelSideBar::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    m_settings->setValue(kSplitterKey, splitter->saveState());
    // Writes the file now instead of leaving it to a later event loop pass.
    m_settings->sync();
}

void ZimbrelSideBar::restyle(const Theme &theme)
{
    splitter->setStyleSheet(theme.sidebar.splitterQSS);

    QString libraries = tr("Libraries");
    QString folders = tr("Folders");
    QString readingLists = tr("Reading Lists");
    // The titles are translated afresh on each call, so a theme without uppercase labels gets the
    // mixed case back.
    if (theme.sidebar.uppercaseLabels) {
        libraries = libraries.toUpper();
        folders = folders.toUpper();
        readingLists = readingLists.toUpper();
    }
    librariesTitle->setTitle(libraries);
    foldersTitle->setTitle(folders);
    readingListsTitle->setTitle(readingLists);

    for (ZimbrelSideBarSeparator *separator : std::as_const(separators)) {
        // The colour is a plain field, so the change shows only after the update call.
        separator->color = theme.sidebar.sectionSeparatorColor;
        separator->update();
    }
    update();
}
