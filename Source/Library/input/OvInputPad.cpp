// Joypads: XInput pads first, then DirectInput's game controllers, or the
// multimedia joysticks without DirectInput; the pad word, the stick, the
// keyboard-to-pad table and the vibration state.
#include <cstdio>
#include <cstring>

#include "Kernel/Kernel.h"
#include "OvInput.h"
#include "OvLog.h"
#include "OvThread.h"

namespace ovkit {

using namespace platform;

namespace {

// Finds the connected pads, brings their readings into one DIJOYSTATE layout and turns those into
// the pad word, the stick position and vibration. InitializeJoypads fills Input.pads; the queries
// then refresh a pad through UpdateJoypadState, which picks the XInput, DirectInput or multimedia
// reader and rereads a pad when the millisecond changes or its event fires. Bit 0x1000 of an input
// number merges the keyboard into the answer. Vibration runs beside this: StepJoypadVibration
// counts the time, HaltJoypadVibration withdraws the request, and UpdateJoypadEffects passes
// on/off changes to the device. Setup and teardown need a real DirectInput object in
// Input.directInput.
constexpr int KeyboardMerge = 0x1000;
// DirectInput counts a dead zone in ten-thousandths of the range, so this is JOYPAD_DEAD_ZONE on
// that scale: 22937 * 10000 / 65536 = 3499.
constexpr int DirectInputDeadZone = 3499;
// Stored as both names of an XInput pad, since XInputGetState reports none.
char const XInputPadName[] = "Controller (XBOX 360 For Windows)";

// XInput's ten buttons in the order of button bytes 0-9.
constexpr WORD XInputButtons[] = {
    XINPUT_GAMEPAD_A, XINPUT_GAMEPAD_B, XINPUT_GAMEPAD_X, XINPUT_GAMEPAD_Y, XINPUT_GAMEPAD_LEFT_SHOULDER,
    XINPUT_GAMEPAD_RIGHT_SHOULDER, XINPUT_GAMEPAD_BACK, XINPUT_GAMEPAD_START, XINPUT_GAMEPAD_LEFT_THUMB,
    XINPUT_GAMEPAD_RIGHT_THUMB,
};

// The multimedia marker is not null but is no object to call, so this test must come before any
// method call on Input.directInput.
bool DirectInputRunning() { return Input.directInput != nullptr && Input.directInput != MultimediaMarker(); }

// Resets the whole reading, buttons included, to that of a pad at rest. A hat value of 0 means
// "up", so the hats need the all-ones value for centred.
void ClearPadAxes(JOYPAD_STATE& pad)
{
    pad.state = {};
    for (DWORD& pov : pad.state.rgdwPOV) {
        pov = 0xFFFFFFFFu;
    }
}

// 0..65535 around 32767 to -1000..1000 outside the dead zone.
LONG ScaleMultimediaAxis(DWORD v, int deadZone)
{
    // The ends and the middle are answered exactly. Through the division below, 65535 would come
    // out as 999 with the default dead zone, because 32768 is taken as the middle.
    if (v == 0) {
        return -1000;
    }
    if (v == 32767) {
        return 0;
    }
    if (v == 65535) {
        return 1000;
    }
    // Half the axis is 32768 wide, of which d is dead and e is live. The default 22937 gives d =
    // 11468 and e = 21300, so values from 21300 to 44236 read as 0.
    unsigned const d = static_cast<unsigned>(deadZone) * 32768u / 65536u;
    unsigned const e = 32768u - d;
    if (v < e) {
        // The result grows from 0 at the edge of the dead zone, without a jump: 10650 gives
        // -(21300 - 10650) * 1000 / 21300 = -500.
        return -static_cast<LONG>((e - v) * 1000u / e);
    }
    if (v > 32768u + d) {
        // Equals (v - 32768 - d) * 1000 / e, ordered so that the unsigned arithmetic stays above
        // zero: 54886 gives 10650000 / 21300 = 500.
        return static_cast<LONG>(((v - d) * 1000u - 32768000u) / e);
    }
    return 0;
}

// Maps a signed stick value to -1000..1000, starting from 0 at the edge of the dead zone d. With d
// = 11468, a v of 20000 gives 8532 * 1000 / 21299 = 400, or -400 when inverted.
LONG ScaleXInputAxis(int v, int d, bool inverted)
{
    // Handling both ends first also keeps the divisor from being 0: with d at 32767, -32768 is the
    // one value beyond the dead zone, and it returns here.
    if (v == -32768) {
        return inverted ? 1000 : -1000;
    }
    if (v == 32767) {
        return inverted ? -1000 : 1000;
    }
    if (v < -d) {
        return inverted ? (v + d) * -1000 / (32767 - d) : (v + d) * 1000 / (32767 - d);
    }
    if (v > d) {
        return inverted ? (d - v) * 1000 / (32767 - d) : (v - d) * 1000 / (32767 - d);
    }
    return 0;
}

// Hat angles are hundredths of a degree clockwise from up. Opposite directions held together, or
// three at once, match no case and count as centred.
DWORD PovOfDirections(WORD buttons)
{
    switch (buttons & 0xF) {
    case XINPUT_GAMEPAD_DPAD_UP: return 0;
    case XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_RIGHT: return 4500;
    case XINPUT_GAMEPAD_DPAD_RIGHT: return 9000;
    case XINPUT_GAMEPAD_DPAD_DOWN | XINPUT_GAMEPAD_DPAD_RIGHT: return 13500;
    case XINPUT_GAMEPAD_DPAD_DOWN: return 18000;
    case XINPUT_GAMEPAD_DPAD_DOWN | XINPUT_GAMEPAD_DPAD_LEFT: return 22500;
    case XINPUT_GAMEPAD_DPAD_LEFT: return 27000;
    case XINPUT_GAMEPAD_DPAD_UP | XINPUT_GAMEPAD_DPAD_LEFT: return 31500;
    default: return 0xFFFFFFFFu;
    }
}

void UpdateMultimediaPad(int index, JOYPAD_STATE& pad)
{
    JOYINFOEX info{};
    info.dwSize = sizeof info;
    info.dwFlags = JOY_RETURNALL;
    // The slot index doubles as the multimedia joystick number. A failed read puts the pad at
    // rest, so a pulled plug does not leave buttons held down.
    if (WinApi.mm.joyGetPosEx == nullptr ||
        CallWinApi<UINT(UINT, JOYINFOEX*)>(WinApi.mm.joyGetPosEx, static_cast<UINT>(index), &info) != JOYERR_NOERROR) {
        ClearPadAxes(pad);
        return;
    }
    pad.state.lX = ScaleMultimediaAxis(info.dwXpos, pad.deadZone);
    pad.state.lY = ScaleMultimediaAxis(info.dwYpos, pad.deadZone);
    // Axes the pad lacks are forced to 0; scaling whatever the driver leaves in those fields could
    // look like a full deflection.
    pad.state.lZ = pad.hasZAndR != 0 ? ScaleMultimediaAxis(info.dwZpos, pad.deadZone) : 0;
    pad.state.lRx = pad.hasZAndR != 0 ? ScaleMultimediaAxis(info.dwUpos, pad.deadZone) : 0;
    pad.state.lRz = pad.hasZAndR != 0 ? ScaleMultimediaAxis(info.dwRpos, pad.deadZone) : 0;
    for (int b = 0; b < 24; ++b) {
        pad.state.rgbButtons[b] = (info.dwButtons & (1u << b)) != 0 ? 0x80 : 0;
    }
}

void UpdateXInputPad(JOYPAD_STATE& pad)
{
    // A disconnected controller makes the call return non-zero; the pad then reads as at rest but
    // keeps its slot, and works again once a later call succeeds.
    if (Input.xinputGetState == nullptr ||
        CallWinApi<DWORD(DWORD, XINPUT_STATE*)>(Input.xinputGetState, static_cast<DWORD>(pad.xinputUserIndex),
                                                &pad.rawXInput) != 0) {
        ClearPadAxes(pad);
        return;
    }
    XINPUT_GAMEPAD const& g = pad.rawXInput.Gamepad;
    // Brings the dead zone from the 65536 scale to the stick's half range: 22937 * 32767 / 65536 =
    // 11468. The product still fits an int at a dead zone of 65536.
    int const d = static_cast<SHORT>(pad.deadZone * 32767 / 65536);
    pad.state.lX = ScaleXInputAxis(g.sThumbLX, d, false);
    pad.state.lRx = ScaleXInputAxis(g.sThumbRX, d, false);
    // XInput counts up as positive while DIJOYSTATE counts down as positive, hence the inversion
    // of both vertical axes.
    pad.state.lY = ScaleXInputAxis(g.sThumbLY, d, true);
    pad.state.lRy = ScaleXInputAxis(g.sThumbRY, d, true);
    for (int b = 0; b < 10; ++b) {
        pad.state.rgbButtons[b] = (g.wButtons & XInputButtons[b]) != 0 ? 0x80 : 0;
    }
    pad.state.rgdwPOV[0] = PovOfDirections(g.wButtons);
    pad.state.rgdwPOV[1] = pad.state.rgdwPOV[2] = pad.state.rgdwPOV[3] = 0xFFFFFFFFu;
    // The dead zone on the triggers' 0-255 scale: 22937 * 255 / 65536 = 89. At t = 255 neither
    // branch below runs, so there is no division by 0.
    int const t = pad.deadZone * 255 / 65536;
    // Both triggers share one axis, left positive and right negative, so equal pulls cancel out. A
    // left trigger at 172 gives (172 - 89) * 1000 / 166 = 500.
    pad.state.lZ = 0;
    if (g.bLeftTrigger > t) {
        pad.state.lZ += (g.bLeftTrigger - t) * 1000 / (255 - t);
    }
    if (g.bRightTrigger > t) {
        pad.state.lZ -= (g.bRightTrigger - t) * 1000 / (255 - t);
    }
}

// Reads the device, and on failure acquires it again and retries once. If that fails too, the
// previous state stands. Returns -1 when input ended or the message pump asked to stop.
int UpdateDirectInputPad(JOYPAD_STATE& pad, bool signalled)
{
    pad.device->Poll();
    DIJOYSTATE state{};
    if (pad.device->GetDeviceState(sizeof state, &state) >= 0) {
        pad.state = state;
    } else {
        // Pumping messages can run window code that ends input and releases this device, so the
        // running check must follow each pump before the device is touched again.
        if (PumpMessagesUnlocked() != 0 || !DirectInputRunning()) {
            return -1;
        }
        if (pad.device->Acquire() >= 0) {
            if (PumpMessagesUnlocked() != 0 || !DirectInputRunning()) {
                return -1;
            }
            if (pad.device->GetDeviceState(sizeof state, &state) >= 0) {
                pad.state = state;
            }
        }
    }
    // The event is manual-reset, so it stays signalled until cleared here; otherwise every later
    // call in the same millisecond would read the device again.
    if (signalled) {
        ResetEvent(pad.event);
    }
    return 0;
}

// The pad of an input number (0-based, -1 for "pad 1 by the keyboard only"),
// and whether the query ends at once with nothing.
int PadIndexOf(int inputNumber, bool& nothing)
{
    // 1 gives 0, 0x1002 gives 1, and 0x1000 alone gives -1. With the keyboard bit set, a number
    // beyond the connected pads is still answered from the keys.
    int const n = (inputNumber & ~KeyboardMerge) - 1;
    nothing = (n < -1 || n >= Input.padCount) && (inputNumber & KeyboardMerge) == 0;
    return n;
}

// The range check also filters out the table's "no key" codes before they are used as an index.
bool KeyDown(int key) { return key > 0 && key < 256 && (Input.keyState[key] & 0x80) != 0; }

BOOL EnumJoypadCallback(DIDEVICEINSTANCEA const* instance, void*)
{
    IDirectInputDeviceA* device = nullptr;
    if (Input.directInput->CreateDevice(instance->guidInstance, &device, nullptr) < 0 || device == nullptr) {
        WriteLog("入力装置の取得に失敗しました\n");
        return DIENUM_CONTINUE;
    }
    DIDEVICEINSTANCEA info{};
    info.dwSize = sizeof info;
    device->GetDeviceInfo(&info);
    // XInput pads are entered before the enumeration starts, so looking at slot 0 is enough to
    // know whether there is one.
    bool const xinputFound = Input.padCount > 0 && Input.pads[0].xinputUserIndex >= 0;
    // The same controller also shows up under DirectInput; skipping it keeps one physical pad from
    // taking two slots.
    if (std::strstr(info.tszInstanceName, "XBOX 360 For Windows") != nullptr && xinputFound) {
        device->Release();
        return DIENUM_CONTINUE;
    }
    JOYPAD_STATE& pad = Input.pads[Input.padCount];
    pad = {};
    // Must be set after clearing, because 0 would mark the slot as XInput user 0.
    pad.xinputUserIndex = -1;
    WriteLog("入力装置を見つけました\n");
    std::snprintf(pad.instanceName, sizeof pad.instanceName, "%s", info.tszInstanceName);
    std::snprintf(pad.productName, sizeof pad.productName, "%s", info.tszProductName);
    LogIndentIn();
    WriteLogFormat("デバイスの登録名:%s", pad.instanceName);
    WriteLogFormat("デバイスの製品登録名:%s", pad.productName);
    LogIndentOut();
    if (device->SetDataFormat(&c_dfDIJoystick) < 0) {
        device->Release();
        WriteLog("ジョイパッドデバイスではありませんでした、又は設定に失敗しました\n");
        return DIENUM_CONTINUE;
    }
    // Force feedback needs exclusive access. A refusal is only logged, and the pad is still added.
    if (device->SetCooperativeLevel(GetMainWindow(), DISCL_EXCLUSIVE | DISCL_FOREGROUND) < 0) {
        WriteLog("ジョイパッドデバイスの協調レベルの設定に失敗しました\n");
    }
    static constexpr DWORD Axes[] = {DIJOFS_X, DIJOFS_Y, DIJOFS_Z, DIJOFS_RX, DIJOFS_RY, DIJOFS_RZ};
    for (DWORD axis : Axes) {
        // Gives the device the same -1000..1000 scale that the XInput and multimedia readers
        // compute by hand.
        DIPROPRANGE range{{sizeof(DIPROPRANGE), sizeof(DIPROPHEADER), axis, DIPH_BYOFFSET}, -1000, 1000};
        if (device->SetProperty(DIPROP_RANGE, &range.diph) < 0) {
            if (axis == DIJOFS_X) {
                WriteLog("ジョイパッドデバイスのＸ軸関係の設定に失敗しました\n");
            } else if (axis == DIJOFS_Y) {
                WriteLog("ジョイパッドデバイスのＹ軸関係の設定に失敗しました\n");
            }
        }
    }
    // The device applies the dead zone set just below, so UpdateDirectInputPad does not scale with
    // this field.
    pad.deadZone = JOYPAD_DEAD_ZONE;
    for (DWORD axis : Axes) {
        DIPROPDWORD zone{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), axis, DIPH_BYOFFSET}, DirectInputDeadZone};
        if (device->SetProperty(DIPROP_DEADZONE, &zone.diph) < 0) {
            if (axis == DIJOFS_X) {
                WriteLog("ジョイパッドデバイスのＸ軸の無効ゾーンの設定に失敗しました\n");
            } else if (axis == DIJOFS_Y) {
                WriteLog("ジョイパッドデバイスのＹ軸の無効ゾーンの設定に失敗しました\n");
            }
        }
    }
    {
        DWORD axes[2] = {DIJOFS_X, DIJOFS_Y};
        LONG direction[2] = {0, 0};
        DIENVELOPE envelope{sizeof(DIENVELOPE), 0, DI_SECONDS / 2, 0, DI_SECONDS};
        DIPERIODIC periodic{DI_FFNOMINALMAX, 0, 0, DI_SECONDS * 3 / 2};
        // The sine effect runs until it is stopped, with a swing of 1.5 seconds and an attack of
        // half a second. A pad without force feedback fails to create it and simply keeps a null
        // pointer.
        DIEFFECT effect{sizeof(DIEFFECT), DIEFF_POLAR | DIEFF_OBJECTOFFSETS, INFINITE_DURATION, 0, DI_FFNOMINALMAX,
                        DIEB_NOTRIGGER, 0, 2, axes, direction, &envelope, sizeof periodic, &periodic, 0};
        if (device->CreateEffect(GUID_Sine, &effect, &pad.sine, nullptr) < 0) {
            pad.sine = nullptr;
        }
        DICONSTANTFORCE constant{static_cast<LONG>(DI_FFNOMINALMAX)};
        // The same description is reused for the constant force, so the envelope and the
        // type-specific part of the sine must be replaced first.
        effect.dwFlags = DIEFF_CARTESIAN | DIEFF_OBJECTOFFSETS;
        effect.lpEnvelope = nullptr;
        effect.cbTypeSpecificParams = sizeof constant;
        effect.lpvTypeSpecificParams = &constant;
        if (device->CreateEffect(GUID_ConstantForce, &effect, &pad.constantForce, nullptr) < 0) {
            pad.constantForce = nullptr;
            if (pad.sine != nullptr) {
                WriteLog("周期的エフェクトの作成に失敗しました。\n");
            }
        }
    }
    pad.vibrationStrength = 10000;
    // Manual reset, initially unsignalled. The notification has to be set before Acquire, as
    // DirectInput refuses it on an acquired device.
    HANDLE event = CreateEventA(nullptr, 1, 0, nullptr);
    HRESULT const notified = event != nullptr ? device->SetEventNotification(event) : E_FAIL;
    // DI_POLLEDDEVICE is a success too: such a device signals only when polled, which
    // UpdateDirectInputPad does before each read.
    if (notified != DI_OK && notified != DI_POLLEDDEVICE) {
        WriteLog("ジョイパッドイベントのセットアップが失敗しました\n");
        if (event != nullptr) {
            CloseHandle(event);
        }
        if (pad.sine != nullptr) {
            pad.sine->Release();
        }
        if (pad.constantForce != nullptr) {
            pad.constantForce->Release();
        }
        device->Release();
        pad = {};
        return DIENUM_CONTINUE;
    }
    // The result can be ignored, since the first failed read acquires again.
    device->Acquire();
    pad.device = device;
    pad.event = event;
    ClearPadAxes(pad);
    ++Input.padCount;
    WriteLog("ジョイパッドの追加は正常に終了しました\n");
    return Input.padCount < MAX_JOYPADS ? DIENUM_CONTINUE : DIENUM_STOP;
}

