// The video-telephony stand-in as its callers use it: Velmor3GVT.dll loaded
// by name, requests answered with WM_CFRESULT to a window of the test's
// thread, the simulated network kept in the image.

#include <gtest/gtest.h>
#include <velmor3gvt.h>
#include <windows.h>

#include <string>
#include <vector>

#include "network.h"
#include "testing/testsupport.h"

using testing_support::Events;

namespace {

// What the window saw of one completion, with the record as it stood then.
struct Completion {
    WPARAM code = 0;
    VideoCFRequest record;
};

// An export by name, as the callers bind it.
template <typename Fn>
Fn Export(HMODULE lib, const char16_t *name)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(GetProcAddressW(lib, name)));
}

std::vector<Completion> *g_completions = nullptr;
const VideoCFRequest *g_watched = nullptr;

LRESULT CALLBACK NotifyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == WM_CFRESULT && g_completions) {
        Completion c;
        c.code = wParam;
        c.record = *g_watched;
        g_completions->push_back(c);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

class VTServicesTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        ASSERT_NE(nullptr, store());
        vtnet::SetDelay(store(), 20);
        lib_ = LoadLibraryW(u"Velmor3GVT.dll");
        ASSERT_NE(nullptr, lib_);
        get_cf_ = Export<PFN_VELMOR3GVT_GETCF>(lib_, u"Velmor3GVT_GetCF");
        set_cf_ = Export<PFN_VELMOR3GVT_SETCF>(lib_, u"Velmor3GVT_SetCF");
        cancel_ = Export<PFN_VELMOR3GVT_SSCANCEL>(lib_, u"Velmor3GVT_SSCancel");
        version_ = Export<PFN_VELMOR3GVT_GETVERSION>(lib_, u"Velmor3GVT_GetVersion");
        ASSERT_TRUE(get_cf_ && set_cf_ && cancel_ && version_);
        WNDCLASSW wc = {};
        wc.lpfnWndProc = NotifyProc;
        wc.lpszClassName = u"VTServicesTestNotify";
        RegisterClassW(&wc);
        hwnd_ = CreateWindowExW(0, u"VTServicesTestNotify", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
        ASSERT_NE(nullptr, hwnd_);
        memset(&req_, 0, sizeof req_);
        g_completions = &completions_;
        g_watched = &req_;
    }
    void TearDown() override
    {
        // Unloading drops whatever is still outstanding and ends the library's
        // thread, so nothing reaches the next test's image.
        if (lib_)
            FreeLibrary(lib_);
        if (hwnd_ && IsWindow(hwnd_))
            DestroyWindow(hwnd_);
        UnregisterClassW(u"VTServicesTestNotify", nullptr);
        g_completions = nullptr;
        FreshImageTest::TearDown();
    }

    // Pumps the test thread's messages for ms milliseconds, or until `count`
    // completions have come.
    void Pump(DWORD ms, size_t count = (size_t)-1)
    {
        DWORD start = GetTickCount();
        for (;;) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE))
                DispatchMessageW(&m);
            if (completions_.size() >= count)
                return;
            DWORD elapsed = GetTickCount() - start;
            if (elapsed >= ms)
                return;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
        }
    }
    // Waits (up to 5 s) for one more completion.
    bool WaitForCompletion()
    {
        size_t want = completions_.size() + 1;
        Pump(5000, want);
        return completions_.size() >= want;
    }

    // The details of the one vt.answer event, waiting up to 2 s for it.
    std::string AnswerDetails()
    {
        for (int i = 0; i < 100 && Events("vt.answer").empty(); ++i)
            Sleep(20);
        auto answers = Events("vt.answer");
        EXPECT_EQ(1u, answers.size());
        return answers.empty() ? std::string() : answers[0].details;
    }

    void Address(VideoCFRequest *r)
    {
        r->hwndNotify = hwnd_;
        r->uNotifyMsg = WM_CFRESULT;
    }
    void SelectAll(VideoCFRequest *r)
    {
        r->AllCall.bSelected = r->Busy.bSelected = r->NoAns.bSelected = r->Unavailable.bSelected = 1;
    }
    static void SetNumber(CFCondition *c, const std::u16string &n)
    {
        memset(c->szNumber, 0, sizeof c->szNumber);
        n.copy(c->szNumber, CF_NUMBER_UNITS - 1);
    }
    void SetNetwork(int c, bool active, const std::u16string &number)
    {
        vtnet::NetworkState s = vtnet::LoadState(store());
        s.conditions[c].active = active;
        s.conditions[c].number = number;
        ASSERT_TRUE(vtnet::SaveState(store(), s));
    }
    void Query()
    {
        Address(&req_);
        SelectAll(&req_);
        ASSERT_EQ(1, get_cf_(&req_));
    }

    HMODULE lib_ = nullptr;
    PFN_VELMOR3GVT_GETCF get_cf_ = nullptr;
    PFN_VELMOR3GVT_SETCF set_cf_ = nullptr;
    PFN_VELMOR3GVT_SSCANCEL cancel_ = nullptr;
    PFN_VELMOR3GVT_GETVERSION version_ = nullptr;
    HWND hwnd_ = nullptr;
    VideoCFRequest req_;
    std::vector<Completion> completions_;
};

