// The store's write lock between processes and between connections of one
// process: a write waits while another holds the lock, and goes through once
// the holder commits or is killed (a dead process leaves no lock behind). A
// SQLite client outside the platform cannot write while the image is in use.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "device/store.h"
#include "peer/peer_process.h"
#include "testing/testsupport.h"

using testing_support::FreshImageTest;

namespace {

class StoreLockTest : public FreshImageTest {
protected:
    // A write of this process on its own thread; done_ tells when it returned.
    void StartWrite(DWORD v)
    {
        writer_ = std::thread([this, v] {
            HKEY k;
            LONG r = RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, nullptr, 0, 0, nullptr, &k,
                                     nullptr);
            if (r == ERROR_SUCCESS) {
                r = RegSetValueExW(k, u"CallNow", 0, REG_DWORD, (const BYTE *)&v, 4);
                RegCloseKey(k);
            }
            result_ = r;
            done_ = true;
        });
    }
    LONG FinishWrite()
    {
        writer_.join();
        return result_;
    }
    DWORD Read()
    {
        HKEY k;
        DWORD v = 0, size = 4;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, 0, &k) == ERROR_SUCCESS) {
            RegQueryValueExW(k, u"CallNow", nullptr, nullptr, (BYTE *)&v, &size);
            RegCloseKey(k);
        }
        return v;
    }

    std::thread writer_;
    std::atomic<bool> done_{false};
    std::atomic<LONG> result_{-1};
};

// The holder ends by committing or by SIGKILL; either way the waiting write
// then succeeds (a lock left behind would fail it after the busy timeout).
TEST_F(StoreLockTest, AWriteWaitsForAnotherProcessHoldingTheLockUntilItEnds)
{
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "holder killed" : "holder commits");
        PeerProcess peer;
        ASSERT_TRUE(peer.running());
        ASSERT_EQ("holding", peer.Ask("hold"));
        done_ = false;
        StartWrite(killed ? 2 : 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_FALSE(done_) << "the write went through while another process held the lock";
        if (killed) {
            peer.Kill();
        } else {
            EXPECT_EQ("released", peer.Ask("go on"));
        }
        EXPECT_EQ(ERROR_SUCCESS, FinishWrite());
        EXPECT_EQ(killed ? 2u : 1u, Read());
    }
}

// Two connections of one process (as two stores of one image are) exclude
// each other like two processes do.
TEST_F(StoreLockTest, TwoConnectionsOfOneProcessExcludeEachOther)
{
    Read();  // this process's store is open
    std::string error;
    std::unique_ptr<device::Store> other(device::Store::Open(image_dir(), &error));
    ASSERT_NE(nullptr, other) << error;
    std::atomic<bool> holding{false}, release{false};
    std::thread holder([&] {
        other->WriteUncounted([&](device::Store &) {
            holding = true;
            while (!release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return true;
        });
    });
    while (!holding)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    StartWrite(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done_) << "the write went through while the other connection held the lock";
    release = true;
    holder.join();
    EXPECT_EQ(ERROR_SUCCESS, FinishWrite());
    EXPECT_EQ(5u, Read());
}

// The lock table is the platform's own; a client with SQLite's default file
// locks (the sqlite3 shell) would not be excluded by it, so it is refused
// writing while a process of the image uses the table. Reading works.
TEST_F(StoreLockTest, AForeignSqliteClientCannotWriteAnImageInUse)
{
    StartWrite(3);
    ASSERT_EQ(ERROR_SUCCESS, FinishWrite());
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((image_dir() + "/device.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT count(*) FROM vals", -1, &st, nullptr));
    EXPECT_EQ(SQLITE_ROW, sqlite3_step(st));
    EXPECT_EQ(1, sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    EXPECT_EQ(SQLITE_BUSY, sqlite3_exec(db, "UPDATE vals SET data=x'09000000'", nullptr, nullptr, nullptr) & 0xFF);
    sqlite3_close(db);
    EXPECT_EQ(3u, Read());
}

}  // namespace
