// The .res reader: real llvm-rc output, hand-made entries for the corner
// cases, and every truncation of a valid file.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "coredll/resources/resfile.h"
#include "testing/testsupport.h"

using wince::ParseResFile;
using wince::ResEntry;
using wince::ResName;

namespace {

// Builds .res entries byte by byte.
class ResBuilder {
public:
    // The marker comes out at 32 bytes: two size DWORDs, two 4-byte ordinals and 16 bytes of fixed
    // fields. Nothing adds it automatically, so a chain has to start with it.
    ResBuilder &Marker() { return Entry(ResName::Ordinal(0), ResName::Ordinal(0), 0, ""); }
    ResBuilder &Entry(const ResName &type, const ResName &name, uint16_t lang, const std::string &data)
    {
        // h holds the header without its two leading size DWORDs, since the header size is known
        // only once the names and padding are in place. The + 8 terms below account for those
        // DWORDs.
        std::string h;
        Name(&h, type);
        Name(&h, name);
        // Names are multiples of two bytes, so the fixed fields may need padding to start on a
        // DWORD boundary. Ordinal type 6 with the name "ab" takes 4 + 6 = 10 bytes and gets two
        // zeros.
        while ((h.size() + 8) % 4)
            h.push_back(0);
        // The distinct values 7, 2 and 3 let the field test notice a reader that mixes up these
        // fields.
        Dword(&h, 7);        // DataVersion
        Word(&h, 0x1030);    // MemoryFlags
        Word(&h, lang);      // LanguageId
        Dword(&h, 2);        // Version
        Dword(&h, 3);        // Characteristics
        // The recorded size is that of the data alone. The padding added after the data is not
        // counted, so a reader must round up to find the next entry.
        Dword(&bytes_, (uint32_t)data.size());
        Dword(&bytes_, (uint32_t)(h.size() + 8));
        bytes_ += h + data;
        while (bytes_.size() % 4)
            bytes_.push_back(0);
        return *this;
    }
    std::string &bytes() { return bytes_; }

