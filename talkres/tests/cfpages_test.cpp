// Video-call forwarding end to end: the options sheet opened through
// talkres's CreateVTOpt on a UI thread of its own, its call-services page,
// the query dialog, the forwarding settings sheet and the set dialog,
// against the video-telephony stand-in (Velmor3GVT.dll) and the image's
// simulated network, on the screen this process owns. The test acts as the
// user through automation (tabs, taps, typing, the navigation bar's OK, the
// warnings, rotation) and reads the network, the number store and
// callforwarding afterwards.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "coredll/automation/automation.h"
#include "coredll/platform.h"
#include "device/eventlog.h"
#include "forwarding/forwarding.h"
#include "network.h"
#include "sheethost.h"
#include "talkres_test.h"

namespace {

using wince::WindowQuery;

const std::u16string kServiceKey = u"Software\\Velmor\\VideoService";

std::u16string Text(HWND h)
{
    WCHAR buf[300] = {};
    GetWindowTextW(h, buf, 300);
    return std::u16string((const char16_t *)buf);
}

bool Checked(HWND page, int id) { return SendMessageW(GetDlgItem(page, id), BM_GETCHECK, 0, 0) == BST_CHECKED; }
bool Enabled(HWND page, int id) { return IsWindowEnabled(GetDlgItem(page, id)) != FALSE; }
int Selection(HWND page, int id) { return (int)SendMessageW(GetDlgItem(page, id), CB_GETCURSEL, 0, 0); }

RECT Rect(HWND page, int id)
{
    RECT r = {};
    GetWindowRect(GetDlgItem(page, id), &r);
    return r;
}

// The helpers are public: the tables' lambdas take the fixture as an argument.
class CFPagesTest : public TalkresTest {
public:
    device::Store *Store() { return store(); }

protected:
    void SetUp() override
    {
        TalkresTest::SetUp();
        std::string why;
        ASSERT_TRUE(wince::OwnScreen(&why)) << why;
        create_ = (PFN_CreateVTOpt)(void *)GetProcAddressW(module_, u"CreateVTOpt");
        ASSERT_NE(nullptr, create_);
        ASSERT_TRUE(vtnet::SetDelay(store(), 0));
        // The phone is usable, so GetVideoCallForwardingStatus reads callforwarding.
        reg::SetDword(reg::kHKLM, u"System\\State\\Phone", u"status", 0);
        device::FlushEvents();
        for (const auto &e : testing_support::Events())
            since_ = e.seq;
    }

public:
    void SetNetwork(int condition, bool active, const std::u16string &number)
    {
        vtnet::NetworkState s = vtnet::LoadState(store());
        s.conditions[condition].active = active;
        s.conditions[condition].number = number;
        ASSERT_TRUE(vtnet::SaveState(store(), s));
    }
    void SetNoAnsTime(uint32_t seconds)
    {
        vtnet::NetworkState s = vtnet::LoadState(store());
        s.noans_time = seconds;
        ASSERT_TRUE(vtnet::SaveState(store(), s));
    }
    vtnet::ConditionState Network(int condition) { return vtnet::LoadState(store()).conditions[condition]; }

    // The details of the events of a kind since the test began.
    std::vector<std::string> Events(const std::string &kind, const std::string &detail = "")
    {
        device::FlushEvents();
        std::vector<std::string> out;
        for (const auto &e : testing_support::Events(kind))
            if (e.seq > since_ && e.details.find(detail) != std::string::npos)
                out.push_back(e.details);
        return out;
    }
    std::vector<std::string> Updates() { return Events("vt.request", "op=\"set\""); }

    DWORD Callforwarding()
    {
        DWORD usable = 0;
        return (DWORD)api_.GetVideoCallForwardingStatus(&usable);
    }
    std::u16string Stored(const std::u16string &name)
    {
        StoredValue v;
        if (!reg::Get(reg::kHKLM, kServiceKey, name, &v))
            return u"(none)";
        std::u16string s((const char16_t *)v.bytes.data(), v.bytes.size() / 2);
        return s.substr(0, s.find(u'\0'));
    }