// Sends both speeds in one call, so a motor not asked for gets 0 and stops. Strength up to 5000
// drives the left motor alone; above that the left runs full and the right takes the rest. 7500
// gives 65535 left and 2500 * 65535 / 5000 = 32767 right.
void SetXInputMotors(JOYPAD_STATE const& pad, bool left, bool right)
{
    if (Input.xinputSetState == nullptr) {
        return;
    }
    int const strength = pad.vibrationStrength;
    XINPUT_VIBRATION vibration{};
    if (left) {
        vibration.wLeftMotorSpeed = static_cast<WORD>(strength > 5000 ? 65535 : strength * 65535 / 5000);
    }
    if (right) {
        // The one caller asks for the right motor only above 5000, which keeps this from going
        // negative.
        vibration.wRightMotorSpeed = static_cast<WORD>((strength - 5000) * 65535 / 5000);
    }
    CallWinApi<DWORD(DWORD, XINPUT_VIBRATION*)>(Input.xinputSetState, static_cast<DWORD>(pad.xinputUserIndex),
                                                &vibration);
}

}  // namespace

int SetKeyToPadDefaults()
{
    // Clears the whole table first, so pads other than the first start without keys.
    for (auto& pad : Input.keyToPad) {
        for (auto& entry : pad) {
            entry[0] = entry[1] = -1;
            entry[2] = entry[3] = 0;
        }
    }
    // One row per bit of the pad word, starting with down, left, right and up as in
    // GetJoypadButtons; the first four rows hold the same key pairs that GetJoypadAnalog tests.
    static constexpr int Defaults[14][2] = {
        {0x50, 0xD0}, {0x4B, 0xCB}, {0x4D, 0xCD}, {0x48, 0xC8}, {0x2C, -1}, {0x2D, -1}, {0x2E, -1},
        {0x1E, -1},   {0x1F, -1},   {0x20, -1},   {0x10, -1},   {0x11, -1}, {0x01, -1}, {0x39, -1},
    };
    for (int bit = 0; bit < 14; ++bit) {
        Input.keyToPad[0][bit][0] = Defaults[bit][0];
        Input.keyToPad[0][bit][1] = Defaults[bit][1];
    }
    return 0;
}

