/*
 * Checks, normalizes and reads the values found in theme JSON. The two normalize functions call
 * each other to walk nested objects and arrays, while the readers leave their target untouched
 * when a value is missing or unfit, so callers set defaults first.
 */
#include "themejson.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <cmath>
#include <limits>

bool isHexColor(const QString &text)
{
    // Anchored as a whole: "$" alone would also accept a trailing line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("#(?:[0-9A-Fa-f]{3}|[0-9A-Fa-f]{6}|[0-9A-Fa-f]{8})")));
    return pattern.match(text).hasMatch();
}

QJsonValue normalizeThemeJsonValue(const QJsonValue &value)
{
    if (value.isObject())
        return normalizeThemeJsonObject(value.toObject());
    if (value.isArray()) {
        QJsonArray copy;
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array)
            copy.append(normalizeThemeJsonValue(element));
        return copy;
    }
    // "#a0b1c2" becomes "#A0B1C2"; other strings, such as colour names, keep their case.
    if (value.isString() && isHexColor(value.toString()))
        return value.toString().toUpper();
    return value;
}

QJsonObject normalizeThemeJsonObject(const QJsonObject &object)
{
    QJsonObject copy;
    for (auto it = object.begin(); it != object.end(); ++it)
        copy.insert(it.key(), normalizeThemeJsonValue(it.value()));
    return copy;
}

QColor themeColorFromJson(const QJsonValue &value)
{
    if (!value.isString())
        return {};
    return QColor::fromString(value.toString());
}

QString themeColorName(const QColor &color)
{
    if (!color.isValid())
        return QStringLiteral("#000000");
    // Alpha is dropped: "#80FF0000" comes out as "#ff0000".
    return color.name(QColor::HexRgb);
}

void readThemeColor(const QJsonObject &section, const char *key, QColor &target)
{
    const QColor color = themeColorFromJson(section.value(QLatin1String(key)));
    if (color.isValid())
        target = color;
}

void readThemeInt(const QJsonObject &section, const char *key, int &target)
{
    const QJsonValue value = section.value(QLatin1String(key));
    // JSON has one number type, so whole numbers arrive as doubles too.
    if (!value.isDouble())
        return;
    const double number = value.toDouble();
    // 12.0 is taken, 12.5 is not. The range is checked before the cast because converting a double
    // outside int's range is undefined.
    if (std::isfinite(number) && std::floor(number) == number
        && number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
        target = static_cast<int>(number);
}

void readThemeBool(const QJsonObject &section, const char *key, bool &target)
{
    const QJsonValue value = section.value(QLatin1String(key));
    if (value.isBool())
        target = value.toBool();
}
