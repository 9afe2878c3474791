// handset phone and handset smartdial run as processes on the default
// device: the dial road and the smart-dial relays end to end, with the host
// phone application stand-in in the handset's process.

#include "device/calls.h"
#include "testing/testsupport.h"

namespace {

using testing_support::ProcessResult;

// Runs the phone and smartdial verbs on an initialised image and compares the lines they print; a
// call's line holds its id, state, number, prefix and source. Each run is a process of its own, so
// the calls, settings and events that carry over between runs live in the image. Set() scripts
// what the worker window answers to a message code, which can decide whether a call is taken or
// dialled.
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
    // Answer 2 to message 1355 makes the call count as taken instead of dialled. Its id is 2
    // because the call dialled above is still in the store.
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
    // One dial leaves two calls: the first is taken under id 1, then the same number goes out as
    // call 2 with the prefix *31#.
    EXPECT_EQ("1\ttaken\t030 1234567\tprefix none\tfrom handset\n"
              "2\tdialled\t030 1234567\tprefix *31#\tfrom handset\n",
              r.output);
}

// camdial.exe submits through the image; a phone service started later
// takes the waiting call up.
TEST_F(PhoneCmdTest, ServeTakesUpACallFromCamdial)
{
    ASSERT_EQ(0, Handset({"key", "vt", "+4930999"}).exit_code);
    // No phone service runs yet, so the call stays submitted; serve then moves the same call, id
    // 1, to dialled and keeps its source.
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
    // Message 1389 is behind pair and 1390 behind buffer. With this answer set, pair 5 6 prints
    // it, but pair 5 0 still gives 0x80070057 and --no-worker gives 0.
    Set("worker.answer.1389", "0x80004005");
    Set("worker.answer.1390", "4");
    for (const auto &c : cases) {
        ProcessResult r = Handset(c.args);
        EXPECT_EQ(0, r.exit_code) << r.output;
        EXPECT_EQ(c.output, r.output);
    }
    auto seen = testing_support::Events("worker.message");
    int relays = 0;
    // buffer 9 7 arrives as wparam 7 and lparam 9, the other way round. The total of 3 is one each
    // for pair, buffer and signal; if the --no-worker run reached the window too, its 5 and 6
    // would make it 4.
    for (const auto &e : seen)
        relays += Has(e.details, "code=1389 wparam=5 lparam=6") || Has(e.details, "code=1390 wparam=7 lparam=9") ||
                  Has(e.details, "code=1391");
    EXPECT_EQ(3, relays);
}

TEST_F(PhoneCmdTest, WrongCommandLinesAreRefused)
{
    // A limit of -1 is refused here, while the paging test accepts 0. --newest takes no value, so
    // the 1 after it is left over.
    const std::vector<std::vector<std::string>> lines = {
        {"phone"}, {"phone", "dial"}, {"phone", "dial", "1", "2"}, {"phone", "serve", "--for", "x"},
        {"smartdial"}, {"smartdial", "pair", "1"}, {"smartdial", "buffer", "1", "x"}, {"smartdial", "signal", "1"},
        {"smartdial", "tap"}, {"settings", "set", "worker.answer.1355", "two"},
        {"phone", "calls", "x"}, {"phone", "calls", "--limit"}, {"phone", "calls", "--limit", "-1"},
        {"phone", "calls", "--after", "x"}, {"phone", "calls", "--before", "0"}, {"phone", "calls", "--newest", "1"},
    };
    for (const auto &args : lines) {
        ProcessResult r = Handset(args);
        EXPECT_NE(0, r.exit_code) << args.back() << ": " << r.output;
    }
}

// phone calls reads the calls it shows, a page at a time, by id: more calls
// than a page, oldest or newest first, with a limit and from an id on.
TEST_F(PhoneCmdTest, CallsArePagedByIdEitherWay)
{
    device::Store *s = device::Store::Get();
    ASSERT_NE(nullptr, s);
    const int kCalls = 1205;
    ASSERT_TRUE(s->WriteUncounted([&](device::Store &) {
        for (int i = 1; i <= kCalls; ++i) {
            device::CallRow call;
            call.has_dest = true;
            call.dest = testing_support::U16(std::to_string(i));
            int64_t id;
            // The paging cases need ids from 1 to 1205 without a gap, so filling stops at the
            // first id that differs from i.
            if (device::SubmitCall(s, call, &id) != device::Status::Ok || id != i)
                return false;
        }
        return true;
    }));
    auto ids = [](const std::string &output) {
        std::vector<int> out;
        // Steps from line start to line start, and atoi stops at the tab after the id. The last
        // line must end in a newline as well: otherwise npos + 1 wraps to 0 and the loop starts
        // again.
        for (size_t i = 0; i < output.size(); i = output.find('\n', i) + 1)
            out.push_back(atoi(output.c_str() + i));
        return out;
    };
    // first and last are in printed order. --after and --before leave out the id they name:
    // --after 1200 gives 1201 to 1205, five calls. Newest first with a limit of 1001 ends at 1205
    // - 1001 + 1 = 205.
    struct Case {
        std::vector<std::string> options;
        size_t count;
        int first, last;
    } cases[] = {
        {{}, kCalls, 1, kCalls},
        {{"--limit", "1100"}, 1100, 1, 1100},
        {{"--newest", "--limit", "1001"}, 1001, kCalls, 205},
        {{"--newest", "--limit", "2"}, 2, kCalls, kCalls - 1},
        {{"--after", "1200"}, 5, 1201, kCalls},
        {{"--newest", "--before", "3"}, 2, 2, 1},
        {{"--after", "10", "--before", "14", "--newest"}, 3, 13, 11},
        {{"--after", "5000"}, 0, 0, 0},
    };
    for (const Case &c : cases) {
        std::vector<std::string> args = {"phone", "calls"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ProcessResult r = Handset(args);
        ASSERT_EQ(0, r.exit_code) << r.output;
        std::vector<int> got = ids(r.output);
        ASSERT_EQ(c.count, got.size()) << args.back();
        if (c.count) {
            EXPECT_EQ(c.first, got.front()) << args.back();
            EXPECT_EQ(c.last, got.back()) << args.back();
            for (size_t i = 1; i < got.size(); ++i)
                ASSERT_EQ(got[i - 1] + (c.first < c.last ? 1 : -1), got[i]) << args.back();
        }
    }
    EXPECT_EQ("", Handset({"phone", "calls", "--limit", "0"}).output);
    EXPECT_EQ("3\tsubmitted\t3\tprefix none\tfrom handset_tests\n",
              Handset({"phone", "calls", "--after", "2", "--limit", "1"}).output);
}
