/*
 * Sets up the look and selection rules shared by the result tables and styles them from the theme.
 */
#include "scrapertableview.h"

#include <QHeaderView>

ScraperTableView::ScraperTableView(QWidget *parent)
    : QTableView(parent)
{
    setShowGrid(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(24);
    verticalHeader()->setSectionsClickable(false);
    verticalHeader()->setVisible(false);
    horizontalHeader()->setStretchLastSection(true);
    // Header clicks are off by default; a table that sorts by column has to turn them on again, as
    // SelectVolume does.
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setMinimumSectionSize(85);
    setCornerButtonEnabled(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAlternatingRowColors(true);
    watchTheme(this);
}

void ScraperTableView::restyle(const Theme &theme)
{
    setStyleSheet(theme.metadataScraperDialog.tableViewQSS);
}
