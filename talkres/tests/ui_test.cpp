// The dialog layout and drawing helpers, compiled in, on the dialogs of a
// module built from a real resource script (tests/fixtures/uifixture.rc):
// fonts, the large-button test, scroll positions, the sheet's title line,
// re-layout from a second template, focus tracking and the header painter.

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "coredll/automation/automation.h"
#include "coredll/platform.h"
#include <aygshell.h>
#include "talkres_test.h"
#include "ui/ui.h"

// The library entry's handle: the tests play the entry with the fixture.
HINSTANCE g_hInstance = NULL;

namespace {

std::u16string Text(HWND h)
{
    WCHAR buf[300] = {};
    GetWindowTextW(h, buf, 300);
    return std::u16string((const char16_t *)buf);
}

RECT ChildRect(HWND dlg, HWND child)
{
    RECT r = {};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dlg, (LPPOINT)&r, 2);
    return r;
}

RECT DlgUnits(HWND dlg, int x, int y, int cx, int cy)
{
    RECT r = {x, y, x + cx, y + cy};
    MapDialogRect(dlg, &r);
    return r;
}

bool SameRect(const RECT &a, const RECT &b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const RECT &r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

INT_PTR CALLBACK PlainDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// The id-less children of a dialog in creation order.
std::vector<HWND> IdlessChildren(HWND dlg)
{
    std::vector<HWND> out;
    for (HWND h = GetWindow(dlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
        if ((WORD)GetWindowLongW(h, GWL_ID) == 0xFFFF)
            out.push_back(h);
    return out;
}

class UiHelpersTest : public TalkresTest {
protected:
    void SetUp() override
    {
        TalkresTest::SetUp();
        fixture_ = LoadLibraryW(u"uifixture.dll");
        ASSERT_NE(nullptr, fixture_);
        g_hInstance = fixture_;
        HeaderStyleAttach();
    }
    void TearDown() override
    {
        HeaderStyleDetach();
        if (dlg_)
            DestroyWindow(dlg_);
        g_hInstance = NULL;
        if (fixture_)
            FreeLibrary(fixture_);
        TalkresTest::TearDown();
    }
    HWND Host()
    {
        dlg_ = CreateDialogParamW(fixture_, MAKEINTRESOURCEW(500), nullptr, PlainDlgProc, 0);
        EXPECT_NE(nullptr, dlg_);
        return dlg_;
    }

    HMODULE fixture_ = nullptr;
    HWND dlg_ = nullptr;
};

// --- Fonts ------------------------------------------------------------------

// The formats the about page takes from its template: used only when they
// take exactly the arguments given, in order.
TEST(FormatCheckTest, AFormatPassesOnlyWithExactlyTheArgumentsGiven)
{
    struct Case {
        const char16_t *format;
        const char *kinds;
        bool takes;
    } cases[] = {
        {u"Version %s.%d", "sd", true},
        {u"%ls build %u (%x)", "sdd", true},
        {u"%-8.3s|%05d", "sd", true},
        {u"%c %d Velmor", "cd", true},
        {u"%wc 100%% %i", "cd", true},
        {u"no conversions", "", true},
        {u"no conversions", "sd", false},
        {u"Version %d.%s", "sd", false},       // swapped: a pointer read as an int and the reverse
        {u"%c %d %s Velmor", "cd", false},     // a string that was never passed
        {u"Version %s", "sd", false},          // one too few
        {u"Version %hs.%d", "sd", false},      // a char string
        {u"Version %S.%d", "sd", false},
        {u"%C %d", "cd", false},               // a char
        {u"Version %s.%*d", "sd", false},      // a width from the arguments
        {u"Version %s.%n", "sd", false},       // a conversion wsprintfW does not have
        {u"Version %s.%d%", "sd", false},      // a lone percent sign at the end
        {u"Version %s.%lld", "sd", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format, c.format + std::char_traits<char16_t>::length(c.format)));
        EXPECT_EQ(c.takes, FormatTakesExactly(c.format, c.kinds) != FALSE);
    }
    EXPECT_FALSE(FormatTakesExactly(nullptr, "sd"));
}

TEST_F(UiHelpersTest, FontQualityIsClearTypeForEnglishAndKeptOnceComputed)
{
    EXPECT_EQ(CLEARTYPE_QUALITY, GetFontQuality());
    EXPECT_EQ(CLEARTYPE_QUALITY, GetFontQuality());
}

TEST_F(UiHelpersTest, CreateDlgFontOrsTheWeightIntoTheDCsFontAndSetsHeightFaceAndQuality)
{
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(nullptr, dc);
    LOGFONTW base = {};
    base.lfHeight = 11;
    base.lfWeight = FW_NORMAL;
    base.lfItalic = 1;
    wcscpy(base.lfFaceName, u"Tahoma");
    HFONT baseFont = CreateFontIndirectW(&base);
    HGDIOBJ old = SelectObject(dc, baseFont);

    struct Case {
        HDC dc;
        int weight;
        long expected;
    } cases[] = {
        {dc, 500, 500}, {dc, 700, 956}, {dc, 728, 984}, {dc, 0, 400}, {nullptr, 728, 728}, {nullptr, 0, 0},
    };
    for (const Case &c : cases) {
        HFONT f = CreateDlgFont(c.dc, nullptr, 26, c.weight);
        ASSERT_NE(nullptr, f) << c.weight;
        LOGFONTW lf = {};
        ASSERT_EQ((int)sizeof lf, GetObjectW(f, sizeof lf, &lf));
        EXPECT_EQ(c.expected, lf.lfWeight) << "weight " << c.weight << (c.dc ? " with a DC" : " without a DC");
        EXPECT_EQ(26, lf.lfHeight);
        EXPECT_EQ(CLEARTYPE_QUALITY, lf.lfQuality);
        EXPECT_EQ(DEFAULT_CHARSET, lf.lfCharSet);
        EXPECT_EQ(c.dc ? 1 : 0, lf.lfItalic);  // the rest of the DC's font is kept
        DeleteObject(f);
    }

    // A face replaces the DC's; one longer than the field is cut, never overrun.
    HFONT f = CreateDlgFont(dc, u"Helvetica Neue LTd Pro 55 Roman Condensed Extra", 43, 500);
    ASSERT_NE(nullptr, f);
    LOGFONTW lf = {};
    GetObjectW(f, sizeof lf, &lf);
    EXPECT_EQ(std::u16string(u"Helvetica Neue LTd Pro 55 Roman"), std::u16string((const char16_t *)lf.lfFaceName));
    DeleteObject(f);

    SelectObject(dc, old);
    DeleteObject(baseFont);
    DeleteDC(dc);
}

// --- Large-button mode --------------------------------------------------------

TEST_F(UiHelpersTest, LargeButtonModeNeedsDialerModeFiveAndLargeModeTwelve)
{
    const std::u16string key = u"SoftWare\\Velmor\\DialStage\\LargeBtn";
    struct Case {
        int dialer, large;  // -1: the value is absent
        bool on;
    } cases[] = {{5, 12, true}, {5, 11, false}, {4, 12, false}, {-1, 12, false}, {5, -1, false}, {-1, -1, false}};
    EXPECT_FALSE(IsLargeButtonMode());  // no key at all
    for (const Case &c : cases) {
        reg::Delete(reg::kHKLM, key, u"DialerMode");
        reg::Delete(reg::kHKLM, key, u"LargeMode");
        if (c.dialer >= 0)
            reg::SetDword(reg::kHKLM, key, u"DialerMode", (DWORD)c.dialer);
        if (c.large >= 0)
            reg::SetDword(reg::kHKLM, key, u"LargeMode", (DWORD)c.large);
        EXPECT_EQ(c.on, (bool)IsLargeButtonMode()) << c.dialer << "/" << c.large;
    }
    // A value of another type is not a mode.
    reg::Delete(reg::kHKLM, key, u"LargeMode");
    reg::SetString(reg::kHKLM, key, u"LargeMode", u"12");
    EXPECT_FALSE(IsLargeButtonMode());
}

// --- Scroll positions ---------------------------------------------------------

TEST_F(UiHelpersTest, ScrollPositionIsClampedAndZeroForAWindowWithoutOne)
{
    HWND w = CreateWindowExW(0, u"static", u"", WS_POPUP | WS_VSCROLL, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(nullptr, w);
    SCROLLINFO si = {sizeof si, SIF_RANGE | SIF_PAGE, 0, 100, 10, 0, 0};
    SetScrollInfo(w, SB_VERT, &si, FALSE);
    SetVScrollPos(w, 40);
    EXPECT_EQ(40, GetVScrollPos(w));
    SetVScrollPos(w, 500);
    EXPECT_EQ(91, GetVScrollPos(w));  // nMax - (nPage - 1)
    SetVScrollPos(w, -5);
    EXPECT_EQ(0, GetVScrollPos(w));
    DestroyWindow(w);
    EXPECT_EQ(0, GetVScrollPos(w));
    EXPECT_EQ(0, GetVScrollPos(nullptr));
}

// --- The sheet's title line ------------------------------------------------------

TEST_F(UiHelpersTest, SheetTitleGoesToTheSheetsFirstStaticChild)
{
    HWND sheet = CreateWindowExW(0, u"static", u"", WS_POPUP, 0, 0, 240, 300, nullptr, nullptr, nullptr, nullptr);
    HWND button = CreateWindowExW(0, u"button", u"tab", WS_CHILD, 0, 0, 10, 10, sheet, nullptr, nullptr, nullptr);
    HWND title = CreateWindowExW(0, u"static", u"old", WS_CHILD, 0, 0, 10, 10, sheet, nullptr, nullptr, nullptr);
    HWND second = CreateWindowExW(0, u"static", u"other", WS_CHILD, 0, 0, 10, 10, sheet, nullptr, nullptr, nullptr);
    HWND page = CreateWindowExW(0, u"static", u"", WS_CHILD, 0, 0, 10, 10, sheet, nullptr, nullptr, nullptr);
    SetSheetTitle(page, 7210);
    EXPECT_EQ(u"Display", Text(title));
    EXPECT_EQ(u"other", Text(second));
    EXPECT_EQ(u"tab", Text(button));
    SetSheetTitle(nullptr, 7210);  // nothing
    SetSheetTitle(sheet, 7210);    // a window without a parent: nothing
    EXPECT_EQ(u"", Text(sheet));
    DestroyWindow(sheet);

    // A sheet without a "static" child: no text changes.
    HWND bare = CreateWindowExW(0, u"static", u"", WS_POPUP, 0, 0, 240, 300, nullptr, nullptr, nullptr, nullptr);
    HWND tab = CreateWindowExW(0, u"button", u"tab", WS_CHILD, 0, 0, 10, 10, bare, nullptr, nullptr, nullptr);
    HWND dlgpage = CreateWindowExW(0, WC_DIALOG, u"", WS_CHILD, 0, 0, 10, 10, bare, nullptr, nullptr, nullptr);
    SipShowIM(SIPF_ON);
    SetSheetTitle(dlgpage, 7210);
    EXPECT_EQ(u"tab", Text(tab));
    EXPECT_EQ(u"", Text(dlgpage));
    EXPECT_EQ("0", store()->Setting("sip.up", ""));  // lowered all the same
    DestroyWindow(bare);
}

bool SipUp()
{
    SIPINFO si = {};
    si.cbSize = sizeof si;
    return SipGetInfo(&si) && (si.fdwFlags & SIPF_ON);
}

TEST_F(UiHelpersTest, SheetTitleLowersTheSoftKeyboardOnlyWhenTheSheetHasChildren)
{
    HWND sheet = CreateWindowExW(0, u"static", u"", WS_POPUP, 0, 0, 240, 300, nullptr, nullptr, nullptr, nullptr);
    HWND page = CreateWindowExW(0, WC_DIALOG, u"", WS_CHILD, 0, 0, 10, 10, sheet, nullptr, nullptr, nullptr);
    ASSERT_TRUE(SipShowIM(SIPF_ON));
    ASSERT_TRUE(SipUp());
    SetSheetTitle(page, 7210);  // the page is the sheet's only child
    EXPECT_FALSE(SipUp());
    DestroyWindow(page);

    // A page that is a popup owned by a sheet without children: nothing is
    // done, the keyboard stays up.
    HWND owned = CreateWindowExW(0, WC_DIALOG, u"", WS_POPUP, 0, 0, 10, 10, sheet, nullptr, nullptr, nullptr);
    ASSERT_EQ(sheet, GetParent(owned));
    ASSERT_EQ(nullptr, GetWindow(sheet, GW_CHILD));
    ASSERT_TRUE(SipShowIM(SIPF_ON));
    SetSheetTitle(owned, 7210);
    EXPECT_TRUE(SipUp());
    DestroyWindow(owned);
    DestroyWindow(sheet);
}

// --- Re-layout from a second template ---------------------------------------------

TEST_F(UiHelpersTest, ReLayoutPlacesEveryControlRefreshesTextsAndKeepsSelections)
{
    HWND dlg = Host();
    HWND list = GetDlgItem(dlg, 203), combo = GetDlgItem(dlg, 204);
    for (int i = 0; i < 5; ++i) {
        SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)u"item");
        SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)u"item");
    }
    SendMessageW(list, LB_SETCURSEL, 3, 0);
    std::vector<HWND> idless = IdlessChildren(dlg);
    ASSERT_EQ(2u, idless.size());
    const RECT secondBefore = ChildRect(dlg, idless[1]);

    EXPECT_TRUE(ApplyLayoutTemplate(fixture_, dlg, 501));
    EXPECT_TRUE(SameRect(DlgUnits(dlg, 10, 100, 70, 12), ChildRect(dlg, GetDlgItem(dlg, 201))));
    EXPECT_TRUE(SameRect(DlgUnits(dlg, 10, 120, 70, 14), ChildRect(dlg, GetDlgItem(dlg, 202))));
    EXPECT_TRUE(SameRect(DlgUnits(dlg, 90, 100, 60, 40), ChildRect(dlg, list)));
    // A drop-down list keeps its closed height; the template's is the dropped one.
    const RECT comboWant = DlgUnits(dlg, 90, 150, 60, 60), comboHas = ChildRect(dlg, combo);
    EXPECT_EQ(comboWant.left, comboHas.left);
    EXPECT_EQ(comboWant.top, comboHas.top);
    EXPECT_EQ(comboWant.right, comboHas.right);
    EXPECT_TRUE(SameRect(DlgUnits(dlg, 10, 150, 50, 10), ChildRect(dlg, idless[0])));
    EXPECT_TRUE(SameRect(secondBefore, ChildRect(dlg, idless[1])));
    EXPECT_EQ(u"Alpha moved", Text(GetDlgItem(dlg, 201)));
    EXPECT_EQ(u"Beta moved", Text(GetDlgItem(dlg, 202)));
    EXPECT_EQ(u"first moved", Text(idless[0]));
    EXPECT_EQ(u"second", Text(idless[1]));
    EXPECT_EQ(3, SendMessageW(list, LB_GETCURSEL, 0, 0));
    EXPECT_EQ(CB_ERR, SendMessageW(combo, CB_GETCURSEL, 0, 0));  // none before, none after
}

