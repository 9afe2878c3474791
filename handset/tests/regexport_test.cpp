// handset reg export run as a program: the UTF-16LE file the registry editors
// write, its --utf8 form, and both read back by reg import.

#include <windows.h>

#include <fstream>
#include <sstream>

#include "device/text.h"
#include "testing/testsupport.h"

namespace {

using testing_support::FreshImageTest;
using testing_support::ProcessResult;
using testing_support::RunProgram;

// Binary mode keeps the CR LF pairs and zero bytes that the tests compare. A file that cannot be
// opened gives an empty string, which then fails the comparison.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// ASCII text as UTF-16LE bytes, written out by hand so the expectations do
// not lean on the converter under test.
std::string Le(const char *ascii)
{
    std::string out;
    for (const char *p = ascii; *p; ++p) {
        out += *p;
        out += '\0';
    }
    return out;
}

// One registry value as raw bytes: data includes a string's terminator only if it was put there,
// and an empty name stands for the key's default value.
struct Value {
    std::u16string name;
    DWORD type;
    std::string data;
};

// Copies the code units in the host's byte order, which is the registry's on a little-endian
// machine. u"abc" gives 8 bytes, or 6 when terminated is false.
std::string Utf16(const std::u16string &s, bool terminated = true)
{
    std::string out((const char *)s.data(), s.size() * 2);
    if (terminated)
        out.append(2, '\0');
    return out;
}

class RegExportTest : public FreshImageTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, then store() makes the image, so it is there before any
        // test writes keys or starts the program.
        FreshImageTest::SetUp();
        ASSERT_NE(nullptr, store());
    }
    ProcessResult Handset(const std::vector<std::string> &args) { return RunProgram("handset", args); }

    // Creates the key along with any missing parents, or opens it if it exists, and adds the
    // values to it. A failed ASSERT leaves only this helper, not the calling test.
    static void SetValues(LPCWSTR path, const std::vector<Value> &values)
    {
        HKEY k;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0, nullptr, &k, nullptr));
        // The size passed is exactly that of data, so unterminated strings and empty values are
        // stored as given.
        for (const auto &v : values)
            ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, v.name.c_str(), 0, v.type, (const BYTE *)v.data.data(),
                                                    (DWORD)v.data.size()))
                << device::ToUtf8(v.name);
        RegCloseKey(k);
    }

    // The value as the registry holds it: type and exact bytes.
    static bool Query(LPCWSTR path, const std::u16string &name, DWORD *type, std::string *data)
    {
        HKEY k;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, 0, &k) != ERROR_SUCCESS)
            return false;
        DWORD size = 0;
        // The first call, without a buffer, fetches the type and the size; the second fills a
        // string of that size. An empty value needs no second call and succeeds with empty data.
        LONG r = RegQueryValueExW(k, name.c_str(), nullptr, type, nullptr, &size);
        data->assign(size, '\0');
        if (r == ERROR_SUCCESS && size)
            r = RegQueryValueExW(k, name.c_str(), nullptr, type, (BYTE *)&(*data)[0], &size);
        RegCloseKey(k);
        return r == ERROR_SUCCESS;
    }
};

TEST_F(RegExportTest, TheFileIsUtf16LeWithItsByteOrderMarkAndCrLf)
{
    // A key name with a letter outside ASCII and one outside the BMP.
    SetValues(u"Software\\\u00C4\U0001D11E", {{u"\u00E9", REG_DWORD, std::string("\x01\0\0\0", 4)}});
    std::string file = image_dir() + "/out.reg";
    // The program takes the key name as UTF-8: C3 84 is U+00C4 and F0 9D 84 9E is U+1D11E.
    ProcessResult r = Handset({"reg", "export", "HKLM\\Software\\\xC3\x84\xF0\x9D\x84\x9E", file});
    ASSERT_EQ(0, r.exit_code) << r.output;
    // Strings holding a zero byte are given an explicit length, or they would end at it. U+1D11E
    // becomes the surrogates D834 DD1E, stored low byte first as 34 D8 1E DD.
    std::string expected = std::string("\xFF\xFE") + Le("Windows Registry Editor Version 5.00\r\n\r\n") +
                           Le("[HKEY_LOCAL_MACHINE\\Software\\") + std::string("\xC4\x00", 2) +
                           "\x34\xD8\x1E\xDD" + Le("]\r\n\"") + std::string("\xE9\x00", 2) +
                           Le("\"=dword:00000001\r\n\r\n");
    EXPECT_EQ(expected, ReadFile(file));
}

