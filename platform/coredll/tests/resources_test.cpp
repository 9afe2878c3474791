// The resource API on real modules: resfixture.dll (its embedded .res) with
// its localized resource modules resfixture.dll.0409.mui and .0407.mui in the
// ROM, and the program resprogram.exe with its own resources.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "coredll/dialogs/moduledialogs.h"
#include "coredll/modules/elfsection.h"
#include "device/text.h"
#include "resfixture.h"
#include "testing/testsupport.h"

using testing_support::FreshImageTest;

namespace {

// Exercises lookup, enumeration, string loading and handle checks against resource modules loaded
// from a device image. The fixture holds one loaded module; its helpers turn lookups into plain
// strings and put files into the image's Windows directory. Tests that change which .mui applies
// write a file or a setting first, then call Reload, then look up again. The enumeration callbacks
// receive a pointer to the test's own container or counter through the LONG_PTR argument. A last
// test runs a separate program and judges it by its exit code and output.
class ResourcesTest : public ResFixtureTest {
protected:
    // Reloads the module, so the next lookup sees the image as it is now.
    void Reload()
    {
        // Drops the reference taken in SetUp before loading again. HRSRCs and string pointers
        // obtained earlier belong to the old load, so look them up anew after this.
        FreeLibrary(module_);
        module_ = LoadLibraryW(u"resfixture.dll");
        // A failed ASSERT returns from this helper, not from the calling test. module_ is then
        // null, which TearDown accepts.
        ASSERT_NE(nullptr, module_);
    }
    // Returns an empty string both for a missing string and for a failed call, so tests that care
    // about the difference call LoadStringW directly.
    std::u16string String(UINT id, int cch = 260)
    {
        // At least one unit is allocated, so data() points at real storage even when cch is zero
        // or negative; the call below still gets the original cch.
        std::vector<WCHAR> buf(cch > 0 ? cch : 1, u'?');
        int n = LoadStringW(module_, id, buf.data(), cch);
        return n > 0 ? std::u16string(buf.data(), n) : std::u16string();
    }
    // Takes the type before the name, the reverse of FindResourceW. The result is cut by
    // SizeofResource, not at a NUL, so binary payloads compare whole.
    std::string Data(LPCWSTR type, LPCWSTR name)
    {
        HRSRC r = FindResourceW(module_, name, type);
        if (!r)
            return "";
        const char *p = (const char *)LockResource(LoadResource(module_, r));
        return std::string(p, SizeofResource(module_, r));
    }
    // The stream closes when the helper returns, so the bytes are written out before the caller's
    // Reload. An existing file of that name is replaced.
    void WriteImageFile(const std::string &name, const std::vector<uint8_t> &bytes)
    {
        std::string dir = image_dir() + "/root/Windows";
        ASSERT_EQ(0, system(("mkdir -p " + dir).c_str()));
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write((const char *)bytes.data(), (std::streamsize)bytes.size());
    }
    // A file that can't be opened gives an empty vector and no test failure.
    static std::vector<uint8_t> RomFile(const std::string &name)
    {
        std::ifstream in(testing_support::BinDir() + "/" + name, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR out)
{
    auto *v = reinterpret_cast<std::vector<std::string> *>(out);
    // An ordinal is carried in the pointer value itself and must not be dereferenced. Ordinal 100
    // is recorded as "100", a string name as its UTF-8 text.
    v->push_back(IS_INTRESOURCE(name) ? std::to_string((uintptr_t)name) : device::ToUtf8(name, wcslen(name)));
    return TRUE;
}

// Returning FALSE ends the enumeration, so the counter shows whether it really stopped after one
// call.
BOOL CALLBACK StopAtFirst(HMODULE, LPCWSTR, LPWSTR, LONG_PTR count)
{
    ++*reinterpret_cast<int *>(count);
    return FALSE;
}

BOOL CALLBACK CollectLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR out)
{
    reinterpret_cast<std::vector<WORD> *>(out)->push_back(lang);
    return TRUE;
}

}  // namespace

TEST_F(ResourcesTest, FindsByOrdinalNameAndNumberString)
{
    HRSRC byId = FindResourceW(module_, MAKEINTRESOURCEW(100), RT_DIALOG);
    ASSERT_NE(nullptr, byId);
    // Comparing handles, not contents, shows that the spellings reach the same entry. "#100" is
    // the ordinal 100 in text form, and "#5" below is the number of RT_DIALOG.
    EXPECT_EQ(byId, FindResourceW(module_, u"#100", RT_DIALOG));
    EXPECT_EQ(byId, FindResourceW(module_, MAKEINTRESOURCEW(100), u"#5"));
    EXPECT_NE(nullptr, FindResourceW(module_, u"FIXTURE_NAMED", RT_DIALOG));
    EXPECT_EQ(FindResourceW(module_, u"FIXTURE_NAMED", RT_DIALOG), FindResourceW(module_, u"fixture_named", RT_DIALOG));
    EXPECT_NE(nullptr, FindResourceW(module_, MAKEINTRESOURCEW(200), RT_MENU));
    // A type of its own, named by a string.
    std::string payload = Data(u"customtype", u"Payload");
    EXPECT_EQ(std::string("\x34\x12\x78\x56", 4), payload);

    // The error tells how far the search got: the type exists but not the name, or the type itself
    // is absent. Malformed names are refused as parameters: "#" has no digits, and 70000 exceeds
    // the 16-bit limit of 65535.
    struct Miss {
        LPCWSTR name;
        LPCWSTR type;
        DWORD error;
    } misses[] = {
        {MAKEINTRESOURCEW(101), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
        {MAKEINTRESOURCEW(100), RT_BITMAP, ERROR_RESOURCE_TYPE_NOT_FOUND},
        {u"#", RT_DIALOG, ERROR_INVALID_PARAMETER},
        {u"#70000", RT_DIALOG, ERROR_INVALID_PARAMETER},
        {u"", RT_DIALOG, ERROR_INVALID_PARAMETER},
    };
    for (const Miss &m : misses) {
        // Clears the code left by the previous row, which could otherwise satisfy the check.
        SetLastError(0);
        EXPECT_EQ(nullptr, FindResourceW(module_, m.name, m.type));
        EXPECT_EQ(m.error, GetLastError());
    }
}

TEST_F(ResourcesTest, LanguagesFollowTheUiLanguage)
{
    // The explicit length 4 keeps the trailing NUL in the expected value; a plain literal would
    // end before it.
    EXPECT_EQ(std::string("US\1\0", 4), Data(RT_RCDATA, MAKEINTRESOURCEW(300)));
    HRSRC de = FindResourceExW(module_, RT_RCDATA, MAKEINTRESOURCEW(300), 0x0407);
    ASSERT_NE(nullptr, de);
    EXPECT_EQ(0, memcmp("DE", LockResource(LoadResource(module_, de)), 2));
    SetLastError(0);
    // A specific language is matched exactly: 040C is not replaced by 0409 or 0407, both of which
    // exist.
    EXPECT_EQ(nullptr, FindResourceExW(module_, RT_RCDATA, MAKEINTRESOURCEW(300), 0x040C));
    EXPECT_EQ((DWORD)ERROR_RESOURCE_LANG_NOT_FOUND, GetLastError());
    // Language 0 is the default search of FindResourceW.
    EXPECT_EQ(FindResourceW(module_, MAKEINTRESOURCEW(300), RT_RCDATA),
              FindResourceExW(module_, RT_RCDATA, MAKEINTRESOURCEW(300), MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)));

    std::vector<WORD> langs;
    ASSERT_TRUE(EnumResourceLanguagesW(module_, RT_RCDATA, MAKEINTRESOURCEW(300), CollectLanguage, (LONG_PTR)&langs));
    EXPECT_EQ((std::vector<WORD>{0x0409, 0x0407}), langs);

    // No Reload here: the default search follows the setting on the module already loaded, and the
    // handle found earlier for 0407 stays comparable.
    store()->SetSetting("ui.language", "0407");
    EXPECT_EQ(std::string("DE\2\0", 4), Data(RT_RCDATA, MAKEINTRESOURCEW(300)));
    EXPECT_EQ(de, FindResourceExW(module_, RT_RCDATA, MAKEINTRESOURCEW(300), 0));
}

TEST_F(ResourcesTest, EnumeratesTheModulesOwnSectionOnly)
{
    std::vector<std::string> dialogs;
    ASSERT_TRUE(EnumResourceNamesW(module_, RT_DIALOG, CollectName, (LONG_PTR)&dialogs));
    // Names first, then ordinals; dialog 400 lives only in the .mui.
    EXPECT_EQ((std::vector<std::string>{"FIXTURE_NAMED", "100"}), dialogs);
    std::vector<std::string> blocks;
    ASSERT_TRUE(EnumResourceNamesW(module_, RT_STRING, CollectName, (LONG_PTR)&blocks));
    // A string's block is id / 16 + 1: strings 1 and 15 are in block 1, 16 in block 2, and 99 and
    // 100 in block 7.
    EXPECT_EQ((std::vector<std::string>{"1", "2", "7"}), blocks);

    int calls = 0;
    // Stopping from the callback makes the call return FALSE, so the error code is what separates
    // a user stop from a failure.
    EXPECT_FALSE(EnumResourceNamesW(module_, RT_DIALOG, StopAtFirst, (LONG_PTR)&calls));
    EXPECT_EQ(1, calls);
    EXPECT_EQ((DWORD)ERROR_RESOURCE_ENUM_USER_STOP, GetLastError());
    EXPECT_FALSE(EnumResourceNamesW(module_, RT_BITMAP, CollectName, (LONG_PTR)&dialogs));
    EXPECT_EQ((DWORD)ERROR_RESOURCE_TYPE_NOT_FOUND, GetLastError());
    std::vector<WORD> langs;
    // FindResourceW does find dialog 400, through the .mui; enumeration doesn't look there and
    // reports the name as missing.
    EXPECT_FALSE(EnumResourceLanguagesW(module_, RT_DIALOG, MAKEINTRESOURCEW(400), CollectLanguage, (LONG_PTR)&langs));
    EXPECT_EQ((DWORD)ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());
}

TEST_F(ResourcesTest, ModuleDialogsComeFromTheOwnSectionWhenTheMuiHasTheSame)
{
    // A .mui holding the module's own section with dialog 100's caption
    // changed: the same dialog in the same language, which lookups find first.
    std::vector<uint8_t> section;
    ASSERT_EQ(wince::ElfSectionResult::Found,
              wince::ReadElfSection(testing_support::BinDir() + "/resfixture.dll", ".wince_rsrc", &section));
    // Both captions have seven units, so the replacement leaves every offset and size in the
    // section as it was. A longer or shorter caption would corrupt the template.
    const std::u16string own = u"Fixture", shadow = u"Shadows";
    // Searches bytes, not units: the end pointer is advanced in char16_t before the cast, giving a
    // 14-byte pattern without a terminator.
    auto at = std::search(section.begin(), section.end(), (const uint8_t *)own.data(),
                          (const uint8_t *)(own.data() + own.size()));
    ASSERT_NE(section.end(), at);
    memcpy(&*at, shadow.data(), shadow.size() * 2);
    // The .mui file is the bare section content, not an ELF module around it.
    WriteImageFile("resfixture.dll.0409.mui", section);
    Reload();
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(100), RT_DIALOG);
    ASSERT_NE(nullptr, found);
    wince::DlgTemplate looked_up;
    std::string error;
    ASSERT_TRUE(wince::ParseDialogTemplate((const uint8_t *)LockResource(LoadResource(module_, found)),
                                           SizeofResource(module_, found), &looked_up, &error))
        << error;
    // Proves that the altered .mui is in effect; without this, the check of the module's own
    // caption below could pass for the wrong reason.
    EXPECT_EQ(shadow, looked_up.title);

