/*
 * Pairs a list of section titles with a stack of pages in a splitter, linked by position: the
 * list's current row is used directly as the page index. Sections must therefore be added through
 * addSection, which appends to both sides together. The size hint is derived from the same two
 * width helpers that set the splitter.
 */
#include "zimbrelsettingswidget.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>

ZimbrelSettingsWidget::ZimbrelSettingsWidget(QWidget *parent)
    : QWidget(parent)
    , sectionList(new QListWidget)
    , pages(new QStackedWidget)
    , splitter(new QSplitter(Qt::Horizontal))
{
    sectionList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sectionList->setMinimumWidth(140);
    sectionList->setSelectionMode(QAbstractItemView::SingleSelection);
    sectionList->setUniformItemSizes(true);
    sectionList->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    pages->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    splitter->addWidget(sectionList);
    splitter->addWidget(pages);
    // These calls go by index, so both widgets must already be in the splitter. Spare width goes
    // to the pages.
    splitter->setCollapsible(0, false);
    splitter->setCollapsible(1, false);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    connect(sectionList, &QListWidget::currentRowChanged, pages, &QStackedWidget::setCurrentIndex);
}

int ZimbrelSettingsWidget::addSection(QWidget *page, const QString &title, const QIcon &icon)
{
    const int index = pages->addWidget(page);
    sectionList->addItem(new QListWidgetItem(icon, title));

    // Each added section resets the splitter, including a position the user has dragged it to.
    splitter->setSizes({listWidth(), pageWidth()});
    updateGeometry();

    if (sectionList->currentRow() < 0)
        sectionList->setCurrentRow(0);
    return index;
}

QSize ZimbrelSettingsWidget::sizeHint() const
{
    const int width = splitter->handleWidth() + pageWidth() + listWidth();
    const int height = qMax(sectionList->sizeHint().height(), pages->sizeHint().height());
    return {width, height};
}

int ZimbrelSettingsWidget::listWidth() const
{
    // A widest title of 150 gives 182; one of 90 gives 122 and is raised to 140, as is an empty
    // list.
    return qMax(140, sectionList->sizeHintForColumn(0) + 32);
}

int ZimbrelSettingsWidget::pageWidth() const
{
    // Keeps the width within 400 to 530: a hint of 300 gives 400, one of 600 gives 530.
    return qBound(400, pages->sizeHint().width(), 530);
}
