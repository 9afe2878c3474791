// Property sheets run as their users run them: PropertySheetW on a UI
// thread of the test, the pages made from the templates of
// sheetfixture.dll, and the test acting from its own thread through
// automation (taps on tabs, keys, posted buttons) while the sheet's loop
// runs.

#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "coredll/automation/automation.h"
#include "fixtures/sheetfixture.h"
#include "testing/testsupport.h"

namespace {

// Runs real property sheets and checks what their callbacks and pages are told, by turning each
// callback and notification into a short string. PageProc, PageCallback and SheetCallback log on
// the sheet's thread, and the tests compare the resulting list exactly, so an extra, absent or
// reordered event fails. The fixture fills a header and pages, Run starts PropertySheetW and waits
// for its window to go idle, Press queues a button, and Result collects the return value. A
// PageBehaviour per page scripts its answers; tests set it before the start or while the sheet's
// thread is idle.
std::mutex g_mu;
std::vector<std::string> g_events;

void Log(const std::string &e)
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_events.push_back(e);
}

// Hands out a copy taken under the lock, so a caller can walk it while the sheet's thread goes on
// logging.
std::vector<std::string> Events()
{
    std::lock_guard<std::mutex> lock(g_mu);
    return g_events;
}

// Call it while the sheet's thread is idle: an event logged just after the clear would land in the
// next step's list.
void ClearEvents()
{
    std::lock_guard<std::mutex> lock(g_mu);
    g_events.clear();
}

// The events of one kind ("general:" ...), in order.
std::vector<std::string> EventsOf(const std::string &prefix)
{
    // The match is anchored at the start of the string: "general:" takes all of that page's
    // events, "general:apply" just its apply events.
    std::vector<std::string> out;
    for (const std::string &e : Events())
        if (e.compare(0, prefix.size(), prefix) == 0)
            out.push_back(e);
    return out;
}

// A null window gives false, and the class name is compared without regard to case.
bool IsSheet(HWND h)
{
    WCHAR buf[32] = {};
    GetClassNameW(h, buf, 32);
    return h && _wcsicmp(buf, WC_PROPSHEETW) == 0;
}

// What a test page does; its name prefixes its events.
struct PageBehaviour {
    std::string name;
    // Nonzero refuses PSN_KILLACTIVE: the page stays current and a pending OK stops there.
    LRESULT kill_answer = 0;
    // A PSNRET_ code. Zero is PSNRET_NOERROR, which lets the sheet close; the PSNRET_INVALID
    // answers used here keep it open.
    LRESULT apply_answer = 0;
    // Nonzero refuses PSN_QUERYCANCEL, so the sheet stays open and PSN_RESET is not sent.
    LRESULT cancel_answer = 0;
    // Makes the page call EndDialog on itself in the middle of PSN_APPLY.
    bool end_on_apply = false;
};

// Codes outside the list all become "notify", so an unexpected notification still shows up and
// breaks an exact comparison.
std::string NotifyName(UINT code)
{
    switch (code) {
    case PSN_SETACTIVE: return "setactive";
    case PSN_KILLACTIVE: return "killactive";
    case PSN_APPLY: return "apply";
    case PSN_RESET: return "reset";
    case PSN_QUERYCANCEL: return "querycancel";
    default: return "notify";
    }
}

INT_PTR CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // DWLP_USER is zero until WM_INITDIALOG stores the pointer, so messages that come earlier find
    // b null; the cases below test for that.
    PageBehaviour *b = (PageBehaviour *)GetWindowLongPtrW(hwnd, DWLP_USER);
    switch (msg) {
    case WM_INITDIALOG: {
        const PROPSHEETPAGEW *psp = (const PROPSHEETPAGEW *)lParam;
        // A page's WM_INITDIALOG carries its PROPSHEETPAGEW, whose lParam is the PageBehaviour
        // pointer that Page put there.
        b = (PageBehaviour *)psp->lParam;
        SetWindowLongPtrW(hwnd, DWLP_USER, (LONG_PTR)b);
        Log(b->name + ":init");
        return TRUE;
    }
    case WM_NOTIFY: {
        if (!b)
            return FALSE;
        const PSHNOTIFY *n = (const PSHNOTIFY *)lParam;
        LRESULT answer = 0;
        if (n->hdr.code == PSN_KILLACTIVE)
            answer = b->kill_answer;
        else if (n->hdr.code == PSN_APPLY)
            answer = b->apply_answer;
        else if (n->hdr.code == PSN_QUERYCANCEL)
            answer = b->cancel_answer;
        // The suffix turns a wrong sender into a different string, so each exact event list also
        // checks hwndFrom.
        Log(b->name + ":" + NotifyName(n->hdr.code) + (IsSheet(n->hdr.hwndFrom) ? "" : "(not from the sheet)"));
        if (n->hdr.code == PSN_APPLY && b->end_on_apply)
            EndDialog(hwnd, 7);
        // A dialog procedure's return value says just that the message was handled. The answer the
        // sheet reads is the one in DWLP_MSGRESULT, so it has to be set before returning TRUE.
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, answer);
        return TRUE;
    }
    // Logs activation that the sheet passes on to the page; FALSE leaves the default handling in
    // place.
    case WM_ACTIVATE:
        if (b)
            Log(b->name + (LOWORD(wParam) == WA_INACTIVE ? ":inactive" : ":active"));
        return FALSE;
    case WM_COMMAND:
        // The edit field's own notifications are left out.
        if (b && LOWORD(wParam) != IDC_GENERAL_NAME)
            Log(b->name + ":command " + std::to_string(LOWORD(wParam)));
        // The 5 given here is not what PropertySheetW returns: the "enddialog from a page" case
        // expects 0.
        if (LOWORD(wParam) == IDC_GENERAL_END)
            EndDialog(hwnd, 5);
        return TRUE;
    default:
        return FALSE;
    }
}

