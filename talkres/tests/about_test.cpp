// The options sheet's about page, opened through talkres's CreateVTOpt on a
// UI thread of its own on the screen this process owns, its tab chosen as a
// user chooses it: the two presentations at the device's sizes, the logo and
// what keeps it away, the version and year lines, a translated template, the
// page's scrolling and what it releases when it closes.

#include <windows.h>

#include <fstream>
#include <string>

#include "coredll/automation/automation.h"
#include "coredll/platform.h"
#include "coredll/shell/shell.h"
#include "network.h"
#include "sheethost.h"
#include "talkres_test.h"

namespace {

const char16_t kLargeBtnKey[] = u"SoftWare\\Velmor\\DialStage\\LargeBtn";
const char16_t kLargeFace[] = u"Helvetica Neue LTd Pro 55 Roman";

std::u16string Text(HWND h)
{
    WCHAR sz[512] = {};
    GetWindowTextW(h, sz, 512);
    return std::u16string((const char16_t *)sz);
}

LOGFONTW FontOf(HWND h)
{
    LOGFONTW lf = {};
    HFONT f = (HFONT)SendMessageW(h, WM_GETFONT, 0, 0);
    if (f)
        GetObjectW(f, sizeof lf, &lf);
    return lf;
}

// A window's rectangle in its parent's client coordinates.
RECT InParent(HWND h)
{
    RECT r = {};
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, GetParent(h), (LPPOINT)&r, 2);
    return r;
}

