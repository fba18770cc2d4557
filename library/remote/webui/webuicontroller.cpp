/*
 * Serves the browser pages under "/webui": a status page, a library browser and a settings form,
 * each filled from a text template. service() picks the page by path first and by method second,
 * then hands over to one render method. Library data is read from the settings file on each
 * request, so nothing is cached between requests except the form token, which lasts as long as the
 * process. A settings POST goes through saveSettingsForm(), which checks the token and every field
 * before it writes, and ends in a redirect or in the form shown again with an error.
 */
#include "webuicontroller.h"

#include "httprequest.h"
#include "httpresponse.h"
#include "template.h"
#include "webuitemplates.h"
#include "zimbrellibraries.h"
#include "zimbrelversion.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTime>
#include <QUrl>
#include <QUuid>

#include <limits>

namespace {

// Stands in for a value that can't be shown: a port the request does not name, or the initial of a
// blank library name.
const QString kEmDash = QStringLiteral("\u2014");
// The keys below are relative to this group. storedTime() and storedInterval() expect the caller
// to have begun it; without that they would look at the top level of the file and could return
// their defaults.
constexpr const char *kGroup = "libraryConfig";
constexpr const char *kImport = "IMPORT_COMIC_INFO_XML_METADATA";
constexpr const char *kAtStartup = "UPDATE_LIBRARIES_AT_STARTUP";
constexpr const char *kPeriodically = "UPDATE_LIBRARIES_PERIODICALLY";
constexpr const char *kInterval = "UPDATE_LIBRARIES_PERIODICALLY_INTERVAL";
constexpr const char *kAtTime = "UPDATE_LIBRARIES_AT_CERTAIN_TIME";
constexpr const char *kTime = "UPDATE_LIBRARIES_AT_CERTAIN_TIME_TIME";

// Called by the render methods before the body is written. The policy admits scripts and styles
// from this server only, so inline ones in a template would not run; images may also come from
// blob: URLs.
void setPageHeaders(quentra::HttpResponse &response)
{
    response.setHeader("Content-Type", "text/html; charset=utf-8");
    response.setHeader("Connection", "close");
    // Pages carry the form token and library paths, so browsers are told not to keep a copy.
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Content-Security-Policy",
                       "default-src 'self'; img-src 'self' blob:; style-src 'self'; script-src 'self'; "
                       "base-uri 'none'; form-action 'self'; frame-ancestors 'none'");
    response.setHeader("Referrer-Policy", "no-referrer");
    response.setHeader("X-Content-Type-Options", "nosniff");
    response.setHeader("X-Frame-Options", "DENY");
}

void writePage(quentra::HttpResponse &response, const quentra::Template &page)
{
    response.write(page.text().toUtf8(), true);
}

// `allow` lists the methods the path does accept, as HTTP requires with a 405, for example "GET,
// POST" for the settings page.
void writeMethodNotAllowed(quentra::HttpResponse &response, const QByteArray &allow)
{
    response.setStatus(405, "Method Not Allowed");
    response.setHeader("Allow", allow);
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    response.write("405 method not allowed", true);
}

void writeNotFound(quentra::HttpResponse &response, const QByteArray &body)
{
    response.setStatus(404, "Not Found");
    response.setHeader("Content-Type", "text/plain; charset=utf-8");
    response.write(body, true);
}

// Tries the variant's own conversion, then "HH:mm" text, and falls back to midnight, so the result
// is a valid time even when the key is absent or unreadable.
QTime storedTime(const QSettings &settings)
{
    const QVariant value = settings.value(QLatin1String(kTime), QStringLiteral("00:00"));
    QTime time = value.toTime();
    if (!time.isValid())
        time = QTime::fromString(value.toString(), QStringLiteral("HH:mm"));
    return time.isValid() ? time : QTime(0, 0);
}

// Gives 2 for a missing or non-numeric value but does not check the range: a stored 9 comes back
// as 9, and renderSettingsPage() does its own range check.
int storedInterval(const QSettings &settings)
{
    bool ok = false;
    const int index = settings.value(QLatin1String(kInterval), 2).toInt(&ok);
    return ok ? index : 2;
}

// Compares without an early exit, so the time taken does not tell how much of a guess matched.
bool tokensEqual(const QByteArray &a, const QByteArray &b)
{
    // The length may be told early: the real token is a UUID in text form, 36 characters each
    // time.
    if (a.size() != b.size())
        return false;
    // Gathers the differing bits of each pair of bytes. OR never clears a bit, so one mismatch
    // anywhere keeps the result nonzero: 'a' against 'b' leaves 3.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

} // namespace

