// The ordinary road of a request: the debug texts, the worker window's say
// and the chain to dpext.dll; the other two exports; the library entry.

#include "dialhook_test.h"

#include <fstream>

#include "coredll/platform.h"
#include "device/shmlock.h"
#include "device/text.h"

using dialhook_testing::DialhookTest;
using dialhook_testing::Request;
using namespace dialroad_testing;

namespace {

const char16_t kNumber[] = u"+44 20 7946 0018";
const std::u16string kEntry = u"\nPreprocessDialRequestEx : ";
const std::u16string kChained = u"\nPreprocessDialRequest: return to other customization function\n";
const std::u16string kAllowed = u"\nPreprocessDialRequest: return DPEF_ALLOW_DIAL_REQUEST\n";

struct ChainCase {
    const char *name;
    bool window;
    const char *window_answer;  // worker.answer.1355
    bool dpext;
    const char *dpext_answer;  // dpext.answer.preprocess
    DWORD result;
    bool chained;  // dpext's PreprocessDialRequest was called
};

const ChainCase kCases[] = {
    {"WindowTakesItOver", true, "2", true, "7", 2, false},
    {"WindowTakesItOverWithoutDpext", true, "2", false, "", 2, false},
    {"WindowAnswersZeroDpextDecides", true, "0", true, "7", 7, true},
    {"WindowAnswersOneDpextDecides", true, "1", true, "0", 0, true},
    {"WindowAnswersOneWithoutDpext", true, "1", false, "", 1, false},
    {"NoWindowDpextAllows", false, "", true, "1", 1, true},
    {"NoWindowDpextTakesItOver", false, "", true, "2", 2, true},
    {"NoWindowNoDpext", false, "", false, "", 1, false},
};

class ChainTest : public DialhookTest, public ::testing::WithParamInterface<ChainCase> {};

// The road of a request in the order the event log has it: the debug texts,
// the worker window's private messages and dpext's calls, one line each.
std::vector<std::string> Road()
{
    std::vector<std::string> out;
    for (const auto &e : testing_support::Events()) {
        if (e.kind == "debug.output") {
            out.push_back("debug " + Details(e)["text"]);
        } else if (e.kind == "worker.message") {
            std::string code = Details(e)["code"];
            if (std::stoul(code) >= WM_USER)
                out.push_back("worker " + code);
        } else if (e.kind.compare(0, 6, "dpext.") == 0) {
            out.push_back(e.kind);
        }
    }
    return out;
}

std::string DebugLine(const std::u16string &text) { return "debug " + device::ToUtf8(text); }

}  // namespace

TEST_P(ChainTest, TheWindowThenDpextDecide)
{
    const ChainCase &c = GetParam();
    if (c.window) {
        SetSetting("worker.answer.1355", c.window_answer);
        StartWorker();
    }
    if (c.dpext)
        SetSetting("dpext.answer.preprocess", c.dpext_answer);
    else
        SetSetting("rom.exclude", "dpext.dll");
    LoadHook();
    Request r(kNumber);

    EXPECT_EQ(c.result, Preprocess(r, 77, 99));

    auto seen = WorkerMessages();
    if (c.window) {
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(1355u, seen[0].code);
        EXPECT_EQ(77u, seen[0].wparam);
        EXPECT_EQ(kNumber, seen[0].dial);
    } else {
        EXPECT_TRUE(seen.empty());
    }
    auto chained = EventsOf("dpext.preprocess");
    ASSERT_EQ(c.chained ? 1u : 0u, chained.size());
    if (c.chained) {
        EXPECT_EQ("77", chained[0]["first"]);
        EXPECT_EQ(device::ToUtf8(kNumber), chained[0]["dial"]);
        EXPECT_EQ("99", chained[0]["third"]);
    }
    // Two separate writes for the entry, then the worker window's say, then
    // the chain's own text and last the call into dpext.
    std::vector<std::string> expected = {DebugLine(kEntry), DebugLine(kNumber)};
    if (c.window)
        expected.push_back("worker 1355");
    bool taken_by_window = c.window && std::string(c.window_answer) == "2";
    if (!taken_by_window)
        expected.push_back(DebugLine(c.dpext ? kChained : kAllowed));
    if (c.chained)
        expected.push_back("dpext.preprocess");
    EXPECT_EQ(expected, Road());
}

