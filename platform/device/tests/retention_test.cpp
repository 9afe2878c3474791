// Retention and the log's upkeep: each table keeps its bound after inserting
// past it (small bounds set through the device settings), what is unfinished
// is never pruned, the kind filter's index ranges return what the prefix
// semantics say, the log is cleared while another process writes without
// losing what comes after, and compaction refuses while another process has
// the image open.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "device/calls.h"
#include "device/eventlog.h"
#include "device/input.h"
#include "device/retention.h"
#include "device/settingnames.h"
#include "device/store.h"
#include "peer/peer_process.h"
#include "testing/testsupport.h"

using testing_support::FreshImageTest;

namespace {

class RetentionTest : public FreshImageTest {
protected:
    void Limit(const char *name, int64_t n) { ASSERT_TRUE(store()->SetSetting(name, std::to_string(n))); }
    int64_t Submit()
    {
        device::CallRow call;
        call.has_dest = true;
        call.dest = u"+49 30 1";
        call.size = 28;
        int64_t id = 0;
        EXPECT_EQ(device::Status::Ok, device::SubmitCall(store(), call, &id));
        return id;
    }
    std::vector<device::CallRow> Calls()
    {
        std::vector<device::CallRow> out;
        EXPECT_EQ(device::Status::Ok, device::ListCalls(store(), &out));
        return out;
    }
    std::vector<device::KeyRow> Keys()
    {
        std::vector<device::KeyRow> out;
        EXPECT_EQ(device::Status::Ok, device::ListKeys(store(), &out));
        return out;
    }
    // One more event, written: the writer's pruning after it sees every
    // change made so far.
    void Settle()
    {
        device::LogEvent("test.mark", "");
        device::FlushEvents();
    }
};

bool Ended(const device::CallRow &c)
{
    return c.state == device::CallState::Dialled || c.state == device::CallState::Taken;
}

TEST_F(RetentionTest, TheEventLogKeepsItsNewestEventsWithinTheBound)
{
    Limit("retention.events", 50);
    for (int i = 1; i <= 300; ++i) {
        device::LogEvent("test.fill", "n=" + std::to_string(i));
        if (i % 40 == 0)
            device::FlushEvents();  // many batches, each followed by the check
    }
    device::FlushEvents();
    std::vector<device::Event> all = device::ReadEvents(store(), 0, "");
    ASSERT_GE(all.size(), 50u);
    EXPECT_LE(all.size(), 55u);
    EXPECT_EQ("n=300", all.back().details);
    for (size_t i = 1; i < all.size(); ++i)
        ASSERT_EQ(all[i - 1].seq + 1, all[i].seq) << "the newest are kept, without holes";
}

// A call waiting for a phone service and one in a service's hand are older
// than every ended call, and stay; of the ended ones the newest are kept.
TEST_F(RetentionTest, EndedCallsAreBoundedAndUnfinishedOnesAlwaysStay)
{
    Limit("retention.calls", 10);
    int64_t in_hand = Submit();
    device::CallRow claimed;
    ASSERT_EQ(device::Status::Ok, device::ClaimNextCall(store(), &claimed));
    ASSERT_EQ(in_hand, claimed.id);
    int64_t waiting = Submit();
    std::vector<int64_t> ended;
    for (int i = 0; i < 60; ++i) {
        ended.push_back(Submit());
        ASSERT_EQ(device::Status::Ok, device::SetCallState(store(), ended.back(),
                                                           i % 3 ? device::CallState::Dialled : device::CallState::Taken));
    }
    Settle();
    std::vector<device::CallRow> calls = Calls();
    ASSERT_GE(calls.size(), 12u);
    EXPECT_EQ(in_hand, calls[0].id);
    EXPECT_EQ(device::CallState::Preprocessing, calls[0].state);
    EXPECT_EQ(waiting, calls[1].id);
    EXPECT_EQ(device::CallState::Submitted, calls[1].state);
    std::vector<int64_t> kept;
    for (const auto &c : calls)
        if (Ended(c))
            kept.push_back(c.id);
    ASSERT_GE(kept.size(), 10u);
    EXPECT_LE(kept.size(), 11u);
    EXPECT_EQ(std::vector<int64_t>(ended.end() - kept.size(), ended.end()), kept);
    // The call in hand ends later; the bound holds for it too, and the
    // waiting call still stays.
    ASSERT_EQ(device::Status::Ok, device::SetCallState(store(), in_hand, device::CallState::Dialled));
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(device::Status::Ok, device::SetCallState(store(), Submit(), device::CallState::Dialled));
    Settle();
    calls = Calls();
    EXPECT_EQ(waiting, calls[0].id);
    EXPECT_LE(std::count_if(calls.begin(), calls.end(), Ended), 11);
}

TEST_F(RetentionTest, TakenInputIsRemovedAndWaitingInputIsBounded)
{
    Limit("retention.input", 10);
    std::vector<int64_t> ids;
    for (int i = 0; i < 40; ++i) {
        device::KeyRow key;
        key.vk = 0x30 + i % 10;
        int64_t id;
        ASSERT_EQ(device::Status::Ok, device::RecordKey(store(), key, &id));
        ids.push_back(id);
    }
    Settle();
    std::vector<device::KeyRow> keys = Keys();
    ASSERT_GE(keys.size(), 10u);
    EXPECT_LE(keys.size(), 11u);
    EXPECT_EQ(ids.back(), keys.back().id);
    EXPECT_EQ(ids[ids.size() - keys.size()], keys.front().id);

    std::vector<device::KeyRow> taken;
    ASSERT_EQ(device::Status::Ok, device::TakeKeys(store(), &taken));
    EXPECT_EQ(keys.size(), taken.size());
    device::KeyRow key;
    int64_t last;
    ASSERT_EQ(device::Status::Ok, device::RecordKey(store(), key, &last));
    Settle();
    keys = Keys();
    ASSERT_EQ(1u, keys.size());
    EXPECT_EQ(last, keys[0].id);
    EXPECT_FALSE(keys[0].taken);
}

// A bound that is missing or not a count from 1 counts as its default, and
// the catalogue refuses it from a person.
TEST_F(RetentionTest, BadBoundsCountAsTheDefault)
{
    struct Case {
        const char *value;
        int64_t events;  // what RetentionOf reads
        bool accepted;   // by the catalogue's check
    } cases[] = {
        {"25", 25, true},
        {"0x20", 32, true},
        {"1", 1, true},
        {"0", device::kDefaultRetainedEvents, false},
        {"-5", device::kDefaultRetainedEvents, false},
        {"many", device::kDefaultRetainedEvents, false},
        {"", device::kDefaultRetainedEvents, false},
        {"2000000000", device::kDefaultRetainedEvents, false},
    };
    const device::SettingInfo *info = device::FindSetting("retention.events");
    ASSERT_NE(nullptr, info);
    for (const Case &c : cases) {
        ASSERT_TRUE(store()->SetSetting("retention.events", c.value));
        device::RetentionLimits limits = device::RetentionOf(store());
        EXPECT_EQ(c.events, limits.events) << c.value;
        EXPECT_EQ(device::kDefaultRetainedCalls, limits.calls);
        std::string stored, why;
        EXPECT_EQ(c.accepted, info->check(c.value, &stored, &why)) << c.value;
    }
}

// The kind filter reads index ranges; what it returns is what the prefix
// means, computed here from the whole log: the kind itself and every kind
// below it after a dot.
TEST_F(RetentionTest, TheKindFilterSelectsTheKindAndWhatIsBelowIt)
{
    const char *kinds[] = {"call",      "call.submitted", "caller.x", "call2",   "call.dialled", "call-x",
                           "call..odd", "call.",          "cal",      "callx.y", "module.load",  "module.load.x",
                           "modules",   "\xc3\xa9t\xc3\xa9.x", "\xc3\xa9t\xc3\xa9", "call.dialled.more"};
    for (int round = 0; round < 3; ++round)
        for (const char *k : kinds)
            device::LogEvent(k, "round=" + std::to_string(round));
    std::vector<device::Event> all = device::ReadEvents(store(), 0, "");
    ASSERT_EQ(3 * (sizeof kinds / sizeof kinds[0]), all.size());
    auto selects = [](const std::string &prefix, const std::string &kind) {
        return kind == prefix || kind.compare(0, prefix.size() + 1, prefix + ".") == 0;
    };
    const char *prefixes[] = {"call", "call.dialled", "call.", "cal", "module", "module.load", "\xc3\xa9t\xc3\xa9",
                              "nothing", "c", "call.submitted.x"};
    for (const char *p : prefixes) {
        for (int64_t after : {(int64_t)0, all[10].seq, all.back().seq}) {
            std::vector<int64_t> want;
            for (const auto &e : all)
                if (e.seq > after && selects(p, e.kind))
                    want.push_back(e.seq);
            auto seqs = [](const std::vector<device::Event> &events) {
                std::vector<int64_t> out;
                for (const auto &e : events)
                    out.push_back(e.seq);
                return out;
            };
            bool ok = false;
            EXPECT_EQ(want, seqs(device::ReadEvents(store(), after, p, -1, &ok))) << p << " after " << after;
            EXPECT_TRUE(ok);
            std::vector<int64_t> head(want.begin(), want.begin() + std::min<size_t>(4, want.size()));
            EXPECT_EQ(head, seqs(device::ReadEvents(store(), after, p, 4))) << p << " after " << after;
            std::vector<int64_t> tail(want.end() - std::min<size_t>(4, want.size()), want.end());
            EXPECT_EQ(tail, seqs(device::ReadLastEvents(store(), after, p, 4))) << p << " after " << after;
        }
    }
    // Spelled out for the prefix the handset's users type most.
    std::vector<std::string> call_kinds;
    for (const auto &e : device::ReadEvents(store(), 0, "call", 6))
        call_kinds.push_back(e.kind);
    EXPECT_EQ((std::vector<std::string>{"call", "call.submitted", "call.dialled", "call..odd", "call.",
                                        "call.dialled.more"}),
              call_kinds);
}

TEST_F(RetentionTest, ClearingTheLogWhileAnotherProcessWritesKeepsWhatComesAfter)
{
    device::LogEvent("test.before", "");
    device::FlushEvents();
    int64_t old_seq = device::ReadLastEvents(store(), 0, "", 1).back().seq;
    PeerProcess peer;
    ASSERT_TRUE(peer.running());
    const int kCount = 20000;
    peer.Send("log " + std::to_string(kCount));
    ASSERT_EQ("started", peer.Line());
    int64_t removed = 0;
    ASSERT_EQ(device::Status::Ok, device::ClearEvents(store(), &removed));
    EXPECT_GE(removed, 2);
    ASSERT_EQ("done", peer.Line());
    std::vector<device::Event> events = device::ReadEvents(store(), 0, "");
    ASSERT_FALSE(events.empty());
    EXPECT_GT(events.front().seq, old_seq) << "sequence numbers go on after a clear";
    // Whatever the peer wrote after the clear is all there: its numbers run
    // without a hole up to the last one.
    std::vector<int> numbers;
    for (const auto &e : events) {
        ASSERT_EQ("debug.output", e.kind);
        auto details = device::ParseDetails(e.details);
        ASSERT_EQ(1u, details.size());
        numbers.push_back(std::stoi(details[0].second));
    }
    EXPECT_EQ(kCount, numbers.back());
    for (size_t i = 1; i < numbers.size(); ++i)
        ASSERT_EQ(numbers[i - 1] + 1, numbers[i]) << "an event after the clear was lost";
    EXPECT_GT(numbers.front(), 1) << "the clear removed what was there";
    EXPECT_EQ(0, peer.Close());
}

long long FileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : 0;
}