// Made on the first call and the same for every page and visitor until the process ends. A form
// loaded before a restart therefore fails its check and gets the 403 message.
const QByteArray &webUiCsrfToken()
{
    static const QByteArray token = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
    return token;
}

// Takes the port the browser used from the Host header, not the port the server listens on.
// "localhost:8080" gives "8080"; "localhost" alone gives the dash, since no default port is
// assumed.
QString WebUIController::portText(const quentra::HttpRequest &request)
{
    const QUrl url(QStringLiteral("http://") + QString::fromUtf8(request.getHeader("host")));
    const int port = url.isValid() ? url.port() : -1;
    return port < 0 ? kEmDash : QString::number(port);
}

// Paths are compared before methods, so an unknown path gets 404 whatever the method, and a known
// page asked with the wrong method gets 405. Each branch answers once and returns.
void WebUIController::service(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    const QByteArray path = request.getPath();
    const QByteArray method = request.getMethod();

    if (path == "/") {
        response.redirect("/webui");
        return;
    }
    if (path == "/webui" || path == "/webui/") {
        if (method != "GET") {
            writeMethodNotAllowed(response, "GET");
            return;
        }
        renderStatusPage(request, response);
        return;
    }

    // Captures library id, kind, item id and "read". "/webui/library/3/comic/42/read" gives 3,
    // comic, 42, read; "/webui/library/3" gives only the 3. The pattern is compiled once and kept.
    static const QRegularExpression libraryPattern(
            QStringLiteral("^/webui/library/([0-9]+)(?:/(folder|comic)/([0-9]+)(?:/(read))?)?/?$"));
    const QRegularExpressionMatch match = libraryPattern.match(QString::fromUtf8(path));
    if (match.hasMatch()) {
        if (method != "GET") {
            writeMethodNotAllowed(response, "GET");
            return;
        }
        // A run of digits too long for an int leaves ok false, the search is skipped, and the
        // answer is the same 404 as for an unregistered id.
        bool ok = false;
        const int libraryId = match.captured(1).toInt(&ok);
        const ZimbrelLibraries libraries;
        QString libraryName;
        bool found = false;
        if (ok) {
            for (const LibraryEntry &entry : libraries.getLibraries()) {
                if (entry.id == libraryId) {
                    libraryName = entry.name;
                    found = true;
                    break;
                }
            }
        }
        if (!found) {
            writeNotFound(response, "404 library not found");
            return;
        }
        const QString kind = match.captured(2);
        const bool read = !match.captured(4).isEmpty();
        // The pattern also lets "/folder/7/read" through; only a comic has a reader, so that path
        // is turned down here.
        if (read && kind != QLatin1String("comic")) {
            writeNotFound(response, "404 invalid reader path");
            return;
        }
        // "read" wins over the kind, and a path with the library alone opens the folder view.
        const QString view = read ? QStringLiteral("reader") : (kind.isEmpty() ? QStringLiteral("folder") : kind);
        // The item shown when the path names none. A given id only has to fit 64 bits; whether
        // such an item exists is not looked up here.
        qulonglong itemId = 1;
        if (!match.captured(3).isEmpty()) {
            itemId = match.captured(3).toULongLong(&ok);
            if (!ok) {
                writeNotFound(response, "404 item not found");
                return;
            }
        }
        renderLibraryBrowserPage(request, response, libraryId, libraryName, view, itemId);
        return;
    }

    if (path == "/webui/settings" || path == "/webui/settings/") {
        if (method == "GET") {
            renderSettingsPage(request, response, QString());
        } else if (method == "POST") {
            QString error;
            int status = 0;
            if (saveSettingsForm(request, error, status)) {
                // Redirecting after a save means that reloading the page repeats a GET, not the
                // POST. "saved=1" makes renderSettingsPage() show its confirmation.
                response.redirect("/webui/settings?saved=1");
                return;
            }
            // saveSettingsForm() fails with 403, 500 or 400, and the last is the default here. A
            // new status there needs its own reason phrase in this chain.
            const QByteArray reason = status == 403 ? QByteArray("Forbidden")
                    : status == 500               ? QByteArray("Internal Server Error")
                                                  : QByteArray("Bad Request");
            // Set before rendering, because rendering writes the body.
            response.setStatus(status, reason);
            renderSettingsPage(request, response, error);
        } else {
            writeMethodNotAllowed(response, "GET, POST");
        }
        return;
    }

    writeNotFound(response, "404 not found");
}

