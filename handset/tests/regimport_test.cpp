// Importing .reg files into the device registry and exporting it again,
// through COREDLL's registry API as the handset does.

#include <windows.h>

#include "registryio.h"
#include "regfile.h"
#include "testing/testsupport.h"

namespace {

using testing_support::FreshImageTest;

// Import goes from text through Parse to ApplyFile, and Export from ReadTree through Write back to
// text. The tests check the result through the registry API itself, so a mistake shared by both
// directions would still show.
class RegImportTest : public FreshImageTest {
protected:
    // Every text given here is meant to be well formed, so a parse error is recorded as a test
    // failure. A false result without such a failure means the registry refused the file, which is
    // what the failure tests expect.
    bool Import(const std::string &text, std::string *why = nullptr)
    {
        regfile::File file;
        regfile::Error error;
        if (!regfile::Parse(text, &file, &error)) {
            ADD_FAILURE() << "line " << error.line << ": " << error.reason;
            return false;
        }
        std::string reason;
        bool ok = handset::ApplyFile(file, nullptr, &reason);
        // Set after ApplyFile on success and failure alike, but left as it was when the text did
        // not parse.
        if (why)
            *why = reason;
        return ok;
    }

    // Any error on opening counts as absent; the handle is closed again so that the check leaves
    // nothing open.
    static bool KeyExists(HKEY root, LPCWSTR path)
    {
        HKEY k;
        if (RegOpenKeyExW(root, path, 0, 0, &k) != ERROR_SUCCESS)
            return false;
        RegCloseKey(k);
        return true;
    }

    // Hands back the first error, so a missing key and a missing value both give
    // ERROR_FILE_NOT_FOUND. A caller that must tell them apart checks the key some other way.
    static LONG QueryDword(HKEY root, LPCWSTR path, LPCWSTR name, DWORD *out)
    {
        HKEY k;
        LONG r = RegOpenKeyExW(root, path, 0, 0, &k);
        if (r)
            return r;
        // The size is read and written by the query: room for four bytes going in, the stored
        // length coming out.
        DWORD size = 4, type = 0;
        r = RegQueryValueExW(k, name, nullptr, &type, (LPBYTE)out, &size);
        RegCloseKey(k);
        return r;
    }

