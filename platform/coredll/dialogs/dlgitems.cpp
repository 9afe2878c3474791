// Dialog items: a dialog's controls by id, their text, numbers and check
// states. Each is the control's own message underneath (WM_SETTEXT,
// BM_SETCHECK, ...), so a subclassed control sees them.

#include <windows.h>

#include <climits>

#include "user/window.h"

extern "C" {

// Searches direct children only, and the first in list order wins when ids repeat. It takes
// UserLock, a plain std::mutex, so a caller must not already hold it.
HWND GetDlgItem(HWND hDlg, int nIDDlgItem)
{
    auto d = wince::CheckWindow(hDlg);
    if (!d)
        return nullptr;
    std::lock_guard<std::mutex> lock(wince::UserLock());
    for (HWND c : d->children) {
        auto w = wince::WindowOf(c);
        if (w && (int)w->id == nIDDlgItem)
            return c;
    }
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd)
{
    auto w = wince::CheckWindow(hWnd);
    if (!w)
        return 0;
    std::lock_guard<std::mutex> lock(wince::UserLock());
    // A window without a parent answers 0 whatever its id field holds.
    return w->parent ? (int)w->id : 0;
}

BOOL SetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPCWSTR lpString)
{
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    return h ? SetWindowTextW(h, lpString) : FALSE;
}

UINT GetDlgItemTextW(HWND hDlg, int nIDDlgItem, LPWSTR lpString, int nMaxCount)
{
    // Emptied before the lookup, so the caller reads an empty string when the control does not
    // exist.
    if (lpString && nMaxCount > 0)
        lpString[0] = 0;
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    return h ? (UINT)GetWindowTextW(h, lpString, nMaxCount) : 0;
}

BOOL SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned)
{
    // The longest text, -2147483648, takes 11 characters and the terminator.
    WCHAR buf[16];
    wsprintfW(buf, bSigned ? u"%d" : u"%u", bSigned ? (int)uValue : uValue);
    return SetDlgItemTextW(hDlg, nIDDlgItem, buf);
}

// Accepts leading spaces, one sign, digits and trailing spaces, and nothing else. Failure returns
// 0, the same as a control that reads "0", so only lpTranslated tells them apart; it is set to
// TRUE at the very end.
UINT GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL *lpTranslated, BOOL bSigned)
{
    if (lpTranslated)
        *lpTranslated = FALSE;
    WCHAR buf[64];
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    if (!h)
        return 0;
    // A longer text cannot be a number (and is cut here, so it fails below).
    int n = GetWindowTextW(h, buf, (int)ARRAYSIZE(buf));
    int i = 0;
    while (i < n && buf[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && buf[i] == u'-') {
        if (!bSigned)
            return 0;
        negative = true;
        ++i;
    } else if (i < n && buf[i] == u'+') {
        ++i;
    }
    if (i >= n || buf[i] < u'0' || buf[i] > u'9')
        return 0;
    unsigned long long v = 0;
    for (; i < n && buf[i] >= u'0' && buf[i] <= u'9'; ++i) {
        v = v * 10 + (unsigned)(buf[i] - u'0');
        // Checking after each digit keeps v within 32 bits before the next multiplication, so the
        // 64-bit sum cannot wrap however many digits follow.
        if (v > 0xFFFFFFFFull)
            return 0;
    }
    while (i < n && buf[i] == u' ')
        ++i;
    // Anything left over fails the whole text: "12 " gives 12, "12a" gives 0.
    if (i != n)
        return 0;
    UINT result;
    if (bSigned) {
        // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
        if (negative ? v > (unsigned long long)INT_MAX + 1 : v > (unsigned long long)INT_MAX)
            return 0;
        // Negated in 64 bits, where 2147483648 fits, then cut to 32: "-5" returns 0xFFFFFFFB,
        // which the caller casts back to int.
        result = negative ? (UINT)(-(long long)v) : (UINT)v;
    } else {
        result = (UINT)v;
    }
    if (lpTranslated)
        *lpTranslated = TRUE;
    return result;
}

LRESULT SendDlgItemMessageW(HWND hDlg, int nIDDlgItem, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    // A missing control also gives 0, which the caller cannot tell from a control's own answer of
    // 0.
    return h ? SendMessageW(h, Msg, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck)
{
    HWND h = GetDlgItem(hDlg, nIDButton);
    if (!h)
        return FALSE;
    SendMessageW(h, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton)
{
    HWND h = GetDlgItem(hDlg, nIDButton);
    return h ? (UINT)SendMessageW(h, BM_GETCHECK, 0, 0) : 0;
}

BOOL CheckRadioButton(HWND hDlg, int nIDFirstButton, int nIDLastButton, int nIDCheckButton)
{
    auto d = wince::CheckWindow(hDlg);
    if (!d)
        return FALSE;
    // Collected under the lock but messaged after its release: BM_SETCHECK runs window procedures,
    // and one that called GetDlgItem would block on the mutex this thread still held.
    std::vector<std::pair<HWND, int>> buttons;
    {
        std::lock_guard<std::mutex> lock(wince::UserLock());
        for (HWND c : d->children) {
            auto w = wince::WindowOf(c);
            int id = w ? (int)w->id : 0;
            if (w && id >= nIDFirstButton && id <= nIDLastButton)
                buttons.emplace_back(c, id);
        }
    }
    // With ids 10 to 12 and 11 to check, 10 and 12 are cleared and 11 is set. An nIDCheckButton
    // outside the range clears them all.
    for (const auto &b : buttons)
        SendMessageW(b.first, BM_SETCHECK, b.second == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED, 0);
    return TRUE;
}

}  // extern "C"
