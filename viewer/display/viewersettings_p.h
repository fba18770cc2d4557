#ifndef VIEWERSETTINGS_P_H
#define VIEWERSETTINGS_P_H

// What the Viewer's sources share: its settings read at the moment of use and the zoom bounds.

#include "configuration.h"

#include <QSettings>
#include <QVariant>

#include <algorithm>

namespace ViewerSettings {

constexpr int kMinZoom = 30;
constexpr int kMaxZoom = 500;

inline int clampZoom(int zoom) { return std::clamp(zoom, kMinZoom, kMaxZoom); }

inline QSettings *settings() { return Zimbrel::Configuration::instance().getSettings(); }

inline QVariant setting(const char *key, const QVariant &missing)
{
    QSettings *s = settings();
    return s ? s->value(QLatin1String(key), missing) : missing;
}

inline void writeSetting(const char *key, const QVariant &value)
{
    if (QSettings *s = settings())
        s->setValue(QLatin1String(key), value);
}

// The integer part of 80 % of a length, the step of every scroll slot.
inline int step80(int length) { return int(0.8 * length); }

}

#endif
