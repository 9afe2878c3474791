// camdial.exe run as a process against a fresh image, the image inspected
// afterwards: the request values, the call or the Talk key, their order, the
// log line and the exit code.

#include <phone.h>
#include <windows.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "device/clock.h"
#include "device/sql.h"
#include "device/text.h"
#include "testing/testsupport.h"

namespace {

using testing_support::FreshImageTest;
using testing_support::ProcessResult;

constexpr int64_t kTicksPerMs = 10000;

struct StoredValue {
    bool present = false;
    uint32_t type = 0;
    std::string data;
};

// A value under HKLM\Software\Velmor\Phone, read from the store itself so
// that registry faults set for the run do not hide it.
StoredValue PhoneValue(device::Store *s, const char16_t *name)
{
    StoredValue out;
    int64_t id = device::kRootLocalMachine;
    for (const char16_t *k : {u"Software", u"Velmor", u"Phone"})
        if (s->FindChild(id, k, &id) != device::Status::Ok)
            return out;
    device::Value v;
    if (s->GetValue(id, name, &v) != device::Status::Ok)
        return out;
    out.present = true;
    out.type = v.type;
    out.data = v.data;
    return out;
}

DWORD AsDword(const StoredValue &v)
{
    DWORD d = 0;
    if (v.data.size() == 4)
        memcpy(&d, v.data.data(), 4);
    return d;
}

struct CallRow {
    int64_t size, flags, w12, w16, w24;
    std::optional<std::string> dest, prefix;
    std::string process;
};

std::vector<CallRow> Calls(device::Store *s)
{
    std::vector<CallRow> out;
    s->Read([&](device::Store &st) {
        device::Stmt q = device::Prepare(st,
            "SELECT size, flags, dest, word12, word16, prefix, word24, process FROM calls ORDER BY id");
        while (q.Step() == device::Step::Row) {
            CallRow r;
            r.size = q.Int(0);
            r.flags = q.Int(1);
            if (!q.IsNull(2))
                r.dest = q.Text(2);
            r.w12 = q.Int(3);
            r.w16 = q.Int(4);
            if (!q.IsNull(5))
                r.prefix = q.Text(5);
            r.w24 = q.Int(6);
            r.process = q.Text(7);
            out.push_back(r);
        }
        return true;
    });
    return out;
}

struct KeyRow {
    int64_t time, vk, scan, flags, extra;
};

std::vector<KeyRow> Keys(device::Store *s)
{
    std::vector<KeyRow> out;
    s->Read([&](device::Store &st) {
        device::Stmt q = device::Prepare(st, "SELECT time, vk, scan, flags, extra FROM input ORDER BY id");
        while (q.Step() == device::Step::Row)
            out.push_back(KeyRow{q.Int(0), q.Int(1), q.Int(2), q.Int(3), q.Int(4)});
        return true;
    });
    return out;
}

// The value of key=... in an event's details (a number or a quoted string,
// returned as written).
std::string Detail(const device::Event &e, const std::string &key)
{
    std::string d = " " + e.details;
    size_t i = d.find(" " + key + "=");
    if (i == std::string::npos)
        return "<none>";
    i += key.size() + 2;
    size_t j = i;
    if (d[i] == '"') {
        for (++j; j < d.size() && d[j] != '"'; ++j)
            if (d[j] == '\\')
                ++j;
        ++j;
    } else {
        j = d.find(' ', i);
    }
    return d.substr(i, j == std::string::npos ? std::string::npos : j - i);
}

std::string Quoted(const std::string &utf8) { return device::QuoteDetail(utf8); }

// Local hh:mm:ss of a device UTC time, for a time-zone bias in minutes.
std::string LocalClock(int64_t utc, int bias_minutes)
{
    int64_t secs = (utc / 10000000 - (int64_t)bias_minutes * 60) % 86400;
    char buf[16];
    snprintf(buf, sizeof buf, "%02d:%02d:%02d", (int)(secs / 3600), (int)(secs / 60 % 60), (int)(secs % 60));
    return buf;
}

const std::vector<KeyRow> kTalkKeyPress = {
    {0, VK_THOME, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0},
    {0, VK_APP1, 0, KEYEVENTF_KEYUP, 0},
    {0, VK_APP2, 0, KEYEVENTF_KEYUP, 0},
    {0, VK_TTALK, 0, 0, 0},
    {0, VK_TTALK, 0, KEYEVENTF_KEYUP, 0},
};

class CamdialTest : public FreshImageTest {
protected:
    ProcessResult Launch(const std::vector<std::string> &args, const std::vector<std::string> &env = {})
    {
        ProcessResult r = testing_support::RunProgram("camdial.exe", args, env);
        EXPECT_EQ(r.signal, 0) << r.output;
        EXPECT_EQ(r.exit_code, 0) << r.output;
        return r;
    }

