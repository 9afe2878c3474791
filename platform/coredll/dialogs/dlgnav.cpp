// Keyboard navigation in dialogs: the tab order and groups of controls, and
// IsDialogMessageW, which turns the keys of a dialog into the dialog's
// actions.
//
// A control takes part when it has WS_VISIBLE and is not disabled (its own
// styles and those of the containers between it and the dialog: the dialog
// itself may still be hidden). Tab and the arrows move the focus unless the
// control asks for them (WM_GETDLGCODE); Esc sends WM_COMMAND IDCANCEL and
// Return WM_COMMAND with the focused push button's id, or the default
// button's (DM_GETDEFID), or IDOK, unless that control is disabled. An arrow
// onto an automatic radio button clicks it. Everything else for the dialog
// is translated and dispatched.

#include <windows.h>

#include <algorithm>

#include "dialogs/dialog.h"

namespace wince {
namespace {

std::vector<HWND> ChildrenOf(HWND parent)
{
    std::vector<HWND> out;
    std::lock_guard<std::mutex> lock(UserLock());
    if (auto w = WindowOf(parent))
        out = w->children;
    return out;
}

void Collect(HWND parent, std::vector<HWND> *out)
{
    for (HWND c : ChildrenOf(parent)) {
        DWORD style = StyleOf(c);
        DWORD ex = (DWORD)GetWindowLongW(c, GWL_EXSTYLE);
        if ((ex & WS_EX_CONTROLPARENT) && (style & WS_VISIBLE) && !(style & WS_DISABLED))
            Collect(c, out);
        else
            out->push_back(c);
    }
}

bool Usable(HWND h)
{
    DWORD s = StyleOf(h);
    return (s & WS_VISIBLE) && !(s & WS_DISABLED);
}

UINT DlgCode(HWND h, const MSG *m = nullptr)
{
    return (UINT)SendMessageW(h, WM_GETDLGCODE, m ? m->wParam : 0, (LPARAM)m);
}

// The dialog's control a message's window belongs to (the window itself,
// or the control that contains it).
HWND ControlOf(HWND dlg, HWND h)
{
    HWND focus = GetFocus();
    return focus && (focus == dlg || IsChild(dlg, focus)) ? focus : h;
}

void SendCommand(HWND dlg, int id)
{
    HWND ctl = GetDlgItem(dlg, id);
    if (ctl && !IsWindowEnabled(ctl))
        return;
    SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)ctl);
}

}  // namespace

std::vector<HWND> DialogControls(HWND dlg)
{
    std::vector<HWND> out;
    Collect(dlg, &out);
    return out;
}

std::vector<HWND> GroupOf(HWND control)
{
    HWND parent = GetParent(control);
    std::vector<HWND> sib = parent ? ChildrenOf(parent) : std::vector<HWND>{control};
    auto at = std::find(sib.begin(), sib.end(), control);
    if (at == sib.end())
        return {control};
    auto start = at;
    while (start != sib.begin() && !(StyleOf(*start) & WS_GROUP))
        --start;
    auto end = at + 1;
    while (end != sib.end() && !(StyleOf(*end) & WS_GROUP))
        ++end;
    return std::vector<HWND>(start, end);
}

void FocusDialogControl(HWND control)
{
    SetFocus(control);
    if (GetFocus() == control && (DlgCode(control) & DLGC_HASSETSEL))
        SendMessageW(control, EM_SETSEL, 0, -1);
}

}  // namespace wince

extern "C" {

HWND GetNextDlgTabItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    if (!wince::CheckWindow(hDlg))
        return nullptr;
    std::vector<HWND> all = wince::DialogControls(hDlg);
    if (bPrevious)
        std::reverse(all.begin(), all.end());
    auto takes = [](HWND h) { return wince::Usable(h) && (wince::StyleOf(h) & WS_TABSTOP); };
    auto at = hCtl ? std::find(all.begin(), all.end(), hCtl) : all.end();
    if (at == all.end()) {
        for (HWND h : all)
            if (takes(h))
                return h;
        return hCtl;
    }
    for (size_t n = 1; n < all.size(); ++n) {
        HWND h = all[(size_t)(at - all.begin() + n) % all.size()];
        if (takes(h))
            return h;
    }
    return hCtl;
}

HWND GetNextDlgGroupItem(HWND hDlg, HWND hCtl, BOOL bPrevious)
{
    if (!wince::CheckWindow(hDlg))
        return nullptr;
    if (!hCtl)
        return GetNextDlgTabItem(hDlg, nullptr, bPrevious);
    std::vector<HWND> group = wince::GroupOf(hCtl);
    if (bPrevious)
        std::reverse(group.begin(), group.end());
    auto at = std::find(group.begin(), group.end(), hCtl);
    for (size_t n = 1; n < group.size(); ++n) {
        HWND h = group[(size_t)(at - group.begin() + n) % group.size()];
        if (wince::Usable(h))
            return h;
    }
    return hCtl;
}

BOOL IsDialogMessageW(HWND hDlg, LPMSG lpMsg)
{
    if (!hDlg || !lpMsg || !IsWindow(hDlg))
        return FALSE;
    if (lpMsg->hwnd != hDlg && !IsChild(hDlg, lpMsg->hwnd))
        return FALSE;
    if (lpMsg->message == WM_KEYDOWN) {
        HWND ctl = wince::ControlOf(hDlg, lpMsg->hwnd);
        UINT code = wince::DlgCode(lpMsg->hwnd, lpMsg);
        if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
            switch (lpMsg->wParam) {
            case VK_TAB:
                if (code & DLGC_WANTTAB)
                    break;
                if (HWND next = GetNextDlgTabItem(hDlg, ctl == hDlg ? nullptr : ctl, FALSE))
                    wince::FocusDialogControl(next);
                return TRUE;
            case VK_LEFT:
            case VK_UP:
            case VK_RIGHT:
            case VK_DOWN: {
                if (code & DLGC_WANTARROWS)
                    break;
                bool back = lpMsg->wParam == VK_LEFT || lpMsg->wParam == VK_UP;
                HWND next = GetNextDlgGroupItem(hDlg, ctl == hDlg ? nullptr : ctl, back);
                if (next && next != ctl) {
                    wince::FocusDialogControl(next);
                    if ((wince::DlgCode(next) & DLGC_RADIOBUTTON) &&
                        (wince::StyleOf(next) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                        SendMessageW(next, BM_CLICK, 0, 0);
                }
                return TRUE;
            }
            case VK_ESCAPE:
                wince::SendCommand(hDlg, IDCANCEL);
                return TRUE;
            case VK_RETURN: {
                int id;
                if (ctl != hDlg && (wince::DlgCode(ctl) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
                    id = GetDlgCtrlID(ctl);
                } else {
                    LRESULT def = SendMessageW(hDlg, DM_GETDEFID, 0, 0);
                    id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
                }
                wince::SendCommand(hDlg, id);
                return TRUE;
            }
            default:
                break;
            }
        }
    }
    TranslateMessage(lpMsg);
    DispatchMessageW(lpMsg);
    return TRUE;
}

}  // extern "C"
