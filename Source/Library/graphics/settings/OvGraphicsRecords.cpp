// The graphics core's two state records and their start values.
#include "OvGraphicsRecords.h"

namespace ovkit {

OvGraphicsSettingsState GraphicsSettings = [] {
    OvGraphicsSettingsState state{};
    state.base.drawTarget = DRAW_SCREEN_FRONT;
    state.base.draw.blendGraph = -1;
    state.base.draw.alphaTestMode = -1;  // the first preparation comes before the settings reset
    state.lights.deviceHighest = -1;
    state.lights.defaultLight = -1;
    state.vertexDiffuseColor = 0xFFFFFFFFu;
    return state;
}();

OvGraphicsDeviceState GraphicsDevice = [] {
    OvGraphicsDeviceState state{};
    state.d3d9.refreshInterval = REFRESH_NOT_MEASURED;
    return state;
}();

}  // namespace ovkit
