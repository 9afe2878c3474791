// The road of a dial request: a call submitted with the call-placing function
// (in this process, or by camdial.exe in another one) is taken up by the host
// phone application's phone service, which runs dialhook as the registered
// preprocessor and dials what is not taken over.

#include "dialhook_test.h"

#include "device/text.h"

using dialhook_testing::DialhookTest;
using dialhook_testing::Request;
using namespace dialroad_testing;

namespace {

class RoadTest : public DialhookTest {
protected:
    void SetUp() override
    {
        DialhookTest::SetUp();
        RegisterPreprocessor(u"dialhook.dll");
    }
    void TearDown() override
    {
        service_.Stop();
        DialhookTest::TearDown();
    }
    void Submit(const char16_t *number, const char16_t *prefix = nullptr)
    {
        Request r(number, prefix);
        ASSERT_EQ(ERROR_SUCCESS, PhoneMakeCall(&r.rec));
    }
    phoneapp::PhoneService service_;
};

struct RoadCase {
    const char *name;
    const char *window_answer;  // nullptr: no worker window
    const char *dpext_answer;   // nullptr: no dpext.dll
    const char *state;
    const char *answer;
};

const RoadCase kRoadCases[] = {
    {"Allowed", "0", "1", "dialled", "1"},
    {"TakenByTheWindow", "2", "1", "taken", "2"},
    {"TakenByDpext", "0", "2", "taken", "2"},
    {"DpextAnswersSeven", "1", "7", "dialled", "7"},
    {"WithoutDpext", "0", nullptr, "dialled", "1"},
    {"WithoutTheWindow", nullptr, "1", "dialled", "1"},
    {"WithNeither", nullptr, nullptr, "dialled", "1"},
};

class RoadCaseTest : public RoadTest, public ::testing::WithParamInterface<RoadCase> {};

}  // namespace

TEST_P(RoadCaseTest, TheServiceDialsWhatIsNotTakenOver)
{
    const RoadCase &c = GetParam();
    if (c.window_answer) {
        SetSetting("worker.answer.1355", c.window_answer);
        StartWorker();
    }
    if (c.dpext_answer)
        SetSetting("dpext.answer.preprocess", c.dpext_answer);
    else
        SetSetting("rom.exclude", "dpext.dll");
    Submit(u"+49 40 555 0101");

    EXPECT_EQ(1, service_.HandlePending());

    std::vector<device::CallRow> calls = Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_STREQ(c.state, device::CallStateName(calls[0].state));
    auto outcome = EventsOf(std::string("call.") + c.state);
    ASSERT_EQ(1u, outcome.size());
    EXPECT_EQ(std::to_string(calls[0].id), outcome[0]["id"]);
    EXPECT_EQ("+49 40 555 0101", outcome[0]["dest"]);
    EXPECT_EQ("none", outcome[0]["prefix"]);
    EXPECT_EQ(c.answer, outcome[0]["answer"]);
    // The preprocessor's first value is the call's id, the dial string its
    // destination.
    auto seen = WorkerMessages(1355);
    ASSERT_EQ(c.window_answer ? 1u : 0u, seen.size());
    if (c.window_answer) {
        EXPECT_EQ((uint32_t)calls[0].id, seen[0].wparam);
        EXPECT_EQ(u"+49 40 555 0101", seen[0].dial);
    }
}

INSTANTIATE_TEST_SUITE_P(Road, RoadCaseTest, ::testing::ValuesIn(kRoadCases),
                         [](const ::testing::TestParamInfo<RoadCase> &i) { return std::string(i.param.name); });

