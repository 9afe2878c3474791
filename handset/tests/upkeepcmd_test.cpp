// The image's upkeep verbs as processes: handset log clear empties the log
// (new events go on numbering after it), handset image compact compacts a
// stopped image and refuses, naming the program, while one has it open.

#include <unistd.h>

#include "testing/testsupport.h"

namespace {

using testing_support::ProcessResult;

class UpkeepCmdTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        ProcessResult r = Handset({"image", "init"});
        ASSERT_EQ(0, r.exit_code) << r.output;
    }
    ProcessResult Handset(const std::vector<std::string> &args) { return testing_support::RunProgram("handset", args); }
};

}  // namespace

TEST_F(UpkeepCmdTest, LogClearEmptiesTheLogAndNumbersGoOn)
{
    ASSERT_EQ(0, Handset({"settings", "set", "trace.registry", "1"}).exit_code);
    ASSERT_EQ(0, Handset({"reg", "query", "HKLM\\Software"}).exit_code);
    ProcessResult before = Handset({"log", "--seq", "--limit", "1"});
    ASSERT_EQ(0, before.exit_code) << before.output;
    long long last = atoll(before.output.c_str());
    ASSERT_GT(last, 0);

    ProcessResult r = Handset({"log", "clear"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ(0u, r.output.find("cleared the event log: ")) << r.output;
    EXPECT_EQ("", Handset({"log"}).output);

    ASSERT_EQ(0, Handset({"reg", "query", "HKLM\\Software"}).exit_code);
    r = Handset({"log", "--seq", "--kind", "reg"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    ASSERT_FALSE(r.output.empty());
    EXPECT_GT(atoll(r.output.c_str()), last);
    EXPECT_EQ(2, Handset({"log", "clear", "now"}).exit_code);
}

TEST_F(UpkeepCmdTest, CompactRefusesWhileAProgramHasTheImageOpen)
{
    ProcessResult r = Handset({"image", "compact"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ(0u, r.output.find("compacted ")) << r.output;

    // This test's process opens the image and keeps it open.
    ASSERT_NE(nullptr, store());
    EXPECT_EQ("0409", store()->Setting("ui.language"));
    r = Handset({"image", "compact"});
    EXPECT_EQ(1, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("is open in handset_tests[" + std::to_string(getpid()) + "]"))
        << r.output;
    EXPECT_EQ(2, Handset({"image", "compact", "--now"}).exit_code);
    // The refused compaction changed nothing.
    EXPECT_EQ("0409", Handset({"settings", "get", "ui.language"}).output.substr(0, 4));
}
