// The store's write-ahead log over the life of an image: it stays small
// while writer processes come and go (some of them killed in the middle,
// losing nothing they reported committed), a process opening the image uses
// the log's index the last one left instead of reading the whole log (which
// SQLite's own VFS does), and a write never syncs on its caller's thread: the
// checkpoints and the log's restarts are the checkpointer's.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/checkpointer.h"
#include "device/locktable.h"
#include "device/shmlock.h"
#include "device/text.h"
#include "peer/peer_process.h"
#include "testing/testsupport.h"

using testing_support::FreshImageTest;
using testing_support::ScopedImage;

namespace {

constexpr long long kLogBound = 4 * 1024 * 1024;

long long FileSize(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : 0;
}

// Bytes this process has read with read calls (any file).
long long ReadBytes()
{
    long long v = -1;
    FILE *f = fopen("/proc/self/io", "r");
    if (!f)
        return v;
    char name[64];
    long long n;
    while (fscanf(f, "%63[^:]: %lld\n", name, &n) == 2)
        if (!strcmp(name, "rchar"))
            v = n;
    fclose(f);
    return v;
}

// The largest size a file reaches while the watch lives.
class SizeWatch {
public:
    explicit SizeWatch(const std::string &path) : path_(path)
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                long long s = FileSize(path_);
                if (s > max_)
                    max_ = s;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~SizeWatch() { Stop(); }
    long long Stop()
    {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        return max_;
    }

private:
    std::string path_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> max_{0};
    std::thread thread_;
};

// A DWORD value under HKLM\Software\<key> through the store's operations,
// as "dword N", or what stood in the way.
std::string ValueOf(device::Store *s, const std::u16string &key, const std::u16string &name)
{
    int64_t software = 0, id = 0;
    if (s->FindChild(device::kRootLocalMachine, u"Software", &software) != device::Status::Ok ||
        s->FindChild(software, key, &id) != device::Status::Ok)
        return "no key";
    device::Value v;
    if (s->GetValue(id, name, &v) != device::Status::Ok || v.data.size() != 4)
        return "no value";
    uint32_t n;
    memcpy(&n, v.data.data(), 4);
    return "dword " + std::to_string(n);
}

// A writer process leaves some 300 frames in the image's log (well below a
// checkpointer's round) and is killed, as device processes end: its log and
// the index stay as they were. The log's size, 0 when the writer failed.
long long LeaveALogBehind()
{
    PeerProcess peer;
    if (!peer.running())
        return 0;
    std::string text(900, 'x');
    for (int i = 0; i < 60; ++i)
        if (peer.Ask("setsz HKLM\\Software\\Log v" + std::to_string(i) + " " + text).compare(0, 2, "ok") != 0)
            return 0;
    peer.Kill();
    return FileSize(device::ImageDir() + "/device.db-wal");
}

// Opens the image as a new process would, and checks it is intact.
std::unique_ptr<device::Store> OpenIntact(const std::string &dir)
{
    std::string error, check;
    std::unique_ptr<device::Store> s(device::Store::Open(dir, &error));
    EXPECT_NE(nullptr, s) << error;
    if (s) {
        EXPECT_EQ(device::Status::Ok, s->CheckIntegrity(&check));
        EXPECT_EQ("ok", check);
    }
    return s;
}

class StoreLogTest : public FreshImageTest {
protected:
    // HKLM\Software\Velmor\Log in this process's store.
    int64_t LogKey()
    {
        int64_t key = 0;
        bool created = false;
        device::Store *s = store();
        if (!s || s->CreatePath(device::kRootLocalMachine, {u"Software", u"Velmor", u"Log"}, &key, &created) !=
                      device::Status::Ok)
            ADD_FAILURE() << "no log key";
        return key;
    }
};

// Six writer processes one after another, each writing some 1,600 small
// transactions (about 2 MB of log each, 10 MB in all without checkpoints);
// every other one is killed while it writes, its checkpoints in progress.
// The log never passes the bound, and a new process finds every value each
// writer reported committed.
TEST_F(StoreLogTest, TheLogStaysBoundedWhileWritersComeAndGoAndKeepsWhatTheyCommitted)
{
    const int kPeers = 6, kCount = 800;
    std::string wal = image_dir() + "/device.db-wal";
    std::vector<long> reported(kPeers, 0);
    long long max_seen;
    {
        SizeWatch watch(wal);
        for (int p = 0; p < kPeers; ++p) {
            bool kill = p % 2 == 1;
            PeerProcess peer;
            ASSERT_TRUE(peer.running());
            peer.Send("count HKLM\\Software\\Log" + std::to_string(p) + " " + std::to_string(kCount));
            for (;;) {
                std::string line = peer.Line();
                ASSERT_NE("<eof>", line) << "peer " << p;
                if (line == "done")
                    break;
                reported[p] = strtol(line.c_str(), nullptr, 10);
                if (kill && reported[p] >= kCount * 3 / 4)
                    break;
            }
            if (kill)
                peer.Kill();
            EXPECT_LE(FileSize(wal), kLogBound) << "after peer " << p;
        }
        max_seen = watch.Stop();
    }
    EXPECT_LE(max_seen, kLogBound);
    EXPECT_GT(max_seen, 0);

    std::unique_ptr<device::Store> s = OpenIntact(image_dir());
    ASSERT_NE(nullptr, s);
    for (int p = 0; p < kPeers; ++p) {
        SCOPED_TRACE("peer " + std::to_string(p));
        std::u16string key = u"Log" + device::ToUtf16(std::to_string(p));
        if (p % 2 == 0) {
            EXPECT_EQ(kCount, reported[p]);
        }
        for (long i = 1; i <= reported[p]; ++i)
            ASSERT_EQ("dword " + std::to_string(i), ValueOf(s.get(), key, u"v" + device::ToUtf16(std::to_string(i)))) << i;
    }
}

// A writer leaves its log behind (LeaveALogBehind). A connection that opens
// the image next, as a new process
// does (no other connection has it open), reads one value. With the store's
// VFS it reads a few pages; with SQLite's own VFS, which empties the index
// whenever the image is opened afresh, it reads the whole log to rebuild it.
TEST(StoreLogIndexTest, ANewProcessUsesTheIndexInsteadOfReadingTheLog)
{
    struct Case {
        const char *vfs;  // nullptr: the store's
        bool reads_log;
    };
    const Case cases[] = {{nullptr, false}, {"unix", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.vfs ? c.vfs : "the store's VFS");
        ScopedImage image;
        long long log = LeaveALogBehind();
        ASSERT_GE(log, 150 * 1024) << "the writer left too little log to tell";
        // What the open and the read cost, not the close (the last
        // connection of an image checkpoints as it closes).
        long long before = ReadBytes(), read_bytes = 0;
        if (!c.vfs) {
            std::string error;
            std::unique_ptr<device::Store> s(device::Store::Open(image.dir(), &error));
            ASSERT_NE(nullptr, s) << error;
            std::vector<std::pair<std::string, std::string>> settings;
            ASSERT_TRUE(s->AllSettings(&settings));
            read_bytes = ReadBytes() - before;
        } else {
            sqlite3 *db = nullptr;
            ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((image.dir() + "/device.db").c_str(), &db, SQLITE_OPEN_READWRITE,
                                                 c.vfs));
            sqlite3_stmt *st = nullptr;
            ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, "SELECT count(*) FROM settings", -1, &st, nullptr));
            EXPECT_EQ(SQLITE_ROW, sqlite3_step(st));
            sqlite3_finalize(st);
            read_bytes = ReadBytes() - before;
            sqlite3_close(db);
        }
        if (c.reads_log)
            EXPECT_GE(read_bytes, log / 2) << "log " << log << " B";
        else
            EXPECT_LT(read_bytes, log / 4) << "log " << log << " B";
    }
}

