// The .reg reader and writer, as tables: good files of both formats read to
// the operations they stand for, every kind of malformed file is refused at
// its line, and what the writer writes reads back to the same values.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device/text.h"
#include "regfile.h"

namespace {

using regfile::Operation;

// Gives two lowercase digits for each byte and an empty string for no data, so zero bytes and
// bytes above 0x7F stay readable when a comparison fails.
std::string Hex(const std::string &data)
{
    static const char d[] = "0123456789abcdef";
    std::string out;
    // Reading into unsigned char keeps both indexes within 0 to 15: 0xE4 gives 14 and 4, so "e4".
    // Where char is signed, the same byte would be negative and so would the shifted index.
    for (unsigned char b : data) {
        out += d[b >> 4];
        out += d[b & 15];
    }
    return out;
}

// One line per operation: "set HKLM\path|name|type|hex".
std::string Dump(const regfile::File &f)
{
    std::string out;
    for (const auto &op : f.ops) {
        // Indexed by op.kind, so the words must stay in the order of the enum's values.
        static const char *kinds[] = {"key", "-key", "set", "-value"};
        out += kinds[op.kind];
        // The root is printed by its short name, so HKEY_LOCAL_MACHINE, HKLM and hklm in a file
        // come out as the same HKLM.
        out += " " + device::ToUtf8(regfile::RootShortName(op.root));
        // A root key itself has an empty path and gets no backslash: "key HKCU".
        if (!op.path.empty())
            out += "\\" + device::ToUtf8(op.path);
        // The default value has an empty name, so its first two bars stand together, as in
        // "||1|0000". Empty data leaves a bar at the end of the line.
        if (op.kind == Operation::SetValue)
            out += "|" + device::ToUtf8(op.name) + "|" + std::to_string(op.type) + "|" + Hex(op.data);
        // A deletion has no type or data to show; for the default value the line simply ends in
        // the bar.
        if (op.kind == Operation::DeleteValue)
            out += "|" + device::ToUtf8(op.name);
        out += "\n";
    }
    return out;
}

// Encodes a whole file as UTF-16, with or without the little-endian mark FF FE, so the same kind
// of text can test the reader both with the mark and without it.
std::string Utf16File(const std::u16string &text, bool bom)
{
    return (bom ? "\xFF\xFE" : "") + regfile::Utf16Bytes(text);
}

const char kV5[] = "Windows Registry Editor Version 5.00\r\n";

// A row is a file and the Dump text it must give. The file is a std::string because the UTF-16
// cases hold zero bytes, at which a plain C string would end.
struct GoodCase {
    // Becomes the last part of the test's name, so GoogleTest needs it unique within the table and
    // made of letters, digits and underscores.
    const char *name;
    std::string file;
    const char *ops;
};

class GoodFile : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodFile, ReadsToItsOperations)
{
    regfile::File f;
    regfile::Error e;
    // A refusal ends the test here and prints the reader's own line and reason, which says more
    // than a mismatch of operations would.
    ASSERT_TRUE(regfile::Parse(GetParam().file, &f, &e)) << "line " << e.line << ": " << e.reason;
    EXPECT_EQ(GetParam().ops, Dump(f));
}

