// The device image's store as COREDLL relies on it: what a folder that is not
// a store answers, an image from a newer platform, reads that fail, and the
// shared change counter that drops every process's registry cache (moved by
// registry and settings writes only, not by the event log or the input table).

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "device/eventlog.h"
#include "device/shmlock.h"
#include "device/store.h"
#include "testing/testsupport.h"

using testing_support::FreshImageTest;

namespace {

class StoreTest : public FreshImageTest {};

TEST_F(StoreTest, OnlyRegistryAndSettingWritesMoveTheChangeCounter)
{
    device::Store *s = store();
    ASSERT_NE(nullptr, s);
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, nullptr, 0, 0,
                                             nullptr, &k, nullptr));
    device::FlushEvents();
    uint64_t before = s->Generation();
    // Debug output and other events go to the log, and key presses to the
    // input table, without touching the caches.
    OutputDebugStringW(TEXT("one"));
    NKDbgPrintfW(TEXT("%d"), 2);
    keybd_event(VK_TTALK, 0, 0, 0);
    device::FlushEvents();
    EXPECT_EQ(before, s->Generation());
    ASSERT_EQ(2u, testing_support::Events("debug").size());
    ASSERT_EQ(1u, testing_support::Events("key.event").size());

    DWORD v = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"CallNow", 0, REG_DWORD, (const BYTE *)&v, 4));
    uint64_t after_set = s->Generation();
    EXPECT_NE(before, after_set);
    ASSERT_TRUE(s->SetSetting("timezone.bias", "60"));
    EXPECT_NE(after_set, s->Generation());
    RegCloseKey(k);
}

// A folder whose device.db is something else: the store does not open, and
// the registry answers ERROR_REGISTRY_IO_FAILED instead of failing worse.
TEST_F(StoreTest, AFileThatIsNotAStoreIsRefusedCleanly)
{
    {
        std::ofstream out(image_dir() + "/device.db", std::ios::binary);
        out << std::string(8192, 'x');
    }
    std::string error;
    std::unique_ptr<device::Store> s(device::Store::Open(image_dir(), &error));
    EXPECT_EQ(nullptr, s);
    EXPECT_FALSE(error.empty());

    HKEY k;
    EXPECT_EQ(ERROR_REGISTRY_IO_FAILED, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, nullptr, 0, 0,
                                                        nullptr, &k, nullptr));
    EXPECT_EQ(ERROR_REGISTRY_IO_FAILED, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, 0, &k));
    DWORD v, size = 4;
    EXPECT_EQ(ERROR_REGISTRY_IO_FAILED, RegQueryValueExW(HKEY_LOCAL_MACHINE, u"x", nullptr, nullptr, (BYTE *)&v,
                                                         &size));
    // The clock falls back to the host's.
    SYSTEMTIME st;
    GetSystemTime(&st);
    EXPECT_GE(st.wYear, 2024);
    OutputDebugStringW(TEXT("nowhere to go"));
}

// The process's store for an image that cannot be opened: the failure and its
// reason stand while the image stays as it is (every later call fails at
// once, without opening again, which would make root\Windows anew), another
// image is opened as usual, and the image is tried again once it changes.
TEST_F(StoreTest, AFailedOpenIsRememberedUntilTheImageChanges)
{
    // A database that carries the store's mark but is damaged past its
    // header: the open gets as far as SQLite (and makes root\Windows) before
    // it fails.
    std::string db = image_dir() + "/device.db";
    std::string bytes(8192, 'x');
    bytes.replace(0, 16, std::string("SQLite format 3\0", 16));
    bytes.replace(68, 4, "VLMR");
    std::ofstream(db, std::ios::binary) << bytes;
    EXPECT_EQ(nullptr, device::Store::Get());
    EXPECT_NE(std::string::npos, device::Store::OpenError().find("device.db is not a device store"))
        << device::Store::OpenError();
    std::string windows = image_dir() + "/root/Windows";
    ASSERT_EQ(0, rmdir(windows.c_str()));
    EXPECT_EQ(nullptr, device::Store::Get());
    struct stat st;
    EXPECT_NE(0, stat(windows.c_str(), &st));

    {
        testing_support::ScopedImage other;
        EXPECT_NE(nullptr, device::Store::Get());
        EXPECT_EQ("", device::Store::OpenError());
    }
    EXPECT_EQ(nullptr, device::Store::Get());

    ASSERT_EQ(0, unlink(db.c_str()));
    device::Store *s = device::Store::Get();
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(image_dir(), s->dir());
    EXPECT_EQ(0, stat(windows.c_str(), &st));
}