// Logs the making and release of a page. It relies on psp->lParam still holding the PageBehaviour
// pointer at release, which may come long after creation, and marks a call made without a sheet
// window, as for a page destroyed on its own.
UINT CALLBACK PageCallback(HWND hwnd, UINT msg, PROPSHEETPAGEW *psp)
{
    PageBehaviour *b = (PageBehaviour *)psp->lParam;
    Log(b->name + (msg == PSPCB_CREATE ? ":cb create" : ":cb release") + (IsSheet(hwnd) ? "" : " (no sheet)"));
    // Nonzero lets the page be made at PSPCB_CREATE; zero would refuse it.
    return 1;
}

// What the sheet callback does at PSCB_INITIALIZED.
std::function<void(HWND)> g_on_initialized;

// Logs the sheet's own callbacks. When a condition does not hold it appends a remark to the
// string, so the exact event list in the opening test checks the sheet's state as well as the
// order.
int CALLBACK SheetCallback(HWND hwnd, UINT msg, LPARAM lParam)
{
    switch (msg) {
    case PSCB_GETVERSION:
        Log("sheet:version");
        return 0x020E;
    case PSCB_GETTITLE:
        // The title is asked for before the sheet has a window; the tests expect the string
        // without this suffix.
        Log(std::string("sheet:title") + (hwnd ? " with a window" : ""));
        wcscpy((LPWSTR)lParam, TEXT("Sheet title"));
        return 0;
    case PSCB_INITIALIZED: {
        const bool hidden = !IsWindowVisible(hwnd);
        const bool has_tab = GetDlgItem(hwnd, IDC_PROPSHEET_TABCONTROL) != nullptr;
        // Sent from inside the callback, on the sheet's own thread, so the window procedure is
        // called directly. No page may exist yet at this point.
        const bool no_page = SendMessageW(hwnd, PSM_GETCURRENTPAGEHWND, 0, 0) == 0;
        Log(std::string("sheet:initialized") + (hidden && has_tab && no_page ? "" : " (not hidden, tabbed, empty)"));
        if (g_on_initialized)
            g_on_initialized(hwnd);
        return 0;
    }
    default:
        return 0;
    }
}

