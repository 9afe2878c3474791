// A full disk under the store: fault.store.write makes one process's writes
// of device.db and its log fail with ENOSPC. Its registry writes answer
// ERROR_DISK_FULL and change nothing; once another process lifts the fault
// the image is whole and holds exactly the writes that were acknowledged.

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "device/store.h"
#include "peer/peer_process.h"
#include "testing/testsupport.h"

namespace {

using testing_support::FreshImageTest;

class StoreFullTest : public FreshImageTest {};

TEST_F(StoreFullTest, AFullDiskRefusesWritesWithDiskFullAndLosesNothingAcknowledged)
{
    PeerProcess peer;
    ASSERT_TRUE(peer.running());
    ASSERT_EQ("ok created", peer.Ask("set HKLM\\Software\\Full Before 1"));

    ASSERT_TRUE(store()->SetSetting("fault.store.write", std::to_string(peer.pid())));
    const std::string disk_full = "err " + std::to_string(ERROR_DISK_FULL);
    struct Refused {
        const char *what, *command;
    } refused[] = {
        {"a value of a key that is there (RegSetValueExW)", "set HKLM\\Software\\Full Refused 2"},
        {"a value changed (RegSetValueExW)", "set HKLM\\Software\\Full Before 3"},
        {"a new key (RegCreateKeyExW)", "set HKLM\\Software\\Full\\New x 4"},
    };
    for (const auto &r : refused) {
        EXPECT_EQ(disk_full, peer.Ask(r.command)) << r.what;
        EXPECT_EQ(disk_full, peer.Ask(r.command)) << r.what << ", again";
    }
    EXPECT_EQ("dword 1", peer.Ask("get HKLM\\Software\\Full Before")) << "reads go on under the fault";

    // Another process lifts it; the faulted one writes again.
    ASSERT_TRUE(store()->DeleteSetting("fault.store.write"));
    EXPECT_EQ("ok opened", peer.Ask("set HKLM\\Software\\Full After 5"));
    EXPECT_EQ(0, peer.Close());

    EXPECT_EQ("ok", testing_support::CheckImage(image_dir()));

    HKEY k;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Full", 0, 0, &k));
    struct Expected {
        const char16_t *name;
        LONG result;
        DWORD value;
    } expected[] = {{u"Before", ERROR_SUCCESS, 1}, {u"After", ERROR_SUCCESS, 5}, {u"Refused", ERROR_FILE_NOT_FOUND, 0}};
    for (const auto &e : expected) {
        DWORD v = 0, size = 4;
        EXPECT_EQ(e.result, RegQueryValueExW(k, e.name, nullptr, nullptr, (BYTE *)&v, &size));
        EXPECT_EQ(e.value, v);
    }
    RegCloseKey(k);
    HKEY gone;
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Full\\New", 0, 0, &gone));
}

// The fault names a process: the others' writes go on.
TEST_F(StoreFullTest, TheFaultHoldsOnlyForTheProcessItNames)
{
    ASSERT_TRUE(store()->SetSetting("fault.store.write", "1"));  // init, never a test's process
    EXPECT_TRUE(store()->SetSetting("ui.language", store()->Setting("ui.language")));
    HKEY k;
    EXPECT_EQ(ERROR_SUCCESS,
              RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Mine", 0, nullptr, 0, 0, nullptr, &k, nullptr));
    RegCloseKey(k);
    ASSERT_TRUE(store()->DeleteSetting("fault.store.write"));
}

}  // namespace
