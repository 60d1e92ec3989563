// What the draw-state application shares with the stage templates
// (OvGraphicsDrawStateTemplates.cpp) and the user-shader draw
// (OvGraphicsDrawUserShader.cpp).
#pragma once

#include "Direct3D9/Direct3D9.h"
#include "OvGraphicsDrawState.h"
#include "OvGraphicsRecords.h"

namespace ovkit {

// A stage that binds `texture` and leaves every other stage state as it is.
STAGE_SETUP TextureOnlyStage(platform::IDirect3DBaseTexture9* texture);

// A template's stages into `d`, without textures.
void CopyTemplateStages(STAGE_TEMPLATE const& source, USER_STAGE_DESC& d);

// The untextured stage of each kind: vertex colour and alpha (kinds 3 and 6
// read the white texture to make the colour times four).
void BuildUntexturedStages(USER_STAGE_DESC& d, int kind, platform::IDirect3DBaseTexture9* white);

}  // namespace ovkit