    std::vector<wince::ModuleDialog> dialogs;
    ASSERT_TRUE(wince::ReadModuleDialogs(module_, &dialogs));
    // Must stop the test on a mismatch, since index 1 is read next. Names precede ordinals, so
    // dialog 100 comes second.
    ASSERT_EQ(2u, dialogs.size());
    EXPECT_EQ(wince::ResName::Ordinal(100), dialogs[1].name);
    ASSERT_TRUE(dialogs[1].parsed) << dialogs[1].error;
    EXPECT_EQ(own, dialogs[1].dialog.title);
}

// Strings are replaced by whole blocks of 16 ids, not one by one. String 40 is in block 3 (40 / 16
// + 1), which the module itself lacks.
TEST_F(ResourcesTest, MuiIsSearchedFirstPerResource)
{
    // Block 1 comes from the .mui as a whole, block 2 from the module.
    EXPECT_EQ(u"one from the mui", String(1));
    EXPECT_EQ(u"", String(15));  // in the module's block 1, which the .mui's replaces
    EXPECT_EQ(u"sixteen", String(16));
    EXPECT_EQ(u"only in the mui", String(40));
    EXPECT_NE(nullptr, FindResourceW(module_, MAKEINTRESOURCEW(400), RT_DIALOG));
}

TEST_F(ResourcesTest, MuiFollowsUiLanguageWithFallbackTo0409)
{
    struct Case {
        const char *language;
        const char16_t *one;
    } cases[] = {
        {"0407", u"eins"},
        {"040C", u"one from the mui"},  // no 040C module: 0409
        {"garbage", u"one from the mui"},
        {"0409", u"one from the mui"},
    };
    for (const Case &c : cases) {
        store()->SetSetting("ui.language", c.language);
        // Loads the module again under each language, so a row doesn't depend on the .mui used by
        // the row before.
        Reload();
        EXPECT_EQ(std::u16string(c.one), String(1)) << c.language;
    }
}

