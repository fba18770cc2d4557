#ifndef ZIMBRELTRANSLATOR_H
#define ZIMBRELTRANSLATOR_H

#include "themable.h"

#include <QPoint>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTextEdit;
class TranslatorSpeech;
class ZimbrelBusyWidget;

// The translation pane floating over the page view: the reader's text goes to the web
// translation service through one TranslationLoader per request; only the answer to the
// latest request is shown. Dragged by its top strip. Owned by the page view (its parent,
// whose animateHideTranslator the close button calls); GUI thread only.
class ZimbrelTranslator : public QWidget, protected Themable
{
    Q_OBJECT
public:
    explicit ZimbrelTranslator(QWidget *parent);
    ~ZimbrelTranslator() override;

    // "TRANSLATOR_SERVICE_URL" of Zimbrel.ini, else the public service.
    static QUrl configuredServiceUrl();
    static const char *defaultServiceUrl;

    void setServiceUrl(const QUrl &url) { m_serviceUrl = url; }
    void setSpeech(std::unique_ptr<TranslatorSpeech> speech);

    QTextEdit *inputBox() const { return m_text; }
    QComboBox *fromBox() const { return m_from; }
    QComboBox *toBox() const { return m_to; }
    QPushButton *searchButton() const { return m_searchButton; }
    QPushButton *speakButton() const { return m_speakButton; }
    QPushButton *clearButton() const { return m_clearButton; }
    QPushButton *closeButton() const { return m_closeButton; }
    QLabel *headerLabel() const { return m_resultsTitle; }
    QLabel *resultLabel() const { return m_resultText; }
    ZimbrelBusyWidget *busyIndicator() const { return m_busyIndicator; }
    bool isDragging() const { return m_drag; }

public slots:
    void translate();
    void setTranslation(const QString &string);
    void error();
    void clear();
    void play();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void restyle(const Theme &theme) override;

private:
    void populateCombos();
    void closePane();

    QLabel *m_title;
    QPushButton *m_closeButton;
    QTextEdit *m_text;
    QComboBox *m_from;
    QLabel *m_arrowLabel;
    QComboBox *m_to;
    QPushButton *m_searchButton;
    QLabel *m_resultsTitle;
    QPushButton *m_speakButton;
    QLabel *m_resultText;
    QPushButton *m_clearButton;
    ZimbrelBusyWidget *m_busyIndicator;

    bool m_drag = false;
    QPoint m_dragOffset;
    QString m_ttsText;
    QString m_ttsLanguage;
    // Answers carry the number of their request; older ones than the latest are dropped.
    quint64 m_latestRequest = 0;
    QUrl m_serviceUrl;
    std::unique_ptr<TranslatorSpeech> m_speech;
};

#endif
