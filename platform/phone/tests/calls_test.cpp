// The calls table's and the input queue's owners (device/calls.h,
// device/input.h): the order and the states of calls, a claim that is atomic
// among the image's processes, and a store that fails answering Io, never
// "no call", "0 unfinished" or "no keys".

#include <sqlite3.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>

#include "device/calls.h"
#include "device/input.h"
#include "device/schema.h"
#include "device/sql.h"
#include "testing/testsupport.h"

using device::CallRow;
using device::CallState;
using device::Status;

namespace {

class CallsTest : public testing_support::FreshImageTest {
protected:
    int64_t Submit(const std::u16string &dest)
    {
        CallRow call;
        call.size = 28;
        call.has_dest = true;
        call.dest = dest;
        int64_t id = 0;
        EXPECT_EQ(Status::Ok, device::SubmitCall(store(), call, &id));
        return id;
    }
    std::vector<CallRow> Calls()
    {
        std::vector<CallRow> out;
        EXPECT_EQ(Status::Ok, device::ListCalls(store(), &out));
        return out;
    }
    int64_t Unfinished()
    {
        int64_t n = -1;
        EXPECT_EQ(Status::Ok, device::CountUnfinishedCalls(store(), &n));
        return n;
    }
    // Breaks the store for real: one statement that changes the schema.
    void Sql(const char *sql)
    {
        ASSERT_TRUE(store()->Write([sql](device::Store &s) { return device::Prepare(s, sql).Done(); })) << sql;
    }
};

}  // namespace

TEST_F(CallsTest, CallsAreClaimedOldestFirstAndMoveOnToTheirOutcome)
{
    int64_t a = Submit(u"1"), b = Submit(u"2"), c = Submit(u"3");
    ASSERT_TRUE(a < b && b < c);
    EXPECT_EQ(3, Unfinished());

    CallRow row;
    ASSERT_EQ(Status::Ok, device::ClaimNextCall(store(), &row));
    EXPECT_EQ(a, row.id);
    EXPECT_EQ(u"1", row.dest);
    EXPECT_EQ(CallState::Preprocessing, row.state);
    EXPECT_EQ(3, Unfinished());  // in hand is not finished
    EXPECT_EQ(Status::Ok, device::SetCallState(store(), a, CallState::Dialled));
    EXPECT_EQ(2, Unfinished());

    ASSERT_EQ(Status::Ok, device::ClaimNextCall(store(), &row));
    EXPECT_EQ(b, row.id);
    EXPECT_EQ(Status::Ok, device::SetCallState(store(), b, CallState::Taken));
    ASSERT_EQ(Status::Ok, device::ClaimNextCall(store(), &row));
    EXPECT_EQ(c, row.id);
    EXPECT_EQ(Status::NotFound, device::ClaimNextCall(store(), &row));
    EXPECT_EQ(0, row.id);
    EXPECT_EQ(1, Unfinished());

    std::vector<CallRow> calls = Calls();
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ(CallState::Dialled, calls[0].state);
    EXPECT_EQ(CallState::Taken, calls[1].state);
    EXPECT_EQ(CallState::Preprocessing, calls[2].state);
    EXPECT_STREQ("preprocessing", device::CallStateName(calls[2].state));

    EXPECT_EQ(Status::NotFound, device::SetCallState(store(), c + 100, CallState::Dialled));
    EXPECT_EQ(Status::Io, device::SetCallState(store(), c, CallState::Unknown));
}

// A store whose calls table is gone: every operation answers Io, none of them
// reports an empty table or an idle image.
TEST_F(CallsTest, AMissingTableIsAFailureNotAnEmptyTable)
{
    Submit(u"1");
    // The store's statements are prepared (and cached) before the table goes.
    ASSERT_EQ(1u, Calls().size());
    ASSERT_EQ(1, Unfinished());
    Sql("ALTER TABLE calls RENAME TO calls_gone");

    CallRow row, call;
    int64_t n = -1, id = -1;
    std::vector<CallRow> calls(1);
    EXPECT_EQ(Status::Io, device::ClaimNextCall(store(), &row));
    EXPECT_EQ(Status::Io, device::CountUnfinishedCalls(store(), &n));
    EXPECT_EQ(0, n);
    EXPECT_EQ(Status::Io, device::ListCalls(store(), &calls));
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Status::Io, device::SetCallState(store(), 1, CallState::Dialled));
    EXPECT_EQ(Status::Io, device::SubmitCall(store(), call, &id));
    EXPECT_EQ(0, id);
    EXPECT_EQ(1u, testing_support::Events("call.submitted").size());
    // Without a store at all: the same answer.
    EXPECT_EQ(Status::Io, device::ClaimNextCall(nullptr, &row));
    EXPECT_EQ(Status::Io, device::CountUnfinishedCalls(nullptr, &n));
}

