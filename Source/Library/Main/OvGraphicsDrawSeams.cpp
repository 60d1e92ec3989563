// What the graphics core needs of later parts of the engine until they are
// built: no mask screen exists (a masked draw is only counted and never left
// open).
#include "OvGraphicsLoad.h"
#include "OvGraphicsPut.h"
#include "OvGraphicsSettings.h"

namespace ovkit {

int EndDeferredMaskedDraw() { return 0; }

int GetMaskScreenUseFlag() { return GraphicsBase.maskScreen; }

int EnableMaskScreen(int flag)
{
    GraphicsBase.maskScreen = flag;
    return 0;
}

long long MaskedDrawBegins = 0;
long long MaskedDrawEnds = 0;

int BeginMaskedDraw(platform::RECT const*)
{
    ++MaskedDrawBegins;
    return 0;
}

int EndMaskedDraw(platform::RECT const*)
{
    ++MaskedDrawEnds;
    return 0;
}

platform::IDirect3DSurface9* GetMaskScreenSurface() { return nullptr; }
MEMIMG* GetMaskScreenMemImg() { return nullptr; }

}  // namespace ovkit