TEST_F(UiHelpersTest, TwoIdlessItemsMoveTheirOwnControlsAndTheResultIsFalse)
{
    HWND dlg = Host();
    std::vector<HWND> idless = IdlessChildren(dlg);
    ASSERT_EQ(2u, idless.size());
    EXPECT_FALSE(ApplyLayoutTemplate(fixture_, dlg, 503));
    EXPECT_TRUE(SameRect(DlgUnits(dlg, 0, 150, 50, 10), ChildRect(dlg, idless[0]))) << Show(ChildRect(dlg, idless[0]));
    EXPECT_TRUE(SameRect(DlgUnits(dlg, 60, 170, 50, 10), ChildRect(dlg, idless[1]))) << Show(ChildRect(dlg, idless[1]));
    EXPECT_EQ(u"one", Text(idless[0]));
    EXPECT_EQ(u"two", Text(idless[1]));
}

// Templates the re-layout refuses or cannot finish: what it still places.
TEST_F(UiHelpersTest, ReLayoutFailsOnMissingControlsAndBadTemplatesPlacingWhatItCan)
{
    struct Case {
        const char *what;
        UINT id;
        bool alphaMoved;  // where 201 ends up
        int x, y, cx, cy;
    } cases[] = {
        {"a control the dialog lacks", 502, true, 12, 110, 60, 10},
        {"a template cut short after its first item", 504, true, 3, 4, 30, 10},
        {"an extended template", 505, false, 5, 5, 60, 10},
        {"a caption without its terminator", 508, false, 5, 5, 60, 10},
        {"no such template", 999, false, 5, 5, 60, 10},
    };
    for (const Case &c : cases) {
        HWND dlg = Host();
        EXPECT_FALSE(ApplyLayoutTemplate(fixture_, dlg, c.id)) << c.what;
        EXPECT_TRUE(SameRect(DlgUnits(dlg, c.x, c.y, c.cx, c.cy), ChildRect(dlg, GetDlgItem(dlg, 201))))
            << c.what << ": " << Show(ChildRect(dlg, GetDlgItem(dlg, 201)));
        if (c.id == 502) {
            EXPECT_TRUE(SameRect(DlgUnits(dlg, 12, 140, 60, 14), ChildRect(dlg, GetDlgItem(dlg, 202))));
        }
        DestroyWindow(dlg);
        dlg_ = nullptr;
    }
}