int InitializeJoypads()
{
    if (!DirectInputRunning()) {
        return -1;
    }
    // Releases the devices of an earlier setup, so this can be called again to look for pads anew.
    EndJoypads();
    WriteLog("ジョイパッドの初期化... \n");
    Input.padCount = 0;
    if (Input.xinputLibrary != nullptr && Input.xinputGetState != nullptr) {
        // Slots are filled without gaps: with users 0 and 2 connected, pads 0 and 1 hold
        // xinputUserIndex 0 and 2.
        for (DWORD user = 0; user < 4; ++user) {
            XINPUT_STATE state{};
            if (CallWinApi<DWORD(DWORD, XINPUT_STATE*)>(Input.xinputGetState, user, &state) != 0) {
                continue;
            }
            WriteLogFormat("ジョイパッドナンバー %d は Xbox360 Controller です", Input.padCount);
            JOYPAD_STATE& pad = Input.pads[Input.padCount++];
            pad = {};
            pad.xinputUserIndex = static_cast<int>(user);
            pad.deadZone = JOYPAD_DEAD_ZONE;
            pad.vibrationStrength = 10000;
            ClearPadAxes(pad);
            std::snprintf(pad.instanceName, sizeof pad.instanceName, "%s", XInputPadName);
            std::snprintf(pad.productName, sizeof pad.productName, "%s", XInputPadName);
        }
    }
    // The callback runs inside this call, so padCount is final when it returns.
    Input.directInput->EnumDevices(Input.directInput8 != 0 ? DI8DEVCLASS_GAMECTRL : DIDEVTYPE_JOYSTICK,
                                   &EnumJoypadCallback, nullptr, DIEDFL_ATTACHEDONLY);
    WriteLog("ジョイパッドの初期化は正常に終了しました\n");
    return 0;
}

