// SHCreateMenuBar: the soft-key bar. The bar is the shell's menu bar area
// for the owner (coredll's CreateMenuBarArea: a popup owned by the window,
// placed across the bottom of the screen, reserving its band), subclassed
// here so its two halves are the soft keys: a press of VK_TSOFT1 / VK_TSOFT2
// that reaches it (the screen's owner routes the soft keys to the foreground
// window's bar) or a tap on a half sends the item's command to the owner.
// The painter draws the two texts.

#include <windows.h>

#include <aygshell.h>

#include <map>
#include <mutex>
#include <string>

#include "platform.h"
#include "shell/shell.h"

namespace {

struct Bar {
    HWND owner = nullptr;
    HMENU menu = nullptr;  // null: an empty bar
    WNDPROC prev = nullptr;
};

std::mutex g_mu;
std::map<HWND, Bar> g_bars;

bool BarOf(HWND bar, Bar *out)
{
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = g_bars.find(bar);
    if (it == g_bars.end())
        return false;
    *out = it->second;
    return true;
}

std::u16string ItemText(HMENU menu, int pos)
{
    if (!menu || pos >= GetMenuItemCount(menu))
        return std::u16string();
    WCHAR buf[128];
    int n = GetMenuStringW(menu, (UINT)pos, buf, 128, MF_BYPOSITION);
    // "&Done": the device shows no mnemonics on the soft keys.
    std::u16string s;
    for (int i = 0; i < n; i++)
        if (buf[i] != u'&' || (i + 1 < n && buf[i + 1] == u'&' && ++i))
            s.push_back(buf[i]);
    return s;
}

// Soft key 0 or 1: the item's command to the owner, when it is one that
// is enabled.
void Press(HWND bar, int key)
{
    Bar b;
    if (!BarOf(bar, &b) || !b.menu || key >= GetMenuItemCount(b.menu))
        return;
    const UINT state = GetMenuState(b.menu, (UINT)key, MF_BYPOSITION);
    const UINT id = GetMenuItemID(b.menu, key);
    if (id == (UINT)-1 || (state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR)))
        return;
    SendMessageW(b.owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
}

HFONT KeyFont()
{
    LOGFONTW lf = {};
    lf.lfHeight = -(12 * GetSystemMetrics(SM_CYMENU) / 26);
    lf.lfWeight = FW_BOLD;
    lf.lfQuality = ANTIALIASED_QUALITY;
    const char16_t face[] = u"Tahoma";
    memcpy(lf.lfFaceName, face, sizeof face);
    return CreateFontIndirectW(&lf);
}

// The two keys' texts, each in its half; a thin divider between them.
void PaintKeys(HWND bar, HWND owner, HDC dc, const RECT &rc)
{
    (void)owner;
    Bar b;
    if (!BarOf(bar, &b) || !b.menu)
        return;
    const std::u16string left = ItemText(b.menu, 0), right = ItemText(b.menu, 1);
    HFONT font = KeyFont();
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_MENUTEXT));
    const int mid = (rc.left + rc.right) / 2;
    RECT l = {rc.left, rc.top, mid, rc.bottom}, r = {mid, rc.top, rc.right, rc.bottom};
    DrawTextW(dc, (LPCWSTR)left.c_str(), (int)left.size(), &l,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    DrawTextW(dc, (LPCWSTR)right.c_str(), (int)right.size(), &r,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    const int inset = (rc.bottom - rc.top) / 4;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_MENUTEXT));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    MoveToEx(dc, mid, rc.top + inset, nullptr);
    LineTo(dc, mid, rc.bottom - inset);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
    SelectObject(dc, old);
    DeleteObject(font);
}

LRESULT CALLBACK BarProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    Bar b;
    if (!BarOf(h, &b))
        return DefWindowProcW(h, msg, wp, lp);
    switch (msg) {
    case WM_KEYDOWN:
        if (wp == VK_TSOFT1 || wp == VK_TSOFT2) {
            Press(h, wp == VK_TSOFT1 ? 0 : 1);
            return 0;
        }
        break;
    case WM_KEYUP:
        if (wp == VK_TSOFT1 || wp == VK_TSOFT2)
            return 0;
        break;
    case WM_LBUTTONUP: {
        RECT rc;
        GetClientRect(h, &rc);
        const int x = (short)LOWORD(lp);
        if (x >= rc.left && x < rc.right)
            Press(h, x < (rc.left + rc.right) / 2 ? 0 : 1);
        return 0;
    }
    case WM_NCDESTROY: {
        {
            std::lock_guard<std::mutex> lock(g_mu);
            g_bars.erase(h);
        }
        if (b.menu)
            DestroyMenu(b.menu);
        SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)b.prev);
        return CallWindowProcW(b.prev, h, msg, wp, lp);
    }
    default: break;
    }
    return CallWindowProcW(b.prev, h, msg, wp, lp);
}

}  // namespace

extern "C" {

BOOL SHCreateMenuBar(SHMENUBARINFO *pmbi)
{
    if (!pmbi || pmbi->cbSize != sizeof(SHMENUBARINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    pmbi->hwndMB = nullptr;
    if (!IsWindow(pmbi->hwndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    HMENU menu = nullptr;
    if (!(pmbi->dwFlags & SHCMBF_EMPTYBAR)) {
        menu = LoadMenuW(pmbi->hInstRes, MAKEINTRESOURCEW(pmbi->nToolBarId));
        if (!menu)
            return FALSE;
    }
    // One bar a window: a new one replaces the old.
    if (HWND old = wince::MenuBarOf(pmbi->hwndParent))
        DestroyWindow(old);
    wince::SetMenuBarPainter(PaintKeys);
    HWND bar = wince::CreateMenuBarArea(pmbi->hwndParent);
    if (!bar) {
        if (menu)
            DestroyMenu(menu);
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_bars[bar] = Bar{pmbi->hwndParent, menu, nullptr};
    }
    WNDPROC prev = (WNDPROC)SetWindowLongPtrW(bar, GWLP_WNDPROC, (LONG_PTR)BarProc);
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_bars[bar].prev = prev;
    }
    wince::SetMenuBarKeyTexts(bar, ItemText(menu, 0), ItemText(menu, 1));
    InvalidateRect(bar, nullptr, TRUE);
    pmbi->hwndMB = bar;
    return TRUE;
}

}  // extern "C"
