#ifndef TRANSLATORSPEECH_H
#define TRANSLATORSPEECH_H

#include <QLocale>
#include <QString>

#include <memory>

class QTextToSpeech;

// What the translator pane needs of a speech engine; tests put their own in its place.
class TranslatorSpeech
{
public:
    virtual ~TranslatorSpeech() = default;
    virtual void say(const QString &text, const QLocale &locale) = 0;
};

// The platform's text to speech through Qt's default engine. GUI thread only.
class QtTranslatorSpeech : public TranslatorSpeech
{
public:
    QtTranslatorSpeech();
    ~QtTranslatorSpeech() override;
    void say(const QString &text, const QLocale &locale) override;

    // False when the system offers no speech engine at all.
    static bool engineAvailable();

private:
    std::unique_ptr<QTextToSpeech> m_engine;
};

#endif