// Needs Input.directInput still in place: once that is cleared, this returns -1 and releases
// nothing.
int EndJoypads()
{
    if (!DirectInputRunning()) {
        return -1;
    }
    for (int i = 0; i < Input.padCount; ++i) {
        JOYPAD_STATE& pad = Input.pads[i];
        if (pad.device != nullptr) {
            // Unacquire comes first because the notification cannot be changed on an acquired
            // device; the event is closed only after the device has let go of it.
            pad.device->Unacquire();
            pad.device->SetEventNotification(nullptr);
            for (IDirectInputEffect* effect : {pad.sine, pad.constantForce}) {
                if (effect != nullptr) {
                    effect->Stop();
                    effect->Release();
                }
            }
            pad.device->Release();
        }
        if (pad.event != nullptr) {
            CloseHandle(pad.event);
        }
        pad = {};
    }
    Input.padCount = 0;
    return 0;
}

// Brings a pad's state up to date, at most once per value of the millisecond clock unless a
// DirectInput event reports a change. Returns -1 for an index without a pad or when the
// DirectInput reader gave up.
int UpdateJoypadState(int index)
{
    if (index > 15 || index < 0 || index >= Input.padCount) {
        return -1;
    }
    JOYPAD_STATE& pad = Input.pads[index];
    int const now = GetMilliCount();
    if (Input.directInput == MultimediaMarker()) {
        if (now != pad.refreshTime) {
            pad.refreshTime = now;
            UpdateMultimediaPad(index, pad);
        }
        return 0;
    }
    if (pad.xinputUserIndex < 0) {
        if (pad.device == nullptr) {
            return 0;
        }
        // A zero timeout only tests the event, and the wait does not clear it;
        // UpdateDirectInputPad does so after reading.
        bool const signalled = pad.event != nullptr && WaitForSingleObject(pad.event, 0) == WAIT_OBJECT_0;
        if (now == pad.refreshTime && !signalled) {
            return 0;
        }
        pad.refreshTime = now;
        return UpdateDirectInputPad(pad, signalled);
    }
    if (now != pad.refreshTime) {
        pad.refreshTime = now;
        UpdateXInputPad(pad);
    }
    return 0;
}

