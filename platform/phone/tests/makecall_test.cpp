// PhoneMakeCall as its callers call it: each field of the call record lands
// in the calls table and in the call.submitted event under one name, null
// pointers stay null, and a store that is not there or cannot be written
// gets the documented error with nothing recorded.

#include <phone.h>

#include <fstream>
#include <map>

#include "device/calls.h"
#include "device/text.h"
#include "testing/testsupport.h"

namespace {

class MakeCallTest : public testing_support::FreshImageTest {
protected:
    std::vector<device::CallRow> Calls()
    {
        std::vector<device::CallRow> out;
        EXPECT_EQ(device::Status::Ok, device::ListCalls(store(), &out));
        return out;
    }
    std::vector<std::map<std::string, std::string>> Submitted()
    {
        std::vector<std::map<std::string, std::string>> out;
        for (const auto &e : testing_support::Events("call.submitted")) {
            std::map<std::string, std::string> d;
            for (auto &kv : device::ParseDetails(e.details))
                d[kv.first] = kv.second;
            out.push_back(d);
        }
        return out;
    }
};

struct RecordCase {
    const char *name;
    const char16_t *dest;    // nullptr: a null pointer in the record
    const char16_t *prefix;  // nullptr: a null pointer in the record
    DWORD flags, platform1, platform2, platform3;
};

const RecordCase kRecords[] = {
    {"EveryField", u"+49 30 1234567", u"*31#", 0x5, 0x12345678, 0x9ABCDEF0, 0xFFFFFFFF},
    {"NullDestination", nullptr, u"#31#", PMCF_DEFAULT, 1, 2, 3},
    {"NullPrefix", u"112", nullptr, 0, 0, 0, 0},
    {"BothNull", nullptr, nullptr, 0x80000000, 0x80000000, 0x7FFFFFFF, 0x10},
    {"EmptyStrings", u"", u"", 0, 0, 0, 0},
};

class RecordTest : public MakeCallTest, public ::testing::WithParamInterface<RecordCase> {};

}  // namespace

TEST_P(RecordTest, EveryFieldLandsInTheTableAndTheEvent)
{
    const RecordCase &c = GetParam();
    PHONEMAKECALLINFO rec;
    memset(&rec, 0, sizeof rec);
    rec.cbSize = 28;
    rec.dwFlags = c.flags;
    rec.pszDestAddress = c.dest;
    rec.dwPlatform1 = c.platform1;
    rec.dwPlatform2 = c.platform2;
    rec.pszPrefixCode = c.prefix;
    rec.dwPlatform3 = c.platform3;
    ASSERT_EQ(ERROR_SUCCESS, PhoneMakeCall(&rec));

    std::vector<device::CallRow> calls = Calls();
    ASSERT_EQ(1u, calls.size());
    const device::CallRow &row = calls[0];
    EXPECT_EQ(28u, row.size);
    EXPECT_EQ(c.flags, row.flags);
    EXPECT_EQ(c.dest != nullptr, row.has_dest);
    EXPECT_EQ(c.dest ? std::u16string(c.dest) : std::u16string(), row.dest);
    EXPECT_EQ(c.prefix != nullptr, row.has_prefix);
    EXPECT_EQ(c.prefix ? std::u16string(c.prefix) : std::u16string(), row.prefix);
    EXPECT_EQ(c.platform1, row.platform1);
    EXPECT_EQ(c.platform2, row.platform2);
    EXPECT_EQ(c.platform3, row.platform3);
    EXPECT_EQ(device::CallState::Submitted, row.state);
    EXPECT_EQ(device::ProcessName(), row.process);

    auto events = Submitted();
    ASSERT_EQ(1u, events.size());
    std::map<std::string, std::string> &e = events[0];
    EXPECT_EQ(std::to_string(row.id), e["id"]);
    EXPECT_EQ(c.dest ? device::ToUtf8(c.dest) : "null", e["dest"]);
    EXPECT_EQ(c.prefix ? device::ToUtf8(c.prefix) : "none", e["prefix"]);
    EXPECT_EQ(std::to_string(c.flags), e["flags"]);
    EXPECT_EQ("28", e["size"]);
    EXPECT_EQ(std::to_string(c.platform1), e["platform1"]);
    EXPECT_EQ(std::to_string(c.platform2), e["platform2"]);
    EXPECT_EQ(std::to_string(c.platform3), e["platform3"]);
}

INSTANTIATE_TEST_SUITE_P(Records, RecordTest, ::testing::ValuesIn(kRecords),
                         [](const ::testing::TestParamInfo<RecordCase> &i) { return std::string(i.param.name); });

TEST_F(MakeCallTest, ANullRecordIsAnInvalidParameter)
{
    EXPECT_EQ(ERROR_INVALID_PARAMETER, PhoneMakeCall(nullptr));
    EXPECT_TRUE(Calls().empty());
}

// An image whose store cannot be opened (its folder would lie below a
// regular file): the call is refused as not ready.
TEST_F(MakeCallTest, NoStoreIsNotReady)
{
    std::string blocker = image_dir() + "/not-a-folder";
    std::ofstream(blocker) << "x";
    std::string own = image_dir();
    device::SwitchImage(blocker + "/image");
    PHONEMAKECALLINFO rec;
    memset(&rec, 0, sizeof rec);
    rec.cbSize = 28;
    rec.pszDestAddress = u"112";
    LONG rc = PhoneMakeCall(&rec);
    device::SwitchImage(own);
    EXPECT_EQ(ERROR_NOT_READY, rc);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Submitted().empty());
}

// A store that cannot be written: the call is refused, and nothing claims it
// was submitted.
TEST_F(MakeCallTest, AStoreWriteFailureCannotWrite)
{
    ASSERT_TRUE(store()->SetSetting("fault.calls", "submit"));
    PHONEMAKECALLINFO rec;
    memset(&rec, 0, sizeof rec);
    rec.cbSize = 28;
    rec.pszDestAddress = u"112";
    EXPECT_EQ(ERROR_CANTWRITE, PhoneMakeCall(&rec));
    ASSERT_TRUE(store()->SetSetting("fault.calls", ""));
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(Submitted().empty());
    EXPECT_EQ(ERROR_SUCCESS, PhoneMakeCall(&rec));
    EXPECT_EQ(1u, Calls().size());
}