// Holds everything a running sheet points at. The header, the page descriptions and the behaviours
// are members because PropertySheetW uses them from ui_ while the test body goes on.
class SheetTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        module_ = LoadLibraryW(TEXT("sheetfixture.dll"));
        ASSERT_NE(module_, nullptr);
        // The event list and the hook are globals that outlive a test, so each test starts by
        // emptying them.
        ClearEvents();
        g_on_initialized = nullptr;
        // Index 0, 1 and 2 match the templates Start uses. Page stores addresses of these
        // elements, so the vector must not grow or be reassigned once a page has been described.
        pages_ = {{"general"}, {"details"}, {"about"}};
    }
    void TearDown() override
    {
        // The thread is joined before the library is freed and before the members go, because the
        // sheet's pages use both. Destroying a joinable std::thread would also end the process.
        if (ui_.joinable())
            ui_.join();
        g_on_initialized = nullptr;
        FreeLibrary(module_);
        FreshImageTest::TearDown();
    }

    // Describes one page: template tmpl from the fixture library, with pages_[index] as its
    // script. The callback flag is set so that creation and release are logged too.
    PROPSHEETPAGEW Page(int index, WORD tmpl)
    {
        PROPSHEETPAGEW p = {};
        p.dwSize = sizeof p;
        p.dwFlags = PSP_USECALLBACK;
        p.hInstance = module_;
        p.pszTemplate = MAKEINTRESOURCEW(tmpl);
        p.pfnDlgProc = PageProc;
        p.lParam = (LPARAM)&pages_[index];
        p.pfnCallback = PageCallback;
        return p;
    }

    // Starts the sheet on a UI thread and waits until it is up and idle.
    HWND Start(DWORD flags = PSH_PROPSHEETPAGE | PSH_USECALLBACK, UINT start = 0, int count = 3)
    {
        // All three descriptions are filled whatever count is; nPages tells the sheet how many of
        // them to take.
        psp_[0] = Page(0, IDD_PAGE_GENERAL);
        psp_[1] = Page(1, IDD_PAGE_DETAILS);
        psp_[2] = Page(2, IDD_PAGE_ABOUT);
        hdr_ = {};
        hdr_.dwSize = sizeof hdr_;
        hdr_.dwFlags = flags;
        hdr_.hInstance = module_;
        hdr_.pszCaption = TEXT("");
        hdr_.nPages = (UINT)count;
        hdr_.nStartPage = start;
        hdr_.ppsp = psp_;
        hdr_.pfnCallback = SheetCallback;
        return Run();
    }

    // Starts PropertySheetW on the current hdr_, which the caller must have filled. It returns
    // once the sheet's thread is idle, so the events of opening are complete by then. Tests that
    // need an unusual header call this directly instead of Start.
    HWND Run()
    {
        // Reset before the thread starts; a later reset could wipe out the thread's own true.
        done_ = false;
        ui_ = std::thread([this] {
            tid_ = GetCurrentThreadId();
            result_ = PropertySheetW(&hdr_);
            done_ = true;
        });
        HWND h = wince::WaitForUiWindow(wince::WindowQuery().Class(u"PropSheet"));
        EXPECT_NE(h, nullptr) << "PropertySheetW returned " << result_ << " before its sheet was up";
        return h;
    }

    // Waits for PropertySheetW to return; its result.
    int Result()
    {
        // 500 rounds of 10 ms give the sheet about five seconds to return.
        for (int i = 0; i < 500 && !done_; ++i)
            Sleep(10);
        EXPECT_TRUE(done_) << "the sheet is still open";
        // Joining just when done_ is set keeps a sheet that is still open from blocking the test
        // here; the expectation above reports it instead.
        if (ui_.joinable() && done_)
            ui_.join();
        return result_;
    }

    wince::SheetState Read(HWND sheet)
    {
        wince::SheetState st;
        EXPECT_TRUE(wince::ReadSheet(sheet, &st)) << wince::LastAutomationError();
        return st;
    }

    // Posts the press so that it is handled from the sheet's own loop, then waits for that thread.
    // The wait's result is dropped on purpose: after a successful OK or Cancel the window may
    // already be gone, which the wait reports as a failure.
    void Press(HWND sheet, int button)
    {
        PostMessageW(sheet, PSM_PRESSBUTTON, (WPARAM)button, 0);
        wince::WaitForWindowThread(sheet);
    }

    HMODULE module_ = nullptr;
    std::vector<PageBehaviour> pages_;
    PROPSHEETPAGEW psp_[3] = {};
    PROPSHEETHEADERW hdr_ = {};
    std::thread ui_;
    std::atomic<bool> done_{false};
    // Starts at -2, which differs from the -1, 0 and 1 the tests expect, so a message showing -2
    // means PropertySheetW had not returned.
    std::atomic<int> result_{-2};
    DWORD tid_ = 0;
};

TEST_F(SheetTest, OpensInTheRecommendedOrderWithOnlyTheStartPageMade)
{
    HWND sheet = Start();
    ASSERT_NE(sheet, nullptr);
    // Both title and PSCB_INITIALIZED come before the first page exists. The absence of details
    // and about events shows that those pages are not made yet.
    EXPECT_EQ(Events(), (std::vector<std::string>{"sheet:version", "sheet:title", "sheet:initialized",
                                                  "general:cb create", "general:init", "general:setactive",
                                                  "general:active"}));
    wince::SheetState st = Read(sheet);
    EXPECT_EQ(st.tabs, (std::vector<std::u16string>{u"General", u"Details", u"About"}));
    EXPECT_EQ(st.current, 0);
    EXPECT_EQ(st.title, u"Sheet title");
    ASSERT_NE(st.page, nullptr);
    EXPECT_EQ(GetParent(st.page), sheet);
    EXPECT_EQ(GetDlgCtrlID(st.tab), IDC_PROPSHEET_TABCONTROL);
    // The page lost the popup, caption and visible bits of its template
    // and is a control parent inside the sheet.
    const DWORD style = (DWORD)GetWindowLongW(st.page, GWL_STYLE);
    EXPECT_EQ(style & (WS_POPUP | WS_CAPTION), 0u);
    EXPECT_EQ(style & (WS_CHILD | DS_CONTROL), (DWORD)(WS_CHILD | DS_CONTROL));
    // The title line is the sheet's first static.
    HWND title = wince::FindUiWindow(wince::WindowQuery().Class(u"static").Within(sheet));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(GetParent(title), sheet);
    WCHAR buf[64] = {};
    GetWindowTextW(title, buf, 64);
    EXPECT_EQ(std::u16string((const char16_t *)buf), u"Sheet title");
    // The sheet fills the work area.
    RECT work, r;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(sheet, &r);
    EXPECT_TRUE(EqualRect(&work, &r));

    ClearEvents();
    Press(sheet, PSBTN_OK);
    EXPECT_EQ(Result(), 1);
    // Only the page that exists is applied; every page is released with
    // the sheet window.
    EXPECT_EQ(Events(), (std::vector<std::string>{"general:killactive", "general:apply", "general:cb release",
                                                  "details:cb release", "about:cb release"}));
}

