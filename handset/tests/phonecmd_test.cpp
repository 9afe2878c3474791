// handset phone and handset smartdial run as processes on the default
// device: the dial road and the smart-dial relays end to end, with the host
// phone application stand-in in the handset's process.

#include "testing/testsupport.h"

namespace {

using testing_support::ProcessResult;

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class PhoneCmdTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        ProcessResult r = Handset({"image", "init"});
        ASSERT_EQ(0, r.exit_code) << r.output;
    }
    ProcessResult Handset(const std::vector<std::string> &args) { return testing_support::RunProgram("handset", args); }
    void Set(const std::string &name, const std::string &value)
    {
        ProcessResult r = Handset({"settings", "set", name, value});
        ASSERT_EQ(0, r.exit_code) << r.output;
    }
};

}  // namespace

TEST_F(PhoneCmdTest, DialGoesThroughTheRegisteredPreprocessor)
{
    ProcessResult r = Handset({"phone", "dial", "+44 20 7946 0018"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ("1\tdialled\t+44 20 7946 0018\tprefix none\tfrom handset\n", r.output);

    Set("worker.answer.1355", "2");
    r = Handset({"phone", "dial", "112"});
    EXPECT_EQ("2\ttaken\t112\tprefix none\tfrom handset\n", r.output);
    // Without the worker window nothing takes it over.
    r = Handset({"phone", "dial", "112", "--no-worker"});
    EXPECT_EQ("3\tdialled\t112\tprefix none\tfrom handset\n", r.output);
}

TEST_F(PhoneCmdTest, AContactsNumberGoesOutWithTheCallerIdCode)
{
    ASSERT_EQ(0, Handset({"reg", "set", "HKCU\\ControlPanel\\Phone", "SendCallID", "REG_DWORD", "1"}).exit_code);
    ProcessResult r = Handset({"phone", "dial", "030 1234567"});  // Anna Schmidt, in the sample address book
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ("1\ttaken\t030 1234567\tprefix none\tfrom handset\n"
              "2\tdialled\t030 1234567\tprefix *31#\tfrom handset\n",
              r.output);
}

// camdial.exe submits through the image; a phone service started later
// takes the waiting call up.
TEST_F(PhoneCmdTest, ServeTakesUpACallFromCamdial)
{
    ASSERT_EQ(0, Handset({"key", "vt", "+4930999"}).exit_code);
    EXPECT_EQ("1\tsubmitted\t+4930999\tprefix none\tfrom camdial.exe\n", Handset({"phone", "calls"}).output);
    ProcessResult r = Handset({"phone", "serve", "--for", "1"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ("1\tdialled\t+4930999\tprefix none\tfrom camdial.exe\n", r.output);
}

TEST_F(PhoneCmdTest, SmartdialRelaysToTheWorkerWindow)
{
    struct Case {
        std::vector<std::string> args;
        const char *output;
    } cases[] = {
        {{"smartdial", "pair", "5", "6"}, "pair: 0x80004005\n"},
        {{"smartdial", "pair", "5", "0"}, "pair: 0x80070057\n"},
        {{"smartdial", "buffer", "9", "7"}, "buffer: 0x00000004\n"},
        {{"smartdial", "signal"}, "signal: 0x00000000\n"},
        {{"smartdial", "pair", "5", "6", "--no-worker"}, "pair: 0x00000000\n"},
    };
    Set("worker.answer.1389", "0x80004005");
    Set("worker.answer.1390", "4");
    for (const auto &c : cases) {
        ProcessResult r = Handset(c.args);
        EXPECT_EQ(0, r.exit_code) << r.output;
        EXPECT_EQ(c.output, r.output);
    }
    auto seen = testing_support::Events("worker.message");
    int relays = 0;
    for (const auto &e : seen)
        relays += Has(e.details, "code=1389 wparam=5 lparam=6") || Has(e.details, "code=1390 wparam=7 lparam=9") ||
                  Has(e.details, "code=1391");
    EXPECT_EQ(3, relays);
}

TEST_F(PhoneCmdTest, WrongCommandLinesAreRefused)
{
    const std::vector<std::vector<std::string>> lines = {
        {"phone"}, {"phone", "dial"}, {"phone", "dial", "1", "2"}, {"phone", "serve", "--for", "x"},
        {"smartdial"}, {"smartdial", "pair", "1"}, {"smartdial", "buffer", "1", "x"}, {"smartdial", "signal", "1"},
        {"smartdial", "tap"}, {"settings", "set", "worker.answer.1355", "two"},
    };
    for (const auto &args : lines) {
        ProcessResult r = Handset(args);
        EXPECT_NE(0, r.exit_code) << args.back() << ": " << r.output;
    }
}