// The image is named once: a later change of HANDSET_IMAGE in the process
// does not move its store, SwitchImage does (and passes the image on to the
// programs it starts), and a forked child opens a connection of its own
// instead of using its parent's.
TEST_F(StoreTest, TheImageMovesOnlyBySwitchAndAForkedChildOpensItsOwnStore)
{
    device::Store *mine = store();
    ASSERT_NE(nullptr, mine);
    testing_support::ScopedImage elsewhere;  // switches to its folder
    device::Store *other = device::Store::Get();
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(elsewhere.dir(), other->dir());
    EXPECT_STREQ(elsewhere.dir().c_str(), getenv("HANDSET_IMAGE"));

    setenv("HANDSET_IMAGE", image_dir().c_str(), 1);
    EXPECT_EQ(other, device::Store::Get());
    EXPECT_EQ(elsewhere.dir(), device::ImageDir());
    device::SwitchImage(image_dir());
    ASSERT_NE(nullptr, device::Store::Get());
    EXPECT_EQ(image_dir(), device::Store::Get()->dir());
    device::SwitchImage(elsewhere.dir());
    other = device::Store::Get();
    ASSERT_NE(nullptr, other);
    EXPECT_EQ(elsewhere.dir(), other->dir());

    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Fork", 0, nullptr, 0, 0, nullptr, &k,
                                             nullptr));
    pid_t pid = fork();
    if (pid == 0) {
        // The child: its own store on the same image, which it can write;
        // the parent's handle belongs to the parent's connection.
        device::Store *s = device::Store::Get();
        int code = !s ? 2 : s == other ? 3 : s->dir() != elsewhere.dir() ? 4 : 0;
        DWORD v = 7;
        HKEY own;
        if (code == 0 && RegSetValueExW(k, u"Child", 0, REG_DWORD, (const BYTE *)&v, 4) != ERROR_INVALID_HANDLE)
            code = 5;
        if (code == 0 && (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Fork", 0, 0, &own) != ERROR_SUCCESS ||
                          RegSetValueExW(own, u"Child", 0, REG_DWORD, (const BYTE *)&v, 4) != ERROR_SUCCESS))
            code = 6;
        _exit(code);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    DWORD v = 0, size = 4;
    EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"Child", nullptr, nullptr, (BYTE *)&v, &size));
    EXPECT_EQ(7u, v);
    EXPECT_EQ(other, device::Store::Get());
    RegCloseKey(k);
}

TEST_F(StoreTest, AnImageOfANewerPlatformIsRefused)
{
    ASSERT_NE(nullptr, store());
    sqlite3 *db = nullptr;
    // Through the store's VFS, as every user of a live image must go.
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((image_dir() + "/device.db").c_str(), &db, SQLITE_OPEN_READWRITE,
                                         device::StoreVfsName()));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "PRAGMA user_version=999", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    std::string error;
    std::unique_ptr<device::Store> s(device::Store::Open(image_dir(), &error));
    EXPECT_EQ(nullptr, s);
    EXPECT_NE(std::string::npos, error.find("newer")) << error;
}

// A read that fails in the database (here its table is gone: another
// connection renamed it, which moves no change counter) is a failure, never
// "missing" or "no more items", and nothing is cached from it: once the table
// is back the same reads find what is there.
TEST_F(StoreTest, AFailedReadIsReportedAsAFailureAndNotCached)
{
    HKEY k, sub;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, nullptr, 0, 0,
                                             nullptr, &k, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(k, u"Sub", 0, nullptr, 0, 0, nullptr, &sub, nullptr));
    RegCloseKey(sub);
    DWORD one = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"CallNow", 0, REG_DWORD, (const BYTE *)&one, 4));
    ASSERT_TRUE(store()->SetSetting("ui.language", "0407"));

    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((image_dir() + "/device.db").c_str(), &db, SQLITE_OPEN_READWRITE,
                                         device::StoreVfsName()));
    auto rename = [db](const std::string &from, const std::string &to) {
        return sqlite3_exec(db, ("ALTER TABLE " + from + " RENAME TO " + to).c_str(), nullptr, nullptr,
                            nullptr) == SQLITE_OK;
    };
    WCHAR name[64];
    DWORD n = 0, count = 0;
    const struct {
        const char *call;
        const char *table;
        std::function<LONG()> run;
    } cases[] = {
        {"RegEnumKeyExW", "keys",
         [&] { n = 64; return RegEnumKeyExW(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr); }},
        {"RegEnumValueW", "vals",
         [&] { n = 64; return RegEnumValueW(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr); }},
        {"RegQueryInfoKeyW, subkeys", "keys",
         [&] { return RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr, nullptr); }},
        {"RegQueryInfoKeyW, values", "vals",
         [&] { return RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, nullptr,
                                       nullptr, nullptr, nullptr); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(ERROR_SUCCESS, c.run());  // its statements are ready, so the reads themselves fail
        ASSERT_TRUE(rename(c.table, "gone")) << sqlite3_errmsg(db);
        EXPECT_EQ(ERROR_REGISTRY_IO_FAILED, c.run());
        ASSERT_TRUE(rename("gone", c.table)) << sqlite3_errmsg(db);
        EXPECT_EQ(ERROR_SUCCESS, c.run());
    }

    // A key whose lookup fails is not reported missing, and stays.
    HKEY doomed;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(k, u"Doomed", 0, nullptr, 0, 0, nullptr, &doomed, nullptr));
    RegCloseKey(doomed);
    EXPECT_EQ(ERROR_SUCCESS, RegDeleteKeyW(k, u"Doomed"));  // its statements are ready
    ASSERT_TRUE(rename("keys", "gone")) << sqlite3_errmsg(db);
    EXPECT_EQ(ERROR_REGISTRY_IO_FAILED, RegDeleteKeyW(k, u"Sub"));
    ASSERT_TRUE(rename("gone", "keys")) << sqlite3_errmsg(db);
    n = 64;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExW(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(u"Sub", std::u16string(name, n));

    // A setting that cannot be read answers the default, and only then.
    EXPECT_EQ("", store()->Setting("rom.exclude"));
    ASSERT_TRUE(rename("settings", "gone")) << sqlite3_errmsg(db);
    EXPECT_EQ("0409", store()->Setting("ui.language", "0409"));
    ASSERT_TRUE(rename("gone", "settings")) << sqlite3_errmsg(db);
    EXPECT_EQ("0407", store()->Setting("ui.language", "0409"));
    sqlite3_close(db);
    RegCloseKey(k);
}