TEST_F(VTServicesTest, QueryFillsTheSelectedConditionsBeforeItsCompletion)
{
    SetNetwork(vtnet::kBusy, true, u"0123");
    SetNetwork(vtnet::kUnavailable, false, u"0456");  // kept, but not reported while off
    vtnet::NetworkState s = vtnet::LoadState(store());
    s.noans_time = 25;
    vtnet::SaveState(store(), s);

    Address(&req_);
    req_.Busy.bSelected = 1;
    req_.Unavailable.bSelected = 1;
    req_.NoAns.bActive = 7;  // not selected: left alone
    SetNumber(&req_.NoAns, u"999");
    SetNumber(&req_.Unavailable, u"stale");
    ASSERT_EQ(1, get_cf_(&req_));
    ASSERT_TRUE(WaitForCompletion());

    const Completion &c = completions_[0];
    EXPECT_EQ((WPARAM)CF_QUERY_DONE, c.code);
    // The window saw the results already written when the completion came.
    EXPECT_EQ(1u, c.record.Busy.bActive);
    EXPECT_EQ(u"0123", std::u16string(c.record.Busy.szNumber));
    EXPECT_EQ(0u, c.record.Unavailable.bActive);
    EXPECT_EQ(u"", std::u16string(c.record.Unavailable.szNumber));
    EXPECT_EQ(25u, c.record.dwNoAnsTime);
    EXPECT_EQ(7u, c.record.NoAns.bActive);
    EXPECT_EQ(u"999", std::u16string(c.record.NoAns.szNumber));
    // The input fields are the caller's.
    EXPECT_EQ(hwnd_, c.record.hwndNotify);
    EXPECT_EQ(1u, c.record.Busy.bSelected);
    EXPECT_EQ(0u, c.record.AllCall.bSelected);
}

TEST_F(VTServicesTest, UpdateChangesTheNetworkAndTheStateSurvivesARestart)
{
    Address(&req_);
    req_.AllCall.bSelected = 1;
    req_.AllCall.bActive = 1;
    SetNumber(&req_.AllCall, u"+49 30 1234");
    req_.NoAns.bSelected = 1;
    req_.NoAns.bActive = 1;
    SetNumber(&req_.NoAns, u"0800");
    req_.dwNoAnsTime = 15;
    req_.Busy.bActive = 1;  // not selected: no change
    SetNumber(&req_.Busy, u"777");
    ASSERT_EQ(1, set_cf_(&req_));
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ((WPARAM)CF_SET_DONE, completions_[0].code);

    // The library is unloaded and loaded again: the network is in the image.
    FreeLibrary(lib_);
    lib_ = LoadLibraryW(u"Velmor3GVT.dll");
    ASSERT_NE(nullptr, lib_);
    get_cf_ = Export<PFN_VELMOR3GVT_GETCF>(lib_, u"Velmor3GVT_GetCF");
    VideoCFRequest q;
    memset(&q, 0, sizeof q);
    g_watched = &q;
    Address(&q);
    SelectAll(&q);
    ASSERT_EQ(1, get_cf_(&q));
    ASSERT_TRUE(WaitForCompletion());
    const VideoCFRequest &r = completions_[1].record;
    EXPECT_EQ((WPARAM)CF_QUERY_DONE, completions_[1].code);
    EXPECT_EQ(1u, r.AllCall.bActive);
    EXPECT_EQ(u"+49 30 1234", std::u16string(r.AllCall.szNumber));
    EXPECT_EQ(1u, r.NoAns.bActive);
    EXPECT_EQ(u"0800", std::u16string(r.NoAns.szNumber));
    EXPECT_EQ(15u, r.dwNoAnsTime);
    EXPECT_EQ(0u, r.Busy.bActive);
    EXPECT_EQ(u"", std::u16string(r.Busy.szNumber));
}

