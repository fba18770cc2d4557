#ifndef ZIMBRELRICHTEXTHELPER_H
#define ZIMBRELRICHTEXTHELPER_H

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

// Metadata text that reaches the QML views from comic files and web services: a synopsis is
// rebuilt from a short list of formats (paragraphs, bold, italic, underline, strike-out and
// web links) so that it can load nothing and link to nothing but http and https pages, and a
// Comic Vine id becomes an issue link only when it is a number. Published to the documents
// as "richTextHelper". GUI thread only.
class ZimbrelRichTextHelper : public QObject
{
    Q_OBJECT
public:
    explicit ZimbrelRichTextHelper(QObject *parent = nullptr);

    // The synopsis as safe rich text; plain text keeps its line breaks.
    Q_INVOKABLE static QString safeSynopsis(const QVariant &text);
    // The issue page on the Comic Vine site, or "" unless the id is all digits.
    Q_INVOKABLE static QString comicVineIssueUrl(const QVariant &comicVineId);
    // Opens http and https links in the system browser; true when it was handed over.
    Q_INVOKABLE static bool openLink(const QString &link);

    static bool isWebLink(const QUrl &url);
};

#endif