TEST_F(UiHelpersTest, ReLayoutLoadsNewImagesOnlyIntoIconAndBitmapStatics)
{
    HWND dlg = Host();
    HWND icon = GetDlgItem(dlg, 206), bitmap = GetDlgItem(dlg, 207), frame = GetDlgItem(dlg, 208);
    const LRESULT iconBefore = SendMessageW(icon, STM_GETIMAGE, IMAGE_ICON, 0);
    const LRESULT bitmapBefore = SendMessageW(bitmap, STM_GETIMAGE, IMAGE_BITMAP, 0);
    ASSERT_NE(0, iconBefore);
    ASSERT_NE(0, bitmapBefore);

    EXPECT_TRUE(ApplyLayoutTemplate(fixture_, dlg, 506));
    const LRESULT iconAfter = SendMessageW(icon, STM_GETIMAGE, IMAGE_ICON, 0);
    EXPECT_NE(0, iconAfter);
    EXPECT_NE(iconBefore, iconAfter);  // icon 4 replaced icon 2
    EXPECT_EQ(bitmapBefore, SendMessageW(bitmap, STM_GETIMAGE, IMAGE_BITMAP, 0));  // bitmap 78 is missing
    // SS_BLACKFRAME (7) has both low bits set but is no icon static.
    EXPECT_EQ(0, SendMessageW(frame, STM_GETIMAGE, IMAGE_ICON, 0));
    EXPECT_EQ(0, SendMessageW(frame, STM_GETIMAGE, IMAGE_BITMAP, 0));

    EXPECT_TRUE(ApplyLayoutTemplate(fixture_, dlg, 507));
    const LRESULT bitmapAfter = SendMessageW(bitmap, STM_GETIMAGE, IMAGE_BITMAP, 0);
    EXPECT_NE(0, bitmapAfter);
    EXPECT_NE(bitmapBefore, bitmapAfter);
}

