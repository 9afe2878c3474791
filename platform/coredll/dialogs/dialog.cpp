// Dialogs from templates: creation (the dialog window, its font and dialog
// units, its controls, WM_INITDIALOG and the first focus), the modal loop
// and EndDialog.
//
// Creation, as on the device: the dialog window is made hidden (of the
// template's class, or the dialog class), its procedure stored at
// DWLP_DLGPROC; a DS_SETFONT template's font is made and given to the
// dialog with WM_SETFONT; then each item is made in template order (which
// is the tab order) with its rectangle in dialog units mapped to pixels,
// and gets the dialog's font with WM_SETFONT as soon as it is made. A
// template without DS_SETFONT sends no WM_SETFONT: its controls draw in
// the system font. The dialog's font is deleted with the dialog (the
// default dialog procedure's WM_NCDESTROY). A control
// that cannot be made fails the whole dialog unless DS_NOFAILCREATE.
// WM_INITDIALOG gets the first control that takes the focus in wParam and
// the init parameter in lParam; a TRUE answer gives that control the focus
// (an edit control's text selected). The dialog is shown when its template
// says WS_VISIBLE; a modal one always.
//
// The modal loop: the owner (the top-level window of hWndParent) is
// disabled before the dialog is made and enabled again before the dialog
// is destroyed, so the activation returns to it. The loop takes every
// message of the thread (sent messages from other threads are handled
// inside GetMessageW), gives the dialog's keyboard messages to
// IsDialogMessageW and dispatches the rest. It ends when EndDialog has
// been called and control is back in the loop: EndDialog under a nested
// modal loop (a message box the dialog shows) only marks the dialog, which
// ends once the nested loop has returned. WM_QUIT ends the loop and is
// posted again for the loop outside. A dialog destroyed while its loop runs
// (its owner went and took it along) ends the loop too: the default dialog
// procedure wakes the loop, which then finds the window gone.

#include <windows.h>

#include <algorithm>
#include <string>

#include "dialogs/fontmetrics.h"

#include "dialogs/dialog.h"
#include "dialogs/dlgtemplate.h"
#include "kernel/threadstop.h"
#include "resources/resources.h"
#include "user/screen.h"

namespace wince {
namespace {

// A template in memory whose size nobody knows is read up to this far (it
// is the caller's memory, as on the device; a well-formed template ends
// well before).
constexpr size_t kUnboundedTemplate = 64 * 1024;

// The class of a template's field: an atom or a name.
LPCWSTR ClassArg(const ResName &n) { return n.is_ordinal ? MAKEINTATOM(n.ordinal) : (LPCWSTR)n.name.c_str(); }

bool IsPushButtonItem(const DlgItem &it, DWORD type)
{
    bool button = it.window_class.is_ordinal ? it.window_class.ordinal == kAtomButton
                                             : _wcsicmp(it.window_class.name.c_str(), WC_BUTTON) == 0;
    return button && (it.style & BS_TYPEMASK) == type;
}

void AttachState(HWND hwnd, const std::shared_ptr<DialogState> &state)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return;
    std::lock_guard<std::mutex> lock(UserLock());
    w->state = state;
}

// Keeps a top-level dialog on the screen.
void KeepOnScreen(RECT *r)
{
    const ScreenMode m = CurrentScreen();
    const int cx = r->right - r->left, cy = r->bottom - r->top;
    int x = r->left, y = r->top;
    if (x + cx > m.cx)
        x = m.cx - cx;
    if (y + cy > m.cy)
        y = m.cy - cy;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    *r = RECT{x, y, x + cx, y + cy};
}

}  // namespace

HFONT CreateDialogFont(const DialogState &d)
{
    if (!d.has_font)
        return nullptr;
    LOGFONTW lf = {};
    lf.lfHeight = -EmOfPoints(d.point_size, CurrentScreen().dpi);
    lf.lfWeight = d.weight ? d.weight : FW_NORMAL;
    lf.lfItalic = d.italic ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    const size_t n = std::min(d.face.size(), (size_t)LF_FACESIZE - 1);
    memcpy(lf.lfFaceName, d.face.data(), n * sizeof(WCHAR));
    lf.lfFaceName[n] = 0;
    return CreateFontIndirectW(&lf);
}

