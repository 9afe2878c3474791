// The forwarding query and set dialogs, run modally on a UI thread of their
// own as the options sheet runs them, against the real stand-in
// Velmor3GVT.dll, and driven from the test's thread through automation as a
// user would: the dialog's Cancel button, the warning's Retry and Cancel.
// Each outcome is read from the caller's VideoCFInfo once the dialog has
// returned.

#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

#include "coredll/automation/automation.h"
#include "forwarding_test.h"

namespace {

using wince::MessageBoxState;
using wince::WindowQuery;

// Runs a dialog on a thread of its own and keeps its result.
class UiThread {
public:
    explicit UiThread(std::function<int()> body)
    {
        std::atomic<bool> started{false};
        thread_ = std::thread([this, body, &started] {
            MSG m;
            PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);  // the thread has its queue now
            tid_ = GetCurrentThreadId();
            started = true;
            result_ = body();
            done_ = true;
        });
        while (!started)
            std::this_thread::yield();
    }
    ~UiThread()
    {
        if (!Wait(5000))
            PostThreadMessageW(tid_, WM_QUIT, 0, 0);
        if (thread_.joinable())
            thread_.join();
    }
    DWORD tid() const { return tid_; }
    // Waits for the dialog to return; false when it does not within ms.
    bool Wait(int ms = 5000)
    {
        for (int waited = 0; !done_; ++waited) {
            if (waited >= ms)
                return false;
            Sleep(1);
        }
        if (thread_.joinable())
            thread_.join();
        return true;
    }
    int result() const { return result_; }

private:
    std::thread thread_;
    std::atomic<bool> done_{false};
    DWORD tid_ = 0;
    int result_ = 0;
};

const std::u16string kServiceKey = u"Software\\Velmor\\VideoService";

// Preset so that a field the dialog must not touch shows whether it did.
constexpr DWORD kUntouched = 7;

class CFDialogTest : public ForwardingTest {
protected:
    void SetUp() override
    {
        ForwardingTest::SetUp();
        memset(&info_, 0, sizeof info_);
        info_.bDone = kUntouched;
        info_.bCancelled = kUntouched;
    }

