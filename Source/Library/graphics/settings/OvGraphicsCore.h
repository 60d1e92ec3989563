// The graphics core's internal operations: screen settings, the software
// screen, the seams start-up and presenting use. Its records are in
// OvGraphicsRecords.h. Engine-internal; the window and the life cycle use
// OvGraphics.h.
#pragma once

#include <cstdint>

#include "OvGraphics.h"
#include "OvGraphicsRecords.h"
#include "OvMemImg.h"

namespace ovkit {

// Screen settings.
int Set320x240Emulation(int flag);
int Is320x240EmulationOn();  // requested or active
int GetWaitVSyncFlag();
int SetDrawSettingFlag48(int value);
int FindDisplayMode(int width, int height, int colorBits);
int EnumerateDisplayModes(int* count, DISPLAY_MODE** list);
int FreeDisplayModeList();
int ResetGraphicsBaseSettings();
int SetMatrixScreenSize(int width, int height);
int GetMatrixScreenSize(int* width, int* height);

// The memory screen of the software road.
int CreatePrimarySurfaceMemImg();
int ReleasePrimarySurfaceMemImg();
// A colour in a memory image's pixel format, alpha 0.
std::uint32_t PackMemImgColor(MEMIMG const* image, int red, int green, int blue);

// Seams of the draw side that start-up and presenting use.
// Draws the pending vertex batch; fromLoaderThread != 0 hands the flush to the
// main thread and waits. -1 without a device, else 0.
int FlushVertexBatch(int fromLoaderThread = 0);
int InitDeviceStates();
int ReapplyAllDeviceStates();
int FlipScreenCore();
int IsGraphicsInitialised();

// Render targets: index 0 is the draw target; 1 and up need the programmable path.
int SetRenderTargetGraph(int index, RESOURCE_HANDLE graph, int face);

// Device loss and restore.
int RestoreGraphsDefault();
int RestoreGraphsNow();
// Device objects of staging textures, graphs, buffers and shaders; the records stay.
int ReleaseAllDeviceGraphs();
// Makes them again on the new device; graph pixels come back through the restore callback.
int RecreateDeviceBuffersAndTextures();

}  // namespace ovkit
