// Menus, the tool bar, the clipboard, dropped files and message boxes. The game shows no menu
// or tool bar and takes no dropped files (the drop setting stays 0); the
// operations find none and return at their first test.
#include "OvWindow.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Kernel/Kernel.h"
#include "OvLog.h"
#include "OvMemory.h"
#include "Window/Window.h"

namespace ovkit {

using namespace platform;

// Keeps the menu bar, the tool bar and the list of dropped files in the shared Window record in
// step with the platform's own objects, and puts up message boxes. Menu items are read through
// ReadMenuItem, which leaves the text in one shared buffer; CollectMenuItems copies it into a flat
// table that GetMenuItemText later searches by id. Dropped paths are heap blocks that the list
// holds until ClearDroppedFiles frees them. A message box that fails has its text written to the
// log instead.
int IsMenuShown()
{
    // In window mode an unhidden menu counts as shown wherever the mouse is; in full screen it
    // does so only while mouseNearTop is set.
    return SystemFacts.mainWindow != nullptr && Window.menuInUse != 0 && Window.menuHidden == 0 &&
                   (SystemFacts.windowMode != 0 || Window.mouseNearTop != 0)
               ? 1
               : 0;
}

int ShowMenu(int show)
{
    if (Window.menuInUse == 0) {
        return 0;
    }
    // Stored before the window test below, so the wish is kept even while there is no main window.
    Window.menuHidden = show == 0 ? 1 : 0;
    int const shown = IsMenuShown();
    if (SystemFacts.mainWindow == nullptr || shown == Window.menuShown) {
        return 0;
    }
    SetMenu(SystemFacts.mainWindow, shown != 0 ? Window.menu : nullptr);
    Window.menuAttached = shown;
    if (SystemFacts.windowMode != 0) {
        RestyleWindow();
    }
    UpdateWindow(SystemFacts.mainWindow);
    Window.menuShown = shown;
    return 0;
}

int ReadMenuItem(HMENU menu, int position, MENUITEMINFOA* info)
{
    std::memset(info, 0, sizeof *info);
    info->cbSize = sizeof *info;
    info->fMask = MIIM_FTYPE;
    if (GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE_, info) == 0) {
        return -1;
    }
    if ((info->fType & MFT_SEPARATOR) != 0) {
        return 1;
    }
    info->fMask = MIIM_ID | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
    info->dwTypeData = Window.menuText;
    // cch is the buffer's size going in and the text's length coming out, so it must be set anew
    // for each read.
    info->cch = MENU_TEXT_SIZE;
    return GetMenuItemInfoA(menu, static_cast<UINT>(position), TRUE_, info) != 0 ? 0 : -1;
}

// Walks depth first, a parent before its submenu, and appends to the table without resetting
// menuItemCount.
int CollectMenuItems(HMENU menu)
{
    int const count = GetMenuItemCount(menu);
    if (count < 0) {
        return -1;
    }
    for (int position = 0; position < count; ++position) {
        MENUITEMINFOA info;
        int const kind = ReadMenuItem(menu, position, &info);
        if (kind < 0) {
            return -1;
        }
        if (kind == 1) {
            continue;
        }
        // Once the table is full further items are not stored, but the walk goes on and can still
        // fail.
        if (Window.menuItemCount < MAX_MENU_ITEMS) {
            MENU_ITEM_ENTRY& entry = Window.menuItems[Window.menuItemCount++];
            entry.menu = menu;
            entry.position = static_cast<std::int16_t>(position);
            entry.id = static_cast<std::uint16_t>(info.wID);
            // Copied before the recursion below, whose reads overwrite menuText.
            std::memcpy(entry.text, Window.menuText, MENU_TEXT_SIZE);
            entry.text[MENU_TEXT_SIZE - 1] = 0;
        }
        if (info.hSubMenu != nullptr && CollectMenuItems(info.hSubMenu) != 0) {
            return -1;
        }
    }
    return 0;
}

