/*
 * Carries stored settings over to a flow through its setters, with a missing key read as 0 because
 * an invalid QVariant converts to that.
 */
#include "flowsettings.h"

#include "preset.h"
#include "zimbrelflow3d.h"

#include <QSettings>

void applyFlowSettings(ZimbrelFlow3D &flow, const QSettings &settings)
{
    flow.setPerformance(Performance(settings.value(QStringLiteral("PERFORMANCE")).toInt()));
    const int type = settings.value(QStringLiteral("FLOW_TYPE_GL")).toInt();
    // A store without FLOW_TYPE_GL therefore selects Classic. The early return keeps the custom
    // keys from overwriting a built-in preset, even when they are still stored.
    if (type >= Zimbrel::Classic && type <= Zimbrel::Roulette) {
        flow.setPreset(presetForFlowType(type));
        return;
    }
    auto value = [&](const char *key) { return settings.value(QLatin1String(key)).toInt(); };
    flow.setCF_RX(value("X_ROTATION"));
    flow.setCF_Y(value("Y_POSITION"));
    flow.setX_Distance(value("COVER_DISTANCE"));
    flow.setCenter_Distance(value("CENTRAL_DISTANCE"));
    flow.setCF_Z(value("ZOOM_LEVEL"));
    flow.setY_Distance(value("Y_COVER_OFFSET"));
    flow.setZ_Distance(value("Z_COVER_OFFSET"));
    flow.setRotation(value("COVER_ROTATION"));
    flow.setFadeOutDist(value("FADE_OUT_DIST"));
    flow.setLightStrenght(value("LIGHT_STRENGTH"));
    flow.setMaxAngle(value("MAX_ANGLE"));
}
