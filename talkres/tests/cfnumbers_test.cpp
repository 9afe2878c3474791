// The forwarding number store: the four numbers under
// HKLM\Software\Velmor\VideoService, read with the string reading (at most
// 128 characters), written only for changed conditions, then flushed.

#include <windows.h>

#include <algorithm>

#include "forwarding_test.h"

namespace {

const std::u16string kServiceKey = u"Software\\Velmor\\VideoService";

// Each test seeds the registry through reg::, runs ReadCFNumbers or WriteCFNumbers on a record
// from Filled, and then checks the record, the stored bytes or the traced registry calls.
class CFNumbersTest : public ForwardingTest {
protected:
    // One number goes into all four fields, so a test can tell a field left alone (still "old")
    // from one that was emptied. The changed flags start at zero, so WriteCFNumbers stores nothing
    // until a test sets one. The delay of 4 is there to show that a read leaves it alone.
    VideoCFInfo Filled(const std::u16string &number)
    {
        VideoCFInfo info;
        memset(&info, 0, sizeof info);
        SetField(info.szAllCall, number);
        SetField(info.szNoAns, number);
        SetField(info.szUnavailable, number);
        SetField(info.szBusy, number);
        info.nNoAnsDelay = 4;
        return info;
    }
    // Gives the value exactly as stored, terminator included, so "0123" comes back as five
    // characters. A missing value gives "(none)", which keeps it apart from a stored empty string,
    // a single null character. A wrong type fails the test but the text is still returned.
    static std::u16string Stored(const std::u16string &name)
    {
        StoredValue v;
        if (!reg::Get(reg::kHKLM, kServiceKey, name, &v))
            return u"(none)";
        EXPECT_EQ((DWORD)REG_SZ, v.type);
        return std::u16string((const char16_t *)v.bytes.data(), v.bytes.size() / 2);
    }
};

TEST_F(CFNumbersTest, EachValueReadsIntoItsOwnField)
{
    reg::SetString(reg::kHKLM, kServiceKey, u"stAllCall", u"1111");
    reg::SetString(reg::kHKLM, kServiceKey, u"stNoAns", u"2222");
    reg::SetString(reg::kHKLM, kServiceKey, u"stUnavailiable", u"3333");
    reg::SetString(reg::kHKLM, kServiceKey, u"stbusy", u"4444");
    // Close spellings are other values.
    reg::SetString(reg::kHKLM, kServiceKey, u"stUnavailable", u"9999");
    VideoCFInfo info = Filled(u"old");
    info.bBusy = 5;
    ReadCFNumbers(&info);
    EXPECT_EQ(u"1111", std::u16string(info.szAllCall));
    EXPECT_EQ(u"2222", std::u16string(info.szNoAns));
    EXPECT_EQ(u"3333", std::u16string(info.szUnavailable));
    EXPECT_EQ(u"4444", std::u16string(info.szBusy));
    // Nothing but the numbers is touched.
    EXPECT_EQ(5u, info.bBusy);
    EXPECT_EQ(4, info.nNoAnsDelay);
}

// A missing value empties its field instead of leaving the old number. Reading also creates the
// keys, so they exist afterwards even though nothing was stored.
TEST_F(CFNumbersTest, EmptyStoreGivesEmptyNumbersAndLeavesTheKeys)
{
    VideoCFInfo info = Filled(u"old");
    ReadCFNumbers(&info);
    EXPECT_EQ(u"", std::u16string(info.szAllCall));
    EXPECT_EQ(u"", std::u16string(info.szNoAns));
    EXPECT_EQ(u"", std::u16string(info.szUnavailable));
    EXPECT_EQ(u"", std::u16string(info.szBusy));
    EXPECT_TRUE(reg::KeyExists(reg::kHKLM, kServiceKey));
}

TEST_F(CFNumbersTest, NumbersOfUpTo128CharactersAreRead)
{
    // The limit follows from the 259 bytes each query states: 128 characters and the terminator
    // take 258 bytes and fit, 129 take 260 and do not.
    struct Case {
        size_t length;
        bool read;
    } cases[] = {{0, true}, {1, true}, {128, true}, {129, false}, {255, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        std::u16string number(c.length, u'7');
        reg::SetString(reg::kHKLM, kServiceKey, u"stNoAns", number);
        reg::SetString(reg::kHKLM, kServiceKey, u"stbusy", u"0123");
        VideoCFInfo info = Filled(u"old");
        ReadCFNumbers(&info);
        // A number that is too long gives an empty field, neither its first 128 characters nor the
        // old number. The busy number beside it is unaffected.
        EXPECT_EQ(c.read ? number : u"", std::u16string(info.szNoAns));
        EXPECT_EQ(u"0123", std::u16string(info.szBusy));
    }
}

// A value stored without its terminator, read after a longer number, gives
// its own characters only: the read buffer is zeroed before every read.
TEST_F(CFNumbersTest, AnUnterminatedValueDoesNotPickUpTheNumberBeforeIt)
{
    reg::SetString(reg::kHKLM, kServiceKey, u"stbusy", u"0123456789");  // read first
    // Four bytes are the two digits without a terminator. Left over the previous number in a
    // buffer that was not zeroed, they would read as "9923456789".
    reg::Set(reg::kHKLM, kServiceKey, u"stAllCall", REG_SZ, u"99", 4);    // read next
    // Another type holding a string is still read as the number.
    reg::Set(reg::kHKLM, kServiceKey, u"stNoAns", REG_BINARY, u"55", 6);
    VideoCFInfo info = Filled(u"old");
    ReadCFNumbers(&info);
    EXPECT_EQ(u"99", std::u16string(info.szAllCall));
    EXPECT_EQ(u"55", std::u16string(info.szNoAns));
}

TEST_F(CFNumbersTest, OnlyChangedConditionsAreWritten)
{
    reg::SetString(reg::kHKLM, kServiceKey, u"stAllCall", u"kept");
    reg::SetString(reg::kHKLM, kServiceKey, u"stNoAns", u"replaced");
    VideoCFInfo info = Filled(u"");
    // This number differs from the stored one but its changed flag stays zero, so "kept" must
    // survive the write.
    SetField(info.szAllCall, u"not stored");
    SetField(info.szBusy, u"0123");
    SetField(info.szUnavailable, u"+49 30 5");
    info.bBusyChanged = 1;
    info.bUnavailableChanged = 1;
    info.bNoAnsChanged = 1;  // with an empty number
    WriteCFNumbers(&info);
    // The length is given explicitly because a string built from the pointer alone would stop at
    // the null and lose the terminator being compared.
    EXPECT_EQ(std::u16string(u"kept\0", 5), Stored(u"stAllCall"));
    // Clearing a number overwrites the value with an empty string; the value is not deleted.
    EXPECT_EQ(std::u16string(u"\0", 1), Stored(u"stNoAns"));  // "" is two bytes
    EXPECT_EQ(std::u16string(u"0123\0", 5), Stored(u"stbusy"));
    EXPECT_EQ(std::u16string(u"+49 30 5\0", 9), Stored(u"stUnavailiable"));

    // What was written reads back.
    VideoCFInfo back = Filled(u"old");
    ReadCFNumbers(&back);
    EXPECT_EQ(u"0123", std::u16string(back.szBusy));
    EXPECT_EQ(u"", std::u16string(back.szNoAns));
}

TEST_F(CFNumbersTest, NothingChangedStillReachesTheKeysAndFlushes)
{
    VideoCFInfo info = Filled(u"0123");
    auto calls = Describe(Trace([&] { WriteCFNumbers(&info); }));
    // The parent key is opened before its child and closed after it, and the flush comes last,
    // once both are closed. None of this depends on a changed flag.
    EXPECT_EQ((std::vector<std::string>{"create HKLM\\Software\\Velmor", "create HKLM\\Software\\Velmor\\VideoService",
                                        "close HKLM\\Software\\Velmor\\VideoService", "close HKLM\\Software\\Velmor",
                                        "flush HKLM"}),
              calls);
    EXPECT_TRUE(reg::KeyExists(reg::kHKLM, kServiceKey));
    EXPECT_TRUE(reg::ValueNames(reg::kHKLM, kServiceKey).empty());
}

// The store is read and written in fixed orders: busy first in both, then
// unconditional, no answer and not reachable when reading, and not
// reachable, unconditional and no answer when writing.
TEST_F(CFNumbersTest, ValuesAreReadAndWrittenInTheirOrder)
{
    const std::string maker = "HKLM\\Software\\Velmor";
    const std::string service = maker + "\\VideoService";
    VideoCFInfo info = Filled(u"0123");
    // With all four flags set every value is written, so the trace shows the complete order.
    info.bAllCallChanged = info.bNoAnsChanged = info.bUnavailableChanged = info.bBusyChanged = 1;
    EXPECT_EQ((std::vector<std::string>{"create " + maker, "create " + service, "set " + service + " stbusy",
                                        "set " + service + " stUnavailiable", "set " + service + " stAllCall",
                                        "set " + service + " stNoAns", "close " + service, "close " + maker,
                                        "flush HKLM"}),
              Describe(Trace([&] { WriteCFNumbers(&info); })));

    // Every read states 259 bytes.
    EXPECT_EQ((std::vector<std::string>{"create " + maker, "create " + service, "query " + service + " stbusy cb=259",
                                        "query " + service + " stAllCall cb=259",
                                        "query " + service + " stNoAns cb=259",
                                        "query " + service + " stUnavailiable cb=259", "close " + service,
                                        "close " + maker}),
              Describe(Trace([&] { ReadCFNumbers(&info); })));
    EXPECT_EQ(u"0123", std::u16string(info.szUnavailable));
}

TEST_F(CFNumbersTest, UnreachableKeysLeaveTheRecordAndTheStoreAlone)
{
    reg::SetString(reg::kHKLM, kServiceKey, u"stbusy", u"0123");
    // The failure is tried at each level, since either key can be the one that does not open.
    for (const char *key : {"HKLM\\Software\\Velmor", "HKLM\\Software\\Velmor\\VideoService"}) {
        SCOPED_TRACE(key);
        FailKey(key);
        VideoCFInfo info = Filled(u"old");
        ReadCFNumbers(&info);
        // Unlike a missing value, which empties its field, a key that cannot be opened leaves the
        // numbers already in the record.
        EXPECT_EQ(u"old", std::u16string(info.szBusy));
        EXPECT_EQ(u"old", std::u16string(info.szAllCall));

        info.bBusyChanged = info.bAllCallChanged = 1;
        auto calls = Trace([&] { WriteCFNumbers(&info); });
        // A set or a flush here would mean the write went on without its key.
        for (const RegCall &c : calls)
            EXPECT_TRUE(c.op == "create" || c.op == "close") << Describe(c);
        FailKey("");
        EXPECT_EQ(std::u16string(u"0123\0", 5), Stored(u"stbusy"));
        // This value was never seeded, so it would appear only if the failed write had stored
        // something.
        EXPECT_EQ(u"(none)", Stored(u"stAllCall"));
    }
}

}  // namespace