    // Runs a dialog without an owner, or (owned) owned by a window of the
    // UI thread that the test may destroy.
    std::unique_ptr<UiThread> RunQuery(VideoCFInfo *info, bool owned = false)
    {
        return Run(RunCFQueryDialog, info, owned);
    }
    std::unique_ptr<UiThread> RunSet(VideoCFInfo *info, bool owned = false)
    {
        return Run(RunCFSetDialog, info, owned);
    }
    std::unique_ptr<UiThread> Run(int (*run)(HWND, HINSTANCE, VideoCFInfo *), VideoCFInfo *info, bool owned)
    {
        HINSTANCE module = module_;
        return std::make_unique<UiThread>([run, module, info, owned] {
            HWND owner = nullptr;
            if (owned)
                owner = CreateWindowExW(0, WC_STATIC, u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                        nullptr);
            int result = run(owner, module, info);
            if (owner && IsWindow(owner))
                DestroyWindow(owner);
            return result;
        });
    }
    static HWND WaitForDialog(const UiThread &ui)
    {
        return wince::WaitForUiWindow(WindowQuery().Class(WC_DIALOG).TopLevel().Thread(ui.tid()));
    }
    // The forwarding dialog while a message box (itself a dialog) is up.
    static HWND ForwardingDialog(const UiThread &ui, HWND box)
    {
        for (HWND h : wince::FindWindows(WindowQuery().Class(WC_DIALOG).TopLevel().Thread(ui.tid())))
            if (h != box)
                return h;
        return nullptr;
    }
    // Taps the dialog's Cancel button.
    static void CancelDialog(const UiThread &ui)
    {
        HWND dlg = WaitForDialog(ui);
        ASSERT_NE(nullptr, dlg) << wince::LastAutomationError();
        HWND cancel = wince::FindUiWindow(WindowQuery().Within(dlg).Id(IDCANCEL));
        ASSERT_NE(nullptr, cancel);
        ASSERT_TRUE(wince::Click(cancel)) << wince::LastAutomationError();
    }
    std::u16string String(UINT id)
    {
        WCHAR buf[260] = {};
        LoadStringW(module_, id, buf, 260);
        return buf;
    }
    // Waits for the warning, checks it is the one with text string textId,
    // and answers it.
    void AnswerWarning(const UiThread &ui, UINT textId, int answer)
    {
        MessageBoxState box;
        ASSERT_TRUE(wince::WaitForMessageBox(&box, wince::kAutomationTimeoutMs, ui.tid()))
            << wince::LastAutomationError();
        EXPECT_EQ(String(textId), box.text);
        EXPECT_EQ(String(IDS_CFWARNINGCAPTION), box.caption);
        EXPECT_EQ((UINT)(MB_RETRYCANCEL | MB_ICONWARNING), box.style & 0xFF);
        EXPECT_EQ(ForwardingDialog(ui, box.hwnd), GetWindow(box.hwnd, GW_OWNER));
        ASSERT_TRUE(wince::AnswerMessageBox(answer, wince::kAutomationTimeoutMs, ui.tid()))
            << wince::LastAutomationError();
    }
    // No warning comes up within ms.
    static bool NoWarning(const UiThread &ui, DWORD ms = 300)
    {
        MessageBoxState box;
        return !wince::WaitForMessageBox(&box, ms, ui.tid());
    }
    // The callforwarding value the set dialog records, or "(none)".
    static std::string ForwardingStatus()
    {
        if (!reg::HasValue(reg::kHKLM, kPhoneKey, u"callforwarding"))
            return "(none)";
        return std::to_string(reg::Dword(reg::kHKLM, kPhoneKey, u"callforwarding"));
    }
    // Waits until the stand-in has posted every copy of `count` answers to
    // `op` requests: under load its thread may be preempted between the two
    // posts of a doubled report, and an answer given to the warning meanwhile
    // would meet the second copy after it.
    static bool AnswersPosted(const std::string &op, size_t count, DWORD ms = 5000)
    {
        for (DWORD waited = 0; waited < ms; waited += 5) {
            device::FlushEvents();
            size_t n = 0;
            for (const auto &e : testing_support::Events("vt.answer"))
                if (e.details.find("op=\"" + op + "\"") != std::string::npos)
                    ++n;
            if (n >= count)
                return true;
            Sleep(5);
        }
        return false;
    }
    std::vector<std::string> RequestDetails(const std::string &op)
    {
        std::vector<std::string> out;
        for (const auto &e : testing_support::Events("vt.request"))
            if (e.details.find("op=\"" + op + "\"") != std::string::npos)
                out.push_back(e.details.substr(e.details.find(" op=")));  // without the id
        return out;
    }
    // The numbers the number store holds.
    static VideoCFInfo StoredNumbers()
    {
        VideoCFInfo stored;
        memset(&stored, 0, sizeof stored);
        ReadCFNumbers(&stored);
        return stored;
    }
    // An update of busy (on, "0123") and no answer (off), unconditional on.
    void ChangeSome(VideoCFInfo *info)
    {
        info->bBusy = 1;
        info->bBusyChanged = 1;
        SetField(info->szBusy, u"0123");
        info->bNoAns = 0;
        info->bNoAnsChanged = 1;
        SetField(info->szNoAns, u"0800");
        info->bAllCall = 1;
        info->bAllCallChanged = 1;
        SetField(info->szAllCall, u"+49 30 1");
        info->nNoAnsDelay = 3;
    }

    VideoCFInfo info_;
};

// --- The query dialog ------------------------------------------------------

TEST_F(CFDialogTest, QuerySuccessFillsTheRecord)
{
    SetNetwork(vtnet::kBusy, true, u"+49 30 2");
    SetNetwork(vtnet::kNoAns, true, u"");  // on, but no number from the network
    reg::SetString(reg::kHKLM, kServiceKey, u"stNoAns", u"0123");
    SetNoAnsTime(25);
    info_.bBusyChanged = kUntouched;
    auto ui = RunQuery(&info_);
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(1, ui->result());
    EXPECT_EQ(1u, info_.bDone);
    EXPECT_EQ(0u, info_.bCancelled);
    EXPECT_EQ(1u, info_.bBusy);
    EXPECT_EQ(u"+49 30 2", std::u16string(info_.szBusy));
    EXPECT_EQ(1u, info_.bNoAns);
    EXPECT_EQ(u"0123", std::u16string(info_.szNoAns));
    EXPECT_EQ(0u, info_.bAllCall);
    EXPECT_EQ(4, info_.nNoAnsDelay);
    EXPECT_EQ(kUntouched, info_.bBusyChanged);
}

