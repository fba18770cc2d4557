#ifndef VIEWERTHEMEFACTORY_H
#define VIEWERTHEMEFACTORY_H

#include "theme.h"
#include "viewerthemeparams.h"

#include <QColor>
#include <QIcon>
#include <QJsonObject>
#include <QString>

// Builders of the viewer's theme record. Every build writes the recoloured pictures
// of the theme afresh into its cache folder under the application-local data folder
// and loads icons and pixmaps from the written files. GUI thread only.

// Reads `json` into parameters, builds the record and keeps `json` as its source.
Theme viewerThemeFromJson(const QJsonObject &json);

Theme makeViewerTheme(const ViewerThemeParams &params);

// One tool-bar icon pair from `svgPath` and its "_18x18" twin, each written in the
// normal, disabled and checked colours.
void makeToolbarIconPair(QIcon &icon, QIcon &icon18, const QString &svgPath, const QColor &normal,
    const QColor &disabled, const QColor &checked, const ThemeMeta &theme);

QIcon makeShortcutGroupIcon(const QString &svgPath, const QColor &color, const ThemeMeta &theme);

#endif