int GetMenuItemText(int id, char* text)
{
    if (Window.menuInUse == 0) {
        return -1;
    }
    for (int i = 0; i < Window.menuItemCount; ++i) {
        MENU_ITEM_ENTRY const& entry = Window.menuItems[i];
        // Ids are compared by their low 16 bits, as the table stores them: 0x10005 finds entry 5.
        if (entry.id != static_cast<std::uint16_t>(id)) {
            continue;
        }
        MENUITEMINFOA info;
        // Read again from the menu itself, so a text changed since the collection is returned in
        // its present form.
        if (ReadMenuItem(entry.menu, entry.position, &info) != 0) {
            return -1;
        }
        std::memcpy(text, Window.menuText, std::strlen(Window.menuText) + 1);
        return 0;
    }
    return -1;
}

int FindToolBarButton(int id)
{
    if (Window.toolBarPresent == 0) {
        return -1;
    }
    for (int i = 0; i < Window.toolBarButtonCount; ++i) {
        // A separator is passed over even when its id matches.
        if (Window.toolBarButtons[i].id == id && Window.toolBarButtons[i].style != TOOL_BAR_SEPARATOR) {
            return i;
        }
    }
    return -1;
}

int MeasureToolBar()
{
    if (Window.toolBarPresent == 0) {
        return 0;
    }
    platform::RECT rect{};
    GetWindowRect(Window.toolBarWindow, &rect);
    return rect.bottom - rect.top;
}

int RemoveAllToolBarButtons()
{
    if (Window.toolBarPresent == 0) {
        return -1;
    }
    for (int i = 0; i < Window.toolBarButtonCount; ++i) {
        // Always index 0, because the remaining buttons move down after each deletion.
        SendMessageA(Window.toolBarWindow, TB_DELETEBUTTON, 0, 0);
    }
    Window.toolBarButtonCount = 0;
    return 0;
}

int ApplyFileDropSetting()
{
    if (SystemFacts.mainWindow != nullptr) {
        DragAcceptFiles(SystemFacts.mainWindow, Window.dropSetting != 0 ? TRUE_ : FALSE_);
    }
    return 0;
}

int ClearDroppedFiles()
{
    for (int i = 0; i < Window.droppedFileCount; ++i) {
        OV_FREE(Window.droppedFiles[i]);
        Window.droppedFiles[i] = nullptr;
    }
    Window.droppedFileCount = 0;
    return 0;
}

int AddDroppedFiles(WPARAM wParam)
{
    auto const drop = reinterpret_cast<HDROP>(wParam);
    UINT const count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count && Window.droppedFileCount < MAX_DROPPED_FILES; ++i) {
        // The length excludes the terminator: an 8-character path needs 9 bytes.
        UINT const length = DragQueryFileA(drop, i, nullptr, 0);
        auto* path = static_cast<char*>(OV_ALLOC(static_cast<int>(length) + 1));
        if (path == nullptr) {
            // Leaves only the loop: paths already added stay in the list, and the drop handle is
            // still released below.
            break;
        }
        DragQueryFileA(drop, i, path, length + 1);
        Window.droppedFiles[Window.droppedFileCount++] = path;
    }
    DragFinish(drop);
    return 0;
}

namespace {

// A box that could not be shown (the platform says why on standard error):
// the log keeps what it would have said.
void LogUnshownBox(char const* text)
{
    std::string line = "メッセージボックスを表示できませんでした: ";
    line += text != nullptr ? text : "";
    // Line breaks become spaces so that the message takes a single line of the log.
    std::replace(line.begin(), line.end(), '\n', ' ');
    WriteLog((line + "\n").c_str());
}

}  // namespace

int AskYesNoBox(char const* text, char const* caption)
{
    int const answer = MessageBoxA(nullptr, text, caption, MB_YESNO);
    // 0 means that no box appeared; the caller then gets the same 0 as for "No".
    if (answer == 0) {
        LogUnshownBox(text);
    }
    return answer == IDYES ? 1 : 0;
}

int ShowOkBox(char const* text, char const* caption)
{
    if (MessageBoxA(nullptr, text, caption, MB_OK) == 0) {
        LogUnshownBox(text);
        return -1;
    }
    return 0;
}

}  // namespace ovkit