// With the number store out of reach, a successful query still ends with
// the network's states, and every condition the network brought no number
// for gets an empty one: neither a stored number nor what the record held.
TEST_F(CFDialogTest, QuerySuccessWithTheNumberStoreUnreachableLeavesNumbersEmpty)
{
    reg::SetString(reg::kHKLM, kServiceKey, u"stAllCall", u"0100");
    reg::SetString(reg::kHKLM, kServiceKey, u"stbusy", u"0200");
    reg::SetString(reg::kHKLM, kServiceKey, u"stNoAns", u"0300");
    reg::SetString(reg::kHKLM, kServiceKey, u"stUnavailiable", u"0400");
    SetNetwork(vtnet::kAllCall, true, u"");
    SetNetwork(vtnet::kBusy, true, u"+49 30 2");
    SetNetwork(vtnet::kNoAns, true, u"");
    SetNetwork(vtnet::kUnavailable, false, u"");
    SetField(info_.szAllCall, u"left over");
    SetField(info_.szNoAns, u"left over");
    SetField(info_.szUnavailable, u"left over");
    FailKey("HKLM\\Software\\Velmor\\VideoService");
    auto ui = RunQuery(&info_);
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(1, ui->result());
    EXPECT_EQ(1u, info_.bDone);
    EXPECT_EQ(0u, info_.bCancelled);
    EXPECT_EQ(1u, info_.bAllCall);
    EXPECT_EQ(1u, info_.bBusy);
    EXPECT_EQ(1u, info_.bNoAns);
    EXPECT_EQ(0u, info_.bUnavailable);
    EXPECT_EQ(u"", std::u16string(info_.szAllCall));
    EXPECT_EQ(u"+49 30 2", std::u16string(info_.szBusy));
    EXPECT_EQ(u"", std::u16string(info_.szNoAns));
    EXPECT_EQ(u"", std::u16string(info_.szUnavailable));
}

TEST_F(CFDialogTest, QueryNoAnswerTimeBecomesTheDelayIndex)
{
    struct Case {
        uint32_t seconds;
        LONG index;
    } cases[] = {{20, 3}, {30, 5}, {7, 0}, {0, -1}, {60, 11}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seconds);
        SetNoAnsTime(c.seconds);
        VideoCFInfo info;
        memset(&info, 0, sizeof info);
        auto ui = RunQuery(&info);
        ASSERT_TRUE(ui->Wait());
        EXPECT_EQ(1u, info.bDone);
        EXPECT_EQ(c.index, info.nNoAnsDelay);
    }
}

TEST_F(CFDialogTest, QueryFailureThenCancelGivesUp)
{
    SetNetwork(vtnet::kBusy, true, u"0123");
    vtnet::SetFailNext(store(), true, 1);
    auto ui = RunQuery(&info_);
    AnswerWarning(*ui, IDS_CFQUERYFAILED, IDCANCEL);
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(1, ui->result());
    EXPECT_EQ(0u, info_.bDone);
    EXPECT_EQ(1u, info_.bCancelled);
    EXPECT_EQ(0u, info_.bBusy);
    EXPECT_EQ(u"", std::u16string(info_.szBusy));
}

TEST_F(CFDialogTest, QueryRetryAfterAFailureSendsTheSameRequestAgain)
{
    SetNetwork(vtnet::kBusy, true, u"0123");
    vtnet::SetFailNext(store(), true, 2);
    auto ui = RunQuery(&info_);
    AnswerWarning(*ui, IDS_CFQUERYFAILED, IDRETRY);
    AnswerWarning(*ui, IDS_CFQUERYFAILED, IDRETRY);
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(1u, info_.bDone);
    EXPECT_EQ(0u, info_.bCancelled);
    EXPECT_EQ(u"0123", std::u16string(info_.szBusy));
    auto requests = RequestDetails("query");
    ASSERT_EQ(3u, requests.size());
    EXPECT_NE(std::string::npos, requests[0].find("selected=\"allcall,busy,noans,unavailable\""));
    EXPECT_EQ(requests[0], requests[1]);
    EXPECT_EQ(requests[0], requests[2]);
}

