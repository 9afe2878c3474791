// PropertySheetW: a modal property sheet on the caller's thread.
//
// The sheet window is a dialog of its own class ("PropSheet", procedure
// SheetWndProc, which hands what it does not handle to DefDlgProcW), so a
// user may subclass it and sees every message it gets. It is made in this
// order:
//   1. PSCB_GETVERSION (the answer is not needed);
//   2. PSCB_GETTITLE with a MAX_PATH buffer holding the caption (at most
//      MAX_PATH - 1 units are taken back); a title left empty is the start
//      page's tab text;
//   3. the sheet window, hidden, with its title line (the first "static"
//      child) and its tab control (child 12320, one tab per page: the
//      template's caption, or the page's title with PSP_USETITLE);
//   4. PSCB_INITIALIZED;
//   5. the sheet fitted to the work area, the start page made, laid out and
//      given PSN_SETACTIVE;
//   6. the sheet shown and activated; its WM_ACTIVATE reaches the page.
// Pages are made on their first visit (PSPCB_CREATE first, with the sheet
// window), as children of the sheet. Every layout reads TCS_BOTTOM from the
// tab control's style: the tabs go below the page area then, else above it
// under the title line.
//
// OK (IDOK, PSM_PRESSBUTTON PSBTN_OK): PSN_KILLACTIVE to the current page
// (TRUE keeps the sheet open), then PSN_APPLY to every page that exists, in
// page order (PSNRET_INVALID makes that page current and keeps the sheet
// open, PSNRET_INVALID_NOCHANGEPAGE keeps it open on the current page);
// the result is then 1. Cancel (IDCANCEL, PSBTN_CANCEL): PSN_QUERYCANCEL to
// the current page (TRUE keeps it open), then PSN_RESET to every page that
// exists; the result is 0. A press that comes while another is handled or
// while the sheet closes is ignored. A page that ends itself with
// EndDialog ends the sheet at once with 0, without PSN_APPLY or PSN_RESET.
//
// Commands the sheet does not own (anything but IDOK, IDCANCEL and its own
// children's notifications, such as the menu bar's) go to the current page;
// so does the sheet's own WM_ACTIVATE. A page that becomes current gets
// WM_ACTIVATE WA_ACTIVE after PSN_SETACTIVE (lParam: the page it replaces),
// the page it replaces WA_INACTIVE (lParam: the new page).
//
// Every sheet is made at the size of the work area. With PSH_MAXIMIZE it
// is maximized and follows the work area: it fits itself again on the
// SETTINGCHANGE_RESET broadcast (a rotation) and on WM_SETTINGCHANGE for
// the soft keyboard or the work area, with SWP_NOZORDER | SWP_NOACTIVATE
// (never SWP_NOOWNERZORDER, which the shell's own moves carry).

#include <cstring>
#include <memory>
#include <vector>

#include "commctrl_internal.h"
#include "dialogs/dlgbuilder.h"
#include "pages.h"

#ifndef SPI_SETSIPINFO
#define SPI_SETSIPINFO 224
#endif

namespace commctrl {
namespace {

// Lengths at 96 dpi.
constexpr int kTitleHeight = 22;
constexpr int kTitleInset = 6;
constexpr int kTabHeight = 24;

constexpr int kTitleId = 0xFFFF;

struct SheetPage {
    PageRecord *rec = nullptr;
    PageTemplate tmpl;
    std::u16string tab_text;
    HWND hwnd = nullptr;
    bool refused = false;  // PSPCB_CREATE said no, or it could not be made
};

struct Sheet {
    DWORD flags = 0;
    HWND parent = nullptr;
    HINSTANCE instance = nullptr;
    PFNPROPSHEETCALLBACK callback = nullptr;
    std::u16string title;
    std::vector<std::unique_ptr<PageRecord>> owned;  // copies of ppsp, and handles taken over
    std::vector<SheetPage> pages;
    int start = 0;