    // Writes the low byte first whatever the host byte order, so 0x1030 becomes 30 10.
    static void Word(std::string *s, uint16_t v)
    {
        s->push_back((char)(v & 0xFF));
        s->push_back((char)(v >> 8));
    }
    static void Dword(std::string *s, uint32_t v)
    {
        Word(s, (uint16_t)v);
        Word(s, (uint16_t)(v >> 16));
    }

private:
    static void Name(std::string *s, const ResName &n)
    {
        // An ordinal is the word 0xFFFF followed by the number, always 4 bytes. A string is UTF-16
        // with a zero terminator, so "DLG" takes 8 bytes.
        if (n.is_ordinal) {
            Word(s, 0xFFFF);
            Word(s, n.ordinal);
            return;
        }
        for (char16_t c : n.name)
            Word(s, c);
        Word(s, 0);
    }
    std::string bytes_;
};

bool Parse(const std::string &b, std::vector<ResEntry> *out, std::string *error = nullptr)
{
    // Receives the message when the caller passes no error string, so ParseResFile always gets a
    // valid pointer.
    std::string e;
    return ParseResFile((const uint8_t *)b.data(), b.size(), out, error ? error : &e);
}

// A file that can't be opened gives an empty vector, not an error, so callers assert that the
// result is not empty before using it.
std::vector<uint8_t> ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(ResFileTest, ReadsLlvmRcOutput)
{
    // The .mui of the fixture module is a plain .res file written by llvm-rc.
    std::vector<uint8_t> bytes = ReadFile(testing_support::BinDir() + "/resfixture.dll.0409.mui");
    ASSERT_FALSE(bytes.empty());
    wince::ResFile f(bytes);
    ASSERT_TRUE(f.ok()) << f.error();
    // Two string blocks and one dialog; the marker entry is skipped.
    ASSERT_EQ(3u, f.entries().size());
    const ResEntry *block1 = f.Find(ResName::Ordinal(6), ResName::Ordinal(1), 0x0409);
    ASSERT_NE(nullptr, block1);
    EXPECT_EQ(0x1030, block1->memory_flags);
    // Block 1 holds strings 0..15: 0 is empty, 1 is "one from the mui".
    const uint8_t *p = f.Data(*block1);
    // Each string in a block is a length word followed by its UTF-16 units. String 0 is just a
    // zero word, so the length of string 1, 16 characters, follows at byte 2.
    EXPECT_EQ(0, p[0] | p[1] << 8);
    EXPECT_EQ(16, p[2] | p[3] << 8);
    EXPECT_NE(nullptr, f.Find(ResName::Ordinal(5), ResName::Ordinal(400), 0x0409));
    // The same dialog exists under 0x0409, so this shows that Find does not fall back to another
    // language.
    EXPECT_EQ(nullptr, f.Find(ResName::Ordinal(5), ResName::Ordinal(400), 0x0407));
}

TEST(ResFileTest, ReadsNamesTypesAndFields)
{
    ResBuilder b;
    b.Marker()
        .Entry(ResName::Name(u"ODD"), ResName::Name(u"NAMED"), 0x0409, "abc")  // odd lengths need padding
        .Entry(ResName::Ordinal(5), ResName::Ordinal(22509), 0x0407, std::string(8, 'x'))
        .Entry(ResName::Ordinal(6), ResName::Name(u"ab"), 0, "");
    std::vector<ResEntry> e;
    ASSERT_TRUE(Parse(b.bytes(), &e));
    ASSERT_EQ(3u, e.size());
    EXPECT_EQ(u"ODD", e[0].type.name);
    EXPECT_EQ(u"NAMED", e[0].name.name);
    EXPECT_EQ(3u, e[0].size);
    EXPECT_EQ("abc", b.bytes().substr(e[0].offset, 3));
    EXPECT_EQ(7u, e[0].data_version);
    EXPECT_EQ(2u, e[0].version);
    EXPECT_EQ(3u, e[0].characteristics);
    EXPECT_TRUE(e[1].name.is_ordinal);
    EXPECT_EQ(22509, e[1].name.ordinal);
    EXPECT_EQ(0x0407, e[1].language);
    // The preceding "abc" ends at byte 79, so this holds only if the reader skips the padding byte
    // before the next header.
    EXPECT_EQ(0u, e[1].offset % 4);
    EXPECT_EQ(0u, e[2].size);
    // String names match regardless of case but must match in full, and a string of digits is not
    // the ordinal with that value.
    EXPECT_TRUE(wince::SameResName(ResName::Name(u"named"), e[0].name));
    EXPECT_FALSE(wince::SameResName(ResName::Name(u"NAME"), e[0].name));
    EXPECT_FALSE(wince::SameResName(ResName::Ordinal(5), ResName::Name(u"5")));
}

TEST(ResFileTest, RefusesCorruptEntries)
{
    struct Case {
        const char *what;
        std::function<void(std::string &)> corrupt;
    };
    // Each case corrupts a fresh copy. The entry has a 36-byte header, with its name at second +
    // 12 and its data at second + 36.
    auto base = [] {
        ResBuilder b;
        b.Marker().Entry(ResName::Ordinal(5), ResName::Name(u"DLG"), 0x0409, "data");
        return b.bytes();
    };
    const size_t second = 32;  // the entry after the marker
    const Case cases[] = {
        {"header size below the minimum", [&](std::string &s) { s[second + 4] = 16; }},
        {"header size not DWORD aligned", [&](std::string &s) { s[second + 4] += 2; }},
        {"header size past the end", [&](std::string &s) { s[second + 4] = (char)0xF0; s[second + 5] = 0x7F; }},
        {"data size past the end", [&](std::string &s) { s[second] = (char)0xFF; s[second + 1] = 0x7F; }},
        {"name unterminated within the header",
         [&](std::string &s) {
             // Overwrite the name's terminator and everything after it with letters.
             for (size_t i = second + 12; i < second + 36; i += 2)
                 s[i] = 'A', s[i + 1] = 0;
         }},
        {"empty name string", [&](std::string &s) { s[second + 12] = 0; s[second + 13] = 0; }},
        {"trailing bytes shorter than a header", [&](std::string &s) { s += std::string(6, '\0'); }},
    };
    for (const Case &c : cases) {
        std::string bytes = base();
        c.corrupt(bytes);
        std::vector<ResEntry> e;
        std::string error;
        EXPECT_FALSE(Parse(bytes, &e, &error)) << c.what;
        // A failed parse must leave no partial result, even when valid entries precede the damage,
        // as in the trailing bytes case.
        EXPECT_TRUE(e.empty()) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(ResFileTest, EveryTruncationFailsOrKeepsWholeEntries)
{
    std::vector<uint8_t> whole = ReadFile(testing_support::BinDir() + "/resfixture.dll.0409.mui");
    ASSERT_FALSE(whole.empty());
    std::vector<ResEntry> all;
    std::string error;
    ASSERT_TRUE(ParseResFile(whole.data(), whole.size(), &all, &error));
    // Starts at zero, so empty input is covered too, and stops short of the full length, which was
    // parsed above.
    for (size_t n = 0; n < whole.size(); ++n) {
        // An exact-size copy, so a read past the end shows under the sanitizers.
        std::vector<uint8_t> prefix(whole.begin(), whole.begin() + n);
        std::vector<ResEntry> e;
        if (!ParseResFile(prefix.data(), prefix.size(), &e, &error))
            continue;
        // Only a cut at an entry boundary (or in the last padding) parses.
        ASSERT_LE(e.size(), all.size()) << n;
        // Whatever survives a cut must be the leading entries of the full parse, with their data
        // inside the n bytes given. The assertion above keeps all[i] in range.
        for (size_t i = 0; i < e.size(); ++i) {
            EXPECT_EQ(all[i].offset, e[i].offset) << n;
            EXPECT_LE(e[i].offset + e[i].size, n) << n;
        }
    }
}