TEST_F(CFDialogTest, QueryCancelWhileWaitingTellsTheLibrary)
{
    vtnet::SetSilent(store(), true);
    auto ui = RunQuery(&info_);
    CancelDialog(*ui);
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(0, ui->result());
    EXPECT_EQ(1u, info_.bCancelled);
    EXPECT_EQ(kUntouched, info_.bDone);
    EXPECT_EQ(1u, CountEvents("vt.drop", "reason=\"cancel\""));
}

// A query dialog whose modal loop ends otherwise than through its buttons
// (WM_QUIT reaching the loop, or its owner destroyed, which destroys the
// dialog) withdraws its query, so the library writes nothing into talkres's
// request once the dialog is gone. The late network answers only once the
// dialog window is gone, which is when an outstanding query would write.
TEST_F(CFDialogTest, QueryEndedByItsLoopWithdrawsTheQuery)
{
    SetNetwork(vtnet::kBusy, true, u"0123");
    for (bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "WM_QUIT" : "owner destroyed");
        vtnet::SetFault(store(), vtnet::Fault::Late);
        memset(&g_CFQueryRequest, 0, sizeof g_CFQueryRequest);
        size_t answers = CountEvents("vt.answer");
        size_t drops = CountEvents("vt.drop", "reason=\"cancel\"");
        VideoCFInfo info = info_;
        auto ui = RunQuery(&info, !quit);
        HWND dlg = WaitForDialog(*ui);
        ASSERT_NE(nullptr, dlg) << wince::LastAutomationError();
        if (quit)
            ASSERT_TRUE(PostThreadMessageW(ui->tid(), WM_QUIT, 0, 0));
        else
            SendMessageW(GetWindow(dlg, GW_OWNER), WM_CLOSE, 0, 0);
        ASSERT_TRUE(ui->Wait());
        EXPECT_FALSE(IsWindow(dlg));
        EXPECT_EQ(drops + 1, CountEvents("vt.drop", "reason=\"cancel\""));
        for (int i = 0; i < 100 && CountEvents("vt.answer") == answers; ++i)
            Sleep(20);
        EXPECT_EQ(answers + 1, CountEvents("vt.answer", "written=0"));
        EXPECT_EQ(0u, CountEvents("vt.answer", "written=1"));
        EXPECT_EQ(0u, g_CFQueryRequest.Busy.bActive);
        EXPECT_EQ(u"", std::u16string(g_CFQueryRequest.Busy.szNumber));
        EXPECT_EQ(kUntouched, info.bDone);
        EXPECT_EQ(kUntouched, info.bCancelled);
        EXPECT_EQ(0, VTLib_SSCancel());  // nothing left outstanding
    }
}

TEST_F(CFDialogTest, QueryWithoutTheLibraryWaitsUntilCancelled)
{
    ExcludeStandIn();
    auto ui = RunQuery(&info_);
    EXPECT_FALSE(ui->Wait(300));
    CancelDialog(*ui);
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(1u, info_.bCancelled);
    EXPECT_EQ(kUntouched, info_.bDone);
}

// --- The set dialog --------------------------------------------------------

TEST_F(CFDialogTest, SetSuccessChangesTheNetworkAndRecordsUnconditionalForwarding)
{
    for (DWORD allCall : {1u, 0u}) {
        SCOPED_TRACE(allCall);
        VideoCFInfo info = info_;
        ChangeSome(&info);
        info.bAllCall = allCall;
        auto ui = RunSet(&info);
        ASSERT_TRUE(ui->Wait());
        EXPECT_EQ(1, ui->result());
        EXPECT_EQ(1u, info.bDone);
        EXPECT_EQ(0u, info.bCancelled);
        EXPECT_EQ(std::to_string(allCall), ForwardingStatus());
        vtnet::NetworkState s = vtnet::LoadState(store());
        EXPECT_TRUE(s.conditions[vtnet::kBusy].active);
        EXPECT_EQ(u"0123", s.conditions[vtnet::kBusy].number);
        EXPECT_FALSE(s.conditions[vtnet::kNoAns].active);
        EXPECT_EQ(allCall == 1, s.conditions[vtnet::kAllCall].active);
    }
    VideoCFInfo stored = StoredNumbers();
    EXPECT_EQ(u"0123", std::u16string(stored.szBusy));
    EXPECT_EQ(u"0800", std::u16string(stored.szNoAns));
}