    // The call-services page of the open options sheet, its tab chosen.
    HWND CallServicesPage(HWND sheet)
    {
        EXPECT_TRUE(wince::ChooseTabText(sheet, u"Call services")) << wince::LastAutomationError();
        wince::SheetState st;
        EXPECT_TRUE(wince::ReadSheet(sheet, &st)) << wince::LastAutomationError();
        return st.page;
    }
    // The sheets of the UI thread, topmost first.
    static std::vector<HWND> Sheets(DWORD thread)
    {
        return wince::FindWindows(WindowQuery().Class(u"PropSheet").TopLevel().Thread(thread));
    }
    // The forwarding settings sheet over the options sheet, once the thread is idle.
    static HWND WaitForSettingsSheet(DWORD thread, DWORD ms = 5000)
    {
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            std::vector<HWND> sheets = Sheets(thread);
            if (sheets.size() == 2 && wince::WaitForThreadIdle(thread, ms))
                return Sheets(thread).size() == 2 ? sheets[0] : nullptr;
            Sleep(5);
        }
        return nullptr;
    }
    // The road to the forwarding settings page: the call-services tab, the
    // entry selected, Open, the query answered. Null when the sheet does not
    // come up.
    HWND OpenSettings(SheetHost &host, HWND *settings_sheet = nullptr)
    {
        HWND sheet = host.Sheet();
        if (!sheet)
            return nullptr;
        HWND page = CallServicesPage(sheet);
        EXPECT_TRUE(wince::ChooseItem(GetDlgItem(page, 7206), 0)) << wince::LastAutomationError();
        EXPECT_TRUE(wince::Click(GetDlgItem(page, 7205))) << wince::LastAutomationError();
        HWND cf = WaitForSettingsSheet(GetWindowThreadProcessId(sheet, nullptr));
        if (!cf)
            return nullptr;
        if (settings_sheet)
            *settings_sheet = cf;
        wince::SheetState st;
        EXPECT_TRUE(wince::ReadSheet(cf, &st)) << wince::LastAutomationError();
        return st.page;
    }
    // Accepts the settings page with the navigation bar's OK.
    static bool PressOk() { return wince::PressNavigationBarOk(); }
    // Waits until the settings sheet has gone (the options sheet stays).
    // The whole wait is bounded by `ms`, and a thread of 0 (a window that
    // was already gone when its thread was asked for) is refused at once.
    static bool SettingsClosed(DWORD thread, DWORD ms = 5000)
    {
        if (thread == 0)
            return false;
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < ms) {
            const DWORD left = ms - (GetTickCount() - start);
            if (Sheets(thread).size() == 1 && wince::WaitForThreadIdle(thread, left))
                return true;
            Sleep(5);
        }
        return false;
    }
    // The set dialog (the one top-level dialog of the thread besides the sheets).
    static HWND SetDialog(DWORD thread, DWORD ms = 5000)
    {
        return wince::WaitForUiWindow(WindowQuery().Class(WC_DIALOG).TopLevel().Thread(thread), ms);
    }
    // A move of the options sheet by the shell, as when another window
    // pushes it aside; the sheet closes itself unless a page announced a
    // child window.
    static void ShellMoves(HWND sheet)
    {
        RECT r = {};
        GetWindowRect(sheet, &r);
        SetWindowPos(sheet, nullptr, r.left, r.top + 1, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
        wince::WaitForWindowThread(sheet);
    }

    // Opens the entry and gives the query up with give_up: no settings
    // sheet opens, the call-services page stays as it was.
    void QueryGivenUp(const std::function<void(DWORD ui)> &give_up)
    {
        SheetHost host(create_);
        HWND sheet = host.Sheet();
        ASSERT_NE(nullptr, sheet);
        const DWORD ui = GetWindowThreadProcessId(sheet, nullptr);
        HWND page = CallServicesPage(sheet);
        ASSERT_TRUE(wince::ChooseItem(GetDlgItem(page, 7206), 0));
        ASSERT_TRUE(wince::Click(GetDlgItem(page, 7205)));
        give_up(ui);
        ASSERT_TRUE(wince::WaitForThreadIdle(ui, 5000));
        EXPECT_EQ(1u, Sheets(ui).size()) << "a settings sheet opened";
        EXPECT_EQ(nullptr, wince::FindUiWindow(WindowQuery().Class(WC_DIALOG).TopLevel().Thread(ui)));
        EXPECT_FALSE(host.Wait(20));
        EXPECT_EQ(0, SendMessageW(GetDlgItem(page, 7206), LB_GETCURSEL, 0, 0));
        ASSERT_TRUE(wince::PressSoftKey(1, sheet));
        ASSERT_TRUE(host.Wait());
    }

    PFN_CreateVTOpt create_ = nullptr;
    int64_t since_ = 0;
};