// Names and paths of libraries are free text from the settings, so they are HTML-escaped before
// they enter the template.
void WebUIController::renderStatusPage(quentra::HttpRequest &request, quentra::HttpResponse &response)
{
    setPageHeaders(response);
    quentra::Template page(WebUITemplates::statusPage(), QStringLiteral("StatusPage"));
    page.enableWarnings(true);
    page.setVariable(QStringLiteral("os.name"), QSysInfo::prettyProductName().toHtmlEscaped());
    page.setVariable(QStringLiteral("os.port"), portText(request));
    page.setVariable(QStringLiteral("server.version"), QStringLiteral("2.2"));
    page.setVariable(QStringLiteral("zq.version"), Zimbrel::version());

    const ZimbrelLibraries libraries;
    const QStringList names = libraries.getNames();
    page.setVariable(QStringLiteral("library.count"), QString::number(names.size()));
    // The rows are created before their variables are set, since those names carry the row's
    // index: "Library0.Id", "Library1.Name". With no libraries the count is 0 and the loop below
    // does nothing.
    page.loop(QStringLiteral("Library"), int(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        const QString trimmed = name.trimmed();
        // Cut to one character first and escaped afterwards; the other way round, a name starting
        // with "<" would become "&lt;" and be cut to "&".
        const QString initial = trimmed.isEmpty() ? kEmDash : trimmed.left(1).toUpper();
        const QString row = QStringLiteral("Library%1.").arg(i);
        page.setVariable(row + QStringLiteral("Id"), QString::number(libraries.getId(name)));
        page.setVariable(row + QStringLiteral("Initial"), initial.toHtmlEscaped());
        page.setVariable(row + QStringLiteral("Name"), name.toHtmlEscaped());
        page.setVariable(row + QStringLiteral("Path"), libraries.getPath(name).toHtmlEscaped());
    }
    writePage(response, page);
}

// Expects a library id already matched to a registered library and a view of "folder", "comic" or
// "reader", as service() passes them. The page gets only these values, not the contents of the
// item.
void WebUIController::renderLibraryBrowserPage(quentra::HttpRequest &request, quentra::HttpResponse &response,
                                               int libraryId, const QString &libraryName, const QString &view,
                                               qulonglong itemId)
{
    setPageHeaders(response);
    quentra::Template page(WebUITemplates::libraryBrowserPage(), QStringLiteral("LibraryBrowserPage"));
    page.enableWarnings(true);
    page.setVariable(QStringLiteral("library.id"), QString::number(libraryId));
    page.setVariable(QStringLiteral("library.name"), libraryName.toHtmlEscaped());
    page.setVariable(QStringLiteral("browser.view"), view.toHtmlEscaped());
    page.setVariable(QStringLiteral("browser.item.id"), QString::number(itemId));
    page.setVariable(QStringLiteral("os.port"), portText(request));
    page.setVariable(QStringLiteral("server.version"), QStringLiteral("2.2"));
    writePage(response, page);
}

// Serves both the plain GET, with an empty `error`, and a rejected POST. After a rejection the
// form shows the stored settings again, not what was typed.
void WebUIController::renderSettingsPage(quentra::HttpRequest &request, quentra::HttpResponse &response,
                                         const QString &error)
{
    setPageHeaders(response);
    QSettings settings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    // Picks up changes that another process has made to the file before the values are read.
    settings.sync();
    const bool import = settings.value(QLatin1String(kImport), false).toBool();
    const bool atStartup = settings.value(QLatin1String(kAtStartup), false).toBool();
    const bool periodically = settings.value(QLatin1String(kPeriodically), false).toBool();
    int interval = storedInterval(settings);
    const bool atTime = settings.value(QLatin1String(kAtTime), false).toBool();
    const QTime time = storedTime(settings);
    // The page has choices 0 to 6. A stored value outside them would leave none selected, so the
    // default is shown instead.
    if (interval < 0 || interval > 6)
        interval = 2;

    quentra::Template page(WebUITemplates::settingsPage(), QStringLiteral("SettingsPage"));
    page.enableWarnings(true);
    const QString checked = QStringLiteral("checked");
    page.setVariable(QStringLiteral("os.port"), portText(request));
    page.setVariable(QStringLiteral("server.version"), QStringLiteral("2.2"));
    page.setVariable(QStringLiteral("server.time"), QTime::currentTime().toString(QStringLiteral("HH:mm")));
    page.setVariable(QStringLiteral("csrf.token"), QString::fromUtf8(webUiCsrfToken()).toHtmlEscaped());
    page.setVariable(QStringLiteral("import.checked"), import ? checked : QString());
    page.setVariable(QStringLiteral("startup.checked"), atStartup ? checked : QString());
    page.setVariable(QStringLiteral("periodic.checked"), periodically ? checked : QString());
    page.setVariable(QStringLiteral("scheduled.checked"), atTime ? checked : QString());
    page.setVariable(QStringLiteral("scheduled.time"), time.toString(QStringLiteral("HH:mm")));
    // All seven variables are set, the unselected ones to empty text, so that each placeholder
    // gets a value. With interval 2, only "interval.2.selected" is filled.
    for (int i = 0; i <= 6; ++i)
        page.setVariable(QStringLiteral("interval.%1.selected").arg(i), i == interval ? QStringLiteral("selected") : QString());
    page.setCondition(QStringLiteral("saved"), request.getParameter("saved") == "1");
    page.setCondition(QStringLiteral("error"), !error.isEmpty());
    if (!error.isEmpty())
        page.setVariable(QStringLiteral("settings.error"), error.toHtmlEscaped());
    writePage(response, page);
}

// On false, `error` and `status` are both set for the caller; on true they are left alone. Every
// check comes before the first setValue(), so a rejected form changes no setting.
bool WebUIController::saveSettingsForm(quentra::HttpRequest &request, QString &error, int &status)
{
    // Checked before anything else: a form posted from another site can't know the token, and a
    // request without the parameter fails too.
    if (!tokensEqual(request.getParameter("csrfToken"), webUiCsrfToken())) {
        error = QStringLiteral("The settings form expired. Reload the page and try again.");
        status = 403;
        return false;
    }

    QSettings settings(ZimbrelLibraries::settingsFilePath(), QSettings::IniFormat);
    settings.beginGroup(QLatin1String(kGroup));
    settings.sync();

    const auto &parameters = request.getParameterMap();
    // Browsers leave unticked checkboxes out of a form, so presence alone means on and the
    // submitted value does not matter.
    const bool periodically = parameters.contains("updatePeriodically");
    const bool atTime = parameters.contains("updateAtTime");
    const bool import = parameters.contains("importComicInfo");
    const bool atStartup = parameters.contains("updateAtStartup");

    // The stored interval is kept when the form omits the field, which is accepted only while
    // periodic updates are off.
    int interval = storedInterval(settings);
    if (parameters.contains("updateInterval")) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        const QString text = QString::fromUtf8(request.getParameter("updateInterval"));
        // toInt() alone would also take "+3" or " 3"; the pattern admits digits only. "12" passes
        // the pattern and then fails the range check.
        bool ok = digits.match(text).hasMatch();
        const int value = ok ? text.toInt(&ok) : -1;
        if (!ok || value < 0 || value > 6) {
            error = QStringLiteral("Choose a valid periodic update interval.");
            status = 400;
            return false;
        }
        interval = value;
    } else if (periodically) {
        error = QStringLiteral("Choose a periodic update interval.");
        status = 400;
        return false;
    }

    // Same rule as for the interval: the stored time stands in for a missing field unless updates
    // at a set time are switched on.
    QTime time = storedTime(settings);
    if (parameters.contains("updateTime")) {
        const QString text = QString::fromUtf8(request.getParameter("updateTime"));
        // Demands two digits on both sides: "07:30" and "23:59" pass, "7:30" and "24:00" do not.
        static const QRegularExpression hhmm(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
        const QTime parsed = hhmm.match(text).hasMatch() ? QTime::fromString(text, QStringLiteral("HH:mm")) : QTime();
        if (!parsed.isValid()) {
            error = QStringLiteral("Choose a valid scheduled update time.");
            status = 400;
            return false;
        }
        time = parsed;
    } else if (atTime) {
        error = QStringLiteral("Choose a scheduled update time.");
        status = 400;
        return false;
    }

    settings.setValue(QLatin1String(kImport), import);
    settings.setValue(QLatin1String(kAtStartup), atStartup);
    settings.setValue(QLatin1String(kPeriodically), periodically);
    settings.setValue(QLatin1String(kInterval), interval);
    settings.setValue(QLatin1String(kAtTime), atTime);
    settings.setValue(QLatin1String(kTime), time.toString(QStringLiteral("HH:mm")));
    // setValue() only changes the values in memory, so the file is written now; a failed write
    // shows up in status() after this call, not before.
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        error = QStringLiteral("Zimbrel could not write the settings file. Check its permissions and try again.");
        status = 500;
        return false;
    }
    return true;
}
