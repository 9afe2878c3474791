// Modules: LoadLibraryW of device names in the image's \Windows (its own
// root/Windows, then the ROM, less the setting rom.exclude), the entry point
// with its notifications and module handle, GetProcAddressW limited to the
// module's own symbols, reference counts that really unload at 0, device
// paths from GetModuleFileNameW and one module per folded base name.
//
// The test modules live in the ROM (build/bin): testattach records its
// DllMain calls under HKLM\Software\CoredllTests\Attach; testdep links
// testbase and exports SharedName, as testbase does.

#include <gtest/gtest.h>
#include <link.h>
#include <windows.h>

#include <fstream>
#include <string>

#include "coredll/platform.h"
#include "peer/peer_process.h"
#include "testing/testsupport.h"

using testing_support::Events;
using testing_support::FreshImageTest;

namespace {

typedef int (*IntFn)(void);

class ModuleTest : public FreshImageTest {
protected:
    DWORD AttachValue(const char16_t *name)
    {
        HKEY k;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\CoredllTests\\Attach", 0, 0, &k) != ERROR_SUCCESS)
            return 0;
        DWORD v = 0, size = 4;
        if (RegQueryValueExW(k, name, nullptr, nullptr, (BYTE *)&v, &size) != ERROR_SUCCESS)
            v = 0;
        RegCloseKey(k);
        return v;
    }
    std::u16string AttachPath()
    {
        WCHAR buf[MAX_PATH] = {0};
        HKEY k;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\CoredllTests\\Attach", 0, 0, &k) != ERROR_SUCCESS)
            return u"";
        DWORD size = sizeof buf;
        RegQueryValueExW(k, u"path", nullptr, nullptr, (BYTE *)buf, &size);
        RegCloseKey(k);
        return buf;
    }
    std::u16string FileName(HMODULE h)
    {
        WCHAR buf[MAX_PATH];
        DWORD n = GetModuleFileNameW(h, buf, MAX_PATH);
        return std::u16string(buf, n);
    }
    // Puts a copy of a built module into the image's root/Windows.
    void CopyIntoImage(const std::string &built, const std::string &as)
    {
        ASSERT_NE(nullptr, store());  // opening the image makes its root/Windows
        std::ifstream in(testing_support::BinDir() + "/" + built, std::ios::binary);
        std::ofstream out(image_dir() + "/root/Windows/" + as, std::ios::binary);
        out << in.rdbuf();
        ASSERT_TRUE(out.good());
    }
    static bool Mapped(const char *base)
    {
        struct Query {
            const char *base;
            bool found;
        } q{base, false};
        dl_iterate_phdr(
            [](struct dl_phdr_info *info, size_t, void *data) {
                auto *q = (Query *)data;
                std::string name = info->dlpi_name ? info->dlpi_name : "";
                size_t slash = name.find_last_of('/');
                if ((slash == std::string::npos ? name : name.substr(slash + 1)) == q->base)
                    q->found = true;
                return 0;
            },
            &q);
        return q.found;
    }
};

TEST_F(ModuleTest, EntryPointSeesAttachAndDetachWithItsHandle)
{
    HMODULE h = LoadLibraryW(u"testattach.dll");
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(1u, AttachValue(u"attach"));
    EXPECT_EQ(0u, AttachValue(u"detach"));
    EXPECT_EQ((DWORD)(UINT_PTR)h, AttachValue(u"handle")) << "DllMain gets the module handle";
    EXPECT_EQ(u"\\Windows\\testattach.dll", AttachPath()) << "GetModuleFileNameW works inside DllMain";
    EXPECT_EQ(u"\\Windows\\testattach.dll", FileName(h));
    EXPECT_EQ(h, GetModuleHandleW(u"TESTATTACH.DLL"));

    // Every spelling of the name is the one module, counted, attached once.
    HMODULE again = LoadLibraryW(u"\\WINDOWS\\TestAttach.DLL");
    EXPECT_EQ(h, again);
    EXPECT_EQ(1u, AttachValue(u"attach"));
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_EQ(0u, AttachValue(u"detach")) << "still referenced";
    auto count = (IntFn)GetProcAddressW(h, u"AttachCount");
    ASSERT_NE(nullptr, count);
    EXPECT_EQ(1, count());

    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(1u, AttachValue(u"detach"));
    EXPECT_FALSE(Mapped("testattach.dll")) << "the last FreeLibrary unloads the library";
    // The old handle is dead.
    SetLastError(0);
    EXPECT_EQ(nullptr, GetProcAddressW(h, u"AttachCount"));
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
    EXPECT_FALSE(FreeLibrary(h));
    EXPECT_EQ(nullptr, GetModuleHandleW(u"testattach.dll"));

    // Loaded again, it starts afresh: its static counter is back at one.
    HMODULE fresh = LoadLibraryW(u"testattach.dll");
    ASSERT_NE(nullptr, fresh);
    EXPECT_NE(h, fresh) << "a new handle value, never the old one";
    count = (IntFn)GetProcAddressW(fresh, u"AttachCount");
    ASSERT_NE(nullptr, count);
    EXPECT_EQ(1, count());
    EXPECT_EQ(2u, AttachValue(u"attach"));
    EXPECT_TRUE(FreeLibrary(fresh));

    auto loads = Events("module.load");
    auto unloads = Events("module.unload");
    EXPECT_EQ(2u, loads.size());
    EXPECT_EQ(2u, unloads.size());
}

TEST_F(ModuleTest, AFailedAttachUnloadsTheModule)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\CoredllTests\\Attach", 0, nullptr, 0,
                                             0, nullptr, &k, nullptr));
    DWORD one = 1;
    RegSetValueExW(k, u"refuse", 0, REG_DWORD, (const BYTE *)&one, 4);
    RegCloseKey(k);
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryW(u"testattach.dll"));
    EXPECT_EQ((DWORD)ERROR_DLL_INIT_FAILED, GetLastError());
    EXPECT_EQ(1u, AttachValue(u"attach"));
    EXPECT_EQ(1u, AttachValue(u"detach")) << "DETACH follows a refused ATTACH";
    EXPECT_EQ(nullptr, GetModuleHandleW(u"testattach.dll"));
    EXPECT_FALSE(Mapped("testattach.dll"));
}

