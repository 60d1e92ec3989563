// DirectInput 7 and 8 (COM classes), XInput ("xinput1_4.dll", "xinput1_3.dll",
// "xinput9_1_0.dll") and the multimedia joystick functions ("winmm.dll"), over
// SDL2. Methods, results and failure codes follow the desktop interfaces as far
// as the engine uses them.
//
// Model:
// - The keyboard and mouse devices read the input as it arrives (SDL's key,
//   button, motion and wheel events, also pushed ones), not as the window's
//   messages are taken: a key state with DirectInput's key codes (DIK_*), from
//   SDL scancodes, Japanese keys included.
// - Game controllers are SDL's joysticks. The first four that SDL's game-
//   controller layer knows are XInput pads 0-3; DirectInput enumerates every
//   joystick, the XInput ones under the instance name "Controller (XBOX 360
//   For Windows)". The multimedia functions see joystick ids 0-15.
// - Force feedback (sine and constant force) and XInput's motors become SDL
//   rumble: low frequency for the sine effect and the left motor, high for the
//   constant force and the right motor.
// - DirectInput 7 and 8 share one object and one device shape here: both
//   expose the methods below with the same arguments.
#pragma once

#include "Modules/Modules.h"
#include "PlatformTypes.h"

namespace platform {

// ---------------------------------------------------------------- DirectInput
extern CLSID const CLSID_DirectInput;
extern CLSID const CLSID_DirectInput8;
extern IID const IID_IDirectInput7A;
extern IID const IID_IDirectInput8A;
extern GUID const GUID_SysKeyboard;
extern GUID const GUID_SysMouse;
extern GUID const GUID_Sine;
extern GUID const GUID_ConstantForce;

inline constexpr HRESULT DI_OK = 0;
inline constexpr HRESULT DI_NOEFFECT = 1;
inline constexpr HRESULT DI_POLLEDDEVICE = 2;
inline constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
inline constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
inline constexpr HRESULT DIERR_NOTINITIALIZED = static_cast<HRESULT>(0x80070015u);
inline constexpr HRESULT DIERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT DIERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT DIERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x80070005u);

inline constexpr DWORD DIRECTINPUT_VERSION_7 = 0x0700;
inline constexpr DWORD DIRECTINPUT_VERSION_8 = 0x0800;

// Device kinds of EnumDevices: version 7 names them device types, version 8 classes.
inline constexpr DWORD DIDEVTYPE_JOYSTICK = 4;
inline constexpr DWORD DI8DEVCLASS_GAMECTRL = 4;
inline constexpr DWORD DIEDFL_ATTACHEDONLY = 0x1;
inline constexpr BOOL DIENUM_STOP = 0;
inline constexpr BOOL DIENUM_CONTINUE = 1;

inline constexpr DWORD DISCL_EXCLUSIVE = 0x1;
inline constexpr DWORD DISCL_NONEXCLUSIVE = 0x2;
inline constexpr DWORD DISCL_FOREGROUND = 0x4;
inline constexpr DWORD DISCL_BACKGROUND = 0x8;

// Data formats: the device state the format describes and its size.
struct DIDATAFORMAT {
    DWORD dwSize;
    DWORD dwObjSize;
    DWORD dwFlags;
    DWORD dwDataSize;
    DWORD dwNumObjs;
    void const* rgodf;
};
extern DIDATAFORMAT const c_dfDIKeyboard;  // 256 bytes, one per key code
extern DIDATAFORMAT const c_dfDIMouse2;    // DIMOUSESTATE2
extern DIDATAFORMAT const c_dfDIJoystick;  // DIJOYSTATE

struct DIMOUSESTATE2 {
    LONG lX;
    LONG lY;
    LONG lZ;
    BYTE rgbButtons[8];
};

struct DIJOYSTATE {
    LONG lX;
    LONG lY;
    LONG lZ;
    LONG lRx;
    LONG lRy;
    LONG lRz;
    LONG rglSlider[2];
    DWORD rgdwPOV[4];
    BYTE rgbButtons[32];
};

