// The dialog template parser: templates compiled by llvm-rc (through the
// fixture module's resources), hand-made bytes for the forms llvm-rc does not
// write, and every truncation of a valid template.
#include <gtest/gtest.h>
#include <windows.h>

#include "coredll/dialogs/dlgtemplate.h"
#include "resfixture.h"
#include "testing/testsupport.h"

using wince::DlgTemplate;
using wince::ParseDialogTemplate;

namespace {

// Turns template bytes into parsed fields and checks them, or checks that the parser refuses them.
// The bytes come from two sources: a fixture that copies a compiled dialog out of the resource
// module, and a chained writer that appends little-endian words, strings and padding. Both end as
// a byte vector handed to ParseDialogTemplate with its exact length, so a count or string that
// runs past the end has nothing to hide behind. The compiled dialog serves twice, once whole and
// once cut at each shorter length.
class Bytes {
public:
    // Low byte first, the order templates use in memory. The other word and string writers go
    // through here, so the byte order is decided in one place.
    Bytes &W(uint16_t v)
    {
        b_.push_back((uint8_t)v);
        b_.push_back((uint8_t)(v >> 8));
        return *this;
    }
    // The low word goes first: 0x80C80040 becomes 40 00 C8 80.
    Bytes &D(uint32_t v) { return W((uint16_t)v).W((uint16_t)(v >> 16)); }
    Bytes &B(uint8_t v)
    {
        b_.push_back(v);
        return *this;
    }
    // Writes the UTF-16 units and then a zero word.
    Bytes &S(const std::u16string &s)
    {
        for (char16_t c : s)
            W(c);
        return W(0);
    }
    // Pads with zeros to a multiple of four counted from the start of the buffer, not from its
    // address, because dialog items start on DWORD boundaries of the template. An aligned buffer
    // is left as it is.
    Bytes &Align()
    {
        while (b_.size() % 4)
            b_.push_back(0);
        return *this;
    }
    const std::vector<uint8_t> &v() const { return b_; }

private:
    std::vector<uint8_t> b_;
};

// Loads the fixture module and reads one of its dialog templates.
class FixtureDialogTest : public ResFixtureTest {
protected:
    // Gives an empty vector when the module has no such dialog, so callers assert that it is not
    // empty before parsing.
    std::vector<uint8_t> Dialog(LPCWSTR name)
    {
        HRSRC r = FindResourceW(module_, name, RT_DIALOG);
        if (!r)
            return {};
        const uint8_t *p = (const uint8_t *)LockResource(LoadResource(module_, r));
        // Copies exactly the resource's size. The truncation test depends on that: an extra byte
        // at the end would let a shortened prefix still be complete.
        return std::vector<uint8_t>(p, p + SizeofResource(module_, r));
    }
};

}  // namespace