TEST_F(ResourcesTest, ImageWindowsOverridesTheRomAndRomExcludeRemovesIt)
{
    // A .mui in the image's \Windows wins over the ROM's of the same name.
    WriteImageFile("RESFIXTURE.DLL.0409.MUI", RomFile("resfixture.dll.0407.mui"));
    // The German file was stored under the 0409 name, so "eins" can come only from the image's
    // copy. Its upper-case name also shows that the match ignores case.
    Reload();
    EXPECT_EQ(u"eins", String(1));

    // Without it, and with the ROM's left out, the module's own strings stay.
    ASSERT_EQ(0, remove((image_dir() + "/root/Windows/RESFIXTURE.DLL.0409.MUI").c_str()));
    store()->SetSetting("rom.exclude", "resfixture.dll.0409.mui");
    Reload();
    EXPECT_EQ(u"one", String(1));
    EXPECT_EQ(u"", String(40));
}

TEST_F(ResourcesTest, CorruptMuiIsIgnoredAndReported)
{
    // Nine bytes that don't form a resource section. Loading the module must still succeed, as
    // Reload asserts, with lookups falling back to its own strings.
    WriteImageFile("resfixture.dll.0409.mui", {1, 2, 3, 4, 5, 6, 7, 8, 9});
    Reload();
    EXPECT_EQ(u"one", String(1));
    auto events = testing_support::Events("resource.bad");
    ASSERT_EQ(1u, events.size());
    EXPECT_NE(std::string::npos, events[0].details.find("resfixture.dll.0409.mui"));
}