HWND CreateDialogFromTemplate(HINSTANCE instance, const void *tmpl, size_t limit, HWND parent, DLGPROC proc,
                              LPARAM param, bool modal, std::shared_ptr<const MessageBoxInfo> box)
{
    if (!tmpl) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!limit)
        limit = ResourceBytesFrom(instance, tmpl);
    if (!limit)
        limit = kUnboundedTemplate;
    DlgTemplate t;
    std::string why;
    if (!ParseDialogTemplate(static_cast<const uint8_t *>(tmpl), limit, &t, &why)) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }

    auto state = std::make_shared<DialogState>();
    state->modal = modal;
    state->box = std::move(box);
    state->use_pixels = (t.style & DS_USEPIXELS) != 0;
    if (t.has_font && t.point_size != 0x7FFF) {
        state->has_font = true;
        state->face = t.face;
        state->point_size = t.point_size;
        state->weight = t.weight;
        state->italic = t.italic != 0;
    }
    BaseUnitsOfFont(state->has_font ? state->face : std::u16string(), state->point_size, state->weight,
                    &state->base_x, &state->base_y);
    for (const DlgItem &it : t.items) {
        if (IsPushButtonItem(it, BS_DEFPUSHBUTTON)) {
            state->def_id = (int)it.id;
            break;
        }
    }

    DWORD style = t.style;
    const bool visible = (style & WS_VISIBLE) != 0;
    style &= ~WS_VISIBLE;
    if (modal) {
        style &= ~WS_CHILD;
        style |= WS_POPUP;
    }
    DWORD exstyle = t.ex_style;
    if (style & DS_MODALFRAME)
        exstyle |= WS_EX_DLGMODALFRAME;
    if (style & DS_CONTROL)
        exstyle |= WS_EX_CONTROLPARENT;

    RECT r = {t.x, t.y, t.x + t.cx, t.y + t.cy};
    DialogUnitsToPixels(*state, &r);
    if (!(style & WS_CHILD)) {
        if (style & DS_CENTER) {
            RECT work;
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            const int cx = r.right - r.left, cy = r.bottom - r.top;
            r.left = work.left + (work.right - work.left - cx) / 2;
            r.top = work.top + (work.bottom - work.top - cy) / 2;
            r.right = r.left + cx;
            r.bottom = r.top + cy;
        } else if (parent && !(style & DS_ABSALIGN)) {
            // Relative to the parent's client area.
            POINT origin = {0, 0};
            ClientToScreen(parent, &origin);
            OffsetRect(&r, origin.x, origin.y);
        }
        KeepOnScreen(&r);
    }

    LPCWSTR cls = t.window_class.present ? ClassArg(t.window_class.value) : WC_DIALOG;
    HWND hwnd = CreateWindowExW(exstyle, cls, t.title.c_str(), style, r.left, r.top, r.right - r.left,
                                r.bottom - r.top, parent, nullptr, instance, (LPVOID)param);
    if (!hwnd)
        return nullptr;
    AttachState(hwnd, state);
    SetLastError(0);
    if (!SetWindowLongPtrW(hwnd, DWLP_DLGPROC, (LONG_PTR)proc) && GetLastError() == ERROR_INVALID_INDEX) {
        // A dialog class must keep DLGWINDOWEXTRA bytes for the procedure.
        DestroyWindow(hwnd);
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    state->own_font = CreateDialogFont(*state);
    if (state->own_font) {
        state->font = state->own_font;
        SendMessageW(hwnd, WM_SETFONT, (WPARAM)state->own_font, FALSE);
        if (!IsWindow(hwnd))
            return nullptr;
    }

    for (const DlgItem &it : t.items) {
        RECT ir = {it.x, it.y, it.x + it.cx, it.y + it.cy};
        DialogUnitsToPixels(*state, &ir);
        // An ordinal text (an image's resource id) is passed the device's
        // way: 0xFFFF and the id.
        WCHAR ordinal_text[3] = {0xFFFF, 0, 0};
        LPCWSTR text = u"";
        if (it.text.present) {
            if (it.text.value.is_ordinal) {
                ordinal_text[1] = it.text.value.ordinal;
                text = ordinal_text;
            } else {
                text = it.text.value.name.c_str();
            }
        }
        LPVOID data = it.creation_data.empty() ? nullptr : (LPVOID)it.creation_data.data();
        HWND child = CreateWindowExW(it.ex_style | WS_EX_NOPARENTNOTIFY, ClassArg(it.window_class),
                                     text, it.style | WS_CHILD, ir.left, ir.top, ir.right - ir.left,
                                     ir.bottom - ir.top, hwnd, (HMENU)(UINT_PTR)it.id, instance, data);
        if (!child) {
            if (t.style & DS_NOFAILCREATE)
                continue;
            DWORD error = GetLastError();
            DestroyWindow(hwnd);
            SetLastError(error);
            return nullptr;
        }
        if (state->own_font && IsWindow(child))
            SendMessageW(child, WM_SETFONT, (WPARAM)state->own_font, FALSE);
        if (text == ordinal_text && IsWindow(child)) {
            std::u16string now = TextOf(child);
            if (!now.empty() && now[0] == 0xFFFF)
                StoreText(child, std::u16string());
        }
    }

    HWND first = GetNextDlgTabItem(hwnd, nullptr, FALSE);
    LRESULT focus_answer = SendMessageW(hwnd, WM_INITDIALOG, (WPARAM)first, param);
    if (!IsWindow(hwnd))
        return nullptr;
    if (focus_answer && (!(style & DS_CONTROL) || visible)) {
        HWND f = GetNextDlgTabItem(hwnd, nullptr, FALSE);
        if (f) {
            state->saved_focus = f;
            FocusDialogControl(f);
        }
    }
    if (visible && !modal && !state->ended)
        ShowWindow(hwnd, SW_SHOWNORMAL);
    return IsWindow(hwnd) ? hwnd : nullptr;
}