// --- Focus tracking ------------------------------------------------------------

// The control's own procedure before the subclass: records whether the
// parent's notice was already queued when the focus arrived.
WNDPROC g_buttonProc = nullptr;
int g_focusSeen = 0;
bool g_noticeQueuedFirst = false;
LRESULT CALLBACK RecordingProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_SETFOCUS) {
        ++g_focusSeen;
        MSG m;
        g_noticeQueuedFirst = PeekMessageW(&m, GetParent(h), WM_CONTROLFOCUSED, WM_CONTROLFOCUSED, PM_NOREMOVE);
    }
    return CallWindowProcW(g_buttonProc, h, msg, wp, lp);
}

TEST_F(UiHelpersTest, AFocusedControlPostsOneNoticeBeforeItsOwnProcedureRuns)
{
    HWND dlg = Host();
    HWND button = GetDlgItem(dlg, 202), list = GetDlgItem(dlg, 203), combo = GetDlgItem(dlg, 204);
    g_buttonProc = (WNDPROC)SetWindowLongPtrW(button, GWLP_WNDPROC, (LONG_PTR)RecordingProc);
    g_focusSeen = 0;
    static FocusTrackEntry table[] = {{202, nullptr}, {203, nullptr}, {299, nullptr}};
    InstallFocusTrack(dlg, table, 3);
    EXPECT_EQ((WNDPROC)RecordingProc, table[0].pfnPrev);
    EXPECT_EQ(nullptr, table[2].pfnPrev);  // no such control
    // Installed again (the page made anew): the saved procedures stay.
    InstallFocusTrack(dlg, table, 3);
    EXPECT_EQ((WNDPROC)RecordingProc, table[0].pfnPrev);
    EXPECT_NE((WNDPROC)FocusTrackWndProc, table[1].pfnPrev);
    EXPECT_EQ(4, SendMessageW(button, WM_GETTEXTLENGTH, 0, 0));  // "Beta", through the saved procedures

    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&m);
    SetFocus(list);
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&m);
    SetFocus(button);
    EXPECT_EQ(1, g_focusSeen);
    EXPECT_TRUE(g_noticeQueuedFirst);
    int notices = 0;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_CONTROLFOCUSED) {
            ++notices;
            EXPECT_EQ(dlg, m.hwnd);
            EXPECT_EQ((WPARAM)button, m.wParam);
            EXPECT_EQ(0, m.lParam);
        }
        DispatchMessageW(&m);
    }
    EXPECT_EQ(1, notices);

    // A control whose id is not in the table gets 0 for every message.
    SetWindowLongPtrW(combo, GWLP_WNDPROC, (LONG_PTR)FocusTrackWndProc);
    EXPECT_EQ(0, SendMessageW(combo, CB_ADDSTRING, 0, (LPARAM)u"x"));
    EXPECT_EQ(0, SendMessageW(combo, WM_GETTEXTLENGTH, 0, 0));
    InstallFocusTrack(dlg, nullptr, 0);
}