// Object offsets in DIJOYSTATE (DIPH_BYOFFSET).
inline constexpr DWORD DIJOFS_X = 0;
inline constexpr DWORD DIJOFS_Y = 4;
inline constexpr DWORD DIJOFS_Z = 8;
inline constexpr DWORD DIJOFS_RX = 12;
inline constexpr DWORD DIJOFS_RY = 16;
inline constexpr DWORD DIJOFS_RZ = 20;

// Properties (the desktop passes these small numbers as GUID pointers).
using DIPROPERTY = int;
inline constexpr DIPROPERTY DIPROP_BUFFERSIZE = 1;
inline constexpr DIPROPERTY DIPROP_RANGE = 4;
inline constexpr DIPROPERTY DIPROP_DEADZONE = 5;
inline constexpr DWORD DIPH_DEVICE = 0;
inline constexpr DWORD DIPH_BYOFFSET = 1;

struct DIPROPHEADER {
    DWORD dwSize;
    DWORD dwHeaderSize;
    DWORD dwObj;
    DWORD dwHow;
};
struct DIPROPDWORD {
    DIPROPHEADER diph;
    DWORD dwData;
};
struct DIPROPRANGE {
    DIPROPHEADER diph;
    LONG lMin;
    LONG lMax;
};

struct DIDEVICEINSTANCEA {
    DWORD dwSize;
    GUID guidInstance;
    GUID guidProduct;
    DWORD dwDevType;
    char tszInstanceName[260];
    char tszProductName[260];
    GUID guidFFDriver;
    WORD wUsagePage;
    WORD wUsage;
};

// Force feedback.
inline constexpr DWORD DIEFF_CARTESIAN = 0x10;
inline constexpr DWORD DIEFF_POLAR = 0x20;
inline constexpr DWORD DIEFF_OBJECTOFFSETS = 0x2;
inline constexpr DWORD INFINITE_DURATION = 0xFFFFFFFFu;
inline constexpr DWORD DI_FFNOMINALMAX = 10000;
inline constexpr DWORD DI_SECONDS = 1000000;
inline constexpr DWORD DIEB_NOTRIGGER = 0xFFFFFFFFu;

struct DIENVELOPE {
    DWORD dwSize;
    DWORD dwAttackLevel;
    DWORD dwAttackTime;
    DWORD dwFadeLevel;
    DWORD dwFadeTime;
};
struct DIPERIODIC {
    DWORD dwMagnitude;
    LONG lOffset;
    DWORD dwPhase;
    DWORD dwPeriod;
};
struct DICONSTANTFORCE {
    LONG lMagnitude;
};
struct DIEFFECT {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwDuration;
    DWORD dwSamplePeriod;
    DWORD dwGain;
    DWORD dwTriggerButton;
    DWORD dwTriggerRepeatInterval;
    DWORD cAxes;
    DWORD* rgdwAxes;
    LONG* rglDirection;
    DIENVELOPE* lpEnvelope;
    DWORD cbTypeSpecificParams;
    void* lpvTypeSpecificParams;
    DWORD dwStartDelay;
};

struct IDirectInputEffect : IUnknown {
    virtual HRESULT Start(DWORD iterations, DWORD flags) = 0;
    virtual HRESULT Stop() = 0;
};

struct IDirectInputDeviceA : IUnknown {
    virtual HRESULT SetDataFormat(DIDATAFORMAT const* format) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    virtual HRESULT SetProperty(DIPROPERTY property, DIPROPHEADER const* header) = 0;
    // Manual-reset event set whenever the device's state changes; null removes it.
    // DI_POLLEDDEVICE for devices that must be polled.
    virtual HRESULT SetEventNotification(HANDLE event) = 0;
    virtual HRESULT Acquire() = 0;
    virtual HRESULT Unacquire() = 0;
    // DIERR_NOTACQUIRED unless acquired; DIERR_INPUTLOST after the device was lost.
    virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;
    virtual HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) = 0;
    virtual HRESULT Poll() = 0;
    // DIERR_UNSUPPORTED for a device without force feedback.
    virtual HRESULT CreateEffect(GUID const& kind, DIEFFECT const* effect, IDirectInputEffect** out,
                                 IUnknown* outer) = 0;
};

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(DIDEVICEINSTANCEA const* instance, void* context);

