// The fixture of the CallPrefsPlus tests: a fresh image (the talkres tests'
// fixture, for its registry helpers and trace) with the control panel's
// plug-in value and the pack's shipped switches, on a screen this process
// owns; CallPrefsPlus.dll stays loaded for the whole test, so its module
// state lives across the panel's openings as it does in a panel process,
// and so does controlpanel.dll.
#pragma once

#include <windows.h>

#include <string>

#include "coredll/automation/automation.h"
#include "sheethost.h"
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
    HMODULE panel_ = nullptr;
};

// The control panel's sheet (controlpanel.dll's RunPhoneSettings, loaded by
// the fixture) run on a UI thread of its own without an owner, as the
// panel's program runs it; the test is the user.
class PanelRun {
public:
    PanelRun();
    // The sheet once it is up and idle.
    HWND Sheet() { return host_.Sheet(); }
    // Taps the Advanced tab; the page that shows then.
    HWND OpenAdvanced();
    // Presses soft key 0 (OK, 2201) or 1 (Cancel, 2200) of the sheet.
    bool SoftKey(int key);
    // Waits until the sheet has closed.
    bool Wait(int ms = 5000) { return host_.Wait(ms); }
    int result() const { return host_.result(); }

private:
    SheetHost host_;
};

// A control's place in its page's client area.
RECT PlaceInPage(HWND page, int id);
bool IsChecked(HWND page, int id);