TEST_F(FixtureDialogTest, ParsesPlainTemplateWithFontAndItems)
{
    std::vector<uint8_t> d = Dialog(MAKEINTRESOURCEW(100));
    ASSERT_FALSE(d.empty());
    DlgTemplate t;
    std::string error;
    ASSERT_TRUE(ParseDialogTemplate(d.data(), d.size(), &t, &error)) << error;
    EXPECT_FALSE(t.extended);
    // WS_POPUP, WS_CAPTION, WS_SYSMENU and DS_SETFONT (0x40). The last of these says that a point
    // size and face follow the title.
    EXPECT_EQ(0x80C80040u, t.style);
    EXPECT_EQ(1u, t.ex_style);
    EXPECT_EQ(10, t.x);
    EXPECT_EQ(20, t.y);
    EXPECT_EQ(160, t.cx);
    EXPECT_EQ(90, t.cy);
    EXPECT_FALSE(t.menu.present);
    EXPECT_FALSE(t.window_class.present);
    EXPECT_EQ(u"Fixture", t.title);
    ASSERT_TRUE(t.has_font);
    EXPECT_EQ(8, t.point_size);
    EXPECT_EQ(u"Tahoma", t.face);
    // Fatal on a mismatch, because the loop below indexes five items.
    ASSERT_EQ(5u, t.items.size());
    struct Expect {
        uint32_t id;
        bool atom;
        uint16_t cls;
        const char16_t *name;
        uint32_t style;
        const char16_t *text;
    };
    // The styles are llvm-rc's defaults for each statement, with the script's
    // additions and NOT removals.
    const Expect want[] = {
        {1, true, 0x80, nullptr, 0x50010000, u"OK"},
        {1001, true, 0x82, nullptr, 0x50020000, u"Label"},
        {1002, true, 0x81, nullptr, 0x50810080, nullptr},
        {1003, true, 0x85, nullptr, 0x50200003, nullptr},
        {1004, false, 0, u"CUSTOM_CLASS", 0x40000000, nullptr},
    };
    for (size_t i = 0; i < 5; ++i) {
        const wince::DlgItem &it = t.items[i];
        SCOPED_TRACE(want[i].id);
        EXPECT_EQ(want[i].id, it.id);
        EXPECT_EQ(want[i].atom, it.window_class.is_ordinal);
        // A class is either an ordinal or a name, so just the member that applies is compared. The
        // name in the table is null for the ordinal rows and must not be made into a string there.
        if (want[i].atom) {
            EXPECT_EQ(want[i].cls, it.window_class.ordinal);
        } else {
            EXPECT_EQ(std::u16string(want[i].name), it.window_class.name);
        }
        EXPECT_EQ(want[i].style, it.style);
        EXPECT_EQ(0u, it.ex_style);
        // A null text accepts both ways of having none: no text at all or an empty string.
        if (want[i].text) {
            EXPECT_EQ(std::u16string(want[i].text), it.text.value.name);
        } else {
            EXPECT_TRUE(!it.text.present || it.text.value.name.empty());
        }
        EXPECT_TRUE(it.creation_data.empty());
    }
    // Coordinates are signed 16-bit values, so a stored 0xFFFF must come back as -1 and not 65535.
    EXPECT_EQ(-1, t.items[4].x);
    EXPECT_EQ(std::u16string(u"COMBOBOX"), wince::PredefinedClassName(t.items[3].window_class.ordinal));
}

TEST_F(FixtureDialogTest, EveryTruncationIsRefused)
{
    std::vector<uint8_t> d = Dialog(MAKEINTRESOURCEW(100));
    ASSERT_FALSE(d.empty());
    // The last item ends with its creation data count; nothing after it is
    // padding, so every shorter prefix is incomplete.
    for (size_t n = 0; n < d.size(); ++n) {
        // The prefix gets a vector of its own, so a read past n leaves the buffer instead of
        // quietly finding the rest of the template.
        std::vector<uint8_t> prefix(d.begin(), d.begin() + n);
        DlgTemplate t;
        std::string error;
        EXPECT_FALSE(ParseDialogTemplate(prefix.data(), prefix.size(), &t, &error)) << n;
        // Items read completely before the cut must not be left in the result of a refused parse.
        EXPECT_TRUE(t.items.empty());
    }
}

TEST(DlgTemplateTest, ParsesExtendedTemplate)
{
    Bytes b;
    // Version 1 and the 0xFFFF signature mark the extended form. Then come the help id, the
    // extended style before the style (the plain form has them the other way round), one item, and
    // the position and size.
    b.W(1).W(0xFFFF).D(77).D(0x4).D(0x80C80040).W(1).W(0).W(0).W(100).W(50);
    b.W(0xFFFF).W(4).S(u"FrameClass").S(u"Title");  // menu ordinal 4, class string
    // Point size 9, weight 700, italic, character set, face. The plain form has no weight, italic
    // or character set.
    b.W(9).W(700).B(1).B(0).S(u"Tahoma");
    // The id 0x12345 needs more than 16 bits, so a parser that read a plain template's WORD id
    // would fail here.
    b.Align().D(5).D(0x200).D(0x50010003).W(1).W(2).W(3).W(4).D(0x12345);
    // The count of 3 covers the data alone, unlike the plain form, where it includes its own two
    // bytes.
    b.W(0xFFFF).W(0x80).W(0xFFFF).W(321).W(3).B(0xA).B(0xB).B(0xC);  // text ordinal, 3 bytes of data
    DlgTemplate t;
    std::string error;
    ASSERT_TRUE(wince::IsExtendedDialogTemplate(b.v().data(), b.v().size()));
    ASSERT_TRUE(ParseDialogTemplate(b.v().data(), b.v().size(), &t, &error)) << error;
    EXPECT_TRUE(t.extended);
    EXPECT_EQ(77u, t.help_id);
    EXPECT_EQ(4u, t.ex_style);
    EXPECT_TRUE(t.menu.present && t.menu.value.is_ordinal && t.menu.value.ordinal == 4);
    EXPECT_EQ(u"FrameClass", t.window_class.value.name);
    EXPECT_EQ(u"Title", t.title);
    EXPECT_EQ(700, t.weight);
    EXPECT_EQ(1, t.italic);
    ASSERT_EQ(1u, t.items.size());
    EXPECT_EQ(0x12345u, t.items[0].id);
    EXPECT_EQ(5u, t.items[0].help_id);
    EXPECT_EQ(0x200u, t.items[0].ex_style);
    EXPECT_TRUE(t.items[0].text.value.is_ordinal);
    EXPECT_EQ(321, t.items[0].text.value.ordinal);
    EXPECT_EQ((std::vector<uint8_t>{0xA, 0xB, 0xC}), t.items[0].creation_data);
}

