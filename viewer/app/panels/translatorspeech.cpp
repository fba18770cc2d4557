/*
 * Speaks text through a Qt speech engine created once at construction, and stays silent when there
 * is none.
 */
#include "translatorspeech.h"

#include <QTextToSpeech>

QtTranslatorSpeech::QtTranslatorSpeech()
{
    // Without an engine, QTextToSpeech would only complain on every call.
    if (engineAvailable())
        m_engine = std::make_unique<QTextToSpeech>();
}

// Defined here because destroying the unique_ptr needs the complete QTextToSpeech type.
QtTranslatorSpeech::~QtTranslatorSpeech() = default;

void QtTranslatorSpeech::say(const QString &text, const QLocale &locale)
{
    if (!m_engine)
        return;
    m_engine->setLocale(locale);
    m_engine->say(text);
}

bool QtTranslatorSpeech::engineAvailable()
{
    return !QTextToSpeech::availableEngines().isEmpty();
}