    HWND hwnd = nullptr;
    HWND title_line = nullptr;
    HWND tab = nullptr;
    int current = -1;
    bool shown = false;
    bool pressing = false;
    bool done = false;
    int result = 0;
};

Sheet *SheetOf(HWND hwnd) { return reinterpret_cast<Sheet *>(GetWindowLongPtrW(hwnd, kSheetSlot)); }

int CallSheetCallback(Sheet *s, HWND hwnd, UINT msg, LPARAM lParam)
{
    if (!(s->flags & PSH_USECALLBACK) || !s->callback)
        return 0;
    return s->callback(hwnd, msg, lParam);
}

HWND CurrentPage(const Sheet *s)
{
    return s->current >= 0 && s->current < (int)s->pages.size() ? s->pages[s->current].hwnd : nullptr;
}

// A current page that called EndDialog (which hides a page) ends the sheet
// at once with 0; nothing more is sent to the pages.
bool PageEndedSheet(Sheet *s)
{
    HWND page = CurrentPage(s);
    if (s->done || !s->shown || !page || !IsWindow(s->hwnd) || !IsWindowVisible(s->hwnd))
        return s->done;
    if (IsWindow(page) && IsWindowVisible(page))
        return false;
    s->result = 0;
    s->done = true;
    return true;
}

LRESULT Notify(Sheet *s, HWND page, UINT code, LPARAM lParam, bool watch = true)
{
    if (!page || !IsWindow(page) || s->done)
        return 0;
    PSHNOTIFY n = {};
    n.hdr.hwndFrom = s->hwnd;
    n.hdr.idFrom = 0;
    n.hdr.code = code;
    n.lParam = lParam;
    LRESULT r = SendMessageW(page, WM_NOTIFY, 0, (LPARAM)&n);
    if (watch)
        PageEndedSheet(s);
    return r;
}

// The page's area in the sheet's client coordinates, with the tab control
// placed for it.
RECT LayoutFrame(Sheet *s)
{
    RECT c;
    GetClientRect(s->hwnd, &c);
    const int dpi = ScreenDpi();
    const int title_h = Scale(kTitleHeight, dpi);
    const int tab_h = Scale(kTabHeight, dpi);
    RECT page = {0, 0, c.right, c.bottom};
    if (s->title_line && IsWindow(s->title_line)) {
        // The title's text starts where the pages' controls do, not at the
        // screen's edge.
        const int inset = Scale(kTitleInset, dpi);
        SetWindowPos(s->title_line, nullptr, inset, 0, c.right - inset, title_h, SWP_NOZORDER | SWP_NOACTIVATE);
        page.top = title_h;
    }
    if (s->tab && IsWindow(s->tab)) {
        const bool bottom = (GetWindowLongW(s->tab, GWL_STYLE) & TCS_BOTTOM) != 0;
        int y;
        if (bottom) {
            y = c.bottom - tab_h;
            page.bottom = y;
        } else {
            y = page.top;
            page.top += tab_h;
        }
        SetWindowPos(s->tab, nullptr, 0, y, c.right, tab_h, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (page.bottom < page.top)
        page.bottom = page.top;
    return page;
}

void Layout(Sheet *s)
{
    if (!s->hwnd || !IsWindow(s->hwnd))
        return;
    RECT page = LayoutFrame(s);
    for (SheetPage &p : s->pages)
        if (p.hwnd && IsWindow(p.hwnd))
            SetWindowPos(p.hwnd, nullptr, page.left, page.top, page.right - page.left, page.bottom - page.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
}

void FitToWorkArea(Sheet *s)
{
    RECT work;
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0))
        return;
    SetWindowPos(s->hwnd, nullptr, work.left, work.top, work.right - work.left, work.bottom - work.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // A move that changed nothing sends no WM_SIZE: the tabs' side may
    // have changed all the same.
    Layout(s);
}

// Makes a page on its first visit. False when it cannot be shown.
bool EnsurePage(Sheet *s, int index)
{
    SheetPage &p = s->pages[index];
    if (p.hwnd && IsWindow(p.hwnd))
        return true;
    if (p.refused)
        return false;
    if (!p.rec->Callback(s->hwnd, PSPCB_CREATE)) {
        p.refused = true;
        return false;
    }
    PROPSHEETPAGEW *psp = p.rec->psp();
    HWND page = CreateDialogIndirectParamW(psp->hInstance, p.tmpl.get(), s->hwnd, psp->pfnDlgProc, (LPARAM)psp);
    if (!page || !IsWindow(page)) {
        p.refused = true;
        return false;
    }
    p.hwnd = page;
    Layout(s);
    return true;
}

void FocusPage(HWND page)
{
    HWND first = GetNextDlgTabItem(page, nullptr, FALSE);
    SetFocus(first ? first : page);
}

// Makes page `index` current: made if need be, PSN_SETACTIVE, shown, the
// old one hidden, the WM_ACTIVATE pair. False (nothing changed) when the
// page cannot be made.
bool ShowPage(Sheet *s, int index)
{
    if (index < 0 || index >= (int)s->pages.size())
        return false;
    if (index == s->current)
        return true;
    if (!EnsurePage(s, index))
        return false;
    HWND old = CurrentPage(s);
    HWND page = s->pages[index].hwnd;
    s->current = index;
    if (s->tab)
        SendMessageW(s->tab, TCM_SETCURSEL, (WPARAM)index, 0);
    Layout(s);
    // Not shown yet: the page is hidden while it is told.
    Notify(s, page, PSN_SETACTIVE, 0, false);
    if (!IsWindow(page))
        return false;
    ShowWindow(page, SW_SHOW);
    if (old && IsWindow(old)) {
        ShowWindow(old, SW_HIDE);
        SendMessageW(old, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), (LPARAM)page);
    }
    if (s->shown) {
        SendMessageW(page, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), (LPARAM)old);
        FocusPage(page);
    }
    return true;
}

// Leaves the current page for another: PSN_KILLACTIVE may keep it.
bool ChangePage(Sheet *s, int index)
{
    if (index == s->current)
        return true;
    if (index < 0 || index >= (int)s->pages.size() || s->pages[index].refused)
        return false;
    if (Notify(s, CurrentPage(s), PSN_KILLACTIVE, 0) || s->done)
        return false;
    return ShowPage(s, index);
}

void Finish(Sheet *s, int result)
{
    s->result = result;
    s->done = true;
    // Wakes the loop when the press came from a sent message.
    PostMessageW(s->hwnd, WM_NULL, 0, 0);
}

void PressOk(Sheet *s, bool close)
{
    if (Notify(s, CurrentPage(s), PSN_KILLACTIVE, 0) || s->done)
        return;
    for (int i = 0; i < (int)s->pages.size(); ++i) {
        HWND page = s->pages[i].hwnd;
        if (!page || !IsWindow(page))
            continue;
        LRESULT r = Notify(s, page, PSN_APPLY, close ? TRUE : FALSE);
        if (s->done)
            return;
        if (r == PSNRET_INVALID) {
            ShowPage(s, i);
            return;
        }
        if (r == PSNRET_INVALID_NOCHANGEPAGE)
            return;
    }
    if (close)
        Finish(s, 1);
}

void PressCancel(Sheet *s)
{
    if (Notify(s, CurrentPage(s), PSN_QUERYCANCEL, 0) || s->done)
        return;
    for (SheetPage &p : s->pages)
        if (p.hwnd && IsWindow(p.hwnd) && !s->done)
            Notify(s, p.hwnd, PSN_RESET, 0);
    if (!s->done)
        Finish(s, 0);
}

void PressButton(Sheet *s, int button)
{
    if (s->done || s->pressing)
        return;
    s->pressing = true;
    switch (button) {
    case PSBTN_OK:
    case PSBTN_FINISH:
        PressOk(s, true);
        break;
    case PSBTN_APPLYNOW:
        PressOk(s, false);
        break;
    case PSBTN_CANCEL:
        PressCancel(s);
        break;
    default:
        break;
    }
    s->pressing = false;
}

bool IsOwnChild(const Sheet *s, HWND h) { return h && (h == s->tab || h == s->title_line); }

void SetTitle(Sheet *s, const std::u16string &text)
{
    s->title = text;
    SetWindowTextW(s->hwnd, (LPCWSTR)text.c_str());
    if (s->title_line)
        SetWindowTextW(s->title_line, (LPCWSTR)text.c_str());
}

std::u16string Titled(DWORD flags, const std::u16string &caption, const std::u16string &title)
{
    if ((flags & PSH_PROPTITLE) && !caption.empty())
        return u"Properties for " + title;
    return title;
}

int IndexOfHandle(const Sheet *s, HPROPSHEETPAGE h)
{
    PageRecord *rec = PageOfHandle(h);
    for (int i = 0; i < (int)s->pages.size(); ++i)
        if (rec ? s->pages[i].rec == rec : false)
            return i;
    return -1;
}

LRESULT OnNotify(Sheet *s, HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    NMHDR *n = (NMHDR *)lParam;
    if (!n || n->hwndFrom != s->tab)
        return DefDlgProcW(hwnd, WM_NOTIFY, wParam, lParam);
    if (n->code == TCN_SELCHANGING)
        return Notify(s, CurrentPage(s), PSN_KILLACTIVE, 0) ? TRUE : FALSE;
    if (n->code == TCN_SELCHANGE) {
        int want = (int)SendMessageW(s->tab, TCM_GETCURSEL, 0, 0);
        if (!ShowPage(s, want) && s->tab)
            SendMessageW(s->tab, TCM_SETCURSEL, (WPARAM)s->current, 0);
        return 0;
    }
    return 0;
}

}  // namespace

LRESULT CALLBACK SheetWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_NCCREATE || msg == WM_CREATE) {
        const CREATESTRUCTW *cs = (const CREATESTRUCTW *)lParam;
        if (cs && cs->lpCreateParams && !SheetOf(hwnd))
            SetWindowLongPtrW(hwnd, kSheetSlot, (LONG_PTR)cs->lpCreateParams);
        return DefDlgProcW(hwnd, msg, wParam, lParam);
    }
    Sheet *s = SheetOf(hwnd);
    if (!s)
        return DefDlgProcW(hwnd, msg, wParam, lParam);
    switch (msg) {
    case WM_INITDIALOG:
        s->hwnd = hwnd;
        s->title_line = GetDlgItem(hwnd, kTitleId);
        s->tab = GetDlgItem(hwnd, IDC_PROPSHEET_TABCONTROL);
        return FALSE;
    case WM_COMMAND: {
        const int id = LOWORD(wParam);
        HWND from = (HWND)lParam;
        if (IsOwnChild(s, from))
            return 0;
        if (id == IDOK) {
            PressButton(s, PSBTN_OK);
            return 0;
        }
        if (id == IDCANCEL) {
            PressButton(s, PSBTN_CANCEL);
            return 0;
        }
        HWND page = CurrentPage(s);
        return page ? SendMessageW(page, WM_COMMAND, wParam, lParam) : 0;
    }
    case WM_NOTIFY:
        return OnNotify(s, hwnd, wParam, lParam);
    case WM_ACTIVATE: {
        LRESULT r = DefDlgProcW(hwnd, msg, wParam, lParam);
        if (HWND page = CurrentPage(s))
            SendMessageW(page, WM_ACTIVATE, wParam, lParam);
        return r;
    }
    case WM_SIZE:
        Layout(s);
        return DefDlgProcW(hwnd, msg, wParam, lParam);
    case WM_SETTINGCHANGE:
        if ((s->flags & PSH_MAXIMIZE) &&
            (wParam == SETTINGCHANGE_RESET || wParam == SPI_SETSIPINFO || wParam == SPI_SETWORKAREA))
            FitToWorkArea(s);
        else
            Layout(s);
        for (SheetPage &p : s->pages)
            if (p.hwnd && IsWindow(p.hwnd))
                SendMessageW(p.hwnd, msg, wParam, lParam);
        return 0;
    case PSM_PRESSBUTTON:
        PressButton(s, (int)wParam);
        return 0;
    case PSM_GETCURRENTPAGEHWND:
        return (LRESULT)CurrentPage(s);
    case PSM_GETTABCONTROL:
        return (LRESULT)s->tab;
    case PSM_SETCURSEL: {
        int index = lParam ? IndexOfHandle(s, (HPROPSHEETPAGE)lParam) : (int)wParam;
        return ChangePage(s, index) ? TRUE : FALSE;
    }
    case PSM_ISDIALOGMESSAGE:
        return IsDialogMessageW(hwnd, (LPMSG)lParam);
    case PSM_CHANGED:
    case PSM_UNCHANGED:
    case PSM_CANCELTOCLOSE:
        return 0;
    case WM_USER + 111:  // the sheet's title: wParam PSH_PROPTITLE, lParam a string or its id
    case PSM_SETTITLEW: {
        std::u16string text = StringArg(s->instance, (LPCWSTR)lParam);
        SetTitle(s, (wParam & PSH_PROPTITLE) && !text.empty() ? u"Properties for " + text : text);
        return 0;
    }
    case WM_CLOSE:
        PressButton(s, PSBTN_CANCEL);
        return 0;
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, kSheetSlot, 0);
        return DefDlgProcW(hwnd, msg, wParam, lParam);
    default:
        return DefDlgProcW(hwnd, msg, wParam, lParam);
    }
}

