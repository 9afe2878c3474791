// handset network run as a process against a fresh image: what it stores is
// what the video-telephony stand-in reads, and bad input is refused.

#include <gtest/gtest.h>

#include "network.h"
#include "testing/testsupport.h"

namespace {

using testing_support::ProcessResult;
using testing_support::RunProgram;

// Runs the network verb in a process of its own and then reads the store from the test process, so
// a pass shows that a command's effect outlives the process that made it. The fixture stops a test
// at once if its image has no store, and Network() builds the command line. One test goes through
// accepted commands and compares the loaded state, the behaviour and the show output; the other
// feeds bad lines and expects the defaults to stand.
class NetworkCommandTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        ASSERT_NE(nullptr, store());
    }
    ProcessResult Network(std::vector<std::string> args)
    {
        // args is the method's own copy, so putting the verb in front leaves the caller's list
        // alone.
        args.insert(args.begin(), "network");
        return RunProgram("handset", args);
    }
};

TEST_F(NetworkCommandTest, ChangesReachTheStandInsState)
{
    // The commands build on each other: unavailable is switched on with 0456 and then off, which
    // clears active but keeps the number. fail-next query without a count means 1, and silent
    // without an argument means on.
    for (const auto &args : std::vector<std::vector<std::string>>{
             {"set", "busy", "on", "+49 30 123"},
             {"set", "unavailable", "on", "0456"},
             {"set", "unavailable", "off"},
             {"set", "noans-time", "7"},
             {"set", "version", "42"},
             {"fail-next", "query"},
             {"fail-next", "set", "3"},
             {"delay", "0"},
             {"silent"},
             {"fault", "cross"},
         }) {
        ProcessResult r = Network(args);
        EXPECT_EQ(0, r.exit_code) << args[0] << " " << args[1] << ": " << r.output;
    }
    vtnet::NetworkState s = vtnet::LoadState(store());
    EXPECT_TRUE(s.conditions[vtnet::kBusy].active);
    EXPECT_EQ(u"+49 30 123", s.conditions[vtnet::kBusy].number);
    EXPECT_FALSE(s.conditions[vtnet::kUnavailable].active);
    EXPECT_EQ(u"0456", s.conditions[vtnet::kUnavailable].number);
    EXPECT_EQ(7u, s.noans_time);
    EXPECT_EQ(42, vtnet::Version(store()));
    vtnet::Behaviour b = vtnet::LoadBehaviour(store());
    EXPECT_EQ(1u, b.fail_next_query);
    EXPECT_EQ(3u, b.fail_next_set);
    EXPECT_EQ(0u, b.delay_ms);
    EXPECT_TRUE(b.silent);
    EXPECT_EQ(vtnet::Fault::Cross, b.fault);

    ProcessResult shown = Network({"show"});
    EXPECT_EQ(0, shown.exit_code);
    EXPECT_NE(std::string::npos, shown.output.find("busy         on   \"+49 30 123\"\n"));
    EXPECT_NE(std::string::npos, shown.output.find("unavailable  off  (keeps \"0456\")\n"));
    EXPECT_NE(std::string::npos, shown.output.find("fail-next    query 1, set 3\n"));
}

TEST_F(NetworkCommandTest, BadInputIsRefusedAndChangesNothing)
{
    struct Case {
        std::vector<std::string> args;
        int exit_code;
    };
    // Exit 1 is for a line that is well formed but cannot be carried out, exit 2 for one with an
    // unknown word or value.
    const Case cases[] = {
        {{"set", "busy", "on"}, 1},             // no number yet
        {{"set", "busy", "on", "12ab"}, 1},     // not a number the network takes
        {{"set", "bussy", "on", "0123"}, 2},
        {{"set", "busy", "maybe"}, 2},
        {{"set", "noans-time", "-5"}, 2},
        {{"fail-next", "both"}, 2},
        {{"delay", "soon"}, 2},
        {{"fault", "sometimes"}, 2},
        {{"silent", "perhaps"}, 2},
        {{"reboot"}, 2},
    };
    for (const Case &c : cases) {
        ProcessResult r = Network(c.args);
        EXPECT_EQ(c.exit_code, r.exit_code) << c.args[0] << ": " << r.output;
    }
    vtnet::NetworkState s = vtnet::LoadState(store());
    EXPECT_FALSE(s.conditions[vtnet::kBusy].active);
    EXPECT_EQ(u"", s.conditions[vtnet::kBusy].number);
    vtnet::Behaviour b = vtnet::LoadBehaviour(store());
    EXPECT_EQ(vtnet::Fault::None, b.fault);
    EXPECT_FALSE(b.silent);
}

}  // namespace
