// The fixture of the CallPrefsPlus tests: a fresh image (the talkres tests'
// fixture, for its registry helpers and trace) with the control panel's
// plug-in value and the pack's shipped switches, on a screen this process
// owns; CallPrefsPlus.dll stays loaded for the whole test, so its module
// state lives across the panel's openings as it does in a panel process.
#pragma once

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "coredll/automation/automation.h"
#include "talkres_test.h"

extern const std::u16string kExtendKey;  // Software\Velmor\Phone\PhoneExtendSetting
extern const std::u16string kLargeBtnKey;

class PanelTest : public TalkresTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // The large-button dialer mode on or off (DialerMode 5, LargeMode 12).
    void SetLargeButtonMode(bool on);

    HMODULE plugin_ = nullptr;
};

// The control panel's sheet run on a UI thread of its own, as the panel's
// program runs it; the test is the user.
class PanelRun {
public:
    PanelRun();
    ~PanelRun();
    // The sheet once it is up and idle.
    HWND Sheet();
    // Taps the Advanced tab; the page that shows then.
    HWND OpenAdvanced();
    // Presses soft key 0 (OK, 2201) or 1 (Cancel, 2200) of the sheet.
    bool SoftKey(int key);
    // Waits until the sheet has closed.
    bool Wait(int ms = 5000);
    int result() const { return result_; }

private:
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<int> result_{-2};
    std::atomic<DWORD> tid_{0};
    std::string why_;
};

// A control's place in its page's client area.
RECT PlaceInPage(HWND page, int id);
bool IsChecked(HWND page, int id);