// Updates the network refuses leave it as it was.
TEST_F(VTServicesTest, RefusedUpdatesChangeNothing)
{
    struct Case {
        const char *what;
        std::u16string number;
        DWORD noans_time;
        bool unterminated;
        bool fail_next;
    };
    const Case cases[] = {
        {"on without a number, none in the network", u"", 20, false, false},
        {"a number with letters", u"12ab", 20, false, false},
        {"a number without digits", u"+ -", 20, false, false},
        {"a no-reply time of 0", u"0123", 0, false, false},
        {"a no-reply time of 60", u"0123", 60, false, false},
        {"a no-reply time of 7", u"0123", 7, false, false},
        {"a number without its terminator", u"", 20, true, false},
        {"fail-next set", u"0123", 20, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        completions_.clear();
        if (c.fail_next)
            vtnet::SetFailNext(store(), false, 1);
        memset(&req_, 0, sizeof req_);
        Address(&req_);
        req_.NoAns.bSelected = 1;
        req_.NoAns.bActive = 1;
        SetNumber(&req_.NoAns, c.number);
        if (c.unterminated)
            for (int i = 0; i < CF_NUMBER_UNITS; ++i)
                req_.NoAns.szNumber[i] = u'5';
        req_.dwNoAnsTime = c.noans_time;
        ASSERT_EQ(1, set_cf_(&req_));
        ASSERT_TRUE(WaitForCompletion());
        EXPECT_EQ((WPARAM)CF_SET_FAILED, completions_[0].code);
        vtnet::NetworkState s = vtnet::LoadState(store());
        EXPECT_FALSE(s.conditions[vtnet::kNoAns].active);
        EXPECT_EQ(u"", s.conditions[vtnet::kNoAns].number);
        EXPECT_EQ(20u, s.noans_time);
    }
    EXPECT_EQ(0u, vtnet::LoadBehaviour(store()).fail_next_set);
}

TEST_F(VTServicesTest, SwitchingOnWithoutANumberUsesTheNetworksNumber)
{
    SetNetwork(vtnet::kBusy, false, u"0123");
    Address(&req_);
    req_.Busy.bSelected = 1;
    req_.Busy.bActive = 1;
    ASSERT_EQ(1, set_cf_(&req_));
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ((WPARAM)CF_SET_DONE, completions_[0].code);
    vtnet::NetworkState s = vtnet::LoadState(store());
    EXPECT_TRUE(s.conditions[vtnet::kBusy].active);
    EXPECT_EQ(u"0123", s.conditions[vtnet::kBusy].number);
}

TEST_F(VTServicesTest, FailedQueriesWriteNothingAndTheCountRunsDown)
{
    SetNetwork(vtnet::kAllCall, true, u"0123");
    vtnet::SetFailNext(store(), true, 2);
    for (int i = 0; i < 3; ++i) {
        Query();
        ASSERT_TRUE(WaitForCompletion());
    }
    EXPECT_EQ((WPARAM)CF_QUERY_FAILED, completions_[0].code);
    EXPECT_EQ((WPARAM)CF_QUERY_FAILED, completions_[1].code);
    EXPECT_EQ(0u, completions_[1].record.AllCall.bActive);
    EXPECT_EQ(u"", std::u16string(completions_[1].record.AllCall.szNumber));
    EXPECT_EQ((WPARAM)CF_QUERY_DONE, completions_[2].code);
    EXPECT_EQ(1u, completions_[2].record.AllCall.bActive);
    EXPECT_EQ(0u, vtnet::LoadBehaviour(store()).fail_next_query);
}

// The tests that drop a request (cancel, replacement, unload) give it an
// answer far behind the drop, so a test thread held up between the two
// calls cannot see it answered first. Nothing waits for that answer: once
// dropped, the request is no longer outstanding anywhere.
constexpr uint32_t kAnswerLongAfter = 5000;

TEST_F(VTServicesTest, CancelDropsTheRequestWithoutACompletionOrAWrite)
{
    SetNetwork(vtnet::kAllCall, true, u"0123");
    vtnet::SetDelay(store(), kAnswerLongAfter);
    Query();
    EXPECT_EQ(1, cancel_());
    EXPECT_EQ(0, cancel_());  // nothing left that could still be answered
    Pump(0);
    EXPECT_TRUE(completions_.empty());
    EXPECT_EQ(0u, req_.AllCall.bActive);
    EXPECT_EQ(u"", std::u16string(req_.AllCall.szNumber));
    // Unloading finds nothing outstanding to drop either.
    FreeLibrary(lib_);
    lib_ = nullptr;
    auto drops = Events("vt.drop");
    ASSERT_EQ(1u, drops.size());
    EXPECT_NE(std::string::npos, drops[0].details.find("reason=\"cancel\""));
    EXPECT_TRUE(Events("vt.answer").empty());
}

// Cancelling withdraws the outstanding queries only: an update under way
// (its dialog's Cancel does not withdraw it) still completes.
TEST_F(VTServicesTest, CancelWithdrawsQueriesButNotAnUpdate)
{
    vtnet::SetDelay(store(), 300);
    Address(&req_);
    req_.Busy.bSelected = 1;
    req_.Busy.bActive = 1;
    SetNumber(&req_.Busy, u"0123");
    ASSERT_EQ(1, set_cf_(&req_));
    vtnet::SetDelay(store(), kAnswerLongAfter);  // the query's: it is cancelled long before
    VideoCFRequest query;
    memset(&query, 0, sizeof query);
    Address(&query);
    SelectAll(&query);
    ASSERT_EQ(1, get_cf_(&query));
    EXPECT_EQ(1, cancel_());

    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ((WPARAM)CF_SET_DONE, completions_[0].code);
    vtnet::NetworkState s = vtnet::LoadState(store());
    EXPECT_TRUE(s.conditions[vtnet::kBusy].active);
    EXPECT_EQ(u"0123", s.conditions[vtnet::kBusy].number);
    auto drops = Events("vt.drop");
    ASSERT_EQ(1u, drops.size());
    EXPECT_NE(std::string::npos, drops[0].details.find("op=\"query\" reason=\"cancel\""));
    EXPECT_EQ(0, cancel_());  // nothing left to drop
}

TEST_F(VTServicesTest, ANewRequestOnTheSameRecordReplacesTheOutstandingOne)
{
    vtnet::SetDelay(store(), kAnswerLongAfter);
    Query();
    vtnet::SetDelay(store(), 20);
    Query();
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ(0, cancel_());  // the first is not outstanding any more
    EXPECT_EQ(1u, completions_.size());
    auto drops = Events("vt.drop");
    ASSERT_EQ(1u, drops.size());
    EXPECT_NE(std::string::npos, drops[0].details.find("id=1 op=\"query\" reason=\"replaced\""));
    auto answers = Events("vt.answer");
    ASSERT_EQ(1u, answers.size());
    EXPECT_NE(std::string::npos, answers[0].details.find("id=2 "));
}

TEST_F(VTServicesTest, SilentNetworkNeverAnswersUntilCancelled)
{
    vtnet::SetSilent(store(), true);
    Query();
    Pump(200);
    EXPECT_TRUE(completions_.empty());
    EXPECT_EQ(1, cancel_());
}

TEST_F(VTServicesTest, AnswerTwicePostsTwoCompletionsAfterOneWrite)
{
    SetNetwork(vtnet::kBusy, true, u"0123");
    vtnet::SetFault(store(), vtnet::Fault::Twice);
    Query();
    Pump(5000, 2);
    ASSERT_EQ(2u, completions_.size());
    EXPECT_EQ((WPARAM)CF_QUERY_DONE, completions_[0].code);
    EXPECT_EQ((WPARAM)CF_QUERY_DONE, completions_[1].code);
    EXPECT_EQ(u"0123", std::u16string(completions_[0].record.Busy.szNumber));
    EXPECT_NE(std::string::npos, AnswerDetails().find("written=1 posts=2 delivered=2"));
}

TEST_F(VTServicesTest, CrossAnswersAQueryWithAnUpdatesResult)
{
    SetNetwork(vtnet::kBusy, true, u"0123");
    vtnet::SetFault(store(), vtnet::Fault::Cross);
    Query();
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ((WPARAM)CF_SET_DONE, completions_[0].code);
    EXPECT_EQ(u"0123", std::u16string(completions_[0].record.Busy.szNumber));  // still written first

    memset(&req_, 0, sizeof req_);
    Address(&req_);
    ASSERT_EQ(1, set_cf_(&req_));
    ASSERT_TRUE(WaitForCompletion());
    EXPECT_EQ((WPARAM)CF_QUERY_DONE, completions_[1].code);
}

TEST_F(VTServicesTest, LateAnswersWaitUntilTheWindowIsGone)
{
    SetNetwork(vtnet::kBusy, true, u"0123");
    vtnet::SetFault(store(), vtnet::Fault::Late);
    Query();
    Pump(200);
    EXPECT_TRUE(completions_.empty());
    EXPECT_EQ(0u, req_.Busy.bActive);
    DestroyWindow(hwnd_);
    // The answer comes now, to a window that is gone: written, not delivered.
    EXPECT_NE(std::string::npos, AnswerDetails().find("code=43 written=1 posts=1 delivered=0"));
}

// A late answer still comes for a request that was cancelled, or replaced by
// a new request on the same record, but it writes nothing into the record.
TEST_F(VTServicesTest, LateAnswerAfterCancelOrReplacementWritesNothing)
{
    SetNetwork(vtnet::kBusy, true, u"0123");
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancelled" : "replaced");
        vtnet::SetFault(store(), vtnet::Fault::Late);
        size_t answers = Events("vt.answer").size();
        memset(&req_, 0, sizeof req_);
        Query();
        if (cancel) {
            EXPECT_EQ(1, cancel_());
        } else {
            vtnet::SetSilent(store(), true);
            Query();  // never answered: the record stays as it is
            vtnet::SetSilent(store(), false);
        }
        HWND gone = hwnd_;
        hwnd_ = CreateWindowExW(0, u"VTServicesTestNotify", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
        DestroyWindow(gone);
        for (int i = 0; i < 100 && Events("vt.answer").size() == answers; ++i)
            Sleep(20);
        auto events = Events("vt.answer");
        ASSERT_EQ(answers + 1, events.size());
        EXPECT_NE(std::string::npos, events.back().details.find("written=0 posts=1 delivered=0"));
        EXPECT_EQ(0u, req_.Busy.bActive);
        EXPECT_EQ(u"", std::u16string(req_.Busy.szNumber));
        cancel_();
    }
}

TEST_F(VTServicesTest, UnloadingWithRequestsOutstandingAnswersNothing)
{
    vtnet::SetDelay(store(), kAnswerLongAfter);
    Query();
    // The library's thread has ended when FreeLibrary returns: nothing is
    // left that could answer.
    FreeLibrary(lib_);
    lib_ = nullptr;
    Pump(0);
    EXPECT_TRUE(completions_.empty());
    EXPECT_EQ(0u, req_.dwNoAnsTime);
    auto drops = Events("vt.drop");
    ASSERT_EQ(1u, drops.size());
    EXPECT_NE(std::string::npos, drops[0].details.find("reason=\"unload\""));
    EXPECT_TRUE(Events("vt.answer").empty());
}

TEST_F(VTServicesTest, VersionIsTheImagesValue)
{
    EXPECT_EQ(vtnet::kDefaultVersion, version_());
    vtnet::SetVersion(store(), 0x20503);
    EXPECT_EQ(0x20503, version_());
}

TEST_F(VTServicesTest, NullRecordsAreRefused)
{
    EXPECT_EQ(0, get_cf_(nullptr));
    EXPECT_EQ(0, set_cf_(nullptr));
    EXPECT_TRUE(Events("vt.request").empty());
}

}  // namespace