    // camdial's own events of the kinds that show its steps.
    std::vector<device::Event> Steps()
    {
        std::vector<device::Event> out;
        for (auto &e : testing_support::Events())
            if (e.process == "camdial.exe" &&
                (e.kind.compare(0, 4, "reg.") == 0 || e.kind == "call.submitted" || e.kind == "key.event" ||
                 e.kind == "debug.print"))
                out.push_back(e);
        return out;
    }

    static void ExpectTalkKeyPress(const std::vector<KeyRow> &keys)
    {
        ASSERT_EQ(keys.size(), kTalkKeyPress.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(keys[i].vk, kTalkKeyPress[i].vk);
            EXPECT_EQ(keys[i].scan, 0);
            EXPECT_EQ(keys[i].flags, kTalkKeyPress[i].flags);
            EXPECT_EQ(keys[i].extra, 0);
            if (i > 0) {
                EXPECT_GE(keys[i].time, keys[i - 1].time);
            }
        }
        // Talk is held for the pause (no upper bound: a loaded machine may
        // take longer).
        EXPECT_GE(keys[4].time - keys[3].time, 100 * kTicksPerMs);
    }
};

struct StepExpect {
    const char *kind;
    std::vector<std::pair<std::string, std::string>> details;
};

void ExpectSteps(const std::vector<device::Event> &got, const std::vector<StepExpect> &want)
{
    ASSERT_EQ(got.size(), want.size()) << [&] {
        std::string all;
        for (auto &e : got)
            all += device::FormatEvent(e) + "\n";
        return all;
    }();
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(device::FormatEvent(got[i]));
        EXPECT_EQ(got[i].kind, want[i].kind);
        for (const auto &kv : want[i].details)
            EXPECT_EQ(Detail(got[i], kv.first), kv.second) << kv.first;
    }
}

const std::string kMakerPath = Quoted("HKLM\\Software\\Velmor");
const std::string kPhonePath = Quoted("HKLM\\Software\\Velmor\\Phone");