// Builds the pad word: bit 0 down, 1 left, 2 right, 3 up, and buttons 0-23 in bits 4-27. Stick
// left with button 0 held gives 2 + 16 = 18. The hat does not enter the word.
int GetJoypadButtons(int inputNumber)
{
    int result = 0;
    if (PrepareInputQuery(&result) != 0) {
        return result;
    }
    bool nothing = false;
    int const n = PadIndexOf(inputNumber, nothing);
    if (nothing) {
        return 0;
    }
    int word = 0;
    if (n >= 0 && n < Input.padCount) {
        // The result is not checked; after a failed refresh the word comes from the state last
        // stored.
        UpdateJoypadState(n);
        DIJOYSTATE const& state = Input.pads[n].state;
        word |= state.lX < 0 ? 2 : 0;
        word |= state.lX > 0 ? 4 : 0;
        word |= state.lY < 0 ? 8 : 0;
        word |= state.lY > 0 ? 1 : 0;
        for (int b = 0; b < 24; ++b) {
            if ((state.rgbButtons[b] & 0x80) != 0) {
                word |= 1 << (b + 4);
            }
        }
    }
    if ((inputNumber & KeyboardMerge) != 0) {
        RefreshKeyboardState(1);
        // The bare keyboard number uses the first pad's keys. A table is also read for a pad that
        // is not connected, so 0x1001 works without any pad.
        int const table = n == -1 ? 0 : n;
        // Pads beyond the table have no keys.
        if (table >= 0 && table < MAX_JOYPADS) {
            for (int bit = 0; bit < 32; ++bit) {
                for (int key : Input.keyToPad[table][bit]) {
                    if (KeyDown(key)) {
                        word |= 1 << bit;
                        // One held key is enough to set the bit.
                        break;
                    }
                }
            }
        }
    }
    return word;
}

