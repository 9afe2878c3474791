#include "panel_test.h"

#include "panelhost.h"

const std::u16string kExtendKey = u"Software\\Velmor\\Phone\\PhoneExtendSetting";
const std::u16string kLargeBtnKey = u"SoftWare\\Velmor\\DialStage\\LargeBtn";

void PanelTest::SetUp()
{
    TalkresTest::SetUp();
    std::string why;
    ASSERT_TRUE(wince::OwnScreen(&why)) << why;
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
    plugin_ = LoadLibraryW(u"CallPrefsPlus.dll");
    ASSERT_NE(nullptr, plugin_);
    reg::SetString(reg::kHKLM, u"ControlPanel\\Phone", u"PagesDll", u"CallPrefsPlus.dll");
    // As the default image ships them.
    reg::SetDword(reg::kHKLM, kPhoneKey, u"DelayToDialer", 0);
    reg::SetDword(reg::kHKLM, kExtendKey, u"SupportOpenSPKInFaceDown", 0);
    reg::SetDword(reg::kHKLM, kExtendKey, u"AddMenuAdvancedPhoneSetting", 0);
    SetLargeButtonMode(false);
}

void PanelTest::TearDown()
{
    if (plugin_)
        FreeLibrary(plugin_);
    TalkresTest::TearDown();
}

void PanelTest::SetLargeButtonMode(bool on)
{
    reg::SetDword(reg::kHKLM, kLargeBtnKey, u"DialerMode", on ? 5 : 0);
    reg::SetDword(reg::kHKLM, kLargeBtnKey, u"LargeMode", on ? 12 : 0);
}

PanelRun::PanelRun()
{
    thread_ = std::thread([this] {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        tid_ = GetCurrentThreadId();
        int result = -1;
        if (!controlpanel::OpenPhoneSettings(nullptr, &why_, &result))
            result = -3;
        result_ = result;
        done_ = true;
        // The thread stays, idle, until the test is done with it: the action
        // that closed the sheet waits for it to become idle.
        while (GetMessageW(&m, nullptr, 0, 0) > 0)
            DispatchMessageW(&m);
    });
}

PanelRun::~PanelRun()
{
    if (!Wait(8000)) {
        if (HWND sheet = wince::FindUiWindow(wince::WindowQuery().Class(u"PropSheet")))
            PostMessageW(sheet, WM_COMMAND, IDCANCEL, 0);
        Wait(3000);
    }
    while (!tid_)
        Sleep(1);
    PostThreadMessageW(tid_, WM_QUIT, 0, 0);
    if (thread_.joinable())
        thread_.join();
}

HWND PanelRun::Sheet() { return wince::WaitForUiWindow(wince::WindowQuery().Class(u"PropSheet")); }

HWND PanelRun::OpenAdvanced()
{
    HWND sheet = Sheet();
    if (!sheet) {
        ADD_FAILURE() << "no sheet: " << why_ << wince::LastAutomationError();
        return nullptr;
    }
    if (!wince::ChooseTabText(sheet, u"Advanced")) {
        ADD_FAILURE() << "no Advanced tab: " << wince::LastAutomationError();
        return nullptr;
    }
    wince::SheetState st;
    if (!wince::ReadSheet(sheet, &st)) {
        ADD_FAILURE() << wince::LastAutomationError();
        return nullptr;
    }
    return st.page;
}

bool PanelRun::SoftKey(int key)
{
    HWND sheet = Sheet();
    if (!sheet)
        return false;
    if (!wince::PressSoftKey(key, sheet)) {
        ADD_FAILURE() << wince::LastAutomationError();
        return false;
    }
    return true;
}

bool PanelRun::Wait(int ms)
{
    for (int waited = 0; !done_; ++waited) {
        if (waited >= ms)
            return false;
        Sleep(1);
    }
    return true;
}

RECT PlaceInPage(HWND page, int id)
{
    RECT r = {};
    GetWindowRect(GetDlgItem(page, id), &r);
    MapWindowPoints(nullptr, page, (LPPOINT)&r, 2);
    return r;
}

bool IsChecked(HWND page, int id)
{
    wince::ControlState s;
    return wince::ReadControl(GetDlgItem(page, id), &s) && s.check == BST_CHECKED;
}