TEST_F(ResourcesTest, LoadStringForms)
{
    EXPECT_EQ(u"sixteen", String(16));
    // A size of 5 leaves room for four units and the terminator; the returned count excludes the
    // terminator.
    EXPECT_EQ(u"sixt", String(16, 5));  // truncated, terminated
    WCHAR one[1] = {u'?'};
    // One unit holds just the terminator, so the result is 0 although string 16 exists.
    EXPECT_EQ(0, LoadStringW(module_, 16, one, 1));
    EXPECT_EQ(0, one[0]);
    // Buffer size 0: a read-only pointer to the string itself and its length.
    const WCHAR *ro = nullptr;
    // With size 0 the buffer argument is really the address of a pointer to fill in. Strings in a
    // block are counted, not terminated, so the text must be read with the returned length.
    ASSERT_EQ(7, LoadStringW(module_, 16, (LPWSTR)&ro, 0));
    EXPECT_EQ(u"sixteen", std::u16string(ro, 7));
    const WCHAR *mui = nullptr;
    ASSERT_EQ(16, LoadStringW(module_, 1, (LPWSTR)&mui, 0));
    EXPECT_EQ(u"one from the mui", std::u16string(mui, 16));

    WCHAR buf[8] = {u'?'};
    SetLastError(0);
    EXPECT_EQ(0, LoadStringW(module_, 99, buf, 8));  // block 7 exists, string 99 does not
    // A failed lookup still terminates the buffer, replacing the '?' put there.
    EXPECT_EQ(0, buf[0]);
    EXPECT_EQ((DWORD)ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());
    // 5000 / 16 + 1 is block 313, so here the whole block is missing, not just one entry of it.
    EXPECT_EQ(0, LoadStringW(module_, 5000, buf, 8));
    EXPECT_EQ(0, LoadStringW(module_, 16, nullptr, 8));
    EXPECT_EQ((DWORD)ERROR_INVALID_PARAMETER, GetLastError());
    EXPECT_EQ(0, LoadStringW(module_, 16, buf, -1));
    std::u16string longer = String(100);
    EXPECT_EQ(98u, longer.size());
}