    // Uses EXPECT because GoogleTest's ASSERT macros return without a value and so cannot stand in
    // a function that returns a string.
    std::string Export(regfile::Root root, const std::u16string &path)
    {
        std::vector<regfile::Key> keys;
        EXPECT_EQ(ERROR_SUCCESS, handset::ReadTree(root, path, &keys));
        std::string text, why;
        EXPECT_TRUE(regfile::Write(keys, &text, &why)) << why;
        return text;
    }
};

TEST_F(RegImportTest, AppliesKeysValuesAndDeletions)
{
    ASSERT_TRUE(Import("REGEDIT4\n[HKEY_LOCAL_MACHINE\\Software\\Velmor\\Phone\\Sub\\Deep]\n"
                       "[HKEY_LOCAL_MACHINE\\Software\\Velmor\\Phone]\n\"a\"=dword:1\n\"b\"=dword:2\n"));
    // Key and value names match without regard to case, so "A" in velmor\PHONE overwrites "a" with
    // 7. Deleting a key or value that is not there is no error and must not stop the rest of the
    // file.
    ASSERT_TRUE(Import("Windows Registry Editor Version 5.00\n"
                       "[-HKEY_LOCAL_MACHINE\\Software\\Velmor\\Phone\\Sub]\n"
                       "[-HKEY_LOCAL_MACHINE\\Software\\Never\\There]\n"
                       "[HKLM\\SOFTWARE\\velmor\\PHONE]\n\"A\"=dword:7\n\"b\"=-\n\"missing\"=-\n"));
    DWORD v = 0;
    EXPECT_EQ(ERROR_SUCCESS, QueryDword(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", u"a", &v));
    EXPECT_EQ(7u, v);
    // The key was just opened for "a", so this error can only mean that the value is gone.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, QueryDword(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", u"b", &v));
    // The deletion took the whole subtree.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone\\Sub"));
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone\\Sub\\Deep"));
}

TEST_F(RegImportTest, AFailureHalfwayImportsNothing)
{
    // The second section reaches a key the registry refuses.
    store()->SetSetting("fault.registry.key", "HKLM\\Software\\Locked");
    std::string why;
    EXPECT_FALSE(Import("REGEDIT4\n[HKLM\\Software\\First]\n\"v\"=dword:1\n"
                        "[-HKLM\\Software\\Keep]\n"
                        "[HKLM\\Software\\Locked\\Sub]\n\"w\"=dword:2\n",
                        &why));
    EXPECT_NE(std::string::npos, why.find("line 5")) << why;
    EXPECT_NE(std::string::npos, why.find("HKLM\\Software\\Locked\\Sub")) << why;
    // This section came before the refused one, so its key must not remain after the failure.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\First"));
    store()->SetSetting("fault.registry.key", "");
    // And a file that deletes a key keeps it when it fails later.
    ASSERT_TRUE(Import("REGEDIT4\n[HKLM\\Software\\Keep]\n"));
    store()->SetSetting("fault.registry.key", "HKLM\\Software\\Locked");
    // The deletion stands before the refused key, so Keep has to survive or be put back, whichever
    // way ApplyFile works.
    EXPECT_FALSE(Import("REGEDIT4\n[-HKLM\\Software\\Keep]\n[HKLM\\Software\\Locked]\n"));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, u"Software\\Keep"));
}

TEST_F(RegImportTest, ExportThenImportGivesTheSameRegistry)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, nullptr, 0, 0,
                                             nullptr, &k, nullptr));
    DWORD one = 1;
    RegSetValueExW(k, u"bMirrorCamera", 0, REG_DWORD, (const BYTE *)&one, 4);
    // Sizes are in bytes and count the terminator: length plus one, times two.
    RegSetValueExW(k, u"PicFileName", 0, REG_SZ, (const BYTE *)u"\\My Pictures\\\u00E9t\u00E9.jpg",
                   (DWORD)(wcslen(u"\\My Pictures\\\u00E9t\u00E9.jpg") + 1) * 2);
    RegSetValueExW(k, u"", 0, REG_SZ, (const BYTE *)u"d", 4);
    // Four bytes are just the two letters, with no terminator; the check at the end wants the same
    // four back.
    RegSetValueExW(k, u"unterminated", 0, REG_SZ, (const BYTE *)u"ab", 4);
    // The literal's own closing zero supplies the second terminator: a, 0, b, 0, 0 is five units,
    // ten bytes.
    RegSetValueExW(k, u"list", 0, REG_MULTI_SZ, (const BYTE *)u"a\0b\0", 10);
    RegSetValueExW(k, u"path", 0, REG_EXPAND_SZ, (const BYTE *)u"%W%", 8);
    BYTE bytes[200];
    // The cast wraps at 256, so i = 37 gives 259, stored as 3. Bytes above 0x7F and a zero are
    // among the 200.
    for (int i = 0; i < 200; ++i)
        bytes[i] = (BYTE)(i * 7);
    RegSetValueExW(k, u"blob", 0, REG_BINARY, bytes, sizeof bytes);
    RegSetValueExW(k, u"none", 0, REG_NONE, nullptr, 0);
    HKEY sub;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(k, u"PhoneExtendSetting\\Deeper", 0, nullptr, 0, 0, nullptr, &sub,
                                             nullptr));
    RegSetValueExW(sub, u"x", 0, REG_DWORD, (const BYTE *)&one, 4);
    RegCloseKey(sub);
    RegCloseKey(k);

    std::string first = Export(regfile::Root::LocalMachine, u"SOFTWARE\\velmor");
    // Written under the keys' own spelling, whatever the caller typed.
    EXPECT_NE(std::string::npos, first.find("\r\n[HKEY_LOCAL_MACHINE\\Software\\Velmor]\r\n")) << first;
    // Phone and the keys below it still exist here, so the call has to remove the whole subtree
    // for the import to start from nothing.
    ASSERT_EQ(ERROR_SUCCESS, RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Velmor"));
    ASSERT_TRUE(Import(first));
    // Comparing the two texts covers names, types, data and order at once, including the subkeys
    // and the empty REG_NONE value.
    EXPECT_EQ(first, Export(regfile::Root::LocalMachine, u"Software\\Velmor"));
    // The values came back with their exact bytes.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, 0, &k));
    BYTE out[256];
    DWORD size = sizeof out, type = 0;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"blob", nullptr, &type, out, &size));
    EXPECT_EQ((DWORD)REG_BINARY, type);
    ASSERT_EQ(sizeof bytes, size);
    EXPECT_EQ(0, memcmp(bytes, out, sizeof bytes));
    // The query before stored 200 here, so the full room is set again for the next one.
    size = sizeof out;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"unterminated", nullptr, &type, out, &size));
    EXPECT_EQ(4u, size);
    RegCloseKey(k);
}

// The error comes back as the result and no half-filled list is left behind.
TEST_F(RegImportTest, ExportOfAMissingKeyFails)
{
    std::vector<regfile::Key> keys;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, handset::ReadTree(regfile::Root::LocalMachine, u"Software\\Nothing", &keys));
    EXPECT_TRUE(keys.empty());
}

}  // namespace
