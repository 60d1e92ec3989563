// The engine's blend modes by name, as the game's drawing sets them.
#pragma once

enum BlendMode : int {
    BlendNone = 0,
    BlendAlpha = 1,
    BlendAdd = 2,
    BlendSubtract = 3,
};