TEST_F(SheetTest, TappingATabMakesItsPageOnTheFirstVisitOnly)
{
    HWND sheet = Start();
    ASSERT_NE(sheet, nullptr);
    ClearEvents();
    ASSERT_TRUE(wince::ChooseTabText(sheet, u"Details")) << wince::LastAutomationError();
    // The old page is asked before the new one is made, so a refusal leaves nothing to undo.
    // Activation moves last, after the new page has had its PSN_SETACTIVE.
    EXPECT_EQ(Events(), (std::vector<std::string>{"general:killactive", "details:cb create", "details:init",
                                                  "details:setactive", "general:inactive", "details:active"}));
    wince::SheetState st = Read(sheet);
    EXPECT_EQ(st.current, 1);
    HWND details = st.page;
    EXPECT_TRUE(IsWindowVisible(details));

    ASSERT_TRUE(wince::ChooseTab(sheet, 0));
    ClearEvents();
    ASSERT_TRUE(wince::ChooseTab(sheet, 1));
    // The second visit has no "cb create" or "init": the page was kept, and the handle compared
    // below is the same one.
    EXPECT_EQ(Events(), (std::vector<std::string>{"general:killactive", "details:setactive", "general:inactive",
                                                  "details:active"}));
    EXPECT_EQ(Read(sheet).page, details);

    ClearEvents();
    Press(sheet, PSBTN_OK);
    EXPECT_EQ(Result(), 1);
    // Both visited pages are applied once each, whichever is current; the third was not made and
    // hears nothing.
    EXPECT_EQ(EventsOf("general:apply").size(), 1u);
    EXPECT_EQ(EventsOf("details:apply").size(), 1u);
    EXPECT_TRUE(EventsOf("about:apply").empty());
}

// How a sheet ends, and what its pages are told.
struct EndCase {
    // Also becomes the test's name after the characters are replaced below, so two cases must
    // still differ once punctuation and spaces are underscores.
    const char *what;
    // Runs before the sheet starts; null when the pages keep their default answers.
    std::function<void(std::vector<PageBehaviour> &)> setup;
    std::function<void(HWND sheet)> act;
    bool closes;
    // Checked just for cases that close; the others give 0 as a filler.
    int result;
    std::vector<std::string> general_events;  // after the act
};

class SheetEndTest : public SheetTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(SheetEndTest, EndsAsItsPagesAnswer)
{
    const EndCase &c = GetParam();
    // Done before Start, while no other thread reads the behaviours.
    if (c.setup)
        c.setup(pages_);
    HWND sheet = Start();
    ASSERT_NE(sheet, nullptr);
    ClearEvents();
    c.act(sheet);
    // The acts that post return at once; this waits until the sheet's thread has dealt with them,
    // or finds the window already gone.
    wince::WaitForWindowThread(sheet);
    std::vector<std::string> general;
    // The page callback's events are left out, since a closing sheet adds "general:cb release" and
    // an open one does not. What remains is just what the page was told.
    for (const std::string &e : EventsOf("general:"))
        if (e.find(":cb ") == std::string::npos)
            general.push_back(e);
    EXPECT_EQ(general, c.general_events);
    if (c.closes) {
        EXPECT_EQ(Result(), c.result);
    } else {
        EXPECT_FALSE(done_) << "the sheet closed";
        EXPECT_TRUE(IsWindowVisible(sheet));
        EXPECT_EQ(Read(sheet).current, 0);
        // Drops the refusal so that Cancel can close the sheet. Assigning into the element keeps
        // its address, which the page still holds.
        pages_[0] = PageBehaviour{"general"};
        Press(sheet, PSBTN_CANCEL);
        EXPECT_EQ(Result(), 0);
    }
}

