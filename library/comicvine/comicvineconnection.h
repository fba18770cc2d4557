#ifndef COMICVINECONNECTION_H
#define COMICVINECONNECTION_H

#include <QString>

class QSettings;

// Where and as whom the scraper talks to the Comic Vine service: the base address and user
// agent of settings group "ComicVine" and the user's key (see comicvineapikey.h). A plain value,
// copied into every client and worker task, so no thread reads settings or the key store.
struct ComicVineConnection {
    QString baseUrl;
    QString userAgent;
    QString apiKey;

    // Empty when requests may be made; else the reason for the user. Never holds the key.
    QString problem() const;

    // Reads COMIC_VINE_BASE_URL and COMIC_VINE_USER_AGENT from `comicVineGroup` (group entered).
    static ComicVineConnection fromSettings(QSettings &comicVineGroup, const QString &apiKey);
    // https anywhere; http only to this computer (a loopback address or "localhost").
    static bool isAcceptedBaseUrl(const QString &url);
    // The same rule for a picture address from a reply: http or https, nothing else.
    static bool isFetchableImageUrl(const QString &url);
};

extern const QString comicVineBaseUrlSetting;   // "COMIC_VINE_BASE_URL"
extern const QString comicVineUserAgentSetting; // "COMIC_VINE_USER_AGENT"
extern const QString defaultComicVineBaseUrl;
extern const QString defaultComicVineUserAgent; // "Zimbrel - Quillore/10.3.0"
// The service's web site, which the links of its descriptions are relative to (no trailing "/").
extern const QString comicVineWebSiteUrl;
// The page where users get their own key.
extern const QString comicVineApiKeyPageUrl;

#endif