// The index a writer left is used only while it matches what it describes.
// Each case changes the image behind its processes' backs after a writer
// left its log (LeaveALogBehind); the next open empties the
// index and SQLite rebuilds it from the log as it is. The image opens and is
// intact, with what the log still holds.
TEST(StoreLogIndexTest, AnIndexThatNoLongerMatchesIsRebuilt)
{
    struct Case {
        const char *name;
        void (*change)(const std::string &dir);
        bool values_kept;  // the writer's values are all there
    };
    const Case cases[] = {
        {"the log deleted", [](const std::string &dir) { unlink((dir + "/device.db-wal").c_str()); }, false},
        {"the log cut short",
         [](const std::string &dir) { (void)truncate((dir + "/device.db-wal").c_str(), 32 + 5 * 1048); }, false},
        {"the machine restarted",
         [](const std::string &dir) {
             int fd = open((dir + "/device.db-locks").c_str(), O_RDWR);
             char other[40] = "00000000-0000-0000-0000-000000000000";
             (void)pwrite(fd, other, sizeof other, offsetof(device::LockTable, boot));
             close(fd);
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedImage image;
        long long log = LeaveALogBehind();
        ASSERT_GE(log, 150 * 1024) << "the writer left too little log to tell";
        c.change(image.dir());
        uint64_t read_before = device::LogBytesRead();
        std::unique_ptr<device::Store> s = OpenIntact(image.dir());
        ASSERT_NE(nullptr, s);
        int64_t version = 0;
        std::vector<device::Store::TableRows> tables;
        ASSERT_EQ(device::Status::Ok, s->Tables(&version, &tables));
        int64_t values = -1;
        for (const auto &t : tables)
            if (t.table == "vals")
                values = t.rows;
        if (c.values_kept) {
            EXPECT_GE(values, 60);
            EXPECT_GE((long long)(device::LogBytesRead() - read_before), log / 2) << "the index was not rebuilt";
        } else {
            EXPECT_GE(values, 0);
        }
    }
}

// Writes on this thread pass the checkpoint threshold several times over
// (some 3,000 frames); the checkpoints run, on another thread, and this
// thread makes no sync at all: neither a checkpoint's nor that of a
// restarted log's header. The log is restarted and stays within its bound.
TEST_F(StoreLogTest, AWriteReturnsWithoutACheckpointOrASyncOnItsThread)
{
    device::Store *s = store();
    ASSERT_NE(nullptr, s);
    int64_t key = LogKey();
    std::string data(600, 'd');
    // The first write of a new log syncs its header here; what follows is
    // what is measured.
    ASSERT_EQ(device::Status::Ok, s->SetValue(key, u"first", REG_BINARY, data.data(), data.size()));
    uint64_t syncs = device::SyncsOnThisThread();
    uint64_t rounds = device::Checkpointer::Rounds(nullptr);
    std::string wal = image_dir() + "/device.db-wal";
    SizeWatch watch(wal);
    for (int i = 0; i < 3000; ++i) {
        data[0] = (char)i;
        ASSERT_EQ(device::Status::Ok, s->SetValue(key, u"v" + device::ToUtf16(std::to_string(i % 1000)), REG_BINARY,
                                                  data.data(), data.size()))
            << i;
    }
    EXPECT_EQ(syncs, device::SyncsOnThisThread());
    pid_t last_thread = 0;
    for (int i = 0; i < 500 && device::Checkpointer::Rounds(&last_thread) == rounds; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(device::Checkpointer::Rounds(&last_thread), rounds);
    EXPECT_NE(0, last_thread);
    EXPECT_NE((pid_t)syscall(SYS_gettid), last_thread);
    EXPECT_LE(watch.Stop(), kLogBound);
}

// A log that has been copied whole, with no reader on it, is where SQLite's
// writer restarts the log from its beginning, syncing the new header in the
// write. The store's VFS keeps that restart for the checkpointer while the
// log is small: the write appends and makes no sync. (With SQLite's own
// locking the write below syncs.)
TEST_F(StoreLogTest, AWriterAppendsToACopiedLogInsteadOfRestartingIt)
{
    device::Store *s = store();
    ASSERT_NE(nullptr, s);
    int64_t key = LogKey();
    std::string data(600, 'd');
    for (int i = 0; i < 50; ++i)  // well below a checkpointer's round
        ASSERT_EQ(device::Status::Ok, s->SetValue(key, u"v" + device::ToUtf16(std::to_string(i)), REG_BINARY,
                                                  data.data(), data.size()));
    sqlite3 *db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((image_dir() + "/device.db").c_str(), &db, SQLITE_OPEN_READWRITE,
                                         device::StoreVfsName()));
    int log = 0, copied = 0;
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr));
    ASSERT_EQ(SQLITE_OK, sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied));
    ASSERT_GT(log, 0);
    ASSERT_EQ(log, copied);
    uint64_t syncs = device::SyncsOnThisThread();
    int before = log;
    data[0] = 'e';
    ASSERT_EQ(device::Status::Ok, s->SetValue(key, u"after", REG_BINARY, data.data(), data.size()));
    EXPECT_EQ(syncs, device::SyncsOnThisThread());
    ASSERT_EQ(SQLITE_OK, sqlite3_wal_checkpoint_v2(db, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied));
    EXPECT_GT(log, before) << "the write restarted the log";
    sqlite3_close(db);
}


