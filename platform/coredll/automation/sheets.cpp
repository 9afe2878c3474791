// Automation of property sheets, tab controls and list views (the classes
// of commctrl.dll; see automation.h). Reading uses the controls' own
// messages, sent to their thread; choosing is a tap at the tab's or row's
// centre, posted to the control's thread as the user's would be, then a
// wait until that thread is idle.

#include <commctrl.h>

#include <cstdio>

#include "automation/automation.h"
#include "user/window.h"

namespace wince {
namespace {

bool Fail(const std::string &why) { return FailAutomation(why); }

// The # flag adds the 0x prefix only to nonzero values, so a null handle reads as plain 0 in a
// failure text.
std::string HwndText(HWND h)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%#lx", (unsigned long)(uintptr_t)h);
    return buf;
}

// Sends a message to the window's thread and waits at most timeout_ms for the answer. True means
// only that an answer came: an answer of 0 is still true, so callers that need the control's own
// verdict check *out as well. When no answer comes, *out keeps its old value, which
// ChooseListViewItem relies on.
bool Ask(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *out, DWORD timeout_ms)
{
    DWORD_PTR r = 0;
    // A timeout of 0 is raised to 1 ms so that the window still gets a moment to answer.
    if (!SendMessageTimeoutW(hwnd, msg, wParam, lParam, SMTO_NORMAL, timeout_ms ? timeout_ms : 1, &r))
        return Fail("the window did not answer");
    *out = (LRESULT)r;
    return true;
}

bool IsClass(HWND h, const char16_t *name)
{
    WCHAR buf[64] = {};
    if (!GetClassNameW(h, buf, 64))
        return false;
    // Window class names are compared without regard to case, as the system does.
    return _wcsicmp(buf, (LPCWSTR)name) == 0;
}

// A window the user can tap, on another thread than the caller's.
bool CanTap(HWND hwnd)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return Fail("no such window " + HwndText(hwnd));
    if (w->tid == GetCurrentThreadId())
        return Fail("automation acts from another thread than the window's");
    // The visibility test and the walk through the parents read shared window state, so the lock
    // is held until the function returns.
    std::lock_guard<std::mutex> lock(UserLock());
    if (!VisibleLocked(*w))
        return Fail("the window is not visible");
    // Starts at the window itself and climbs, because a disabled parent blocks the user's tap even
    // where the control is enabled.
    for (auto p = w; p; p = WindowOf(p->parent))
        if (p->style & WS_DISABLED)
            return Fail(p == w ? "the window is disabled" : "a window it is in is disabled");
    if (w->cx <= 0 || w->cy <= 0)
        return Fail("the window has no area");
    return true;
}

// Taps the middle of the part of r, in client coordinates, that lies within the client area, then
// waits for the thread to handle it. The callers run CanTap first.
bool TapAt(HWND hwnd, const RECT &r, bool twice, DWORD timeout_ms)
{
    RECT c;
    GetClientRect(hwnd, &c);
    RECT seen;
    // A tab or row may be cut off at the edge. With r from 180 to 260 in a client area 200 wide,
    // the seen part is 180 to 200 and the tap lands at x 190, not at 220 outside the control.
    if (!IntersectRect(&seen, &r, &c))
        return Fail("the place to tap lies outside the control");
    const LPARAM at = MAKELPARAM((seen.left + seen.right) / 2, (seen.top + seen.bottom) / 2);
    if (!PostMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, at))
        return Fail("the window went away");
    PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
    // A double tap is down, up, double-click, up. The double-click message is posted outright, so
    // it does not depend on how fast the two taps follow each other.
    if (twice) {
        PostMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
        PostMessageW(hwnd, WM_LBUTTONUP, 0, at);
    }
    return WaitForWindowThread(hwnd, timeout_ms) ? true : Fail("the UI thread did not become idle in time");
}