// The claim finds a call but cannot mark it: the claim fails, and the call
// is still there for the next claim once the store works again.
TEST_F(CallsTest, AClaimThatCannotMarkItsCallLeavesItSubmitted)
{
    int64_t id = Submit(u"1");
    Sql("CREATE TRIGGER no_claims BEFORE UPDATE ON calls BEGIN SELECT RAISE(ABORT, 'refused'); END");
    CallRow row;
    EXPECT_EQ(Status::Io, device::ClaimNextCall(store(), &row));
    EXPECT_EQ(0, row.id);
    Sql("DROP TRIGGER no_claims");
    EXPECT_EQ(CallState::Submitted, Calls()[0].state);
    ASSERT_EQ(Status::Ok, device::ClaimNextCall(store(), &row));
    EXPECT_EQ(id, row.id);
}

// fault.calls makes exactly the named operations fail.
TEST_F(CallsTest, TheFaultSettingFailsTheOperationsItNames)
{
    struct Case {
        const char *fault;
        bool submit, claim, state, count, list;  // true: fails
    } cases[] = {
        {"", false, false, false, false, false},
        {"submit", true, false, false, false, false},
        {"claim", false, true, false, false, false},
        {"state", false, false, true, false, false},
        {"count,list", false, false, false, true, true},
        {"all", true, true, true, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_TRUE(store()->SetSetting("fault.calls", ""));
        int64_t waiting = Submit(u"waiting");
        ASSERT_TRUE(store()->SetSetting("fault.calls", c.fault));
        CallRow call, row;
        int64_t id = 0, n = 0;
        std::vector<CallRow> calls;
        EXPECT_EQ(c.submit ? Status::Io : Status::Ok, device::SubmitCall(store(), call, &id));
        EXPECT_EQ(c.state ? Status::Io : Status::Ok, device::SetCallState(store(), waiting, CallState::Submitted));
        EXPECT_EQ(c.count ? Status::Io : Status::Ok, device::CountUnfinishedCalls(store(), &n));
        EXPECT_EQ(c.list ? Status::Io : Status::Ok, device::ListCalls(store(), &calls));
        Status claimed = device::ClaimNextCall(store(), &row);
        EXPECT_EQ(c.claim ? Status::Io : Status::Ok, claimed);
        // Leave nothing waiting for the next case.
        ASSERT_TRUE(store()->SetSetting("fault.calls", ""));
        while (device::ClaimNextCall(store(), &row) == Status::Ok) {
        }
    }
}

// A claim records its claimer; the next claim marks failed the calls whose
// claimer is gone: no process with its id, a process with its id that started
// at another time (the id was reused), or no claimer recorded (a claim made
// before claimers were). This process's own claims are left alone.
TEST_F(CallsTest, AClaimWhoseClaimerIsGoneIsMarkedFailedByTheNextClaim)
{
    struct Case {
        const char *claimer;  // SQL for claimer_pid, claimer_start of the claimed call
        CallState after;
    } cases[] = {
        {"claimer_pid, claimer_start", CallState::Preprocessing},
        {"claimer_pid, claimer_start + 1", CallState::Failed},
        {"2147483647, claimer_start", CallState::Failed},
        {"NULL, NULL", CallState::Failed},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.claimer);
        int64_t id = Submit(u"held");
        CallRow row;
        ASSERT_EQ(Status::Ok, device::ClaimNextCall(store(), &row));
        ASSERT_EQ(id, row.id);
        EXPECT_EQ((int64_t)getpid(), row.claimer_pid);
        EXPECT_NE(0, row.claimer_start);
        std::string sql = std::string("UPDATE calls SET (claimer_pid, claimer_start) = (SELECT ") + c.claimer +
                          ") WHERE id=" + std::to_string(id);
        Sql(sql.c_str());
        EXPECT_EQ(Status::NotFound, device::ClaimNextCall(store(), &row));
        std::vector<CallRow> calls = Calls();
        ASSERT_EQ(id, calls.back().id);
        EXPECT_EQ(c.after, calls.back().state);
        EXPECT_EQ(c.after == CallState::Failed ? "claimer died" : "", calls.back().reason);
        EXPECT_EQ(c.after == CallState::Failed ? 0 : 1, Unfinished());
        ASSERT_EQ(Status::Ok, device::SetCallState(store(), id, CallState::Dialled));
    }
}

// Three processes claim 150 calls at once: each call is claimed exactly once.
TEST_F(CallsTest, AClaimIsAtomicAmongTheImagesProcesses)
{
    const int kCalls = 150;
    std::set<int64_t> submitted;
    for (int i = 0; i < kCalls; ++i)
        submitted.insert(Submit(u"n"));
    device::FlushEvents();
    testing_support::ProcessResult peers[2];
    std::thread t0([&] { peers[0] = testing_support::RunProgram("calls_peer", {"claim"}); });
    std::thread t1([&] { peers[1] = testing_support::RunProgram("calls_peer", {"claim"}); });
    std::vector<int64_t> claimed;
    CallRow row;
    while (device::ClaimNextCall(store(), &row) == Status::Ok)
        claimed.push_back(row.id);
    t0.join();
    t1.join();
    for (const auto &p : peers) {
        ASSERT_EQ(0, p.exit_code) << p.output;
        std::istringstream lines(p.output);
        std::string line;
        while (std::getline(lines, line))
            if (line != "none")
                claimed.push_back(std::stoll(line));
    }
    std::sort(claimed.begin(), claimed.end());
    EXPECT_EQ(std::vector<int64_t>(submitted.begin(), submitted.end()), claimed);
    // None is left submitted: each is in hand, or failed once its claimer
    // (a peer that has exited) was found gone by a later claim.
    for (const auto &c : Calls())
        EXPECT_TRUE(c.state == CallState::Preprocessing || c.state == CallState::Failed) << c.id;
}