// Copies the image's device.db alone (none of its -wal, -shm, -locks files)
// into a new folder, as a file backup would, and opens the copy there.
std::unique_ptr<device::Store> OpenCopyOfDatabaseAlone(const std::string &from, ScopedImage *into)
{
    std::string cmd = "cp '" + from + "/device.db' '" + into->dir() + "/device.db'";
    EXPECT_EQ(0, system(cmd.c_str()));
    EXPECT_FALSE(access((into->dir() + "/device.db-wal").c_str(), F_OK) == 0);
    return OpenIntact(into->dir());
}

// The last process to leave the image copies the log back: device.db alone
// holds what it wrote (before, it sat in the log, a few frames below the
// checkpointer's threshold, and a copy of device.db was an empty device).
TEST(StoreFinalCheckpointTest, AProcessThatExitsLastLeavesItsValuesInDeviceDb)
{
    ScopedImage image;  // this process never opens it
    {
        PeerProcess peer;
        ASSERT_TRUE(peer.running());
        for (int i = 1; i <= 3; ++i)
            ASSERT_EQ(0, peer.Ask("set HKLM\\Software\\Copy v" + std::to_string(i) + " " + std::to_string(i)).compare(0, 2, "ok"));
        EXPECT_EQ(0, peer.Close());
    }
    EXPECT_EQ(0, FileSize(image.dir() + "/device.db-wal"));
    ScopedImage copy;
    std::unique_ptr<device::Store> s = OpenCopyOfDatabaseAlone(image.dir(), &copy);
    ASSERT_NE(nullptr, s);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ("dword " + std::to_string(i), ValueOf(s.get(), u"Copy", u"v" + device::ToUtf16(std::to_string(i))));
}