// The page's bitmap statics: the logo window, when the page made one.
std::vector<HWND> BitmapChildren(HWND page)
{
    std::vector<HWND> out;
    for (HWND h = GetWindow(page, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if ((GetWindowLongW(h, GWL_STYLE) & SS_TYPEMASK) == SS_BITMAP)
            out.push_back(h);
    return out;
}

// The sheet's title line: its first "static" child.
std::u16string TitleLine(HWND sheet)
{
    for (HWND h = GetWindow(sheet, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
        WCHAR cls[32] = {};
        GetClassNameW(h, cls, 32);
        if (std::u16string((const char16_t *)cls) == u"static")
            return Text(h);
    }
    return u"";
}

void CopyHostFile(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    ASSERT_TRUE(in.good()) << from;
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    ASSERT_TRUE(out.good()) << to;
}

class AboutPageTest : public TalkresTest {
protected:
    void SetUp() override
    {
        TalkresTest::SetUp();
        std::string why;
        ASSERT_TRUE(wince::OwnScreen(&why)) << why;
        create_ = (PFN_CreateVTOpt)(void *)GetProcAddressW(module_, u"CreateVTOpt");
        ASSERT_NE(nullptr, create_);
        // The default device's logos, and a known time of talkres's file.
        ASSERT_TRUE(CreateDirectoryW(u"\\Windows", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
        for (const char *logo : {"VELMORABOUTLOGO.BMP", "VELMORABOUTLOGO2.BMP"})
            CopyHostFile(std::string(ABOUT_LOGO_DIR) + "/" + logo, image_dir() + "/root/Windows/" + logo);
        ASSERT_TRUE(store()->SetSetting("rom.time", "2026-06-15T12:00:00Z"));
        ASSERT_TRUE(vtnet::SetVersion(store(), 7));
    }
    void LargeButtons(bool on)
    {
        reg::SetDword(reg::kHKLM, kLargeBtnKey, u"DialerMode", on ? 5 : 0);
        reg::SetDword(reg::kHKLM, kLargeBtnKey, u"LargeMode", 12);
    }
    // The about page of the open sheet, chosen by its tab.
    HWND About(HWND sheet, const std::u16string &tab = u"About")
    {
        EXPECT_TRUE(wince::ChooseTabText(sheet, tab)) << wince::LastAutomationError();
        wince::SheetState st;
        EXPECT_TRUE(wince::ReadSheet(sheet, &st)) << wince::LastAutomationError();
        return st.page;
    }
    void Close(SheetHost &host, HWND sheet)
    {
        ASSERT_TRUE(wince::PressSoftKey(1, sheet)) << wince::LastAutomationError();
        ASSERT_TRUE(host.Wait());
    }
    // The two filled lines of a sheet opened afresh.
    std::pair<std::u16string, std::u16string> Lines()
    {
        SheetHost host(create_);
        HWND sheet = host.Sheet();
        EXPECT_NE(nullptr, sheet);
        if (!sheet)
            return {};
        HWND page = About(sheet);
        std::pair<std::u16string, std::u16string> lines(Text(GetDlgItem(page, 7209)), Text(GetDlgItem(page, 1033)));
        Close(host, sheet);
        return lines;
    }
    PFN_CreateVTOpt create_ = nullptr;
};

TEST_F(AboutPageTest, TheVersionLineShowsZeroWithoutAUsableLibrary)
{
    struct Case {
        const char *why;
        const char *install;  // a built module put in as Velmor3GVT.dll; null: none at all
    } cases[] = {
        {"the library missing", nullptr},
        {"the library without Velmor3GVT_GetVersion", "vtlacks_getversion.dll"},
        {"the library without Velmor3GVT_GetCF", "vtlacks_getcf.dll"},
    };
    // A complete binding is kept for the process's life, by the module of
    // an earlier test too: this one needs a process where none was made
    // (ctest runs each test in its own).
    if (GetModuleHandleW(u"Velmor3GVT.dll"))
        GTEST_SKIP() << "Velmor3GVT.dll was bound by an earlier test of this process";
    ASSERT_TRUE(store()->SetSetting("rom.exclude", "Velmor3GVT.dll"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        if (c.install)
            CopyHostFile(testing_support::BinDir() + "/" + c.install, image_dir() + "/root/Windows/Velmor3GVT.dll");
        EXPECT_EQ(u"Version 2.5.0", Lines().first);
    }
}

TEST_F(AboutPageTest, TheNormalPresentationFillsTheLinesAndCentresTheLogoBelowTheVersion)
{
    struct Case {
        int cx, cy;
        int font;  // the two enlarged fonts' height
    } cases[] = {{240, 320, 16}, {320, 240, 16}, {480, 800, 32}, {800, 480, 32}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "x" + std::to_string(c.cy));
        ASSERT_TRUE(wince::SetScreenSize(c.cx, c.cy));
        SheetHost host(create_);
        HWND sheet = host.Sheet();
        ASSERT_NE(nullptr, sheet);
        HWND page = About(sheet);
        EXPECT_EQ(u"About video calling", TitleLine(sheet));
        EXPECT_EQ(u"Version 2.5.7", Text(GetDlgItem(page, 7209)));
        EXPECT_EQ(u"\u00A9 2026 Velmor", Text(GetDlgItem(page, 1033)));
        LOGFONTW title = FontOf(GetDlgItem(page, 1030)), further = FontOf(GetDlgItem(page, 1032));
        EXPECT_EQ(c.font, title.lfHeight);
        EXPECT_GE(title.lfWeight, FW_BOLD);
        EXPECT_EQ(c.font, further.lfHeight);
        EXPECT_LT(further.lfWeight, FW_BOLD);

        std::vector<HWND> logos = BitmapChildren(page);
        ASSERT_EQ(1u, logos.size());
        HWND logo = logos[0];
        EXPECT_EQ(page, GetParent(logo));
        EXPECT_TRUE(GetWindowLongW(logo, GWL_STYLE) & WS_CHILD);
        RECT r = InParent(logo), version = InParent(GetDlgItem(page, 7209)), year = InParent(GetDlgItem(page, 1033));
        RECT client = {};
        GetClientRect(page, &client);
        EXPECT_EQ(96, r.right - r.left);
        EXPECT_EQ(36, r.bottom - r.top);
        EXPECT_LE(std::abs((r.left + r.right) - client.right), 1) << "centred across the page";
        EXPECT_GE(r.top, version.bottom);
        EXPECT_LE(r.bottom, year.top);

        // The range ends at the lowest line.
        SCROLLINFO si = {};
        ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si));
        EXPECT_EQ(InParent(GetDlgItem(page, 1034)).bottom, si.nMax);
        Close(host, sheet);
    }
}

// The large-button places are pixels of the 480 x 800 screen, in both
// orientations; the page is turned while it is open.
TEST_F(AboutPageTest, TheLargeButtonPresentationPutsEachLineAndTheLogoAtItsPlace)
{
    LargeButtons(true);
    ASSERT_TRUE(wince::SetScreenSize(480, 800));
    SheetHost host(create_);
    HWND sheet = host.Sheet();
    ASSERT_NE(nullptr, sheet);
    HWND page = About(sheet);
    struct Line {
        int id, height;
        int portrait_y, landscape_y;
    } lines[] = {{1030, 43, 188, 12}, {1035, 22, 246, 70}, {7209, 22, 278, 102},
                 {1033, 14, 530, 221}, {1032, 14, 545, 236}, {1034, 14, 560, 251}};
    struct Orientation {
        int cx, cy;
        int width;
        POINT logo;
    } orientations[] = {{480, 800, 480, {186, 479}}, {800, 480, 800, {346, 171}}, {480, 800, 480, {186, 479}}};
    for (const Orientation &o : orientations) {
        SCOPED_TRACE(o.cx);
        ASSERT_TRUE(wince::SetScreenSize(o.cx, o.cy));
        EXPECT_FALSE(host.Wait(20)) << "the sheet closed on rotation";
        for (const Line &l : lines) {
            SCOPED_TRACE(l.id);
            HWND h = GetDlgItem(page, l.id);
            RECT r = InParent(h);
            EXPECT_EQ(0, r.left);
            EXPECT_EQ(o.cx == 480 ? l.portrait_y : l.landscape_y, r.top);
            EXPECT_EQ(o.width, r.right - r.left) << "the table's width";
            LOGFONTW lf = FontOf(h);
            EXPECT_EQ(l.height, lf.lfHeight);
            EXPECT_EQ(500, lf.lfWeight);
            EXPECT_EQ(std::u16string(kLargeFace), std::u16string((const char16_t *)lf.lfFaceName));
            EXPECT_EQ((DWORD)SS_CENTER, GetWindowLongW(h, GWL_STYLE) & 0xF);
        }
        std::vector<HWND> logos = BitmapChildren(page);
        ASSERT_EQ(1u, logos.size());
        RECT r = InParent(logos[0]);
        EXPECT_EQ(o.logo.x, r.left);
        EXPECT_EQ(o.logo.y, r.top);
        EXPECT_EQ(109, r.right - r.left);
        EXPECT_EQ(41, r.bottom - r.top);
        EXPECT_EQ(u"Version 2.5.7", Text(GetDlgItem(page, 7209)));
    }
    Close(host, sheet);
}

// The table's places would put the lines beyond a 240-pixel screen's edge.
TEST_F(AboutPageTest, LargeButtonModeOnASmallScreenKeepsTheNormalPresentation)
{
    LargeButtons(true);
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
    SheetHost host(create_);
    HWND sheet = host.Sheet();
    ASSERT_NE(nullptr, sheet);
    HWND page = About(sheet);
    LOGFONTW lf = FontOf(GetDlgItem(page, 1030));
    EXPECT_EQ(16, lf.lfHeight);
    EXPECT_NE(std::u16string(kLargeFace), std::u16string((const char16_t *)lf.lfFaceName));
    RECT client = {};
    GetClientRect(page, &client);
    for (int id : {1030, 1035, 7209, 1033, 1032, 1034})
        EXPECT_LE(InParent(GetDlgItem(page, id)).right, client.right) << id;
    std::vector<HWND> logos = BitmapChildren(page);
    ASSERT_EQ(1u, logos.size());
    EXPECT_EQ(96, InParent(logos[0]).right - InParent(logos[0]).left);
    Close(host, sheet);
}

TEST_F(AboutPageTest, NoLogoWhileControlPanelLvExistsOrWithoutTheFile)
{
    struct Case {
        const char *why;
        bool large;
        bool lv;
    } cases[] = {
        {"ControlPanel\\LV, normal", false, true},
        {"ControlPanel\\LV, large buttons", true, true},
        {"no file, normal", false, false},
        {"no file, large buttons", true, false},
    };
    ASSERT_TRUE(wince::SetScreenSize(480, 800));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        LargeButtons(c.large);
        if (c.lv) {
            reg::CreateKey(reg::kHKLM, u"ControlPanel\\LV");
        } else {
            RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"ControlPanel\\LV");
            ASSERT_TRUE(DeleteFileW(c.large ? u"\\Windows\\VELMORABOUTLOGO2.BMP" : u"\\Windows\\VELMORABOUTLOGO.BMP"));
        }
        SheetHost host(create_);
        HWND sheet = host.Sheet();
        ASSERT_NE(nullptr, sheet);
        HWND page = About(sheet);
        std::vector<HWND> logos = BitmapChildren(page);
        if (c.lv) {
            EXPECT_TRUE(logos.empty());
        } else {
            // The window made before the file was tried stays empty, of no size.
            for (HWND h : logos) {
                RECT r = InParent(h);
                EXPECT_EQ(0, r.right - r.left);
                EXPECT_EQ(0, SendMessageW(h, STM_GETIMAGE, IMAGE_BITMAP, 0));
            }
        }
        EXPECT_EQ(u"Version 2.5.7", Text(GetDlgItem(page, 7209)));
        EXPECT_EQ(u"\u00A9 2026 Velmor", Text(GetDlgItem(page, 1033)));
        EXPECT_EQ(c.large ? 43 : 32, FontOf(GetDlgItem(page, 1030)).lfHeight);
        Close(host, sheet);
    }
}

// talkres's file time is the ROM's; the year is the one of the device's
// time zone.
TEST_F(AboutPageTest, TheYearIsTheFilesLocalYear)
{
    struct Case {
        const char *rom_time;
        const char *bias;  // minutes: UTC = local time + bias
        std::u16string year;
    } cases[] = {
        {"2026-01-01T00:30:00Z", "60", u"\u00A9 2025 Velmor"},  // still the last evening of 2025 here
        {"2026-01-01T00:30:00Z", "0", u"\u00A9 2026 Velmor"},
        {"2025-12-31T23:30:00Z", "-60", u"\u00A9 2026 Velmor"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.rom_time) + " bias " + c.bias);
        ASSERT_TRUE(store()->SetSetting("rom.time", c.rom_time));
        ASSERT_TRUE(store()->SetSetting("timezone.bias", c.bias));
        EXPECT_EQ(c.year, Lines().second);
    }
}

