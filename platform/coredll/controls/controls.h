// What the standard controls share: their window procedures (registered as
// the platform's classes at load), the notification of their parent, and
// the geometry they take from the system font.
#pragma once

#include <windows.h>

#include <string>

#include "user/window.h"

namespace wince {

LRESULT CALLBACK ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK CapEditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ComboBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// The window of a combo box's dropped list.
LRESULT CALLBACK ComboListProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The atoms of the platform's classes beyond the predefined ones.
constexpr ATOM kAtomDialog = 0x8002;
constexpr ATOM kAtomCapEdit = 0x8010;
constexpr ATOM kAtomComboList = 0x8011;
// The class of a combo box's dropped list.
#define WC_COMBOLIST u"ComboLBox"


// Sends WM_COMMAND (the control's id and the code, the control) to the
// control's parent; nothing for a control without one.
void NotifyParent(HWND control, int code);
// The control's client size.
SIZE ClientSizeOf(HWND hwnd);
// The height of one line of list items and of an edit field, from the
// system font.
int ListItemHeight();
int FieldHeight();
// The atom of a window's class (0 when it is gone).
ATOM ClassAtomOf(HWND hwnd);

}  // namespace wince