// Dwords show their bytes lowest first, so dword:FF is ff000000, and strings are UTF-16 with a
// terminator, so "a" is 61000000. A REGEDIT4 file holds hex(2) and hex(7) as one-byte text, which
// the reader widens: 25,41,25,00 becomes 2500410025000000. A version 5 file holds UTF-16 already
// and its bytes stay. The number in hex(N) is itself hex, so hex(b) is type 11. Some literals are
// split before an "e" because a \x escape would otherwise take that letter as another digit.
const GoodCase kGoodCases[] = {
    {"Version5Basics",
     std::string(kV5) +
         "\r\n[HKEY_LOCAL_MACHINE\\Software\\Velmor\\Phone]\r\n\"bMirrorCamera\"=dword:00000001\r\n"
         "\"PicFileName\"=\"a\"\r\n@=\"\"\r\n\"Blob\"=hex:01,ff,00\r\n",
     "key HKLM\\Software\\Velmor\\Phone\n"
     "set HKLM\\Software\\Velmor\\Phone|bMirrorCamera|4|01000000\n"
     "set HKLM\\Software\\Velmor\\Phone|PicFileName|1|61000000\n"
     "set HKLM\\Software\\Velmor\\Phone||1|0000\n"
     "set HKLM\\Software\\Velmor\\Phone|Blob|3|01ff00\n"},
    {"Regedit4WithLfAndAnsiStrings",
     "REGEDIT4\n\n[HKEY_CURRENT_USER\\ControlPanel\\Phone]\n\"SendCallID\"=dword:1\n"
     "\"Path\"=hex(2):25,41,25,00\n\"List\"=hex(7):61,00,62,00,00\n",
     "key HKCU\\ControlPanel\\Phone\n"
     "set HKCU\\ControlPanel\\Phone|SendCallID|4|01000000\n"
     "set HKCU\\ControlPanel\\Phone|Path|2|2500410025000000\n"
     "set HKCU\\ControlPanel\\Phone|List|7|61000000620000000000\n"},
    {"Version5StringTypesKeepTheirUtf16Bytes",
     std::string(kV5) + "[HKLM\\a]\n\"Path\"=hex(2):25,00,41,00,00,00\n\"List\"=hex(7):61,00,00,00,00,00\n",
     "key HKLM\\a\nset HKLM\\a|Path|2|250041000000\nset HKLM\\a|List|7|610000000000\n"},
    {"OtherTypesByNumber",
     std::string(kV5) + "[HKCR\\x]\n\"q\"=hex(b):01,02,03,04,05,06,07,08\n\"n\"=hex(0):\n\"big\"=hex(ffffffff):aa\n",
     "key HKCR\\x\nset HKCR\\x|q|11|0102030405060708\nset HKCR\\x|n|0|\nset HKCR\\x|big|4294967295|aa\n"},
    {"ContinuationLinesCommentsAndBlankLines",
     std::string(kV5) + "; a comment\n\n[HKLM\\a]\n  ; indented comment\n\"b\"=hex:01,02,\\\n  03,04,\\\n\t05\n\n",
     "key HKLM\\a\nset HKLM\\a|b|3|0102030405\n"},
    {"EscapesInNamesAndStrings",
     std::string(kV5) + "[HKLM\\a]\n\"back\\\\slash \\\"q\\\"\"=\"C:\\\\dir\\\\\"\n",
     "key HKLM\\a\nset HKLM\\a|back\\slash \"q\"|1|43003a005c006400690072005c000000\n"},
    {"Deletions",
     std::string(kV5) + "[-HKEY_LOCAL_MACHINE\\Software\\Old]\n[HKLM\\a]\n\"gone\"=-\n@=-\n",
     "-key HKLM\\Software\\Old\nkey HKLM\\a\n-value HKLM\\a|gone\n-value HKLM\\a|\n"},
    {"LenientSpellings",
     std::string(kV5) + "[hklm\\a] ; comment\n\"d\" = DWORD:FF ; comment\n\"s\"= \"x\"\t\n\"e\"=hex:\n",
     "key HKLM\\a\nset HKLM\\a|d|4|ff000000\nset HKLM\\a|s|1|78000000\nset HKLM\\a|e|3|\n"},
    {"CarriageReturnLineEnds", std::string("REGEDIT4\r[HKU\\a]\r\"v\"=dword:2\r"),
     "key HKU\\a\nset HKU\\a|v|4|02000000\n"},
    {"KeyNameWithABracket", std::string(kV5) + "[HKLM\\a]b]\n", "key HKLM\\a]b\n"},
    {"RootKeyItself", std::string(kV5) + "[HKEY_CURRENT_USER]\n\"v\"=dword:0\n",
     "key HKCU\nset HKCU|v|4|00000000\n"},
    {"Utf8WithByteOrderMark", "\xEF\xBB\xBF" + std::string(kV5) + "[HKLM\\Gr\xC3\xB6\xC3\x9F" "e]\n\"\xE2\x82\xAC\"=\"\xC3\xA4\"\n",
     "key HKLM\\Gr\xC3\xB6\xC3\x9F" "e\nset HKLM\\Gr\xC3\xB6\xC3\x9F" "e|\xE2\x82\xAC|1|e4000000\n"},
    {"Utf16WithByteOrderMark",
     Utf16File(u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\\u00C4]\r\n\"v\"=\"\u20AC\"\r\n", true),
     "key HKLM\\\xC3\x84\nset HKLM\\\xC3\x84|v|1|ac200000\n"},
    {"Utf16WithoutByteOrderMark", Utf16File(u"REGEDIT4\n[HKLM\\a]\n\"v\"=dword:3\n", false),
     "key HKLM\\a\nset HKLM\\a|v|4|03000000\n"},
    {"Regedit4AnsiFileIsWindows1252", "REGEDIT4\n[HKLM\\a]\n\"v\"=\"\xE4\x80\"\n",
     "key HKLM\\a\nset HKLM\\a|v|1|e400ac200000\n"},
};

