/*
 * Gives each test a known image, screen and registry, then drives the control panel's sheet the
 * way a user would. SetUp loads both DLLs and keeps the panel's export in a file-wide pointer,
 * which PanelRun's constructor hands to its host, so a PanelRun has to be made after SetUp and
 * before TearDown. OpenAdvanced and SoftKey act on the open sheet, recording a failed automation
 * step as a non-fatal failure, so callers still have to check for null or false.
 */
#include "panel_test.h"

namespace {
// The panel's export, resolved by the fixture.
PFN_CreateVTOpt g_run_phone_settings = nullptr;
}  // namespace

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
    panel_ = LoadLibraryW(u"controlpanel.dll");
    ASSERT_NE(nullptr, panel_);
    g_run_phone_settings = (PFN_CreateVTOpt)(void *)GetProcAddressW(panel_, u"RunPhoneSettings");
    ASSERT_NE(nullptr, g_run_phone_settings);
    reg::SetString(reg::kHKLM, u"ControlPanel\\Phone", u"PagesDll", u"CallPrefsPlus.dll");
    // As the default image ships them.
    reg::SetDword(reg::kHKLM, kPhoneKey, u"DelayToDialer", 0);
    reg::SetDword(reg::kHKLM, kExtendKey, u"SupportOpenSPKInFaceDown", 0);
    reg::SetDword(reg::kHKLM, kExtendKey, u"AddMenuAdvancedPhoneSetting", 0);
    SetLargeButtonMode(false);
}

void PanelTest::TearDown()
{
    g_run_phone_settings = nullptr;
    // GoogleTest calls TearDown even when an ASSERT cut SetUp short, so either handle may still be
    // null.
    if (panel_)
        FreeLibrary(panel_);
    if (plugin_)
        FreeLibrary(plugin_);
    TalkresTest::TearDown();
}

void PanelTest::SetLargeButtonMode(bool on)
{
    reg::SetDword(reg::kHKLM, kLargeBtnKey, u"DialerMode", on ? 5 : 0);
    reg::SetDword(reg::kHKLM, kLargeBtnKey, u"LargeMode", on ? 12 : 0);
}

PanelRun::PanelRun() : host_(g_run_phone_settings, false) {}

HWND PanelRun::OpenAdvanced()
{
    HWND sheet = Sheet();
    if (!sheet) {
        ADD_FAILURE() << "no sheet: " << wince::LastAutomationError();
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

RECT PlaceInPage(HWND page, int id)
{
    RECT r = {};
    GetWindowRect(GetDlgItem(page, id), &r);
    // A RECT is laid out as two POINTs, so a count of 2 converts both corners, from screen
    // coordinates (null) to the page's client area.
    MapWindowPoints(nullptr, page, (LPPOINT)&r, 2);
    return r;
}

bool IsChecked(HWND page, int id)
{
    // A control that cannot be read gives false, the same as an unchecked one.
    wince::ControlState s;
    return wince::ReadControl(GetDlgItem(page, id), &s) && s.check == BST_CHECKED;
}
