// The graphics core's mutable state in two records, one instance each: the
// settings (what the program set, kept while devices come and go) and the
// device-bound part (the Direct3D objects, the state cache, the software
// screen, the mask screen and the counters of the draw road). The old names
// stay as references into them. State whose type belongs to one module stays
// with that module: the vertex batch (it points into the batch's own vertex
// arrays), the draw back-end table, the applied stage state and the white
// texture, the filters' shader slots, the shader constants, user shaders and
// packs, the transfer textures, and the file-local tables of the targets.
#pragma once

#include <cstdint>

#include "Direct3D9/Direct3D9.h"
#include "OvGraphics.h"
#include "OvMemImg.h"

namespace ovkit {

// ---------------------------------------------------------------- screen and settings

struct SCREEN_STATE {
    int graphicsInitialised;
    int width;  // 0: not set (640 x 480)
    int height;
    int visibleWidth;  // 0: not set (640 x 480)
    int visibleHeight;
    int colorBits;    // 0: not set (16)
    int refreshRate;  // 0: the display's default
    int emulation320Active;
    int modeChangeInProgress;
    platform::RECT drawAreaRequest;
    int backgroundRed;
    int backgroundGreen;
    int backgroundBlue;
    int displayModeCount;
    DISPLAY_MODE* displayModes;  // process heap
};

// The draw area as floats beside its RECT.
struct RECT_F {
    float left;
    float top;
    float right;
    float bottom;
};

inline constexpr int TEXTURE_STAGE_COUNT = 8;
// Render targets a device may bind at once.
inline constexpr int RENDER_TARGET_COUNT = 16;

// The state the program sets before it draws.
struct DRAW_SETTINGS {
    platform::RECT drawArea;
    RECT_F drawAreaF;
    int emptyArea;
    int samplerAddress[TEXTURE_STAGE_COUNT][3];  // U, V, W; 0 is taken as clamp
    int fogEnable;
    int fogMode;
    std::uint32_t fogColor;
    float fogStart;
    float fogEnd;
    float depth2D;  // the z of every 2D vertex
    int drawMode;   // 0 nearest, 1 bilinear, 2 anisotropic
    int maxAnisotropy;
    int destinationCopy;
    int blendMode;
    int blendParam;
    int blendGraph;  // -1: none
    int blendBorder;
    int blendRange;
    int alphaTestMode;  // -1: the default test
    int alphaTestRef;
    std::uint32_t brightColor;  // 0xRRGGBB; white changes nothing
    int drawingDisabled;
    int managedPool;
    int noRestoreData;
    int useTransparentColor;
    int imageLoadOption;
    int colorBitDepth;  // 0: automatic
};

// The projection description from which the projection matrix is rebuilt.
struct CAMERA_STATE {
    int projectionKind;  // 0 perspective, 1 orthographic, 2 a matrix given by the caller
    float nearZ;
    float farZ;
    float aspectFactor;  // multiplies the draw screen's height ÷ width
    float fieldOfView;
    float orthoSize;
    MAT44 projection;
};

struct Z_SETTINGS {
    int use;
    int write;
    int function;
    int depthBias;
};

// The settings block that graphics start-up resets; the restore callback, the
// no-wait flag, the 320 x 240 request and the draw settings' pool and restore
// words survive the reset. The light table lives apart and survives
// it whole (OvGraphicsCamera.h).
struct GRAPHICS_BASE_SETTINGS {
    GraphRestoreCallback restoreCallback;
    int noVBlankWait;
    int emulation320Request;
    int drawSettingFlag48;
    int drawTarget;
    int drawTargetFace;
    RESOURCE_HANDLE renderTargets[RENDER_TARGET_COUNT];  // 1-15: screen graphs, 0 for none
    int renderTargetFaces[RENDER_TARGET_COUNT];
    int maskScreen;
    int drawScreenWidth;
    int drawScreenHeight;
    float screenScale;
    CAMERA_STATE camera;
    Z_SETTINGS z2D;
    Z_SETTINGS z3D;
    int fillMode;
    DRAW_SETTINGS draw;
    MAT44 world;
    MAT44 view;
    MAT44 projection;
    MAT44 viewport;
    int worldChanged;
    int viewChanged;
    int projectionChanged;
    int viewportChanged;
    MAT44 drawAreaViewport;
    MAT44 drawAreaViewportInverse;
    VEC3 eye;
    VEC3 target;
    VEC3 up;
    float centreX;
    float centreY;
    // The screen graph whose depth surface serves as Z buffer; any other value
    // takes the default Z buffer.
    RESOURCE_HANDLE zBufferGraph;
};

// The software road's images and pointers.
struct SOFTWARE_PATH_STATE {
    MEMIMG* drawTarget;
    MEMIMG* blendImage;
    MEMIMG screen;
    MEMIMG stringWork;
    MEMIMG stringWorkAlpha;
    unsigned workGeneration;  // moves on whenever the work images are made or released
};

// ---------------------------------------------------------------- the device

inline constexpr int TEXTURE_FORMAT_COUNT = 25;
inline constexpr int UNTEXTURED_SHADER_SLOTS = 14;   // type x 2 + ach
inline constexpr int TEXTURED_SHADER_SLOTS = 224;    // (((blend x 7 + type) x 2 + igcolor) x 2 + igtalpha) x 2 + ach
inline constexpr int MODEL_DECLARATION_COUNT = 54;   // (bump x 3 + skin) x 9 + texture coordinates
inline constexpr int MODEL_VERTEX_SHADER_ENTRY = 32774;
inline constexpr int MODEL_PIXEL_SHADER_ENTRY = 2454;

inline constexpr std::int64_t REFRESH_NOT_MEASURED = -1;

struct D3D9_DEVICE_STATE {
    // Objects.
    platform::HMODULE library;
    platform::IDirectDraw7* directDraw;
    platform::IDirect3D9* direct3D;
    platform::IDirect3D9Ex* direct3DEx;
    platform::IDirect3DDevice9* device;
    platform::IDirect3DDevice9Ex* deviceEx;
    platform::IDirect3DSwapChain9* swapChain;