// Gives the stick as -1000..1000, with y positive downwards. Either pointer may be null, and both
// outputs are zeroed first so that every early return leaves them defined.
int GetJoypadAnalog(int* x, int* y, int inputNumber)
{
    if (x != nullptr) {
        *x = 0;
    }
    if (y != nullptr) {
        *y = 0;
    }
    int result = 0;
    if (PrepareInputQuery(&result) != 0) {
        return result;
    }
    bool nothing = false;
    int const n = PadIndexOf(inputNumber, nothing);
    if (nothing) {
        return 0;
    }
    if (n >= 0 && n < Input.padCount) {
        UpdateJoypadState(n);
        if (x != nullptr) {
            *x = Input.pads[n].state.lX;
        }
        if (y != nullptr) {
            *y = Input.pads[n].state.lY;
        }
    }
    // Held keys replace the stick's value instead of adding to it. The later test wins, so left
    // and right together give right, and down and up together give up. These keys are fixed and do
    // not follow the keyToPad table.
    if ((inputNumber & KeyboardMerge) != 0) {
        RefreshKeyboardState(1);
        if (x != nullptr) {
            if (KeyDown(0x4B) || KeyDown(0xCB)) {
                *x = -1000;
            }
            if (KeyDown(0x4D) || KeyDown(0xCD)) {
                *x = 1000;
            }
        }
        if (y != nullptr) {
            if (KeyDown(0x50) || KeyDown(0xD0)) {
                *y = 1000;
            }
            if (KeyDown(0x48) || KeyDown(0xC8)) {
                *y = -1000;
            }
        }
    }
    return 0;
}