TEST_F(AboutPageTest, ComingBackToThePageRefillsTheLinesUnchanged)
{
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
    SheetHost host(create_);
    HWND sheet = host.Sheet();
    ASSERT_NE(nullptr, sheet);
    HWND page = About(sheet);
    HWND logo = BitmapChildren(page).at(0);
    const std::u16string version = Text(GetDlgItem(page, 7209)), year = Text(GetDlgItem(page, 1033));
    ASSERT_EQ(u"Version 2.5.7", version);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(wince::ChooseTabText(sheet, u"Display"));
        EXPECT_FALSE(IsWindowVisible(logo)) << "the logo stays on its page";
        EXPECT_EQ(page, About(sheet));
        EXPECT_EQ(version, Text(GetDlgItem(page, 7209)));
        EXPECT_EQ(year, Text(GetDlgItem(page, 1033)));
        EXPECT_EQ(u"About video calling", TitleLine(sheet));
        EXPECT_TRUE(IsWindowVisible(logo));
    }
    // A rotation brings the template's formats back, filled again.
    ASSERT_TRUE(wince::SetScreenSize(320, 240));
    EXPECT_EQ(version, Text(GetDlgItem(page, 7209)));
    EXPECT_EQ(year, Text(GetDlgItem(page, 1033)));
    Close(host, sheet);
}