    // Creation flags.
    int extendedUnusable;
    int shaderModel2;
    platform::DWORD vertexShaderVersion;
    int desktopComposition;  // 0 not set, 1 leave on, 2 switch off
    int multiSampleType;
    unsigned multiSampleQuality;

    // Mode flags.
    int hardwareMode;
    int softwareOnly;
    int displayModeChanged;
    int dialogBoxMode;
    int inScene;
    int inPlaceFilter;

    // Device surfaces kept by the device set-up.
    platform::IDirect3DSurface9* backBuffer;
    platform::IDirect3DSurface9* subBackBuffer;
    platform::IDirect3DSurface9* zBuffer;
    platform::IDirect3DVolumeTexture9* maxBrightnessTexture;

    // Capabilities and what the set-up derives from them.
    platform::D3DCAPS9 caps;
    int simultaneousRenderTargets;  // at most 16
    int tempRegister;               // D3DPMISCCAPS_TSSARGTEMP: texture stages take a result argument
    int nativeSubtract;             // D3DPMISCCAPS_BLENDOP; else the subtract blend is emulated
    int deviceVertexShader20;
    int devicePixelShader20;
    int pow2Only;
    int nonPow2Conditional;
    int maxTextureWidth;  // 256 when the caps report 0
    int maxTextureHeight;
    int maxTextureSize;   // the smaller of the two
    int maxPrimitiveCount;

    // Formats chosen once per device.
    platform::D3DFORMAT screenFormat;
    platform::D3DFORMAT textureFormats[TEXTURE_FORMAT_COUNT];  // by texture colour-format index; 0 = none
    platform::D3DFORMAT zBufferFormats[3];                      // 16, 24, 32 bits
    platform::D3DFORMAT maskFormats[2];                         // colour, alpha
    int backBufferLock;  // 1: screen reads lock the back buffer; 0: through a render target
    int zBufferWidth;
    int zBufferHeight;

    // The programmable path's fixed resources.
    int programmableShaders;
    platform::IDirect3DPixelShader9* untexturedShaders[UNTEXTURED_SHADER_SLOTS];
    platform::IDirect3DPixelShader9* texturedShaders[TEXTURED_SHADER_SLOTS];
    platform::IDirect3DPixelShader9* maskBlendShader;
    platform::IDirect3DVertexShader9* modelVertexShader;  // model-shader vertex entry 32,774
    platform::IDirect3DPixelShader9* modelPixelShader;    // model-shader pixel entry 2,454
    platform::IDirect3DVertexDeclaration9* modelDeclarations[MODEL_DECLARATION_COUNT];
    platform::IDirect3DVertexDeclaration9* userDeclarations[2];