TEST_F(RegExportTest, BothFormsImportBackEveryValueTypeExactly)
{
    const char16_t *const kKey = u"Software\\Export\\\u00DCbersicht";
    // Chosen so that a lossy round trip shows: the unterminated string must return as 6 bytes, not
    // 8, the empty binary as no bytes, and the multi-string with both its inner and final
    // terminators. The dword and big endian entries hold the same number, 0x12345678, in opposite
    // byte orders, so a swap would be caught.
    const std::vector<Value> values = {
        {u"", REG_SZ, Utf16(u"default")},
        {u"sz", REG_SZ, Utf16(u"\\My Documents\\\u00E9t\u00E9 \"1\" \U0001D11E.jpg")},
        {u"no terminator", REG_SZ, Utf16(u"abc", false)},
        {u"expand", REG_EXPAND_SZ, Utf16(u"%windir%\\x")},
        {u"multi", REG_MULTI_SZ, Utf16(u"one") + Utf16(u"\u20AC") + std::string(2, '\0')},
        {u"dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
        {u"binary", REG_BINARY, std::string("\x00\xFF\x10", 3) + std::string(100, 'b')},
        {u"empty binary", REG_BINARY, ""},
        {u"qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
        {u"none", REG_NONE, std::string("\x00", 1)},
        {u"big endian", REG_DWORD_BIG_ENDIAN, std::string("\x12\x34\x56\x78", 4)},
        {u"\u00E4\u00F6\u00FC \u20AC", REG_SZ, Utf16(u"name outside ASCII")},
    };
    SetValues(kKey, values);
    SetValues(u"Software\\Export\\\u00DCbersicht\\sub", {{u"d", REG_DWORD, std::string("\0\0\0\0", 4)}});
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8 ? "--utf8" : "UTF-16LE");
        std::string file = image_dir() + (utf8 ? "/utf8.reg" : "/utf16.reg");
        std::vector<std::string> args = {"reg", "export", "HKLM\\Software\\Export", file};
        // Position 2 is just after "export", so the option comes before the key and the file name.
        if (utf8)
            args.insert(args.begin() + 2, "--utf8");
        ProcessResult r = Handset(args);
        ASSERT_EQ(0, r.exit_code) << r.output;
        // With the tree gone, whatever is read below can come only from the import. The second
        // pass exports what the first one restored, so the order of export, delete and import
        // matters.
        ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Export"));
        r = Handset({"reg", "import", file});
        ASSERT_EQ(0, r.exit_code) << r.output;
        for (const auto &v : values) {
            DWORD type = 0;
            std::string data;
            ASSERT_TRUE(Query(kKey, v.name, &type, &data)) << device::ToUtf8(v.name);
            EXPECT_EQ(v.type, type) << device::ToUtf8(v.name);
            EXPECT_EQ(v.data, data) << device::ToUtf8(v.name);
        }
        DWORD type = 0;
        std::string data;
        // The export names only the top key, so finding this value shows that keys further down
        // were written and restored too.
        EXPECT_TRUE(Query(u"Software\\Export\\\u00DCbersicht\\sub", u"d", &type, &data));
    }
}