TEST_F(RetentionTest, CompactionRefusesWhileAnotherProcessHasTheImageOpen)
{
    for (int i = 0; i < 20000; ++i)
        device::LogEvent("test.fill", "text=\"" + std::string(100, 'x') + "\"");
    int64_t removed;
    ASSERT_EQ(device::Status::Ok, device::ClearEvents(store(), &removed));
    ASSERT_TRUE(store()->SetSetting("ui.language", "0407"));

    PeerProcess peer;
    ASSERT_TRUE(peer.running());
    ASSERT_EQ("err 2", peer.Ask("get HKLM\\Software\\Nothing x"));  // the peer has the image open now
    std::vector<pid_t> others;
    std::string why;
    EXPECT_EQ(device::Status::Io, store()->Compact(&others, &why));
    EXPECT_EQ(std::vector<pid_t>{peer.pid()}, others);
    EXPECT_EQ(0, peer.Close());

    std::string db = image_dir() + "/device.db";
    long long before = FileSize(db) + FileSize(db + "-wal");
    ASSERT_EQ(device::Status::Ok, store()->Compact(&others, &why)) << why;
    EXPECT_TRUE(others.empty());
    long long after = FileSize(db) + FileSize(db + "-wal");
    EXPECT_LT(after * 4, before) << "the cleared log's pages go back: " << before << " -> " << after;
    EXPECT_EQ(0, FileSize(db + "-wal"));
    // The image is whole and works on.
    std::string report;
    ASSERT_EQ(device::Status::Ok, store()->CheckIntegrity(&report));
    EXPECT_EQ("ok", report);
    EXPECT_EQ("0407", store()->Setting("ui.language"));
    device::LogEvent("test.after", "");
    EXPECT_EQ(1u, device::ReadEvents(store(), 0, "test.after").size());
}

}  // namespace
