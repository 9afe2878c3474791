// The vCard 3.0 reader of `handset contacts import`: what it takes from a
// card, and the malformed files it refuses with the line at fault.

#include <gtest/gtest.h>

#include "device/text.h"
#include "vcard.h"

namespace {

std::string Card(const std::string &body) { return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + body + "END:VCARD\r\n"; }

// The equality operator lets whole vectors be compared, so the order of the numbers counts too.
struct Number {
    std::string field, number;
    bool operator==(const Number &o) const { return field == o.field && number == o.number; }
};

// The text is a complete file, not a body for Card, so a case can choose its own line ends or
// start with a BOM.
struct GoodCase {
    const char *what;
    std::string text;
    std::string name;
    std::vector<Number> numbers;
};

}  // namespace

TEST(VCard, ReadsTheNameAndTheTypedNumbersOfACard)
{
    // Among several types cell wins over home, even when listed later. Unfolding drops the line
    // break and one blank: "Anna", two spaces and "Maria" keep one space, while "+49", a tab and
    // "30 1" become "+4930 1". The literals are split after \xBF and \x9C because a following B or
    // b would be read as another hex digit.
    const GoodCase cases[] = {
        {"FN and typed numbers", Card("FN:Anna Schmidt\r\nTEL;TYPE=CELL:+49 30 1234567\r\nTEL;TYPE=work:030 999\r\n"
                                      "TEL;TYPE=HOME:0301\r\n"),
         "Anna Schmidt", {{"mobile", "+49 30 1234567"}, {"work", "030 999"}, {"home", "0301"}}},
        {"several types, a list and quotes", Card("FN:A\r\nTEL;TYPE=voice,home;TYPE=cell:1\r\nTEL;TYPE=\"WORK\":2\r\n"),
         "A", {{"mobile", "1"}, {"work", "2"}}},
        {"no type is mobile, an unknown one too", Card("FN:A\r\nTEL:112\r\nTEL;TYPE=fax:3\r\n"), "A",
         {{"mobile", "112"}, {"mobile", "3"}}},
        {"a bare type, a group and lower-case names", Card("fn:A\r\nitem1.tel;cell:4\r\n"), "A", {{"mobile", "4"}}},
        {"N when there is no FN", Card("N:Doe;John;Q;Dr.;Jr.\r\nTEL:5\r\n"), "Dr. John Q Doe Jr.", {{"mobile", "5"}}},
        {"FN before N", Card("N:Doe;John;;;\r\nFN:Johnny\r\n"), "Johnny", {}},
        {"folded lines and escapes", Card("FN:Smith\\, Anna\r\n  Maria\r\nTEL:+49\r\n\t30 1\r\n"),
         "Smith, Anna Maria", {{"mobile", "+4930 1"}}},
        {"LF line ends, a BOM and other properties skipped",
         "\xEF\xBB\xBF" "BEGIN:VCARD\nVERSION:3.0\nFN:\xC3\x9C" "ber\nEMAIL:a@b\nPHOTO;ENCODING=b:AAAA\nEND:VCARD\n",
         "\xC3\x9C" "ber", {}},
    };
    for (const auto &c : cases) {
        std::vector<pim::Contact> out;
        handset::VCardError error;
        // Fatal checks here and on the size, since out[0] is read below; the first failure ends
        // the remaining cases as well.
        ASSERT_TRUE(handset::ParseVCards(c.text, &out, &error)) << c.what << ": line " << error.line << " "
                                                                << error.why;
        ASSERT_EQ(1u, out.size()) << c.what;
        EXPECT_EQ(c.name, device::ToUtf8(out[0].name)) << c.what;
        std::vector<Number> numbers;
        for (const auto &n : out[0].numbers)
            numbers.push_back({n.field, device::ToUtf8(n.number)});
        EXPECT_EQ(c.numbers, numbers) << c.what;
    }
}

TEST(VCard, ReadsEveryCardOfAFile)
{
    std::vector<pim::Contact> out;
    handset::VCardError error;
    ASSERT_TRUE(handset::ParseVCards(Card("FN:A\r\n") + "\r\n" + Card("FN:B\r\n") + Card("FN:C\r\n"), &out, &error));
    ASSERT_EQ(3u, out.size());
    EXPECT_EQ(u"C", out[2].name);
    // The vector still holds the three contacts from above, so finding it empty shows that a parse
    // replaces old contents, and that empty text is a success.
    ASSERT_TRUE(handset::ParseVCards("", &out, &error));
    EXPECT_TRUE(out.empty());
}

TEST(VCard, RefusesMalformedFilesWithTheLineAtFault)
{
    // A fault of the card as a whole, such as no END, VERSION or name, is reported at its BEGIN
    // line, a fault of one line at that line: in Card("FN:A\r\nFN A\r\n") the bad line is 4, after
    // BEGIN, VERSION and FN.
    struct Case {
        std::string text;
        int line;
        const char *why;  // a part of the reason
    } cases[] = {
        {"FN:A\r\n", 1, "outside"},
        {"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:A\r\n", 1, "no END"},
        {Card("FN:A\r\n") + "END:VCARD\r\n", 5, "outside"},
        {"BEGIN:VCARD\r\nVERSION:3.0\r\nBEGIN:VCARD\r\n", 3, "inside"},
        {"BEGIN:VCARD\r\nVERSION:2.1\r\nFN:A\r\nEND:VCARD\r\n", 2, "2.1"},
        {"BEGIN:VCARD\r\nVERSION:4.0\r\nFN:A\r\nEND:VCARD\r\n", 2, "4.0"},
        {"BEGIN:VCARD\r\nFN:A\r\nEND:VCARD\r\n", 1, "VERSION"},
        {Card("TEL:1\r\n"), 1, "no name"},
        {Card("FN:A\r\nFN A\r\n"), 4, "':'"},
        {Card("FN:A\r\nTEL:abc\r\n"), 4, "TEL without a number"},
        {Card("FN:A\r\nTEL;ENCODING=QUOTED-PRINTABLE:=31\r\n"), 4, "encoded"},
        {Card("FN:\xFF\r\n"), 3, "UTF-8"},
        {Card("FN:\xED\xA0\x80\r\n"), 3, "UTF-8"},  // a surrogate
        {Card("FN:A\x01\r\n"), 3, "control"},
        {" FN:A\r\n", 1, "continuation"},
        {Card("TEL;TYPE=\"cell:1\r\n"), 3, "quoted"},
        {Card(";x:1\r\n"), 3, "property name"},
        {"BEGIN:VCALENDAR\r\n", 1, "VCARD"},
    };
    for (const auto &c : cases) {
        std::vector<pim::Contact> out;
        handset::VCardError error;
        EXPECT_FALSE(handset::ParseVCards(c.text, &out, &error)) << c.text;
        EXPECT_EQ(c.line, error.line) << c.text;
        EXPECT_NE(std::string::npos, error.why.find(c.why)) << c.text << ": " << error.why;
        // Holds even when a complete card came before the fault, as in the case with a second
        // END:VCARD: a file is taken whole or not at all.
        EXPECT_TRUE(out.empty()) << c.text;
    }
}
