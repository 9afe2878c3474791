// The phone's window on the host's UI thread: a top-level window over the
// work area, titled "Phone", that holds one screen at a time, each built
// from a talkres template (screens.h) as a child placed at the window's
// origin.
#pragma once

#include <windows.h>

#include <string>

#include "screens.h"

namespace phoneapp {

class Phone;

class PhoneWindow {
public:
    explicit PhoneWindow(Phone *phone);
    ~PhoneWindow();
    PhoneWindow(const PhoneWindow &) = delete;
    PhoneWindow &operator=(const PhoneWindow &) = delete;

    // On the UI thread: loads talkres, registers the host's classes, makes
    // the window and shows the dial pad. False with *why.
    bool Create(std::string *why);
    HWND hwnd() const { return hwnd_; }
    HWND screen() const { return screen_; }
    PhoneScreen current() const { return current_; }

    // Any thread: an incoming call from the network, shown on the UI thread.
    void PostIncomingCall(const std::string &number);

    // On the UI thread: replaces the screen with `which`, built for the
    // current screen size. False with *why when its template is missing.
    bool Show(PhoneScreen which, std::string *why);

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void FitToWorkArea();

    Phone *phone_;
    HMODULE talkres_ = nullptr;
    HWND hwnd_ = nullptr;
    HWND screen_ = nullptr;
    PhoneScreen current_ = PhoneScreen::DialPad;
};

}  // namespace phoneapp
