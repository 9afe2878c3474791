// The automation side of the device (workstation only): what tests and the
// handset use to act on the device's user interface from another thread.
// Device code never includes this header.
//
// Every action is delivered through the queue of the thread that owns the
// window, as the user's input would be (a tap is WM_LBUTTONDOWN and
// WM_LBUTTONUP at the control's centre, a key WM_KEYDOWN and WM_KEYUP to the
// focus window, typing WM_CHAR), so it works while that thread runs a modal
// loop (DialogBox, MessageBoxW, a property sheet). Each then waits, up to
// its timeout, until the thread is idle again (or has ended): the action
// has been handled completely when it returns true. Reading a control's
// state uses the control's own messages, sent to its thread.
//
// Actions refuse what a user could not do: a window that is hidden,
// disabled (itself or a window it is in, as an owner is while its modal
// dialog runs) or has no area. They are not for the window's own thread,
// which cannot be idle while it waits. On failure, LastAutomationError()
// tells why.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform.h"

namespace device {
struct UiRequest;
}

namespace wince {

// How long an action or wait takes at most, unless told otherwise.
constexpr DWORD kAutomationTimeoutMs = 5000;

// Waits until a thread is idle: blocked in GetMessageW with nothing it could
// take and no sent message pending. True once it is; false when the timeout
// passes first or the thread's queue ends (the thread is gone).
WINCE_PLATFORM_API bool WaitForThreadIdle(DWORD thread_id, DWORD timeout_ms);
// The same for the thread of a window, and true too when that thread has
// ended meanwhile (what it was doing is over).
WINCE_PLATFORM_API bool WaitForWindowThread(HWND hwnd, DWORD timeout_ms = kAutomationTimeoutMs);

// Which windows a search takes. Empty or unset fields match anything.
struct WindowQuery {
    std::u16string class_name;  // compared without regard to case
    bool match_id = false;
    int id = 0;                 // a control's id
    bool match_text = false;
    std::u16string text;        // the window text, exactly
    HWND within = nullptr;      // only this window's descendants; null: every top-level window and its descendants
    bool top_level_only = false;
    bool visible_only = true;   // only windows a user can see
    DWORD thread = 0;           // only this thread's windows