INSTANTIATE_TEST_SUITE_P(Requests, ChainTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ChainCase> &i) { return std::string(i.param.name); });

// A dpext.dll without the two functions counts as no dpext at all.
TEST_F(DialhookTest, ADpextWithoutTheFunctionsFallsBackToTheDefaults)
{
    std::ifstream in(wince::RomDir() + "/matchpad.dll", std::ios::binary);
    std::ofstream out(image_dir() + "/root/Windows/dpext.dll", std::ios::binary);
    out << in.rdbuf();
    out.close();
    LoadHook();
    Request r(kNumber);
    EXPECT_EQ((DWORD)DPEF_ALLOW_DIAL_REQUEST, Preprocess(r));
    EXPECT_EQ(0u, immediate_(5));
    EXPECT_EQ(kAllowed, DebugTexts().back());
}

namespace {

struct ImmediateCase {
    const char *name;
    bool window;
    bool dpext;
    const char *dpext_answer;
    DWORD result;
};

const ImmediateCase kImmediateCases[] = {
    {"WindowAndDpext", true, true, "1", 1},
    {"DpextAnswerPassedOn", false, true, "9", 9},
    {"WindowWithoutDpext", true, false, "", 0},
    {"Neither", false, false, "", 0},
};

class ImmediateTest : public DialhookTest, public ::testing::WithParamInterface<ImmediateCase> {};

}  // namespace

