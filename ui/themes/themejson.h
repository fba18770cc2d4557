#ifndef THEMEJSON_H
#define THEMEJSON_H

#include <QColor>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// Value rules of theme files, shared by the theme store, the builders of both
// programs and the theme editor. Stateless; safe on any thread.

// True for "#" followed by exactly 3, 6 or 8 hex digits of either case.
bool isHexColor(const QString &text);

// Deep copies in which every string that is a hex colour is upper-cased.
QJsonValue normalizeThemeJsonValue(const QJsonValue &value);
QJsonObject normalizeThemeJsonObject(const QJsonObject &object);

// A colour string as theme files write it ("#RGB" .. "#RRRRGGGGBBBB" with alpha
// first in the 8-digit form, SVG names, "transparent"); any other value is invalid.
QColor themeColorFromJson(const QJsonValue &value);

// The form colours take in style sheets and pictures: "#rrggbb" without alpha,
// "#000000" for an invalid colour.
QString themeColorName(const QColor &color);

// Readers of one section member that keep `target` when the value does not fit.
void readThemeColor(const QJsonObject &section, const char *key, QColor &target);
void readThemeInt(const QJsonObject &section, const char *key, int &target);
void readThemeBool(const QJsonObject &section, const char *key, bool &target);

#endif
