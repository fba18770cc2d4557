#ifndef ZIMBREL_CONFIGURATION_H
#define ZIMBREL_CONFIGURATION_H

#include <QColor>
#include <QObject>
#include <QString>

class QSettings;

namespace Zimbrel {

// The viewer's one access point to its settings file "Zimbrel.ini": writes the
// defaults of a fixed set of keys when missing, typed getters with built-in
// defaults and setters that write at once (nothing is cached).
// Does not own the settings handle (the main window does). GUI thread only.
class Configuration : public QObject
{
    Q_OBJECT
public:
    static Configuration &instance();

    // Keeps the handle and writes the missing keys of the fixed set.
    void load(QSettings *settings);
    QSettings *getSettings() const { return m_settings; }

    // The file AppLocalData + "/Zimbrel.ini", the path every component opens.
    static QString settingsFilePath();

    bool getMagGlassCircular() const;
    bool getMagGlassRing() const;
    bool getMagGlassEdgeEase() const;
    bool getFullScreen() const;
    bool getDoublePage() const;
    bool getShowToolbars() const;
    bool getQuickNaviMode() const;
    int getFitMode() const;
    void setFitMode(int fitMode);
    bool getDoubleMangaPage() const;
    bool getContinuousScroll() const;
    int getMouseMode() const;
    int getEscapeKeyBehavior() const;
    int getScalingMethod() const;
    void setScalingMethod(int method);
    bool getDisableMouseOverGoToFlow() const;
    int getFlowType() const;
    // Same key as getFlowType (FLOW_TYPE_SW), under the name the page view uses.
    int getFlowTypeSW() const { return getFlowType(); }
    QColor getBackgroundColor(const QColor &defaultColor) const;
    bool getShowTimeInInfo() const;
    bool getDoNotTurnPageOnScroll() const;
    bool getUseSingleScrollStepToTurnPage() const;
    void setNumDaysBetweenVersionChecks(int days);
    int getRecentSize() const;
    // Puts the path first in "recentFiles", once, keeping at most getRecentSize entries.
    void updateRecentFiles(const QString &path);

private:
    Configuration() = default;
    QVariant value(const char *key, const QVariant &missing) const;
    void setValue(const char *key, const QVariant &value);

    QSettings *m_settings = nullptr;
};

}

#endif