// An image made before the platform words had their one name: its calls
// keep their words under the new names when the store opens it.
TEST_F(CallsTest, AnOlderImageKeepsItsCallsUnderTheNewColumnNames)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open((image_dir() + "/device.db").c_str(), &db));
    for (int v = 0; v < 3; ++v)
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, device::kMigrations[v], nullptr, nullptr, nullptr)) << v;
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                      "PRAGMA user_version=3;"
                                      "INSERT INTO calls(time, pid, process, size, flags, dest, word12, word16, "
                                      "prefix, word24, state) VALUES(1, 2, 'old', 28, 1, '112', 12, 16, NULL, 24, "
                                      "'submitted')",
                                      nullptr, nullptr, nullptr));
    sqlite3_close(db);

    std::vector<CallRow> calls = Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ(12u, calls[0].platform1);
    EXPECT_EQ(16u, calls[0].platform2);
    EXPECT_EQ(24u, calls[0].platform3);
    EXPECT_EQ(u"112", calls[0].dest);
    EXPECT_FALSE(calls[0].has_prefix);
    CallRow row;
    ASSERT_EQ(Status::Ok, device::ClaimNextCall(store(), &row));
    EXPECT_EQ(calls[0].id, row.id);
}

// --- The input queue ------------------------------------------------------

TEST_F(CallsTest, KeysAreRecordedWithTheirEventAndTakenOnce)
{
    keybd_event(VK_TTALK, 7, KEYEVENTF_KEYUP, 0xFFFFFFFFu);
    keybd_event('1', 0, 0, 0);
    std::vector<device::KeyRow> keys;
    ASSERT_EQ(Status::Ok, device::ListKeys(store(), &keys));
    ASSERT_EQ(2u, keys.size());
    EXPECT_EQ((uint32_t)VK_TTALK, keys[0].vk);
    EXPECT_EQ(7u, keys[0].scan);
    EXPECT_EQ((uint32_t)KEYEVENTF_KEYUP, keys[0].flags);
    EXPECT_EQ(0xFFFFFFFFu, keys[0].extra);
    EXPECT_FALSE(keys[0].taken);
    auto events = testing_support::Events("key.event");
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(keys[0].time, events[0].time);
    auto d = device::ParseDetails(events[0].details);
    ASSERT_EQ(5u, d.size());
    EXPECT_EQ(std::make_pair(std::string("id"), std::to_string(keys[0].id)), d[0]);
    EXPECT_EQ("4294967295", d[4].second);

    std::vector<device::KeyRow> taken;
    ASSERT_EQ(Status::Ok, device::TakeKeys(store(), &taken));
    ASSERT_EQ(2u, taken.size());
    EXPECT_EQ(keys[1].id, taken[1].id);
    EXPECT_TRUE(taken[1].taken);
    keybd_event('2', 0, 0, 0);
    ASSERT_EQ(Status::Ok, device::TakeKeys(store(), &taken));
    ASSERT_EQ(1u, taken.size());
    EXPECT_EQ((uint32_t)'2', taken[0].vk);
    ASSERT_EQ(Status::Ok, device::TakeKeys(store(), &taken));
    EXPECT_TRUE(taken.empty());
    ASSERT_EQ(Status::Ok, device::ListKeys(store(), &keys));
    ASSERT_EQ(3u, keys.size());
    EXPECT_TRUE(keys[0].taken && keys[1].taken && keys[2].taken);
}

// An input queue that cannot be written or read: the key is still in the
// event log (without a row id), and the readers answer Io.
TEST_F(CallsTest, AMissingInputQueueIsAFailureNotAnEmptyQueue)
{
    Sql("ALTER TABLE input RENAME TO input_gone");
    device::KeyRow key;
    key.vk = '5';
    int64_t id = -1;
    EXPECT_EQ(Status::Io, device::RecordKey(store(), key, &id));
    EXPECT_EQ(0, id);
    auto events = testing_support::Events("key.event");
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ("vk=0x35 scan=0 flags=0x0 extra=0", events[0].details);
    std::vector<device::KeyRow> keys;
    EXPECT_EQ(Status::Io, device::ListKeys(store(), &keys));
    EXPECT_EQ(Status::Io, device::TakeKeys(store(), &keys));
    EXPECT_EQ(Status::Io, device::RecordKey(nullptr, key, &id));
}
