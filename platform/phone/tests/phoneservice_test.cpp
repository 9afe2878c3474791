// The phone service on a store that fails: a claim that fails is not "no
// call" and a count that fails is not "idle"; the service says so, and takes
// the calls up once the store works again.

#include <phone.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

#include "device/calls.h"
#include "phoneservice.h"
#include "testing/testsupport.h"

using phoneapp::IdleResult;
using phoneapp::PhoneService;

namespace {

class ServiceTest : public testing_support::FreshImageTest {
protected:
    void TearDown() override
    {
        service_.Stop();
        FreshImageTest::TearDown();
    }
    void Submit(const char16_t *dest)
    {
        PHONEMAKECALLINFO rec;
        memset(&rec, 0, sizeof rec);
        rec.cbSize = 28;
        rec.dwFlags = PMCF_DEFAULT;
        rec.pszDestAddress = dest;
        ASSERT_EQ(ERROR_SUCCESS, PhoneMakeCall(&rec));
    }
    void Fault(const char *ops) { ASSERT_TRUE(store()->SetSetting("fault.calls", ops)); }
    std::vector<device::CallRow> Calls()
    {
        std::vector<device::CallRow> out;
        EXPECT_EQ(device::Status::Ok, device::ListCalls(store(), &out));
        return out;
    }
    std::vector<std::string> StoreErrors()
    {
        std::vector<std::string> out;
        for (const auto &e : testing_support::Events("phone.store_error"))
            out.push_back(e.details);
        return out;
    }
    PhoneService service_;
};

}  // namespace

struct StepFault {
    const char *fault;
    device::CallState left;  // the call's state after the failure
    size_t dialled;          // call.dialled events after the failure
};

class StepFaultTest : public ServiceTest, public ::testing::WithParamInterface<StepFault> {};

// HandlePending reports the failure of either step of a call, and the call
// is not lost: a failed claim leaves it submitted, a failed state change
// leaves it in hand (dialled, with its event) until the outcome can be
// written.
TEST_P(StepFaultTest, HandlePendingReportsTheFailure)
{
    const StepFault &c = GetParam();
    Submit(u"112");
    Fault(c.fault);
    EXPECT_EQ(PhoneService::kStoreFailed, service_.HandlePending());
    EXPECT_EQ(PhoneService::kStoreFailed, service_.HandlePending());
    Fault("");
    std::vector<device::CallRow> calls = Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(c.left, calls[0].state);
    EXPECT_EQ(c.dialled, testing_support::Events("call.dialled").size());
    // One report for the run of failures.
    EXPECT_EQ(std::vector<std::string>{std::string("op=") + c.fault}, StoreErrors());
    // The store works again: a waiting call is taken up now, a call in hand
    // gets its outcome written without being dialled again.
    EXPECT_EQ(c.left == device::CallState::Submitted ? 1 : 0, service_.HandlePending());
    EXPECT_EQ(device::CallState::Dialled, Calls()[0].state);
    EXPECT_EQ(1u, testing_support::Events("call.dialled").size());
}

INSTANTIATE_TEST_SUITE_P(Steps, StepFaultTest,
                         ::testing::Values(StepFault{"claim", device::CallState::Submitted, 0},
                                           StepFault{"state", device::CallState::Preprocessing, 1}),
                         [](const ::testing::TestParamInfo<StepFault> &i) { return std::string(i.param.fault); });

// A count that fails is not "no call unfinished": with nothing in the table
// the service would otherwise report itself idle on a broken store.
TEST_F(ServiceTest, WaitUntilIdleReportsAFailedCount)
{
    EXPECT_EQ(IdleResult::Idle, service_.WaitUntilIdle(0));
    Fault("count");
    EXPECT_EQ(IdleResult::StoreFailed, service_.WaitUntilIdle(10000));
    Fault("");
    Submit(u"112");
    EXPECT_EQ(IdleResult::TimedOut, service_.WaitUntilIdle(0));
}

