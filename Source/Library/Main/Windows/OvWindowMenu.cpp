// Menus, the tool bar, the clipboard and dropped files. The game shows no menu
// and takes no dropped files; those keep the state the window's handling expects.
#include "OvWindow.h"

#include <cstring>

#include "Kernel/Kernel.h"
#include "Window/Window.h"

namespace ovkit {

using namespace platform;

int ShowMenu(int show)
{
    (void)show;
    return 0;
}

int ClearDroppedFiles() { return 0; }

int ReadClipboardText(char* buffer, int bufferSize)
{
    if (OpenClipboard(GetMainWindow()) == 0) {
        return -1;
    }
    HANDLE const block = GetClipboardData(CF_TEXT);
    if (block == nullptr) {
        CloseClipboard();
        return -1;
    }
    SIZE_T const size = GlobalSize(block);
    if (buffer == nullptr) {
        CloseClipboard();
        return static_cast<int>(size) + 1;
    }
    // The copy never passes the caller's buffer, whatever the clipboard holds now.
    auto const* text = static_cast<char const*>(GlobalLock(block));
    std::size_t const length = strnlen(text, size < static_cast<SIZE_T>(bufferSize) ? size : static_cast<SIZE_T>(bufferSize - 1));
    std::memcpy(buffer, text, length);
    buffer[length] = 0;
    GlobalUnlock(block);
    CloseClipboard();
    return 0;
}

int WriteClipboardText(char const* text)
{
    std::size_t const length = std::strlen(text);
    HANDLE block = GlobalAlloc(GMEM_FIXED, length + 1);
    if (block == nullptr) {
        return 0;
    }
    std::memcpy(GlobalLock(block), text, length + 1);
    GlobalUnlock(block);
    if (OpenClipboard(GetMainWindow()) == 0) {
        GlobalFree(block);
        return 0;
    }
    EmptyClipboard();
    if (SetClipboardData(CF_TEXT, block) == nullptr) {
        GlobalFree(block);
    }
    CloseClipboard();
    return 0;
}
int AddDroppedFiles(platform::WPARAM) { return 0; }

}  // namespace ovkit
