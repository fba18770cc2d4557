/*
 * Turns the HTML descriptions in a service's JSON answers into markup fit for a label.
 * detailDescription() picks the text out of the answer, styledDescription() runs it through
 * sanitized() and then styles the links, and resolvedLink() turns a link into a full address.
 * sanitized() and resolvedLink() share isSiteRelative(), so both judge a link's form by the same
 * rule. Nothing is kept between calls except constant tables and patterns built once.
 */
#include "servicehtml.h"

#include "qslog.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QVariantMap>
#include <QSet>

namespace ServiceHtml {

namespace {

// Names are in lower case because sanitized() lowers a tag's name before looking it up.
const QSet<QString> &keptTags()
{
    static const QSet<QString> tags {
        QStringLiteral("p"),      QStringLiteral("br"),     QStringLiteral("b"),     QStringLiteral("strong"),
        QStringLiteral("i"),      QStringLiteral("em"),     QStringLiteral("u"),     QStringLiteral("ul"),
        QStringLiteral("ol"),     QStringLiteral("li"),     QStringLiteral("h1"),    QStringLiteral("h2"),
        QStringLiteral("h3"),     QStringLiteral("h4"),     QStringLiteral("h5"),    QStringLiteral("h6"),
        QStringLiteral("blockquote"), QStringLiteral("hr"), QStringLiteral("div"),   QStringLiteral("span"),
        QStringLiteral("table"),  QStringLiteral("thead"),  QStringLiteral("tbody"), QStringLiteral("tr"),
        QStringLiteral("td"),     QStringLiteral("th"),     QStringLiteral("sub"),   QStringLiteral("sup"),
        QStringLiteral("small"),  QStringLiteral("a"),
    };
    return tags;
}

// Elements whose content is never text for the reader.
const QSet<QString> &droppedWithContent()
{
    static const QSet<QString> tags {
        QStringLiteral("script"), QStringLiteral("style"),  QStringLiteral("iframe"),   QStringLiteral("object"),
        QStringLiteral("embed"),  QStringLiteral("noscript"), QStringLiteral("template"), QStringLiteral("head"),
        QStringLiteral("title"),  QStringLiteral("svg"),    QStringLiteral("math"),     QStringLiteral("textarea"),
        QStringLiteral("select"), QStringLiteral("frameset"),
    };
    return tags;
}

// A link starting with "//" names a host of its own, and browsers read "/\" the same way, so
// neither counts as a path on the site.
bool isSiteRelative(const QString &link)
{
    return link.startsWith(QLatin1Char('/')) && !link.startsWith(QLatin1String("//"))
        && !link.startsWith(QLatin1String("/\\"));
}

// The name must stand at the start or after white space, so "data-href" is not taken for "href".
// The three groups are the double-quoted, single-quoted and bare forms of the value.
QString hrefOf(const QString &attributes)
{
    static const QRegularExpression href(
        QStringLiteral("(?:^|\\s)href\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s\"'>]+))"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = href.match(attributes);
    if (!match.hasMatch())
        return {};
    for (int group = 1; group <= 3; ++group) {
        // A group that took no part starts at -1; an empty href="" did take part and returns an
        // empty text here.
        if (match.capturedStart(group) >= 0)
            return match.captured(group).trimmed();
    }
    return {};
}

} // namespace

// One pass from left to right: text up to the next "<" is copied, then that "<" opens a comment, a
// tag or is plain text. Each branch moves pos past it, so the loop ends. For example <b
// class="x">1 < 2</b> becomes <b>1 &lt; 2</b>.
QString sanitized(const QString &html)
{
    static const QRegularExpression tag(QStringLiteral("<(/?)([A-Za-z][A-Za-z0-9]*)([^<>]*)>"));
    QString out;
    out.reserve(html.size());
    qsizetype pos = 0;
    while (pos < html.size()) {
        const qsizetype open = html.indexOf(QLatin1Char('<'), pos);
        if (open < 0) {
            // Only ">" is escaped here; "&" is left alone so that entities in the source keep
            // their meaning.
            out += html.mid(pos).replace(QLatin1Char('>'), QLatin1String("&gt;"));
            break;
        }
        out += html.mid(pos, open - pos).replace(QLatin1Char('>'), QLatin1String("&gt;"));

        if (html.mid(open, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), open + 4);
            pos = end < 0 ? html.size() : end + 3;
            continue;
        }
        // Anchored at `open`: an unanchored match could find a later tag and skip the text before
        // it.
        const QRegularExpressionMatch match
            = tag.match(html, open, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
        if (!match.hasMatch()) {
            out += QLatin1String("&lt;");
            pos = open + 1;
            continue;
        }
        pos = match.capturedEnd(0);
        const bool closing = !match.captured(1).isEmpty();
        const QString name = match.captured(2).toLower();

        if (!closing && droppedWithContent().contains(name)) {
            const QRegularExpression end(QStringLiteral("</\\s*%1\\s*>").arg(name),
                                         QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch endMatch = end.match(html, pos);
            // Without an end tag the rest of the input is dropped.
            pos = endMatch.hasMatch() ? endMatch.capturedEnd(0) : html.size();
            continue;
        }
        // Only the tag itself goes, since pos is already past it: <font>x</font> leaves x.
        if (!keptTags().contains(name))
            continue;
        if (closing) {
            if (name != QLatin1String("br") && name != QLatin1String("hr"))
                out += QStringLiteral("</%1>").arg(name);
            continue;
        }
        if (name == QLatin1String("a")) {
            const QString link = hrefOf(match.captured(3));
            // A refused link still gives a bare <a>, so the </a> that follows has its partner.
            if (isSiteRelative(link))
                out += QStringLiteral("<a href=\"%1\">").arg(link.toHtmlEscaped());
            else
                out += QStringLiteral("<a>");
            continue;
        }
        out += QStringLiteral("<%1>").arg(name);
    }
    return out;
}

QUrl resolvedLink(const QString &link, const QString &site)
{
    if (!isSiteRelative(link))
        return {};
    const QUrl base(site);
    const QUrl resolved = base.resolved(QUrl(link, QUrl::StrictMode));
    // The result must stay on the site's own scheme, host and port.
    if (!resolved.isValid() || resolved.scheme() != base.scheme() || resolved.host() != base.host()
        || resolved.port() != base.port())
        return {};
    return resolved;
}

// On a parse failure *description is left untouched. A null or blank "description" falls through
// to "deck".
bool detailDescription(const QString &jsonDetail, QString *description)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(jsonDetail.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        QLOG_DEBUG() << "Error detected";
        return false;
    }
    const QVariantMap results = document.toVariant().toMap().value(QStringLiteral("results")).toMap();
    for (const QString &key : { QStringLiteral("description"), QStringLiteral("deck") }) {
        const QVariant value = results.value(key);
        if (results.contains(key) && !value.isNull() && !value.toString().trimmed().isEmpty()) {
            *description = value.toString().trimmed();
            return true;
        }
    }
    description->clear();
    return true;
}

QString styledDescription(const QString &description)
{
    // Sanitising comes first, as it would strip the style attribute added next. After it, "<a" can
    // only be a link: no other kept tag begins with "a", and a "<" in the text is already "&lt;".
    QString text = sanitized(description);
    text.replace(QLatin1String("<a"), QLatin1String("<a style = 'color:#827A68; text-decoration:none;'"));
    return text;
}

} // namespace ServiceHtml