    // Vertical-blank pacing.
    std::int64_t refreshInterval;  // microseconds; -1 = not measured
    std::int64_t lastVBlankTime;
};

// ---------------------------------------------------------------- the state cache

inline constexpr int CACHED_STAGE_COUNT = 8;
inline constexpr int CACHED_LIGHT_COUNT = 256;

// One texture stage as the stage set-up left it. The draw-state application
// owns the record; the cache also writes the coordinate index and result argument.
struct STAGE_SETUP {
    platform::IDirect3DBaseTexture9* texture;
    int texCoordIndex;
    int resultArg;
    int alphaArg1;
    int alphaArg2;
    int alphaOp;
    int colorArg1;
    int colorArg2;
    int colorOp;
};

struct DEVICE_STATE_CACHE {
    // Control flags.
    int force;             // every setter writes even an equal value
    int drawStateChanged;  // the next draw runs the draw preparation
    int stageSetupDirty;   // the next preparation runs the stage set-up
    int textureChanged;
    void* lastPreparedTexture;  // these three are cleared whenever a scene begins
    int lastPreparedFlags;
    int perSceneWord;

    // Keys of the stage and shader choice.
    int blendMode;
    int transparentByBlend;  // flag B
    int transparentByTest;   // flag A
    int alphaTestMode;
    int alphaTestReference;
    int alphaChannelKey;
    int diffuseAlphaKey;
    int diffuseColorKey;
    int heldColorKey;  // set: the colour key stays on even under a white tint
    int optionKey;
    int blendGraphKind;
    int blendGraphParam0;     // kind 0
    int blendGraphParam1[2];  // kind 1

    // Textures.
    platform::IDirect3DBaseTexture9* drawTexture;
    platform::IDirect3DBaseTexture9* blendTexture;
    float blendTextureWidth;
    float blendTextureHeight;
    float blendTextureInvWidth;
    float blendTextureInvHeight;

    // Render states, in engine values.
    int zEnable;  // only 1 means on
    int zWriteEnable;
    int zFunc;
    int depthBias;
    int fillMode;
    int cullMode;  // 0 none, 2 clockwise, other counter-clockwise
    int shadeMode;
    int lighting;
    int specularEnable;
    int diffuseMaterialSource;   // 0 or 1; 255 after a new device (no setting has it)
    int specularMaterialSource;
    int fogEnable;
    int fogMode;
    platform::D3DCOLOR fogColor;
    float fogStart;
    float fogEnd;
    float fogDensity;
    float ambient[4];  // red, green, blue, alpha in 0.0-1.0

    // Sampler states.
    int addressU[CACHED_STAGE_COUNT];
    int addressV[CACHED_STAGE_COUNT];
    int addressW[CACHED_STAGE_COUNT];
    int magFilter[CACHED_STAGE_COUNT];
    int minFilter[CACHED_STAGE_COUNT];
    int mipFilter[CACHED_STAGE_COUNT];
    int maxAnisotropy[CACHED_STAGE_COUNT];
    int filterMode;  // 0, 1, 2; 3 none chosen yet
    int anisotropy;

    // Texture stages.
    int stagesInUse;
    STAGE_SETUP stages[CACHED_STAGE_COUNT];
    int textureTransformEnable[CACHED_STAGE_COUNT];
    platform::D3DMATRIX textureTransform[CACHED_STAGE_COUNT];
    int textureTransformPending;  // apply the draw settings' transform at the next preparation

    // Lights and material.
    platform::D3DLIGHT9 lights[CACHED_LIGHT_COUNT];
    int lightEnabled[CACHED_LIGHT_COUNT];
    int highestEnabledLight;
    platform::D3DMATERIAL9 material;

    platform::D3DVIEWPORT9 viewport;
    platform::RECT scissor;