TEST_F(CFPagesTest, ThePageSetFollowsSupportCFAndTheServicesListHoldsOneUnselectedEntry)
{
    struct Case {
        const char *what;
        int support;  // -1: absent
        std::vector<std::u16string> tabs;
    } cases[] = {
        {"absent", -1, {u"Display", u"Call services", u"About"}},
        {"1", 1, {u"Display", u"Call services", u"About"}},
        {"0", 0, {u"Display", u"About"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.support < 0)
            reg::Delete(reg::kHKLM, kPhoneKey, u"SupportCF");
        else
            reg::SetDword(reg::kHKLM, kPhoneKey, u"SupportCF", (DWORD)c.support);
        SheetHost host(create_);
        HWND sheet = host.Sheet();
        ASSERT_NE(nullptr, sheet);
        wince::SheetState st;
        ASSERT_TRUE(wince::ReadSheet(sheet, &st));
        EXPECT_EQ(c.tabs, st.tabs);
        if (c.tabs.size() == 3) {
            HWND page = CallServicesPage(sheet);
            wince::ControlState list;
            ASSERT_TRUE(wince::ReadControl(GetDlgItem(page, 7206), &list));
            EXPECT_EQ(std::vector<std::u16string>{u"Video call forwarding"}, list.items);
            EXPECT_EQ(-1, list.selection);
            HWND title = wince::FindUiWindow(WindowQuery().Class(u"static").Within(sheet));
            EXPECT_EQ(u"Video call services", Text(title));
        }
        ASSERT_TRUE(wince::PressSoftKey(1, sheet));
        ASSERT_TRUE(host.Wait());
    }
}

// Open with no entry selected opens nothing and announces nothing: the
// shell's next move still closes the sheet. After a query and a settings
// sheet the announcement is withdrawn again.
TEST_F(CFPagesTest, OpenAnnouncesAChildWindowOnlyWhileOneIsUp)
{
    {
        SheetHost host(create_);
        HWND sheet = host.Sheet();
        ASSERT_NE(nullptr, sheet);
        HWND page = CallServicesPage(sheet);
        ASSERT_TRUE(wince::Click(GetDlgItem(page, 7205)));
        EXPECT_EQ(nullptr, wince::FindUiWindow(WindowQuery().Class(WC_DIALOG).TopLevel())) << "a query opened";
        EXPECT_EQ(1u, Sheets(GetWindowThreadProcessId(sheet, nullptr)).size());
        ShellMoves(sheet);
        EXPECT_TRUE(host.Wait(2000)) << "the shell's move did not close the sheet";
    }
    {
        SheetHost host(create_);
        HWND sheet = nullptr;
        HWND cf = nullptr;
        ASSERT_NE(nullptr, OpenSettings(host, &cf));
        sheet = Sheets(GetWindowThreadProcessId(cf, nullptr)).back();
        PostMessageW(cf, WM_COMMAND, IDCANCEL, 0);
        ASSERT_TRUE(SettingsClosed(GetWindowThreadProcessId(sheet, nullptr)));
        EXPECT_FALSE(host.Wait(50));
        ShellMoves(sheet);
        EXPECT_TRUE(host.Wait(2000)) << "the announcement outlived the settings sheet";
    }
}

TEST_F(CFPagesTest, ChangingANumberAndACheckBoxReachesTheNetworkTheNumberStoreAndCallforwarding)
{
    SetNetwork(vtnet::kBusy, true, u"0301111");
    SetNetwork(vtnet::kNoAns, true, u"0302222");
    SetNoAnsTime(15);
    reg::SetString(reg::kHKLM, kServiceKey, u"stUnavailiable", u"0303333");
    reg::SetDword(reg::kHKLM, kPhoneKey, u"callforwarding", 1);

    SheetHost host(create_);
    HWND cf = nullptr;
    HWND page = OpenSettings(host, &cf);
    ASSERT_NE(nullptr, page);
    const DWORD ui = GetWindowThreadProcessId(page, nullptr);
    // The network's conditions, the stored number where the network gives none.
    EXPECT_FALSE(Checked(page, 1020));
    EXPECT_TRUE(Checked(page, 1021));
    EXPECT_FALSE(Checked(page, 1022));
    EXPECT_TRUE(Checked(page, 1023));
    EXPECT_EQ(u"0302222", Text(GetDlgItem(page, 1051)));
    EXPECT_EQ(u"0303333", Text(GetDlgItem(page, 1052)));
    EXPECT_EQ(u"0301111", Text(GetDlgItem(page, 1053)));
    EXPECT_EQ(2, Selection(page, 7207));  // 15 seconds
    EXPECT_TRUE(Enabled(page, 7207));
    wince::ControlState delays;
    ASSERT_TRUE(wince::ReadControl(GetDlgItem(page, 7207), &delays));
    EXPECT_EQ((std::vector<std::u16string>{u"5 seconds", u"10 seconds", u"15 seconds", u"20 seconds", u"25 seconds",
                                           u"30 seconds"}),
              delays.items);
    EXPECT_EQ(64, SendMessageW(GetDlgItem(page, 1053), EM_GETLIMITTEXT, 0, 0));

    ASSERT_TRUE(wince::TypeText(GetDlgItem(page, 1053), u"(030) 555-01 99")) << wince::LastAutomationError();
    ASSERT_TRUE(wince::Click(GetDlgItem(page, 1022)));
    ASSERT_TRUE(PressOk()) << wince::LastAutomationError();
    ASSERT_TRUE(SettingsClosed(ui)) << "the sheet stayed after a successful update";
    EXPECT_FALSE(host.Wait(20)) << "the options sheet closed with it";

    ASSERT_EQ(1u, Updates().size());
    EXPECT_NE(std::string::npos, Updates()[0].find("selected=\"busy,unavailable\"")) << Updates()[0];
    EXPECT_EQ(u"0305550199", Network(vtnet::kBusy).number);
    EXPECT_TRUE(Network(vtnet::kBusy).active);
    EXPECT_TRUE(Network(vtnet::kUnavailable).active);
    EXPECT_EQ(u"0303333", Network(vtnet::kUnavailable).number);
    EXPECT_TRUE(Network(vtnet::kNoAns).active);
    EXPECT_FALSE(Network(vtnet::kAllCall).active);
    EXPECT_EQ(u"0305550199", Stored(u"stbusy"));
    EXPECT_EQ(u"0303333", Stored(u"stUnavailiable"));
    EXPECT_EQ(u"(none)", Stored(u"stNoAns")) << "an unchanged condition's number is not stored";
    EXPECT_EQ(0u, Callforwarding()) << "the update's unconditional state is recorded";
    ASSERT_TRUE(wince::PressSoftKey(1, host.Sheet()));
    ASSERT_TRUE(host.Wait());
}

// What one accept sends, for each rule of which conditions changed.
TEST_F(CFPagesTest, EachAcceptSendsOnlyTheConditionsThatChanged)
{
    struct Case {
        const char *what;
        std::function<void(CFPagesTest *)> network;
        std::function<void(HWND page)> act;
        const char *selected;  // null: no update is sent
        std::function<void(CFPagesTest *)> check;
    } cases[] = {
        {"nothing changed: callforwarding as the network has it",
         [](CFPagesTest *t) { t->SetNetwork(vtnet::kAllCall, true, u"0309999"); }, [](HWND) {}, nullptr,
         [](CFPagesTest *t) { EXPECT_EQ(1u, t->Callforwarding()); }},
        {"only the delay changed",
         [](CFPagesTest *t) { t->SetNetwork(vtnet::kNoAns, true, u"0302222"); },
         [](HWND page) { ASSERT_TRUE(wince::ChooseItem(GetDlgItem(page, 7207), 5)); }, "noans",
         [](CFPagesTest *t) { EXPECT_EQ(30u, vtnet::LoadState(t->Store()).noans_time); }},
        {"unconditional on over conditions that are on",
         [](CFPagesTest *t) {
             t->SetNetwork(vtnet::kBusy, true, u"0303333");
             t->SetNetwork(vtnet::kNoAns, true, u"0302222");
         },
         [](HWND page) {
             ASSERT_TRUE(wince::Click(GetDlgItem(page, 1020)));
             ASSERT_TRUE(wince::TypeText(GetDlgItem(page, 1050), u"030 4444"));
         },
         "allcall",
         [](CFPagesTest *t) {
             EXPECT_TRUE(t->Network(vtnet::kAllCall).active);
             EXPECT_EQ(u"0304444", t->Network(vtnet::kAllCall).number);
             EXPECT_TRUE(t->Network(vtnet::kBusy).active) << "busy forwarding was switched off";
             EXPECT_TRUE(t->Network(vtnet::kNoAns).active) << "no-answer forwarding was switched off";
             EXPECT_EQ(1u, t->Callforwarding());
         }},
        {"a delay of 0 s shows as 20 s and is no change",
         [](CFPagesTest *t) { t->SetNoAnsTime(0); }, [](HWND page) { EXPECT_EQ(3, Selection(page, 7207)); }, nullptr,
         [](CFPagesTest *) {}},
        {"a delay of 60 s shows as 20 s and is no change",
         [](CFPagesTest *t) { t->SetNoAnsTime(60); }, [](HWND page) { EXPECT_EQ(3, Selection(page, 7207)); },
         nullptr, [](CFPagesTest *) {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vtnet::SaveState(store(), vtnet::NetworkState());
        reg::SetDword(reg::kHKLM, kPhoneKey, u"callforwarding", 0);
        const size_t updates = Updates().size();
        c.network(this);
        SheetHost host(create_);
        HWND page = OpenSettings(host);
        ASSERT_NE(nullptr, page);
        const DWORD ui = GetWindowThreadProcessId(page, nullptr);
        c.act(page);
        ASSERT_TRUE(PressOk()) << wince::LastAutomationError();
        ASSERT_TRUE(SettingsClosed(ui));
        std::vector<std::string> sent = Updates();
        if (!c.selected) {
            EXPECT_EQ(updates, sent.size()) << "an update was sent";
        } else {
            ASSERT_EQ(updates + 1, sent.size());
            EXPECT_NE(std::string::npos, sent.back().find(std::string("selected=\"") + c.selected + "\""))
                << sent.back();
        }
        c.check(this);
        ASSERT_TRUE(wince::PressSoftKey(1, host.Sheet()));
        ASSERT_TRUE(host.Wait());
    }
}

TEST_F(CFPagesTest, UnconditionalForwardingHidesTheConditionsAndUncheckingItShowsThemAsQueried)
{
    SetNetwork(vtnet::kBusy, true, u"0303333");
    SetNetwork(vtnet::kAllCall, true, u"0309999");
    SetNoAnsTime(10);
    reg::SetString(reg::kHKLM, kServiceKey, u"stNoAns", u"0302222");
    SheetHost host(create_);
    HWND cf = nullptr;
    HWND page = OpenSettings(host, &cf);
    ASSERT_NE(nullptr, page);
    // Opened with unconditional forwarding on: the others unchecked and disabled.
    EXPECT_TRUE(Checked(page, 1020));
    for (int id : {1021, 1022, 1023})
        EXPECT_FALSE(Checked(page, id)) << id;
    for (int id : {1021, 1051, 7208, 7207, 1022, 1023, 1052, 1053})
        EXPECT_FALSE(Enabled(page, id)) << id;
    EXPECT_TRUE(Enabled(page, 1050));

    ASSERT_TRUE(wince::Click(GetDlgItem(page, 1020)));
    // As the query reported them: busy on with its number, the rest off.
    EXPECT_TRUE(Checked(page, 1023));
    EXPECT_FALSE(Checked(page, 1021));
    EXPECT_FALSE(Checked(page, 1022));
    EXPECT_EQ(u"0303333", Text(GetDlgItem(page, 1053)));
    EXPECT_EQ(u"0302222", Text(GetDlgItem(page, 1051)));
    EXPECT_EQ(1, Selection(page, 7207));
    for (int id : {1021, 1051, 1022, 1023, 1052, 1053})
        EXPECT_TRUE(Enabled(page, id)) << id;
    EXPECT_FALSE(Enabled(page, 7207)) << "the delay list waits for 1021";
    ASSERT_TRUE(wince::Click(GetDlgItem(page, 1021)));
    EXPECT_TRUE(Enabled(page, 7207));
    EXPECT_TRUE(Enabled(page, 7208));

    // Checking it again hides them; what was typed meanwhile is not sent.
    ASSERT_TRUE(wince::TypeText(GetDlgItem(page, 1053), u"0308888"));
    ASSERT_TRUE(wince::Click(GetDlgItem(page, 1020)));
    EXPECT_FALSE(Checked(page, 1023));
    EXPECT_FALSE(Enabled(page, 7207));
    ASSERT_TRUE(wince::Click(GetDlgItem(page, 1020)));
    EXPECT_EQ(u"0303333", Text(GetDlgItem(page, 1053)));
    EXPECT_TRUE(Checked(page, 1023));
    const DWORD thread = GetWindowThreadProcessId(page, nullptr);
    PostMessageW(cf, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(SettingsClosed(thread));
    EXPECT_TRUE(Updates().empty()) << "Cancel sent an update";
    ASSERT_TRUE(wince::PressSoftKey(1, host.Sheet()));
    ASSERT_TRUE(host.Wait());
}

// Under unconditional forwarding the network's no-answer forwarding and
// its delay are kept by an accept, so the delay list cannot be changed
// there either; it comes back with 1021 when 1020 is unchecked.
TEST_F(CFPagesTest, UnderUnconditionalForwardingTheDelayListIsDisabledEvenWithNoAnswerOn)
{
    SetNetwork(vtnet::kAllCall, true, u"0309999");
    SetNetwork(vtnet::kNoAns, true, u"0302222");
    SetNoAnsTime(25);
    SheetHost host(create_);
    HWND cf = nullptr;
    HWND page = OpenSettings(host, &cf);
    ASSERT_NE(nullptr, page);
    EXPECT_FALSE(Checked(page, 1021));
    EXPECT_FALSE(Enabled(page, 7207));
    EXPECT_FALSE(Enabled(page, 7208));
    ASSERT_TRUE(wince::Click(GetDlgItem(page, 1020)));
    EXPECT_TRUE(Checked(page, 1021));
    EXPECT_TRUE(Enabled(page, 7207));
    EXPECT_EQ(4, Selection(page, 7207));
    const DWORD ui = GetWindowThreadProcessId(page, nullptr);
    PostMessageW(cf, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(SettingsClosed(ui));
    ASSERT_TRUE(wince::PressSoftKey(1, host.Sheet()));
    ASSERT_TRUE(host.Wait());
}

// How the set dialog ends decides whether the settings sheet closes.
TEST_F(CFPagesTest, AFailedOrCancelledUpdateClosesTheSheetOnlyWhenTheUserGaveUp)
{
    struct Case {
        const char *what;
        uint32_t delay_ms;
        bool fail;
        std::function<void(DWORD ui, HWND settings_page)> answer;
        bool closes;
        bool busy_on;  // the network has the update afterwards
    } cases[] = {
        {"failed, Retry", 0, true,
         [](DWORD ui, HWND) { ASSERT_TRUE(wince::AnswerMessageBox(IDRETRY, 5000, ui)); }, true, true},
        {"failed, Cancel in the warning", 0, true,
         [](DWORD ui, HWND) { ASSERT_TRUE(wince::AnswerMessageBox(IDCANCEL, 5000, ui)); }, true, false},
        {"Cancel while waiting", 60000, false,
         [](DWORD ui, HWND) {
             HWND dlg = SetDialog(ui);
             ASSERT_NE(nullptr, dlg);
             ASSERT_TRUE(wince::Click(GetDlgItem(dlg, IDCANCEL)));
         },
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        vtnet::SaveState(store(), vtnet::NetworkState());
        reg::SetDword(reg::kHKLM, kPhoneKey, u"callforwarding", 1);
        SheetHost host(create_);
        HWND cf = nullptr;
        HWND page = OpenSettings(host, &cf);
        ASSERT_NE(nullptr, page);
        const DWORD ui = GetWindowThreadProcessId(page, nullptr);
        ASSERT_TRUE(vtnet::SetDelay(store(), c.delay_ms));
        ASSERT_TRUE(vtnet::SetFailNext(store(), false, c.fail ? 1 : 0));
        ASSERT_TRUE(wince::Click(GetDlgItem(page, 1023)));
        ASSERT_TRUE(wince::TypeText(GetDlgItem(page, 1053), u"0305555"));
        ASSERT_TRUE(PressOk()) << wince::LastAutomationError();
        c.answer(ui, page);
        if (c.closes) {
            ASSERT_TRUE(SettingsClosed(ui));
        } else {
            EXPECT_FALSE(SettingsClosed(ui, 200)) << "the sheet closed as if the update had worked";
            EXPECT_TRUE(IsWindowVisible(page));
            EXPECT_EQ(u"0305555", Text(GetDlgItem(page, 1053))) << "the user's entries stay";
            EXPECT_TRUE(Checked(page, 1023));
            PostMessageW(cf, WM_COMMAND, IDCANCEL, 0);
            ASSERT_TRUE(SettingsClosed(ui));
        }
        EXPECT_EQ(c.busy_on, Network(vtnet::kBusy).active);
        // The number is stored before the network is asked, whatever the outcome.
        EXPECT_EQ(u"0305555", Stored(u"stbusy"));
        EXPECT_EQ(c.busy_on ? 0u : 1u, Callforwarding());
        ASSERT_TRUE(vtnet::SetDelay(store(), 0));
        ASSERT_TRUE(wince::PressSoftKey(1, host.Sheet()));
        ASSERT_TRUE(host.Wait());
    }
}

// Cancel while the set dialog waits leaves the update outstanding; the next
// accept sends another, which replaces it in the library: only the second
// is answered. The accept through the sheet (the Enter key: PSN_APPLY) is
// refused while undecided, so the sheet stays open there too.
TEST_F(CFPagesTest, ANewUpdateReplacesOneStillOutstanding)
{
    SheetHost host(create_);
    HWND cf = nullptr;
    HWND page = OpenSettings(host, &cf);
    ASSERT_NE(nullptr, page);
    const DWORD ui = GetWindowThreadProcessId(page, nullptr);
    ASSERT_TRUE(vtnet::SetDelay(store(), 60000));
    ASSERT_TRUE(wince::Click(GetDlgItem(page, 1023)));
    ASSERT_TRUE(wince::TypeText(GetDlgItem(page, 1053), u"0301111"));
    ASSERT_TRUE(wince::PressKey(GetDlgItem(page, 1053), VK_RETURN)) << wince::LastAutomationError();
    HWND dlg = SetDialog(ui);
    ASSERT_NE(nullptr, dlg);
    ASSERT_TRUE(wince::Click(GetDlgItem(dlg, IDCANCEL)));
    EXPECT_FALSE(SettingsClosed(ui, 200)) << "the refused apply closed the sheet";

    ASSERT_TRUE(vtnet::SetDelay(store(), 0));
    ASSERT_TRUE(wince::TypeText(GetDlgItem(page, 1053), u"0302222"));
    ASSERT_TRUE(PressOk());
    ASSERT_TRUE(SettingsClosed(ui));
    ASSERT_EQ(2u, Updates().size());
    EXPECT_EQ(1u, Events("vt.drop", "reason=\"replaced\"").size());
    std::vector<std::string> answers = Events("vt.answer", "op=\"set\"");
    ASSERT_EQ(1u, answers.size()) << "the replaced update was answered";
    EXPECT_NE(std::string::npos, answers[0].find("code=41")) << answers[0];
    EXPECT_EQ(u"0302222", Network(vtnet::kBusy).number);
    ASSERT_TRUE(wince::PressSoftKey(1, host.Sheet()));
    ASSERT_TRUE(host.Wait());
}

// A query that fails, the failure given up on, or a query that never ends
// because the library is missing, cancelled while it waits: no settings
// sheet, the call-services page as it was.
TEST_F(CFPagesTest, AFailedQueryGivenUpOpensNoSettingsSheet)
{
    ASSERT_TRUE(vtnet::SetFailNext(Store(), true, 1));
    QueryGivenUp([](DWORD ui) { ASSERT_TRUE(wince::AnswerMessageBox(IDCANCEL, 5000, ui)); });
}

TEST_F(CFPagesTest, WithoutTheLibraryTheQueryWaitsUntilCancelled)
{
    // Left out of the ROM, and unloaded should an earlier talkres of this
    // process have bound it (a binding is never released).
    Store()->SetSetting("rom.exclude", "Velmor3GVT.dll");
    while (HMODULE h = GetModuleHandleW(u"Velmor3GVT.dll"))
        FreeLibrary(h);
    QueryGivenUp([](DWORD ui) {
        HWND dlg = wince::WaitForUiWindow(WindowQuery().Class(WC_DIALOG).TopLevel().Thread(ui));
        ASSERT_NE(nullptr, dlg);
        Sleep(300);
        ASSERT_TRUE(IsWindowVisible(dlg)) << "the query ended without the library";
        ASSERT_TRUE(wince::Click(GetDlgItem(dlg, IDCANCEL)));
    });
}

TEST_F(CFPagesTest, BothPagesFollowARotation)
{
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
    SheetHost host(create_);
    HWND sheet = host.Sheet();
    ASSERT_NE(nullptr, sheet);
    HWND page = CallServicesPage(sheet);
    // Portrait: Open below the list; landscape: beside it.
    EXPECT_GE(Rect(page, 7205).top, Rect(page, 7206).bottom);
    ASSERT_TRUE(wince::SetScreenSize(320, 240));
    EXPECT_FALSE(host.Wait(50)) << "the sheet closed on rotation";
    EXPECT_EQ(Rect(page, 7206).top, Rect(page, 7205).top);
    EXPECT_GE(Rect(page, 7205).left, Rect(page, 7206).right);

    ASSERT_TRUE(wince::ChooseItem(GetDlgItem(page, 7206), 0));
    ASSERT_TRUE(wince::Click(GetDlgItem(page, 7205)));
    const DWORD ui = GetWindowThreadProcessId(sheet, nullptr);
    HWND cf = WaitForSettingsSheet(ui);
    ASSERT_NE(nullptr, cf);
    wince::SheetState st;
    ASSERT_TRUE(wince::ReadSheet(cf, &st));
    HWND settings = st.page;
    // The settings page scrolls on the short screen, less on the tall one.
    SCROLLINFO wide = {}, tall = {};
    ASSERT_TRUE(wince::ReadScrollInfo(settings, SB_VERT, &wide)) << wince::LastAutomationError();
    EXPECT_GT(wide.nMax, (int)wide.nPage);
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
    ASSERT_EQ(2u, Sheets(ui).size()) << "a sheet closed on rotation";
    ASSERT_TRUE(wince::ReadScrollInfo(settings, SB_VERT, &tall));
    EXPECT_GT(tall.nPage, wide.nPage);
    RECT work = {}, rc = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(cf, &rc);
    EXPECT_EQ(work.right - work.left, rc.right - rc.left) << "the settings sheet fills the new work area";
    // The last control is reachable by scrolling.
    ASSERT_TRUE(wince::ScrollWindowBar(settings, SB_VERT, wince::BarGesture::Thumb, tall.nMax));
    RECT pr = {};
    GetWindowRect(settings, &pr);
    EXPECT_LE(Rect(settings, 1053).bottom, pr.bottom);
    EXPECT_LE(Rect(page, 7205).top, Rect(page, 7206).bottom + 100);  // the call-services page re-laid out too
    EXPECT_GE(Rect(page, 7205).top, Rect(page, 7206).bottom);
    PostMessageW(cf, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(SettingsClosed(ui));
    ASSERT_TRUE(wince::PressSoftKey(1, sheet));
    ASSERT_TRUE(host.Wait());
}

// The header line of the settings page is painted by talkres's header
// painter on the screen: its text in the highlight colour, a line along its
// bottom row in the window-frame colour.
TEST_F(CFPagesTest, TheSettingsPageHeaderIsPaintedAsAHeader)
{
    SheetHost host(create_);
    HWND page = OpenSettings(host);
    ASSERT_NE(nullptr, page);
    HWND header = GetDlgItem(page, 7202);
    wince::Screenshot shot;
    ASSERT_TRUE(wince::TakeScreenshot(header, &shot)) << wince::LastAutomationError();
    auto xrgb = [](COLORREF c) { return (uint32_t)(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c)); };
    const uint32_t line = xrgb(GetSysColor(COLOR_WINDOWFRAME));
    const uint32_t text = xrgb(GetSysColor(COLOR_HIGHLIGHT));
    const uint32_t back = xrgb(GetSysColor(COLOR_STATIC));
    for (int x = 0; x < shot.width; x += 7)
        EXPECT_EQ(line, shot.At(x, shot.height - 1)) << "bottom row at " << x;
    // The text's pixels: blended from the background toward the highlight
    // colour by the font's smoothing, never toward another colour.
    auto channel = [](uint32_t c, int shift) { return (int)((c >> shift) & 0xFF); };
    int textPixels = 0, otherPixels = 0;
    for (int y = 0; y < shot.height - 1; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint32_t p = shot.At(x, y);
            if (p == back)
                continue;
            bool toward = true;
            for (int shift : {0, 8, 16}) {
                const int lo = std::min(channel(back, shift), channel(text, shift)) - 8;
                const int hi = std::max(channel(back, shift), channel(text, shift)) + 8;
                toward = toward && channel(p, shift) >= lo && channel(p, shift) <= hi;
            }
            ++(toward ? textPixels : otherPixels);
        }
    EXPECT_GT(textPixels, 40) << "no header text";
    EXPECT_LT(otherPixels, textPixels / 4) << "the header text is not in the highlight colour";
    EXPECT_EQ(back, shot.At(1, 1)) << "the background under the header is the static brush";
    const DWORD thread = GetWindowThreadProcessId(page, nullptr);
    PostMessageW(GetParent(page), WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(SettingsClosed(thread));
    ASSERT_TRUE(wince::PressSoftKey(1, host.Sheet()));
    ASSERT_TRUE(host.Wait());
}

// The header's weight follows the bDBMUI flag of each sheet: light while
// it is 1, heavy again once it is 0, though talkres stays loaded.
TEST_F(CFPagesTest, TheHeaderWeightFollowsTheFlagOfEachSheet)
{
    auto ink = [&](DWORD flag) {
        reg::SetDword(reg::kHKLM, kPhoneKey, u"bDBMUI", flag);
        SheetHost host(create_);
        HWND page = OpenSettings(host);
        EXPECT_NE(nullptr, page);
        if (!page)
            return -1;
        wince::Screenshot shot;
        EXPECT_TRUE(wince::TakeScreenshot(GetDlgItem(page, 7202), &shot)) << wince::LastAutomationError();
        const COLORREF b = GetSysColor(COLOR_STATIC);
        const uint32_t back = (uint32_t)(GetRValue(b) << 16 | GetGValue(b) << 8 | GetBValue(b));
        int n = 0;
        for (int y = 0; y < shot.height - 1; ++y)
            for (int x = 0; x < shot.width; ++x)
                n += shot.At(x, y) != back;
        const DWORD ui = GetWindowThreadProcessId(page, nullptr);
        PostMessageW(GetParent(page), WM_COMMAND, IDCANCEL, 0);
        EXPECT_TRUE(SettingsClosed(ui));
        EXPECT_TRUE(wince::PressSoftKey(1, host.Sheet()));
        EXPECT_TRUE(host.Wait());
        return n;
    };
    const int heavy = ink(0);
    const int light = ink(1);
    EXPECT_GT(heavy, 0);
    EXPECT_LT(light, heavy) << "the flag did not lighten the header";
    EXPECT_EQ(heavy, ink(0)) << "the light header of the last sheet stayed";
}

// The settings page for queried records the stand-in never reports,
// through talkresprobe.dll (talkres built again with an export that runs
// the settings sheet): a state stored as 2 shows checked and counts as a
// change once accepted.
TEST_F(CFPagesTest, AQueriedStateOfTwoShowsCheckedAndIsSentAsChanged)
{
    HMODULE probe = LoadLibraryW(u"talkresprobe.dll");
    ASSERT_NE(nullptr, probe);
    typedef int(WINAPI * PFN_Run)(HWND, HINSTANCE, VideoCFInfo *);
    PFN_Run run = (PFN_Run)(void *)GetProcAddressW(probe, u"ProbeRunCFSettingsSheet");
    ASSERT_NE(nullptr, run);
    VideoCFInfo queried;
    memset(&queried, 0, sizeof queried);
    queried.bBusy = 2;
    const std::u16string busy = u"0303333";
    busy.copy(queried.szBusy, busy.size());
    queried.nNoAnsDelay = 11;
    HINSTANCE resources = module_;
    std::atomic<DWORD> tid{0};
    // The thread stays, idle, once the sheet has closed: the tap that closed
    // it waits for the thread to be idle.
    std::thread ui([&] {
        MSG m;
        PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
        tid = GetCurrentThreadId();
        run(nullptr, resources, &queried);
        while (GetMessageW(&m, nullptr, 0, 0) > 0)
            DispatchMessageW(&m);
    });
    HWND cf = wince::WaitForUiWindow(WindowQuery().Class(u"PropSheet"));
    ASSERT_NE(nullptr, cf);
    wince::SheetState st;
    ASSERT_TRUE(wince::ReadSheet(cf, &st));
    EXPECT_TRUE(Checked(st.page, 1023));
    EXPECT_EQ(3, Selection(st.page, 7207));
    EXPECT_EQ(3, queried.nNoAnsDelay) << "the correction stays in the queried record";
    const bool pressed = PressOk();
    EXPECT_TRUE(pressed) << wince::LastAutomationError();
    if (!pressed)
        PostMessageW(cf, WM_COMMAND, IDCANCEL, 0);
    for (int i = 0; i < 500 && IsWindow(cf); ++i)
        Sleep(10);
    EXPECT_FALSE(IsWindow(cf)) << "the sheet stayed after a successful update";
    while (!tid)
        Sleep(1);
    PostThreadMessageW(tid, WM_QUIT, 0, 0);
    ui.join();
    ASSERT_TRUE(pressed);
    std::vector<std::string> sent = Updates();
    ASSERT_EQ(1u, sent.size());
    EXPECT_NE(std::string::npos, sent[0].find("selected=\"busy\"")) << sent[0];
    EXPECT_TRUE(Network(vtnet::kBusy).active);
    EXPECT_EQ(2u, queried.bBusy) << "the queried record is only read";
    FreeLibrary(probe);
}

}  // namespace

namespace {

INT_PTR CALLBACK PlainDlgProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

using CFPagesResourcesTest = TalkresTest;

// Every text of the two pages fits its control at the narrowest screen each
// template is used on, in the font the page gives it (13-pixel labels and
// check boxes, 11-pixel template text otherwise), and every control lies
// beside the page's scroll bar.
TEST_F(CFPagesResourcesTest, EveryTextFitsItsControlOnTheNarrowestScreen)
{
    struct Case {
        UINT id;
        int screen;
        std::vector<int> controls;
        std::vector<int> page_font;  // the controls the page gives its 13-pixel font
    } cases[] = {
        {7302, 240, {1030, 7206, 7205}, {1030}},
        {7304, 240, {1030, 7206, 7205}, {1030}},
        {7306, 240, {7202, 1030, 1020, 1050, 1031, 1021, 1051, 7208, 7207, 1022, 1052, 1023, 1053},
         {1030, 1020, 1031, 1021, 7208, 1022, 1023}},
    };
    LOGFONTW lf = {};
    lf.lfHeight = -11;  // Tahoma 8 pt at 96 dpi, the templates' font
    wcscpy(lf.lfFaceName, u"Tahoma");
    HFONT templateFont = CreateFontIndirectW(&lf);
    lf.lfHeight = 13;
    lf.lfWeight = 956;  // 500 ORed into the DC font's 400
    HFONT pageFont = CreateFontIndirectW(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    const int scrollBar = GetSystemMetrics(SM_CXVSCROLL);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        HWND host = CreateWindowExW(0, WC_DIALOG, u"", WS_POPUP, 0, 0, c.screen, 300, nullptr, nullptr, nullptr,
                                    nullptr);
        HWND page = CreateDialogParamW(module_, MAKEINTRESOURCEW(c.id), host, PlainDlgProc, 0);
        ASSERT_NE(nullptr, page);
        for (int id : c.controls) {
            SCOPED_TRACE(id);
            HWND h = GetDlgItem(page, id);
            ASSERT_NE(nullptr, h);
            RECT r = {};
            GetWindowRect(h, &r);
            MapWindowPoints(nullptr, page, (LPPOINT)&r, 2);
            EXPECT_LE(r.right, c.screen - scrollBar) << "beside the scroll bar";
            const std::u16string text = Text(h);
            if (text.empty())
                continue;
            const bool big = std::find(c.page_font.begin(), c.page_font.end(), id) != c.page_font.end();
            HGDIOBJ old = SelectObject(dc, big ? pageFont : templateFont);
            SIZE ext = {};
            GetTextExtentPoint32W(dc, (LPCWSTR)text.c_str(), (int)text.size(), &ext);
            SelectObject(dc, old);
            const bool check = (GetWindowLongW(h, GWL_STYLE) & 0xF) == BS_AUTOCHECKBOX && id >= 1020 && id <= 1023;
            EXPECT_LE(ext.cx, (r.right - r.left) - (check ? 16 : 0) - (id == 7202 ? 6 : 0)) << "the text of " << id;
            EXPECT_LE(ext.cy, r.bottom - r.top) << "the text of " << id;
        }
        if (c.id == 7306) {
            // The longest delay entry fits beside the list's arrow.
            RECT r = {};
            GetWindowRect(GetDlgItem(page, 7207), &r);
            WCHAR format[128] = {};
            LoadStringW(module_, 7438, format, 128);
            WCHAR entry[128] = {};
            wsprintfW(entry, format, 30);
            SelectObject(dc, templateFont);
            SIZE ext = {};
            GetTextExtentPoint32W(dc, entry, (int)wcslen(entry), &ext);
            EXPECT_LE(ext.cx, (r.right - r.left) - scrollBar - 6);
        }
        DestroyWindow(host);
    }
    for (UINT id : {7211u, 7408u, 7438u}) {
        WCHAR buf[200] = {};
        const int n = LoadStringW(module_, id, buf, 200);
        EXPECT_GT(n, 0) << id;
        EXPECT_LT(n, 128) << id << " is read into 128 units";
    }
    DeleteDC(dc);
    DeleteObject(templateFont);
    DeleteObject(pageFont);
}

}  // namespace
