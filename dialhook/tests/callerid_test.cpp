// The caller-identity branch: which requests dialhook places itself with
// "*31#", and what the copy it places carries.

#include "dialhook_test.h"

#include <algorithm>

#include "device/text.h"

using dialhook_testing::DialhookTest;
using dialhook_testing::Request;
using namespace dialroad_testing;

namespace {

const std::u16string kEntryText = u"\nPreprocessDialRequestEx : ";

struct CallerIdCase {
    const char *name;
    int send_call_id;  // -1: the value is absent
    const char16_t *number;
    const char16_t *prefix;  // nullptr: a null prefix-code field
    bool lookup;             // a contact lookup is made
    bool placed;             // dialhook places the call itself
};

const CallerIdCase kCases[] = {
    {"ContactWithoutPrefix", 1, dialhook_testing::kContactNumber, nullptr, true, true},
    {"ContactWithEmptyPrefix", 1, dialhook_testing::kContactNumber, u"", true, true},
    {"ContactInNationalForm", 1, dialhook_testing::kContactNational, nullptr, true, true},
    {"ContactWithAnotherCode", 1, dialhook_testing::kContactNumber, u"#31#", false, false},
    {"ContactAlreadyWithTheCode", 1, dialhook_testing::kContactNumber, u"*31#", false, false},
    {"SendCallIdTwo", 2, dialhook_testing::kContactNumber, nullptr, false, false},
    {"SendCallIdZero", 0, dialhook_testing::kContactNumber, nullptr, false, false},
    {"SendCallIdAbsent", -1, dialhook_testing::kContactNumber, nullptr, false, false},
    {"NotAContact", 1, dialhook_testing::kStranger, nullptr, true, false},
};

class CallerIdTest : public DialhookTest, public ::testing::WithParamInterface<CallerIdCase> {};

bool Contains(const std::vector<std::u16string> &texts, const std::u16string &t)
{
    for (const auto &x : texts)
        if (x == t)
            return true;
    return false;
}

}  // namespace

TEST_P(CallerIdTest, PlacesOnlyContactNumbersWithoutACode)
{
    const CallerIdCase &c = GetParam();
    if (c.send_call_id >= 0)
        SetSendCallId((DWORD)c.send_call_id);
    StartWorker();
    LoadHook();
    Request r(c.number, c.prefix);
    PHONEMAKECALLINFO before = r.rec;

    DWORD result = Preprocess(r, 0x1001, 0x3003);

    EXPECT_EQ(0, memcmp(&before, &r.rec, sizeof(before))) << "the request's own record changed";
    EXPECT_EQ(c.lookup ? 1u : 0u, EventsOf("contacts.match").size());
    std::vector<device::CallRow> calls = Calls();
    std::vector<std::u16string> debug = DebugTexts();
    if (c.placed) {
        EXPECT_EQ((DWORD)DPEF_DIAL_REQUEST_TAKEN, result);
        ASSERT_EQ(1u, calls.size());
        const device::CallRow &call = calls[0];
        // The copy: the six other words as the request had them.
        EXPECT_EQ(28u, call.size);
        EXPECT_EQ(0x5u, call.flags);
        EXPECT_TRUE(call.has_dest);
        EXPECT_EQ(r.dest, call.dest);
        EXPECT_EQ(0x12345678u, call.platform1);
        EXPECT_EQ(0x9ABCDEF0u, call.platform2);
        EXPECT_EQ(0x0BADF00Du, call.platform3);
        EXPECT_TRUE(call.has_prefix);
        EXPECT_EQ(u"*31#", call.prefix);
        // Nothing further: no entry text, no worker message, no chaining.
        EXPECT_FALSE(Contains(debug, kEntryText));
        EXPECT_TRUE(WorkerMessages(1355).empty());
        EXPECT_TRUE(EventsOf("dpext.preprocess").empty());
    } else {
        EXPECT_EQ((DWORD)DPEF_ALLOW_DIAL_REQUEST, result);
        EXPECT_TRUE(calls.empty());
        EXPECT_TRUE(Contains(debug, kEntryText));
        auto seen = WorkerMessages(1355);
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(0x1001u, seen[0].wparam);
        EXPECT_EQ(r.dest, seen[0].dial);
        auto chained = EventsOf("dpext.preprocess");
        ASSERT_EQ(1u, chained.size());
        EXPECT_EQ("4097", chained[0]["first"]);
        EXPECT_EQ(device::ToUtf8(r.dest), chained[0]["dial"]);
        EXPECT_EQ("12291", chained[0]["third"]);
    }
    EXPECT_EQ(c.lookup && !c.placed, Contains(debug, u"Not FindMatchingContact!"));
}

