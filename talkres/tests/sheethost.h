// The host's UI thread for the options sheet's tests: an owner window and
// talkres's CreateVTOpt called on a thread of its own, as the host phone
// application opens the sheet.
#pragma once

#include <windows.h>

#include <atomic>
#include <thread>

#include "coredll/automation/automation.h"

typedef int(WINAPI *PFN_CreateVTOpt)(HWND);

// The host's UI thread: an owner window, and CreateVTOpt when asked. A
// message sent to the owner while the sheet is open calls CreateVTOpt again.
class SheetHost {
public:
    explicit SheetHost(PFN_CreateVTOpt create, bool owned = true) : create_(create)
    {
        thread_ = std::thread([this, owned] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = OwnerProc;
            wc.lpszClassName = u"OptionsTestOwner";
            RegisterClassW(&wc);
            owner_ = CreateWindowExW(0, u"OptionsTestOwner", u"Phone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                     nullptr, nullptr);
            SetWindowLongPtrW(owner_, GWLP_USERDATA, (LONG_PTR)this);
            tid_ = GetCurrentThreadId();
            result_ = create_(owned ? owner_.load() : nullptr);
            done_ = true;
            // The thread stays, idle, until the test ends: the action that
            // closed the sheet waits for it to become idle.
            MSG m;
            while (GetMessageW(&m, nullptr, 0, 0) > 0)
                DispatchMessageW(&m);
            DestroyWindow(owner_);
        });
    }
    ~SheetHost()
    {
        if (!Wait(8000)) {
            HWND sheet = Sheet(0);
            if (sheet)
                PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
            Wait(3000);
        }
        while (!tid_)
            Sleep(1);
        PostThreadMessageW(tid_, WM_QUIT, 0, 0);
        if (thread_.joinable())
            thread_.join();
    }
    // The sheet window once it is up and idle.
    HWND Sheet(DWORD timeout = 5000)
    {
        return wince::WaitForUiWindow(wince::WindowQuery().Class(u"PropSheet"), timeout);
    }
    bool Wait(int ms = 5000)
    {
        for (int waited = 0; !done_; ++waited) {
            if (waited >= ms)
                return false;
            Sleep(1);
        }
        return true;
    }
    int result() const { return result_; }
    // CreateVTOpt called again on the UI thread, inside the open sheet.
    int Nested() { return (int)SendMessageW(owner_, WM_APP, 0, 0); }
    HWND owner() const { return owner_; }

private:
    static LRESULT CALLBACK OwnerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
    {
        SheetHost *self = (SheetHost *)GetWindowLongPtrW(h, GWLP_USERDATA);
        if (msg == WM_APP && self)
            return self->create_(h);
        return DefWindowProcW(h, msg, wp, lp);
    }
    PFN_CreateVTOpt create_;
    std::thread thread_;
    std::atomic<HWND> owner_{nullptr};
    std::atomic<bool> done_{false};
    std::atomic<DWORD> tid_{0};
    std::atomic<int> result_{0};
};