    WindowQuery &Class(const std::u16string &c) { class_name = c; return *this; }
    WindowQuery &Id(int i) { match_id = true; id = i; return *this; }
    WindowQuery &Text(const std::u16string &t) { match_text = true; text = t; return *this; }
    WindowQuery &Within(HWND h) { within = h; return *this; }
    WindowQuery &TopLevel() { top_level_only = true; return *this; }
    WindowQuery &Hidden() { visible_only = false; return *this; }
    WindowQuery &Thread(DWORD t) { thread = t; return *this; }
};

// Matching windows in z-order (top-level windows topmost first, each
// followed by its descendants in creation order).
WINCE_PLATFORM_API std::vector<HWND> FindWindows(const WindowQuery &q);
// The first matching window, or null.
WINCE_PLATFORM_API HWND FindUiWindow(const WindowQuery &q);
// Waits until a matching window exists and its thread is idle; null when
// the timeout passes first.
WINCE_PLATFORM_API HWND WaitForUiWindow(const WindowQuery &q, DWORD timeout_ms = kAutomationTimeoutMs);
// The top-level windows (of one thread, or all), topmost first.
WINCE_PLATFORM_API std::vector<HWND> TopLevelWindows(DWORD thread = 0);

// A control's (or any window's) state as its own messages report it.
struct ControlState {
    HWND hwnd = nullptr;
    std::u16string class_name;
    int id = 0;
    DWORD style = 0;
    DWORD ex_style = 0;
    std::u16string text;
    bool enabled = false;  // the window itself
    bool visible = false;  // the window and every window it is in
    bool focused = false;  // it has its thread's keyboard focus
    RECT window_rect = {0, 0, 0, 0};  // screen coordinates
    RECT client_rect = {0, 0, 0, 0};
    int check = -1;                     // buttons: BST_UNCHECKED, BST_CHECKED, BST_INDETERMINATE; -1 otherwise
    int selection = -1;                 // combo and list boxes: the selected item (-1: none)
    std::vector<std::u16string> items;  // combo and list boxes
    bool dropped = false;               // combo boxes: the list is down
    DWORD sel_start = 0, sel_end = 0;   // edits: the selection
    SCROLLINFO scroll = {};             // scroll bar controls (cbSize 0 otherwise)
};
WINCE_PLATFORM_API bool ReadControl(HWND hwnd, ControlState *out, DWORD timeout_ms = kAutomationTimeoutMs);

// A tap on a control (a button's click ends in BN_CLICKED and whatever the
// dialog does with it: IDOK, IDCANCEL ...).
WINCE_PLATFORM_API bool Click(HWND control, DWORD timeout_ms = kAutomationTimeoutMs);
// Taps an edit control and types the text, replacing what it held (as a
// user who selects it all first).
WINCE_PLATFORM_API bool TypeText(HWND edit, const std::u16string &text, DWORD timeout_ms = kAutomationTimeoutMs);
// Chooses an entry of a combo box (dropping its list and tapping the entry)
// or a list box (tapping it), with the notifications that brings.
WINCE_PLATFORM_API bool ChooseItem(HWND control, int index, DWORD timeout_ms = kAutomationTimeoutMs);
WINCE_PLATFORM_API bool ChooseItemText(HWND control, const std::u16string &text,
                                       DWORD timeout_ms = kAutomationTimeoutMs);
// Presses and releases a key on the thread of `window`: to its focus
// window, or its active window, or `window` itself.
WINCE_PLATFORM_API bool PressKey(HWND window, BYTE vk, DWORD timeout_ms = kAutomationTimeoutMs);

// The message box that is up: the topmost one (of a thread, or any).
struct MessageBoxState {
    HWND hwnd = nullptr;
    DWORD thread = 0;
    std::u16string text;
    std::u16string caption;
    UINT style = 0;
    std::vector<int> buttons;
    int default_button = 0;
};
// Waits until a message box is up and its thread idle.
WINCE_PLATFORM_API bool WaitForMessageBox(MessageBoxState *out, DWORD timeout_ms = kAutomationTimeoutMs,
                                          DWORD thread = 0);
// Answers the message box that is up by tapping its button with that id.
WINCE_PLATFORM_API bool AnswerMessageBox(int button_id, DWORD timeout_ms = kAutomationTimeoutMs, DWORD thread = 0);

// Changes the screen (one the device has: 240x320, 320x240, 240x240,
// 480x640, 640x480, 480x800, 800x480), as a rotation does: the device
// setting, WM_SETTINGCHANGE with SETTINGCHANGE_RESET sent to every top-level
// window, then the maximized ones moved into the new work area (as the
// shell does: SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER), then every
// window invalidated; returns when their threads have repainted (idle).
WINCE_PLATFORM_API bool SetScreenSize(int cx, int cy, DWORD timeout_ms = kAutomationTimeoutMs);

// A picture of the screen as this process drew it (its screen surface): of
// the whole screen (window null) or of one window's rectangle, clipped to
// the screen. Pixels are XRGB words (0x00RRGGBB), rows packed (width words
// each). Call it when the UI threads are idle (after an action, or
// WaitForThreadIdle) to see what they painted. False (LastAutomationError)
// for a window that is gone or lies off the screen.
struct Screenshot {
    int width = 0, height = 0;
    RECT where = {0, 0, 0, 0};  // the picture's place on the screen
    std::vector<uint32_t> pixels;
    uint32_t At(int x, int y) const { return pixels[(size_t)y * width + x]; }  // picture coordinates
};
WINCE_PLATFORM_API bool TakeScreenshot(HWND window, Screenshot *out);
// The same written as a PNG file (the shared writer, device/png.h), beside
// the target and renamed onto it.
WINCE_PLATFORM_API bool SaveScreenshotPng(HWND window, const std::string &path);
// The colour at a screen point; CLR_INVALID off the screen.
WINCE_PLATFORM_API COLORREF ScreenPixel(int x, int y);

// The pen at a point of the screen, hit-tested as the device does: the
// window under the point (children lie in their parent's client area) is
// asked WM_NCHITTEST; on its client it gets WM_LBUTTONDOWN / WM_MOUSEMOVE /
// WM_LBUTTONUP in client coordinates, elsewhere (its own scroll bar)
// WM_NCLBUTTONDOWN with the hit code and the screen point. While the
// pen is down, moves and the release go to the window that holds its
// thread's capture, else to the window under the pen. Each step waits
// until the thread is idle. Refused while another application has the
// screen, with no window at the point, or a disabled one.
WINCE_PLATFORM_API bool PenDown(POINT screen, DWORD timeout_ms = kAutomationTimeoutMs);
WINCE_PLATFORM_API bool PenMove(POINT screen, DWORD timeout_ms = kAutomationTimeoutMs);
WINCE_PLATFORM_API bool PenUp(POINT screen, DWORD timeout_ms = kAutomationTimeoutMs);
// A press and release at one point.
WINCE_PLATFORM_API bool TapAt(POINT screen, DWORD timeout_ms = kAutomationTimeoutMs);
// A press at `from`, moves in `steps` equal steps to `to`, the release there.
WINCE_PLATFORM_API bool DragAt(POINT from, POINT to, int steps = 4, DWORD timeout_ms = kAutomationTimeoutMs);

// A gesture on a window's own scroll bar (SB_VERT or SB_HORZ), as taps and
// drags on it: a tap on an arrow (line), on the track beside the thumb
// (page), or a drag of the thumb to where it shows `position` (the nearest
// the pen can reach when the range is longer than the track in pixels).
// Refused for a bar that does not show or is disabled.
enum class BarGesture { LineUp, LineDown, PageUp, PageDown, Thumb };
WINCE_PLATFORM_API bool ScrollWindowBar(HWND hwnd, int bar, BarGesture gesture, int position = 0,
                                        DWORD timeout_ms = kAutomationTimeoutMs);
// A window's scroll bar values (SIF_ALL) as GetScrollInfo reports them,
// read on the window's thread; false for a window without that bar.
WINCE_PLATFORM_API bool ReadScrollInfo(HWND hwnd, int bar, SCROLLINFO *out,
                                       DWORD timeout_ms = kAutomationTimeoutMs);
// Another application (by name) takes the screen: every active window of
// ours gets WA_INACTIVE with lParam NULL (user/window.h); and the user
// comes back to `hwnd`. Each returns once the threads handled it.
WINCE_PLATFORM_API bool LetOtherApplicationTakeScreen(const std::string &name,
                                                      DWORD timeout_ms = kAutomationTimeoutMs);
WINCE_PLATFORM_API bool BringWindowBack(HWND hwnd, DWORD timeout_ms = kAutomationTimeoutMs);

// The file chooser (GetOpenFileNameEx, aygshell): its folder label and list
// have these ids. Its entries read as the list shows them: ".." for the
// folder above, "name\\" for a folder, "name" for a file.
constexpr int kFileChooserFolderId = 1121;
constexpr int kFileChooserListId = 1120;
struct FileChooserState {
    HWND hwnd = nullptr;            // the chooser's dialog
    std::u16string folder;          // the folder it shows, "\\My Documents"
    std::vector<std::u16string> entries;
    int selection = -1;
};
// Waits until a chooser is up (of a thread, or any) and its thread is idle,
// and reads it.
WINCE_PLATFORM_API bool WaitForFileChooser(FileChooserState *out, DWORD timeout_ms = kAutomationTimeoutMs,
                                           DWORD thread = 0);
// Picks the file of that device path as a user would: taps ".." and OK until
// the chooser shows a folder on the way, taps each folder below it and OK,
// then the file and OK. False (LastAutomationError) when a step's entry is
// not in the list.
WINCE_PLATFORM_API bool PickFileInChooser(const std::u16string &device_path, DWORD timeout_ms = kAutomationTimeoutMs,
                                          DWORD thread = 0);
// Taps the chooser's Cancel.
WINCE_PLATFORM_API bool CancelFileChooser(DWORD timeout_ms = kAutomationTimeoutMs, DWORD thread = 0);

// Why the calling thread's last automation call failed.
WINCE_PLATFORM_API std::string LastAutomationError();

// Property sheets, tab controls and list views (commctrl.dll's classes;
// automation/sheets.cpp). A sheet is the window of class "PropSheet"; where
// a tab control is asked for, the sheet itself may be given (its tab
// control, child 12320, is meant).
struct SheetState {
    HWND sheet = nullptr;
    HWND page = nullptr;  // the current page (PSM_GETCURRENTPAGEHWND)
    HWND tab = nullptr;   // PSM_GETTABCONTROL
    int current = -1;     // the selected tab
    std::vector<std::u16string> tabs;
    std::u16string title;  // the sheet's window text
    bool tabs_at_bottom = false;
};
WINCE_PLATFORM_API bool ReadSheet(HWND sheet, SheetState *out, DWORD timeout_ms = kAutomationTimeoutMs);
// Taps a tab (by index, or the first whose text is `text`), with what a tap
// brings: TCN_SELCHANGING, and the page change when it is not refused.
WINCE_PLATFORM_API bool ChooseTab(HWND sheet_or_tab, int index, DWORD timeout_ms = kAutomationTimeoutMs);
WINCE_PLATFORM_API bool ChooseTabText(HWND sheet_or_tab, const std::u16string &text,
                                      DWORD timeout_ms = kAutomationTimeoutMs);
// A list view's rows (each the item's text and its subitems' up to the
// columns there are, at least the item's), the selected and focused rows
// (-1: none) and the column titles.
struct ListViewState {
    std::vector<std::vector<std::u16string>> rows;
    std::vector<std::u16string> columns;
    int selected = -1;
    int focused = -1;
};
WINCE_PLATFORM_API bool ReadListView(HWND list, ListViewState *out, DWORD timeout_ms = kAutomationTimeoutMs);
// Brings a row into view (LVM_ENSUREVISIBLE) and taps it: LVN_ITEMCHANGED
// and NM_CLICK follow; `double_tap` taps twice (NM_DBLCLK).
WINCE_PLATFORM_API bool ChooseListViewItem(HWND list, int index, bool double_tap = false,
                                           DWORD timeout_ms = kAutomationTimeoutMs);
WINCE_PLATFORM_API bool ChooseListViewItemText(HWND list, const std::u16string &text,
                                               DWORD timeout_ms = kAutomationTimeoutMs);

}  // namespace wince

