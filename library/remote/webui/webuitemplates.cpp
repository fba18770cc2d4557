/*
 * Builds the HTML text of the status, library and settings pages. Each builder writes the main
 * part of its page, and frame() adds the head and sidebar and closes the document. Two kinds of
 * slot occur: %1 and %2 are filled here by QString::arg(), while names in braces such as
 * {library.id} stay in the text, to be filled for each request. The finished text is kept for the
 * life of the process and shared by its callers, so nothing that belongs to one request may be
 * written into it.
 */
#include "webuitemplates.h"

namespace WebUITemplates {

namespace {

// Tells sidebar() which link to mark as current; Library also adds a link that the other two pages
// do not have.
enum class Nav { Status, Library, Settings };

QString head(const QString &title)
{
    // The script is deferred, so it runs after the whole document is parsed and can find the
    // body's elements. A raw string ends at the first closing parenthesis followed by a double
    // quote, so markup added to these literals must not contain that pair.
    return QStringLiteral(R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="UTF-8">
<meta name="viewport" content="width=device-width, initial-scale=1.0">
<meta name="color-scheme" content="light dark">
<title>%1</title>
<link rel="stylesheet" href="/css/webui.css">
<script src="/js/webui.js" defer></script>
</head>
)").arg(title);
}

// Both texts go through one arg() call, which fills %1 and %2 in a single pass, so a percent sign
// in the address is not taken for a slot.
QString navLink(const QString &href, const QString &label, bool active)
{
    if (active)
        return QStringLiteral(R"(<li><a class="navigation-item active" aria-current="page" href="%1">%2</a></li>)")
                .arg(href, label);
    return QStringLiteral(R"(<li><a class="navigation-item" href="%1">%2</a></li>)").arg(href, label);
}

// Part of every page through frame(), so {server.version} and {os.port} need a value on each page,
// not just on the status page.
QString sidebar(Nav nav)
{
    QString links = navLink(QStringLiteral("/webui"), QStringLiteral("Status"), nav == Nav::Status);
    // The address needs {library.id}, which has a meaning only on the page of one library, so the
    // link is left out elsewhere and is active wherever it appears.
    if (nav == Nav::Library)
        links += navLink(QStringLiteral("/webui/library/{library.id}"), QStringLiteral("Library"), true);
    links += navLink(QStringLiteral("/webui/settings"), QStringLiteral("Settings"), nav == Nav::Settings);
    return QStringLiteral(R"(<aside class="sidebar">
<a class="brand" href="/webui">
<img class="brand-logo" src="/images/webui/ZimLibraryServer.svg" alt="" width="40" height="40">
<span class="brand-text"><span class="brand-name">Zimbrel</span><span class="brand-product">Library Server</span></span>
</a>
<button type="button" class="theme-toggle" data-theme-toggle aria-label="Use dark theme">
<svg class="icon icon-moon" viewBox="0 0 24 24" aria-hidden="true"><path d="M21 12.8A9 9 0 1 1 11.2 3a7 7 0 0 0 9.8 9.8z"/></svg>
<svg class="icon icon-sun" viewBox="0 0 24 24" aria-hidden="true"><circle cx="12" cy="12" r="4"/><path d="M12 2v2M12 20v2M4.9 4.9l1.4 1.4M17.7 17.7l1.4 1.4M2 12h2M20 12h2M4.9 19.1l1.4-1.4M17.7 6.3l1.4-1.4"/></svg>
</button>
<nav class="navigation" aria-label="Server">
<ul>%1</ul>
</nav>
<div class="server-line"><span class="status-dot" aria-hidden="true"></span>Server {server.version} · :{os.port}</div>
</aside>
)").arg(links);
}

QString topbar(const QString &eyebrow, const QString &title)
{
    return QStringLiteral(R"(<header class="topbar">
<div>
<p class="eyebrow">%1</p>
<h1 class="page-title">%2</h1>
</div>
</header>
)").arg(eyebrow, title);
}

// Joins the pieces in document order. The main text is appended and does not pass through arg(),
// so percent signs in it stay as they are. It must close each element it opens, because the
// closing tags of the shell follow directly.
QString frame(const QString &title, Nav nav, const QString &bodyAttributes, const QString &main)
{
    // The attributes follow the tag name without a gap, so a non-empty value must begin with a
    // space.
    return head(title) + QStringLiteral("<body%1>\n<div class=\"app-shell\">\n").arg(bodyAttributes) + sidebar(nav)
            + QStringLiteral("<main class=\"main\">\n") + main + QStringLiteral("</main>\n</div>\n</body>\n</html>\n");
}

QString buildStatusPage()
{
    // The article after {loop Library} is written once and stands for one library, so the
    // capitalised names such as {Library.Id} belong inside the loop and {library.count} outside
    // it. The paragraph after {else Library} is the text for an empty list. The breadcrumb on the
    // library page links to the section id "libraries", so the two must change together.
    const QString main = topbar(QStringLiteral("Overview"), QStringLiteral("Server status")) + QStringLiteral(R"(<section class="content">
<div class="card status-card">
<div class="status-text">
<span class="pill pill-online">Online</span>
<h2>ZimbrelLibrary Server is up and running.</h2>
<p>Your libraries are mounted and ready for Zimbrel clients on your network.</p>
</div>
<img class="status-logo" src="/images/webui/ZimLibraryServer.svg" alt="Zimbrel" width="96" height="96">
</div>
<section class="section" aria-labelledby="system-title">
<h2 id="system-title" class="section-title">System</h2>
<div class="system-grid">
<div class="card stat"><span class="stat-label">Zimbrel</span><span class="stat-value" data-stat="zimbrel">{zq.version}</span></div>
<div class="card stat"><span class="stat-label">Server</span><span class="stat-value" data-stat="server">{server.version}</span></div>
<div class="card stat"><span class="stat-label">Operating system</span><span class="stat-value" data-stat="os">{os.name}</span></div>
<div class="card stat"><span class="stat-label">Port</span><span class="stat-value" data-stat="port">{os.port}</span></div>
</div>
</section>
<section class="section" id="libraries" data-update-libraries>
<div class="section-header">
<h2 class="section-title">Libraries <span class="count" data-library-count>{library.count}</span></h2>
<button type="button" class="button button-primary" data-update-all aria-label="Update all libraries">
<svg class="icon" viewBox="0 0 24 24" aria-hidden="true"><path d="M20 12a8 8 0 1 1-2.3-5.7M20 4v5h-5"/></svg>
<span class="spinner" aria-hidden="true"></span>
<span>Update all</span>
</button>
</div>
<p class="hint">Click a library to browse it · updating rescans its contents from disk.</p>
<div class="library-grid">
{loop Library}<article class="card library-card" data-library-card>
<span class="library-initial" aria-hidden="true">{Library.Initial}</span>
<div class="library-text">
<a class="library-name" href="/webui/library/{Library.Id}" title="{Library.Name}">{Library.Name}</a>
<span class="library-path" title="{Library.Path}">{Library.Path}</span>
</div>
<div class="menu" data-menu>
<button type="button" class="menu-toggle" data-menu-toggle aria-haspopup="true" aria-expanded="false" aria-label="Actions for {Library.Name}">
<svg class="icon" viewBox="0 0 24 24" aria-hidden="true"><circle cx="12" cy="5" r="1.5"/><circle cx="12" cy="12" r="1.5"/><circle cx="12" cy="19" r="1.5"/></svg>
</button>
<div class="menu-popover" data-menu-popover role="menu" hidden>
<button type="button" role="menuitem" data-update-library="{Library.Id}">Update library</button>
<button type="button" role="menuitem" data-rescan-xml-library="{Library.Id}">Rescan ComicInfo.xml</button>
</div>
</div>
<div class="progress-strip" aria-hidden="true"></div>
</article>
{else Library}<p class="empty">No libraries are configured yet.</p>
{end Library}</div>
</section>
</section>
)");
    return frame(QStringLiteral("Server status · ZimbrelLibrary"), Nav::Status, QString(), main);
}

QString buildLibraryBrowserPage()
{
    // This is only a shell: skeleton blocks fill the content section, and the back button and
    // search form start hidden, until the page's script takes over.
    const QString main = QStringLiteral(R"(<header class="topbar browser-topbar">
<button type="button" class="back-button" data-browser-back aria-label="Go to containing folder" hidden>
<svg class="icon" viewBox="0 0 24 24" aria-hidden="true"><path d="M15 18l-6-6 6-6"/></svg>
</button>
<div class="browser-heading">
<nav class="breadcrumbs" data-browser-breadcrumbs aria-label="Breadcrumb"><a href="/webui#libraries">Libraries</a><span class="separator">/</span><span>{library.name}</span></nav>
<h1 class="page-title" data-browser-title>{library.name}</h1>
</div>
<form class="browser-search" data-browser-search role="search" hidden>
<button type="submit" class="search-submit" aria-label="Search this library">
<svg class="icon" viewBox="0 0 24 24" aria-hidden="true"><circle cx="11" cy="11" r="7"/><path d="M20 20l-4-4"/></svg>
</button>
<input id="library-search" data-browser-search-input type="search" autocomplete="off" spellcheck="false" placeholder="Search or use field:value">
<button type="button" class="search-clear" data-browser-search-clear aria-label="Clear search" hidden>×</button>
</form>
</header>
<section class="content" data-browser-root aria-live="polite">
<div class="skeleton skeleton-header"></div>
<div class="item-grid">
<div class="skeleton skeleton-card"></div>
<div class="skeleton skeleton-card"></div>
<div class="skeleton skeleton-card"></div>
<div class="skeleton skeleton-card"></div>
</div>
</section>
)");
    // The attributes give the script its starting point: the library, the view and the item. The
    // literal begins with the space that frame() needs, and its last inner quote closes the final
    // attribute.
    return frame(QStringLiteral("{library.name} · ZimbrelLibrary"), Nav::Library,
                 QStringLiteral(R"( data-browser-library-id="{library.id}" data-browser-library-name="{library.name}" data-browser-initial-view="{browser.view}" data-browser-initial-item-id="{browser.item.id}")"),
                 main);
}

// Markers such as {import.checked} stand where an attribute goes. In HTML the mere presence of
// "checked" turns a box on, so the value for a switch that is off must not contain that word.
QString buildSettingsPage()
{
    // The position in this array is the value the form submits: 0 is "Every 30 minutes" and 6 is
    // "Daily". Reordering changes what a submitted number means, and the loop's limit of 7 must
    // follow the array's length.
    static const char *const intervals[] = { "Every 30 minutes", "Every hour", "Every 2 hours", "Every 4 hours",
                                             "Every 8 hours", "Every 12 hours", "Daily" };
    QString options;
    // The index fills %1 in both places: for i = 2 the option gets the value 2, the marker
    // {interval.2.selected} and the label "Every 2 hours".
    for (int i = 0; i < 7; ++i)
        options += QStringLiteral("<option value=\"%1\" {interval.%1.selected}>%2</option>\n")
                           .arg(QString::number(i), QString::fromLatin1(intervals[i]));

    // Browsers send a checkbox only when it is ticked, so a missing switch field in the submitted
    // form means off. Each data-controls value repeats the id of the field beside its switch, so
    // the two must stay equal. The form token appears only as the marker {csrf.token}, which keeps
    // it out of the shared text.
    const QString main = topbar(QStringLiteral("Configuration"), QStringLiteral("Settings")) + QStringLiteral(R"(<section class="content">
<div class="intro">
<p class="eyebrow">Advanced settings</p>
<h2>Library automation</h2>
<p>Control automatic library scans and metadata import.</p>
</div>
{if saved}<div class="notice notice-success" role="status">Settings saved.</div>{end saved}
{if error}<div class="notice notice-error" role="alert">{settings.error}</div>{end error}
<form class="settings-form" method="post" action="/webui/settings">
<input type="hidden" name="csrfToken" value="{csrf.token}">
<div class="card settings-card">
<p class="eyebrow">Metadata</p>
<h3>ComicInfo.xml legacy support</h3>
<label class="setting-row">
<span class="setting-text"><span class="setting-name">Import ComicInfo.xml metadata</span>
<span class="setting-description">Parse legacy XML metadata when new comics are added to a library.</span></span>
<input type="checkbox" class="switch" name="importComicInfo" {import.checked}>
</label>
</div>
<div class="card settings-card">
<div class="card-header">
<div><p class="eyebrow">Libraries</p><h3>Automatic updates</h3></div>
<span class="badge">Server time · {server.time}</span>
</div>
<label class="setting-row">
<span class="setting-text"><span class="setting-name">Update at startup</span>
<span class="setting-description">Scan all configured libraries when the server starts. This takes effect after the next restart.</span></span>
<input type="checkbox" class="switch" name="updateAtStartup" {startup.checked}>
</label>
<div class="setting-row">
<span class="setting-text"><span class="setting-name">Update periodically</span>
<span class="setting-description">Rescan libraries after a recurring interval.</span></span>
<span class="setting-controls">
<select name="updateInterval" id="updateInterval" aria-label="Periodic update interval">
)") + options + QStringLiteral(R"(</select>
<input type="checkbox" class="switch" name="updatePeriodically" data-controls="updateInterval" aria-label="Update periodically" {periodic.checked}>
</span>
</div>
<div class="setting-row">
<span class="setting-text"><span class="setting-name">Update at a certain time</span>
<span class="setting-description">Run a daily scan at the selected time using the server's local clock.</span></span>
<span class="setting-controls">
<input type="time" name="updateTime" id="updateTime" value="{scheduled.time}" aria-label="Scheduled update time">
<input type="checkbox" class="switch" name="updateAtTime" data-controls="updateTime" aria-label="Update at a certain time" {scheduled.checked}>
</span>
</div>
<p class="note">Database writes are disabled while a library update is running. Schedule scans for times when clients are unlikely to be active.</p>
</div>
<div class="form-footer">
<p class="hint">Periodic and scheduled changes are picked up by the running server within a minute.</p>
<button type="submit" class="button button-primary">Save changes</button>
</div>
</form>
</section>
)");
    return frame(QStringLiteral("Settings · ZimbrelLibrary"), Nav::Settings, QString(), main);
}

} // namespace

// The local static is built on the first call, once, even if several threads arrive together. The
// reference stays valid until the process exits and is const, so a caller fills the markers in a
// copy.
const QString &statusPage()
{
    static const QString page = buildStatusPage();
    return page;
}

// One copy serves every library, because the id and name are still markers in it.
const QString &libraryBrowserPage()
{
    static const QString page = buildLibraryBrowserPage();
    return page;
}

// Both notices are in the text between their {if} and {end} markers, so one copy serves a first
// view, a successful save and a failed one.
const QString &settingsPage()
{
    static const QString page = buildSettingsPage();
    return page;
}

} // namespace WebUITemplates