// The lambda names each test after its row, so a failure reads
// RegFile/GoodFile.ReadsToItsOperations/Deletions instead of ending in a bare index.
INSTANTIATE_TEST_SUITE_P(RegFile, GoodFile, ::testing::ValuesIn(kGoodCases),
                         [](const ::testing::TestParamInfo<GoodCase> &i) { return std::string(i.param.name); });

// A row is a file the reader must refuse, with the place and part of the message it must give.
struct BadCase {
    const char *name;
    std::string file;
    int line;
    const char *reason;  // a part of the reason
};

// A separate fixture from GoodFile because a TEST_P runs over all the parameters of its suite;
// sharing one would feed the bad files to the test that expects success.
class BadFile : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFile, IsRefusedAtItsLine)
{
    regfile::File f;
    // Starts with one leftover operation, so the emptiness check at the end shows that a failed
    // Parse clears its output. With a fresh File it would pass even if nothing were cleared.
    f.ops.resize(1);
    regfile::Error e;
    ASSERT_FALSE(regfile::Parse(GetParam().file, &f, &e));
    EXPECT_EQ(GetParam().line, e.line) << e.reason;
    // Only a part of the message is looked for, so its wording can grow around that part without
    // breaking the row.
    EXPECT_NE(std::string::npos, e.reason.find(GetParam().reason)) << e.reason;
    EXPECT_TRUE(f.ops.empty());
}

// Must stay above the table below: objects in one source file are initialised in order, and the
// rows copy this string while they are being built.
const std::string kKey = std::string(kV5) + "[HKLM\\a]\n";  // values go on line 3