// A contact's number: dialhook places it again with "*31#", that call comes
// back through dialhook untouched and is dialled once; the original request
// is not dialled.
TEST_F(RoadTest, AContactsNumberIsDialledOnceWithTheCallerIdCode)
{
    SetSendCallId(1);
    StartWorker();
    service_.Start();
    Submit(dialhook_testing::kContactNational);
    ASSERT_EQ(phoneapp::IdleResult::Idle, service_.WaitUntilIdle(10000));

    std::vector<device::CallRow> calls = Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(device::CallState::Taken, calls[0].state);
    EXPECT_FALSE(calls[0].has_prefix);
    EXPECT_EQ(device::CallState::Dialled, calls[1].state);
    EXPECT_EQ(u"*31#", calls[1].prefix);
    EXPECT_EQ(dialhook_testing::kContactNational, calls[1].dest);
    auto dialled = EventsOf("call.dialled");
    ASSERT_EQ(1u, dialled.size());
    EXPECT_EQ(std::to_string(calls[1].id), dialled[0]["id"]);
    EXPECT_EQ("*31#", dialled[0]["prefix"]);
    EXPECT_EQ(1u, EventsOf("call.taken").size());
    // Only the placed call reached the window and the chain.
    auto seen = WorkerMessages(1355);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ((uint32_t)calls[1].id, seen[0].wparam);
    EXPECT_EQ(1u, EventsOf("dpext.preprocess").size());
}

// camdial.exe submits from its own process; the service in this process
// finds the call in the image and dials it.
TEST_F(RoadTest, ACallFromCamdialIsDialledByTheService)
{
    StartWorker();
    service_.Start();
    testing_support::ProcessResult p = testing_support::RunProgram("camdial.exe", {"+4930123"});
    ASSERT_EQ(0, p.exit_code) << p.output;
    ASSERT_EQ(phoneapp::IdleResult::Idle, service_.WaitUntilIdle(10000));

    std::vector<device::CallRow> calls = Calls();
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("camdial.exe", calls[0].process);
    EXPECT_EQ(device::CallState::Dialled, calls[0].state);
    auto dialled = EventsOf("call.dialled");
    ASSERT_EQ(1u, dialled.size());
    EXPECT_EQ("+4930123", dialled[0]["dest"]);
    auto seen = WorkerMessages(1355);
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(u"+4930123", seen[0].dial);
}

TEST_F(RoadTest, CamdialCallingAContactGoesOutWithTheCallerIdCode)
{
    SetSendCallId(1);
    service_.Start();
    // The contact's number written without spaces: one argument of camdial.
    testing_support::ProcessResult p = testing_support::RunProgram("camdial.exe", {"+49301234567"});
    ASSERT_EQ(0, p.exit_code) << p.output;
    ASSERT_EQ(phoneapp::IdleResult::Idle, service_.WaitUntilIdle(10000));
    auto dialled = EventsOf("call.dialled");
    ASSERT_EQ(1u, dialled.size());
    EXPECT_EQ("*31#", dialled[0]["prefix"]);
    EXPECT_EQ("+49301234567", dialled[0]["dest"]);
    EXPECT_EQ(1u, EventsOf("call.taken").size());
}

struct NoPreprocessorCase {
    const char *name;
    const char16_t *registered;  // nullptr: nothing registered
    const char *rom_exclude;
};

const NoPreprocessorCase kNoPreprocessor[] = {
    {"NothingRegistered", nullptr, ""},
    {"LibraryMissing", u"dialhook.dll", "dialhook.dll"},
    {"LibraryWithoutTheFunction", u"dpext.dll", ""},
};

class NoPreprocessorTest : public RoadTest, public ::testing::WithParamInterface<NoPreprocessorCase> {};

TEST_P(NoPreprocessorTest, EveryCallIsDialledUnchanged)
{
    const NoPreprocessorCase &c = GetParam();
    if (c.registered)
        RegisterPreprocessor(c.registered);
    else
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\DialStage"));
    SetSetting("rom.exclude", c.rom_exclude);
    SetSendCallId(1);
    Submit(dialhook_testing::kContactNumber, u"#31#");
    EXPECT_EQ(1, service_.HandlePending());
    EXPECT_FALSE(service_.preprocessor().loaded());
    auto dialled = EventsOf("call.dialled");
    ASSERT_EQ(1u, dialled.size());
    EXPECT_EQ("#31#", dialled[0]["prefix"]);
    EXPECT_EQ("none", dialled[0]["preprocessor"]);
    EXPECT_EQ(1u, EventsOf("phone.preprocessor").size());
}

INSTANTIATE_TEST_SUITE_P(Road, NoPreprocessorTest, ::testing::ValuesIn(kNoPreprocessor),
                         [](const ::testing::TestParamInfo<NoPreprocessorCase> &i) {
                             return std::string(i.param.name);
                         });