// A translation whose formats take other arguments than the page passes is
// shown as it stands: nothing is read that was not passed.
TEST_F(AboutPageTest, ATranslatedTemplateWithOtherConversionsIsShownUnformatted)
{
    CopyHostFile(ABOUT_TRANSLATED_MUI, image_dir() + "/root/Windows/talkres.dll.0407.mui");
    ASSERT_TRUE(store()->SetSetting("ui.language", "0407"));
    ASSERT_TRUE(wince::SetScreenSize(320, 240));
    SheetHost host(create_);
    HWND sheet = host.Sheet();
    ASSERT_NE(nullptr, sheet);
    HWND page = About(sheet, u"Info");
    EXPECT_EQ(u"Info zur Videotelefonie", TitleLine(sheet));
    EXPECT_EQ(u"Version %d.%s", Text(GetDlgItem(page, 7209)));
    EXPECT_EQ(u"%c %d %s Velmor", Text(GetDlgItem(page, 1033)));
    // Turned to portrait, where the translation has no twin template.
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
    EXPECT_EQ(u"Version %d.%s", Text(GetDlgItem(page, 7209)));
    Close(host, sheet);
}

TEST_F(AboutPageTest, ScrollingMovesTheLinesAndTheLogoTogether)
{
    ASSERT_TRUE(wince::SetScreenSize(320, 240));
    // Without an owner: a tap's hit test counts the disabled owner of a
    // modal sheet as a window the page is in.
    SheetHost host(create_, false);
    HWND sheet = host.Sheet();
    ASSERT_NE(nullptr, sheet);
    HWND page = About(sheet);
    HWND logo = BitmapChildren(page).at(0);
    SCROLLINFO si = {};
    ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si));
    ASSERT_GT(si.nMax, (int)si.nPage) << "the landscape page is taller than the sheet";
    const RECT title = InParent(GetDlgItem(page, 1030)), mark = InParent(logo);
    // Each arrow moves a line from where the page is.
    const struct {
        wince::BarGesture gesture;
        int pos;
    } steps[] = {{wince::BarGesture::LineDown, 10}, {wince::BarGesture::LineDown, 20}, {wince::BarGesture::LineUp, 10}};
    for (const auto &s : steps) {
        SCOPED_TRACE(s.pos);
        ASSERT_TRUE(wince::ScrollWindowBar(page, SB_VERT, s.gesture)) << wince::LastAutomationError();
        ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si));
        EXPECT_EQ(s.pos, si.nPos);
        EXPECT_EQ(title.top - s.pos, InParent(GetDlgItem(page, 1030)).top);
        EXPECT_EQ(mark.top - s.pos, InParent(logo).top);
    }
    ASSERT_TRUE(wince::ScrollWindowBar(page, SB_VERT, wince::BarGesture::PageDown));
    ASSERT_TRUE(wince::ReadScrollInfo(page, SB_VERT, &si));
    const int maxPos = si.nMax - std::max((int)si.nPage - 1, 0);
    EXPECT_EQ(maxPos, si.nPos);
    EXPECT_EQ(title.top - maxPos, InParent(GetDlgItem(page, 1030)).top);
    RECT client = {};
    GetClientRect(page, &client);
    EXPECT_LE(InParent(GetDlgItem(page, 1034)).bottom, client.bottom + 1) << "the last line comes into view";
    Close(host, sheet);
}

