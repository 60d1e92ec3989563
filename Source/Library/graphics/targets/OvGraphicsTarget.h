// Where drawing goes: the screens and graphs made as screens, render targets
// beside the first, the depth surface, the work textures and the destination
// copy; clearing the target, reading it back and locking it. The program's
// operations (SelectDrawTarget, ClearDrawScreenRect, FlipScreen,
// CaptureScreenToGraph) are in Ovkit.h.
#pragma once

#include "OvGraphicsCore.h"
#include "OvGraphicsGraph.h"
#include "OvGraphicsRecords.h"

namespace ovkit {

// The destination copy (DESTINATION_COPY_STATE, DestinationCopy) is in OvGraphicsRecords.h.

inline constexpr int RENDER_TARGET_MAX = 16;
// Work textures: two of each power-of-two size 2^0 to 2^15.
inline constexpr int WORK_TEXTURE_MAX_EXPONENT = 15;

// Render target `index` (0: the draw target) becomes a screen graph's face;
// any value that is no live graph unbinds it (index 1 and up).
int SetRenderTargetGraph(int index, RESOURCE_HANDLE graph, int face);
// Binds the surface unless it is bound already; index 0 also sets the
// viewport to its size. -1 without a device or for an index above 15.
int SetRenderTargetSurface(platform::IDirect3DSurface9* surface, int index);
// The surface bound to render-target slot `index` (null for none).
platform::IDirect3DSurface9* GetBoundRenderTarget(int index);
int CreateDepthBufferForTarget();
// The draw target's own surface, whatever the mask binds: for a screen graph
// with forDrawing its separate render-target surface when it has one, else
// the texture surface of its face; for a screen the (sub) back buffer.
platform::IDirect3DSurface9* RealDrawTargetSurface(int forDrawing);
// The draw target's memory image (a graph's, or the screen's); null when not valid.
MEMIMG* RealDrawTargetMemImg();
// A screen graph with a depth surface, or -2 (any value that is no graph) for the default.
int SetDrawScreenZBuffer(RESOURCE_HANDLE graph);
int SetDrawScreenWork();
// A square 32-bit screen graph with alpha, at least width x height, kept for
// later calls; choice 0 or 1 picks one of the two of each size.
RESOURCE_HANDLE GetWorkTexture(int width, int height, int choice);
// A multisampled screen graph's drawing reaches its texture.
int CopyRenderTargetSurface(GRAPH_ORIG* store, int face);
// The rectangle of the draw target into the destination-copy work texture.
int CopySubBackBufferRect(platform::RECT const* rect);
int SetupSubBackBuffer();

// The rectangle of a screen (-1: the draw target with its face) as an image
// the CPU can read, until ReleaseDrawScreenLock. The rectangle must lie in
// the surface read.
int LockDrawScreenBuffer(platform::RECT const* rect, BASE_IMAGE* image, RESOURCE_HANDLE screen, int face, int readOnly,
                         int level);
int ReleaseDrawScreenLock();
// The rectangle of a screen into the graph at (destX, destY).
int CopyDrawScreenRectToGraph(RESOURCE_HANDLE screen, int face, int x1, int y1, int x2, int y2, int destX, int destY,
                              RESOURCE_HANDLE graph);

// Lets go of a lock and of the surfaces that reading the screen back keeps;
// before the device goes.
int ReleaseReadBackSurfaces();
// The graphics core ends: lets go of a lock and forgets the work textures and
// the bound surfaces.
int ForgetDrawTargetState();

}  // namespace ovkit