// The test fault fault.store=read makes every read step of the store fail:
// each registry call that has to read the database answers
// ERROR_REGISTRY_IO_FAILED (never "not found" or "no more items") and changes
// nothing, the settings and the event log report a failed read, and a new
// connection does not open. Once the fault is lifted every call finds what is there.
TEST_F(StoreTest, TheReadFaultFailsEveryReadAndChangesNothing)
{
    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, nullptr, 0, 0,
                                             nullptr, &k, nullptr));
    HKEY sub;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(k, u"Sub", 0, nullptr, 0, 0, nullptr, &sub, nullptr));
    RegCloseKey(sub);
    DWORD one = 1, v = 0, size = 4;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"Cached", 0, REG_DWORD, (const BYTE *)&one, 4));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, u"Uncached", 0, REG_DWORD, (const BYTE *)&one, 4));
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueExW(k, u"Cached", nullptr, nullptr, (BYTE *)&v, &size));
    OutputDebugStringW(TEXT("an event to read"));
    device::FlushEvents();
    // Another connection's writes (below) leave this process's caches empty.
    std::string error;
    std::unique_ptr<device::Store> other(device::Store::Open(image_dir(), &error));
    ASSERT_NE(nullptr, other) << error;

    WCHAR name[64];
    DWORD n = 0, count = 0;
    HKEY opened = nullptr;
    const struct {
        const char *call;
        std::function<LONG()> run;
    } cases[] = {
        {"RegEnumKeyExW", [&] { n = 64; return RegEnumKeyExW(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr); }},
        {"RegEnumValueW", [&] { n = 64; return RegEnumValueW(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr); }},
        {"RegQueryInfoKeyW", [&] { return RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, &count, nullptr, nullptr,
                                                           nullptr, nullptr, nullptr, nullptr, nullptr); }},
        {"RegQueryValueExW, not cached",
         [&] { size = 4; return RegQueryValueExW(k, u"Uncached", nullptr, nullptr, (BYTE *)&v, &size); }},
        {"RegOpenKeyExW, not cached", [&] {
             LONG r = RegOpenKeyExW(k, u"Sub", 0, 0, &opened);
             if (r == ERROR_SUCCESS)
                 RegCloseKey(opened);
             return r;
         }},
        {"RegCreateKeyExW", [&] {
             LONG r = RegCreateKeyExW(k, u"New", 0, nullptr, 0, 0, nullptr, &opened, nullptr);
             if (r == ERROR_SUCCESS)
                 RegCloseKey(opened);
             return r;
         }},
        {"RegDeleteKeyW", [&] { return RegDeleteKeyW(k, u"Sub"); }},
    };
    int64_t elsewhere = 0;
    ASSERT_EQ(device::Status::Ok, other->CreatePath(device::kRootLocalMachine, {u"Elsewhere"}, &elsewhere, nullptr));
    ASSERT_EQ(device::Status::Ok, other->SetValue(elsewhere, u"x", REG_DWORD, &one, 4));
    ASSERT_TRUE(other->SetSetting("fault.store", "read"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(ERROR_REGISTRY_IO_FAILED, c.run());
    }
    std::vector<std::pair<std::string, std::string>> settings;
    EXPECT_FALSE(store()->AllSettings(&settings));
    bool ok = true;
    EXPECT_TRUE(device::ReadEvents(store(), 0, "", -1, &ok).empty());
    EXPECT_FALSE(ok);
    std::unique_ptr<device::Store> third(device::Store::Open(image_dir(), &error));
    EXPECT_EQ(nullptr, third);
    EXPECT_NE(std::string::npos, error.find("schema version")) << error;

    ASSERT_TRUE(other->DeleteSetting("fault.store"));
    // Nothing was made or deleted: Sub is the only subkey, New is not there.
    n = 64;
    ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyExW(k, 0, name, &n, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(u"Sub", std::u16string(name, n));
    n = 64;
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumKeyExW(k, 1, name, &n, nullptr, nullptr, nullptr, nullptr));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(ERROR_SUCCESS, c.run());
    }
    EXPECT_TRUE(store()->AllSettings(&settings));
    EXPECT_FALSE(device::ReadEvents(store(), 0, "", -1, &ok).empty());
    EXPECT_TRUE(ok);
    RegCloseKey(k);
}

}  // namespace