void Post(HWND sheet, UINT msg, WPARAM wParam) { PostMessageW(sheet, msg, wParam, 0); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SheetEndTest,
    ::testing::Values(
        EndCase{"ok", nullptr, [](HWND s) { Post(s, PSM_PRESSBUTTON, PSBTN_OK); }, true, 1,
                {"general:killactive", "general:apply"}},
        EndCase{"idok", nullptr, [](HWND s) { Post(s, WM_COMMAND, IDOK); }, true, 1,
                {"general:killactive", "general:apply"}},
        EndCase{"enter", nullptr, [](HWND s) { wince::PressKey(s, VK_RETURN); }, true, 1,
                {"general:killactive", "general:apply"}},
        EndCase{"cancel", nullptr, [](HWND s) { Post(s, PSM_PRESSBUTTON, PSBTN_CANCEL); }, true, 0,
                {"general:querycancel", "general:reset"}},
        EndCase{"idcancel", nullptr, [](HWND s) { Post(s, WM_COMMAND, IDCANCEL); }, true, 0,
                {"general:querycancel", "general:reset"}},
        EndCase{"escape", nullptr, [](HWND s) { wince::PressKey(s, VK_ESCAPE); }, true, 0,
                {"general:querycancel", "general:reset"}},
        EndCase{"killactive refused", [](std::vector<PageBehaviour> &p) { p[0].kill_answer = TRUE; },
                [](HWND s) { Post(s, PSM_PRESSBUTTON, PSBTN_OK); }, false, 0, {"general:killactive"}},
        EndCase{"apply invalid, no page change",
                [](std::vector<PageBehaviour> &p) { p[0].apply_answer = PSNRET_INVALID_NOCHANGEPAGE; },
                [](HWND s) { Post(s, PSM_PRESSBUTTON, PSBTN_OK); }, false, 0,
                {"general:killactive", "general:apply"}},
        EndCase{"apply invalid", [](std::vector<PageBehaviour> &p) { p[0].apply_answer = PSNRET_INVALID; },
                [](HWND s) { Post(s, PSM_PRESSBUTTON, PSBTN_OK); }, false, 0,
                {"general:killactive", "general:apply"}},
        EndCase{"querycancel refused", [](std::vector<PageBehaviour> &p) { p[0].cancel_answer = TRUE; },
                [](HWND s) { Post(s, PSM_PRESSBUTTON, PSBTN_CANCEL); }, false, 0, {"general:querycancel"}},
        EndCase{"enddialog from a page",
                nullptr,
                [](HWND s) {
                    // The button belongs to the page, not the sheet, so it has to be looked up in
                    // the current page's window.
                    HWND page = PropSheet_GetCurrentPageHwnd(s);
                    wince::Click(GetDlgItem(page, IDC_GENERAL_END));
                },
                true, 0, {"general:command 102"}},
        EndCase{"enddialog while applying", [](std::vector<PageBehaviour> &p) { p[0].end_on_apply = true; },
                [](HWND s) { Post(s, PSM_PRESSBUTTON, PSBTN_OK); }, true, 0,
                {"general:killactive", "general:apply"}}),
    [](const ::testing::TestParamInfo<EndCase> &i) {
        // GoogleTest names take letters, digits and underscores. "apply invalid, no page change"
        // becomes "apply_invalid__no_page_change", the comma and the space each giving one
        // underscore.
        std::string n = i.param.what;
        for (char &ch : n)
            if (!isalnum((unsigned char)ch))
                ch = '_';
        return n;
    });

TEST_F(SheetTest, ARefusedKillActiveKeepsTheTab)
{
    pages_[0].kill_answer = TRUE;
    HWND sheet = Start();
    ASSERT_NE(sheet, nullptr);
    HWND general = Read(sheet).page;
    // True although the page refuses: ChooseTab reports here that the tap was delivered, so the
    // state has to be read to see that the tab did not change.
    ASSERT_TRUE(wince::ChooseTab(sheet, 2));
    wince::SheetState st = Read(sheet);
    EXPECT_EQ(st.current, 0);
    EXPECT_EQ(st.page, general);
    EXPECT_TRUE(EventsOf("about:").empty());
    pages_[0].kill_answer = 0;
    Press(sheet, PSBTN_CANCEL);
    EXPECT_EQ(Result(), 0);
}

TEST_F(SheetTest, AnApplyRefusalOnAnotherPageMakesThatPageCurrent)
{
    pages_[1].apply_answer = PSNRET_INVALID;
    HWND sheet = Start();
    ASSERT_NE(sheet, nullptr);
    // Visiting the second page makes it, since pages that do not exist are not applied; going back
    // leaves the first one current when OK is pressed.
    ASSERT_TRUE(wince::ChooseTab(sheet, 1));
    ASSERT_TRUE(wince::ChooseTab(sheet, 0));
    Press(sheet, PSBTN_OK);
    EXPECT_FALSE(done_);
    EXPECT_EQ(Read(sheet).current, 1);
    pages_[1].apply_answer = PSNRET_NOERROR;
    Press(sheet, PSBTN_OK);
    EXPECT_EQ(Result(), 1);
}