namespace {

// The pages of a header, copied (or taken over from their handles).
bool CollectPages(const PROPSHEETHEADERW &h, Sheet *s, std::vector<HPROPSHEETPAGE> *handles)
{
    if (h.nPages == 0 || h.nPages > MAXPROPPAGES || !h.ppsp)
        return false;
    if (h.dwFlags & PSH_PROPSHEETPAGE) {
        size_t stride = PageStride(h.ppsp->dwSize);
        if (!stride)
            return false;
        const uint8_t *at = reinterpret_cast<const uint8_t *>(h.ppsp);
        for (UINT i = 0; i < h.nPages; ++i) {
            std::unique_ptr<PageRecord> rec = PageRecord::Copy(reinterpret_cast<LPCPROPSHEETPAGEW>(at + i * stride));
            if (!rec)
                return false;
            SheetPage p;
            p.rec = rec.get();
            s->owned.push_back(std::move(rec));
            s->pages.push_back(std::move(p));
        }
    } else {
        for (UINT i = 0; i < h.nPages; ++i) {
            PageRecord *rec = PageOfHandle(h.phpage[i]);
            if (!rec)
                return false;
            SheetPage p;
            p.rec = rec;
            s->pages.push_back(std::move(p));
            handles->push_back(h.phpage[i]);
        }
    }
    for (SheetPage &p : s->pages) {
        if (!LoadPageTemplate(*p.rec->psp(), &p.tmpl))
            return false;
        const PROPSHEETPAGEW *psp = p.rec->psp();
        p.tab_text = (psp->dwFlags & PSP_USETITLE) ? StringArg(psp->hInstance, psp->pszTitle) : p.tmpl.caption;
    }
    return true;
}

int StartIndex(const PROPSHEETHEADERW &h, const Sheet &s)
{
    if (h.dwFlags & PSH_USEPSTARTPAGE) {
        std::u16string want = StringArg(h.hInstance, h.pStartPage);
        for (int i = 0; i < (int)s.pages.size(); ++i)
            if (s.pages[i].tab_text == want)
                return i;
        return 0;
    }
    return h.nStartPage < s.pages.size() ? (int)h.nStartPage : 0;
}

// The sheet's frame: a dialog of the sheet class with its title line and
// tab control, sized later.
HWND MakeSheetWindow(Sheet *s)
{
    DWORD style = WS_POPUP | WS_CLIPCHILDREN | DS_USEPIXELS;
    if (s->flags & PSH_MAXIMIZE)
        style |= WS_MAXIMIZE;
    wince::DlgTemplateBuilder b(style, 0, 0, 0, 0, 0, s->title, u"Tahoma", 8);
    b.Class((const char16_t *)WC_PROPSHEETW);
    b.Item(0x0082, kTitleId, WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP | SS_NOPREFIX, 0, 0, 0, 0, s->title);
    b.Item((const char16_t *)WC_TABCONTROLW, IDC_PROPSHEET_TABCONTROL, WS_CHILD | WS_VISIBLE | TCS_TABS, 0, 0, 0,
           0, u"");
    return CreateDialogIndirectParamW(s->instance, b.Template(), s->parent, nullptr, (LPARAM)s);
}

// Destroys the pages' windows, tells every page it is released (with the
// sheet window), then destroys the sheet.
void TearDown(Sheet *s, const std::vector<HPROPSHEETPAGE> &handles)
{
    for (SheetPage &p : s->pages)
        if (p.hwnd && IsWindow(p.hwnd))
            DestroyWindow(p.hwnd);
    HWND hwnd = s->hwnd && IsWindow(s->hwnd) ? s->hwnd : nullptr;
    for (SheetPage &p : s->pages)
        p.rec->Callback(hwnd, PSPCB_RELEASE);
    if (hwnd)
        DestroyWindow(hwnd);
    // The handles the sheet was given are its own now.
    for (HPROPSHEETPAGE h : handles)
        TakePageHandle(h);
}

// The sheet's loop: until a button ends it, a page ends itself, or the
// sheet goes away.
void RunLoop(Sheet *s)
{
    MSG m;
    while (!s->done && IsWindow(s->hwnd)) {
        BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got == -1)
            break;
        if (!got) {
            PostQuitMessage((int)m.wParam);
            break;
        }
        if (!IsDialogMessageW(s->hwnd, &m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
        PageEndedSheet(s);
    }
}

int RunSheet(const PROPSHEETHEADERW &h)
{
    if (h.hwndParent && !IsWindow(h.hwndParent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    Sheet sheet;
    Sheet *s = &sheet;
    s->flags = h.dwFlags;
    s->parent = h.hwndParent;
    s->instance = h.hInstance;
    s->callback = h.pfnCallback;
    std::vector<HPROPSHEETPAGE> handles;
    if (!CollectPages(h, s, &handles)) {
        if (GetLastError() == 0)
            SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    s->start = StartIndex(h, *s);

    CallSheetCallback(s, nullptr, PSCB_GETVERSION, 0);
    const std::u16string caption = StringArg(h.hInstance, h.pszCaption);
    WCHAR buf[MAX_PATH] = {};
    size_t n = caption.size() < MAX_PATH - 1 ? caption.size() : MAX_PATH - 1;
    memcpy(buf, caption.data(), n * sizeof(WCHAR));
    CallSheetCallback(s, nullptr, PSCB_GETTITLE, (LPARAM)buf);
    buf[MAX_PATH - 1] = 0;
    s->title = Titled(s->flags, caption, std::u16string((const char16_t *)buf));
    // A sheet left without a title (no caption, and a callback that gives
    // none) is named after its start page, as its tab is.
    if (s->title.empty())
        s->title = s->pages[s->start].tab_text;

    // The owner (the top-level window of the parent) is disabled while the
    // sheet runs, and enabled again before the sheet goes, so the
    // activation returns to it.
    HWND owner = h.hwndParent;
    while (owner && (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD))
        owner = GetParent(owner);
    bool disabled_owner = false;
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabled_owner = true;
    }
    int result = -1;
    if (MakeSheetWindow(s) && s->hwnd) {
        for (const SheetPage &p : s->pages) {
            TCITEMW item = {};
            item.mask = TCIF_TEXT;
            item.pszText = (LPWSTR)p.tab_text.c_str();
            if (s->tab)
                SendMessageW(s->tab, TCM_INSERTITEMW, (WPARAM)SendMessageW(s->tab, TCM_GETITEMCOUNT, 0, 0),
                             (LPARAM)&item);
        }
        CallSheetCallback(s, s->hwnd, PSCB_INITIALIZED, 0);
        if (IsWindow(s->hwnd)) {
            FitToWorkArea(s);
            if (ShowPage(s, s->start) && IsWindow(s->hwnd)) {
                s->shown = true;
                ShowWindow(s->hwnd, SW_SHOW);
                if (HWND page = CurrentPage(s))
                    FocusPage(page);
                RunLoop(s);
                result = s->done ? s->result : 0;
            } else {
                SetLastError(ERROR_INVALID_DATA);
            }
        }
    }
    if (disabled_owner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    TearDown(s, handles);
    return result;
}

}  // namespace
}  // namespace commctrl

extern "C" {

int WINAPI PropertySheetW(LPCPROPSHEETHEADERW lppsph)
{
    // The device's 40-byte header, or the whole record of this build.
    if (!lppsph || lppsph->dwSize < 40) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    SetLastError(0);
    return commctrl::RunSheet(*lppsph);
}

// The export by ordinal 18, as device code imports it.
__attribute__((visibility("default"))) int WINAPI Ordinal18(LPCPROPSHEETHEADERW lppsph)
{
    return PropertySheetW(lppsph);
}

}  // extern "C"
