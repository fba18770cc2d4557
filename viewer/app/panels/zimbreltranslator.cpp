/*
 * Lays out the translator pane and runs its searches. translate() starts one TranslationLoader
 * thread per search, whose signals come back to the GUI thread and end in setTranslation() or
 * error(); a request counter lets only the newest search change the pane. The searched text and
 * its language are kept for play(), which speaks the source text and not the translation. The top
 * strip of the pane serves as a handle for dragging it.
 */
#include "zimbreltranslator.h"

#include "configuration.h"
#include "translationloader.h"
#include "translatorspeech.h"
#include "zimbrelbusywidget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QTextEdit>
#include <QVBoxLayout>

const char *ZimbrelTranslator::defaultServiceUrl = "https://api.mymemory.translated.net";

ZimbrelTranslator::ZimbrelTranslator(QWidget *parent)
    : QWidget(parent)
    , m_serviceUrl(configuredServiceUrl())
{
    // A child widget without a cursor of its own takes over its parent's.
    setCursor(Qt::ArrowCursor);
    // restyle() colours the pane through the palette's Window colour, which is painted only with
    // auto-fill on.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 12, 18, 12);
    layout->setSpacing(0);
    setContentsMargins(0, 0, 0, 0);

    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(0);
    m_title = new QLabel(tr("Zimbrel translator"), this);
    m_closeButton = new QPushButton(this);
    m_closeButton->setFlat(true);
    m_closeButton->setFixedSize(14, 14);
    m_closeButton->setStyleSheet(QStringLiteral("QPushButton {margin:0;padding:0;border:none;}"));
    titleRow->addWidget(m_title);
    titleRow->addStretch();
    titleRow->addWidget(m_closeButton);
    layout->addLayout(titleRow);

    layout->addSpacing(12);
    m_text = new QTextEdit(this);
    m_text->setFixedHeight(110);
    layout->addWidget(m_text);

    layout->addSpacing(12);
    auto *languageRow = new QHBoxLayout;
    m_from = new QComboBox(this);
    m_to = new QComboBox(this);
    m_from->setFixedHeight(22);
    m_to->setFixedHeight(22);
    m_arrowLabel = new QLabel(this);
    m_searchButton = new QPushButton(this);
    m_searchButton->setFixedSize(22, 22);
    languageRow->addWidget(m_from, 1);
    languageRow->addSpacing(9);
    languageRow->addWidget(m_arrowLabel);
    languageRow->addSpacing(9);
    languageRow->addWidget(m_to, 1);
    languageRow->addSpacing(9);
    languageRow->addWidget(m_searchButton);
    layout->addLayout(languageRow);

    layout->addSpacing(15);
    auto *headerRow = new QHBoxLayout;
    m_resultsTitle = new QLabel(tr("Translation"), this);
    m_speakButton = new QPushButton(this);
    m_speakButton->setStyleSheet(QStringLiteral("QPushButton {border:none;}"));
    headerRow->addWidget(m_resultsTitle, 0, Qt::AlignVCenter);
    headerRow->addSpacing(10);
    headerRow->addWidget(m_speakButton, 0, Qt::AlignVCenter);
    headerRow->addStretch();
    layout->addLayout(headerRow);

    layout->addSpacing(12);
    m_resultText = new QLabel(this);
    m_resultText->setWordWrap(true);
    layout->addWidget(m_resultText);
    layout->addStretch();
    m_clearButton = new QPushButton(tr("clear"), this);
    m_clearButton->setMinimumWidth(95);
    layout->addWidget(m_clearButton, 0, Qt::AlignRight);

    resize(400, 479);
    // The result widgets stay hidden until a search has something to show.
    m_resultsTitle->hide();
    m_speakButton->hide();
    m_resultText->hide();

    populateCombos();

    m_busyIndicator = new ZimbrelBusyWidget(this);
    // Placed once, from the size set above, centred across and two thirds down the free height. An
    // indicator of 70 by 70 would go to (165, 272).
    m_busyIndicator->move((width() - m_busyIndicator->width()) / 2, (height() - m_busyIndicator->height()) * 2 / 3);
    m_busyIndicator->hide();

    connect(m_searchButton, &QPushButton::clicked, this, &ZimbrelTranslator::translate);
    connect(m_speakButton, &QPushButton::clicked, this, &ZimbrelTranslator::play);
    connect(m_clearButton, &QPushButton::clicked, this, &ZimbrelTranslator::clear);
    connect(m_closeButton, &QPushButton::clicked, this, &ZimbrelTranslator::closePane);

    m_speech = std::make_unique<QtTranslatorSpeech>();
    // restyle() touches nearly every child widget, so the theme is watched only after they all
    // exist.
    watchTheme(this);
    show();
}

