// The video-call options record, the forwarding switches and the bDBMUI flag.

#include "talkres_test.h"

namespace {

class VTOptionsTest : public TalkresTest {};

// A record filled with a pattern, so untouched fields show.
VTOptSetting Patterned()
{
    VTOptSetting s;
    // Each untouched 32-bit field reads 0xABABABAB, which is neither 0 nor 1, so a default the
    // getter wrote cannot be mistaken for a field it skipped.
    memset(&s, 0xAB, sizeof s);
    // The pattern holds no zero character, so this terminator keeps a string built from
    // PicFileName inside the array even when the getter leaves the field alone.
    s.PicFileName[MAX_PATH - 1] = 0;
    return s;
}

std::u16string Repeat(char16_t c, size_t n) { return std::u16string(n, c); }

TEST_F(VTOptionsTest, EmptyStoreYieldsTheDefaultsAndLeavesTheKeysBehind)
{
    VTOptSetting s = Patterned();
    api_.GetVTOptSetting(&s);
    EXPECT_EQ(0, s.bShowCallTime);
    EXPECT_EQ(0, s.bShowPhoneNum_Name);
    EXPECT_EQ(1, s.bMirrorCamera);
    EXPECT_EQ(1, s.bAcceptVideoCallMuteVideo);
    EXPECT_EQ(1, s.bMakeVideoCallMuteVideo);
    EXPECT_EQ(0u, s.MuteVideo);
    EXPECT_EQ(0u, s.ViewMode);
    EXPECT_EQ(u"", std::u16string(s.PicFileName));
    // No rotation key: the caller's Angle stays, and the key is not created.
    EXPECT_EQ(0xABABABABu, s.Angle);
    EXPECT_FALSE(reg::KeyExists(reg::kHKLM, u"System\\GDI\\Rotation"));

    EXPECT_TRUE(reg::KeyExists(reg::kHKLM, kPhoneKey));
    // Reading creates the key path but writes no defaults back: neither key gains a value, and
    // Phone is the maker key's one subkey.
    EXPECT_TRUE(reg::ValueNames(reg::kHKLM, kMakerKey).empty());
    EXPECT_TRUE(reg::ValueNames(reg::kHKLM, kPhoneKey).empty());
    EXPECT_EQ(std::vector<std::u16string>{u"Phone"}, reg::SubkeyNames(reg::kHKLM, kMakerKey));
}

// One row of the reading table. The field is found by its byte offset, so one test body can check
// the flags and the raw numbers alike, all compared as DWORDs.
struct StoredReading {
    const char *name;
    const char16_t *value;
    DWORD type;
    // The stored length comes from this string's size, independently of the type, so a row can
    // pair a type with a length unusual for it.
    std::string bytes;
    // The offset of the 32-bit field the reading lands in, and what it should hold.
    size_t field;
    DWORD expected;
};

// The explicit length of 4 keeps zero bytes: Bytes(0) is four NULs, where a plain C string
// conversion would give an empty string.
std::string Bytes(DWORD v) { return std::string((const char *)&v, 4); }

class VTOptionsReadingTest : public TalkresTest, public ::testing::WithParamInterface<StoredReading> {};

TEST_P(VTOptionsReadingTest, StoredValueReadsAsTheReadingSays)
{
    const StoredReading &c = GetParam();
    reg::Set(reg::kHKLM, kPhoneKey, c.value, c.type, c.bytes.data(), (DWORD)c.bytes.size());
    VTOptSetting s = Patterned();
    api_.GetVTOptSetting(&s);
    DWORD field;
    memcpy(&field, (const char *)&s + c.field, 4);
    EXPECT_EQ(c.expected, field);
}

#define FIELD(f) offsetof(VTOptSetting, f)

// The lambda makes each row's name part of the test name, so names must be unique and hold only
// letters, digits and underscores. The bytes are little-endian: 61 00 00 00 stored as a string
// reads as 0x61, while the six-byte string gives the default 0.
INSTANTIATE_TEST_SUITE_P(
    Readings, VTOptionsReadingTest,
    ::testing::Values(
        // Flag readings: non-zero is 1; the default applies only when unreadable.
        StoredReading{"MirrorSevenIsOne", u"bMirrorCamera", REG_DWORD, Bytes(7), FIELD(bMirrorCamera), 1},
        StoredReading{"MirrorZeroIsZero", u"bMirrorCamera", REG_DWORD, Bytes(0), FIELD(bMirrorCamera), 0},
        StoredReading{"HighBitIsOne", u"bShowCallTime", REG_DWORD, Bytes(0x80000000u), FIELD(bShowCallTime), 1},
        StoredReading{"OneIsOne", u"bShowPhoneNum_Name", REG_DWORD, Bytes(1), FIELD(bShowPhoneNum_Name), 1},
        StoredReading{"AcceptZeroIsZero", u"bAcceptVideoCallMuteVideo", REG_DWORD, Bytes(0), FIELD(bAcceptVideoCallMuteVideo), 0},
        StoredReading{"MakeZeroIsZero", u"bMakeVideoCallMuteVideo", REG_DWORD, Bytes(0), FIELD(bMakeVideoCallMuteVideo), 0},
        // Any value of exactly 4 bytes is a number, whatever its type.
        StoredReading{"BinaryOfFourBytesIsANumber", u"bMirrorCamera", REG_BINARY, Bytes(0), FIELD(bMirrorCamera), 0},
        StoredReading{"StringOfFourBytesIsANumber", u"MuteVideo", REG_SZ, std::string("a\0\0\0", 4), FIELD(MuteVideo), 0x61},
        // A longer value does not fit the 4-byte query: unreadable, the default.
        StoredReading{"EightBytesAreUnreadable", u"bMirrorCamera", REG_QWORD, std::string(8, '\0'), FIELD(bMirrorCamera), 1},
        StoredReading{"StringOfSixBytesIsUnreadable", u"MuteVideo", REG_SZ, std::string("a\0b\0\0\0", 6), FIELD(MuteVideo), 0},
        // Raw readings keep the stored number.
        StoredReading{"MuteVideoRaw", u"MuteVideo", REG_DWORD, Bytes(7), FIELD(MuteVideo), 7},
        StoredReading{"ViewModeRaw", u"ViewMode", REG_DWORD, Bytes(0xFFFFFFFFu), FIELD(ViewMode), 0xFFFFFFFFu}),
    [](const ::testing::TestParamInfo<StoredReading> &info) { return std::string(info.param.name); });

#undef FIELD

TEST_F(VTOptionsTest, PictureNameOfUpTo128CharactersReadsBackWhole)
{
    // With its terminator a name of 128 characters takes 258 bytes and fits the 259-byte query;
    // 129 characters take 260 and do not. The last row, 259 characters, is the longest name a
    // terminated MAX_PATH field could hold.
    struct Case {
        std::u16string stored;
        std::u16string expected;
    } cases[] = {
        {u"\\My Documents\\mute.jpg", u"\\My Documents\\mute.jpg"},
        {Repeat(u'p', 128), Repeat(u'p', 128)},
        {Repeat(u'p', 129), u""},
        {Repeat(u'p', 259), u""},
    };
    for (const auto &c : cases) {
        reg::SetString(reg::kHKLM, kPhoneKey, u"PicFileName", c.stored);
        // The record is refilled for each case, so an expected empty name has to be written by the
        // getter and cannot be left over from the case before.
        VTOptSetting s = Patterned();
        api_.GetVTOptSetting(&s);
        EXPECT_EQ(c.expected, std::u16string(s.PicFileName)) << c.stored.size() << " characters";
    }
}

TEST_F(VTOptionsTest, UnterminatedPictureNameLongerThan128CharactersReadsAsEmpty)
{
    // 129 characters without a terminator fit the 259-byte query.
    std::u16string name = Repeat(u'q', 129);
    // The raw bytes are stored here to leave the terminator out: 129 characters of 2 bytes are
    // 258, so the size limit alone does not reject this name.
    reg::Set(reg::kHKLM, kPhoneKey, u"PicFileName", REG_SZ, name.data(), 258);
    VTOptSetting s = Patterned();
    api_.GetVTOptSetting(&s);
    EXPECT_EQ(u"", std::u16string(s.PicFileName));

    // 128 without a terminator are still a whole name.
    reg::Set(reg::kHKLM, kPhoneKey, u"PicFileName", REG_SZ, name.data(), 256);
    // The record is not refilled: its name was empty at the last check, so the 128 characters can
    // only come from this read.
    api_.GetVTOptSetting(&s);
    EXPECT_EQ(Repeat(u'q', 128), std::u16string(s.PicFileName));
}

TEST_F(VTOptionsTest, AngleComesFromTheRotationKeyWhenItIsThere)
{
    VTOptSetting s = Patterned();
    // An existing key without the value gives 0, unlike a missing key, which leaves the caller's
    // Angle as it was.
    reg::CreateKey(reg::kHKLM, u"System\\GDI\\Rotation");
    api_.GetVTOptSetting(&s);
    EXPECT_EQ(0u, s.Angle) << "key present, Angle missing";

    // The different capitals are deliberate: key names match without regard to case, so this sets
    // the value under the key created above.
    reg::SetDword(reg::kHKLM, u"system\\gdi\\ROTATION", u"Angle", 90);
    s = Patterned();
    api_.GetVTOptSetting(&s);
    EXPECT_EQ(90u, s.Angle);

    // The first four bytes hold 0x5A, which is 90. A read that merely cut the value short would
    // return 90, so the expected 0 shows that the whole value is refused.
    reg::Set(reg::kHKLM, u"System\\GDI\\Rotation", u"Angle", REG_QWORD, "\x5a\0\0\0\0\0\0\0", 8);
    s = Patterned();
    api_.GetVTOptSetting(&s);
    EXPECT_EQ(0u, s.Angle) << "an 8-byte Angle is unreadable";
}

TEST_F(VTOptionsTest, AngleIsReadEvenWhenThePhoneKeyCannotBeReached)
{
    reg::SetDword(reg::kHKLM, u"System\\GDI\\Rotation", u"Angle", 270);
    FailKey("HKLM\\Software\\Velmor\\Phone");
    VTOptSetting s = Patterned();
    // This copy is taken before the call and serves as the reference for the byte comparison
    // below.
    VTOptSetting before = s;
    api_.GetVTOptSetting(&s);
    EXPECT_EQ(270u, s.Angle);
    // The comparison stops at the offset of Angle, the field that does change, so it covers just
    // the members declared ahead of it.
    EXPECT_EQ(0, memcmp(&before, &s, offsetof(VTOptSetting, Angle))) << "the stored fields keep the caller's contents";
}

TEST_F(VTOptionsTest, SetStoresTheFieldsUnchangedAndNeverTheAngle)
{
    VTOptSetting s = Patterned();
    // Flags of 5 and 2 tell a raw store from one that reduces them to 1 before writing.
    s.bShowCallTime = 5;
    s.bShowPhoneNum_Name = 0;
    s.bMirrorCamera = 1;
    s.bAcceptVideoCallMuteVideo = 0;
    s.bMakeVideoCallMuteVideo = 2;
    s.MuteVideo = 2;
    s.ViewMode = 3;
    // The size includes the terminator, so 9 characters (18 bytes) are copied and the rest of the
    // field keeps its non-zero pattern.
    memcpy(s.PicFileName, u"\\pic.bmp", sizeof(u"\\pic.bmp"));
    s.Angle = 90;
    api_.SetVTOptSetting(&s);

    EXPECT_EQ(5u, reg::Dword(reg::kHKLM, kPhoneKey, u"bShowCallTime"));
    EXPECT_EQ(0u, reg::Dword(reg::kHKLM, kPhoneKey, u"bShowPhoneNum_Name"));
    EXPECT_EQ(1u, reg::Dword(reg::kHKLM, kPhoneKey, u"bMirrorCamera"));
    EXPECT_EQ(0u, reg::Dword(reg::kHKLM, kPhoneKey, u"bAcceptVideoCallMuteVideo"));
    EXPECT_EQ(2u, reg::Dword(reg::kHKLM, kPhoneKey, u"bMakeVideoCallMuteVideo"));
    EXPECT_EQ(2u, reg::Dword(reg::kHKLM, kPhoneKey, u"MuteVideo"));
    EXPECT_EQ(3u, reg::Dword(reg::kHKLM, kPhoneKey, u"ViewMode"));
    StoredValue pic;
    ASSERT_TRUE(reg::Get(reg::kHKLM, kPhoneKey, u"PicFileName", &pic));
    EXPECT_EQ((DWORD)REG_SZ, pic.type);
    // Exactly 18 bytes are expected: the stored value ends with the terminator, and the pattern
    // behind it in the field is not written.
    EXPECT_EQ(std::string((const char *)u"\\pic.bmp", sizeof(u"\\pic.bmp")), pic.bytes);
    // The eight values are the five flags, MuteVideo, ViewMode and PicFileName.
    EXPECT_EQ(8u, reg::ValueNames(reg::kHKLM, kPhoneKey).size()) << "Angle is not stored";

    // A round trip is not exact for flags: the stored 5 and 2 come back as 1, because the
    // reduction happens on reading. MuteVideo keeps its 2, being a raw number.
    VTOptSetting back = Patterned();
    api_.GetVTOptSetting(&back);
    EXPECT_EQ(1, back.bShowCallTime);
    EXPECT_EQ(1, back.bMakeVideoCallMuteVideo);
    EXPECT_EQ(2u, back.MuteVideo);
    EXPECT_EQ(3u, back.ViewMode);
    EXPECT_EQ(u"\\pic.bmp", std::u16string(back.PicFileName));
}

TEST_F(VTOptionsTest, SetWritesAnUnterminatedPictureFieldWithinTheRecord)
{
    VTOptSetting s = Patterned();
    // The loop fills all 260 elements, overwriting the terminator that Patterned put in the last
    // one.
    for (WCHAR &c : s.PicFileName)
        c = u'x';
    api_.SetVTOptSetting(&s);
    StoredValue pic;
    ASSERT_TRUE(reg::Get(reg::kHKLM, kPhoneKey, u"PicFileName", &pic));
    // The stored value is the full 520 bytes, but its last character is a terminator: 259 of the
    // 260 characters survive and the last one gives way.
    EXPECT_EQ(260u * 2, pic.bytes.size());
    // The explicit count of 260 brings the terminator into the comparison; without it the string
    // would end before that character.
    EXPECT_EQ(Repeat(u'x', 259) + u'\0', std::u16string((const char16_t *)pic.bytes.data(), 260));
}

TEST_F(VTOptionsTest, ForwardingSwitchesDefaultToOnAndReadAsFlags)
{
    // Both fields start at 7, so the 1s below must have been written by the call and are not the
    // caller's own values.
    VideoCFSettings cf = {7, 7};
    EXPECT_EQ(ERROR_SUCCESS, api_.GetVideoCFSettings(&cf));
    EXPECT_EQ(1, cf.SupportCF);
    EXPECT_EQ(1, cf.QueryVideoCFAsInit);
    EXPECT_TRUE(reg::KeyExists(reg::kHKLM, kPhoneKey));

    reg::SetDword(reg::kHKLM, kPhoneKey, u"SupportCF", 0);
    // A stored 5 has to read as 1, the same reduction as for the flags of the options record.
    reg::SetDword(reg::kHKLM, kPhoneKey, u"QueryVideoCFAsInit", 5);
    EXPECT_EQ(ERROR_SUCCESS, api_.GetVideoCFSettings(&cf));
    EXPECT_EQ(0, cf.SupportCF);
    EXPECT_EQ(1, cf.QueryVideoCFAsInit);
}

TEST_F(VTOptionsTest, NullRecordsAreRefusedWithoutTouchingTheStore)
{
    api_.GetVTOptSetting(nullptr);
    api_.SetVTOptSetting(nullptr);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, api_.GetVideoCFSettings(nullptr));
    // A read with a valid record creates these keys even in an empty store, so their absence shows
    // that null is refused before the store is opened.
    EXPECT_FALSE(reg::KeyExists(reg::kHKLM, kMakerKey));
}