// Takes either a tab control or a sheet that holds one, so the choosing functions accept both;
// null when neither fits.
HWND TabControlOf(HWND h)
{
    if (IsClass(h, u"SysTabControl32"))
        return h;
    HWND tab = GetDlgItem(h, IDC_PROPSHEET_TABCONTROL);
    return tab && IsClass(tab, u"SysTabControl32") ? tab : nullptr;
}

bool TabTexts(HWND tab, std::vector<std::u16string> *out, DWORD timeout_ms)
{
    LRESULT n = 0;
    if (!Ask(tab, TCM_GETITEMCOUNT, 0, 0, &n, timeout_ms))
        return false;
    // Cleared only once the count is known. If a later tab fails to answer, the list keeps the
    // texts read so far, so callers use it only on success.
    out->clear();
    for (int i = 0; i < (int)n; ++i) {
        WCHAR buf[MAX_PATH] = {};
        TCITEMW item = {};
        item.mask = TCIF_TEXT;
        item.pszText = buf;
        item.cchTextMax = MAX_PATH;
        LRESULT ok = 0;
        if (!Ask(tab, TCM_GETITEMW, (WPARAM)i, (LPARAM)&item, &ok, timeout_ms))
            return false;
        out->push_back(std::u16string((const char16_t *)buf));
    }
    return true;
}

}  // namespace

// Gathers everything in a local state and copies it out at the end, so *out is unchanged on
// failure.
bool ReadSheet(HWND sheet, SheetState *out, DWORD timeout_ms)
{
    if (!IsWindow(sheet))
        return Fail("no such window " + HwndText(sheet));
    SheetState st;
    st.sheet = sheet;
    LRESULT r = 0;
    if (!Ask(sheet, PSM_GETCURRENTPAGEHWND, 0, 0, &r, timeout_ms))
        return false;
    st.page = (HWND)r;
    if (!Ask(sheet, PSM_GETTABCONTROL, 0, 0, &r, timeout_ms))
        return false;
    st.tab = (HWND)r;
    // Without a tab control the tab fields keep their defaults and the read still succeeds.
    if (st.tab) {
        if (!Ask(st.tab, TCM_GETCURSEL, 0, 0, &r, timeout_ms))
            return false;
        st.current = (int)r;
        if (!TabTexts(st.tab, &st.tabs, timeout_ms))
            return false;
        st.tabs_at_bottom = (GetWindowLongW(st.tab, GWL_STYLE) & TCS_BOTTOM) != 0;
    }
    st.title = TextOf(sheet);
    *out = st;
    return true;
}

// Taps the tab instead of sending TCM_SETCURSEL, since that message changes the selection without
// the notifications that a sheet needs to switch its page.
bool ChooseTab(HWND sheet_or_tab, int index, DWORD timeout_ms)
{
    HWND tab = TabControlOf(sheet_or_tab);
    if (!tab)
        return Fail("no tab control in " + HwndText(sheet_or_tab));
    if (!CanTap(tab))
        return false;
    RECT r;
    LRESULT ok = 0;
    if (!Ask(tab, TCM_GETITEMRECT, (WPARAM)index, (LPARAM)&r, &ok, timeout_ms))
        return false;
    // The control itself checks the range: it answers 0 for an index it does not have.
    if (!ok)
        return Fail("the tab control has no tab " + std::to_string(index));
    return TapAt(tab, r, false, timeout_ms);
}

bool ChooseTabText(HWND sheet_or_tab, const std::u16string &text, DWORD timeout_ms)
{
    HWND tab = TabControlOf(sheet_or_tab);
    if (!tab)
        return Fail("no tab control in " + HwndText(sheet_or_tab));
    std::vector<std::u16string> texts;
    if (!TabTexts(tab, &texts, timeout_ms))
        return false;
    // The match is exact, case included, and the first of several equal texts wins.
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text)
            return ChooseTab(tab, (int)i, timeout_ms);
    return Fail("no tab has that text");
}

