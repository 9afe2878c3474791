// The UI-request queue: requests are taken in order, once; what makes no
// sense is refused before the store; a submission in one process wakes the
// owner waiting in another; and the events of another process reach the log
// while it runs.

#include "device/uirequests.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "device/eventlog.h"
#include "screenframes.h"
#include "testing/testsupport.h"

using device::UiKind;
using device::UiRequest;
using testing_support::FreshImageTest;

namespace {

class UiRequestsTest : public FreshImageTest {
protected:
    int64_t Submit(const UiRequest &r)
    {
        int64_t id = 0;
        std::string why;
        EXPECT_TRUE(device::SubmitUiRequest(store(), r, &id, &why)) << why;
        return id;
    }
};

TEST_F(UiRequestsTest, RequestsAreTakenInOrderAndOnce)
{
    Submit(device::UiKeyRequest(0x0D, device::kUiKeyPress));
    Submit(device::UiTapRequest(12, 34));
    Submit(device::UiTextRequest("Grüße \"x\""));
    Submit(device::UiRotateRequest(800, 480));

    std::vector<UiRequest> got;
    ASSERT_EQ(device::Status::Ok, device::TakeUiRequests(store(), 2, &got));
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ(UiKind::Key, got[0].kind);
    EXPECT_EQ(0x0D, got[0].x);
    EXPECT_EQ(UiKind::Tap, got[1].kind);
    EXPECT_EQ(12, got[1].x);
    EXPECT_EQ(34, got[1].y);
    EXPECT_EQ((int64_t)getpid(), got[1].pid);

    ASSERT_EQ(device::Status::Ok, device::TakeUiRequests(store(), 0, &got));
    ASSERT_EQ(2u, got.size());
    EXPECT_EQ("Grüße \"x\"", got[0].text);
    EXPECT_EQ(UiKind::Rotate, got[1].kind);
    EXPECT_EQ(480, got[1].y);
    ASSERT_EQ(device::Status::Ok, device::TakeUiRequests(store(), 0, &got));
    EXPECT_TRUE(got.empty());

    // Taken ones go with retention, which the event writer applies after
    // every batch it stores (and so at any moment while events are written):
    // once the events are flushed none is left. The queue's events name each
    // request.
    device::FlushEvents();
    std::vector<UiRequest> all;
    ASSERT_EQ(device::Status::Ok, device::ListUiRequests(store(), &all));
    EXPECT_TRUE(all.empty()) << all.size() << " taken requests outlived retention";
    bool ok = false;
    auto taken = device::ReadEvents(store(), 0, "ui.request.taken", -1, &ok);
    ASSERT_EQ(4u, taken.size());
    EXPECT_NE(std::string::npos, taken[2].details.find("kind=\"text\"")) << taken[2].details;
    EXPECT_EQ(4u, device::ReadEvents(store(), 0, "ui.request.submitted", -1, &ok).size());
}

TEST_F(UiRequestsTest, RequestsThatMakeNoSenseAreRefused)
{
    struct Case {
        UiRequest request;
        const char *reason;
    } cases[] = {
        {device::UiKeyRequest(0, device::kUiKeyPress), "virtual key from 1 to 254, not 0"},
        {device::UiKeyRequest(300, device::kUiKeyDown), "not 300"},
        {device::UiKeyRequest(13, (device::UiKeyAction)7), "not action 7"},
        {device::UiTapRequest(-1, 4), "not -1,4"},
        {device::UiTapRequest(5, 40000), "not 5,40000"},
        {device::UiPenRequest(-3, 4, "down"), "the pen needs a point on the screen (0-32767), not -3,4"},
        {device::UiPenRequest(3, 4, "hover"), "the pen goes down, moves or goes up, not 'hover'"},
        {device::UiTextRequest(""), "text of 1 to 4096 bytes, not 0"},
        {device::UiTextRequest(std::string(5000, 'a')), "not 5000"},
        {device::UiTextRequest(std::string("a\0b", 3)), "without a NUL"},
        {device::UiRotateRequest(300, 300), "no 300x300 screen"},
        {device::UiForegroundRequest(""), "an application name of 1 to 260 bytes"},
        {device::UiCallRequest(std::string(81, '1')), "a calling number of 1 to 80 bytes, not 81"},
    };
    for (const Case &c : cases) {
        int64_t id = 5;
        std::string why;
        EXPECT_FALSE(device::SubmitUiRequest(store(), c.request, &id, &why)) << c.reason;
        EXPECT_EQ(0, id);
        EXPECT_NE(std::string::npos, why.find(c.reason)) << why;
    }
    std::vector<UiRequest> all;
    ASSERT_EQ(device::Status::Ok, device::ListUiRequests(store(), &all));
    EXPECT_TRUE(all.empty());
}

std::string PeerPath() { return testing_support::BinDir() + "/screen_peer"; }

// The owner sleeps on the image's wake in its own process; a submission
// here ends its sleep (it waits 100 ms at a time for up to 10 s, so a lost
// wake would still be found, only late: the test then fails by its output,
// not by a timing).
TEST_F(UiRequestsTest, ASubmissionWakesTheOwnerInAnotherProcess)
{
    screen_frames::Child owner(PeerPath(), {"wait-ui"});
    ASSERT_EQ("ready", owner.Line());
    Submit(device::UiCallRequest("+49 30 12"));
    EXPECT_EQ("took call 0 0 +49 30 12", owner.Line());
}

// Another process's event is in the log while that process still runs (it
// has not exited, so no exit flush brought it).
TEST_F(UiRequestsTest, AnotherProcesssEventsReachTheLogWhileItRuns)
{
    screen_frames::Child peer(PeerPath(), {"event", "test.live"});
    ASSERT_EQ("logged", peer.Line());
    std::vector<device::Event> seen;
    for (int i = 0; i < 1000 && seen.empty(); ++i) {
        bool ok = false;
        seen = device::ReadEvents(store(), 0, "test.live", -1, &ok);
        ASSERT_TRUE(ok);
        if (seen.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ((int64_t)peer.pid(), seen[0].pid);
}

}  // namespace
