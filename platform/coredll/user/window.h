// The window system's objects: window classes and windows, shared by the
// files of COREDLL's user part.
//
// A window belongs to the thread that created it and is named by a checked
// handle (kind Window): a destroyed window's HWND is refused from then on.
// The tree (parents, children in z-order, owners), the fields and the class
// table are guarded by UserLock(), which is never held while a window
// procedure runs.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform.h"

namespace wince {

struct MsgQueue;

// The own state of a window of a platform class (a dialog, a standard
// control): made by the class's code, freed with the window.
struct ClassState {
    virtual ~ClassState() = default;
};

// One scroll bar's values: the range, the page, the position and the
// position while the thumb is dragged.
struct ScrollValues {
    int min = 0, max = 0;
    UINT page = 0;
    int pos = 0;
    int track = 0;
    bool set = false;  // a window's bar: SetScrollInfo has been called for it
    bool disabled = false;  // a window's bar: EnableScrollBar(ESB_DISABLE_BOTH)
    bool tracking = false;  // a window's bar: the thumb is being dragged (drawn at `track`)
};

struct WindowClass {
    std::u16string name;
    std::string folded;  // the name case-folded, as classes compare
    ATOM atom = 0;
    // As registered; the names point into name and menu_name_text (or the
    // menu name is an integer resource).
    WNDCLASSW wc = {};
    std::u16string menu_name_text;
    std::vector<unsigned char> class_extra;
    bool system = false;  // registered by the platform; cannot be unregistered
    int windows = 0;      // live windows of the class
};

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> cls;
    uint32_t tid = 0;
    std::shared_ptr<MsgQueue> queue;  // the owner thread's

    WNDPROC proc = nullptr;
    DWORD style = 0;
    DWORD exstyle = 0;
    LONG_PTR id = 0;  // child windows: the control id; others: the menu
    LONG_PTR userdata = 0;
    HINSTANCE instance = nullptr;
    std::u16string text;
    std::vector<unsigned char> extra;

    HWND parent = nullptr;  // child windows only
    HWND owner = nullptr;   // top-level windows only
    std::vector<HWND> children;  // z-order, topmost first

    // Position and size in the parent's client coordinates (the screen's
    // for a top-level window). The client area is the whole window less
    // the window's own scroll bars while they show (user/ncscroll.cpp):
    // they lie along the right and bottom edges, so the client origin is
    // the window's.
    int x = 0, y = 0, cx = 0, cy = 0;
    // WM_SIZE and WM_MOVE are still due (an overlapped window gets them when
    // it is first shown).
    bool need_size = false;

    bool destroying = false;

    // Painting (user/paint.h), under UserLock: the update region in client
    // coordinates, whether its background is still to be erased, and a
    // count that moves with every change of the region.
    std::vector<RECT> update;
    bool erase = false;
    uint32_t paint_serial = 0;

    std::shared_ptr<ClassState> state;  // under UserLock
    ScrollValues scroll[2];             // the window's own SB_HORZ and SB_VERT bars
    bool nc_dirty = false;              // under UserLock: its own bars are to be painted again
};

// The window system's lock.
std::mutex &UserLock();

// The live window of a handle, or null (no error set).
std::shared_ptr<Window> WindowOf(HWND hwnd);
// The same, setting ERROR_INVALID_WINDOW_HANDLE when there is none.
std::shared_ptr<Window> CheckWindow(HWND hwnd);
// Calls the window's procedure (read under the lock, called without it).
LRESULT CallProcOf(const std::shared_ptr<Window> &w, UINT msg, WPARAM wParam, LPARAM lParam);

// Under UserLock: the screen position of a window's client origin.
void ScreenOriginLocked(const Window &w, int *x, int *y);
// Under UserLock: the window and all its descendants.
void CollectSubtreeLocked(HWND root, std::vector<HWND> *out);
// Under UserLock: top-level windows in z-order, topmost first.
const std::vector<HWND> &TopLevelLocked();
// Under UserLock: moves a window in its siblings' z-order behind `after`
// (or HWND_TOP, HWND_BOTTOM); true when the order changed.
bool PlaceInZOrderLocked(const std::shared_ptr<Window> &w, HWND after);
// Destroys the windows of a thread that has ended, without calling their
// procedures (the thread cannot run them any more).
void DestroyThreadWindows(uint32_t tid);

