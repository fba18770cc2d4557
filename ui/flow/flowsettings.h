#ifndef FLOWSETTINGS_H
#define FLOWSETTINGS_H

class QSettings;
class ZimbrelFlow3D;

// Configures a flow from the cover-flow keys the options dialog writes: PERFORMANCE, then
// FLOW_TYPE_GL 0-4 as that built-in preset, any other type as the eleven custom keys on
// top of the preset the flow holds. Used by the comics view and the viewer's go-to flow.
void applyFlowSettings(ZimbrelFlow3D &flow, const QSettings &settings);

#endif