ZimbrelTranslator::~ZimbrelTranslator() = default;

// A missing setting gives an invalid URL and falls back to the default. So does one without a
// host: "localhost/api" has no scheme and parses as a mere path.
QUrl ZimbrelTranslator::configuredServiceUrl()
{
    const QSettings settings(Zimbrel::Configuration::settingsFilePath(), QSettings::IniFormat);
    const QUrl url(settings.value(QStringLiteral("TRANSLATOR_SERVICE_URL")).toString());
    return url.isValid() && !url.host().isEmpty() ? url : QUrl(QLatin1String(defaultServiceUrl));
}

// Replaces the speech engine made by the constructor. Null is accepted and makes play() do
// nothing.
void ZimbrelTranslator::setSpeech(std::unique_ptr<TranslatorSpeech> speech)
{
    m_speech = std::move(speech);
}

void ZimbrelTranslator::populateCombos()
{
    // The name is what the user sees; the code travels as item data, goes to the service as the
    // language and later selects the locale for speech.
    static const std::pair<const char *, const char *> languages[] = {
        {"Arabic", "ar"}, {"Bulgarian", "bg"}, {"Catalan", "ca"}, {"Chinese Simplified", "zh-CN"},
        {"Chinese Traditional", "zh-TW"}, {"Czech", "cs"}, {"Danish", "da"}, {"Dutch", "nl"},
        {"English", "en"}, {"Estonian", "et"}, {"Finnish", "fi"}, {"French", "fr"},
        {"German", "de"}, {"Greek", "el"}, {"Haitian Creole", "ht"}, {"Hebrew", "he"},
        {"Hindi", "hi"}, {"Hungarian", "hu"}, {"Indonesian", "id"}, {"Italian", "it"},
        {"Japanese", "ja"}, {"Korean", "ko"}, {"Latvian", "lv"}, {"Lithuanian", "lt"},
        {"Norwegian", "no"}, {"Polish", "pl"}, {"Portuguese", "pt"}, {"Romanian", "ro"},
        {"Russian", "ru"}, {"Slovak", "sk"}, {"Slovenian", "sl"}, {"Spanish", "es"},
        {"Swedish", "sv"}, {"Thai", "th"}, {"Turkish", "tr"}, {"Ukrainian", "uk"},
        {"Vietnamese", "vi"},
    };
    for (QComboBox *box : {m_from, m_to}) {
        for (const auto &[name, code] : languages)
            box->addItem(QLatin1String(name), QLatin1String(code));
    }
    // The names are not passed through tr(), so these lookups work in every interface language.
    m_from->setCurrentIndex(m_from->findText(QStringLiteral("English")));
    m_to->setCurrentIndex(m_to->findText(QStringLiteral("Spanish")));
}

void ZimbrelTranslator::translate()
{
    const QString text = m_text->toPlainText();
    if (text.isEmpty())
        return;
    const QString from = m_from->currentData().toString();
    const QString to = m_to->currentData().toString();
    // Kept apart from the editor, so that play() speaks what was searched even if the text has
    // been edited since.
    m_ttsText = text;
    m_ttsLanguage = from;

    // Numbers the search so that late answers can be recognised. If search 2 starts while search 1
    // is still running, m_latestRequest is 2 and the answer to 1 is ignored, although its thread
    // runs to the end.
    const quint64 request = ++m_latestRequest;
    // Has no parent, because it may outlive the pane: it deletes itself once its thread has
    // finished.
    auto *loader = new TranslationLoader(text, from, to, m_serviceUrl);
    // The signal is emitted on the worker thread. With the pane as context the lambda is queued to
    // the GUI thread, so m_latestRequest needs no lock, and the connection ends if the pane is
    // destroyed first.
    connect(loader, &TranslationLoader::requestFinished, this, [this, request](const QString &translation) {
        if (request == m_latestRequest)
            setTranslation(translation);
    });
    const auto failed = [this, request] {
        if (request == m_latestRequest)
            error();
    };
    connect(loader, &TranslationLoader::error, this, failed);
    connect(loader, &TranslationLoader::timeOut, this, failed);
    connect(loader, &QThread::finished, loader, &QObject::deleteLater);
    loader->start();

    // An earlier error() may have left its message in this label.
    m_resultsTitle->setText(tr("Translation"));
    m_resultsTitle->hide();
    m_speakButton->hide();
    m_resultText->hide();
    m_busyIndicator->show();
}