TEST_F(CFDialogTest, SetFailureThenCancelGivesUpButKeepsTheNumbers)
{
    vtnet::SetFailNext(store(), false, 1);
    ChangeSome(&info_);
    auto ui = RunSet(&info_);
    AnswerWarning(*ui, IDS_CFSETFAILED, IDCANCEL);
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(0, ui->result());
    EXPECT_EQ(0u, info_.bDone);
    EXPECT_EQ(1u, info_.bCancelled);
    EXPECT_EQ("(none)", ForwardingStatus());
    EXPECT_FALSE(vtnet::LoadState(store()).conditions[vtnet::kBusy].active);
    VideoCFInfo stored = StoredNumbers();
    EXPECT_EQ(u"0123", std::u16string(stored.szBusy));
}

TEST_F(CFDialogTest, SetRetryAfterAFailureSendsTheSameUpdateAgain)
{
    vtnet::SetFailNext(store(), false, 1);
    ChangeSome(&info_);
    auto ui = RunSet(&info_);
    AnswerWarning(*ui, IDS_CFSETFAILED, IDRETRY);
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(1u, info_.bDone);
    EXPECT_EQ(0u, info_.bCancelled);
    EXPECT_EQ("1", ForwardingStatus());
    auto requests = RequestDetails("set");
    ASSERT_EQ(2u, requests.size());
    EXPECT_EQ(requests[0], requests[1]);
    EXPECT_NE(std::string::npos, requests[0].find("busy=\"on\" busy.number=\"0123\""));
    EXPECT_NE(std::string::npos, requests[0].find("noans_time=20"));
}

TEST_F(CFDialogTest, SetCancelWhileWaitingLeavesTheRecordAndTheLibraryAlone)
{
    vtnet::SetSilent(store(), true);
    ChangeSome(&info_);
    auto ui = RunSet(&info_);
    CancelDialog(*ui);
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(0, ui->result());
    EXPECT_EQ(kUntouched, info_.bDone);
    EXPECT_EQ(kUntouched, info_.bCancelled);
    EXPECT_EQ("(none)", ForwardingStatus());
    EXPECT_EQ(0u, CountEvents("vt.drop"));  // the update is not withdrawn
}

// The set dialog ended by its loop leaves its update going, as its Cancel
// does. The library took the update's inputs when it was sent and writes
// nothing into the request for an update, so nothing of it reaches talkres's
// memory once the dialog is gone; its completion goes to a window that is
// gone (the late network answers only then).
TEST_F(CFDialogTest, SetEndedByItsLoopLeavesTheUpdateGoing)
{
    vtnet::SetFault(store(), vtnet::Fault::Late);
    ChangeSome(&info_);
    auto ui = RunSet(&info_);
    ASSERT_NE(nullptr, WaitForDialog(*ui)) << wince::LastAutomationError();
    ASSERT_TRUE(PostThreadMessageW(ui->tid(), WM_QUIT, 0, 0));
    ASSERT_TRUE(ui->Wait());
    VideoCFRequest sent = g_CFSetRequest;
    for (int i = 0; i < 100 && CountEvents("vt.answer") == 0; ++i)
        Sleep(20);
    EXPECT_EQ(1u, CountEvents("vt.answer", "op=\"set\" code=41 written=0 posts=1 delivered=0"));
    EXPECT_EQ(0u, CountEvents("vt.drop"));
    EXPECT_EQ(0, memcmp(&sent, &g_CFSetRequest, sizeof sent));
    vtnet::NetworkState s = vtnet::LoadState(store());
    EXPECT_TRUE(s.conditions[vtnet::kBusy].active);
    EXPECT_EQ(u"0123", s.conditions[vtnet::kBusy].number);
    EXPECT_EQ(kUntouched, info_.bDone);
    EXPECT_EQ(kUntouched, info_.bCancelled);
    EXPECT_EQ("(none)", ForwardingStatus());
}

