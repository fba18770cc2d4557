/*
 * Rebuilds metadata text from a small set of formats and checks the links that leave it.
 * safeSynopsis parses the text into a document, walks its blocks and writes each fragment anew
 * through fragmentHtml, so formatting not handled there is lost. isWebLink decides both which
 * links are written and which ones openLink passes on.
 */
#include "zimbrelrichtexthelper.h"

#include <QDesktopServices>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>

namespace {

const QString comicVineSite = QStringLiteral("https://comicvine.gamespot.com");

// Parses without ever fetching what the text names (images, style sheets).
class InertDocument : public QTextDocument
{
protected:
    QVariant loadResource(int, const QUrl &) override { return {}; }
};

QString fragmentHtml(const QTextFragment &fragment)
{
    QString text = fragment.text();
    // Images and other embedded objects are dropped.
    text.remove(QChar::ObjectReplacementCharacter);
    if (text.isEmpty())
        return {};
    // Escaping comes before the replacements and tags below; done later, it would turn their own
    // ampersands and brackets into visible text.
    QString html = text.toHtmlEscaped();
    html.replace(QChar::LineSeparator, QStringLiteral("<br/>"));
    html.replace(QChar::Nbsp, QStringLiteral("&nbsp;"));

    const QTextCharFormat format = fragment.charFormat();
    // A malformed or non-web address loses only the link; its text is kept.
    const QUrl link(format.anchorHref(), QUrl::StrictMode);
    const bool isLink = format.isAnchor() && ZimbrelRichTextHelper::isWebLink(link);
    if (format.fontStrikeOut())
        html = QStringLiteral("<s>%1</s>").arg(html);
    // Links come underlined from the parser; their look is the document's.
    if (format.fontUnderline() && !format.isAnchor())
        html = QStringLiteral("<u>%1</u>").arg(html);
    if (format.fontItalic())
        html = QStringLiteral("<i>%1</i>").arg(html);
    if (format.fontWeight() >= QFont::DemiBold)
        html = QStringLiteral("<b>%1</b>").arg(html);
    if (isLink)
        html = QStringLiteral("<a href=\"%1\">%2</a>").arg(link.toString(QUrl::FullyEncoded).toHtmlEscaped(), html);
    return html;
}

}

ZimbrelRichTextHelper::ZimbrelRichTextHelper(QObject *parent)
    : QObject(parent)
{
}

bool ZimbrelRichTextHelper::isWebLink(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // A host is required, so relative links and forms such as http:page fail.
    return url.isValid() && !url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

QString ZimbrelRichTextHelper::safeSynopsis(const QVariant &value)
{
    const QString text = value.toString();
    if (text.trimmed().isEmpty())
        return {};
    InertDocument document;
    if (Qt::mightBeRichText(text))
        document.setHtml(text);
    else
        document.setPlainText(text);

    QStringList paragraphs;
    // Plain text gives one block per line, and blank ones are dropped: the lines A, empty, B
    // become two paragraphs.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QString html;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            html += fragmentHtml(it.fragment());
        if (html.trimmed().isEmpty())
            continue;
        // Added after the emptiness test, so an item holding just an image leaves no lone bullet.
        // Numbered lists get bullets too.
        if (block.textList())
            html.prepend(QStringLiteral("\u2022 "));
        paragraphs.append(QStringLiteral("<p>%1</p>").arg(html));
    }
    return paragraphs.join(QString());
}

QString ZimbrelRichTextHelper::comicVineIssueUrl(const QVariant &comicVineId)
{
    // Allows at most 18 digits: 4523 gives a path ending in 4000-4523/, while 12a or an empty
    // value gives an empty string.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    const QString id = comicVineId.toString().trimmed();
    if (!digits.match(id).hasMatch())
        return {};
    return comicVineSite + QStringLiteral("/comic/4000-%1/").arg(id);
}

bool ZimbrelRichTextHelper::openLink(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!isWebLink(url))
        return false;
    return QDesktopServices::openUrl(url);
}