TEST_F(SheetTest, CommandsItDoesNotOwnGoToTheCurrentPage)
{
    HWND sheet = Start();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(wince::ChooseTab(sheet, 1));
    ClearEvents();
    // As the menu bar sends its soft keys' commands to the sheet.
    PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(2200, 0), 0);
    wince::WaitForWindowThread(sheet);
    EXPECT_EQ(Events(), (std::vector<std::string>{"details:command 2200"}));
    Press(sheet, PSBTN_CANCEL);
    EXPECT_EQ(Result(), 0);
}

TEST_F(SheetTest, TheSheetsActivationReachesTheCurrentPage)
{
    HWND sheet = Start();
    ASSERT_NE(sheet, nullptr);
    ClearEvents();
    // SendMessageW returns after the sheet has handled the message, so no wait is needed before
    // reading the events.
    SendMessageW(sheet, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, 0), 0);
    SendMessageW(sheet, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, 0), 0);
    EXPECT_EQ(Events(), (std::vector<std::string>{"general:inactive", "general:active"}));
    Press(sheet, PSBTN_CANCEL);
    EXPECT_EQ(Result(), 0);
}

TEST_F(SheetTest, APressWhileTheSheetClosesIsIgnored)
{
    // A page that posts another press while it applies, as the options
    // sheet's pages do.
    HWND sheet = Start();
    ASSERT_NE(sheet, nullptr);
    // All three are queued without waiting, so the later two can arrive while the first is closing
    // the sheet. A second OK that counted would give two applies, and the Cancel would log a
    // reset.
    PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
    PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
    EXPECT_EQ(Result(), 1);
    EXPECT_EQ(EventsOf("general:apply").size(), 1u);
    EXPECT_TRUE(EventsOf("general:reset").empty());
}

TEST_F(SheetTest, TabsSetToTheBottomAfterCreationMoveThereAtTheNextLayout)
{
    // Set before Start because it runs on the sheet's thread at PSCB_INITIALIZED, when the tab
    // control exists but no page does.
    g_on_initialized = [](HWND sheet) {
        HWND tab = GetDlgItem(sheet, IDC_PROPSHEET_TABCONTROL);
        SetWindowLongW(tab, GWL_STYLE, GetWindowLongW(tab, GWL_STYLE) | TCS_BOTTOM);
    };
    HWND sheet = Start();
    ASSERT_NE(sheet, nullptr);
    wince::SheetState st = Read(sheet);
    EXPECT_TRUE(st.tabs_at_bottom);
    RECT sheet_r, tab_r, page_r;
    GetWindowRect(sheet, &sheet_r);
    GetWindowRect(st.tab, &tab_r);
    GetWindowRect(st.page, &page_r);
    // At the bottom the tabs end flush with the sheet, and the page must end at or above their top
    // edge while keeping some height.
    EXPECT_EQ(tab_r.bottom, sheet_r.bottom);
    EXPECT_LE(page_r.bottom, tab_r.top);
    EXPECT_GT(page_r.bottom - page_r.top, 0);
    Press(sheet, PSBTN_CANCEL);
    EXPECT_EQ(Result(), 0);
}

TEST_F(SheetTest, WithoutTcsBottomTheTabsSitUnderTheTitle)
{
    HWND sheet = Start();
    ASSERT_NE(sheet, nullptr);
    wince::SheetState st = Read(sheet);
    RECT tab_r, page_r;
    GetWindowRect(st.tab, &tab_r);
    GetWindowRect(st.page, &page_r);
    EXPECT_FALSE(st.tabs_at_bottom);
    EXPECT_LE(tab_r.bottom, page_r.top);
    Press(sheet, PSBTN_CANCEL);
    EXPECT_EQ(Result(), 0);
}

// Records the sheet's WM_WINDOWPOSCHANGED flags through a subclass, as the
// options sheet's subclass watches them.
WNDPROC g_previous = nullptr;
// Filled by SubclassProc on the sheet's thread without a lock, so read or clear these two lists
// just when that thread is idle or not running.
std::vector<UINT> g_moves;
std::vector<UINT> g_seen;

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // Recorded before the call is passed on, so a message counts as seen whatever the sheet's own
    // procedure does with it.
    g_seen.push_back(msg);
    if (msg == WM_WINDOWPOSCHANGED)
        g_moves.push_back(((const WINDOWPOS *)lParam)->flags);
    return CallWindowProcW(g_previous, hwnd, msg, wParam, lParam);
}

