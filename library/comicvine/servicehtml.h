#ifndef SERVICEHTML_H
#define SERVICEHTML_H

#include <QString>
#include <QUrl>

// The service's descriptions are HTML written by outsiders. Before a label shows one, only
// plain formatting survives: known tags without attributes, links relative to the service's
// web site; pictures, scripts, styles, frames and everything else go, and stray "<" become
// text. Pure functions; any thread.
namespace ServiceHtml {

QString sanitized(const QString &html);

// The web-site address a description's link leads to: only links that begin with one "/" are
// resolved (against `site`); anything else gives an invalid URL and is not opened.
QUrl resolvedLink(const QString &link, const QString &site);

// The text of a detail answer's "description", else its "deck", trimmed; empty when it has
// neither. False when the answer is not JSON.
bool detailDescription(const QString &jsonDetail, QString *description);

// A description made ready for a label: sanitised, its links in the wizard's link style.
QString styledDescription(const QString &description);

} // namespace ServiceHtml

#endif
