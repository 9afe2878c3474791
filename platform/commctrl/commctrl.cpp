// commctrl.dll's entry points that are not a control's own: the classes
// registered when the module is loaded (and taken away when it unloads),
// InitCommonControls(Ex), and the helpers the controls share.

#include "commctrl_internal.h"

namespace commctrl {
namespace {

// CS_GLOBALCLASS lets other modules create windows of the class without naming the module that
// registered it.
void Register(LPCWSTR name, WNDPROC proc, int window_bytes, UINT style)
{
    WNDCLASSW wc = {};
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = window_bytes;
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

// Runs as the module loads, before a caller can reach its exports, so the init functions below
// have nothing left to register.
__attribute__((constructor)) void RegisterClasses()
{
    Register(WC_PROPSHEETW, SheetWndProc, kSheetWindowBytes, 0);
    Register(WC_TABCONTROLW, TabWndProc, 0, 0);
    // Without CS_DBLCLKS the list view would get no double-click messages.
    Register(WC_LISTVIEWW, ListViewWndProc, 0, CS_DBLCLKS);
}

// The procedures are this module's: the classes go with it.
__attribute__((destructor)) void UnregisterClasses()
{
    UnregisterClassW(WC_LISTVIEWW, nullptr);
    UnregisterClassW(WC_TABCONTROLW, nullptr);
    UnregisterClassW(WC_PROPSHEETW, nullptr);
}

}  // namespace

// Falls back to 96 when there is no screen DC or it reports no resolution.
int ScreenDpi()
{
    HDC dc = GetDC(nullptr);
    int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 0;
    if (dc)
        ReleaseDC(nullptr, dc);
    return dpi > 0 ? dpi : 96;
}

std::u16string WindowText(HWND hwnd)
{
    int n = GetWindowTextLengthW(hwnd);
    if (n <= 0)
        return std::u16string();
    // One unit more for the terminator GetWindowTextW writes; the resize below drops it and
    // follows the count actually copied.
    std::u16string s((size_t)n + 1, u'\0');
    n = GetWindowTextW(hwnd, (LPWSTR)&s[0], n + 1);
    s.resize(n > 0 ? (size_t)n : 0);
    return s;
}

std::u16string StringArg(HINSTANCE module, LPCWSTR s)
{
    if (!s)
        return std::u16string();
    // A pointer value that fits in 16 bits is a resource id, not an address. A failed load gives
    // an empty string.
    if (IS_INTRESOURCE(s)) {
        WCHAR buf[MAX_PATH] = {};
        int n = LoadStringW(module, (UINT)(UINT_PTR)s, buf, MAX_PATH);
        return std::u16string((const char16_t *)buf, n > 0 ? (size_t)n : 0);
    }
    return std::u16string((const char16_t *)s);
}

void FillColor(HDC hdc, const RECT &r, COLORREF c)
{
    HBRUSH b = CreateSolidBrush(c);
    if (!b)
        return;
    FillRect(hdc, &r, b);
    DeleteObject(b);
}

int CopyText(const std::u16string &from, LPWSTR to, int cch)
{
    if (!to || cch <= 0)
        return 0;
    // With cch 5, "abcdef" is cut to "abcd" and 4 is returned. The check above keeps cch - 1 from
    // wrapping around.
    size_t n = from.size() < (size_t)cch - 1 ? from.size() : (size_t)cch - 1;
    for (size_t i = 0; i < n; ++i)
        to[i] = from[i];
    to[n] = 0;
    return (int)n;
}

// The send is synchronous, so hdr may live on the caller's stack, and the parent's answer is
// returned.
LRESULT NotifyParent(HWND from, UINT code, NMHDR *hdr)
{
    HWND parent = GetParent(from);
    if (!parent)
        return 0;
    hdr->hwndFrom = from;
    hdr->idFrom = (UINT)GetDlgCtrlID(from);
    hdr->code = code;
    return SendMessageW(parent, WM_NOTIFY, (WPARAM)hdr->idFrom, (LPARAM)hdr);
}

}  // namespace commctrl

extern "C" {

void WINAPI InitCommonControls(void) {}

// Only the size is checked: the requested class flags are not read, since the classes are
// registered at load.
BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX *picce)
{
    if (!picce || picce->dwSize != sizeof(INITCOMMONCONTROLSEX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