// GetProcAddressW finds only what the module itself defines: testdep's own
// SharedName, never testbase's, and nothing testdep only imports.
TEST_F(ModuleTest, GetProcAddressFindsOnlyTheModulesOwnSymbols)
{
    HMODULE dep = LoadLibraryW(u"testdep.dll");
    ASSERT_NE(nullptr, dep);
    auto shared = (IntFn)GetProcAddressW(dep, u"SharedName");
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(2, shared());
    auto calls = (IntFn)GetProcAddressW(dep, u"CallsBase");
    ASSERT_NE(nullptr, calls);
    EXPECT_EQ(42, calls());
    SetLastError(0);
    EXPECT_EQ(nullptr, GetProcAddressW(dep, u"BaseOnly"));
    EXPECT_EQ((DWORD)ERROR_PROC_NOT_FOUND, GetLastError());
    EXPECT_EQ(nullptr, GetProcAddressW(dep, u"NoSuchExport"));
    EXPECT_EQ(nullptr, GetProcAddressW(dep, u"RegOpenKeyExW")) << "a COREDLL export is not testdep's";

    HMODULE base = LoadLibraryW(u"testbase.dll");
    ASSERT_NE(nullptr, base);
    shared = (IntFn)GetProcAddressW(base, u"SharedName");
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(1, shared());
    EXPECT_NE(nullptr, GetProcAddressW(base, u"BaseOnly"));
    EXPECT_TRUE(FreeLibrary(base));
    EXPECT_TRUE(FreeLibrary(dep));
}