bool ReadListView(HWND list, ListViewState *out, DWORD timeout_ms)
{
    if (!IsWindow(list))
        return Fail("no such window " + HwndText(list));
    ListViewState st;
    // The column count is not asked for; columns are read from 0 up until the control refuses one.
    for (int c = 0;; ++c) {
        WCHAR buf[MAX_PATH] = {};
        LVCOLUMNW col = {};
        col.mask = LVCF_TEXT;
        col.pszText = buf;
        col.cchTextMax = MAX_PATH;
        LRESULT ok = 0;
        if (!Ask(list, LVM_GETCOLUMNW, (WPARAM)c, (LPARAM)&col, &ok, timeout_ms))
            return false;
        if (!ok)
            break;
        st.columns.push_back(std::u16string((const char16_t *)buf));
    }
    LRESULT n = 0;
    if (!Ask(list, LVM_GETITEMCOUNT, 0, 0, &n, timeout_ms))
        return false;
    // A list without columns still has item texts, so each row is then read as a single cell.
    const size_t subs = st.columns.empty() ? 1 : st.columns.size();
    for (int i = 0; i < (int)n; ++i) {
        std::vector<std::u16string> row;
        // Every cell is a message of its own with the full timeout: 10 rows of 3 columns take 30,
        // so a slow read can last well beyond timeout_ms in total.
        for (size_t k = 0; k < subs; ++k) {
            WCHAR buf[MAX_PATH] = {};
            LVITEMW item = {};
            item.iSubItem = (int)k;
            item.pszText = buf;
            item.cchTextMax = MAX_PATH;
            LRESULT len = 0;
            if (!Ask(list, LVM_GETITEMTEXTW, (WPARAM)i, (LPARAM)&item, &len, timeout_ms))
                return false;
            row.push_back(std::u16string((const char16_t *)buf));
        }
        st.rows.push_back(row);
    }
    LRESULT r = 0;
    // Starting from -1 searches from the first row. Only the first selected row is reported, or -1
    // if there is none.
    if (!Ask(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_SELECTED, &r, timeout_ms))
        return false;
    st.selected = (int)r;
    if (!Ask(list, LVM_GETNEXTITEM, (WPARAM)-1, LVNI_FOCUSED, &r, timeout_ms))
        return false;
    st.focused = (int)r;
    *out = st;
    return true;
}

bool ChooseListViewItem(HWND list, int index, bool double_tap, DWORD timeout_ms)
{
    if (!CanTap(list))
        return false;
    LRESULT ok = 0;
    // Must come before the rectangle is read, because scrolling moves the row. FALSE asks for the
    // whole row to be shown, not just a part.
    if (!Ask(list, LVM_ENSUREVISIBLE, (WPARAM)index, FALSE, &ok, timeout_ms))
        return false;
    if (!ok)
        return Fail("the list view has no row " + std::to_string(index));
    // The left field carries the request for the row's full bounds in, and the answer overwrites
    // it with the real edge.
    RECT r = {LVIR_BOUNDS, 0, 0, 0};
    // If no answer comes, ok is still nonzero from the scroll step, so plain false is returned and
    // Ask's failure text stands. A zero ok means that the control did answer, but without a
    // rectangle.
    if (!Ask(list, LVM_GETITEMRECT, (WPARAM)index, (LPARAM)&r, &ok, timeout_ms) || !ok)
        return ok ? false : Fail("the row has no rectangle");
    return TapAt(list, r, double_tap, timeout_ms);
}

bool ChooseListViewItemText(HWND list, const std::u16string &text, DWORD timeout_ms)
{
    ListViewState st;
    if (!ReadListView(list, &st, timeout_ms))
        return false;
    // Only the first column is compared, exactly, and the first matching row wins.
    for (size_t i = 0; i < st.rows.size(); ++i)
        if (!st.rows[i].empty() && st.rows[i][0] == text)
            return ChooseListViewItem(list, (int)i, false, timeout_ms);
    return Fail("no row has that text");
}

}  // namespace wince