TEST_F(RegExportTest, Utf8KeepsTheSameTextForDiffing)
{
    SetValues(u"Software\\\u00C4", {{u"\u00E9", REG_SZ, Utf16(u"\u20AC")}});
    // With no file name, the export goes to the program's output, where the two forms can be
    // compared directly.
    ProcessResult utf16 = Handset({"reg", "export", "HKLM\\Software\\\xC3\x84"});
    ProcessResult utf8 = Handset({"reg", "export", "--utf8", "HKLM\\Software\\\xC3\x84"});
    ASSERT_EQ(0, utf16.exit_code) << utf16.output;
    ASSERT_EQ(0, utf8.exit_code) << utf8.output;
    // The exact match also shows that the UTF-8 form starts without a byte order mark.
    EXPECT_EQ("Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\\xC3\x84]\r\n"
              "\"\xC3\xA9\"=\"\xE2\x82\xAC\"\r\n"
              "\r\n",
              utf8.output);
    // One text in two encodings: the UTF-16LE form is the UTF-8 one, unit by unit.
    ASSERT_EQ(0u, utf16.output.size() % 2);
    ASSERT_EQ("\xFF\xFE", utf16.output.substr(0, 2));
    std::u16string units;
    // Starts after the two-byte mark and joins each pair low byte first: AC 20 gives 0x20AC.
    // Without the unsigned casts, a byte such as AC could be sign-extended and overwrite the high
    // half.
    for (size_t i = 2; i + 1 < utf16.output.size(); i += 2)
        units += (char16_t)((unsigned char)utf16.output[i] | ((unsigned char)utf16.output[i + 1] << 8));
    EXPECT_EQ(device::ToUtf16(utf8.output), units);

    ProcessResult bad = Handset({"reg", "export", "--utf16", "HKLM\\Software"});
    EXPECT_EQ(2, bad.exit_code);
    EXPECT_NE(std::string::npos, bad.output.find("unknown option --utf16 for reg export")) << bad.output;
}

// reg export and reg query read keys by the registry's enumeration: a key of
// more values and subkeys than one batch of it comes out whole, each entry
// once, in folded order (upper- and lower-case names interleaved).
TEST_F(RegExportTest, KeysOfMoreEntriesThanABatchAreExportedAndQueriedWhole)
{
    // The expected texts are built in the same loops that write the keys, so a lost, repeated or
    // misplaced entry breaks an exact comparison.
    std::vector<Value> values;
    std::string value_lines, query_lines, subkey_sections, subkey_lines;
    for (int i = 0; i < 150; ++i) {
        char name[8], line[64];
        // Odd numbers get a capital letter. Folded order is then plain counting order, v000, V001,
        // v002, while a case-sensitive sort would put every V name first.
        snprintf(name, sizeof name, i % 2 ? "V%03d" : "v%03d", i);
        values.push_back({device::ToUtf16(name), REG_DWORD, std::string((const char *)&i, 4)});
        // For i = 10 the export line is "v010"=dword:0000000a and the query line shows 0xa (10).
        snprintf(line, sizeof line, "\"%s\"=dword:%08x\r\n", name, i);
        value_lines += line;
        snprintf(line, sizeof line, "    %s  REG_DWORD  0x%x (%d)\n", name, i, i);
        query_lines += line;
    }
    SetValues(u"Software\\Big", values);
    for (int i = 0; i < 100; ++i) {
        char name[8];
        snprintf(name, sizeof name, i % 2 ? "K%03d" : "k%03d", i);
        std::u16string path = u"Software\\Big\\" + device::ToUtf16(name);
        SetValues(path.c_str(), {{u"n", REG_DWORD, std::string((const char *)&i, 4)}});
        char section[96];
        snprintf(section, sizeof section, "[HKEY_LOCAL_MACHINE\\Software\\Big\\%s]\r\n\"n\"=dword:%08x\r\n\r\n",
                 name, i);
        subkey_sections += section;
        subkey_lines += std::string("HKLM\\Software\\Big\\") + name + "\n";
    }
    ProcessResult exported = Handset({"reg", "export", "--utf8", "HKLM\\Software\\Big"});
    ASSERT_EQ(0, exported.exit_code) << exported.output;
    // The key's own values come first, closed by a blank line, and then one section for each
    // subkey.
    EXPECT_EQ("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Big]\r\n" + value_lines +
                  "\r\n" + subkey_sections,
              exported.output);
    ProcessResult query = Handset({"reg", "query", "HKLM\\Software\\Big"});
    ASSERT_EQ(0, query.exit_code) << query.output;
    // Without /s the query lists subkeys by path alone, under the short root name HKLM, and leaves
    // out their values.
    EXPECT_EQ("HKLM\\Software\\Big\n" + query_lines + "\n" + subkey_lines, query.output);
}

}  // namespace