const BadCase kBadCases[] = {
    {"Empty", "", 1, "not a registry file"},
    {"NoHeader", "[HKLM\\a]\n", 1, "not a registry file"},
    {"OtherHeader", "REGEDIT5\n", 1, "not a registry file"},
    {"ValueBeforeAnyKey", std::string(kV5) + "\n\"a\"=dword:1\n", 3, "before the first [key]"},
    {"KeyWithoutBracket", std::string(kV5) + "[HKLM\\a\n", 2, "no closing ']'"},
    {"UnknownRoot", std::string(kV5) + "[HKEY_LOCAL\\a]\n", 2, "unknown root key 'HKEY_LOCAL'"},
    {"EmptyKeyName", std::string(kV5) + "[HKLM\\a\\\\b]\n", 2, "empty key name"},
    {"TrailingBackslash", std::string(kV5) + "[HKLM\\a\\]\n", 2, "empty key name"},
    {"LongKeyName", std::string(kV5) + "[HKLM\\" + std::string(256, 'k') + "]\n", 2, "longer than 255"},
    {"DeletingARoot", std::string(kV5) + "[-HKEY_CURRENT_USER]\n", 2, "root key cannot be deleted"},
    {"ValueInADeletedKey", std::string(kV5) + "[-HKLM\\a]\n\"v\"=dword:1\n", 3, "deleted key"},
    {"TextAfterKey", std::string(kV5) + "[HKLM\\a] x\n", 2, "after the key name"},
    {"UnknownLine", kKey + "v=1\n", 3, "expected a [key] line"},
    {"NoEquals", kKey + "\"v\" dword:1\n", 3, "expected '='"},
    {"NoData", kKey + "\"v\"=\n", 3, "no data"},
    {"UnterminatedName", kKey + "\"v=dword:1\n", 3, "value name has no closing quote"},
    {"UnterminatedString", kKey + "\"v\"=\"abc\n", 3, "string has no closing quote"},
    {"SingleBackslashInString", kKey + "\"v\"=\"C:\\dir\"\n", 3, "unknown escape"},
    {"TextAfterString", kKey + "\"v\"=\"a\" b\n", 3, "after the string"},
    {"UnknownDataType", kKey + "\"v\"=qword:1\n", 3, "unknown value data"},
    {"BareNumber", kKey + "\"v\"=1234\n", 3, "unknown value data"},
    {"DwordWithoutDigits", kKey + "\"v\"=dword:\n", 3, "1 to 8 hex digits"},
    {"DwordTooLong", kKey + "\"v\"=dword:123456789\n", 3, "at most 8"},
    {"DwordNotHex", kKey + "\"v\"=dword:12g\n", 3, "after the dword"},
    {"HexTypeUnclosed", kKey + "\"v\"=hex(2:00\n", 3, "hex(N)"},
    {"HexTypeEmpty", kKey + "\"v\"=hex():00\n", 3, "hex(N)"},
    {"HexWithoutColon", kKey + "\"v\"=hex 00\n", 3, "expected ':'"},
    {"BadHexByte", kKey + "\"v\"=hex:0g\n", 3, "in hex data"},
    {"ThreeDigitByte", kKey + "\"v\"=hex:123\n", 3, "at most two digits"},
    {"MissingByteAfterComma", kKey + "\"v\"=hex:01,\n", 3, "missing after the last ','"},
    {"DoubleComma", kKey + "\"v\"=hex:01,,02\n", 3, "expected a hex byte"},
    {"FaultOnAContinuationLine", kKey + "\"v\"=hex:01,\\\n  02,\\\n  zz\n", 5, "expected a hex byte"},
    {"ContinuationPastTheEnd", kKey + "\"v\"=hex:01,\\", 3, "the file ends inside a continued value"},
    {"ContinuationBeforeTheLastLineEnd", kKey + "\"v\"=hex:01,\\\r\n", 3, "the file ends inside a continued value"},
    {"ContinuationBeforeBlankLines", kKey + "\"v\"=hex:01,\\\n\n  \n", 3, "the file ends inside a continued value"},
    {"Utf16MarkBeforeUtf8Text", "\xFF\xFE" + std::string(kV5), 1, "the byte order mark says UTF-16, but the text"},
    {"InvalidUtf8", kKey + "\"v\"=\"ok\"\n\"w\"=\"\xC3\x28\"\n", 4, "not valid UTF-8"},
    {"Utf16BigEndian", "\xFE\xFF" + std::string(kV5), 1, "big-endian"},
    {"Utf16OddLength", Utf16File(u"REGEDIT4\n[HKLM\\a]\n", true) + "x", 3, "middle of a UTF-16 character"},
    {"UnpairedSurrogateInUtf16", Utf16File(u"REGEDIT4\n[HKLM\\a]\n\"v\"=\"", true) + std::string("\x00\xD8\"\x00", 4), 3,
     "unpaired surrogate"},
    {"NulCharacter", kKey + std::string("\"v\"=\"a\0b\"\n", 10), 3, "NUL"},
};

// The prefix RegFile can serve twice because the suite names differ: RegFile/GoodFile and
// RegFile/BadFile.
INSTANTIATE_TEST_SUITE_P(RegFile, BadFile, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase> &i) { return std::string(i.param.name); });

using regfile::Utf16Bytes;

// Copies the number's four bytes as they lie in memory, 7 giving 07 00 00 00 on a little-endian
// machine. The explicit length keeps the zero bytes.
std::string Dword(uint32_t v) { return std::string((const char *)&v, 4); }