// The page's fonts and the logo's bitmap go when the sheet closes, whichever
// presentation made them, even when the dialer's mode changed meanwhile.
TEST_F(AboutPageTest, ClosingTheSheetReleasesThePagesFontsAndBitmap)
{
    struct Case {
        const char *why;
        bool large_at_open, large_at_close;
    } cases[] = {
        {"normal", false, false},
        {"large buttons", true, true},
        {"large buttons turned off while open", true, false},
        {"large buttons turned on while open", false, true},
    };
    ASSERT_TRUE(wince::SetScreenSize(480, 800));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.why);
        LargeButtons(c.large_at_open);
        // Counted while the shell's navigation bar is not painting (a turn
        // of the screen, or the last case's sheet, has it repaint).
        ASSERT_TRUE(wince::WaitForWindowThread(wince::NavigationBarWindow()));
        std::map<std::string, int> before = wince::OpenHandles();
        SheetHost host(create_);
        HWND sheet = host.Sheet();
        ASSERT_NE(nullptr, sheet);
        About(sheet);
        EXPECT_GT(wince::OpenHandles()["bitmap"], before["bitmap"]);
        LargeButtons(c.large_at_close);
        Close(host, sheet);
        // The shell repaints its navigation bar once the sheet is gone, with a
        // font of its own for the moment it paints; count after that.
        ASSERT_TRUE(wince::WaitForWindowThread(wince::NavigationBarWindow()));
        std::map<std::string, int> after = wince::OpenHandles();
        EXPECT_EQ(before["font"], after["font"]);
        EXPECT_EQ(before["bitmap"], after["bitmap"]);
    }
}

}  // namespace
