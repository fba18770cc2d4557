/*
 * Asks whether several comics belong to one series, with "yes" chosen at the start. The two radio
 * buttons share this widget as parent, which makes them exclusive, so reading the "yes" button
 * alone is enough to know the answer.
 */
#include "seriesquestion.h"

#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

SeriesQuestion::SeriesQuestion(QWidget *parent)
    : QWidget(parent)
    , m_questionLabel(new QLabel(
          tr("You are trying to get information for various comics at once, are they part of the same series?")))
    , m_yes(new QRadioButton(tr("yes")))
    , m_no(new QRadioButton(tr("no")))
{
    m_questionLabel->setWordWrap(true);
    m_yes->setChecked(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addSpacing(35);
    layout->addWidget(m_questionLabel);
    layout->addWidget(m_yes);
    layout->addWidget(m_no);
    layout->addStretch();

    watchTheme(this);
}

bool SeriesQuestion::getYes() const
{
    return m_yes->isChecked();
}

// Checks the button wanted instead of unchecking the other: Qt ignores setChecked(false) on the
// checked button of an exclusive group, so setYes(false) has to check "no".
void SeriesQuestion::setYes(bool yes)
{
    (yes ? m_yes : m_no)->setChecked(true);
}

void SeriesQuestion::restyle(const Theme &theme)
{
    m_questionLabel->setStyleSheet(theme.metadataScraperDialog.smallLabelQSS);
    m_yes->setStyleSheet(theme.metadataScraperDialog.radioButtonQSS);
    m_no->setStyleSheet(theme.metadataScraperDialog.radioButtonQSS);
}
