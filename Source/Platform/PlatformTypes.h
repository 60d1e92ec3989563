// Basic types of the platform layer. The engine was written against a 32-bit
// desktop system; these are our own definitions with the sizes it relies on.
#pragma once

#include <cstdint>

namespace platform {

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using SHORT = std::int16_t;
using DWORD = std::uint32_t;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using LONGLONG = std::int64_t;
using ULONGLONG = std::uint64_t;
using WCHAR = char16_t;
using HRESULT = std::int32_t;
using SIZE_T = std::size_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LONG_PTR = std::intptr_t;
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// Every kernel object (thread, event, file, find handle, module) is addressed
// through an opaque pointer.
using HANDLE = void*;
using HMODULE = HANDLE;
using HINSTANCE = HANDLE;
using FARPROC = void (*)();

// Window-system objects (Window/Window.h), opaque.
struct HWND__;
// These types are declared but never defined, so each handle is a distinct pointer type and the
// compiler rejects an HICON where an HBRUSH is expected.
struct HICON__;
struct HCURSOR__;
struct HBRUSH__;
struct HDC__;
struct HMENU__;
using HWND = HWND__*;
using HICON = HICON__*;
using HCURSOR = HCURSOR__*;
using HBRUSH = HBRUSH__*;
using HDC = HDC__*;
using HMENU = HMENU__*;
using HGDIOBJ = void*;
using ATOM = WORD;
using COLORREF = DWORD;

inline constexpr BOOL TRUE_ = 1;
inline constexpr BOOL FALSE_ = 0;
// A reinterpret_cast is not allowed in a constant expression, hence const instead of constexpr.
// The value has all bits set, so a test against null does not catch it.
inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

inline constexpr HRESULT S_OK = 0;
// Positive, so it passes SUCCEEDED; code that must tell it from S_OK has to compare directly.
inline constexpr HRESULT S_FALSE = 1;
// The set top bit makes the code negative as a 32-bit HRESULT: 0x80004005 becomes -2147467259,
// which is what FAILED looks for.
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
inline constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT RPC_E_CHANGED_MODE = static_cast<HRESULT>(0x80010106u);

inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
inline bool FAILED(HRESULT hr) { return hr < 0; }

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct POINT {
    LONG x;
    LONG y;
};

struct SIZE {
    LONG cx;
    LONG cy;
};

// A 64-bit value in two halves, aligned to 4 bytes only. Combine them by shifting the high half up
// 32 bits, not by casting the pointer to a 64-bit type.
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The day of the week sits between month and day, so a positional initialiser must include it.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// The halves line up with QuadPart on a little-endian machine: 0x100000002 shows LowPart 2 and
// HighPart 1. HighPart is signed and carries the sign.
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};

// The members add up to 16 bytes (4 + 2 + 2 + 8) without padding.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;

// The registry finds COM classes by this comparison, so every field counts.
inline bool operator==(GUID const& a, GUID const& b)
{
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) {
        return false;
    }
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace platform