// The same when a store is closed (tools, tests): the last one on the image
// leaves device.db whole. While another process has the image open the log
// stays for it.
TEST(StoreFinalCheckpointTest, ClosingTheLastStoreLeavesDeviceDbWholeAndAnotherProcessKeepsTheLog)
{
    ScopedImage image;
    std::string error;
    {
        PeerProcess peer;
        ASSERT_TRUE(peer.running());
        ASSERT_EQ(0, peer.Ask("set HKLM\\Software\\Copy open 1").compare(0, 2, "ok"));
        {
            std::unique_ptr<device::Store> s(device::Store::Open(image.dir(), &error));
            ASSERT_NE(nullptr, s) << error;
            uint32_t one = 7;
            int64_t key = 0;
            bool created = false;
            ASSERT_EQ(device::Status::Ok,
                      s->CreatePath(device::kRootLocalMachine, {u"Software", u"Copy"}, &key, &created));
            ASSERT_EQ(device::Status::Ok, s->SetValue(key, u"mine", REG_DWORD, &one, 4));
        }
        EXPECT_GT(FileSize(image.dir() + "/device.db-wal"), 0) << "checkpointed under the peer's feet";
        {
            std::unique_ptr<device::Store> s(device::Store::Open(image.dir(), &error));
            ASSERT_NE(nullptr, s) << error;
            EXPECT_EQ("dword 7", ValueOf(s.get(), u"Copy", u"mine"));
        }
        peer.Kill();  // killed: it leaves the log as it was
    }
    EXPECT_GT(FileSize(image.dir() + "/device.db-wal"), 0);
    {
        std::unique_ptr<device::Store> s(device::Store::Open(image.dir(), &error));
        ASSERT_NE(nullptr, s) << error;
    }
    EXPECT_EQ(0, FileSize(image.dir() + "/device.db-wal"));
    ScopedImage copy;
    std::unique_ptr<device::Store> s = OpenCopyOfDatabaseAlone(image.dir(), &copy);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ("dword 1", ValueOf(s.get(), u"Copy", u"open"));
    EXPECT_EQ("dword 7", ValueOf(s.get(), u"Copy", u"mine"));
}

}  // namespace