// Pins the exact text, where the round trip below would also accept another spelling of the same
// values.
TEST(RegFileWrite, WritesTheVersion5Format)
{
    // Utf16Bytes adds no terminator, so string data gets its two zero bytes by hand. The last key
    // has no values and must still be written, since an empty key is part of the registry too.
    std::vector<regfile::Key> keys = {
        {regfile::Root::LocalMachine,
         u"Software\\Velmor",
         {{u"", regfile::kSz, Utf16Bytes(u"x\"y\\")+ std::string(2, '\0')},
          {u"n", regfile::kDword, Dword(0xABCDEF01)},
          {u"b", regfile::kBinary, "\x01\x02"},
          {u"e", regfile::kExpandSz, Utf16Bytes(u"%A%") + std::string(2, '\0')}}},
        {regfile::Root::CurrentUser, u"", {}},
    };
    std::string text, why;
    ASSERT_TRUE(regfile::Write(keys, &text, &why)) << why;
    // The text starts at the header with no byte order mark. An empty value name becomes @, quotes
    // and backslashes are escaped, a dword has eight lowercase digits, and an expandable string is
    // written as its raw bytes. A blank line follows each key, the empty one included.
    EXPECT_EQ("Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Velmor]\r\n"
              "@=\"x\\\"y\\\\\"\r\n"
              "\"n\"=dword:abcdef01\r\n"
              "\"b\"=hex:01,02\r\n"
              "\"e\"=hex(2):25,00,41,00,25,00,00,00\r\n"
              "\r\n"
              "[HKEY_CURRENT_USER]\r\n"
              "\r\n",
              text);
}

TEST(RegFileWrite, WhatItWritesReadsBackIdentically)
{
    // 300 bytes run through all 256 byte values and on to 43. At three characters a byte that is
    // about 900 columns, so the writer has to wrap the data.
    std::string long_binary;
    for (int i = 0; i < 300; ++i)
        long_binary += (char)i;
    // Many of these strings do not fit between quotes: the reader refuses a NUL or a lone
    // surrogate in a file's text, and a quoted string always reads back with a terminator, which
    // "no terminator" lacks. "short dword" has three bytes where dword: would give four. Type and
    // bytes must survive whichever form the writer picks. The first path ends in "]", so the
    // reader must not close the key at that bracket.
    std::vector<regfile::Key> keys = {
        {regfile::Root::LocalMachine,
         u"Software\\Gr\u00F6\u00DFe\\\u20AC]",
         {
             {u"", regfile::kSz, Utf16Bytes(u"default") + std::string(2, '\0')},
             {u"quote\"back\\slash", regfile::kSz, Utf16Bytes(u"a\"b\\c") + std::string(2, '\0')},
             {u"empty", regfile::kSz, std::string(2, '\0')},
             {u"no terminator", regfile::kSz, Utf16Bytes(u"abc")},
             {u"odd size", regfile::kSz, "abc"},
             {u"line break", regfile::kSz, Utf16Bytes(u"a\r\nb") + std::string(2, '\0')},
             {u"inner nul", regfile::kSz, Utf16Bytes(std::u16string(u"a\0b", 3)) + std::string(2, '\0')},
             {u"lone surrogate", regfile::kSz, Utf16Bytes(std::u16string(1, (char16_t)0xD800)) + std::string(2, '\0')},
             {u"pair", regfile::kSz, Utf16Bytes(u"\U0001F600") + std::string(2, '\0')},
             {u"short dword", regfile::kDword, "\x01\x02\x03"},
             {u"dword", regfile::kDword, Dword(7)},
             {u"long binary", regfile::kBinary, long_binary},
             {u"empty binary", regfile::kBinary, ""},
             {u"multi", regfile::kMultiSz, Utf16Bytes(std::u16string(u"a\0bc\0\0", 6))},
             {u"custom type", 0x12345, "\xFF"},
             {u"\u00E4\u00F6 ; = [x]", regfile::kDword, Dword(0)},
         }},
        {regfile::Root::ClassesRoot, u"CLSID\\{B1AEBF6B-87A1-4451-8F28-C44995BECD20}\\InprocServer32",
         {{u"", regfile::kSz, Utf16Bytes(u"\\Windows\\matchpad.dll") + std::string(2, '\0')}}},
        {regfile::Root::Users, u"empty key", {}},
    };
    std::string text, why;
    ASSERT_TRUE(regfile::Write(keys, &text, &why)) << why;
    regfile::File f;
    regfile::Error e;
    ASSERT_TRUE(regfile::Parse(text, &f, &e)) << "line " << e.line << ": " << e.reason << "\n" << text;
    EXPECT_EQ(regfile::Format::Version5, f.format);
    // Walks the operations in step with the keys: one CreateKey, then one SetValue for each value
    // in the order given. Here that makes 3 keys and 17 values, 20 operations.
    size_t i = 0;
    for (const auto &k : keys) {
        // Checked before indexing, so a missing operation ends the test instead of reading past
        // the vector.
        ASSERT_LT(i, f.ops.size());
        EXPECT_EQ(Operation::CreateKey, f.ops[i].kind);
        EXPECT_EQ(k.root, f.ops[i].root);
        EXPECT_EQ(k.path, f.ops[i].path);
        ++i;
        for (const auto &v : k.values) {
            ASSERT_LT(i, f.ops.size());
            const auto &op = f.ops[i++];
            EXPECT_EQ(Operation::SetValue, op.kind);
            EXPECT_EQ(v.name, op.name);
            EXPECT_EQ(v.type, op.type) << device::ToUtf8(v.name);
            EXPECT_EQ(Hex(v.data), Hex(op.data)) << device::ToUtf8(v.name);
        }
    }
    // Catches operations left over after the last key, which the loop would not see.
    EXPECT_EQ(i, f.ops.size());
    // Long hex data is wrapped into lines of about 80 columns.
    size_t longest = 0, start = 0;
    // Measures each line without its CRLF and steps over the two characters to the next. Lengths
    // are in bytes, so a non-ASCII letter in a name counts more than once.
    for (size_t p; (p = text.find("\r\n", start)) != std::string::npos; start = p + 2)
        longest = std::max(longest, p - start);
    EXPECT_LE(longest, 80u);
}

