// What the parts of commctrl.dll share: the window procedures of its
// classes, and the few drawing helpers they paint with.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <map>
#include <mutex>
#include <new>
#include <string>

namespace commctrl {

LRESULT CALLBACK SheetWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK TabWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK ListViewWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// The window bytes of the sheet class: the dialog's own, then the sheet.
constexpr int kSheetSlot = 32;
constexpr int kSheetWindowBytes = kSheetSlot + (int)sizeof(void *);

// The dots per inch of the screen (96 or 192), and a length given at 96
// dpi scaled to it.
int ScreenDpi();
inline int Scale(int px96, int dpi) { return px96 * dpi / 96; }

// A window's text as a string.
std::u16string WindowText(HWND hwnd);
// A string argument that may be a resource id of `module` (loaded then,
// at most MAX_PATH - 1 characters); empty for NULL.
std::u16string StringArg(HINSTANCE module, LPCWSTR s);

void FillColor(HDC hdc, const RECT &r, COLORREF c);
// Copies text into a caller's buffer of cch units, cut to fit with its
// terminator; answers the units copied (0 for no buffer).
int CopyText(const std::u16string &from, LPWSTR to, int cch);

// The state of each window of a control class: made at its creation
// (WM_NCCREATE or WM_CREATE), freed at WM_NCDESTROY. A control is used
// from its own thread only; the table itself is shared.
// A module-wide object that is never destroyed (windows may outlive static
// destruction at exit) and lives in the module's own storage, not on the
// heap, so unloading the module leaves no unreachable allocation behind.
template <class T>
T &ModuleObject()
{
    alignas(T) static unsigned char storage[sizeof(T)];
    static T *object = new (storage) T();
    return *object;
}

template <class T>
class ControlStates {
public:
    // Makes or frees the state for the creation and destruction messages;
    // true with *result set when the message is one of those.
    bool Lifecycle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT *result)
    {
        if (msg == WM_NCCREATE || msg == WM_CREATE) {
            {
                std::lock_guard<std::mutex> lock(mu_);
                if (!states_.count(hwnd))
                    states_[hwnd] = new T();
            }
            *result = msg == WM_CREATE ? 0 : DefWindowProcW(hwnd, msg, wParam, lParam);
            return true;
        }
        if (msg == WM_NCDESTROY) {
            T *s = nullptr;
            {
                std::lock_guard<std::mutex> lock(mu_);
                auto it = states_.find(hwnd);
                if (it != states_.end()) {
                    s = it->second;
                    states_.erase(it);
                }
            }
            delete s;
            *result = DefWindowProcW(hwnd, msg, wParam, lParam);
            return true;
        }
        return false;
    }
    T *Of(HWND hwnd)
    {
        std::lock_guard<std::mutex> lock(mu_);
        auto it = states_.find(hwnd);
        return it == states_.end() ? nullptr : it->second;
    }

private:
    std::mutex mu_;
    std::map<HWND, T *> states_;
};
// Sends WM_NOTIFY with `hdr` (its hwndFrom, idFrom and code filled here
// for `from`) to from's parent; 0 without a parent.
LRESULT NotifyParent(HWND from, UINT code, NMHDR *hdr);

}  // namespace commctrl