// \Windows is the image's root/Windows first, then the ROM less rom.exclude.
TEST_F(ModuleTest, WindowsIsTheImagesFolderThenTheRomLessItsExclusions)
{
    // testbase copied into the image under testattach's name wins over the ROM.
    CopyIntoImage("testbase.dll", "TestAttach.dll");
    HMODULE h = LoadLibraryW(u"testattach.dll");
    ASSERT_NE(nullptr, h);
    EXPECT_NE(nullptr, GetProcAddressW(h, u"BaseOnly"));
    EXPECT_EQ(nullptr, GetProcAddressW(h, u"AttachCount"));
    EXPECT_EQ(0u, AttachValue(u"attach")) << "the ROM's testattach was not loaded";
    EXPECT_TRUE(FreeLibrary(h));

    // Leaving a module out of the ROM does not hide the image's own copy...
    ASSERT_TRUE(store()->SetSetting("rom.exclude", "testdep.dll, testattach.dll"));
    h = LoadLibraryW(u"testattach.dll");
    ASSERT_NE(nullptr, h);
    EXPECT_NE(nullptr, GetProcAddressW(h, u"BaseOnly"));
    EXPECT_TRUE(FreeLibrary(h));
    // ...but takes a module that only the ROM has away, and only that one.
    SetLastError(0);
    EXPECT_EQ(nullptr, LoadLibraryW(u"TESTDEP.DLL"));
    EXPECT_EQ((DWORD)ERROR_MOD_NOT_FOUND, GetLastError());
    EXPECT_EQ(nullptr, LoadLibraryW(u"\\Windows\\testdep.dll"));
    HMODULE base = LoadLibraryW(u"testbase.dll");
    EXPECT_NE(nullptr, base);
    FreeLibrary(base);
    auto missing = Events("module.missing");
    ASSERT_EQ(2u, missing.size());
    EXPECT_EQ("name=\"TESTDEP.DLL\"", missing[0].details);

    // Other folders are not \Windows.
    EXPECT_EQ(nullptr, LoadLibraryW(u"\\Storage\\testbase.dll"));
    EXPECT_EQ(nullptr, LoadLibraryW(u""));
    EXPECT_EQ(nullptr, LoadLibraryW(nullptr));
}

TEST_F(ModuleTest, ANameWithoutExtensionIsADll)
{
    HMODULE h = LoadLibraryW(u"testbase");
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(u"\\Windows\\testbase.dll", FileName(h));
    EXPECT_EQ(h, LoadLibraryW(u"TestBase.dll")) << "one module";
    EXPECT_EQ(h, GetModuleHandleW(u"TESTBASE"));
    FreeLibrary(h);
    FreeLibrary(h);
    // A trailing dot: the name has no extension, and there is no such file.
    EXPECT_EQ(nullptr, LoadLibraryW(u"testbase."));
}

TEST_F(ModuleTest, GetModuleFileNameTruncatesToTheBuffer)
{
    HMODULE h = LoadLibraryW(u"testbase.dll");
    ASSERT_NE(nullptr, h);
    WCHAR buf[8];
    for (WCHAR &c : buf)
        c = u'#';
    SetLastError(0);
    EXPECT_EQ(5u, GetModuleFileNameW(h, buf, 5));
    EXPECT_EQ((DWORD)ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(std::u16string(u"\\Win"), std::u16string(buf));
    EXPECT_EQ(u'#', buf[5]);
    EXPECT_EQ(0u, GetModuleFileNameW((HMODULE)(UINT_PTR)0x1234, buf, 8));
    EXPECT_EQ((DWORD)ERROR_INVALID_HANDLE, GetLastError());
    FreeLibrary(h);
}

// A module still loaded when a process ends gets its DETACH.
TEST_F(ModuleTest, ProcessExitDetachesLoadedModules)
{
    PeerProcess peer;
    EXPECT_EQ("ok", peer.Ask("load testattach.dll"));
    EXPECT_EQ(1u, AttachValue(u"attach"));
    EXPECT_EQ(0u, AttachValue(u"detach"));
    EXPECT_EQ(0, peer.Close());
    EXPECT_EQ(1u, AttachValue(u"detach"));
    EXPECT_EQ(u"\\Windows\\testattach.dll", AttachPath());
}

}  // namespace