INT_PTR RunModalDialog(HINSTANCE instance, const void *tmpl, size_t limit, HWND parent, DLGPROC proc, LPARAM param,
                       std::shared_ptr<const MessageBoxInfo> box)
{
    if (parent && !IsWindow(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (!tmpl) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // The owner: the top-level window of the parent.
    HWND owner = parent;
    while (owner && (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD))
        owner = GetParent(owner);
    bool disabled_owner = false;
    if (owner && IsWindowEnabled(owner)) {
        EnableWindow(owner, FALSE);
        disabled_owner = true;
    }
    HWND hwnd = CreateDialogFromTemplate(instance, tmpl, limit, parent, proc, param, true, std::move(box));
    if (!hwnd) {
        DWORD error = GetLastError();
        if (disabled_owner)
            EnableWindow(owner, TRUE);
        SetLastError(error);
        return -1;
    }
    auto state = DialogOf(hwnd);
    if (state && !state->ended)
        ShowWindow(hwnd, SW_SHOWNORMAL);
    if (state)
        state->in_modal_loop = true;
    MSG m;
    while (state && !state->ended && IsWindow(hwnd)) {
        BOOL got = GetMessageW(&m, nullptr, 0, 0);
        if (got == -1)
            break;
        if (!got) {
            // WM_QUIT: the loop outside must see it too.
            PostQuitMessage((int)m.wParam);
            break;
        }
        if (!IsDialogMessageW(hwnd, &m)) {
            TranslateMessage(&m);
            DispatchMessageW(&m);
        }
    }
    if (state)
        state->in_modal_loop = false;
    INT_PTR result = state && state->ended ? state->result.load() : 0;
    if (disabled_owner && IsWindow(owner))
        EnableWindow(owner, TRUE);
    if (IsWindow(hwnd))
        DestroyWindow(hwnd);
    return result;
}

}  // namespace wince

extern "C" {

HWND CreateDialogIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW lpTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    wince::StopPoint();
    if (hWndParent && !wince::CheckWindow(hWndParent))
        return nullptr;
    return wince::CreateDialogFromTemplate(hInstance, lpTemplate, 0, hWndParent, lpDialogFunc, dwInitParam, false,
                                           nullptr);
}

HWND CreateDialogParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam)
{
    HRSRC res = FindResourceW(hInstance, lpTemplateName, RT_DIALOG);
    const void *tmpl = res ? LockResource(LoadResource(hInstance, res)) : nullptr;
    if (!tmpl)
        return nullptr;
    if (hWndParent && !wince::CheckWindow(hWndParent))
        return nullptr;
    return wince::CreateDialogFromTemplate(hInstance, tmpl, SizeofResource(hInstance, res), hWndParent,
                                           lpDialogFunc, dwInitParam, false, nullptr);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE hInstance, LPCDLGTEMPLATEW hDialogTemplate, HWND hWndParent,
                                DLGPROC lpDialogFunc, LPARAM dwInitParam)
{
    wince::StopPoint();
    return wince::RunModalDialog(hInstance, hDialogTemplate, 0, hWndParent, lpDialogFunc, dwInitParam, nullptr);
}

INT_PTR DialogBoxParamW(HINSTANCE hInstance, LPCWSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                        LPARAM dwInitParam)
{
    wince::StopPoint();
    HRSRC res = FindResourceW(hInstance, lpTemplateName, RT_DIALOG);
    const void *tmpl = res ? LockResource(LoadResource(hInstance, res)) : nullptr;
    if (!tmpl)
        return -1;
    return wince::RunModalDialog(hInstance, tmpl, SizeofResource(hInstance, res), hWndParent, lpDialogFunc,
                                 dwInitParam, nullptr);
}

BOOL EndDialog(HWND hDlg, INT_PTR nResult)
{
    auto d = wince::DialogOf(hDlg);
    if (!d) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    d->result = nResult;
    d->ended = true;
    if (d->modal) {
        // Wakes the loop when it waits for a message (EndDialog from a sent
        // message or another thread); dropped with the dialog otherwise.
        PostMessageW(hDlg, WM_NULL, 0, 0);
    } else {
        ShowWindow(hDlg, SW_HIDE);
    }
    return TRUE;
}

}  // extern "C"
