// Menus: items, sub-menus and texts kept for the program.
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Kernel/Kernel.h"
#include "Window/WindowInternal.h"

namespace platform {

// Keeps menus as plain lists of items that the program can build, attach to a window and query;
// nothing here draws them. Each new menu is entered in one set guarded by the system mutex, and
// handles are looked up there before their items are touched, so an unknown one is refused.
// Destroying a menu takes its sub-menus with it and detaches it from its windows.
struct HMENU__ {
    struct Item {
        UINT flags;
        UINT id;
        HMENU subMenu;
        std::string text;
    };
    std::vector<Item> items;
};

namespace {

std::set<HMENU>& Menus()
{
    static auto* menus = new std::set<HMENU>;  // outlives every static destructor
    return *menus;
}

HMENU ResolveMenu(HMENU menu)
{
    auto& system = System();
    std::lock_guard lock(system.mutex);
    // The pointer is only compared, not read through, so a handle to a destroyed menu can be
    // tested.
    return Menus().count(menu) != 0 ? menu : nullptr;
}

HMENU NewMenu()
{
    auto* menu = new HMENU__;
    auto& system = System();
    std::lock_guard lock(system.mutex);
    Menus().insert(menu);
    return menu;
}

}  // namespace

HMENU CreateMenu() { return NewMenu(); }
HMENU CreatePopupMenu() { return NewMenu(); }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idOrSubMenu, char const* text)
{
    HMENU m = ResolveMenu(menu);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A separator or a null text gets an empty string, since std::string cannot be built from
    // null.
    HMENU__::Item item{flags, 0, nullptr, (flags & MF_SEPARATOR) == 0 && text != nullptr ? text : ""};
    if ((flags & MF_POPUP) != 0) {
        // With MF_POPUP the argument is a menu handle, otherwise a command id. A bad handle
        // returns before push_back, so the menu stays unchanged.
        item.subMenu = ResolveMenu(reinterpret_cast<HMENU>(idOrSubMenu));
        if (item.subMenu == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    } else {
        item.id = static_cast<UINT>(idOrSubMenu);
    }
    m->items.push_back(std::move(item));
    return 1;
}

BOOL DestroyMenu(HMENU menu)
{
    HMENU m = ResolveMenu(menu);
    if (m == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Sub-menus go first, while the list still exists. One listed twice is refused by ResolveMenu
    // the second time.
    for (auto const& item : m->items) {
        if (item.subMenu != nullptr) {
            DestroyMenu(item.subMenu);
        }
    }
    {
        auto& system = System();
        std::lock_guard lock(system.mutex);
        // The set and the windows forget the menu before it is deleted, so GetMenu cannot hand out
        // a freed one.
        Menus().erase(m);
        for (HWND w : system.windows) {
            if (w->menu == m) {
                w->menu = nullptr;
            }
        }
    }
    delete m;
    return 1;
}

BOOL SetMenu(HWND hwnd, HMENU menu)
{
    HWND w = Resolve(hwnd);
    if (w == nullptr || (menu != nullptr && ResolveMenu(menu) == nullptr)) {
        SetLastError(w == nullptr ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Null detaches the menu. The one set before is not destroyed and stays the program's to free.
    w->menu = menu;
    return 1;
}

HMENU GetMenu(HWND hwnd)
{
    HWND w = Resolve(hwnd);
    return w != nullptr ? w->menu : nullptr;
}

int GetMenuItemCount(HMENU menu)
{
    HMENU m = ResolveMenu(menu);
    // A bad handle gives -1, which keeps it apart from an empty menu's 0.
    return m != nullptr ? static_cast<int>(m->items.size()) : -1;
}

BOOL GetMenuItemInfoA(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOA* info)
{
    HMENU m = ResolveMenu(menu);
    if (m == nullptr || info == nullptr || byPosition == 0 || item >= m->items.size()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto const& entry = m->items[item];
    bool const separator = (entry.flags & MF_SEPARATOR) != 0;
    if ((info->fMask & (MIIM_FTYPE | MIIM_TYPE)) != 0) {
        info->fType = separator ? MFT_SEPARATOR : MFT_STRING;
    }
    if ((info->fMask & MIIM_STATE) != 0) {
        info->fState = 0;
    }
    if ((info->fMask & MIIM_ID) != 0) {
        info->wID = entry.id;
    }
    if ((info->fMask & MIIM_SUBMENU) != 0) {
        info->hSubMenu = entry.subMenu;
    }
    if ((info->fMask & (MIIM_STRING | MIIM_TYPE)) != 0 && !separator) {
        // `cch` comes in as the buffer size with the null and goes out as the full text length: a
        // 10-byte text with `cch` 5 copies 4 bytes and the null, then sets `cch` to 10.
        if (info->dwTypeData != nullptr && info->cch > 0) {
            std::size_t const n = std::min<std::size_t>(entry.text.size(), info->cch - 1);
            std::memcpy(info->dwTypeData, entry.text.data(), n);
            info->dwTypeData[n] = '\0';
        }
        info->cch = static_cast<UINT>(entry.text.size());
    }
    return 1;
}

}  // namespace platform