// Class table (under UserLock): a class by name or atom, or null.
std::shared_ptr<WindowClass> FindClassLocked(LPCWSTR name_or_atom);
// Registers a class of the platform (a standard control) under a fixed atom.
ATOM RegisterSystemClass(const WNDCLASSW *wc, ATOM atom);

// The state a platform class keeps for a window, when it is of type T; with
// `make`, a default-constructed one is made on first use. Null when the
// window is gone or keeps the state of another class.
template <class T>
std::shared_ptr<T> StateOf(HWND hwnd, bool make = false)
{
    auto w = WindowOf(hwnd);
    if (!w)
        return nullptr;
    std::lock_guard<std::mutex> lock(UserLock());
    if (make && !w->state)
        w->state = std::make_shared<T>();
    return std::dynamic_pointer_cast<T>(w->state);
}
template <class T>
std::shared_ptr<T> EnsureState(HWND hwnd)
{
    return StateOf<T>(hwnd, true);
}

// Under UserLock: the window and every window it is in have WS_VISIBLE.
bool VisibleLocked(const Window &w);

// The window's own scroll bars (user/ncscroll.cpp). Under UserLock: the
// client area (window coordinates, which are the client's), and the place
// of a bar (SB_HORZ, SB_VERT) while it shows, else empty.
RECT ClientAreaLocked(const Window &w);
RECT BarRectLocked(const Window &w, int bar);
// After SetScrollInfo and friends changed a window's bar: when its showing
// changed the client area did too (the window gets WM_SIZE); the bar is
// painted again when `redraw`.
void WindowBarChanged(HWND hwnd, bool showing_changed, bool redraw);
// Paints the window's own bars now (on the window's thread: WM_PAINT's
// dispatch, the drag of a thumb).
void PaintWindowBars(HWND hwnd);
// DefWindowProcW's part for the bars: WM_NCHITTEST (HTVSCROLL, HTHSCROLL,
// HTCLIENT, HTNOWHERE) and WM_NCLBUTTONDOWN on a bar (the tap or drag,
// with the capture held until the pen is lifted). False: not a message
// of theirs.
bool BarMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result);

// Activation across applications (user/appswitch.cpp). Another application
// (a name) takes the screen: each thread's active window gets WA_INACTIVE
// with lParam NULL and its focus WM_KILLFOCUS, on its own thread, and
// GetForegroundWindow answers NULL until the user comes back to a window
// of ours (its thread's activation restored with WA_ACTIVE). False when a
// thread did not answer in time (`why`), or the window is gone.
constexpr DWORD kForegroundTimeoutMs = 5000;
WINCE_PLATFORM_API bool OtherApplicationTakesScreen(const std::string &name, DWORD timeout_ms, std::string *why);
WINCE_PLATFORM_API bool ApplicationComesBack(HWND hwnd, DWORD timeout_ms, std::string *why);
WINCE_PLATFORM_API bool ScreenTakenByOtherApplication();
// The other application's name while it has the screen, else empty.
WINCE_PLATFORM_API std::string ApplicationWithScreen();

// A window's text and style, read and written under the lock.
std::u16string TextOf(HWND hwnd);
void StoreText(HWND hwnd, const std::u16string &text);
DWORD StyleOf(HWND hwnd);
// The calling thread's windows only: called when a window is about to be
// hidden or destroyed, so the focus and the activation leave it first.
void WindowLeaving(HWND hwnd);

// Writes the message trace event when the device setting trace.messages=1
// is on: kind msg.send or msg.post.
void TraceMessage(const char *kind, HWND hwnd, uint32_t thread_id, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace wince