// Compares what should run with what was last sent and calls the device only on a difference, so a
// steady effect is not restarted at each step. When the window becomes active again, a vibration
// still playing starts anew.
int UpdateJoypadEffects()
{
    bool const active = IsWindowActive() != 0;
    for (int i = 0; i < Input.padCount; ++i) {
        JOYPAD_STATE& pad = Input.pads[i];
        bool const wantFirst = active && pad.vibrationPlaying != 0;
        // The second effect joins above half strength, the point where SetXInputMotors brings in
        // the right motor.
        bool const wantSecond = wantFirst && pad.vibrationStrength > 5000;
        bool const changedFirst = wantFirst != (pad.firstEffectOn != 0);
        bool const changedSecond = wantSecond != (pad.secondEffectOn != 0);
        if (pad.xinputUserIndex >= 0) {
            // Every motor that runs keeps its speed; the inactive window stops both.
            if (changedFirst || changedSecond) {
                SetXInputMotors(pad, wantFirst, wantSecond);
            }
        } else {
            if (changedFirst && pad.sine != nullptr) {
                // One iteration is enough, as the effects were created with infinite duration.
                wantFirst ? pad.sine->Start(1, 0) : pad.sine->Stop();
            }
            if (changedSecond && pad.constantForce != nullptr) {
                wantSecond ? pad.constantForce->Start(1, 0) : pad.constantForce->Stop();
            }
        }
        pad.firstEffectOn = wantFirst ? 1 : 0;
        pad.secondEffectOn = wantSecond ? 1 : 0;
    }
    return 0;
}