TEST_F(SheetTest, AMaximizedSheetFitsItselfToARotationWithoutNoOwnerZOrder)
{
    g_moves.clear();
    g_seen.clear();
    g_on_initialized = [](HWND sheet) {
        // Installed at PSCB_INITIALIZED, early enough to see the activation that follows when the
        // first page is shown.
        g_previous = (WNDPROC)SetWindowLongPtrW(sheet, GWLP_WNDPROC, (LONG_PTR)SubclassProc);
    };
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
    HWND sheet = Start(PSH_PROPSHEETPAGE | PSH_USECALLBACK | PSH_MAXIMIZE | PSH_HASHELP | 0x1000 | PSH_PROPTITLE);
    ASSERT_NE(sheet, nullptr);
    wince::WaitForWindowThread(sheet);
    // Forgets the moves made while opening, so what is left comes from the rotation.
    g_moves.clear();
    ASSERT_TRUE(wince::SetScreenSize(320, 240));
    wince::WaitForWindowThread(sheet);
    RECT work, r;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(sheet, &r);
    EXPECT_TRUE(EqualRect(&work, &r));
    // The sheet's own fit, and nothing from the shell's later move.
    ASSERT_FALSE(g_moves.empty());
    // SetScreenSize broadcasts WM_SETTINGCHANGE first and then moves maximized windows with
    // SWP_NOOWNERZORDER. A sheet that has already fitted itself does not change in that second
    // move, so no entry should carry the flag.
    for (UINT f : g_moves)
        EXPECT_EQ(f & SWP_NOOWNERZORDER, 0u);
    // The page follows.
    RECT page_r;
    GetWindowRect(PropSheet_GetCurrentPageHwnd(sheet), &page_r);
    EXPECT_EQ(page_r.right - page_r.left, 320);
    // The subclass saw the sheet's messages: its activation and the
    // broadcast.
    EXPECT_NE(std::find(g_seen.begin(), g_seen.end(), (UINT)WM_ACTIVATE), g_seen.end());
    EXPECT_NE(std::find(g_seen.begin(), g_seen.end(), (UINT)WM_SETTINGCHANGE), g_seen.end());
    Press(sheet, PSBTN_CANCEL);
    EXPECT_EQ(Result(), 0);
    wince::SetScreenSize(240, 320);
}

TEST_F(SheetTest, FailsWithMinusOneWhenItCannotBeMade)
{
    // A missing template: nothing is called back, nothing is shown.
    psp_[0] = Page(0, 999);
    hdr_ = {};
    hdr_.dwSize = sizeof hdr_;
    hdr_.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK;
    hdr_.nPages = 1;
    hdr_.ppsp = psp_;
    hdr_.pfnCallback = SheetCallback;
    // Called on the test's own thread, since a failing call returns at once without running a
    // loop.
    EXPECT_EQ(PropertySheetW(&hdr_), -1);
    EXPECT_TRUE(EventsOf("sheet:").empty());

    EXPECT_EQ(PropertySheetW(nullptr), -1);
    // Each of the following headers is a copy of hdr_ with one thing changed: too small a size, no
    // pages, or a handle that no page has.
    PROPSHEETHEADERW small = hdr_;
    small.dwSize = 12;
    EXPECT_EQ(PropertySheetW(&small), -1);
    PROPSHEETHEADERW none = hdr_;
    none.nPages = 0;
    EXPECT_EQ(PropertySheetW(&none), -1);
    PROPSHEETHEADERW stale = hdr_;
    // Without PSH_PROPSHEETPAGE the header's phpage is read as an array of handles instead of ppsp
    // as descriptions.
    stale.dwFlags = 0;
    HPROPSHEETPAGE bogus = (HPROPSHEETPAGE)0x1234;
    stale.phpage = &bogus;
    EXPECT_EQ(PropertySheetW(&stale), -1);
    EXPECT_TRUE(wince::TopLevelWindows(GetCurrentThreadId()).empty());
}