// An active condition without a number is never sent, even when it is not
// among the changed ones; the warning comes back on every Retry.
TEST_F(CFDialogTest, SetWithAnActiveConditionWithoutANumberIsRefused)
{
    info_.bNoAns = 1;
    info_.bNoAnsChanged = 0;
    info_.bBusy = 1;
    info_.bBusyChanged = 1;
    SetField(info_.szBusy, u"0123");
    auto ui = RunSet(&info_);
    AnswerWarning(*ui, IDS_CFSETFAILED, IDRETRY);
    AnswerWarning(*ui, IDS_CFSETFAILED, IDRETRY);
    AnswerWarning(*ui, IDS_CFSETFAILED, IDCANCEL);
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(0, ui->result());
    EXPECT_EQ(kUntouched, info_.bDone);
    EXPECT_EQ(kUntouched, info_.bCancelled);
    EXPECT_EQ(0u, CountEvents("vt.request"));
    EXPECT_EQ("(none)", ForwardingStatus());
    // The changed numbers were stored before the network would have been asked.
    VideoCFInfo stored = StoredNumbers();
    EXPECT_EQ(u"0123", std::u16string(stored.szBusy));
}

TEST_F(CFDialogTest, SetWithoutTheLibraryWaitsUntilCancelled)
{
    ExcludeStandIn();
    ChangeSome(&info_);
    auto ui = RunSet(&info_);
    EXPECT_FALSE(ui->Wait(300));
    CancelDialog(*ui);
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(kUntouched, info_.bDone);
    EXPECT_EQ(kUntouched, info_.bCancelled);
}

// --- A network that misbehaves -----------------------------------------------

TEST_F(CFDialogTest, AnswerTwiceSucceedsOnce)
{
    vtnet::SetFault(store(), vtnet::Fault::Twice);
    SetNetwork(vtnet::kBusy, true, u"0123");
    auto ui = RunQuery(&info_);
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(1u, info_.bDone);
    EXPECT_EQ(u"0123", std::u16string(info_.szBusy));

    VideoCFInfo set = info_;
    ChangeSome(&set);
    auto setUi = RunSet(&set);
    ASSERT_TRUE(setUi->Wait());
    EXPECT_EQ(1u, set.bDone);
    EXPECT_EQ("1", ForwardingStatus());
}

// A failure reported twice brings one warning, not a second one over it.
TEST_F(CFDialogTest, FailureReportedTwiceShowsOneWarning)
{
    vtnet::SetFault(store(), vtnet::Fault::Twice);
    vtnet::SetFailNext(store(), true, 1);
    auto ui = RunQuery(&info_);
    AnswerWarning(*ui, IDS_CFQUERYFAILED, IDCANCEL);
    EXPECT_TRUE(NoWarning(*ui));
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(0u, info_.bDone);
    EXPECT_EQ(1u, info_.bCancelled);

    vtnet::SetFailNext(store(), false, 1);
    VideoCFInfo set = info_;
    ChangeSome(&set);
    auto setUi = RunSet(&set);
    ASSERT_TRUE(AnswersPosted("set", 1));
    AnswerWarning(*setUi, IDS_CFSETFAILED, IDRETRY);
    ASSERT_TRUE(setUi->Wait());
    EXPECT_EQ(1u, set.bDone);
    EXPECT_EQ(0u, set.bCancelled);
    // Two updates: the first and its Retry; the doubled failure sent none.
    EXPECT_EQ(2u, RequestDetails("set").size());
}

// A query answered with an update's result, and an update with a query's:
// neither dialog takes it, and Cancel leaves what the outcome table says.
TEST_F(CFDialogTest, CrossedAnswersAreNotTaken)
{
    vtnet::SetFault(store(), vtnet::Fault::Cross);
    SetNetwork(vtnet::kBusy, true, u"0123");
    auto ui = RunQuery(&info_);
    EXPECT_FALSE(ui->Wait(300));
    CancelDialog(*ui);
    ASSERT_TRUE(ui->Wait());
    EXPECT_EQ(1u, info_.bCancelled);
    EXPECT_EQ(kUntouched, info_.bDone);
    EXPECT_EQ(0u, info_.bBusy);
    EXPECT_EQ(u"", std::u16string(info_.szBusy));

    VideoCFInfo set = info_;
    set.bDone = set.bCancelled = kUntouched;
    ChangeSome(&set);
    auto setUi = RunSet(&set);
    EXPECT_FALSE(setUi->Wait(300));
    CancelDialog(*setUi);
    ASSERT_TRUE(setUi->Wait());
    EXPECT_EQ(kUntouched, set.bDone);
    EXPECT_EQ(kUntouched, set.bCancelled);
    EXPECT_EQ("(none)", ForwardingStatus());
}