// Stops a pad's vibration by clearing the request and letting UpdateJoypadEffects send the change.
// The keyboard bit is ignored, and a number without a pad does nothing.
int HaltJoypadVibration(int inputNumber)
{
    int result = 0;
    if (PrepareInputQuery(&result) != 0) {
        return result;
    }
    int const n = (inputNumber & ~KeyboardMerge) - 1;
    if (n < 0 || n >= Input.padCount) {
        return 0;
    }
    JOYPAD_STATE& pad = Input.pads[n];
    bool const stoppable = pad.xinputUserIndex >= 0 || (pad.device != nullptr && pad.constantForce != nullptr);
    if (pad.vibrationPlaying != 0 && stoppable) {
        pad.vibrationPlaying = 0;
        pad.vibrationStrength = 10000;
        UpdateJoypadEffects();
    }
    return 0;
}

// Meant to be called repeatedly: adds the time since the last call to each playing pad and halts
// those whose time is up. With a play time of 500 and calls 16 ms apart, the 32nd call reaches 512
// and halts.
int StepJoypadVibration()
{
    if (!DirectInputRunning()) {
        return 0;
    }
    int const now = GetMilliCount();
    for (int i = 0; i < Input.padCount; ++i) {
        JOYPAD_STATE& pad = Input.pads[i];
        // A negative play time has no end, so the vibration runs until it is halted.
        if (pad.vibrationPlaying == 0 || pad.vibrationPlayTime < 0 ||
            (pad.xinputUserIndex < 0 && pad.device == nullptr)) {
            continue;
        }
        // A clock that jumped back would give a negative step, so the count starts over instead.
        if (now < pad.vibrationStepTime) {
            pad.vibrationElapsed = 0;
        } else {
            pad.vibrationElapsed += now - pad.vibrationStepTime;
        }
        pad.vibrationStepTime = now;
        if (pad.vibrationElapsed >= pad.vibrationPlayTime) {
            // Input numbers start at 1, slots at 0.
            HaltJoypadVibration(i + 1);
        }
    }
    // Also runs when nothing expired, to pick up newly requested vibrations and a change of window
    // activity.
    UpdateJoypadEffects();
    return 0;
}

}  // namespace ovkit
