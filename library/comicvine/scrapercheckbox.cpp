/*
 * Calls watchTheme on construction and takes its style sheet from the theme given to restyle.
 */
#include "scrapercheckbox.h"

ScraperCheckBox::ScraperCheckBox(const QString &text, QWidget *parent)
    : QCheckBox(text, parent)
{
    watchTheme(this);
}

void ScraperCheckBox::restyle(const Theme &theme)
{
    setStyleSheet(theme.metadataScraperDialog.checkBoxQSS);
}