INSTANTIATE_TEST_SUITE_P(Requests, CallerIdTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CallerIdCase> &i) { return std::string(i.param.name); });

// SendCallID is read as a DWORD: a value of another type reads as absent.
TEST_F(DialhookTest, ASendCallIdThatIsNotADwordLeavesTheBranchOff)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_CURRENT_USER, u"ControlPanel\\Phone", 0, nullptr, 0, 0, nullptr, &k,
                                             nullptr));
    RegSetValueExW(k, u"SendCallID", 0, REG_SZ, (const BYTE *)u"1", 4);
    RegCloseKey(k);
    LoadHook();
    Request r(dialhook_testing::kContactNumber);
    EXPECT_EQ((DWORD)DPEF_ALLOW_DIAL_REQUEST, Preprocess(r));
    EXPECT_TRUE(EventsOf("contacts.match").empty());
    EXPECT_TRUE(Calls().empty());
}

// A placement that fails does not drop the user's call: the request goes on
// along the ordinary chain, as if the number were no contact's.
TEST_F(DialhookTest, AFailedPlacementLetsTheRequestGoOn)
{
    SetSendCallId(1);
    StartWorker();
    LoadHook();
    // The calls table cannot be written: every submission fails.
    SetSetting("fault.calls", "submit");
    Request r(dialhook_testing::kContactNumber);
    EXPECT_EQ((DWORD)DPEF_ALLOW_DIAL_REQUEST, Preprocess(r));
    SetSetting("fault.calls", "");
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(1u, WorkerMessages(1355).size());
    EXPECT_EQ(1u, EventsOf("dpext.preprocess").size());
}

// A contact lookup that fails (the store's reads fail: the test fault
// fault.store=read) is a failure in pimstore's answer and in the log, and
// dialhook reports it; for the dial decision it counts as "no contact": the
// request goes on along the ordinary chain, without the code.
TEST_F(DialhookTest, AFailedContactLookupDialsAsForNoContact)
{
    SetSendCallId(1);
    StartWorker();
    LoadHook();
    // A stranger's number first, so the road's registry reads are in this
    // process's cache and only the lookup itself meets the fault.
    Request stranger(dialhook_testing::kStranger);
    ASSERT_EQ((DWORD)DPEF_ALLOW_DIAL_REQUEST, Preprocess(stranger));
    ASSERT_TRUE(store()->SetSetting("fault.store", "read"));
    Request r(dialhook_testing::kContactNumber);
    DWORD result = Preprocess(r);
    ASSERT_TRUE(store()->DeleteSetting("fault.store"));

    EXPECT_EQ((DWORD)DPEF_ALLOW_DIAL_REQUEST, result);
    EXPECT_TRUE(Calls().empty());
    auto seen = WorkerMessages(1355);
    ASSERT_EQ(2u, seen.size());
    EXPECT_EQ(r.dest, seen[1].dial);
    auto lookups = EventsOf("contacts.match");
    ASSERT_EQ(2u, lookups.size());
    EXPECT_EQ("none", lookups[0]["result"]);
    EXPECT_EQ("failed", lookups[1]["result"]);
    std::vector<std::u16string> debug = DebugTexts();
    EXPECT_EQ(2, std::count(debug.begin(), debug.end(), std::u16string(u"Not FindMatchingContact!")));
}