// LoadDBMUIFlag is internal to talkres; this test compiles its source in.
class DBMUIFlagTest : public TalkresTest {};

TEST_F(DBMUIFlagTest, FlagFollowsTheStoreAndKeepsItsValueWhenTheKeyCannotBeReached)
{
    // The flag is a global that outlives each call, so it starts at 1 to make the change to 0
    // visible.
    g_bDBMUI = 1;
    EXPECT_EQ(ERROR_SUCCESS, LoadDBMUIFlag());
    EXPECT_EQ(0, g_bDBMUI) << "missing value: 0";
    EXPECT_TRUE(reg::KeyExists(reg::kHKLM, kPhoneKey));

    // A stored 3 becomes 1, which is also the value the failing load below has to preserve.
    reg::SetDword(reg::kHKLM, kPhoneKey, u"bDBMUI", 3);
    EXPECT_EQ(ERROR_SUCCESS, LoadDBMUIFlag());
    EXPECT_EQ(1, g_bDBMUI);

    // The store now says 0 while the flag is 1. If the failing load still read the value, or fell
    // back to the default 0, the last check would see 0.
    reg::SetDword(reg::kHKLM, kPhoneKey, u"bDBMUI", 0);
    FailKey("HKLM\\Software\\Velmor\\Phone");
    EXPECT_EQ(ERROR_ACCESS_DENIED, LoadDBMUIFlag());
    EXPECT_EQ(1, g_bDBMUI);
}

}  // namespace