// Created through CoCreateInstance(CLSID_DirectInput, ..., IID_IDirectInput7A)
// or (CLSID_DirectInput8, ..., IID_IDirectInput8A); Initialize comes first.
struct IDirectInputA : IUnknown {
    virtual HRESULT Initialize(HINSTANCE instance, DWORD version) = 0;
    virtual HRESULT CreateDevice(GUID const& instance, IDirectInputDeviceA** device, IUnknown* outer) = 0;
    virtual HRESULT EnumDevices(DWORD kind, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD flags) = 0;
};

// DirectInput key codes used by name.
inline constexpr BYTE DIK_ESCAPE = 0x01;
inline constexpr BYTE DIK_LSHIFT = 0x2A;
inline constexpr BYTE DIK_RSHIFT = 0x36;
inline constexpr BYTE DIK_RETURN = 0x1C;
inline constexpr BYTE DIK_NUMPADENTER = 0x9C;

// ---------------------------------------------------------------- XInput
inline constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_UP = 0x0001;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_DOWN = 0x0002;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_LEFT = 0x0004;
inline constexpr WORD XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008;
inline constexpr WORD XINPUT_GAMEPAD_START = 0x0010;
inline constexpr WORD XINPUT_GAMEPAD_BACK = 0x0020;
inline constexpr WORD XINPUT_GAMEPAD_LEFT_THUMB = 0x0040;
inline constexpr WORD XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080;
inline constexpr WORD XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100;
inline constexpr WORD XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200;
inline constexpr WORD XINPUT_GAMEPAD_A = 0x1000;
inline constexpr WORD XINPUT_GAMEPAD_B = 0x2000;
inline constexpr WORD XINPUT_GAMEPAD_X = 0x4000;
inline constexpr WORD XINPUT_GAMEPAD_Y = 0x8000;

struct XINPUT_GAMEPAD {
    WORD wButtons;
    BYTE bLeftTrigger;
    BYTE bRightTrigger;
    SHORT sThumbLX;
    SHORT sThumbLY;
    SHORT sThumbRX;
    SHORT sThumbRY;
};
struct XINPUT_STATE {
    DWORD dwPacketNumber;
    XINPUT_GAMEPAD Gamepad;
};
struct XINPUT_VIBRATION {
    WORD wLeftMotorSpeed;
    WORD wRightMotorSpeed;
};

// User index 0-3; ERROR_SUCCESS (0) or ERROR_DEVICE_NOT_CONNECTED. Thumb y is up-positive.
DWORD XInputGetState(DWORD userIndex, XINPUT_STATE* state);
DWORD XInputSetState(DWORD userIndex, XINPUT_VIBRATION* vibration);

// ---------------------------------------------------------------- multimedia joysticks
inline constexpr UINT JOYERR_NOERROR = 0;
inline constexpr UINT JOYERR_PARMS = 165;
inline constexpr UINT JOYERR_UNPLUGGED = 167;
inline constexpr DWORD JOYCAPS_HASZ = 0x1;
inline constexpr DWORD JOYCAPS_HASR = 0x2;
inline constexpr DWORD JOYCAPS_HASU = 0x4;
inline constexpr DWORD JOY_RETURNALL = 0xFF;

struct JOYCAPSA {
    WORD wMid;
    WORD wPid;
    char szPname[32];
    UINT wXmin, wXmax, wYmin, wYmax, wZmin, wZmax;
    UINT wNumButtons;
    UINT wPeriodMin, wPeriodMax;
    UINT wRmin, wRmax, wUmin, wUmax, wVmin, wVmax;
    UINT wCaps;
    UINT wMaxAxes;
    UINT wNumAxes;
    UINT wMaxButtons;
};
struct JOYINFOEX {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwXpos, dwYpos, dwZpos, dwRpos, dwUpos, dwVpos;
    DWORD dwButtons;
    DWORD dwButtonNumber;
    DWORD dwPOV;
    DWORD dwReserved1, dwReserved2;
};

// Joystick ids 0-15; axes 0..65535 with 32767 at rest.
UINT joyGetDevCapsA(UINT_PTR id, JOYCAPSA* caps, UINT size);
UINT joyGetPosEx(UINT id, JOYINFOEX* info);

}  // namespace platform