void ZimbrelTranslator::setTranslation(const QString &string)
{
    m_resultText->setText(string);
    m_resultsTitle->show();
    m_speakButton->show();
    m_resultText->show();
    m_busyIndicator->hide();
}

// Only the title is shown, as the message; translate() has already hidden the speak button and the
// result text.
void ZimbrelTranslator::error()
{
    m_resultsTitle->setText(tr("Service not available"));
    m_resultsTitle->show();
    m_busyIndicator->hide();
}

// The text kept for speech survives, but its button stays hidden until the next answer arrives.
void ZimbrelTranslator::clear()
{
    m_resultsTitle->hide();
    m_speakButton->hide();
    m_resultText->hide();
    m_text->clear();
}

void ZimbrelTranslator::play()
{
    if (m_speech)
        m_speech->say(m_ttsText, QLocale(m_ttsLanguage));
}

// invokeMethod() looks the slot up by name at run time and returns false if the parent has none.
// The pane thus needs no knowledge of the parent's class, but renaming the slot there still
// compiles and leaves only the plain hide().
void ZimbrelTranslator::closePane()
{
    // The page view slides the pane out; on its own the pane just hides.
    if (parentWidget() == nullptr || !QMetaObject::invokeMethod(parentWidget(), "animateHideTranslator"))
        hide();
}

void ZimbrelTranslator::mousePressEvent(QMouseEvent *event)
{
    // Only the top 40 pixels start a drag. The offset remembers which point of the pane was
    // grabbed.
    if (event->position().y() < 40) {
        m_drag = true;
        m_dragOffset = event->position().toPoint();
    }
    // Accepted even without a drag, so that a click on the pane does not reach the parent beneath
    // it.
    event->accept();
}

void ZimbrelTranslator::mouseReleaseEvent(QMouseEvent *event)
{
    m_drag = false;
    event->accept();
}

void ZimbrelTranslator::mouseMoveEvent(QMouseEvent *event)
{
    if (m_drag) {
        // move() expects parent coordinates, or screen coordinates for a window, so the pointer is
        // converted to match. Grabbed at (50, 10) with the pointer now at (300, 200), the pane
        // moves to (250, 190).
        const QPoint pointer = parentWidget() != nullptr ? parentWidget()->mapFromGlobal(event->globalPosition().toPoint())
                                                         : event->globalPosition().toPoint();
        move(pointer - m_dragOffset);
    }
    event->accept();
}

void ZimbrelTranslator::restyle(const Theme &theme)
{
    const TranslatorTheme &section = theme.translator;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, section.backgroundColor);
    setPalette(palette);
    // A style sheet also applies to child widgets, and setting one replaces the last, so the
    // scroll bar rules have to be joined to the widget's own.
    m_text->setStyleSheet(section.textEditStyleSheet + section.scrollBarStyleSheet);
    m_from->setStyleSheet(section.comboBoxStyleSheet + section.scrollBarStyleSheet);
    m_to->setStyleSheet(section.comboBoxStyleSheet + section.scrollBarStyleSheet);
    m_title->setStyleSheet(section.titleStyleSheet);
    m_resultsTitle->setStyleSheet(section.secondaryLabelStyleSheet);
    m_resultText->setStyleSheet(section.primaryLabelStyleSheet);
    m_clearButton->setStyleSheet(section.buttonStyleSheet);
    // name() yields the colour as #RRGGBB, so any transparency in the theme's colour is dropped.
    m_searchButton->setStyleSheet(
        QStringLiteral("QPushButton {border:none; background:%1;}").arg(section.inputBackgroundColor.name()));
    m_closeButton->setIcon(section.closeIcon);
    m_speakButton->setIcon(section.speakerIcon);
    m_searchButton->setIcon(section.searchIcon);
    m_arrowLabel->setPixmap(section.fromToPixmap);
}