TEST_F(CamdialTest, NumberIsCalledAfterTheRequestIsRecorded)
{
    store()->SetSetting("trace.registry", "1");
    store()->SetSetting("timezone.bias", "-90");
    // The device clock runs apart from the host's: the stamp follows it.
    ASSERT_TRUE(device::SetDeviceFileTime(device::HostFileTimeNow() + 1000LL * 86400 * 10000000));
    HKEY phone;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, nullptr, 0, 0, nullptr, &phone,
                              nullptr),
              ERROR_SUCCESS);
    DWORD seven = 7;
    RegSetValueExW(phone, u"CallNow", 0, REG_DWORD, (const BYTE *)&seven, 4);
    RegCloseKey(phone);

    int64_t before = device::DeviceFileTimeNow();
    Launch({"+4930123"});
    int64_t after = device::DeviceFileTimeNow();

    StoredValue high = PhoneValue(store(), u"VTTimeStampH");
    StoredValue low = PhoneValue(store(), u"VTTimeStampL");
    StoredValue call_now = PhoneValue(store(), u"CallNow");
    for (const StoredValue *v : {&high, &low, &call_now}) {
        EXPECT_TRUE(v->present);
        EXPECT_EQ(v->type, (uint32_t)REG_DWORD);
        EXPECT_EQ(v->data.size(), 4u);
    }
    EXPECT_EQ(AsDword(call_now), 0u);
    int64_t stamp = (int64_t)(((uint64_t)AsDword(high) << 32) | AsDword(low));
    // The stamp has the clock's milliseconds.
    EXPECT_GE(stamp, before - before % kTicksPerMs);
    EXPECT_LE(stamp, after);
    EXPECT_EQ(stamp % kTicksPerMs, 0);

    std::vector<CallRow> calls = Calls(store());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].process, "camdial.exe");
    EXPECT_EQ(calls[0].size, (int64_t)sizeof(PHONEMAKECALLINFO));
    EXPECT_EQ(calls[0].flags, 1);
    EXPECT_EQ(calls[0].dest, std::optional<std::string>("+4930123"));
    EXPECT_EQ(calls[0].w12, 0);
    EXPECT_EQ(calls[0].w16, 0);
    EXPECT_EQ(calls[0].prefix, std::nullopt);
    EXPECT_EQ(calls[0].w24, 0);
    EXPECT_TRUE(Keys(store()).empty());

    std::vector<device::Event> steps = Steps();
    ExpectSteps(steps, {
        {"reg.create", {{"key", kMakerPath}, {"result", "0"}}},
        {"reg.create", {{"key", kPhonePath}, {"result", "0"}}},
        {"reg.set", {{"key", kPhonePath}, {"value", Quoted("VTTimeStampH")}, {"result", "0"}}},
        {"reg.set", {{"key", kPhonePath}, {"value", Quoted("VTTimeStampL")}, {"result", "0"}}},
        {"reg.set", {{"key", kPhonePath}, {"value", Quoted("CallNow")}, {"result", "0"}}},
        {"reg.close", {{"key", kPhonePath}}},
        {"reg.close", {{"key", kMakerPath}}},
        {"call.submitted",
         {{"dest", Quoted("+4930123")}, {"prefix", "none"}, {"flags", "1"},
          {"size", std::to_string(sizeof(PHONEMAKECALLINFO))}, {"w12", "0"}, {"w16", "0"}, {"w24", "0"}}},
        {"debug.print", {}},
    });
    ASSERT_EQ(steps.size(), 9u);

    // The log line: local time (the bias of -90 minutes puts it 1:30 ahead
    // of UTC) and the text, sent through "%s\n".
    std::string text = Detail(steps.back(), "text");
    std::vector<std::string> allowed;
    for (int64_t t = before; t <= after + 10000000; t += 10000000)
        allowed.push_back(Quoted(LocalClock(std::min(t, after), -90) + " VTAPP: camdial: launch\n"));
    EXPECT_NE(std::find(allowed.begin(), allowed.end(), text), allowed.end()) << text;
}

TEST_F(CamdialTest, WithoutNumberTheTalkKeyIsPressedAfterTheRequest)
{
    store()->SetSetting("trace.registry", "1");
    Launch({});

    EXPECT_TRUE(Calls(store()).empty());
    std::vector<KeyRow> keys = Keys(store());
    ExpectTalkKeyPress(keys);
    EXPECT_EQ(AsDword(PhoneValue(store(), u"CallNow")), 0u);
    EXPECT_TRUE(PhoneValue(store(), u"VTTimeStampH").present);

    std::vector<StepExpect> want = {
        {"reg.create", {{"key", kMakerPath}}},
        {"reg.create", {{"key", kPhonePath}}},
        {"reg.set", {{"value", Quoted("VTTimeStampH")}}},
        {"reg.set", {{"value", Quoted("VTTimeStampL")}}},
        {"reg.set", {{"value", Quoted("CallNow")}}},
        {"reg.close", {{"key", kPhonePath}}},
        {"reg.close", {{"key", kMakerPath}}},
    };
    for (const KeyRow &k : kTalkKeyPress) {
        char vk[8], flags[8];
        snprintf(vk, sizeof vk, "0x%x", (unsigned)k.vk);
        snprintf(flags, sizeof flags, "0x%x", (unsigned)k.flags);
        want.push_back({"key.event", {{"vk", vk}, {"scan", "0"}, {"flags", flags}, {"extra", "0"}}});
    }
    want.push_back({"debug.print", {}});
    std::vector<device::Event> steps = Steps();
    ExpectSteps(steps, want);
    // The key events carry the times of the input queue's entries.
    ASSERT_EQ(steps.size(), want.size());
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(steps[7 + i].time, keys[i].time);
    EXPECT_GE(steps[11].time - steps[10].time, 100 * kTicksPerMs);
}