TEST_F(SheetTest, CreatePropertySheetPageCopiesItsInput)
{
    WCHAR title[16];
    wcscpy(title, TEXT("First"));
    PROPSHEETPAGEW p = Page(0, IDD_PAGE_GENERAL);
    p.dwFlags |= PSP_USETITLE;
    p.pszTitle = title;
    HPROPSHEETPAGE pages[2];
    pages[0] = CreatePropertySheetPageW(&p);
    // The description changes after the copy: the copy keeps what it was.
    wcscpy(title, TEXT("Changed"));
    p = Page(1, IDD_PAGE_DETAILS);
    p.dwFlags |= PSP_USETITLE;
    p.pszTitle = MAKEINTRESOURCEW(IDS_PAGE_TITLE);
    pages[1] = CreatePropertySheetPageW(&p);
    // Clears the pointer in the caller's description after the copy. If the handle still read it,
    // PageCallback and PageProc would be working with a null behaviour.
    p.lParam = 0;
    ASSERT_NE(pages[0], nullptr);
    ASSERT_NE(pages[1], nullptr);

    hdr_ = {};
    hdr_.dwSize = sizeof hdr_;
    hdr_.dwFlags = PSH_USECALLBACK;
    hdr_.hInstance = module_;
    hdr_.nPages = 2;
    hdr_.phpage = pages;
    hdr_.pfnCallback = SheetCallback;
    HWND sheet = Run();
    ASSERT_NE(sheet, nullptr);
    // "First" shows that the title's text was copied, not its address; "Titled" comes from the
    // string resource the second page named.
    EXPECT_EQ(Read(sheet).tabs, (std::vector<std::u16string>{u"First", u"Titled"}));
    ASSERT_TRUE(wince::ChooseTab(sheet, 1));
    EXPECT_EQ(EventsOf("details:init").size(), 1u);
    Press(sheet, PSBTN_OK);
    EXPECT_EQ(Result(), 1);
    // The sheet took the handles over.
    EXPECT_FALSE(DestroyPropertySheetPage(pages[0]));

    // A page never given to a sheet is released with no sheet.
    ClearEvents();
    PROPSHEETPAGEW q = Page(2, IDD_PAGE_ABOUT);
    HPROPSHEETPAGE lone = CreatePropertySheetPageW(&q);
    ASSERT_NE(lone, nullptr);
    EXPECT_TRUE(DestroyPropertySheetPage(lone));
    // The suffix shows that the release callback got no sheet window. A second destroy of the same
    // handle then fails.
    EXPECT_EQ(Events(), (std::vector<std::string>{"about:cb release (no sheet)"}));
    EXPECT_FALSE(DestroyPropertySheetPage(lone));
    PROPSHEETPAGEW tiny = q;
    tiny.dwSize = 8;
    EXPECT_EQ(CreatePropertySheetPageW(&tiny), nullptr);
    EXPECT_EQ(CreatePropertySheetPageW(nullptr), nullptr);
}

TEST_F(SheetTest, PropTitlePrefixesANonEmptyCaption)
{
    hdr_ = {};
    psp_[0] = Page(0, IDD_PAGE_GENERAL);
    hdr_.dwSize = sizeof hdr_;
    // PSH_USECALLBACK is left out, so SheetCallback is not asked and cannot replace the caption
    // under test.
    hdr_.dwFlags = PSH_PROPSHEETPAGE | PSH_PROPTITLE;
    hdr_.hInstance = module_;
    hdr_.pszCaption = TEXT("Phone");
    hdr_.nPages = 1;
    hdr_.ppsp = psp_;
    HWND sheet = Run();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Read(sheet).title, u"Properties for Phone");
    Press(sheet, PSBTN_CANCEL);
    EXPECT_EQ(Result(), 0);
}

// No caption and no title from a callback: the sheet is named after its
// start page, as that page's tab is.
TEST_F(SheetTest, ASheetWithoutATitleTakesItsStartPagesTabText)
{
    hdr_ = {};
    psp_[0] = Page(0, IDD_PAGE_GENERAL);
    hdr_.dwSize = sizeof hdr_;
    hdr_.dwFlags = PSH_PROPSHEETPAGE;
    hdr_.hInstance = module_;
    hdr_.nPages = 1;
    hdr_.ppsp = psp_;
    HWND sheet = Run();
    ASSERT_NE(sheet, nullptr);
    wince::SheetState st = Read(sheet);
    ASSERT_EQ(st.tabs.size(), 1u);
    EXPECT_FALSE(st.tabs[0].empty());
    EXPECT_EQ(st.title, st.tabs[0]);
    HWND title = wince::FindUiWindow(wince::WindowQuery().Class(u"static").Within(sheet));
    WCHAR buf[64] = {};
    GetWindowTextW(title, buf, 64);
    EXPECT_EQ(std::u16string((const char16_t *)buf), st.tabs[0]);
    Press(sheet, PSBTN_CANCEL);
    EXPECT_EQ(Result(), 0);
}

TEST_F(SheetTest, StartsOnTheStartPage)
{
    HWND sheet = Start(PSH_PROPSHEETPAGE | PSH_USECALLBACK, 2);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(Read(sheet).current, 2);
    EXPECT_TRUE(EventsOf("general:").empty());
    // The request is sent, not posted, so the new page is current by the time the next line reads
    // the sheet.
    ASSERT_TRUE(PropSheet_SetCurSel(sheet, nullptr, 0));
    EXPECT_EQ(Read(sheet).current, 0);
    Press(sheet, PSBTN_CANCEL);
    EXPECT_EQ(Result(), 0);
}

}  // namespace