// A line break can be kept in string data, as the round trip shows, but not in a key path or a
// value name. Write must fail and give a reason, since the text would otherwise break off in the
// middle of a name.
TEST(RegFileWrite, RefusesNamesAFileCannotHold)
{
    std::string text, why;
    EXPECT_FALSE(regfile::Write({{regfile::Root::LocalMachine, u"a\nb", {}}}, &text, &why));
    EXPECT_NE(std::string::npos, why.find("cannot hold")) << why;
    EXPECT_FALSE(regfile::Write({{regfile::Root::LocalMachine, u"a", {{u"x\ry", regfile::kDword, Dword(1)}}}}, &text,
                                &why));
}

// Long and short root names are taken in either case. The path comes back without the root and its
// backslash, and empty when the text is the root alone.
TEST(RegFileKeyPath, ReadsEveryRootSpelling)
{
    struct Case {
        const char16_t *text;
        regfile::Root root;
        const char16_t *path;
    } cases[] = {
        {u"HKLM\\Software\\Velmor", regfile::Root::LocalMachine, u"Software\\Velmor"},
        {u"HKEY_LOCAL_MACHINE\\Software", regfile::Root::LocalMachine, u"Software"},
        {u"hkcu\\ControlPanel\\Phone", regfile::Root::CurrentUser, u"ControlPanel\\Phone"},
        {u"HKEY_CLASSES_ROOT", regfile::Root::ClassesRoot, u""},
        {u"HKCR\\CLSID", regfile::Root::ClassesRoot, u"CLSID"},
        {u"HKU\\x", regfile::Root::Users, u"x"},
    };
    for (const auto &c : cases) {
        regfile::Root root;
        std::u16string path;
        std::string why;
        ASSERT_TRUE(regfile::ParseKeyPath(c.text, &root, &path, &why)) << why;
        EXPECT_EQ(c.root, root);
        EXPECT_EQ(std::u16string(c.path), path);
    }
    // An unknown root, an empty text and a path that starts without a root are all refused; no
    // root is assumed for the caller.
    regfile::Root root;
    std::u16string path;
    std::string why;
    EXPECT_FALSE(regfile::ParseKeyPath(u"HKEY_LOCAL\\x", &root, &path, &why));
    EXPECT_FALSE(regfile::ParseKeyPath(u"", &root, &path, &why));
    EXPECT_FALSE(regfile::ParseKeyPath(u"Software\\Velmor", &root, &path, &why));
}

}  // namespace