// --- The header painter ----------------------------------------------------------

// The header's parent: white static backgrounds, as a dialog of the pages
// answers them.
LRESULT CALLBACK HeaderHostProc(HWND h, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == WM_CTLCOLORSTATIC)
        return (LRESULT)GetStockObject(WHITE_BRUSH);
    return DefWindowProcW(h, msg, wp, lp);
}

// A header across the screen's width on a window, painted into the screen
// this process owns, read back pixel by pixel.
TEST_F(UiHelpersTest, TheHeaderDrawsItsLineOnTheBottomRowAndItsTextInsetAndCutBeforeTheScreenEdge)
{
    std::string why;
    ASSERT_TRUE(wince::OwnScreen(&why)) << why;
    const int screen = GetSystemMetrics(SM_CXSCREEN);
    struct Case {
        int x, width;
    } cases[] = {{0, screen}, {20, screen - 20}};
    for (const Case &c : cases) {
        std::atomic<HWND> header{nullptr};
        std::atomic<bool> quit{false};
        std::thread ui([&] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = HeaderHostProc;
            wc.hbrBackground = (HBRUSH)GetStockObject(WHITE_BRUSH);
            wc.lpszClassName = u"HeaderHost";
            RegisterClassW(&wc);
            HWND dlg = CreateWindowExW(0, u"HeaderHost", u"Header host", WS_POPUP | WS_VISIBLE, 0, 26, screen, 100,
                                       nullptr, nullptr, nullptr, nullptr);
            HWND h = CreateWindowExW(0, u"static",
                                     u"Video call forwarding settings for every line of this phone and more",
                                     WS_CHILD | WS_VISIBLE, c.x, 10, c.width, 30, dlg, nullptr, nullptr, nullptr);
            SetWindowLongPtrW(h, GWLP_WNDPROC, (LONG_PTR)HeaderWndProc);
            InvalidateRect(h, nullptr, TRUE);
            header = h;
            MSG m;
            while (!quit && GetMessageW(&m, nullptr, 0, 0) > 0)
                DispatchMessageW(&m);
            DestroyWindow(dlg);
        });
        while (!header)
            Sleep(1);
        ASSERT_TRUE(wince::WaitForWindowThread(header));
        wince::Screenshot shot;
        ASSERT_TRUE(wince::TakeScreenshot(header, &shot)) << wince::LastAutomationError();
        const uint32_t line = GetSysColor(COLOR_WINDOWFRAME) & 0xFFFFFF;
        const uint32_t back = shot.At(shot.width / 2, 2);
        EXPECT_EQ(0xFFFFFFu, back) << "the parent's static background";
        auto rgb = [](uint32_t px) { return (px & 0xFF) << 16 | (px & 0xFF00) | (px >> 16 & 0xFF); };
        for (int x = 0; x < shot.width; ++x) {
            EXPECT_EQ(rgb(line), shot.At(x, shot.height - 1)) << "bottom row at " << x;
        }
        EXPECT_NE(rgb(line), shot.At(shot.width / 2, shot.height - 2));
        // The text's ink: the pixels above the line that differ from the background.
        int left = shot.width, top = shot.height, right = -1;
        for (int y = 0; y < shot.height - 1; ++y)
            for (int x = 0; x < shot.width; ++x)
                if (shot.At(x, y) != back) {
                    left = std::min(left, x);
                    top = std::min(top, y);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << "no text drawn";
        EXPECT_GE(left, 6);
        EXPECT_LE(left, 8);
        EXPECT_GE(top, 6);
        EXPECT_LE(top, 10);
        const int screenRight = c.x + right;  // the header's left edge is at screen x c.x
        EXPECT_LT(screenRight, screen - 3) << "case at x " << c.x;
        EXPECT_GE(screenRight, screen - 3 - 8) << "the ellipsis ends near the margin, case at x " << c.x;
        quit = true;
        PostMessageW(header, WM_NULL, 0, 0);
        ui.join();
    }
}

}  // namespace