// What the video-call key does for a raw command line: the platform passes
// the host arguments joined with single spaces, so one host argument is the
// raw line.
struct LineCase {
    const char *name;
    std::vector<std::string> host_args;
    std::optional<std::string> dest;  // none: the Talk key is pressed
};

void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

class CommandLineTest : public CamdialTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CommandLineTest, CallsTheFirstArgumentOrPressesTalk)
{
    const LineCase &c = GetParam();
    Launch(c.host_args);
    std::vector<CallRow> calls = Calls(store());
    if (c.dest) {
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].dest, c.dest);
        EXPECT_TRUE(Keys(store()).empty());
    } else {
        EXPECT_TRUE(calls.empty());
        ExpectTalkKeyPress(Keys(store()));
    }
    EXPECT_EQ(testing_support::Events("debug.print").size(), 1u);
}

std::string LongNumber() { return std::string(6000, '7'); }

INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineTest,
    ::testing::Values(
        LineCase{"None", {}, std::nullopt},
        LineCase{"WhiteSpaceOnly", {" \t \r\n "}, std::nullopt},
        LineCase{"QuotedEmptyPair", {"\"\""}, std::nullopt},
        LineCase{"QuotedEmptyPairThenNumber", {"\"\" +4930123"}, std::nullopt},
        LineCase{"QuotedNumber", {"\"+49 30 12\""}, "+49 30 12"},
        LineCase{"UnquotedNumber", {"+49 30 12"}, "+49"},
        LineCase{"HostArgumentsJoined", {"+49", "30", "12"}, "+49"},
        LineCase{"QuotesInsideArguments", {"1\"2 3\"4 5"}, "12 34"},
        LineCase{"Tabs", {"\t+49\t30"}, "+49"},
        LineCase{"NoBreakSpaceSeparates", {"+49\u00A030"}, "+49"},
        LineCase{"IdeographicSpaceSeparates", {"\u3000+49\u300030"}, "+49"},
        LineCase{"UnicodeSpacesKeptInsideQuotes", {"\"+49\u00A030\u300012\u2003\""}, "+49\u00A030\u300012\u2003"},
        LineCase{"UnbalancedQuote", {"\"+49 30 12"}, "+49 30 12"},
        LineCase{"NonAscii", {"\u260E+49\U0001F4DE x"}, "\u260E+49\U0001F4DE"},
        LineCase{"InvalidUtf8", {"\xFF+49"}, "\uFFFD+49"},
        LineCase{"VeryLongLine", {LongNumber() + " " + std::string(3000, 'x')}, LongNumber()}),
    [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

// A registry that cannot be reached: no request, but the call is placed or
// the keys are pressed, the line is logged and the exit code is 0.
TEST_F(CamdialTest, RegistryFaultStillCallsAndPressesTalk)
{
    store()->SetSetting("fault.registry", "all");
    Launch({"+4930123"});
    std::vector<CallRow> calls = Calls(store());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].dest, std::optional<std::string>("+4930123"));

    Launch({});
    ExpectTalkKeyPress(Keys(store()));
    for (const char16_t *name : {u"VTTimeStampH", u"VTTimeStampL", u"CallNow"})
        EXPECT_FALSE(PhoneValue(store(), name).present);
    EXPECT_EQ(testing_support::Events("debug.print").size(), 2u);
}

// The maker key is reached but "Phone" is not: nothing is written through a
// handle that was never filled in, the maker key is still closed, and the
// call goes ahead.
TEST_F(CamdialTest, PhoneKeyFaultWritesNothingAndClosesTheMakerKey)
{
    store()->SetSetting("trace.registry", "1");
    store()->SetSetting("fault.registry.key", "HKLM\\Software\\Velmor\\Phone");
    Launch({"+4930123"});
    ExpectSteps(Steps(), {
        {"reg.create", {{"key", kMakerPath}, {"result", "0"}}},
        {"reg.create", {{"key", kPhonePath}, {"result", std::to_string(ERROR_ACCESS_DENIED)}}},
        {"reg.close", {{"key", kMakerPath}, {"result", "0"}}},
        {"call.submitted", {{"dest", Quoted("+4930123")}}},
        {"debug.print", {}},
    });
}

