#ifndef THEMEBUILDER_H
#define THEMEBUILDER_H

#include "theme.h"
#include "themeparams.h"

#include <QJsonObject>

// The library manager's theme builder: themeFromJson (declared with the record) reads
// a theme file into ThemeParams, makeTheme fills the style-sheet templates and writes
// the recoloured pictures. Keeps nothing between calls; GUI thread only.

ThemeParams themeParamsFromJson(const QJsonObject &json);
Theme makeTheme(const ThemeParams &params);

#endif
