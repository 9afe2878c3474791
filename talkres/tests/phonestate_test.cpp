// The phone and radio states, the video-call forwarding status and the CSD switch.

#include "talkres_test.h"

namespace {

// Adds nothing to TalkresTest; the type of its own gives these tests a suite name, and each test
// still starts on a fresh image.
class PhoneStateTest : public TalkresTest {};

const std::u16string kStateKey = u"System\\State\\Phone";
const std::u16string kRilKey = u"Drivers\\BuiltIn\\RIL";
const std::u16string kCsdKey = u"ControlPanel\\PhoneExtendFunction";

// The four bits are 0x2, 0x4, 0x10 and 0x200000, together 0x00200016. 0xFFDFFFE9 is the complement
// of that mask, so it sets all the other bits at once and must still count as usable.
TEST_F(PhoneStateTest, PhoneIsUsableOnlyWithStatusReadableAndNoneOfTheFourBitsSet)
{
    // Has to run before the loop: SetDword creates the key itself, and KeyExists would then say
    // nothing about what the export did.
    EXPECT_EQ(0, api_.GetSimStatus()) << "status missing";
    EXPECT_TRUE(reg::KeyExists(reg::kHKLM, kStateKey)) << "reached with create-access";

    struct Case {
        DWORD status;
        BOOL usable;
    } cases[] = {
        {0, 1},          {0x00000001, 1}, {0x00000008, 1}, {0x00100000, 1}, {0xFFDFFFE9, 1},
        {0x00000002, 0}, {0x00000004, 0}, {0x00000010, 0}, {0x00200000, 0}, {0xFFFFFFFF, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        reg::SetDword(reg::kHKLM, kStateKey, u"status", c.status);
        EXPECT_EQ(c.usable, api_.GetSimStatus());
    }
}

// Forwarding is 1 in both rows with an unusable phone, so their result of 0 can come only from the
// status. A nonzero value such as 5 comes back as 1.
TEST_F(PhoneStateTest, ForwardingStatusIsReadOnlyWhileThePhoneIsUsable)
{
    struct Case {
        const char *name;
        bool status_present;
        DWORD status;
        bool cf_present;
        DWORD cf;
        DWORD usable;
        BOOL result;
    } cases[] = {
        {"status missing", false, 0, true, 1, 0, 0},
        {"SIM not usable", true, 0x10, true, 1, 0, 0},
        {"usable, forwarding 5", true, 0, true, 5, 1, 1},
        {"usable, forwarding 0", true, 0, true, 0, 1, 0},
        {"usable, forwarding missing", true, 0x8, false, 0, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The store lives on from row to row, so a value that a row calls missing has to be
        // deleted, or the value of the row before would be read.
        if (c.status_present)
            reg::SetDword(reg::kHKLM, kStateKey, u"status", c.status);
        else
            reg::Delete(reg::kHKLM, kStateKey, u"status");
        if (c.cf_present)
            reg::SetDword(reg::kHKLM, kPhoneKey, u"callforwarding", c.cf);
        else
            reg::Delete(reg::kHKLM, kPhoneKey, u"callforwarding");

        // 0xEE is neither 0 nor 1, so a word the export failed to write shows up in the check
        // below.
        DWORD usable = 0xEE;
        EXPECT_EQ(c.result, api_.GetVideoCallForwardingStatus(&usable));
        EXPECT_EQ(c.usable, usable);
        EXPECT_EQ(c.result, api_.GetVideoCallForwardingStatus(nullptr)) << "null pointer";
    }
}

TEST_F(PhoneStateTest, ForwardingStatusLeavesTheWordWhenTheStateKeyCannotBeReached)
{
    // Both values are stored as usable and forwarding on before the key is made to fail, so only
    // the failure can explain the 0.
    reg::SetDword(reg::kHKLM, kStateKey, u"status", 0);
    reg::SetDword(reg::kHKLM, kPhoneKey, u"callforwarding", 1);
    FailKey("HKLM\\System\\State\\Phone");
    DWORD usable = 0xEE;
    EXPECT_EQ(0, api_.GetVideoCallForwardingStatus(&usable));
    EXPECT_EQ(0xEEu, usable);

    // The phone key unreachable after the state was read: usable, but off.
    FailKey("HKLM\\Software\\Velmor\\Phone");
    // The second FailKey replaced the first, so the state key can be read again. The word still
    // holds 0xEE from the first call, which makes the 1 below proof of a write.
    EXPECT_EQ(0, api_.GetVideoCallForwardingStatus(&usable));
    EXPECT_EQ(1u, usable);
}

TEST_F(PhoneStateTest, SettingForwardingStoresZeroOrOne)
{
    // Any nonzero argument, negative ones included, is stored as 1. reg::Dword also checks that
    // the value is a REG_DWORD of 4 bytes.
    struct Case {
        BOOL argument;
        DWORD stored;
    } cases[] = {{7, 1}, {0, 0}, {1, 1}, {-1, 1}};
    for (const auto &c : cases) {
        api_.SetVideoCallForwardingStatus(c.argument);
        EXPECT_EQ(c.stored, reg::Dword(reg::kHKLM, kPhoneKey, u"callforwarding")) << c.argument;
    }
}

TEST_F(PhoneStateTest, CallForwardingUnconditionalStateTwoNeedsTheAlternateLineService)
{
    // Asked before the loop, while nothing has created the key yet.
    EXPECT_EQ(0u, api_.GetCFUSettings()) << "CFU_state missing";
    EXPECT_TRUE(reg::KeyExists(reg::kHKLM, kRilKey)) << "reached with create-access";

    // Only state 2 depends on ALSService: it comes back as 2 when that is a nonzero REG_DWORD and
    // as 0 otherwise. States 0, 1 and 3 come back as stored.
    struct Case {
        const char *name;
        DWORD cfu;
        int als;  // -1: missing, -2: stored as REG_BINARY 1
        DWORD expected;
    } cases[] = {
        {"2 without ALS", 2, -1, 0}, {"2 with ALS 1", 2, 1, 2},   {"2 with ALS 0", 2, 0, 0},
        {"2 with ALS 9", 2, 9, 2},   {"2 with binary ALS", 2, -2, 0}, {"3", 3, -1, 3},
        {"3 with ALS 0", 3, 0, 3},   {"0", 0, 1, 0},               {"1", 1, -1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reg::SetDword(reg::kHKLM, kRilKey, u"CFU_state", c.cfu);
        // The binary case stores the same four bytes as REG_DWORD 1, so the type alone turns the
        // expected 2 into 0.
        DWORD one = 1;
        if (c.als == -1)
            reg::Delete(reg::kHKLM, kRilKey, u"ALSService");
        else if (c.als == -2)
            reg::Set(reg::kHKLM, kRilKey, u"ALSService", REG_BINARY, &one, 4);
        else
            reg::SetDword(reg::kHKLM, kRilKey, u"ALSService", (DWORD)c.als);
        EXPECT_EQ(c.expected, api_.GetCFUSettings());
    }
}

TEST_F(PhoneStateTest, IncomingCallLineIsTheRingingAddressId)
{
    // With the value missing the line is 0; a stored value, even 0xFFFFFFFF, comes back unchanged.
    EXPECT_EQ(0u, api_.GetIncomingCallLine());
    reg::SetDword(reg::kHKLM, kRilKey, u"RingingAddressId", 1);
    EXPECT_EQ(1u, api_.GetIncomingCallLine());
    reg::SetDword(reg::kHKLM, kRilKey, u"RingingAddressId", 0xFFFFFFFF);
    EXPECT_EQ(0xFFFFFFFFu, api_.GetIncomingCallLine());
}

TEST_F(PhoneStateTest, CsdValueCountsOnlyAsADwordOfFourBytes)
{
    // The lengths are given explicitly because the bytes contain zeros, at which a std::string
    // built from a plain literal would stop.
    struct Case {
        const char *name;
        DWORD type;
        std::string bytes;
        DWORD expected;
    } cases[] = {
        {"REG_DWORD 1", REG_DWORD, std::string("\1\0\0\0", 4), 1},
        {"REG_DWORD 0", REG_DWORD, std::string(4, '\0'), 0},
        {"REG_BINARY of 4 bytes", REG_BINARY, std::string("\1\0\0\0", 4), 0xFFFFFFFF},
        {"REG_DWORD of 2 bytes", REG_DWORD, std::string("\1\0", 2), 0xFFFFFFFF},
        {"REG_DWORD of 8 bytes", REG_DWORD, std::string(8, '\0'), 0xFFFFFFFF},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        reg::Set(reg::kHKCU, kCsdKey, u"CSDISDNEnable", c.type, c.bytes.data(), (DWORD)c.bytes.size());
        // No row expects 7, so a call that leaves the word alone fails the row.
        DWORD value = 7;
        api_.GetCSDValue(&value);
        EXPECT_EQ(c.expected, value);
    }
}

TEST_F(PhoneStateTest, CsdReadWithTheKeyMissingLeavesTheWordUnknownAndCreatesNothing)
{
    DWORD value = 7;
    std::vector<RegCall> calls = Trace([&] { api_.GetCSDValue(&value); });
    EXPECT_EQ(0xFFFFFFFFu, value);
    // Checks the parent key, which creating the full path would have made as well.
    EXPECT_FALSE(reg::KeyExists(reg::kHKCU, u"ControlPanel"));
    // The 2 is ERROR_FILE_NOT_FOUND. Comparing the whole list also rules out any create, query or
    // close between the attempts.
    std::vector<std::string> open(5, "open HKCU\\ControlPanel\\PhoneExtendFunction !2");
    EXPECT_EQ(open, Describe(calls)) << "five attempts, open-access only";
}

// A failed query is retried, a successful one is not. Eight bytes do not fit the 4-byte buffer, so
// that query fails each time; four bytes of REG_BINARY are read at once and rejected by type,
// after one attempt.
TEST_F(PhoneStateTest, CsdReadIsTriedFiveTimesWhileTheValueCannotBeRead)
{
    struct Case {
        const char *name;
        DWORD type;
        std::string bytes;  // empty: the key without the value
        size_t attempts;
    } cases[] = {
        {"value missing", 0, "", 5},
        {"value too long", REG_DWORD, std::string(8, '\0'), 5},
        {"wrong type", REG_BINARY, std::string(4, '\0'), 1},
        {"readable", REG_DWORD, std::string(4, '\0'), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Creates the key so that in the row without a value the open succeeds and the query is
        // what fails, unlike in the test above.
        reg::CreateKey(reg::kHKCU, kCsdKey);
        if (c.bytes.empty())
            reg::Delete(reg::kHKCU, kCsdKey, u"CSDISDNEnable");
        else
            reg::Set(reg::kHKCU, kCsdKey, u"CSDISDNEnable", c.type, c.bytes.data(), (DWORD)c.bytes.size());
        DWORD value = 0;
        std::vector<RegCall> calls = Trace([&] { api_.GetCSDValue(&value); });
        // Equal counts mean that each open is matched by one query and one close, so the retries
        // leave no key handle open.
        size_t opens = 0, queries = 0, closes = 0;
        for (const auto &call : calls) {
            opens += call.op == "open";
            closes += call.op == "close";
            if (call.op == "query") {
                ++queries;
                EXPECT_EQ("4", call.cb);
            }
            // Reading must not create the key, not even while retrying.
            EXPECT_NE("create", call.op);
        }
        EXPECT_EQ(c.attempts, opens);
        EXPECT_EQ(c.attempts, queries);
        EXPECT_EQ(c.attempts, closes);
    }
}

TEST_F(PhoneStateTest, CsdWriteCreatesTheKey)
{
    // The image is fresh, so the key does not exist yet and the write itself has to make it.
    api_.SetCSDValue(0x11);
    EXPECT_EQ(0x11u, reg::Dword(reg::kHKCU, kCsdKey, u"CSDISDNEnable"));
    DWORD value = 0;
    api_.GetCSDValue(&value);
    EXPECT_EQ(0x11u, value);
    // Passes if it returns: a null pointer must not be written through.
    api_.GetCSDValue(nullptr);
}

}  // namespace