// The service's thread on a store whose claims fail: it handles nothing,
// reports the failure once instead of at every look, and takes the call up
// once the store works again.
TEST_F(ServiceTest, TheRunningServiceOutlastsAFailingStore)
{
    Fault("claim");
    service_.Start();
    Submit(u"112");
    for (int i = 0; i < 1000 && StoreErrors().empty(); ++i)
        Sleep(5);
    ASSERT_EQ(1u, StoreErrors().size());
    EXPECT_EQ(IdleResult::TimedOut, service_.WaitUntilIdle(0));
    Fault("");
    ASSERT_EQ(IdleResult::Idle, service_.WaitUntilIdle(10000));
    EXPECT_EQ(device::CallState::Dialled, Calls()[0].state);
    EXPECT_EQ(1u, StoreErrors().size());
}

// --- Waiting for calls ------------------------------------------------------

// The service sleeps until a call comes: with its own looks an hour apart,
// calls submitted by another process are taken up because the submission
// wakes it through the image's wake word.
TEST_F(ServiceTest, ACallFromAnotherProcessWakesTheService)
{
    service_.set_fallback_poll_ms(3600 * 1000);
    service_.Start();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        testing_support::ProcessResult r = testing_support::RunProgram("calls_peer", {"submit", "3"});
        ASSERT_EQ(0, r.exit_code) << r.output;
        ASSERT_EQ(IdleResult::Idle, service_.WaitUntilIdle(20000));
    }
    std::vector<device::CallRow> calls = Calls();
    ASSERT_EQ(6u, calls.size());
    for (const auto &c : calls) {
        EXPECT_EQ(device::CallState::Dialled, c.state);
        EXPECT_EQ("calls_peer", c.process);
    }
}

// Stop ends a thread that sleeps waiting for calls at once, not at its next
// own look an hour later (the wait below only keeps a broken Stop from
// hanging the run).
TEST_F(ServiceTest, StopWakesTheSleepingService)
{
    service_.set_fallback_poll_ms(3600 * 1000);
    service_.Start();
    Submit(u"112");
    ASSERT_EQ(IdleResult::Idle, service_.WaitUntilIdle(20000));  // the thread has looked and sleeps now
    std::future<void> stopped = std::async(std::launch::async, [this] { service_.Stop(); });
    EXPECT_EQ(std::future_status::ready, stopped.wait_for(std::chrono::seconds(60)));
}

// A phone service killed while it holds a call leaves the call claimed by a
// dead process. While the claimer lives its call is left alone; once it has
// been killed (SIGKILL: no chance to clean up) the next service marks the
// call failed, naming the reason, and takes the calls after it as usual, so
// waiting for the image to be idle does not time out.
TEST_F(ServiceTest, ACallClaimedByAServiceThatDiedIsMarkedFailed)
{
    Submit(u"held");
    int out[2];
    ASSERT_EQ(0, pipe(out));
    std::string peer = testing_support::BinDir() + "/calls_peer";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        execl(peer.c_str(), peer.c_str(), "hold", (char *)nullptr);
        _exit(127);
    }
    close(out[1]);
    char line[64] = {0};
    ssize_t n = read(out[0], line, sizeof line - 1);  // the peer's claim is made once it prints
    close(out[0]);
    ASSERT_GT(n, 0);
    ASSERT_EQ(1, atoi(line)) << line;

    // The claimer lives: its call is in its hands, not this service's.
    Submit(u"after");
    EXPECT_EQ(1, service_.HandlePending());
    std::vector<device::CallRow> calls = Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(device::CallState::Preprocessing, calls[0].state);
    EXPECT_EQ((int64_t)pid, calls[0].claimer_pid);
    EXPECT_EQ(device::CallState::Dialled, calls[1].state);
    EXPECT_EQ(IdleResult::TimedOut, service_.WaitUntilIdle(50));

    ASSERT_EQ(0, kill(pid, SIGKILL));
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    Submit(u"later");
    service_.Start();
    ASSERT_EQ(IdleResult::Idle, service_.WaitUntilIdle(20000));
    calls = Calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(device::CallState::Failed, calls[0].state);
    EXPECT_EQ("claimer died", calls[0].reason);
    EXPECT_EQ(device::CallState::Dialled, calls[2].state);
    std::vector<device::Event> failed = testing_support::Events("call.failed");
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ("id=1 reason=\"claimer died\" claimer=" + std::to_string(pid), failed[0].details);
    // Only the held call was dialled by no one.
    EXPECT_EQ(2u, testing_support::Events("call.dialled").size());
}