TEST_P(ImmediateTest, TellsTheWindowAndAnswersWhatDpextSays)
{
    const ImmediateCase &c = GetParam();
    if (c.window) {
        SetSetting("worker.answer.1375", "2");  // ignored
        StartWorker();
    }
    if (c.dpext)
        SetSetting("dpext.answer.immediate", c.dpext_answer);
    else
        SetSetting("rom.exclude", "dpext.dll");
    LoadHook();

    EXPECT_EQ(c.result, immediate_(0xCAFE));

    auto seen = WorkerMessages();
    ASSERT_EQ(c.window ? 1u : 0u, seen.size());
    if (c.window) {
        EXPECT_EQ(1375u, seen[0].code);
        EXPECT_EQ(0u, seen[0].wparam);
        EXPECT_EQ(0xCAFEu, seen[0].lparam);
    }
    auto chained = EventsOf("dpext.immediate");
    ASSERT_EQ(c.dpext ? 1u : 0u, chained.size());
    if (c.dpext) {
        EXPECT_EQ("51966", chained[0]["value"]);
    }
    EXPECT_TRUE(DebugTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Values, ImmediateTest, ::testing::ValuesIn(kImmediateCases),
                         [](const ::testing::TestParamInfo<ImmediateCase> &i) { return std::string(i.param.name); });

TEST_F(DialhookTest, FormatPhoneNumberAnswersZeroWhateverTheWindowSays)
{
    LoadHook();
    EXPECT_EQ(0u, format_(1, 2, 3));
    EXPECT_TRUE(WorkerMessages().empty());

    SetSetting("worker.answer.1365", "5");
    StartWorker();
    EXPECT_EQ(0u, format_(1, 2, 3));
    auto seen = WorkerMessages();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ(1365u, seen[0].code);
    EXPECT_EQ(0u, seen[0].wparam);
    EXPECT_EQ(0u, seen[0].lparam);
    EXPECT_EQ(5, seen[0].answer);
    EXPECT_TRUE(DebugTexts().empty());
}

// The worker window is looked up on every call: one that comes or goes
// between two requests is seen at once.
TEST_F(DialhookTest, TheWorkerWindowIsLookedUpForEveryRequest)
{
    SetSetting("worker.answer.1355", "2");
    LoadHook();
    Request r(kNumber);
    EXPECT_EQ((DWORD)DPEF_ALLOW_DIAL_REQUEST, Preprocess(r));
    StartWorker();
    EXPECT_EQ((DWORD)DPEF_DIAL_REQUEST_TAKEN, Preprocess(r));
    StopWorker();
    EXPECT_EQ((DWORD)DPEF_ALLOW_DIAL_REQUEST, Preprocess(r));
    EXPECT_EQ(1u, WorkerMessages(1355).size());
}

// The entry loads dpext.dll at attach and frees it at detach; a missing
// dpext.dll does not keep dialhook from attaching.
TEST_F(DialhookTest, TheEntryHoldsDpextFromAttachToDetach)
{
    auto names = [](const char *kind) {
        std::vector<std::string> out;
        for (auto &d : EventsOf(kind))
            out.push_back(d["name"]);
        return out;
    };
    LoadHook();
    EXPECT_EQ((std::vector<std::string>{"\\Windows\\dialhook.dll", "\\Windows\\dpext.dll"}), names("module.load"));
    UnloadHook();
    EXPECT_EQ((std::vector<std::string>{"\\Windows\\dpext.dll", "\\Windows\\dialhook.dll"}), names("module.unload"));

    SetSetting("rom.exclude", "dpext.dll");
    LoadHook();
    EXPECT_EQ((std::vector<std::string>{"dpext.dll"}), names("module.missing"));
    Request r(kNumber);
    EXPECT_EQ((DWORD)DPEF_ALLOW_DIAL_REQUEST, Preprocess(r));
}

// dpext.dll's functions are looked up on every call and never cached: the
// loader's trace shows one lookup per call, in the order of the calls.
TEST_F(DialhookTest, DpextFunctionsAreLookedUpOnEveryCall)
{
    SetSetting("trace.modules", "1");
    LoadHook();
    Request r(kNumber);
    Preprocess(r);
    immediate_(1);
    Preprocess(r);
    Preprocess(r);
    immediate_(2);
    std::vector<std::string> lookups;
    for (auto &d : EventsOf("module.proc"))
        if (d["name"] == "\\Windows\\dpext.dll")
            lookups.push_back(d["proc"] + " " + d["found"]);
    EXPECT_EQ((std::vector<std::string>{"PreprocessDialRequest 1", "IsImmediateDialRequestRequired 1",
                                        "PreprocessDialRequest 1", "PreprocessDialRequest 1",
                                        "IsImmediateDialRequestRequired 1"}),
              lookups);
    EXPECT_EQ(3u, EventsOf("dpext.preprocess").size());
}

// The dial road with its debug output on never writes the store on the
// requesting thread, let alone syncs it: the debug texts and the worker
// window's events are queued and the event writer commits them. All of them
// are in the log once it is read.
TEST_F(DialhookTest, RequestsWriteAndSyncNothingOnTheirThread)
{
    const int kRequests = 2000;
    SetSetting("worker.answer.1355", "0");
    SetSetting("dpext.answer.preprocess", "1");
    StartWorker();
    LoadHook();
    Request r(kNumber);
    ASSERT_EQ((DWORD)DPEF_ALLOW_DIAL_REQUEST, Preprocess(r));  // the first request loads and caches what it needs
    device::FlushEvents();
    const uint64_t writes = device::StoreWritesOnThisThread(), syncs = device::SyncsOnThisThread();
    for (int i = 0; i < kRequests; ++i)
        ASSERT_EQ((DWORD)DPEF_ALLOW_DIAL_REQUEST, Preprocess(r, (DWORD)i)) << i;
    EXPECT_EQ(writes, device::StoreWritesOnThisThread());
    EXPECT_EQ(syncs, device::SyncsOnThisThread());
    EXPECT_EQ((size_t)kRequests + 1, WorkerMessages().size());
    EXPECT_EQ((size_t)kRequests + 1, EventsOf("dpext.preprocess").size());
    // The counter does see this thread's own writes.
    SetSetting("dpext.answer.preprocess", "2");
    EXPECT_LT(writes, device::StoreWritesOnThisThread());
}
