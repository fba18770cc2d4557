/*
 * Holds the rules for where a request may go and what it is sent with. fromSettings() gathers
 * address, agent and key without judging them; problem() then returns the first reason not to
 * send, or an empty text. Picture addresses have a looser check of their own.
 */
#include "comicvineconnection.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSettings>
#include <QUrl>

const QString comicVineBaseUrlSetting = QStringLiteral("COMIC_VINE_BASE_URL");
const QString comicVineUserAgentSetting = QStringLiteral("COMIC_VINE_USER_AGENT");
const QString defaultComicVineBaseUrl = QStringLiteral("https://comicvine.gamespot.com/api");
const QString defaultComicVineUserAgent = QStringLiteral("Zimbrel - Quillore/10.3.0");
const QString comicVineWebSiteUrl = QStringLiteral("https://comicvine.gamespot.com");
const QString comicVineApiKeyPageUrl = QStringLiteral("https://comicvine.gamespot.com/api/");

QString ComicVineConnection::problem() const
{
    if (apiKey.trimmed().isEmpty())
        return QCoreApplication::translate("ComicVineClient",
                                           "No Comic Vine API key is stored. Enter your own key first.");
    if (!isAcceptedBaseUrl(baseUrl))
        return QCoreApplication::translate("ComicVineClient",
                                           "The Comic Vine address \"%1\" is not accepted: it must use https "
                                           "(plain http only to this computer).")
            .arg(baseUrl);
    return {};
}

ComicVineConnection ComicVineConnection::fromSettings(QSettings &comicVineGroup, const QString &apiKey)
{
    ComicVineConnection connection;
    // The default is used only for a missing setting; one stored empty stays empty, and problem()
    // then refuses it.
    connection.baseUrl = comicVineGroup.value(comicVineBaseUrlSetting, defaultComicVineBaseUrl).toString();
    connection.userAgent = comicVineGroup.value(comicVineUserAgentSetting, defaultComicVineUserAgent).toString();
    connection.apiKey = apiKey;
    return connection;
}

bool ComicVineConnection::isAcceptedBaseUrl(const QString &url)
{
    // Strict parsing rejects a malformed address instead of repairing it.
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    // The key travels in the query, so plain http may only stay on this machine.
    if (parsed.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(parsed.host());
    return !address.isNull() && address.isLoopback();
}

bool ComicVineConnection::isFetchableImageUrl(const QString &url)
{
    // Tolerant, so a stray space in an address from the service is encoded and not refused. Plain
    // http is accepted for any host, as no key is sent along.
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && !parsed.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}
