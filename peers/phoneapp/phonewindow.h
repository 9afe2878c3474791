// The phone's window on the host's UI thread: a top-level window over the
// work area, titled "Phone", with the soft-key menu bar, that holds one
// screen at a time (screens.h), each made from its talkres template. Its
// keyboard focus takes the phone's keys:
//
//   0-9 * # +        (as characters) into the accumulator; during a call
//                    into the call's accumulator (tones)
//   Backspace        deletes the last digit
//   Talk (VK_TTALK)  dials the accumulator; answers an incoming call
//   End (VK_TEND)    ends the call, rejects an incoming call, else clears
//                    the accumulator
//   the video-call key (kVideoCallKey) starts \Windows\camdial.exe with the
//                    accumulator's number (or without one)
//   Esc              closes a pop-up
//
// The screens' buttons do the same when tapped. The soft keys: "Video call"
// and "Menu" on the dial pad, "End" and "Menu" on a call, "Answer" and
// "Ignore" on the alert, "Select" and "Cancel" on a pop-up.
//
// Everything here runs on the UI thread except the Post* functions.
#pragma once

#include <windows.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "screens.h"

namespace smartdial {
class RelayClient;
}

namespace phoneapp {

class Phone;

// The video-call key (a hardware key of the device): VK_APP1.
constexpr UINT kVideoCallKey = 0xC1;

// What the phone's window shows, for tests and pictures (read on the UI
// thread, or through Phone::Snapshot).
struct PhoneState {
    PhoneScreen screen = PhoneScreen::DialPad;
    PhoneScreen popup = PhoneScreen::DialPad;  // a pop-up's kind, when has_popup
    bool has_popup = false;
    int template_id = 0;
    int frame_id = 0;  // the frame the alert or pop-up sits in (0: none)
    std::u16string accumulator;
    std::u16string number;  // the call's or the incoming call's number ("" without one)
    bool in_call = false, ringing = false, video = false;
    bool led_on = false, idle_timer = false;
    int low_battery = -1;  // the percentage of the last low-battery warning (-1: none)
};

class PhoneWindow {
public:
    explicit PhoneWindow(Phone *phone);
    ~PhoneWindow();
    PhoneWindow(const PhoneWindow &) = delete;
    PhoneWindow &operator=(const PhoneWindow &) = delete;

    // Loads talkres and the phone's resources, registers the host's classes,
    // makes the window and shows the dial pad. False with *why.
    bool Create(std::string *why);
    HWND hwnd() const { return hwnd_; }
    HWND screen() const { return screen_; }
    HWND popup() const { return popup_; }
    // The state as the last complete action left it (an action that is
    // still running, waiting inside a sent message, is not seen half done).
    PhoneState State() const { return published_; }

    // Whether the window is inside one of its own actions (a modal sheet or
    // message box it opened runs in it): it must not be destroyed then.
    bool busy() const { return depth_ > 0; }
    // Asks the dialogs this window's actions opened (the options sheet, the
    // control panel, a message box) to close, as their Cancel would.
    void CancelDialogs();

    // Any thread: an incoming call from the network; a call that the phone
    // service finished (dialled, or taken over by the preprocessor).
    void PostIncomingCall(const std::string &number);
    void PostCallOutcome(const std::u16string &dest, const std::u16string &prefix, bool taken);

    // The menu's "Phone settings" entry opens the platform's phone settings
    // control panel (controlpanel.dll, with the plug-in's Advanced page)
    // owned by the phone's window; another opener may be put in its place
    // (null: the control panel again). When the panel cannot be opened the
    // entry says why in a message box.
    using SettingsOpener = bool (*)(HWND owner, std::string *why);
    static void SetSettingsOpener(SettingsOpener opener);

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static INT_PTR CALLBACK ScreenProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    bool OnScreenMessage(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam, INT_PTR *result);

    bool Show(PhoneScreen which, std::string *why);
    bool OpenPopup(PhoneScreen which, std::string *why);
    void ClosePopup();
    void Relayout();
    void FitToWorkArea();
    void SetMenuBar(HWND owner, int menu);
    void Prepare(PhoneScreen which);
    void Refresh();
    void SetText(int id, const std::u16string &text, HWND within = nullptr);

    void Command(int id);
    void Digit(char16_t c);
    void Backspace();
    void Talk();
    void End();
    void VideoCall();
    void Answer();
    void Reject();
    void CallStarts(const std::u16string &number, bool incoming, bool video);
    void CallEnds(const char *how);
    void IncomingCall(const std::u16string &number);
    void CallOutcome(const std::u16string &dest, const std::u16string &prefix, bool taken);
    void LowBattery(int percent);
    void MenuChoice(int index);
    void StartIdleTimer();
    void StopIdleTimer();
    void Led(bool on);
    void Relay(char16_t added, size_t before, size_t after);
    void DrainInbox();
    PhoneState Compute() const;

    // Counts the messages in hand; the state is published when the outermost
    // one is done.
    struct Busy {
        explicit Busy(PhoneWindow *w) : w_(w) { ++w_->depth_; }
        ~Busy()
        {
            if (--w_->depth_ == 0)
                w_->published_ = w_->Compute();
        }
        PhoneWindow *w_;
    };
    int depth_ = 0;
    PhoneState published_;

    // What other threads posted: an incoming call, or a call the phone
    // service finished.
    struct Posted {
        bool incoming;
        std::u16string number, prefix;
        bool taken;
    };
    std::mutex inbox_mu_;
    std::vector<Posted> inbox_;
    int bar_menu_ = 0;  // the menu of the phone window's bar

    Phone *phone_;
    HMODULE talkres_ = nullptr;
    HMODULE res_ = nullptr;
    HWND hwnd_ = nullptr;
    HWND screen_ = nullptr;
    HWND frame_ = nullptr;  // the frame that holds the alert or a pop-up (480x800, 800x480)
    HWND popup_ = nullptr;  // the pop-up's (or the framed alert's) dialog
    PhoneScreen current_ = PhoneScreen::DialPad;
    PhoneScreen popup_kind_ = PhoneScreen::DialPad;
    TemplateChoice choice_, popup_choice_;
    std::unique_ptr<smartdial::RelayClient> relay_;
    bool relay_open_ = false;

    std::u16string accumulator_;
    std::u16string tones_;  // digits typed during a call
    std::u16string number_;
    bool in_call_ = false, ringing_ = false, video_ = false, incoming_ = false;
    bool muted_ = false, held_ = false, speaker_ = false;
    bool led_ = false, idle_timer_ = false;
    DWORD call_start_ = 0;
    int low_battery_ = -1;
    std::vector<std::u16string> menu_;  // the menu pop-up's entries
};

}  // namespace phoneapp