// A completion that comes after its dialog closed goes to a window that is
// gone: it reaches neither the next dialog nor anything else.
TEST_F(CFDialogTest, LateCompletionDoesNotReachTheNextDialog)
{
    for (bool query : {true, false}) {
        SCOPED_TRACE(query ? "query" : "set");
        vtnet::SetFault(store(), vtnet::Fault::Late);
        size_t answers = CountEvents("vt.answer");
        VideoCFInfo first = info_;
        ChangeSome(&first);
        auto ui = query ? RunQuery(&first) : RunSet(&first);
        EXPECT_FALSE(ui->Wait(200));
        vtnet::SetFault(store(), vtnet::Fault::None);
        vtnet::SetSilent(store(), true);
        CancelDialog(*ui);
        ASSERT_TRUE(ui->Wait());

        VideoCFInfo next = info_;
        auto nextUi = query ? RunQuery(&next) : RunSet(&next);
        for (int i = 0; i < 100 && CountEvents("vt.answer") == answers; ++i)
            Sleep(20);
        EXPECT_EQ(answers + 1, CountEvents("vt.answer", "delivered=0"));
        // The next dialog is still waiting for its own answer.
        EXPECT_FALSE(nextUi->Wait(200));
        CancelDialog(*nextUi);
        ASSERT_TRUE(nextUi->Wait());
        EXPECT_EQ(kUntouched, next.bDone);
        EXPECT_EQ(0u, next.bBusy);
        vtnet::SetSilent(store(), false);
    }
}

// --- Templates and placement -----------------------------------------------

TEST_F(CFDialogTest, MissingTemplateRunsNothing)
{
    HMODULE other = LoadLibraryW(u"Velmor3GVT.dll");  // a module without these templates
    ASSERT_NE(nullptr, other);
    ChangeSome(&info_);
    VideoCFInfo before = info_;
    EXPECT_EQ(-1, RunCFQueryDialog(nullptr, other, &info_));
    EXPECT_EQ(-1, RunCFSetDialog(nullptr, other, &info_));
    FreeLibrary(other);
    EXPECT_EQ(0, memcmp(&before, &info_, sizeof info_));
    EXPECT_EQ(0u, CountEvents("vt.request"));
    VideoCFInfo stored = StoredNumbers();
    EXPECT_EQ(u"", std::u16string(stored.szBusy));
}

TEST_F(CFDialogTest, DialogIsCentredAndStaysCentredWhenTheScreenTurns)
{
    vtnet::SetSilent(store(), true);
    ASSERT_TRUE(wince::SetScreenSize(240, 320));
    auto ui = RunQuery(&info_);
    HWND dlg = WaitForDialog(*ui);
    ASSERT_NE(nullptr, dlg);
    for (SIZE screen : {SIZE{240, 320}, SIZE{320, 240}, SIZE{480, 800}}) {
        SCOPED_TRACE(screen.cx);
        ASSERT_TRUE(wince::SetScreenSize(screen.cx, screen.cy));
        ASSERT_TRUE(wince::WaitForWindowThread(dlg));
        wince::ControlState s;
        ASSERT_TRUE(wince::ReadControl(dlg, &s));
        int cx = s.window_rect.right - s.window_rect.left;
        int cy = s.window_rect.bottom - s.window_rect.top;
        EXPECT_EQ((screen.cx - cx) / 2, s.window_rect.left);
        EXPECT_EQ((screen.cy - cy) / 2, s.window_rect.top);
    }
    CancelDialog(*ui);
    ASSERT_TRUE(ui->Wait());
    EXPECT_FALSE(CenterOnScreen(nullptr));
}

}  // namespace
