// Input devices: start-up with its fallbacks (DirectInput 7, else 8, else the
// multimedia joysticks; XInput beside DirectInput), the keyboard and the mouse
// buttons. From Windows Vista on, keys and buttons come from the Windows key
// state as of the messages pumped.
#include "OvInput.h"

#include <cstring>

#include "Kernel/Kernel.h"
#include "Modules/Modules.h"
#include "OvLog.h"
#include "OvThread.h"
#include "Window/Window.h"

namespace ovkit {

using namespace platform;

// The directInput pointer doubles as the running state: null is stopped, the MultimediaMarker
// value means joysticks without DirectInput, and anything else is a real object.
INPUT_STATE Input;

namespace {

constexpr int OsVersionVista = 0x108;

// Windows virtual key to DirectInput key code: the keys that show on the
// Windows road. Enter sets the numeric pad's Enter too.
struct VkToKey {
    std::uint8_t vk;
    std::uint8_t key;
};
// A key code without a row here reads as up on the Windows road, because the state is cleared
// before the table is applied.
constexpr VkToKey WindowsKeyTable[] = {
    {0x41, 0x1E}, {0x42, 0x30}, {0x43, 0x2E}, {0x44, 0x20}, {0x45, 0x12}, {0x46, 0x21}, {0x47, 0x22},
    {0x48, 0x23}, {0x49, 0x17}, {0x4A, 0x24}, {0x4B, 0x25}, {0x4C, 0x26}, {0x4D, 0x32}, {0x4E, 0x31},
    {0x4F, 0x18}, {0x50, 0x19}, {0x51, 0x10}, {0x52, 0x13}, {0x53, 0x1F}, {0x54, 0x14}, {0x55, 0x16},
    {0x56, 0x2F}, {0x57, 0x11}, {0x58, 0x2D}, {0x59, 0x15}, {0x5A, 0x2C},
    {0x30, 0x0B}, {0x31, 0x02}, {0x32, 0x03}, {0x33, 0x04}, {0x34, 0x05}, {0x35, 0x06}, {0x36, 0x07},
    {0x37, 0x08}, {0x38, 0x09}, {0x39, 0x0A},
    {0x25, 0xCB}, {0x26, 0xC8}, {0x27, 0xCD}, {0x28, 0xD0},
    {0xBB, 0x27}, {0xBA, 0x92}, {0xDB, 0x1A}, {0xDD, 0x1B}, {0xC0, 0x91}, {0xE2, 0x2B}, {0xBC, 0x33},
    {0xDE, 0x90}, {0xBD, 0x0C}, {0xDC, 0x7D}, {0xBE, 0x34}, {0xBF, 0x35},
    {0x2E, 0xD3}, {0x1B, 0x01}, {0x20, 0x39}, {0x08, 0x0E}, {0x09, 0x0F}, {0x0D, 0x1C},
    {0x60, 0x52}, {0x61, 0x4F}, {0x62, 0x50}, {0x63, 0x51}, {0x64, 0x4B}, {0x65, 0x4C}, {0x66, 0x4D},
    {0x67, 0x47}, {0x68, 0x48}, {0x69, 0x49}, {0x6A, 0x37}, {0x6B, 0x4E}, {0x6D, 0x4A}, {0x6E, 0x53},
    {0x6F, 0xB5}, {0x0D, 0x9C},
    {0xA0, 0x2A}, {0xA1, 0x36}, {0xA2, 0x1D}, {0xA3, 0x9D}, {0x21, 0xC9}, {0x22, 0xD1}, {0x23, 0xCF},
    {0x24, 0xC7}, {0x2D, 0xD2}, {0xA4, 0x38}, {0xA5, 0xB8}, {0x91, 0x46}, {0x14, 0x3A}, {0x13, 0xC5},
    {0x70, 0x3B}, {0x71, 0x3C}, {0x72, 0x3D}, {0x73, 0x3E}, {0x74, 0x3F}, {0x75, 0x40}, {0x76, 0x41},
    {0x77, 0x42}, {0x78, 0x43}, {0x79, 0x44}, {0x7A, 0x57}, {0x7B, 0x58},
};
// Stops the build when a row is lost or added by accident.
static_assert(std::size(WindowsKeyTable) == 100);

// Tried in this order, and the first one that loads is kept.
char const* const XInputLibraries[] = {"xinput1_4.dll", "xinput1_3.dll", "xinput9_1_0.dll"};

// Keyboard and mouse both choose their road by this test, so their states come from the same
// source on newer systems.
bool VistaOrLater() { return GetOsVersionCode() >= OsVersionVista; }

template <typename T>
void Release(T*& object)
{
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

// A DirectInput object of one version, initialised; null when either step fails.
IDirectInputA* CreateDirectInputObject(CLSID const& clsid, IID const& iid, DWORD version, HRESULT* created)
{
    void* object = nullptr;
    // Starts as a failure, so a missing CoCreateInstance is reported like a refused creation.
    HRESULT hr = REGDB_E_CLASSNOTREG;
    if (WinApi.ole.CoCreateInstance != nullptr) {
        hr = CallWinApi<HRESULT(CLSID const&, IUnknown*, DWORD, IID const&, void**)>(
            WinApi.ole.CoCreateInstance, clsid, static_cast<IUnknown*>(nullptr), CLSCTX_INPROC_SERVER, iid, &object);
    }
    *created = hr;
    // The caller's code tells only about creation. When Initialize fails later it is not negative,
    // and the caller writes no second error line.
    if (hr < 0 || object == nullptr) {
        return nullptr;
    }
    auto* directInput = static_cast<IDirectInputA*>(object);
    WriteLog("成功\n");
    // On success this indent stays open and the caller closes it; the failure road below closes it
    // itself.
    LogIndentIn();
    WriteLog("引き続き初期化処理... ");
    if (directInput->Initialize(GetModuleHandleA(nullptr), version) < 0) {
        WriteLog("初期化に失敗。");
        directInput->Release();
        LogIndentOut();
        return nullptr;
    }
    WriteLog("初期化成功\n");
    return directInput;
}

// Devices are released before the object that created them.
void ReleaseKeyboardMouseAndObject()
{
    Release(Input.mouseDevice);
    Release(Input.keyboardDevice);
    Release(Input.directInput);
}

[[noreturn]] void KeyboardFailure(char const* text)
{
    ReleaseKeyboardMouseAndObject();
    AbortWithMessage(text);
}

// Failure here is not fatal, since buttons can also be read from Windows. The device stays in a
// local until all three steps succeed, so the shared pointer is either null or fully set up.
void StartMouse()
{
    WriteLog("マウスデバイスの初期化... ");
    IDirectInputDeviceA* mouse = nullptr;
    if (Input.directInput->CreateDevice(GUID_SysMouse, &mouse, nullptr) < 0 || mouse == nullptr ||
        mouse->SetDataFormat(&c_dfDIMouse2) < 0 ||
        mouse->SetCooperativeLevel(GetMainWindow(), DISCL_NONEXCLUSIVE | DISCL_BACKGROUND) < 0) {
        Release(mouse);
        WriteLog("マウスデバイスの取得に失敗しました\n");
        return;
    }
    Input.mouseDevice = mouse;
    WriteLog("初期化成功\n");
}

// 0, or -1 when the notification event is refused; keyboard failures are fatal.
int StartKeyboard()
{
    WriteLog("キーボードデバイスの初期化... ");
    if (Input.directInput->CreateDevice(GUID_SysKeyboard, &Input.keyboardDevice, nullptr) < 0 ||
        Input.keyboardDevice == nullptr) {
        KeyboardFailure("キーボードデバイスの取得に失敗しました");
    }
    IDirectInputDeviceA* keyboard = Input.keyboardDevice;
    // The format has to be set before Acquire. It lays out one byte per key code, which is how
    // keyState is indexed.
    if (keyboard->SetDataFormat(&c_dfDIKeyboard) < 0) {
        KeyboardFailure("キーボードデバイスのデータ形式の設定に失敗しました");
    }
    if (keyboard->SetCooperativeLevel(GetMainWindow(), DISCL_NONEXCLUSIVE | DISCL_BACKGROUND) < 0) {
        KeyboardFailure("キーボードデバイスの協調レベルの設定に失敗しました");
    }
    // Asks for room for 100 buffered events. A refusal is only logged, because the refresh reads
    // the immediate state and not the buffer.
    DIPROPDWORD buffer{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 100};
    if (keyboard->SetProperty(DIPROP_BUFFERSIZE, &buffer.diph) < 0) {
        WriteLog("キーボードのプロパティ設定に失敗しました\n");
    }
    // A manual-reset event, initially unset: it stays signalled until RefreshFromDirectInput
    // resets it. Notification must be set up before the device is acquired.
    Input.keyboardEvent = CreateEventA(nullptr, 1, 0, nullptr);
    if (Input.keyboardEvent == nullptr || keyboard->SetEventNotification(Input.keyboardEvent) < 0) {
        WriteLog("キーボードイベントのセットアップが失敗しました\n");
        return -1;
    }
    // One failed attempt is forgiven; a second ends the program.
    if (keyboard->Acquire() < 0 && keyboard->Acquire() < 0) {
        KeyboardFailure("キーボードデバイスの取得に失敗しました");
    }
    WriteLog("初期化成功\n");
    Input.keyboardRefreshTime = GetMilliCount();
    return 0;
}

// Takes joysticks from id 0 up to the first that does not answer. The count starts at zero after
// the state reset, so a pad's index equals its joystick id.
void StartMultimediaJoysticks()
{
    LogIndentIn();
    if (WinApi.mm.joyGetDevCapsA != nullptr) {
        for (int id = 0; id < MAX_JOYPADS; ++id) {
            JOYCAPSA caps{};
            if (CallWinApi<UINT(UINT_PTR, JOYCAPSA*, UINT)>(WinApi.mm.joyGetDevCapsA, static_cast<UINT_PTR>(id), &caps,
                                                            static_cast<UINT>(sizeof caps)) != JOYERR_NOERROR) {
                break;
            }
            JOYPAD_STATE& pad = Input.pads[Input.padCount++];
            pad = {};
            // Set only when the device reports both axes; one alone leaves it 0.
            pad.hasZAndR = (caps.wCaps & JOYCAPS_HASZ) != 0 && (caps.wCaps & JOYCAPS_HASR) != 0 ? 1 : 0;
            pad.deadZone = JOYPAD_DEAD_ZONE;
        }
    }
    WriteLogFormat("パッドの数は %d 個です\n", Input.padCount);
    LogIndentOut();
    // Makes IsInputRunning true although there is no object. Code that calls through this pointer
    // must rule the marker out first.
    Input.directInput = MultimediaMarker();
    WriteLog("入力関連の初期化をしました\n");
}

// Returns 1 when fresh state was read and 0 when the previous state stands.
int RefreshFromWindows(int pumpFirst)
{
    int const now = GetMilliCount();
    // GetKeyboardState reports the calling thread's view of its messages, so only the window's
    // thread can refresh. A second call within the same millisecond count changes nothing.
    if (IsMainWindowThread() == 0 || now == Input.keyboardRefreshTime) {
        return 0;
    }
    // Noted before pumping, so this millisecond counts as used even when the pump ends the refresh
    // early.
    Input.keyboardRefreshTime = now;
    if (pumpFirst != 0 && PumpMessagesUnlocked() != 0) {
        return 0;
    }
    BYTE windowsKeys[256] = {};
    GetKeyboardState(windowsKeys);
    std::memset(Input.keyState, 0, sizeof Input.keyState);
    for (auto const& pair : WindowsKeyTable) {
        // The whole byte is copied, toggle bit included, so readers must test 0x80: a value of
        // 0x01 is a key that is up with its toggle on.
        Input.keyState[pair.key] = windowsKeys[pair.vk];
    }
    Input.mouseLeft = (windowsKeys[VK_LBUTTON] & 0x80) != 0 ? 1 : 0;
    Input.mouseRight = (windowsKeys[VK_RBUTTON] & 0x80) != 0 ? 1 : 0;
    Input.mouseMiddle = (windowsKeys[VK_MBUTTON] & 0x80) != 0 ? 1 : 0;
    // Lets ReadMouseButtons rely on the three values just stored instead of asking GetKeyState.
    Input.windowsMouseValid = 1;
    return 1;
}

int RefreshFromDirectInput(int pumpFirst)
{
    int const now = GetMilliCount();
    // A zero timeout only polls. A signalled event forces a read even when the clock has not moved
    // since the last one.
    bool const signalled =
        Input.keyboardEvent != nullptr && WaitForSingleObject(Input.keyboardEvent, 0) == WAIT_OBJECT_0;
    if (now == Input.keyboardRefreshTime && !signalled) {
        return 0;
    }
    if (pumpFirst != 0 && PumpMessagesUnlocked() != 0) {
        return 0;
    }
    if (Input.directInput != nullptr) {
        IDirectInputDeviceA* keyboard = Input.keyboardDevice;
        // The device can lose its acquisition, so one failure leads to Acquire and one more try.
        // If that fails too, time and event stay untouched and the next call tries again.
        if (keyboard->GetDeviceState(sizeof Input.keyState, Input.keyState) < 0) {
            keyboard->Acquire();
            if (keyboard->GetDeviceState(sizeof Input.keyState, Input.keyState) < 0) {
                return 0;
            }
        }
    }
    Input.keyboardRefreshTime = now;
    // Reset only if it was seen set above; an event arriving after an unset poll remains for the
    // next call.
    if (signalled) {
        ResetEvent(Input.keyboardEvent);
    }
    BYTE windowsKeys[256] = {};
    GetKeyboardState(windowsKeys);
    // Right Shift is taken from Windows, replacing what DirectInput reported for it.
    Input.keyState[DIK_RSHIFT] = windowsKeys[VK_RSHIFT];
    return 1;
}

}  // namespace

// All bits set, a value no real object can have as its address. It is for comparison only.
IDirectInputA* MultimediaMarker() { return reinterpret_cast<IDirectInputA*>(~std::uintptr_t{0}); }

int IsInputRunning() { return Input.directInput != nullptr ? 1 : 0; }

// Returns 1 when input had to be started, telling the caller to hand back *result without reading.
// Returns 0 when the query can go on; a closing program is not started again.
int PrepareInputQuery(int* result)
{
    if (IsWindowActive() == 0) {
        WaitWhileInactive();
    }
    if (IsInputRunning() == 0 && IsClosing() == 0) {
        *result = InitializeInputDevices();
        return 1;
    }
    return 0;
}

int InitializeInputDevices()
{
    if (IsInputRunning() != 0 || Input.startupBusy != 0) {
        return 0;
    }
    Input.startupBusy = 1;
    {
        // These values outlive the wipe of the state: whether DirectInput failed before, whether
        // the pad table was filled, and the table itself. A restart thus keeps changed key
        // assignments.
        int const unavailable = Input.directInputUnavailable;
        int const tableReady = Input.keyTableReady;
        static KEY_TO_PAD_TABLE keptTable;
        std::memcpy(keptTable, Input.keyToPad, sizeof keptTable);
        Input = INPUT_STATE{};
        Input.directInputUnavailable = unavailable;
        Input.keyTableReady = tableReady;
        std::memcpy(Input.keyToPad, keptTable, sizeof keptTable);
    }

    // Once DirectInput has been found missing, later starts go straight to the joysticks.
    if (Input.directInputUnavailable == 0) {
        WriteLog("DirectInput関係初期化処理\n");
        LogIndentIn();
        WriteLog("XInput DLL の読み込み中... ");
        for (char const* name : XInputLibraries) {
            Input.xinputLibrary = LoadLibraryA(name);
            if (Input.xinputLibrary != nullptr) {
                break;
            }
        }
        if (Input.xinputLibrary != nullptr) {
            WriteLog("成功\n");
            Input.xinputGetState = GetProcAddress(Input.xinputLibrary, "XInputGetState");
            Input.xinputSetState = GetProcAddress(Input.xinputLibrary, "XInputSetState");
        } else {
            WriteLog("失敗、XInputは使用しません\n");
        }

        WriteLog("DirectInput7 の取得中... ");
        HRESULT created = 0;
        Input.directInput =
            CreateDirectInputObject(CLSID_DirectInput, IID_IDirectInput7A, DIRECTINPUT_VERSION_7, &created);
        // Creation can succeed and Initialize still fail; that case was already logged, so only a
        // negative code is reported here.
        if (Input.directInput == nullptr && created < 0) {
            WriteLog("取得に失敗。\n");
            WriteLogFormat("エラーコード 0x%x\n", static_cast<unsigned>(created));
        }
        if (Input.directInput == nullptr) {
            WriteLog("DirectInput8 の取得を試みます...");
            Input.directInput =
                CreateDirectInputObject(CLSID_DirectInput8, IID_IDirectInput8A, DIRECTINPUT_VERSION_8, &created);
            if (Input.directInput != nullptr) {
                // Either version is stored through the same pointer type, so this flag is what
                // tells them apart.
                Input.directInput8 = 1;
            } else if (created < 0) {
                WriteLog("取得に失敗。");
            }
        }
        if (Input.directInput == nullptr) {
            WriteLog("DirectInput を使用しません。\n");
            LogIndentOut();
            Input.directInputUnavailable = 1;
            // XInput is used only beside DirectInput. The function pointers lead into the library
            // and must be cleared when it is unloaded.
            if (Input.xinputLibrary != nullptr) {
                FreeLibrary(Input.xinputLibrary);
                Input.xinputLibrary = nullptr;
                Input.xinputGetState = nullptr;
                Input.xinputSetState = nullptr;
            }
        } else {
            // Closes the indent CreateDirectInputObject left open; the one further down closes the
            // indent of this whole section.
            LogIndentOut();
            InitializeJoypads();
            StartMouse();
            if (StartKeyboard() != 0) {
                Input.startupBusy = 0;
                return -1;
            }
            LogIndentOut();
            WriteLog("DirectInput 関連の初期化は正常に終了しました\n");
        }
    }
    // Not an else of the block above, because that block may have just found DirectInput missing.
    if (Input.directInputUnavailable != 0) {
        StartMultimediaJoysticks();
    }
    // Defaults are written on the first start only, or a restart would undo later changes to the
    // table.
    if (Input.keyTableReady == 0) {
        SetKeyToPadDefaults();
        Input.keyTableReady = 1;
    }
    Input.startupBusy = 0;
    return 0;
}

int TerminateInputDevices()
{
    // The marker is tested first because it is not an object, and releasing it would crash.
    if (Input.directInput == MultimediaMarker()) {
        WriteLog("入力関連の終了処理... 完了\n");
        Input.directInput = nullptr;
        Input.padCount = 0;
        return 0;
    }
    if (Input.directInput == nullptr) {
        return 0;
    }
    WriteLog("DirectInput 関連の終了処理... 完了\n");
    // Pads, keyboard and mouse all go before the DirectInput object that made them.
    EndJoypads();
    if (Input.keyboardDevice != nullptr) {
        Input.keyboardDevice->Unacquire();
        Release(Input.keyboardDevice);
    }
    // Closed only after the keyboard is released, since the device signals this event while
    // acquired.
    if (Input.keyboardEvent != nullptr) {
        CloseHandle(Input.keyboardEvent);
        Input.keyboardEvent = nullptr;
    }
    if (Input.mouseDevice != nullptr) {
        Input.mouseDevice->Unacquire();
        Release(Input.mouseDevice);
    }
    Release(Input.directInput);
    if (Input.xinputLibrary != nullptr) {
        FreeLibrary(Input.xinputLibrary);
        Input.xinputLibrary = nullptr;
        Input.xinputGetState = nullptr;
        Input.xinputSetState = nullptr;
    }
    return 0;
}

int RefreshKeyboardState(int pumpFirst)
{
    // Pumping messages can run handlers that ask for keys again. Such a nested call returns at
    // once and uses the state already stored.
    if (Input.keyboardRefreshBusy != 0) {
        return 0;
    }
    Input.keyboardRefreshBusy = 1;
    // The Windows road also serves as the fallback when no keyboard device exists, so the
    // DirectInput road can use the device without a null test.
    bool const windowsRoad = Input.directInputUnavailable != 0 || Input.keyboardDevice == nullptr || VistaOrLater();
    int const result = windowsRoad ? RefreshFromWindows(pumpFirst) : RefreshFromDirectInput(pumpFirst);
    Input.keyboardRefreshBusy = 0;
    return result;
}

// Returns 1 for down and 0 for up. A call that had to start input returns the start-up result
// instead.
int CheckKeyPressed(int keyCode)
{
    int result = 0;
    if (PrepareInputQuery(&result) != 0) {
        return result;
    }
    // Comes before the range check, so a call with an invalid code still pumps messages.
    RefreshKeyboardState(1);
    if (keyCode < 0 || keyCode > 255) {
        return 0;
    }
    return (Input.keyState[keyCode] & 0x80) != 0 ? 1 : 0;
}

// The caller supplies room for 256 bytes, each set to exactly 0 or 1.
int GetKeyStateAll(char* keys)
{
    if (keys == nullptr) {
        return -1;
    }
    int result = 0;
    if (PrepareInputQuery(&result) != 0) {
        // Just started: nothing is read yet, so every key is up.
        std::memset(keys, 0, 256);
        return result;
    }
    RefreshKeyboardState(1);
    for (int key = 0; key < 256; ++key) {
        keys[key] = (Input.keyState[key] & 0x80) != 0 ? 1 : 0;
    }
    return 0;
}

namespace {

// Bit 0 is left, bit 1 right and bit 2 middle, so left and middle together give 5. The DirectInput
// road can report up to eight buttons, the Windows road these three.
int ReadMouseButtons()
{
    if (Input.directInputUnavailable == 0 && Input.mouseDevice != nullptr && !VistaOrLater()) {
        DIMOUSESTATE2 state{};
        // StartMouse does not acquire the device, so a first failure here is normal and leads to
        // Acquire and a second try. If that fails, every button counts as up.
        if (Input.mouseDevice->GetDeviceState(sizeof state, &state) < 0) {
            Input.mouseDevice->Acquire();
            if (Input.mouseDevice->GetDeviceState(sizeof state, &state) < 0) {
                return 0;
            }
        }
        int buttons = 0;
        for (int i = 0; i < 8; ++i) {
            if ((state.rgbButtons[i] & 0x80) != 0) {
                buttons |= 1 << i;
            }
        }
        return buttons;
    }
    RefreshKeyboardState(1);
    // Until a Windows refresh has succeeded the stored values mean nothing, and the buttons are
    // asked for directly.
    if (Input.windowsMouseValid != 0) {
        return Input.mouseLeft | (Input.mouseRight << 1) | (Input.mouseMiddle << 2);
    }
    return ((GetKeyState(VK_LBUTTON) & 0x8000) != 0 ? 1 : 0) | ((GetKeyState(VK_RBUTTON) & 0x8000) != 0 ? 2 : 0) |
           ((GetKeyState(VK_MBUTTON) & 0x8000) != 0 ? 4 : 0);
}

}  // namespace

// Takes a mask with the same bits as ReadMouseButtons. Presses are merged, so left and then right
// before one read gives 3.
void NoteMouseButtonPressed(int button) { Input.mousePressedSinceRead |= static_cast<std::uint8_t>(button & 7); }

int GetMouseButtonState()
{
    // The state is sampled once a frame: a tap pressed and released between
    // two reads shows as held in the first, so that its release is seen too.
    int const buttons = ReadMouseButtons() | Input.mousePressedSinceRead;
    // Cleared once merged, so a short tap gives 1 on one read and 0 on the next.
    Input.mousePressedSinceRead = 0;
    return buttons;
}

// Restores access after the window gains or loses focus. The keyboard keeps its level and is only
// acquired again.
int ReacquireInputDevices()
{
    if (Input.directInput == nullptr || Input.directInput == MultimediaMarker()) {
        return 0;
    }
    // Pads are exclusive only while the window is active, because foreground access cannot be
    // acquired from behind another window.
    DWORD const level = IsWindowActive() != 0 ? DISCL_EXCLUSIVE | DISCL_FOREGROUND : DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
    for (int i = 0; i < Input.padCount; ++i) {
        IDirectInputDeviceA* device = Input.pads[i].device;
        if (device != nullptr) {
            // The cooperative level cannot be changed on an acquired device, hence the release
            // around it.
            device->Unacquire();
            device->SetCooperativeLevel(GetMainWindow(), level);
            device->Acquire();
        }
    }
    if (Input.keyboardDevice != nullptr) {
        Input.keyboardDevice->Unacquire();
        Input.keyboardDevice->Acquire();
    }
    return 0;
}

int SetWindowMessageFlag(int which, int on)
{
    // Indexes other than 0 and 1 are ignored, and the result is 0 either way.
    if (which >= 0 && which < 2) {
        Input.windowMessageFlags[which] = on;
    }
    return 0;
}

}  // namespace ovkit
