// The phone settings readers and writers below the maker key.

#include "talkres_test.h"

namespace {

// Adds nothing to TalkresTest. gtest names a suite after its fixture class, so these tests form a
// suite of their own.
class PhoneSettingsTest : public TalkresTest {};

// The FailKey calls below name this key and the phone key as narrow text with the root in front,
// so a changed path has to be changed there too.
const std::u16string kDirectShowKey = u"Software\\Velmor\\DirectShow";

// Fills the record with a byte no expected value is made of, so a field a call left alone is
// recognised: an untouched DWORD reads 0xCDCDCDCD. The three text arrays get a terminator in their
// last element, which keeps a string built from an untouched one inside its array.
PhoneSettings Patterned()
{
    PhoneSettings s;
    memset(&s, 0xCD, sizeof s);
    s.PartnerMaleIconPath[MAX_PATH - 1] = 0;
    s.PartnerFemaleIconPath[MAX_PATH - 1] = 0;
    s.WaitingTone[MAX_PATH - 1] = 0;
    return s;
}

// A value stored as a REG_DWORD, or left out (absent).
struct Stored {
    bool present;
    DWORD value;
};
const Stored kAbsent = {false, 0};
Stored Is(DWORD v) { return Stored{true, v}; }

// An absent value is deleted and not just skipped, because the cases of a table run on one store
// and the previous case's value would still be there.
void Store(const std::u16string &key, const std::u16string &name, Stored s)
{
    if (s.present)
        reg::SetDword(reg::kHKLM, key, name, s.value);
    else
        reg::Delete(reg::kHKLM, key, name);
}

TEST_F(PhoneSettingsTest, EmptyStoreYieldsTheDefaultsAndCreatesPhoneAndDirectShow)
{
    // Starting from the pattern shows that the zeros and empty strings below were written by the
    // call.
    PhoneSettings s = Patterned();
    api_.GetPhoneSettings(&s);
    EXPECT_EQ(u"\\windows\\predefined_image_male.png", std::u16string(s.PartnerMaleIconPath));
    EXPECT_EQ(u"\\windows\\predefined_image_female.png", std::u16string(s.PartnerFemaleIconPath));
    EXPECT_EQ(u"", std::u16string(s.WaitingTone));
    EXPECT_EQ(0u, s.ColorKey);
    EXPECT_EQ(0, s.bShowHideAccum);
    EXPECT_EQ(0, s.SetConferenceInvalidate);
    EXPECT_EQ(0, s.bSupport3rdCall);
    EXPECT_EQ(1u, s.CallWaitingMsg);
    // Reading alone creates both keys. The test with null records relies on this to show that
    // nothing was opened.
    EXPECT_TRUE(reg::KeyExists(reg::kHKLM, kPhoneKey));
    EXPECT_TRUE(reg::KeyExists(reg::kHKLM, kDirectShowKey));
}

TEST_F(PhoneSettingsTest, StoredValuesReadAsTheirReadingsSay)
{
    // The numbers tell the readings apart: 9 as a flag becomes 1, 2 where only 1 counts becomes 0,
    // and 7 read raw stays 7.
    reg::SetDword(reg::kHKLM, kPhoneKey, u"bShowHideAccum", 9);
    reg::SetDword(reg::kHKLM, kPhoneKey, u"SetConferenceInvalidate", 2);
    reg::SetDword(reg::kHKLM, kPhoneKey, u"bSupport3rdCall", 1);
    reg::SetDword(reg::kHKLM, kPhoneKey, u"CallWaitingMsg", 7);
    reg::SetDword(reg::kHKLM, kDirectShowKey, u"ColorKey", 0x00FF00FF);
    reg::SetString(reg::kHKLM, kPhoneKey, u"PartnerMaleIconPath", u"\\m.png");
    // This and WaitingTone below stand on the two sides of the limit: 128 characters are read
    // whole, while 129 give the default and not a shortened path.
    reg::SetString(reg::kHKLM, kPhoneKey, u"PartnerFemaleIconPath", std::u16string(129, u'f'));
    reg::SetString(reg::kHKLM, kPhoneKey, u"WaitingTone", std::u16string(128, u'w'));
    PhoneSettings s = Patterned();
    api_.GetPhoneSettings(&s);
    EXPECT_EQ(1, s.bShowHideAccum);
    EXPECT_EQ(0, s.SetConferenceInvalidate) << "exact-one: 2 is 0";
    EXPECT_EQ(1, s.bSupport3rdCall);
    EXPECT_EQ(7u, s.CallWaitingMsg);
    EXPECT_EQ(0x00FF00FFu, s.ColorKey);
    EXPECT_EQ(u"\\m.png", std::u16string(s.PartnerMaleIconPath));
    EXPECT_EQ(u"\\windows\\predefined_image_female.png", std::u16string(s.PartnerFemaleIconPath))
        << "129 characters are too long: the default";
    EXPECT_EQ(std::u16string(128, u'w'), std::u16string(s.WaitingTone));

    reg::SetDword(reg::kHKLM, kPhoneKey, u"SetConferenceInvalidate", 1);
    reg::SetDword(reg::kHKLM, kPhoneKey, u"CallWaitingMsg", 0);
    // The record is reused as it is. Both fields have to change, from 0 to 1 and from 7 to 0, so
    // leftovers of the first call cannot pass.
    api_.GetPhoneSettings(&s);
    EXPECT_EQ(1, s.SetConferenceInvalidate);
    EXPECT_EQ(0u, s.CallWaitingMsg) << "raw: 0 stays 0";
}

TEST_F(PhoneSettingsTest, AnUnreachableSubkeySkipsOnlyItsOwnFields)
{
    reg::SetDword(reg::kHKLM, kDirectShowKey, u"ColorKey", 0x1234);
    reg::SetDword(reg::kHKLM, kPhoneKey, u"CallWaitingMsg", 5);

    // The values are stored first, since the key cannot be reached from here on.
    FailKey("HKLM\\Software\\Velmor\\Phone");
    PhoneSettings s = Patterned();
    PhoneSettings before = s;
    api_.GetPhoneSettings(&s);
    EXPECT_EQ(0x1234u, s.ColorKey);
    // Compares all bytes in front of ColorKey at once, with the pattern still in them. Two of the
    // fields behind it are checked singly.
    EXPECT_EQ(0, memcmp(&before, &s, offsetof(PhoneSettings, ColorKey)));
    EXPECT_EQ(before.bShowHideAccum, s.bShowHideAccum);
    EXPECT_EQ(before.CallWaitingMsg, s.CallWaitingMsg);

    // This replaces the earlier failing key: CallWaitingMsg is read from the phone key again and
    // gives 5, while ColorKey keeps the pattern.
    FailKey("HKLM\\Software\\Velmor\\DirectShow");
    s = Patterned();
    api_.GetPhoneSettings(&s);
    EXPECT_EQ(0xCDCDCDCDu, s.ColorKey);
    EXPECT_EQ(5u, s.CallWaitingMsg);
}

TEST_F(PhoneSettingsTest, BrightnessIsLimitedToOneToFiveOnReadingOnly)
{
    // An absent value gives the default 2, while a stored 0 is raised to 1, so the two are not the
    // same. 0x80000000 gives 5 because the comparison is unsigned; taken as signed it would be
    // negative and give 1.
    struct Case {
        Stored stored;
        DWORD expected;
    } cases[] = {
        {kAbsent, 2}, {Is(0), 1}, {Is(1), 1}, {Is(2), 2}, {Is(3), 3},
        {Is(4), 4},   {Is(5), 5}, {Is(9), 5}, {Is(0xFFFFFFFFu), 5}, {Is(0x80000000u), 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.present ? std::to_string(c.stored.value) : "absent");
        Store(kPhoneKey, u"BrightnessPos", c.stored);
        EXPECT_EQ(c.expected, api_.fnGetBrightnessPos());
    }

    // The writer stores 9 as it is and reports success. The raw value is looked at before and
    // after the read, since the limit applies to the answer only.
    EXPECT_EQ(ERROR_SUCCESS, api_.fnSetBrightnessPos(9));
    EXPECT_EQ(9u, reg::Dword(reg::kHKLM, kPhoneKey, u"BrightnessPos"));
    EXPECT_EQ(5u, api_.fnGetBrightnessPos());
    EXPECT_EQ(9u, reg::Dword(reg::kHKLM, kPhoneKey, u"BrightnessPos")) << "reading does not rewrite it";
}

TEST_F(PhoneSettingsTest, PacketDataSwitchesReadAsFlags)
{
    // 7 is neither of the two possible answers, so a field left unwritten would show. The defaults
    // differ: CheckConnection is off and ShowPDPMsg is on.
    PDPSettings p = {7, 7};
    EXPECT_EQ(ERROR_SUCCESS, api_.GetPDPSettings(&p));
    EXPECT_EQ(0, p.CheckConnection);
    EXPECT_EQ(1, p.ShowPDPMsg);

    // Both stored values turn the default around, and 3 shows that a nonzero number counts as on
    // here.
    reg::SetDword(reg::kHKLM, kPhoneKey, u"CheckConnection", 3);
    reg::SetDword(reg::kHKLM, kPhoneKey, u"ShowPDPMsg", 0);
    EXPECT_EQ(ERROR_SUCCESS, api_.GetPDPSettings(&p));
    EXPECT_EQ(1, p.CheckConnection);
    EXPECT_EQ(0, p.ShowPDPMsg);
}

TEST_F(PhoneSettingsTest, SupportSwitchesAreOnWhenAbsentAndOnlyOneMeansOn)
{
    // Unlike the packet data flags, 2 and 0xFFFFFFFF mean off although they are nonzero. Both
    // switches follow the same table.
    struct Case {
        Stored stored;
        BOOL expected;
    } cases[] = {{kAbsent, 1}, {Is(1), 1}, {Is(2), 0}, {Is(0), 0}, {Is(0xFFFFFFFFu), 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored.present ? std::to_string(c.stored.value) : "absent");
        Store(kPhoneKey, u"SupportMultiLine", c.stored);
        Store(kPhoneKey, u"SupportPumpkey", c.stored);
        EXPECT_EQ(c.expected, api_.GetMultiLineSettings());
        EXPECT_EQ(c.expected, api_.GetPumpkeySettings());
    }
}

// The caller's buffer is 129 units; a canary behind it shows an overrun.
struct RingtoneBuffer {
    WCHAR text[129];
    WCHAR canary[8];
};

TEST_F(PhoneSettingsTest, Line2RingtoneFitsTheCallersBufferOf129Units)
{
    // bytes says how the value is stored: ~0u deletes it, 0 stores the string with its terminator,
    // and another number is the exact size. 258 is 129 units of two bytes with no terminator, and
    // 259 ends in the middle of a unit, cut from a string of 130 units so that there are enough
    // bytes to store.
    struct Case {
        const char *name;
        std::u16string stored;
        DWORD bytes;  // stored size; 0 for the string with its terminator
        std::u16string expected;
    } cases[] = {
        {"absent", u"", ~0u, u""},
        {"short", u"\\Windows\\ring.wav", 0, u"\\Windows\\ring.wav"},
        {"128 characters", std::u16string(128, u'r'), 0, std::u16string(128, u'r')},
        {"129 characters", std::u16string(129, u'r'), 0, u""},
        {"129 characters, no terminator", std::u16string(129, u'r'), 258, u""},
        {"odd size", std::u16string(130, u'r'), 259, u""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bytes == ~0u)
            reg::Delete(reg::kHKLM, kPhoneKey, u"MultiLine2Ringtone");
        else
            reg::Set(reg::kHKLM, kPhoneKey, u"MultiLine2Ringtone", REG_SZ, c.stored.c_str(),
                     c.bytes ? c.bytes : (DWORD)(c.stored.size() + 1) * 2);
        RingtoneBuffer b;
        // The text part is filled as well, so an expected empty string means the call wrote a
        // terminator. Each canary unit must still read 0x5555 afterwards.
        memset(&b, 0x55, sizeof b);
        api_.GetLine2Ringtone(b.text);
        EXPECT_EQ(c.expected, std::u16string(b.text));
        for (WCHAR w : b.canary)
            ASSERT_EQ(0x5555, w);
    }
}

TEST_F(PhoneSettingsTest, Line2RingtoneLeavesTheBufferWhenThePhoneKeyCannotBeReached)
{
    reg::SetString(reg::kHKLM, kPhoneKey, u"MultiLine2Ringtone", u"ring");
    FailKey("HKLM\\Software\\Velmor\\Phone");
    // The text has to survive here, whereas a missing value under a reachable key empties the
    // buffer.
    WCHAR buffer[129] = u"caller's";
    api_.GetLine2Ringtone(buffer);
    EXPECT_EQ(u"caller's", std::u16string(buffer));
}

TEST_F(PhoneSettingsTest, WritersStoreTheirValuesUnderTheirKeys)
{
    // The orientation goes to the camera's key and not to the phone key, so it is read back there
    // directly.
    api_.SetOrientation(3);
    EXPECT_EQ(3u, reg::Dword(reg::kHKLM, u"Software\\Velmor\\Camera\\Common", u"RotateScreen"));

    // A session never stored reads as 0. After the write, the value is checked both in the store
    // and through the reader.
    EXPECT_EQ(0u, api_.GetCallSession());
    api_.SetCallSession(0xFEEDu);
    EXPECT_EQ(0xFEEDu, reg::Dword(reg::kHKLM, kPhoneKey, u"VTCallSession"));
    EXPECT_EQ(0xFEEDu, api_.GetCallSession());
}

TEST_F(PhoneSettingsTest, NullRecordsAreRefusedWithoutTouchingTheStore)
{
    api_.GetPhoneSettings(nullptr);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, api_.GetPDPSettings(nullptr));
    api_.GetLine2Ringtone(nullptr);
    // The readers create their keys when they run, as the test with the empty store shows. The
    // missing maker key therefore means that null was refused before any key was opened.
    EXPECT_FALSE(reg::KeyExists(reg::kHKLM, kMakerKey));
}

}  // namespace