TEST(DlgTemplateTest, PlainCreationDataCountIncludesItself)
{
    Bytes b;
    // The style lacks 0x40, so no font follows the three zero words for menu, class and title. The
    // header is 24 bytes long and already aligned.
    b.D(0x80000000).D(0).W(1).W(0).W(0).W(10).W(10).W(0).W(0).W(0);
    // The count of 4 is its own two bytes plus the two of 0xBEEF, which are read back as EF BE.
    b.Align().D(0x50000000).D(0).W(1).W(1).W(5).W(5).W(7).S(u"X").W(0).W(4).W(0xBEEF);
    DlgTemplate t;
    std::string error;
    ASSERT_TRUE(ParseDialogTemplate(b.v().data(), b.v().size(), &t, &error)) << error;
    ASSERT_EQ(1u, t.items.size());
    EXPECT_EQ((std::vector<uint8_t>{0xEF, 0xBE}), t.items[0].creation_data);
    EXPECT_EQ(u"X", t.items[0].window_class.name);
}

TEST(DlgTemplateTest, RefusesInconsistentTemplates)
{
    struct Case {
        const char *what;
        Bytes bytes;
    };
    Bytes header;
    // Announces one item and stops where that item starts, so each case built on a copy of it
    // differs in the item alone.
    header.D(0x80000000).D(0).W(1).W(0).W(0).W(10).W(10).W(0).W(0).W(0).Align();
    // A count of 1 cannot even cover its own word, and a count of 40 promises 38 bytes that are
    // not there. The last two cases announce no items, so their refusal has to come from the font
    // or the title.
    Case cases[] = {
        {"item without a class", Bytes(header).D(0x50000000).D(0).W(0).W(0).W(1).W(1).W(1).W(0).W(0).W(0)},
        {"creation data count of 1", Bytes(header).D(0x50000000).D(0).W(0).W(0).W(1).W(1).W(1).W(0xFFFF).W(0x80).W(0).W(1)},
        {"creation data past the end", Bytes(header).D(0x50000000).D(0).W(0).W(0).W(1).W(1).W(1).W(0xFFFF).W(0x80).W(0).W(40)},
        {"more items than bytes", Bytes().D(0).D(0).W(0xFFFF).W(0).W(0).W(1).W(1).W(0).W(0).W(0)},
        {"font without a face", Bytes().D(0x40).D(0).W(0).W(0).W(0).W(1).W(1).W(0).W(0).W(0).W(8)},
        {"unterminated title", Bytes().D(0).D(0).W(0).W(0).W(0).W(1).W(1).W(0).W(0).W('A')},
    };
    for (Case &c : cases) {
        DlgTemplate t;
        std::string error;
        EXPECT_FALSE(ParseDialogTemplate(c.bytes.v().data(), c.bytes.v().size(), &t, &error)) << c.what;
        // A refusal must also say why.
        EXPECT_FALSE(error.empty()) << c.what;
    }
    DlgTemplate t;
    std::string error;
    EXPECT_FALSE(ParseDialogTemplate(nullptr, 0, &t, &error));
}
