/*
 * Routes the viewer's settings through one borrowed QSettings handle shared by the whole program.
 * `load` comes first: it stores the handle and fills in missing keys. From then on the typed
 * getters and setters go through `value` and `setValue`, the two places that check for a null
 * handle. Keys outside the fixed set in `load` are absent until something writes them, so until
 * then callers see the fallback given in the getter.
 */
#include "configuration.h"

#include <QDir>
#include <QSettings>
#include <QSize>
#include <QStandardPaths>
#include <QStringList>

namespace Zimbrel {

Configuration &Configuration::instance()
{
    static Configuration configuration;
    return configuration;
}

QString Configuration::settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/Zimbrel.ini");
}

// Passing null detaches the configuration, and getters fall back to their defaults again. The
// handle must outlive its use here, so its owner has to detach it before destroying it if getters
// may still run.
void Configuration::load(QSettings *settings)
{
    m_settings = settings;
    if (!m_settings)
        return;
    const std::pair<const char *, QVariant> defaults[] = {
        {"PATH", QStringLiteral(".")},
        {"GO_TO_FLOW_SIZE", QSize(126, 200)},
        {"MAG_GLASS_SIZE", QSize(350, 175)},
        {"MAG_GLASS_ZOOM", 0.5},
        {"MAG_GLASS_CIRCULAR", false},
        {"MAG_GLASS_RING", true},
        {"MAG_GLASS_EDGE_EASE", true},
        {"FLOW_TYPE", 0},
        {"FULLSCREEN", false},
        {"DOUBLE_PAGE", false},
        {"SHOW_TOOLBARS", true},
        {"QUICK_NAVI_MODE", false},
    };
    for (const auto &[key, value] : defaults) {
        // Only absent keys are written, so a FULLSCREEN the user has set to true survives the next
        // start.
        if (!m_settings->contains(QLatin1String(key)))
            m_settings->setValue(QLatin1String(key), value);
    }
}

// Without a loaded handle every getter gives its built-in default and setters
// write nothing, so a component used before the window exists cannot crash.
QVariant Configuration::value(const char *key, const QVariant &missing) const
{
    if (!m_settings)
        return missing;
    return m_settings->value(QLatin1String(key), missing);
}

void Configuration::setValue(const char *key, const QVariant &value)
{
    if (m_settings)
        m_settings->setValue(QLatin1String(key), value);
}

// The getters convert after the lookup, so a fallback covers an absent key but not unreadable
// text: a FITMODE of "abc" gives 0 from `toInt`, not 4.
bool Configuration::getMagGlassCircular() const { return value("MAG_GLASS_CIRCULAR", false).toBool(); }
bool Configuration::getMagGlassRing() const { return value("MAG_GLASS_RING", true).toBool(); }
bool Configuration::getMagGlassEdgeEase() const { return value("MAG_GLASS_EDGE_EASE", true).toBool(); }
bool Configuration::getFullScreen() const { return value("FULLSCREEN", false).toBool(); }
bool Configuration::getDoublePage() const { return value("DOUBLE_PAGE", false).toBool(); }
bool Configuration::getShowToolbars() const { return value("SHOW_TOOLBARS", false).toBool(); }
bool Configuration::getQuickNaviMode() const { return value("QUICK_NAVI_MODE", false).toBool(); }
int Configuration::getFitMode() const { return value("FITMODE", 4).toInt(); }
void Configuration::setFitMode(int fitMode) { setValue("FITMODE", fitMode); }
bool Configuration::getDoubleMangaPage() const { return value("DOUBLE_MANGA_PAGE", false).toBool(); }
bool Configuration::getContinuousScroll() const { return value("CONTINUOUS_SCROLL", false).toBool(); }
int Configuration::getMouseMode() const { return value("MOUSE_MODE", 0).toInt(); }
int Configuration::getEscapeKeyBehavior() const { return value("ESCAPE_KEY_BEHAVIOR", 0).toInt(); }
int Configuration::getScalingMethod() const { return value("SCALING_METHOD", 2).toInt(); }
void Configuration::setScalingMethod(int method) { setValue("SCALING_METHOD", method); }
bool Configuration::getDisableMouseOverGoToFlow() const { return value("DISABLE_MOUSE_OVER_GOTO_FLOW", false).toBool(); }
int Configuration::getFlowType() const { return value("FLOW_TYPE_SW", 0).toInt(); }
bool Configuration::getShowTimeInInfo() const { return value("SHOW_TIME_IN_INFO", true).toBool(); }
bool Configuration::getDoNotTurnPageOnScroll() const { return value("DO_NOT_TURN_PAGE_ON_SCROLL", false).toBool(); }
bool Configuration::getUseSingleScrollStepToTurnPage() const
{
    return value("USE_SINGLE_SCROLL_STEP_TO_TURN_PAGE", false).toBool();
}
void Configuration::setNumDaysBetweenVersionChecks(int days) { setValue("NUM_DAYS_BETWEEN_VERSION_CHECKS", days); }
int Configuration::getRecentSize() const { return value("recentSize", 25).toInt(); }

QColor Configuration::getBackgroundColor(const QColor &defaultColor) const
{
    const QVariant stored = value("BACKGROUND_COLOR_10", QVariant());
    // An absent key or handle comes back as an invalid variant, which lets the caller's colour
    // apply without a stored marker value.
    if (!stored.isValid())
        return defaultColor;
    return stored.value<QColor>();
}

void Configuration::updateRecentFiles(const QString &path)
{
    QStringList files = value("recentFiles", QStringList()).toStringList();
    // Removing before prepending moves a known path to the front instead of listing it twice. The
    // match is on exact text, case included.
    files.removeAll(path);
    files.prepend(path);
    // A negative size counts as 0, which empties the list, the new path included. With size 25 and
    // 25 other paths stored, the list grows to 26 and the loop drops the oldest.
    const int limit = std::max(0, getRecentSize());
    while (files.size() > limit)
        files.removeLast();
    setValue("recentFiles", files);
}

}
