// Ovkit: the engine's public operations, the only engine header a program includes.
// Texts are code page 932; every operation returns -1 on failure unless it says
// otherwise. Settings are made before InitializeEngine unless they say otherwise.
#pragma once

#include <cstdint>

namespace ovkit {

// A numbered engine resource (file-read handle, graph, sound, ...); -1 is none.
using RESOURCE_HANDLE = std::int32_t;

// A rectangle of pixels; right and bottom are exclusive.
struct RECT {
    std::int32_t left;
    std::int32_t top;
    std::int32_t right;
    std::int32_t bottom;
};

// Settings made before start-up.
int SetWindowTitle(char const* text);
int SetWindowIcon(int resourceId);
// The program's icons: 32-bit ARGB pixels, top row first, under a resource id
// that SetWindowIcon names. The pixels are copied.
int RegisterIconResource(int resourceId, int width, int height, std::uint32_t const* argbPixels);
int SelectWindowStyle(int mode);
int SetAlwaysRun(int flag);
int ChangeWindowMode(int mode);
int SetMouseCursorVisible(int flag);
int SetArchiveExtension(char const* extension);
int SetArchiveKeyString(char const* key);
int SetUseArchive(int flag);
int SetLogFileOutput(int on);
// Appends text to the engine's log as it is (end a line with "\n"); always -1.
int WriteLog(char const* text);
int SetHardwareRenderingFlag(int flag);
int SetDisableDesktopComposition(int flag);
int SetPresentVBlankWait(int flag);
int SetScreenMode(int width, int height, int colorBits, int refreshRate);

// Life cycle and clocks. PumpMessages gives -1 once the window has closed.
int InitializeEngine();
int PumpMessages();
int TerminateEngine();
// From now on Ctrl+C, SIGTERM and SIGHUP close the main window as its close
// box does, so that the shut-down runs; a second signal ends the process at
// once. After a signal no message box waits for the player: it answers as Esc
// would, else by default.
int CloseWindowOnTerminationSignals();
// Why no desktop could be opened for the window, for the user (UTF-8, cut to
// the buffer); its length, 0 when none was tried or one is open.
int GetDisplayFailureText(char* buffer, int size);
// 1 when the last InitializeEngine (or CheckRunningCopy) failed because a
// copy of the program already runs on this desktop, else 0.
int FoundRunningCopy();
// For a program that touches its files before InitializeEngine: decides in
// one step, for the whole desktop, whether this is the only running copy.
// 0 when it is: from now until TerminateEngine every other copy is refused.
// -1 when another copy runs: FoundRunningCopy gives 1 and the next
// InitializeEngine fails as a second copy. The window's class decides: call
// it once the title (or class name) is set.
int CheckRunningCopy();
// Why no sound output could be opened, for the user (UTF-8, cut to the
// buffer): the program then runs without sound. Its length, 0 when sound runs.
int GetSoundFailureText(char* buffer, int size);
// Which drawing road the graphics start took and why, such as "software
// (VUN2_ROAD=software)" or "device (OpenGL's renderer ...)" (cut to the
// buffer); its length, 0 before the first start.
int GetDrawRoadText(char* buffer, int size);
// Milliseconds on a 31-bit clock that wraps; compare two values by their difference.
int GetMilliCount();
std::uint64_t GetMicroCount();
void SleepMs(int milliseconds);
// Asleep for about a number of microseconds (a fraction of a millisecond
// late at most): pacing sleeps to its deadline with it instead of spinning
// through the last millisecond.
void SleepMicro(std::uint64_t microseconds);
// Message boxes with no owner window, shown until answered: Yes and No (1 for
// Yes, 0 for No), and one with an OK button (0). A box that cannot be shown
// is logged (and told on standard error): No, and -1 for the OK box.
int AskYesNoBox(char const* text, char const* caption);
int ShowOkBox(char const* text, char const* caption);

// Files, from folders or from archives.
RESOURCE_HANDLE OpenFileHandle(char const* path, int asyncRead);
// Reads one line (CR LF ends it) into buffer, zero-terminated; its length, or -1
// at the end of the file and for a bad handle.
int ReadFileHandleLine(char* buffer, int size, RESOURCE_HANDLE handle);
int IsFileHandleAtEnd(RESOURCE_HANDLE handle);
std::int64_t GetFileSizeByName(char const* path);
// Whether an archive file (a plain path, such as "data.dat") can serve,
// checked under the key set without reading its files: 0 when it opens and
// every file's bytes lie inside it; 1 missing, 2 not a file (a folder),
// 3 cannot be read, 4 damaged (not an archive under the key, or cut short).
int CheckArchiveFile(char const* path);
// Deletes the resource behind any engine handle; -1 for -1 or a bad handle,
// which changes nothing.
int CloseResourceHandle(RESOURCE_HANDLE handle);
// The same: 0, or -1 for a handle that is not live.
int DeleteHandle(RESOURCE_HANDLE handle);
// Filters the whole graph in place (type 0-10 and its parameters); 0, or -1.
int GraphFilterFront(RESOURCE_HANDLE graph, int type, ...);

// Drawing.
// Where drawing goes: -2 the back screen, -4 the front screen (presented
// every 32 ms while it stays the target), or a graph made as a draw screen.
int SelectDrawTarget(int screen);
// Clears the draw target, or the rectangle of it (right and bottom exclusive;
// null or a negative left or top: all), to the background colour, black.
int ClearDrawScreenRect(RECT const* rect);
// Presents the back screen.
int FlipScreen();
// Copies the rectangle of the draw target into a graph of exactly its size;
// the last argument is ignored.
int CaptureScreenToGraph(int x1, int y1, int x2, int y2, RESOURCE_HANDLE graph, int ignored = 0);
// Draw settings. Parameters outside 0-255 are clamped; while drawing is
// disabled the blend, alpha-test, draw-mode and draw-area setters change nothing.
// Blend modes 0-22 (0 none, 1 alpha, 2 add, 3 subtract, 4 multiply, ...) with a
// parameter 0-255; -1 for a mode outside them.
int SetBlendModeParam(int mode, int param);
// Multiplies what is drawn by the colour; white changes nothing.
int SetBrightColor(int red, int green, int blue);
// The same from a word whose bytes are blue, green, red; the top byte is ignored.
void SetDrawBrightWord(std::uint32_t word);
// Mode -1 is the default test.
int SetAlphaTestMode(int mode, int reference);
// 0 nearest, 1 bilinear, 2 anisotropic; -1 for another mode.
int SetDrawModeFilter(int mode);
// A graph whose pixels give the blend border; handle 0 or below: none.
int SetBlendGraphBorder(RESOURCE_HANDLE handle, int border, int range);
int SetFogMode(int mode);
int SetFogColor(int red, int green, int blue);
int SetFogStartEnd(float start, float end);
// The rectangle drawing may change (right and bottom exclusive), corners in
// either order, clamped to the draw target; -1 when the target is no live graph.
int SetDrawAreaRect(int x1, int y1, int x2, int y2);
// A colour word of the screen's format (0xFFRRGGBB on a 32-bit screen, R5G6B5
// on a 16-bit one) and back to 0-255 channels.
std::uint32_t PackColorCode(int red, int green, int blue);
int UnpackColorCode(std::uint32_t word, int* red, int* green, int* blue);
// The graph's size; the screen handles -2 and -4 give the screen's.
int QueryGraphSize(RESOURCE_HANDLE graph, int* width, int* height);
// A graph showing a rectangle of another, sharing its pixels; a rectangle that
// runs past the source is cut to it. -1 when it starts outside or is empty.
RESOURCE_HANDLE CreateDerivedGraph(int x, int y, int width, int height, RESOURCE_HANDLE source);
// Pictures into graphs. A picture without alpha takes black as its transparent
// colour; a picture "name_a.ext" beside "name.ext" gives its alpha. The last
// argument 0 is the usual form. -1 on failure with nothing left behind.
RESOURCE_HANDLE LoadGraphFile(char const* fileName, int passThrough);
// count pieces of pieceWidth x pieceHeight, row by row from the top left, into
// handles; the pieces share one store. 0 or -1.
int LoadDivGraphFile(char const* fileName, int count, int columns, int rows, int pieceWidth, int pieceHeight,
                     RESOURCE_HANDLE* handles, int passThrough);
// An empty graph made with the current creation settings (no draw target).
RESOURCE_HANDLE CreateScreenGraph(int width, int height, int ignored);
// Loads the picture, draws it at (x, y) and lets it go. 0 or -1.
int DrawImageFileOnce(int x, int y, char const* fileName, int transparent);
// Graph draws: the graph's alpha or transparent colour counts when transparent
// is nonzero. 0 also when drawing is disabled or the draw area is empty; -1 for
// a bad handle or a blend graph smaller than the graph.
// Draws the graph with its top-left corner at (x, y).
int PutGraph(int x, int y, RESOURCE_HANDLE graph, int transparent);
// Stretched onto (x1, y1)-(x2, y2); mirrored on an axis whose second
// coordinate is the smaller.
int PutGraphStretched(int x1, int y1, int x2, int y2, RESOURCE_HANDLE graph, int transparent);
int PutGraphStretchedF(float x1, float y1, float x2, float y2, RESOURCE_HANDLE graph, int transparent);
// Centred on (x, y), scaled, turned by angle (radians, clockwise), mirrored
// left to right first when turn is 1.
int PutGraphRotated(int x, int y, double scale, double angle, RESOURCE_HANDLE graph, int transparent, int turn);
// The graph's rectangle (srcX, srcY, width, height) with its top-left corner
// at (x, y); turn mirrors it left to right.
int PutGraphPart(int x, int y, int srcX, int srcY, int width, int height, RESOURCE_HANDLE graph, int transparent,
                 int turn);
// The graph's rectangle (srcX, srcY, width, height) stretched onto (x1, y1)-(x2,
// y2); -1 for an empty rectangle or one that starts outside the graph.
int PutGraphPartStretchedF(float x1, float y1, float x2, float y2, int srcX, int srcY, int width, int height,
                           RESOURCE_HANDLE graph, int transparent);
// The graph's top-left, top-right, bottom-left and bottom-right corners on
// the four points.
int PutGraphQuad(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, RESOURCE_HANDLE graph,
                 int transparent);
int PutGraphQuadF(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                  RESOURCE_HANDLE graph, int transparent);
// The graph turned left to right, its top-left corner at (x, y).
int PutGraphMirrored(int x, int y, RESOURCE_HANDLE graph, int transparent);
// Boxes from (x1, y1) to (x2, y2), right and bottom exclusive, in a colour
// word of the screen's format (PackColorCode) times the bright colour.
int PutFilledBox(int x1, int y1, int x2, int y2, std::uint32_t color);
// The one-pixel outline; its corners are taken as passed.
int PutFrameBox(int x1, int y1, int x2, int y2, std::uint32_t color);
// Filled when fill is nonzero, else the outline.
int PutBox(int x1, int y1, int x2, int y2, std::uint32_t color, int fill);

// Matrices and vectors. A MAT44 is m[row][column] with row vectors multiplied
// from the left (v' = v x M) and the translation in the last row, as Direct3D
// takes it. Operations return 0, or -1 where they say so; outputs come first.
struct MAT44 {
    float m[4][4];
};
struct VEC3 {
    float x;
    float y;
    float z;
};
// a·x + b·y + c·z + d = 0 on the plane.
struct PLANE {
    float a;
    float b;
    float c;
    float d;
};
int MakeIdentityMat44(MAT44* out);
// out = a × b; out may be a or b; nothing is stored when out is null.
int MultiplyMat44(MAT44* out, MAT44 const& a, MAT44 const& b);
int TransposeMat44(MAT44* out, MAT44 const& in);
// -1, with out untouched, when the determinant lies within ±1e-7.
int InvertMat44(MAT44* out, MAT44 const& in);
// Left-handed projections. An aspect below 0 is the screen's height ÷ width
// (0.75 before a screen size is known). -1, with out untouched, when far − near,
// the perspective's half-angle sine or the orthographic height is within ±0.0001.
int MakePerspectiveFovMat44(MAT44* out, float fieldOfView, float nearZ, float farZ, float aspect);
// size is the visible height; the visible width is size ÷ aspect.
int MakeOrthoMat44(MAT44* out, float size, float nearZ, float farZ, float aspect);
int MakeLookAtMat44(MAT44* out, VEC3 const& eye, VEC3 const& target, VEC3 const& up);
// Maps projected -1 … 1 to pixels around the centre, y downwards.
int MakeViewportMat44(MAT44* out, float centreX, float centreY, float width, float height);
// (in, 1) × m without the division by w.
int TransformVec3(VEC3* out, VEC3 const& in, MAT44 const& m);
int TransformVec3ByMat44(VEC3* out, VEC3 const& in, MAT44 const& m);
// The same without the translation row (directions).
int TransformVec3ByMat44NoMove(VEC3* out, VEC3 const& in, MAT44 const& m);
// (x, y, z, w) × m.
int TransformVec4(VEC3* outXyz, float* outW, VEC3 const& inXyz, float const* inW, MAT44 const& m);
int SubtractVec3(VEC3* out, VEC3 const& a, VEC3 const& b);
int CrossVec3(VEC3* out, VEC3 const& a, VEC3 const& b);
float DotVec3(VEC3 const& a, VEC3 const& b);
// A zero vector gives NaN.
int NormalizeVec3Into(VEC3* out, VEC3 const& in);
VEC3 NormalizeVec3(float x, float y, float z);
// 0 when the squared length is below 1e-7.
float LengthVec3(float x, float y, float z);
int MakeNormalizedPlane(PLANE* out, VEC3 const& point, VEC3 const& normal);

// Camera and projection. The projection is rebuilt from the perspective's
// field of view (radians), near and far, and the aspect factor that multiplies
// the draw screen's height ÷ width.
int SetWorldMatrix(MAT44 const& m);
int SetViewMatrix(MAT44 const& m);
int SetProjectionMatrix(MAT44 const& m);
int SetViewportMatrix(MAT44 const& m);
int SetPerspectiveFov(float fieldOfView);
int SetPerspectiveNearFar(float nearZ, float farZ);
int SetProjectionAspect(float factor);
int SetCameraEyeTargetUp(VEC3 const& eye, VEC3 const& target, VEC3 const& up);
int SetCameraScreenCentre(float x, float y);
int SetUseZBuffer3D(int on);

// Lights: handles of their own; the default directional light is made at
// graphics start-up and outlives DeleteAllLights.
int SetUseLighting(int on);
int CreateDirectionalLight(VEC3 const& direction);
int DeleteLight(int handle);
int DeleteAllLights();

// Sound. A sound handle plays a file decoded whole (with up to ten copies that
// overlap) or streamed. Volumes: 0-255, or hundredths of a decibel + 10000
// (0-10000); pan -10000 (left) .. 10000 (right). Play types: 0 waits for the
// end, 1 returns at once, 3 loops.
RESOURCE_HANDLE LoadSoundFile(char const* fileName, int copies, RESOURCE_HANDLE link);
int PlaySoundHandle(RESOURCE_HANDLE handle, int playType, int restart);
int StopSoundHandle(RESOURCE_HANDLE handle);
// 1 playing (also while held by the inactive-window pause), 0 not.
int CheckSoundHandlePlaying(RESOURCE_HANDLE handle);
int ChangeSoundHandleVolume(int volume, RESOURCE_HANDLE handle);
int SetSoundHandleVolumeDb(int volume, RESOURCE_HANDLE handle);
int GetSoundHandleVolumeDb(RESOURCE_HANDLE handle);
int SetSoundHandlePan(int pan, RESOURCE_HANDLE handle);
int GetSoundHandlePan(RESOURCE_HANDLE handle);
// Hz; -1 the data's own rate.
int SetSoundHandleFrequency(int hz, RESOURCE_HANDLE handle);
int GetSoundHandleFrequency(RESOURCE_HANDLE handle);
int SetSoundCurrentPosition(int bytes, RESOURCE_HANDLE handle);
int GetSoundCurrentPosition(RESOURCE_HANDLE handle);
int SetSoundCurrentSamplePosition(int samples, RESOURCE_HANDLE handle);
int GetSoundCurrentSamplePosition(RESOURCE_HANDLE handle);
int GetSoundCurrentTime(RESOURCE_HANDLE handle);
int GetSoundTotalSamples(RESOURCE_HANDLE handle);
int GetSoundTotalTime(RESOURCE_HANDLE handle);
// A loop start (-1: none): the sound plays once and then repeats from there
// for ever; the handle becomes a stream sound and keeps its value and settings.
int SetSoundLoopSamplePosition(int sample, RESOURCE_HANDLE handle);
int SetSoundLoopTime(int milliseconds, RESOURCE_HANDLE handle);
// Music (MIDI): the game's music plays through sound handles.
int ChangeMusicVolume(int volume);
int StopCurrentMusic();

// Fonts. A font file's faces are added for this process alone with
// FR_PRIVATE; the number of faces added, 0 when the file is missing or no font.
inline constexpr std::uint32_t FR_PRIVATE = 0x10;
int AddFontResourceExA(char const* path, std::uint32_t flags, void* reserved);
// -1 for the size, thickness, type, character set and edge size asks
// the default (16, 6, plain, the one in force, 1); a null or empty face the
// default face. The font handle, or -1.
RESOURCE_HANDLE CreateFontToHandle(char const* face, int size, int thickness, int type, int charSet, int edgeSize,
                                   int italic, RESOURCE_HANDLE wanted);
// Pixels added to every character's advance.
int SetFontSpace(int spacing, RESOURCE_HANDLE handle);
// Draws a string at (x, y), its top left, in a colour word of the screen's
// format, with an edge in the edge colour for edged fonts; vertical text runs
// down with its characters turned a quarter clockwise. 0 also when nothing is
// drawn; -1 for a bad font handle.
int DrawTextWithFont(int x, int y, char const* text, std::uint32_t color, RESOURCE_HANDLE handle,
                     std::uint32_t edgeColor, int vertical);

// Mouse.
int GetMousePosition(int* x, int* y);
int GetMouseWheelTurns(int keepRemainder);

// Keyboard, mouse buttons and joypads. Keys are DirectInput key codes (0-255).
// A query made before input runs starts it and returns 0.
// 1 while the key is down.
int CheckKeyPressed(int keyCode);
// 256 bytes, 1 for each key that is down.
int GetKeyStateAll(char* keys);
// Bits: 1 left, 2 right, 4 middle, then further buttons.
int GetMouseButtonState();
// Pads are numbered from 1; 0x1000 merges the keyboard into pad 1's (or the
// numbered pad's) answer. The pad word: bit 0 down, 1 left, 2 right, 3 up,
// bits 4-27 buttons 0-23.
int GetJoypadButtons(int inputNumber);
// The stick, each of x and y in -1000..1000 (either may be null).
int GetJoypadAnalog(int* x, int* y, int inputNumber);

// Key-input handles: one-line texts typed into the active handle (code page
// 932, the maximum length in bytes). State 0 typing, 1 finished (Enter), 2
// cancelled (Esc, when allowed).
int MakeKeyInputHandle(int maxLength, int cancelAllowed, int singleByteOnly, int numbersOnly, int doubleByteOnly);
// A negative handle leaves no handle active.
int ActivateKeyInput(int handle);
int GetKeyInputState(int handle);
int GetKeyInputText(char* buffer, int handle);
int DeleteKeyInputHandle(int handle);
// The handle's text in the default font at (x, y), scrolled to keep the
// cursor in the draw area, with the cursor, the selection and the input
// method's composition and candidates. -1 for a bad or finished handle or an
// empty draw area.
int DrawKeyInputText(int x, int y, int handle);

// Random numbers: 0..n inclusive from one word; every call takes exactly one
// word, also for n < 0, which gives 0.
int RandomUpTo(int n);
// count draws of RandomUpTo(n) into out, in order: the same numbers as count
// calls, at the cost of one. 0, or -1 for a negative count or no out.
int RandomUpToArray(int n, int* out, int count);

}  // namespace ovkit
