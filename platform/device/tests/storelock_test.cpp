// The store's write lock between processes and between connections of one
// process: a write waits while another holds the lock, and goes through once
// the holder commits or is killed (a dead process leaves no lock behind). A
// SQLite client outside the platform cannot write while the image is in use.
// A process stopped in the middle of taking a lock stalls no reader and
// keeps writers waiting no longer than the busy timeout.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <windows.h>

#include <signal.h>
#include <sys/wait.h>
#include <stdio.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "device/locktable.h"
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

    // The write lock, held on a second connection of this process (a second
    // store of the image) on its own thread until LetGo.
    bool HoldOnAnotherConnection()
    {
        std::string error;
        other_.reset(device::Store::Open(image_dir(), &error));
        if (!other_) {
            ADD_FAILURE() << error;
            return false;
        }
        holder_ = std::thread([this] {
            other_->WriteUncounted([this](device::Store &) {
                holding_ = true;
                while (!release_)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                return true;
            });
        });
        while (!holding_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return true;
    }
    void LetGo()
    {
        release_ = true;
        holder_.join();
        other_.reset();
    }

    std::unique_ptr<device::Store> other_;
    std::thread holder_;
    std::atomic<bool> holding_{false}, release_{false};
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
    ASSERT_TRUE(HoldOnAnotherConnection());
    StartWrite(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done_) << "the write went through while the other connection held the lock";
    LetGo();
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

// A lock table of another layout (a program of another build) that other
// processes use is not wiped by a process that opens the image: the open is
// refused with a named reason, and the holder's write lock stays (a wiped
// table let a second writer in at once).
TEST_F(StoreLockTest, ATableOfAnotherBuildInUseIsRefusedAndKeepsItsLocks)
{
    StartWrite(1);
    ASSERT_EQ(ERROR_SUCCESS, FinishWrite());
    PeerProcess holder;
    ASSERT_EQ("holding", holder.Ask("hold"));
    int fd = open((image_dir() + "/device.db-locks").c_str(), O_RDWR);
    ASSERT_LE(0, fd);
    uint32_t other = 4;
    ASSERT_EQ((ssize_t)sizeof other, pwrite(fd, &other, sizeof other, offsetof(device::LockTable, version)));

    PeerProcess late;
    EXPECT_EQ("err " + std::to_string(ERROR_REGISTRY_IO_FAILED), late.Ask("get HKLM\\Software\\Velmor\\Phone CallNow"));
    auto verb = testing_support::RunProgram("handset", {"--image", image_dir(), "image", "check"});
    EXPECT_NE(0, verb.exit_code);
    EXPECT_NE(std::string::npos,
              verb.output.find("the device image is in use by a program of another build (lock table version 4); "
                               "close it first"))
        << verb.output;

    done_ = false;
    StartWrite(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(done_) << "a write went through while the holder kept the write lock";
    EXPECT_EQ("released", holder.Ask("go on"));
    EXPECT_EQ(ERROR_SUCCESS, FinishWrite());
    EXPECT_EQ(2u, Read());
    uint32_t now = 0;
    EXPECT_EQ((ssize_t)sizeof now, pread(fd, &now, sizeof now, offsetof(device::LockTable, version)));
    EXPECT_EQ(4u, now) << "the table in use was set up anew";
    close(fd);
}

// A process that opens and closes the lock file on its own (a tool, a test
// reading the table) still holds its place in the table: another process
// does not take it for dead and clear the write lock it holds.
TEST_F(StoreLockTest, ClosingAnotherDescriptorOfTheLockFileKeepsTheProcessAlive)
{
    ASSERT_TRUE(store()->SetSetting("store.busy_timeout_ms", "500"));
    ASSERT_TRUE(HoldOnAnotherConnection());
    int fd = open((image_dir() + "/device.db-locks").c_str(), O_RDONLY);
    EXPECT_LE(0, fd);
    close(fd);
    PeerProcess peer;
    EXPECT_EQ("err " + std::to_string(ERROR_BUSY), peer.Ask("set HKLM\\Software\\Velmor\\Phone CallNow 4"))
        << "another process wrote while this one held the write lock";
    LetGo();
}

// A process stopped inside the table's set-up holds its set-up byte; here
// this process holds that byte (an open-file-description lock, which
// conflicts with the table's record locks as another process's would). A
// process opening the image meanwhile answers within a bound instead of
// waiting for it, and opens the image once the byte is free.
TEST_F(StoreLockTest, AProcessHeldInTheTablesSetUpStallsNoOpener)
{
    StartWrite(1);
    ASSERT_EQ(ERROR_SUCCESS, FinishWrite());
    int fd = open((image_dir() + "/device.db-locks").c_str(), O_RDWR);
    ASSERT_LE(0, fd);
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 0;
    fl.l_len = 1;
    ASSERT_EQ(0, fcntl(fd, F_OFD_SETLK, &fl));
    PeerProcess late;
    ASSERT_TRUE(late.running());
    auto answer = std::async(std::launch::async, [&late] { return late.Ask("get HKLM\\Software\\Velmor\\Phone CallNow"); });
    bool in_time = answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    fl.l_type = F_UNLCK;
    fcntl(fd, F_OFD_SETLK, &fl);
    close(fd);
    std::string first = answer.get();
    EXPECT_TRUE(in_time) << "the opener waited for the set-up byte (then answered " << first << ")";
    EXPECT_NE("dword 1", first) << "the opener went on while another process held the set-up";
    EXPECT_EQ("dword 1", late.Ask("get HKLM\\Software\\Velmor\\Phone CallNow"));
}

// Whether the process is stopped (state T in /proc), waiting up to 10 s.
bool WaitStopped(pid_t pid)
{
    for (int i = 0; i < 1000; ++i) {
        char path[64], buf[512] = {};
        snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
        FILE *f = fopen(path, "r");
        if (f) {
            size_t n = fread(buf, 1, sizeof buf - 1, f);
            fclose(f);
            buf[n] = 0;
            const char *end = strrchr(buf, ')');
            if (end && end[1] == ' ' && end[2] == 'T')
                return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A process stopped (SIGSTOP, Ctrl-Z, a debugger) in the middle of taking
// the write lock, exactly there by the fault setting fault.store.stop. Other
// processes' reads, of one that was using the image already and of one that
// opens it now, answer at once; a write here answers ERROR_BUSY within the
// busy timeout. Each wait is bounded here: past it the stopped process is let
// go (SIGCONT) so that the test ends, and fails. After the SIGCONT the
// stopped write goes through and everything reads and writes as before.
TEST_F(StoreLockTest, AProcessStoppedWhileTakingTheWriteLockStallsNoReader)
{
    StartWrite(1);
    ASSERT_EQ(ERROR_SUCCESS, FinishWrite());
    PeerProcess setup;
    ASSERT_EQ("ok opened", setup.Ask("set HKLM\\Software\\Velmor\\Phone Other 2"));
    ASSERT_EQ(0, setup.Close());
    const int busy_ms = 1000;
    ASSERT_TRUE(store()->SetSetting("store.busy_timeout_ms", std::to_string(busy_ms)));
    PeerProcess reader;  // uses the image before the stop
    ASSERT_EQ("dword 1", reader.Ask("get HKLM\\Software\\Velmor\\Phone CallNow"));

    PeerProcess stopped;
    ASSERT_TRUE(stopped.running());
    ASSERT_TRUE(store()->SetSetting("fault.store.stop", std::to_string(stopped.pid())));
    stopped.Send("set HKLM\\Software\\Velmor\\Phone CallNow 7");
    ASSERT_TRUE(WaitStopped(stopped.pid())) << "the peer did not stop where the fault setting stops it";
    bool let_go = false;
    auto go_on = [&] {
        if (!let_go)
            kill(stopped.pid(), SIGCONT);
        let_go = true;
    };
    // An answer within `ms`, else the stopped peer is let go first.
    auto bounded = [&](PeerProcess &p, const std::string &cmd, int ms, double *took) {
        auto t0 = std::chrono::steady_clock::now();
        auto answer = std::async(std::launch::async, [&p, cmd] { return p.Ask(cmd); });
        bool in_time = answer.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
        if (!in_time)
            go_on();
        std::string a = answer.get();
        *took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        return in_time ? a : "stalled past " + std::to_string(ms) + " ms, then " + a;
    };
    double ms = 0;
    EXPECT_EQ("dword 2", bounded(reader, "get HKLM\\Software\\Velmor\\Phone Other", 2000, &ms))
        << "a read of a process using the image waited for the stopped one (" << ms << " ms)";
    PeerProcess late;  // opens the image during the stop
    EXPECT_EQ("dword 1", bounded(late, "get HKLM\\Software\\Velmor\\Phone CallNow", 3000, &ms))
        << "a read of a process opening the image waited for the stopped one (" << ms << " ms)";

    done_ = false;
    auto t0 = std::chrono::steady_clock::now();
    StartWrite(8);
    while (!done_ && std::chrono::steady_clock::now() - t0 < std::chrono::milliseconds(busy_ms + 3000))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bool answered = done_;
    if (!answered)
        go_on();
    LONG wr = FinishWrite();
    EXPECT_TRUE(answered) << "a write waited past the busy timeout for the stopped process";
    EXPECT_FALSE(let_go) << "the stopped process had to be let go for the others to answer";
    EXPECT_EQ(ERROR_BUSY, wr) << "a write went through while the stopped process claimed the write lock";

    go_on();
    EXPECT_EQ("ok opened", stopped.Line());
    EXPECT_EQ(7u, Read());
    StartWrite(9);
    EXPECT_EQ(ERROR_SUCCESS, FinishWrite());
    EXPECT_EQ("dword 9", reader.Ask("get HKLM\\Software\\Velmor\\Phone CallNow"));
    EXPECT_EQ("dword 9", late.Ask("get HKLM\\Software\\Velmor\\Phone CallNow"));
    EXPECT_EQ("ok opened", stopped.Ask("set HKLM\\Software\\Velmor\\Phone Other 3"));  // stops only once
    EXPECT_EQ("dword 3", reader.Ask("get HKLM\\Software\\Velmor\\Phone Other"));
}

// A table of its own (not the store's), registered by this process.
class LockTableTest : public FreshImageTest {
protected:
    device::Registration *Open(const std::string &name, int *rc)
    {
        std::lock_guard<std::mutex> lock(device::g_reg_mu);
        return device::Register(image_dir() + "/" + name, rc);
    }
    void Close(device::Registration *r)
    {
        std::lock_guard<std::mutex> lock(device::g_reg_mu);
        device::Unregister(r);
    }
};

// Mending only ever raises `finished`, to `started` less the live writes in
// flight. A write of this process between its mark and its `started` step
// (marks count it, `started` not yet) must not pull `finished` down (that
// would undo ends already counted), nor, on a fresh table, wrap it round to
// a huge value that passes every write as ended.
TEST_F(LockTableTest, MendingFinishedOnlyRaisesItAndNeverWraps)
{
    struct Case {
        const char *what;
        uint64_t started, finished;
        uint32_t marks;
        uint64_t after;
        bool changed;
    } cases[] = {
        {"a write between its mark and its start", 5, 5, 1, 5, false},
        {"a fresh table with a write marked", 0, 0, 1, 0, false},
        {"a dead writer's end missing, one live write", 7, 3, 1, 6, true},
        {"a dead writer's end missing, no live write", 7, 3, 0, 7, true},
        {"in step", 4, 4, 0, 4, false},
    };
    int rc = 0;
    device::Registration *r = Open("mend.db", &rc);
    ASSERT_NE(nullptr, r) << rc;
    device::LockTable *t = r->table;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        t->started[0] = c.started;
        t->finished[0] = c.finished;
        t->procs[r->slot].writing[0] = c.marks;
        EXPECT_EQ(c.changed, device::MendFinished(r));
        EXPECT_EQ(c.after, t->finished[0]);
    }
    t->procs[r->slot].writing[0] = 0;
    Close(r);
}

// Another process (a child registered on the table) with an exclusive claim
// on slot 0 and slot 4 published, as one in the middle of taking them. A
// request for locks the connection already holds is granted without looking
// at the others; a new one meets the live claim (busy) and, once its owner
// has died, clears the dead slot and is granted.
TEST_F(LockTableTest, HeldLocksAreGrantedAgainAndADeadClaimIsCleared)
{
    std::string path = image_dir() + "/claims.db";
    device::ConnLocks c{};
    ASSERT_EQ(SQLITE_OK, device::TakeShmLock(&c, path, 0, 1, SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE));
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    pid_t child = fork();
    ASSERT_LE(0, child);
    if (child == 0) {
        int rc = 0;
        device::Registration *r = device::Register(path, &rc);
        if (r) {
            __atomic_store_n(&r->table->procs[r->slot].excl[0], 99u, __ATOMIC_SEQ_CST);
            __atomic_store_n(&r->table->procs[r->slot].excl[4], 99u, __ATOMIC_SEQ_CST);
        }
        char ok = r ? 'y' : 'n';
        (void)write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(1, read(ready[0], &ok, 1));
    close(ready[0]);
    close(ready[1]);
    ASSERT_EQ('y', ok);
    EXPECT_EQ(SQLITE_OK, device::TakeShmLock(&c, path, 0, 1, SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE));
    EXPECT_EQ(SQLITE_BUSY, device::TakeShmLock(&c, path, 4, 1, SQLITE_SHM_LOCK | SQLITE_SHM_SHARED));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(SQLITE_OK, device::TakeShmLock(&c, path, 4, 1, SQLITE_SHM_LOCK | SQLITE_SHM_SHARED));
    device::LockTable *t = c.reg->table;
    for (int i = 0; i < (int)t->procs_used; ++i) {
        if (i != c.reg->slot) {
            EXPECT_EQ(0, t->procs[i].pid) << "slot " << i << " of the dead child was not cleared";
        }
    }
    device::ReleaseAll(&c);
    Close(c.reg);
}

}  // namespace