// An image whose store cannot be created (its folder would lie below a
// regular file): nothing can be recorded at all, and the program still ends
// normally with 0.
TEST_F(CamdialTest, ImageThatCannotBeCreatedStillExitsZero)
{
    std::string blocker = image_dir() + "/not-a-folder";
    std::ofstream(blocker) << "x";
    std::string env = "HANDSET_IMAGE=" + blocker + "/image";
    Launch({"+4930123"}, {env});
    Launch({}, {env});
    struct stat st;
    EXPECT_NE(stat((blocker + "/image").c_str(), &st), 0);
    EXPECT_TRUE(Calls(store()).empty());
    EXPECT_TRUE(Keys(store()).empty());
}

// An existing image whose folder and files cannot be written (run as the
// unprivileged user when the test runs as root): the store is not reached,
// so nothing is recorded, and camdial still ends at once with 0, the call and
// the Talk key failing cleanly instead of waiting for the store.
TEST_F(CamdialTest, UnwritableImageStillExitsZero)
{
    testing_support::UnwritableImage image;
    ASSERT_TRUE(image.ok());
    std::string blocker = testing_support::UnprivilegedRunBlocker("camdial.exe", image.dir());
    if (!blocker.empty())
        GTEST_SKIP() << blocker;
    ProcessResult set = testing_support::RunProgram(
        "handset", {"reg", "set", "HKLM\\Software\\Velmor\\Phone", "CallNow", "REG_DWORD", "7"},
        {"HANDSET_IMAGE=" + image.dir()});
    ASSERT_EQ(set.exit_code, 0) << set.output;
    image.Seal();
    testing_support::RunOptions options;
    options.unprivileged = true;
    options.wait_limit_s = 60;  // a hang fails here, not the whole run
    for (const std::vector<std::string> &args : {std::vector<std::string>{"+4930123"}, std::vector<std::string>{}}) {
        SCOPED_TRACE(args.empty() ? "Talk key" : "call");
        ProcessResult r =
            testing_support::RunProgramWith("camdial.exe", args, {"HANDSET_IMAGE=" + image.dir()}, options);
        EXPECT_FALSE(r.killed) << r.output;
        EXPECT_EQ(r.signal, 0) << r.output;
        EXPECT_EQ(r.exit_code, 0) << r.output;
    }
    image.Unseal();
    std::string error;
    std::unique_ptr<device::Store> s(device::Store::Open(image.dir(), &error));
    ASSERT_NE(s, nullptr) << error;
    EXPECT_TRUE(Calls(s.get()).empty());
    EXPECT_TRUE(Keys(s.get()).empty());
    EXPECT_EQ(AsDword(PhoneValue(s.get(), u"CallNow")), 7u);
    EXPECT_FALSE(PhoneValue(s.get(), u"VTTimeStampH").present);
}

// The host's side of the request: the exports of talkres.dll, loaded in this
// (the test's) process as the host loads it, see the request that
// camdial.exe recorded in its own process. A request the host registered
// earlier with CallNow 7 is replaced by the launcher's with CallNow 0, and
// IsVTRegistered consumes it.
TEST_F(CamdialTest, HostSeesTheRequestThroughIsVTRegistered)
{
    typedef void (*VTRegisterFn)(DWORD);
    typedef BOOL (*IsVTRegisteredFn)(DWORD, DWORD *);
    HMODULE talkres = LoadLibraryW(u"talkres.dll");
    ASSERT_NE(talkres, nullptr);
    auto vt_register = (VTRegisterFn)(void *)GetProcAddressW(talkres, u"VTRegister");
    auto is_registered = (IsVTRegisteredFn)(void *)GetProcAddressW(talkres, u"IsVTRegistered");
    ASSERT_NE(vt_register, nullptr);
    ASSERT_NE(is_registered, nullptr);

    vt_register(7);
    Launch({"+4930123"});
    DWORD call_now = 0xFFFFFFFF;
    EXPECT_EQ(is_registered(60000, &call_now), TRUE);
    EXPECT_EQ(call_now, 0u);
    // Consumed: a second test finds nothing.
    call_now = 0xFFFFFFFF;
    EXPECT_EQ(is_registered(60000, &call_now), FALSE);
    EXPECT_EQ(call_now, 0u);
    FreeLibrary(talkres);
}

}  // namespace