// ---------------------------------------------------------------------------
// The shell's parts (automation/shellauto.cpp): soft keys, the navigation
// bar's OK and the soft keyboard, acted on as a user would.
namespace wince {

// Records why an automation call of the calling thread failed (what
// LastAutomationError answers); returns false.
WINCE_PLATFORM_API bool FailAutomation(const std::string &why);

// Presses soft key 0 (left, VK_TSOFT1) or 1 (right, VK_TSOFT2) of a
// window's menu bar (null: the foreground window's): the key press, to the
// bar on its owner's thread.
WINCE_PLATFORM_API bool PressSoftKey(int key, HWND owner = nullptr, DWORD timeout_ms = kAutomationTimeoutMs);
// The same as a tap on the key's half of the bar.
WINCE_PLATFORM_API bool TapSoftKey(int key, HWND owner = nullptr, DWORD timeout_ms = kAutomationTimeoutMs);
// The two soft keys' texts of a window's menu bar (null: the foreground
// window's); false when it has none.
WINCE_PLATFORM_API bool ReadSoftKeys(HWND owner, std::u16string *left, std::u16string *right);
// Taps the navigation bar's OK (shown while the foreground window has
// WS_EX_CAPTIONOKBTN); false when it is not shown or this process does not
// own the screen.
WINCE_PLATFORM_API bool PressNavigationBarOk(DWORD timeout_ms = kAutomationTimeoutMs);
// Raises or lowers the soft keyboard, returning when the windows have
// handled the broadcast and are idle again.
WINCE_PLATFORM_API bool SetSoftKeyboardUp(bool up, DWORD timeout_ms = kAutomationTimeoutMs);
// Taps a key of the soft keyboard (a letter, u' ', u'\b' backspace, u'\r'
// enter); false when the keyboard is down or has no such key.
WINCE_PLATFORM_API bool TapSoftKeyboardKey(char16_t key, DWORD timeout_ms = kAutomationTimeoutMs);
// The soft keyboard's state: up or down, and its rectangle on the screen.
struct SoftKeyboardState {
    bool up = false;
    RECT rect = {0, 0, 0, 0};
};
WINCE_PLATFORM_API SoftKeyboardState ReadSoftKeyboard();

// Acts on a request of the image's UI-request kinds (device/uirequests.h:
// a hardware key, a tap at a point, typed text, the soft keyboard, a
// rotation, an application to the front, an incoming call) in this process,
// exactly as the screen's owner acts on one another process queued, and
// returns when every UI thread is idle again. For a player of the device
// that owns the screen itself and must know when the step is done. False
// (LastAutomationError) when this process does not own the screen, the
// request makes no sense, the owner would drop it (no window at the point,
// none to take a key) or the threads stay busy past the timeout.
WINCE_PLATFORM_API bool ActOnUiRequest(const device::UiRequest &request, DWORD timeout_ms = kAutomationTimeoutMs);

}  // namespace wince
