// The dialog manager's own state of a dialog window, shared by the files of
// the dialog manager (creation and the modal loop, the default dialog
// procedure, dialog units, keyboard navigation), the message box and
// automation.
#pragma once

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "user/window.h"

namespace wince {

// What a message box was asked to show; set before its window can be seen
// and never changed, so other threads may read it.
struct MessageBoxInfo {
    std::u16string text;
    std::u16string caption;
    UINT style = 0;
    std::vector<int> buttons;  // ids, left to right
    int default_button = 0;    // id
};

struct DialogState : ClassState {
    // The dialog's font (DS_SETFONT), and the dialog units it gives.
    bool has_font = false;
    std::u16string face;
    int point_size = 0;
    int weight = 0;
    bool italic = false;
    bool use_pixels = false;  // DS_USEPIXELS: dialog units are pixels
    int base_x = 0, base_y = 0;
    // The font made from the template (deleted with the dialog), and the
    // one WM_GETFONT answers (the dialog's own unless WM_SETFONT gave it
    // another; null: the system font).
    HFONT own_font = nullptr;
    HFONT font = nullptr;

    bool modal = false;
    // EndDialog: the result, and whether it was called. EndDialog may come
    // from another thread.
    std::atomic<bool> ended{false};
    std::atomic<INT_PTR> result{0};

    // Owner thread only.
    bool in_modal_loop = false;   // RunModalDialog's loop runs for it
    int def_id = IDOK;            // DM_GETDEFID / DM_SETDEFID
    HWND saved_focus = nullptr;   // the control that had the focus when the dialog was deactivated

    std::shared_ptr<const MessageBoxInfo> box;  // message boxes only
};

// The dialog state of a window made by the dialog manager (null otherwise).
inline std::shared_ptr<DialogState> DialogOf(HWND hwnd) { return StateOf<DialogState>(hwnd); }

// Dialog units to pixels for a dialog (its font's base units; one to one
// for DS_USEPIXELS).
void DialogUnitsToPixels(const DialogState &d, RECT *r);
// The base units of a dialog font of `points` points at the current
// screen's dpi (an empty face: the system font).
void BaseUnitsOfFont(const std::u16string &face, int points, int weight, int *x, int *y);

// The font a DS_SETFONT template asks for: its face, its point size at the
// screen's dpi, an extended template's weight and italic. Null when the
// font cannot be made (the dialog then draws in the system font).
HFONT CreateDialogFont(const DialogState &d);

// Creates a dialog from a template (`limit`: the bytes the template may
// take; 0 when unknown). `box` marks a message box. Null when it cannot be
// made (the error is set).
HWND CreateDialogFromTemplate(HINSTANCE instance, const void *tmpl, size_t limit, HWND parent, DLGPROC proc,
                              LPARAM param, bool modal, std::shared_ptr<const MessageBoxInfo> box);
// Runs a dialog modally: the owner disabled, a message loop until
// EndDialog, the owner enabled again and the dialog destroyed. -1 when it
// cannot be made.
INT_PTR RunModalDialog(HINSTANCE instance, const void *tmpl, size_t limit, HWND parent, DLGPROC proc, LPARAM param,
                       std::shared_ptr<const MessageBoxInfo> box);

// Keyboard navigation among a dialog's controls.
// The controls that take part in it, in tab order (children of controls
// with WS_EX_CONTROLPARENT included).
std::vector<HWND> DialogControls(HWND dlg);
// The group a control belongs to among its siblings: from the control with
// WS_GROUP at or before it up to the next one with WS_GROUP.
std::vector<HWND> GroupOf(HWND control);
// Moves the focus to a dialog control as the dialog manager does: an edit
// control's text is selected.
void FocusDialogControl(HWND control);

}  // namespace wince
