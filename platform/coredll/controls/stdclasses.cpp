// The platform's window classes: the dialog class and the standard
// controls, registered when COREDLL is loaded, under the predefined atoms
// that dialog templates name them by (0x0080 button to 0x0085 combo box).
// They cannot be unregistered. Their state lives with each window, so they
// keep no window bytes of their own (the dialog class keeps the dialog's
// DLGWINDOWEXTRA).

#include <windows.h>

#include "controls/controls.h"
#include "dialogs/dlgtemplate.h"
#include "dialogs/fontmetrics.h"

namespace wince {
namespace {

void Register(LPCWSTR name, WNDPROC proc, ATOM atom, int window_bytes, UINT style)
{
    WNDCLASSW wc = {};
    wc.style = style | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    wc.cbWndExtra = window_bytes;
    wc.lpszClassName = name;
    RegisterSystemClass(&wc, atom);
}

__attribute__((constructor)) void RegisterPlatformClasses()
{
    Register(WC_DIALOG, DefDlgProcW, kAtomDialog, DLGWINDOWEXTRA, 0);
    Register(WC_BUTTON, ButtonProc, kAtomButton, 0, CS_DBLCLKS);
    Register(WC_EDIT, EditProc, kAtomEdit, 0, CS_DBLCLKS);
    Register(WC_STATIC, StaticProc, kAtomStatic, 0, 0);
    Register(WC_LISTBOX, ListBoxProc, kAtomListBox, 0, CS_DBLCLKS);
    Register(WC_SCROLLBAR, ScrollBarProc, kAtomScrollBar, 0, CS_DBLCLKS);
    Register(WC_COMBOBOX, ComboBoxProc, kAtomComboBox, 0, CS_DBLCLKS);
    Register(WC_CAPEDIT, CapEditProc, kAtomCapEdit, 0, CS_DBLCLKS);
    Register(WC_COMBOLIST, ComboListProc, kAtomComboList, 0, 0);
}

}  // namespace

void NotifyParent(HWND control, int code)
{
    HWND parent = nullptr;
    int id = 0;
    {
        std::lock_guard<std::mutex> lock(UserLock());
        auto w = WindowOf(control);
        if (!w || !w->parent)
            return;
        parent = w->parent;
        id = (int)w->id;
    }
    SendMessageW(parent, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)control);
}

SIZE ClientSizeOf(HWND hwnd)
{
    RECT r = {0, 0, 0, 0};
    GetClientRect(hwnd, &r);
    return SIZE{r.right, r.bottom};
}

int ListItemHeight() { return SystemFontMetrics().height; }

int FieldHeight() { return SystemFontMetrics().height + 6; }

ATOM ClassAtomOf(HWND hwnd)
{
    auto w = WindowOf(hwnd);
    return w ? w->cls->atom : 0;
}

}  // namespace wince
