// Input devices (keyboard, mouse, joypads) and text input as the life cycle
// and the window see them, and the input state the joypad code shares.
#pragma once

#include <cstdint>

#include "Input/Input.h"
#include "Window/Window.h"
#include "OvSystemBase.h"

namespace ovkit {

inline constexpr int MAX_JOYPADS = 16;
// The dead zone of every pad, of the 0-65535 axis scale.
inline constexpr int JOYPAD_DEAD_ZONE = 22937;

struct JOYPAD_STATE {
    int xinputUserIndex;  // 0-3; -1 for a DirectInput pad
    platform::XINPUT_STATE rawXInput;
    platform::IDirectInputDeviceA* device;
    platform::IDirectInputEffect* constantForce;
    platform::IDirectInputEffect* sine;
    platform::HANDLE event;
    platform::DIJOYSTATE state;
    int hasZAndR;
    int refreshTime;
    int vibrationPlaying;
    int vibrationStrength;
    int vibrationPlayTime;
    int vibrationElapsed;
    int vibrationStepTime;
    int firstEffectOn;
    int secondEffectOn;
    char instanceName[260];
    char productName[260];
    int deadZone;
};

// Keys for each bit of a pad word; a code of 0 or less is no key.
using KEY_TO_PAD_TABLE = int[MAX_JOYPADS][32][4];

struct INPUT_STATE {
    platform::HMODULE xinputLibrary;
    platform::FARPROC xinputGetState;
    platform::FARPROC xinputSetState;
    int directInputUnavailable;
    int directInput8;
    // None while input is not running; kMultimediaMarker on the multimedia road.
    platform::IDirectInputA* directInput;
    platform::IDirectInputDeviceA* mouseDevice;
    platform::IDirectInputDeviceA* keyboardDevice;
    platform::HANDLE keyboardEvent;
    int keyboardRefreshTime;
    std::uint8_t keyState[256];
    int keyTableReady;
    KEY_TO_PAD_TABLE keyToPad;
    int windowsMouseValid;
    std::uint8_t mouseLeft;
    std::uint8_t mouseRight;
    std::uint8_t mouseMiddle;
    // Buttons (bits 1 left, 2 right, 4 middle) pressed since the last
    // GetMouseButtonState: a press released before the read still counts once.
    std::uint8_t mousePressedSinceRead;
    int padCount;
    JOYPAD_STATE pads[MAX_JOYPADS];
    int windowMessageFlags[2];
    int keyboardRefreshBusy;
    int startupBusy;
};

extern INPUT_STATE Input;

// The DirectInput-object value that marks input running on the multimedia road.
platform::IDirectInputA* MultimediaMarker();
int IsInputRunning();
// The queries' prologue: waits while inactive, and starts input when it is not
// running. 1 with `result` set when the query must return that at once.
int PrepareInputQuery(int* result);

int RefreshKeyboardState(int pumpFirst);
// The window procedure's note of a button-down message (1 left, 2 right, 4 middle).
void NoteMouseButtonPressed(int button);
int ReacquireInputDevices();
// A rebuilt graphics device takes the input devices down and up with it.
int InitializeInputDevices();
int TerminateInputDevices();
int InitializeJoypads();
int EndJoypads();
int UpdateJoypadState(int index);
int StepJoypadVibration();
int UpdateJoypadEffects();
int HaltJoypadVibration(int inputNumber);
int SetKeyToPadDefaults();
// The engine's own window messages 0x46F and 0x470 set or clear these flags.
int SetWindowMessageFlag(int which, int on);

inline constexpr int MAX_KEY_INPUTS = 256;

struct KEY_INPUT_RECORD {
    int used;
    int check;
    int finished;
    int cancelled;
    int length;
    int maxLength;
    int selectionStart;  // -1: nothing selected; the end is where the cursor went
    int selectionEnd;
    int scrollStart;
    int cursor;
    char* buffer;  // maxLength + 1 bytes, zero-terminated
    int cancelAllowed;
    int singleByteOnly;
    int numbersOnly;
    int doubleByteOnly;
};

// The typed-character ring holds at most one byte fewer than its size.
inline constexpr int TYPED_CHAR_RING_SIZE = 1025;

inline constexpr int IME_COMPOSITION_SIZE = 1025;
inline constexpr int IME_SAVED_COMPOSITION_SIZE = 1024;
inline constexpr int IME_MAX_CLAUSES = 1024;
inline constexpr int IME_MAX_ATTRIBUTES = 1024;

struct TEXT_INPUT_STATE {
    std::uint8_t ring[TYPED_CHAR_RING_SIZE];
    int ringRead;
    int ringWrite;
    int composing;
    int imeCursor;  // in characters
    char composition[IME_COMPOSITION_SIZE];
    char savedComposition[IME_SAVED_COMPOSITION_SIZE];
    platform::CANDIDATELIST* candidateList;  // tracked copy; none while no candidates are shown
    int candidateListSize;
    int imeEnabled;  // kept when the state is re-initialised
    int imeOpen;
    int imeRestartStep;  // 1 while a restart of the input method is pending
    int clauses[IME_MAX_CLAUSES];  // byte offsets of the clause boundaries
    int clauseCount;
    std::uint8_t attributes[IME_MAX_ATTRIBUTES];
    int attributeCount;
    int cursorShown;
    int cursorTime;
    int inOpenStatusStep;
    int activeHandle;
    KEY_INPUT_RECORD keyInputs[MAX_KEY_INPUTS];
    int checkCounter;  // 0-1022
};

extern TEXT_INPUT_STATE TextInput;

int InitializeTextInput();
int StepKeyInput();
int ClearKeyInputTable();
int TextInputUsesIME();
int IsTypedCharRingFull();
// 0; -1 when the ring is full.
int PushTypedChar(int code);
// The next character (1 or 2 bytes) into out; 0 when none is complete. Without
// remove it stays in the ring.
int PopTypedChar(std::uint8_t* out, int remove);
// Pumps and drops every typed character.
int FlushTypedChars();
int IsTextControlCode(int code);
int DeleteKeyInputSelection(KEY_INPUT_RECORD* record);
// Asks for the input method's restart at the next key-input step, when it
// was enabled and open as the window became active again.
int RestoreIMEComposition();
std::intptr_t HandleIMEMessage(void* window, unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
int ResetCursorBlink();
// Bytes of the first n characters; characters that start in the first n bytes.
int CharsToBytes(char const* text, int n);
int BytesToChars(char const* text, int n);

// The live key-input record of a handle, or null.
KEY_INPUT_RECORD* GetKeyInputRecord(int handle);

// One page of the candidate list as DrawIMECandidates shows it.
inline constexpr int IME_PAGE_LINE_SIZE = 256;
inline constexpr int IME_MAX_PAGE = 32;
struct IME_CANDIDATE_PAGE {
    int first;     // index of the first candidate shown
    int count;     // candidates on the page
    int selected;  // line of the selected candidate, -1 when it is on no line
    char lines[IME_MAX_PAGE][IME_PAGE_LINE_SIZE];  // "%d:%s"
    char counter[32];                              // "%d/%d"
};
// The page of the kept candidate list that holds the selection; 0 without a list.
int GetIMECandidatePage(int perPage, IME_CANDIDATE_PAGE* page);
// 0; -1 when the input method is not enabled or not open.
int DrawIMECandidates(int x, int y, int perPage);
// The composition and, with a page, the candidate window, in the default font.
int DrawIMEPicture(int x, int y, IME_CANDIDATE_PAGE const* page);
// A text or box that reaches the draw area's right edge goes on on the next
// line; a selection (byte positions in text, -1 for none) is drawn in its own
// colours on a box.
struct WRAPPED_TEXT_COLORS {
    std::uint32_t text, edge, selectionBox, selectedText, selectedEdge;
};
int DrawWrappedText(int x, int y, int lineHeight, char const* text, WRAPPED_TEXT_COLORS const& colors,
                    RESOURCE_HANDLE font, int selectionStart, int selectionEnd);
int FillWrappedBox(int x1, int y1, int x2, int y2, int lineHeight, std::uint32_t color, int filled);

}  // namespace ovkit
