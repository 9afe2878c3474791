// The video-call request notes: registering, the age test that consumes them,
// deleting, the two families and their shared CallNow.

#include "talkres_test.h"

namespace {

class RequestsTest : public TalkresTest {
protected:
    // Sets the device clock (UTC).
    static void SetClock(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms)
    {
        SYSTEMTIME st = {y, mo, 0, d, h, mi, s, ms};
        ASSERT_TRUE(SetSystemTime(&st));
    }
    // Stops the device clock at the given UTC time.
    void FreezeClock(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms)
    {
        SYSTEMTIME st = {y, mo, 0, d, h, mi, s, ms};
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
        ULONGLONG ticks = ((ULONGLONG)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
        ASSERT_TRUE(store()->SetSetting("clock.frozen", std::to_string(ticks)));
    }
    // Leaves a VT request stamped at the given UTC time, as the launcher does.
    static void StampVT(WORD y, WORD mo, WORD d, WORD h, WORD mi, WORD s, WORD ms, DWORD call_now)
    {
        SYSTEMTIME st = {y, mo, 0, d, h, mi, s, ms};
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
        reg::SetDword(reg::kHKLM, kPhoneKey, u"VTTimeStampH", ft.dwHighDateTime);
        reg::SetDword(reg::kHKLM, kPhoneKey, u"VTTimeStampL", ft.dwLowDateTime);
        reg::SetDword(reg::kHKLM, kPhoneKey, u"CallNow", call_now);
    }
    static DWORD Word(const char16_t *name) { return reg::Dword(reg::kHKLM, kPhoneKey, name); }
};

TEST_F(RequestsTest, RegisteredRequestCountsOnceWithItsCallNow)
{
    api_.VTRegister(7);
    EXPECT_EQ(7u, Word(u"CallNow"));
    EXPECT_NE(0u, Word(u"VTTimeStampH"));

    DWORD call_now = 0xEE;
    EXPECT_EQ(1, api_.IsVTRegistered(5000, &call_now));
    EXPECT_EQ(7u, call_now);
    // Consumed: the three values are written as 0.
    EXPECT_EQ(0u, Word(u"VTTimeStampH"));
    EXPECT_EQ(0u, Word(u"VTTimeStampL"));
    EXPECT_EQ(0u, Word(u"CallNow"));

    call_now = 0xEE;
    EXPECT_EQ(0, api_.IsVTRegistered(5000, &call_now));
    EXPECT_EQ(0u, call_now);
}

TEST_F(RequestsTest, ExtendedTestKeepsTheStampAndClearsOnlyCallNow)
{
    api_.VTRegister(7);
    DWORD high = Word(u"VTTimeStampH"), low = Word(u"VTTimeStampL");
    DWORD call_now = 0xEE;
    EXPECT_EQ(1, api_.IsVTRegisteredEx(5000, &call_now));
    EXPECT_EQ(7u, call_now);
    EXPECT_EQ(high, Word(u"VTTimeStampH"));
    EXPECT_EQ(low, Word(u"VTTimeStampL"));
    EXPECT_EQ(0u, Word(u"CallNow"));

    call_now = 0xEE;
    EXPECT_EQ(1, api_.IsVTRegisteredEx(5000, &call_now));
    EXPECT_EQ(0u, call_now);
    EXPECT_EQ(high, Word(u"VTTimeStampH"));
}

TEST_F(RequestsTest, NullOutPointerChangesOnlyTheStoreThroughIt)
{
    api_.VTRegister(7);
    EXPECT_EQ(1, api_.IsVTRegisteredEx(5000, nullptr));
    EXPECT_EQ(0u, Word(u"CallNow"));
    EXPECT_NE(0u, Word(u"VTTimeStampH"));
    EXPECT_EQ(1, api_.IsVTRegistered(5000, nullptr));
    EXPECT_EQ(0u, Word(u"VTTimeStampH"));
    EXPECT_EQ(0, api_.IsVTRegistered(5000, nullptr));
    api_.ZentIntRegister(3);
    EXPECT_EQ(1, api_.IsZentIntRegistered(5000, nullptr));
    EXPECT_EQ(0u, Word(u"ZentIntTimeStampH"));
}

TEST_F(RequestsTest, TestOnAnEmptyStoreFailsAndLeavesClearedValues)
{
    DWORD call_now = 0xEE;
    EXPECT_EQ(0, api_.IsVTRegistered(0xFFFFFFFF, &call_now));
    EXPECT_EQ(0u, call_now);
    EXPECT_EQ(0u, Word(u"VTTimeStampH"));
    EXPECT_EQ(0u, Word(u"VTTimeStampL"));
    EXPECT_EQ(0u, Word(u"CallNow"));

    // A cleared stamp is 1 January 1601 and never passes.
    EXPECT_EQ(0, api_.IsVTRegisteredEx(0xFFFFFFFF, &call_now));
    EXPECT_EQ(0u, Word(u"VTTimeStampH"));
}

TEST_F(RequestsTest, AgeIsMeasuredWithinTheMonthInUnsignedMilliseconds)
{
    // The clock runs on after it is set, so a limit has to allow for the
    // moment between setting it and the test (well under 800 ms).
    struct Case {
        const char *name;
        WORD stamp[7];  // year, month, day, hour, minute, second, ms
        WORD now[7];
        DWORD limit;
        BOOL passes;
    } cases[] = {
        {"200 ms over midnight", {2026, 3, 10, 23, 59, 59, 900}, {2026, 3, 11, 0, 0, 0, 100}, 5000, 1},
        {"200 ms over midnight, limit 199", {2026, 3, 10, 23, 59, 59, 900}, {2026, 3, 11, 0, 0, 0, 100}, 199, 0},
        {"27 days, limit just over", {2026, 3, 1, 0, 0, 0, 0}, {2026, 3, 28, 0, 0, 0, 0}, 2332800000u + 5000, 1},
        {"27 days, limit just under", {2026, 3, 1, 0, 0, 0, 0}, {2026, 3, 28, 0, 0, 0, 0}, 2332799999u, 0},
        {"a second old, limit 0", {2026, 3, 10, 12, 0, 0, 0}, {2026, 3, 10, 12, 0, 1, 0}, 0, 0},
        {"end of month into next", {2026, 1, 31, 23, 59, 59, 900}, {2026, 2, 1, 0, 0, 0, 100}, 0xFFFFFFFF, 0},
        {"end of year into next", {2026, 12, 31, 23, 59, 59, 900}, {2027, 1, 1, 0, 0, 0, 100}, 0xFFFFFFFF, 0},
        {"same month a year before", {2025, 3, 10, 12, 0, 0, 0}, {2026, 3, 10, 12, 0, 0, 0}, 0xFFFFFFFF, 0},
        {"an hour in the future", {2026, 3, 10, 13, 0, 0, 0}, {2026, 3, 10, 12, 0, 0, 0}, 0x7FFFFFFF, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const WORD *s = c.stamp, *n = c.now;
        StampVT(s[0], s[1], s[2], s[3], s[4], s[5], s[6], 42);
        SetClock(n[0], n[1], n[2], n[3], n[4], n[5], n[6]);
        DWORD call_now = 0xEE;
        EXPECT_EQ(c.passes, api_.IsVTRegistered(c.limit, &call_now));
        EXPECT_EQ(c.passes ? 42u : 0u, call_now);
    }
}

// With the clock frozen the age is exact: a request exactly at the limit
// passes and one a millisecond older fails. The age is taken from the
// device's UTC time whatever the time zone: with the local time in its place
// a zone east of UTC would age the request by its bias and one west of it
// would put it in the future, and a request made just before midnight UTC
// would fall into another local month.
TEST_F(RequestsTest, AgeComesFromTheUtcClockInEveryTimeZone)
{
    struct Case {
        const char *bias;
        WORD stamp[7];  // year, month, day, hour, minute, second, ms (UTC)
        WORD now[7];
        DWORD limit;
        BOOL passes;
    } cases[] = {
        {"-60", {2026, 3, 10, 12, 0, 0, 0}, {2026, 3, 10, 12, 0, 5, 0}, 5000, 1},
        {"-60", {2026, 3, 10, 12, 0, 0, 0}, {2026, 3, 10, 12, 0, 5, 0}, 4999, 0},
        {"-60", {2026, 3, 31, 22, 59, 59, 0}, {2026, 3, 31, 23, 0, 1, 0}, 2000, 1},  // local: into April
        {"300", {2026, 3, 10, 12, 0, 0, 0}, {2026, 3, 10, 12, 0, 5, 0}, 5000, 1},
        {"300", {2026, 3, 10, 12, 0, 0, 0}, {2026, 3, 10, 12, 0, 5, 1}, 5000, 0},
        {"300", {2026, 4, 1, 4, 59, 59, 0}, {2026, 4, 1, 5, 0, 1, 0}, 2000, 1},  // local: from March
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.bias) + " limit " + std::to_string(c.limit));
        ASSERT_TRUE(store()->SetSetting("timezone.bias", c.bias));
        const WORD *s = c.stamp, *n = c.now;
        StampVT(s[0], s[1], s[2], s[3], s[4], s[5], s[6], 42);
        FreezeClock(n[0], n[1], n[2], n[3], n[4], n[5], n[6]);
        DWORD call_now = 0xEE;
        EXPECT_EQ(c.passes, api_.IsVTRegistered(c.limit, &call_now));
        EXPECT_EQ(c.passes ? 42u : 0u, call_now);
    }
}

TEST_F(RequestsTest, ClockSetBackAfterRegisteringPutsTheStampInTheFuture)
{
    SetClock(2026, 3, 10, 12, 0, 0, 0);
    api_.VTRegister(4);
    SetClock(2026, 3, 10, 11, 59, 0, 0);
    DWORD call_now = 0xEE;
    EXPECT_EQ(0, api_.IsVTRegisteredEx(3600 * 1000, &call_now));
    EXPECT_EQ(0u, call_now);
    // The stamp stays, so the request passes again once the clock has caught up.
    SetClock(2026, 3, 10, 12, 0, 1, 0);
    EXPECT_EQ(1, api_.IsVTRegisteredEx(5000, &call_now));
    EXPECT_EQ(0u, call_now) << "the first test consumed CallNow";
}

TEST_F(RequestsTest, StampThatIsNoTimeFailsTheTest)
{
    reg::SetDword(reg::kHKLM, kPhoneKey, u"VTTimeStampH", 0x80000000u);
    reg::SetDword(reg::kHKLM, kPhoneKey, u"VTTimeStampL", 0);
    reg::SetDword(reg::kHKLM, kPhoneKey, u"CallNow", 9);
    DWORD call_now = 0xEE;
    EXPECT_EQ(0, api_.IsVTRegistered(0xFFFFFFFF, &call_now));
    EXPECT_EQ(0u, call_now);
}

TEST_F(RequestsTest, ValuesOfAnotherTypeOrSizeReadAsZero)
{
    struct Case {
        const char *name;
        const char16_t *value;
        DWORD type;
        DWORD size;
        BOOL passes;
        DWORD call_now;
    } cases[] = {
        {"stamp high as binary", u"VTTimeStampH", REG_BINARY, 4, 0, 0},
        {"stamp low as 8 bytes", u"VTTimeStampL", REG_DWORD, 8, 0, 0},
        {"CallNow as binary", u"CallNow", REG_BINARY, 4, 1, 0},
        {"CallNow as 2 bytes", u"CallNow", REG_DWORD, 2, 1, 0},
    };
    // A stamp low half read as 0 makes the request older by that half. With
    // the running clock the half can be just past 0, and the request would
    // still be young enough to pass; at this frozen time it is 180 s.
    FreezeClock(2026, 3, 10, 12, 0, 0, 0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        api_.VTRegister(7);
        DWORD high = Word(u"VTTimeStampH");
        StoredValue v;
        ASSERT_TRUE(reg::Get(reg::kHKLM, kPhoneKey, c.value, &v));
        v.bytes.resize(8, '\0');
        reg::Set(reg::kHKLM, kPhoneKey, c.value, c.type, v.bytes.data(), c.size);
        DWORD call_now = 0xEE;
        EXPECT_EQ(c.passes, api_.IsVTRegisteredEx(5000, &call_now));
        EXPECT_EQ(c.call_now, call_now);
        // Written back as REG_DWORD values (a stamp it could not read as 0).
        EXPECT_EQ(0u, Word(u"CallNow"));
        if (std::u16string(c.value) == u"VTTimeStampH")
            EXPECT_EQ(0u, Word(u"VTTimeStampH"));
        else if (std::u16string(c.value) == u"VTTimeStampL")
            EXPECT_EQ(0u, Word(u"VTTimeStampL"));
        else
            EXPECT_EQ(high, Word(u"VTTimeStampH"));
    }
}

TEST_F(RequestsTest, FamiliesKeepTheirStampsAndShareCallNow)
{
    api_.VTRegister(9);
    DWORD vt_high = Word(u"VTTimeStampH"), vt_low = Word(u"VTTimeStampL");
    api_.ZentIntRegister(3);
    EXPECT_EQ(3u, Word(u"CallNow")) << "one CallNow for both families";

    DWORD call_now = 0xEE;
    EXPECT_EQ(1, api_.IsZentIntRegistered(5000, &call_now));
    EXPECT_EQ(3u, call_now);
    EXPECT_EQ(vt_high, Word(u"VTTimeStampH"));
    EXPECT_EQ(vt_low, Word(u"VTTimeStampL"));
    EXPECT_EQ(0u, Word(u"ZentIntTimeStampH"));
    EXPECT_EQ(0u, Word(u"CallNow"));

    // The VT request is still recent, but its CallNow went with the ZentInt test.
    EXPECT_EQ(1, api_.IsVTRegistered(5000, &call_now));
    EXPECT_EQ(0u, call_now);
}

TEST_F(RequestsTest, RegisteringOneFamilySetsTheCallNowTheOtherHandsBack)
{
    api_.ZentIntRegister(3);
    api_.VTRegister(5);
    DWORD call_now = 0;
    EXPECT_EQ(1, api_.IsZentIntRegistered(5000, &call_now));
    EXPECT_EQ(5u, call_now);
}

TEST_F(RequestsTest, DeletingOneFamilyRemovesItsStampAndTheSharedCallNow)
{
    api_.VTRegister(9);
    api_.ZentIntRegister(3);
    api_.DeleteVTKeyValue();
    EXPECT_FALSE(reg::HasValue(reg::kHKLM, kPhoneKey, u"VTTimeStampH"));
    EXPECT_FALSE(reg::HasValue(reg::kHKLM, kPhoneKey, u"VTTimeStampL"));
    EXPECT_FALSE(reg::HasValue(reg::kHKLM, kPhoneKey, u"CallNow"));
    EXPECT_TRUE(reg::HasValue(reg::kHKLM, kPhoneKey, u"ZentIntTimeStampH"));

    DWORD call_now = 0xEE;
    EXPECT_EQ(1, api_.IsZentIntRegistered(5000, &call_now));
    EXPECT_EQ(0u, call_now);

    api_.ZentIntRegister(3);
    api_.DeleteZentIntKeyValue();
    EXPECT_EQ((std::vector<std::u16string>{}), reg::ValueNames(reg::kHKLM, kPhoneKey));
    // Deleting what is absent is harmless.
    api_.DeleteZentIntKeyValue();
    api_.DeleteVTKeyValue();
}

TEST_F(RequestsTest, ReaderTriesFiveTimesUntilAllThreeValuesAreRead)
{
    struct Case {
        const char *name;
        std::function<void()> arrange;
        size_t attempts;
    } cases[] = {
        {"empty store", [] {}, 5},
        {"phone key without values", [] { reg::CreateKey(reg::kHKLM, kPhoneKey); }, 5},
        {"CallNow missing",
         [this] {
             api_.VTRegister(1);
             api_.DeleteZentIntKeyValue();
         },
         5},
        {"all three present", [this] { api_.VTRegister(1); }, 1},
        {"a stamp of the wrong type",
         [this] {
             api_.VTRegister(1);
             reg::Set(reg::kHKLM, kPhoneKey, u"VTTimeStampL", REG_BINARY, "\0\0\0\0", 4);
         },
         1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software");
        c.arrange();
        std::vector<RegCall> calls = Trace([&] { api_.IsVTRegisteredEx(5000, nullptr); });
        size_t maker_opens = 0, creates = 0;
        for (const auto &call : calls) {
            if (call.op == "open" && call.key == "HKLM\\Software\\Velmor")
                ++maker_opens;
            if (call.op == "create")
                ++creates;
            if (call.op == "query") {
                EXPECT_EQ("4", call.cb) << call.value;
            }
        }
        EXPECT_EQ(c.attempts, maker_opens);
        EXPECT_EQ(2u, creates) << "only the consuming write creates";
    }
}

TEST_F(RequestsTest, NothingHappensWhenTheMakerKeyCannotBeReached)
{
    api_.VTRegister(7);
    DWORD high = Word(u"VTTimeStampH");
    FailKey("HKLM\\Software\\Velmor");
    api_.ZentIntRegister(3);
    api_.DeleteVTKeyValue();
    DWORD call_now = 0xEE;
    EXPECT_EQ(0, api_.IsVTRegistered(5000, &call_now));
    EXPECT_EQ(0u, call_now) << "the out-pointer is cleared before the store is read";
    FailKey("");
    EXPECT_EQ(high, Word(u"VTTimeStampH"));
    EXPECT_EQ(7u, Word(u"CallNow"));
    EXPECT_FALSE(reg::HasValue(reg::kHKLM, kPhoneKey, u"ZentIntTimeStampH"));
}

}  // namespace