    // Shaders and vertex format.
    platform::IDirect3DVertexShader9* vertexShader;
    platform::IDirect3DPixelShader9* pixelShader;
    platform::IDirect3DVertexDeclaration9* declaration;
    platform::DWORD fvf;
    int pixelShaderFromStageSetup;  // the stage set-up bound the pixel shader
    int userDeclarationIndex;
};

// ---------------------------------------------------------------- lights

inline constexpr int LIGHT_SLOT_COUNT = 4096;
inline constexpr int DEVICE_LIGHT_MAP_SIZE = 256;
// Lights whose values the fixed-function replacement shaders read.
inline constexpr int SHADER_LIGHT_COUNT = 4;

struct LIGHT_RECORD {
    int checkValue;
    int handle;
    platform::D3DLIGHT9 light;
    int deviceIndex;  // -1: not on the device
    int enabled;
    int changed;
};

// The lights and the material; kept across the settings reset except for the
// material.
struct LIGHT_TABLE {
    int lightingOff;
    int materialChanged;
    platform::D3DMATERIAL9 material;
    LIGHT_RECORD* slots[LIGHT_SLOT_COUNT];
    int count;
    int slotLimit;  // one more than the highest used slot
    int nextCheck;
    int deviceCount;
    int deviceHighest;  // -1: none
    int deviceMap[DEVICE_LIGHT_MAP_SIZE];  // device index -> light slot
    int changed;
    int force;
    int defaultLight;
};

// ---------------------------------------------------------------- targets and masks

// While the draw target is a screen graph with alpha and no further render
// target is bound, blend mode 0 copies through the blender: what the target
// held is read from this work texture.
struct DESTINATION_COPY_STATE {
    platform::IDirect3DBaseTexture9* workTexture;
    platform::IDirect3DSurface9* targetSurface;
    platform::IDirect3DSurface9* workSurface;
    float invWidth;
    float invHeight;
};

struct MASK_STATE {
    platform::IDirect3DSurface9* savedTarget;  // the real target while a masked draw is open
    int typeRegistered;
    int width;
    int height;
    std::uint8_t* buffer;  // pitch bytes a row; 0: the pixel may be drawn
    int pitch;
    int reverse;    // 1: only pixels with a non-zero byte may be drawn
    int exists;     // the mask screen exists
    int inEffect;   // use and exists, as the last EnableMaskScreen left them
    int nesting;    // open masked draws
    int deferredComposite;
    int memImgMade;
    MEMIMG screenImage;  // the software mask screen
    int textureWidth;
    int textureHeight;
    platform::IDirect3DTexture9* maskTexture;    // the mask bytes as alpha
    platform::IDirect3DTexture9* screenTexture;  // the mask screen
    platform::IDirect3DSurface9* screenSurface;
};

// ---------------------------------------------------------------- the records

struct OvGraphicsSettingsState {
    SCREEN_STATE screen;
    GRAPHICS_BASE_SETTINGS base;
    LIGHT_TABLE lights;
    // The colour the hardware back ends write into every 2D vertex (D3DCOLOR order).
    std::uint32_t vertexDiffuseColor;
};

struct OvGraphicsDeviceState {
    D3D9_DEVICE_STATE d3d9;
    DEVICE_STATE_CACHE stateCache;
    SOFTWARE_PATH_STATE softwarePath;
    DESTINATION_COPY_STATE destinationCopy;
    MASK_STATE mask;
    // The screen rectangle a draw may touch, clipped to the draw area; the
    // subtract emulation and the masked draw work on it.
    platform::RECT drawDestRect;
    // Flushes asked for so far: what the batch statistics count.
    long long vertexBatchFlushes;
    // Calls of the masked draw's begin and end.
    long long maskedDrawBegins;
    long long maskedDrawEnds;
};

extern OvGraphicsSettingsState GraphicsSettings;
extern OvGraphicsDeviceState GraphicsDevice;

inline constexpr SCREEN_STATE& Screen = GraphicsSettings.screen;
inline constexpr GRAPHICS_BASE_SETTINGS& GraphicsBase = GraphicsSettings.base;
inline constexpr LIGHT_TABLE& Lights = GraphicsSettings.lights;
inline constexpr std::uint32_t& VertexDiffuseColor = GraphicsSettings.vertexDiffuseColor;

inline constexpr D3D9_DEVICE_STATE& D3D9 = GraphicsDevice.d3d9;
inline constexpr DEVICE_STATE_CACHE& StateCache = GraphicsDevice.stateCache;
inline constexpr SOFTWARE_PATH_STATE& SoftwarePath = GraphicsDevice.softwarePath;
inline constexpr DESTINATION_COPY_STATE& DestinationCopy = GraphicsDevice.destinationCopy;
inline constexpr MASK_STATE& MaskState = GraphicsDevice.mask;
inline constexpr platform::RECT& DrawDestRect = GraphicsDevice.drawDestRect;
inline constexpr long long& VertexBatchFlushes = GraphicsDevice.vertexBatchFlushes;
inline constexpr long long& MaskedDrawBegins = GraphicsDevice.maskedDrawBegins;
inline constexpr long long& MaskedDrawEnds = GraphicsDevice.maskedDrawEnds;

}  // namespace ovkit
