/*
 * Asks for a series name and whether it must match exactly. The widget only holds the input:
 * callers fill it and read it back through the accessors, and no search starts here. The public
 * constructor delegates to the protected one, which builds everything and lets SearchVolume supply
 * a different prompt.
 */
#include "searchsinglecomic.h"

#include "scrapercheckbox.h"
#include "scraperlineedit.h"

#include <QLabel>
#include <QVBoxLayout>

SearchSingleComic::SearchSingleComic(QWidget *parent)
    : SearchSingleComic(tr("Please provide some additional information for this comic."), parent)
{
}

SearchSingleComic::SearchSingleComic(const QString &labelText, QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(labelText))
    , m_volumeEdit(new ScraperLineEdit(tr("Series:")))
    , m_exactMatchCheckBox(new ScraperCheckBox(
          tr("Use exact match search. Disable if you want to find volumes that match some of the words in the "
             "name.")))
{
    m_volumeEdit->setClearButtonEnabled(true);
    // Exact matching is the initial choice, until the user or setExactMatch() changes it.
    m_exactMatchCheckBox->setChecked(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(35);
    layout->addWidget(m_label);
    layout->addWidget(m_volumeEdit);
    layout->addWidget(m_exactMatchCheckBox);
    layout->addStretch();

    watchTheme(this);
}

// Returns the text as typed, with no trimming, so it can be empty or only spaces.
QString SearchSingleComic::getVolumeInfo() const
{
    return m_volumeEdit->text();
}

bool SearchSingleComic::getExactMatch() const
{
    return m_exactMatchCheckBox->isChecked();
}

void SearchSingleComic::setVolumeInfo(const QString &volume)
{
    m_volumeEdit->setText(volume);
}

void SearchSingleComic::setExactMatch(bool exact)
{
    m_exactMatchCheckBox->setChecked(exact);
}

// Clears the name only; the exact match choice carries over to the next search.
void SearchSingleComic::clean()
{
    m_volumeEdit->clear();
}

void SearchSingleComic::restyle(const Theme &theme)
{
    m_label->setStyleSheet(theme.metadataScraperDialog.smallLabelQSS);
}