TEST_F(ResourcesTest, RefusesForeignAndStaleHandles)
{
    HRSRC r = FindResourceW(module_, MAKEINTRESOURCEW(100), RT_DIALOG);
    ASSERT_NE(nullptr, r);
    int local = 0;
    // The address of a local variable stands for a handle that FindResourceW never returned; it
    // must be refused, not read as an entry.
    EXPECT_EQ(nullptr, LoadResource(module_, (HRSRC)&local));
    EXPECT_EQ(0u, SizeofResource(module_, (HRSRC)&local));
    EXPECT_EQ(nullptr, LoadResource(module_, nullptr));
    // An HRSRC of one module is not one of another.
    HMODULE coredll = LoadLibraryW(u"coredll.dll");
    ASSERT_NE(nullptr, coredll);
    EXPECT_EQ(nullptr, LoadResource(coredll, r));
    EXPECT_EQ(nullptr, FindResourceW(coredll, MAKEINTRESOURCEW(100), RT_DIALOG));
    // Differs from a missing type or name: this module reports having no resource data at all.
    EXPECT_EQ((DWORD)ERROR_RESOURCE_DATA_NOT_FOUND, GetLastError());
    FreeLibrary(coredll);

    SetLastError(0);
    EXPECT_EQ(nullptr, FindResourceW((HMODULE)0x1234, MAKEINTRESOURCEW(100), RT_DIALOG));
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
    HMODULE stale = module_;
    FreeLibrary(module_);
    // Keeps TearDown from freeing the module a second time; stale and r hold the old values for
    // the checks below.
    module_ = nullptr;
    EXPECT_EQ(nullptr, FindResourceW(stale, MAKEINTRESOURCEW(100), RT_DIALOG));
    EXPECT_EQ(nullptr, LoadResource(stale, r));
    EXPECT_EQ(0, LoadStringW(stale, 16, (LPWSTR)&local, 1));
    EXPECT_EQ(nullptr, LockResource(nullptr));
}

TEST(ProgramResourcesTest, ProgramFindsItsOwnResources)
{
    testing_support::ScopedImage image;
    // Runs as a process of its own, so a NULL module there means the program, not the test binary.
    testing_support::ProcessResult r = testing_support::RunProgram("resprogram.exe", {});
    EXPECT_EQ(0, r.exit_code) << r.output;
    // String 7 through the instance handle and through NULL; block 1 holds
    // 16 lengths and the 14 units of the string.
    EXPECT_EQ("14 14 program string 60\n", r.output);
}
