// Menus: the RT_MENU parser, LoadMenuW and the HMENU functions.
//
// A menu resource is a MENUITEMTEMPLATEHEADER (WORD version 0, WORD offset
// of the first item past the header) followed by items: a command is
// { WORD flags, WORD id, WCHAR text[] }, a popup { WORD flags (MF_POPUP),
// WCHAR text[] } followed by its own items. MF_END marks the last item of a
// level. Every read is checked against the resource's size, and nesting is
// limited, so a damaged resource is refused (ERROR_INVALID_DATA) rather
// than followed.
//
// An HMENU is a handle of the handle table (kind "other") that is also in
// this file's own map, so a handle of another object of that kind is never
// taken for a menu. Each submenu has a handle of its own, freed with the
// menu that holds it.

#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kernel/handles.h"
#include "platform.h"

namespace wince {

struct Menu;

struct MenuItem {
    UINT flags = 0;  // MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP, MF_SEPARATOR
    UINT id = 0;
    std::u16string text;
    std::shared_ptr<Menu> sub;
};

struct Menu {
    uintptr_t handle = 0;
    std::vector<MenuItem> items;
};

namespace {

constexpr int kMaxDepth = 16;
// The flags an item keeps; the layout bits (MF_END) are the parser's.
constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_POPUP | MF_SEPARATOR | MF_MENUBREAK |
                             MF_MENUBARBREAK;

struct Reader {
    const uint8_t *p;
    size_t size, at = 0;
    bool Word(uint16_t *w)
    {
        if (size - at < 2)
            return false;
        *w = (uint16_t)(p[at] | p[at + 1] << 8);
        at += 2;
        return true;
    }
    bool Text(std::u16string *out)
    {
        for (;;) {
            uint16_t c;
            if (!Word(&c))
                return false;
            if (!c)
                return true;
            out->push_back((char16_t)c);
        }
    }
};

bool ParseLevel(Reader &r, int depth, Menu *menu)
{
    if (depth > kMaxDepth)
        return false;
    for (;;) {
        uint16_t flags;
        if (!r.Word(&flags))
            return false;
        MenuItem item;
        if (flags & MF_POPUP) {
            if (!r.Text(&item.text))
                return false;
            item.sub = std::make_shared<Menu>();
            if (!ParseLevel(r, depth + 1, item.sub.get()))
                return false;
        } else {
            uint16_t id;
            if (!r.Word(&id) || !r.Text(&item.text))
                return false;
            item.id = id;
            // MENUITEM SEPARATOR: no id and no text.
            if (id == 0 && item.text.empty())
                flags |= MF_SEPARATOR;
        }
        item.flags = flags & kStateFlags;
        menu->items.push_back(std::move(item));
        if (flags & MF_END)
            return true;
    }
}

std::mutex &MenuLock()
{
    static auto *m = new std::mutex();
    return *m;
}

// Live menus by handle value; under MenuLock.
std::map<uintptr_t, std::shared_ptr<Menu>> &Menus()
{
    static auto *m = new std::map<uintptr_t, std::shared_ptr<Menu>>();
    return *m;
}

void RegisterLocked(const std::shared_ptr<Menu> &m)
{
    m->handle = AllocHandle(HandleKind::Other, m);
    Menus()[m->handle] = m;
    for (MenuItem &i : m->items)
        if (i.sub)
            RegisterLocked(i.sub);
}

void ReleaseLocked(const std::shared_ptr<Menu> &m)
{
    for (MenuItem &i : m->items)
        if (i.sub)
            ReleaseLocked(i.sub);
    if (Menus().erase(m->handle))
        FreeHandle(m->handle, HandleKind::Other);
}

std::shared_ptr<Menu> MenuOfLocked(HMENU h)
{
    auto it = Menus().find((uintptr_t)h);
    if (it == Menus().end()) {
        SetLastError(ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    return it->second;
}

// The item an id or position names; null when none.
MenuItem *FindItemLocked(Menu &m, UINT which, UINT flags)
{
    if (flags & MF_BYPOSITION)
        return which < m.items.size() ? &m.items[which] : nullptr;
    for (MenuItem &i : m.items) {
        if (!(i.flags & MF_POPUP) && i.id == which && !(i.flags & MF_SEPARATOR))
            return &i;
        if (i.sub)
            if (MenuItem *deeper = FindItemLocked(*i.sub, which, flags))
                return deeper;
    }
    return nullptr;
}

}  // namespace

// Parses a menu resource into a new menu with its handles; NULL (and
// ERROR_INVALID_DATA) when the bytes are no whole menu resource.
WINCE_PLATFORM_API HMENU MenuFromResource(const void *data, size_t size)
{
    if (!data) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    Reader r{(const uint8_t *)data, size};
    uint16_t version, offset;
    if (!r.Word(&version) || !r.Word(&offset) || version != 0 || offset > r.size - r.at) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    r.at += offset;
    auto m = std::make_shared<Menu>();
    if (!ParseLevel(r, 0, m.get())) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(MenuLock());
    RegisterLocked(m);
    return (HMENU)m->handle;
}

}  // namespace wince

using wince::MenuLock;

extern "C" {

HMENU LoadMenuW(HINSTANCE hInstance, LPCWSTR lpMenuName)
{
    HRSRC res = FindResourceW((HMODULE)hInstance, lpMenuName, RT_MENU);
    if (!res) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    HGLOBAL data = LoadResource((HMODULE)hInstance, res);
    const void *bytes = data ? LockResource(data) : nullptr;
    return wince::MenuFromResource(bytes, bytes ? SizeofResource((HMODULE)hInstance, res) : 0);
}

BOOL DestroyMenu(HMENU hMenu)
{
    std::lock_guard<std::mutex> lock(MenuLock());
    auto m = wince::MenuOfLocked(hMenu);
    if (!m)
        return FALSE;
    wince::ReleaseLocked(m);
    return TRUE;
}

BOOL IsMenu(HMENU hMenu)
{
    std::lock_guard<std::mutex> lock(MenuLock());
    return wince::Menus().count((uintptr_t)hMenu) ? TRUE : FALSE;
}

int GetMenuItemCount(HMENU hMenu)
{
    std::lock_guard<std::mutex> lock(MenuLock());
    auto m = wince::MenuOfLocked(hMenu);
    return m ? (int)m->items.size() : -1;
}

HMENU GetSubMenu(HMENU hMenu, int nPos)
{
    std::lock_guard<std::mutex> lock(MenuLock());
    auto m = wince::MenuOfLocked(hMenu);
    if (!m || nPos < 0 || (size_t)nPos >= m->items.size() || !m->items[nPos].sub)
        return nullptr;
    return (HMENU)m->items[nPos].sub->handle;
}

UINT GetMenuItemID(HMENU hMenu, int nPos)
{
    std::lock_guard<std::mutex> lock(MenuLock());
    auto m = wince::MenuOfLocked(hMenu);
    if (!m || nPos < 0 || (size_t)nPos >= m->items.size() || m->items[nPos].sub)
        return (UINT)-1;
    return m->items[nPos].id;
}

int GetMenuStringW(HMENU hMenu, UINT uIDItem, LPWSTR lpString, int cchMax, UINT uFlag)
{
    std::lock_guard<std::mutex> lock(MenuLock());
    auto m = wince::MenuOfLocked(hMenu);
    wince::MenuItem *item = m ? wince::FindItemLocked(*m, uIDItem, uFlag) : nullptr;
    if (!item)
        return 0;
    if (!lpString)
        return (int)item->text.size();
    if (cchMax <= 0)
        return 0;
    size_t n = std::min(item->text.size(), (size_t)cchMax - 1);
    memcpy(lpString, item->text.data(), n * sizeof(WCHAR));
    lpString[n] = 0;
    return (int)n;
}

UINT GetMenuState(HMENU hMenu, UINT uId, UINT uFlags)
{
    std::lock_guard<std::mutex> lock(MenuLock());
    auto m = wince::MenuOfLocked(hMenu);
    wince::MenuItem *item = m ? wince::FindItemLocked(*m, uId, uFlags) : nullptr;
    return item ? item->flags : (UINT)-1;
}

BOOL EnableMenuItem(HMENU hMenu, UINT uIDEnableItem, UINT uEnable)
{
    std::lock_guard<std::mutex> lock(MenuLock());
    auto m = wince::MenuOfLocked(hMenu);
    wince::MenuItem *item = m ? wince::FindItemLocked(*m, uIDEnableItem, uEnable) : nullptr;
    if (!item)
        return (BOOL)-1;
    const UINT before = item->flags & (MF_GRAYED | MF_DISABLED);
    item->flags = (item->flags & ~(UINT)(MF_GRAYED | MF_DISABLED)) | (uEnable & (MF_GRAYED | MF_DISABLED));
    return (BOOL)before;
}

DWORD CheckMenuItem(HMENU hmenu, UINT uIDCheckItem, UINT uCheck)
{
    std::lock_guard<std::mutex> lock(MenuLock());
    auto m = wince::MenuOfLocked(hmenu);
    wince::MenuItem *item = m ? wince::FindItemLocked(*m, uIDCheckItem, uCheck) : nullptr;
    if (!item)
        return (DWORD)-1;
    const DWORD before = item->flags & MF_CHECKED;
    item->flags = (item->flags & ~(UINT)MF_CHECKED) | (uCheck & MF_CHECKED);
    return before;
}

}  // extern "C"
