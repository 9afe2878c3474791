// The store's checkpoints on a thread of their own (see checkpointer.h).
//
//   OnCommit / Ask   the wal hook of a store's connection: asks for a round
//                    past the threshold, holds a writer back past the limit
//   Loop / Round     the thread: PASSIVE checkpoints, then the restart
//   Settle, at exit  a leaving process waits for the rounds it asked for
//   Final            the last process leaving (store close, exit) copies
//                    the whole log back and truncates it

#include "checkpointer.h"

#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "eventlog.h"
#include "locktable.h"
#include "shmlock.h"

namespace device {
namespace {

// What the log file is cut down to when it restarts.
constexpr int kLogSizeLimit = 256 * 1024;

std::atomic<uint64_t> g_rounds{0};
std::atomic<pid_t> g_last_thread{0};

// The checkpointers of this process, for the exit handler. Never freed: the
// handler may run while static destructors do.
std::mutex g_all_mu;
std::vector<Checkpointer *> *g_all = nullptr;

void SettleAll()
{
    // The events still queued are written first: the final checkpoint must
    // come after the last commit of the process, whichever exit handler was
    // registered first.
    FlushEvents();
    std::vector<Checkpointer *> all;
    {
        std::lock_guard<std::mutex> lock(g_all_mu);
        if (g_all)
            all = *g_all;
    }
    for (Checkpointer *c : all) {
        c->Settle(10);
        c->Final();
    }
}

// How long the final checkpoint waits for a reader or writer of this
// process (another thread still at work during exit) before leaving the log.
constexpr int kFinalBusyMs = 2000;

}  // namespace

Checkpointer::Checkpointer(const std::string &db_path) : path_(db_path), pid_(getpid())
{
    std::lock_guard<std::mutex> lock(g_all_mu);
    if (!g_all) {
        g_all = new std::vector<Checkpointer *>();
        atexit(SettleAll);
    }
    g_all->push_back(this);
}

Checkpointer::~Checkpointer()
{
    {
        std::lock_guard<std::mutex> lock(g_all_mu);
        g_all->erase(std::remove(g_all->begin(), g_all->end(), this), g_all->end());
    }
    if (pid_ != getpid())
        return;  // a forked child's copy: the thread and the connection are the parent's
    {
        std::lock_guard<std::mutex> lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
    Final();
    if (db_)
        sqlite3_close_v2(db_);
}

void Checkpointer::Watch(sqlite3 *db) { sqlite3_wal_hook(db, OnCommit, this); }

int Checkpointer::OnCommit(void *self, sqlite3 *, const char *, int frames)
{
    if (frames >= kCheckpointFrames)
        static_cast<Checkpointer *>(self)->Ask(frames);
    return SQLITE_OK;
}

void Checkpointer::Ask(int frames)
{
    std::unique_lock<std::mutex> lock(mu_);
    if (pid_ != getpid() || stop_)
        return;
    uint64_t ask = ++asked_;
    if (!started_) {
        started_ = true;
        thread_ = std::thread([this] { Loop(); });
    }
    wake_.notify_one();
    if (frames >= kLogHoldFrames) {
        // The writes outrun the rounds: this writer waits for one, so the
        // log stays bounded (never for long: a reader keeping the log, a
        // round that cannot run, must not stop the writer).
        done_.wait_for(lock, std::chrono::seconds(3), [&] { return done_through_ >= ask || stop_; });
    }
}

void Checkpointer::Settle(int seconds)
{
    std::unique_lock<std::mutex> lock(mu_);
    if (pid_ != getpid() || !started_)
        return;
    uint64_t ask = asked_;
    done_.wait_for(lock, std::chrono::seconds(seconds), [&] { return done_through_ >= ask || stop_; });
}

bool Checkpointer::OpenConnection()
{
    if (db_)
        return true;
    if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, StoreVfsName()) !=
        SQLITE_OK) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    // No busy handler: a lock someone holds means "not now", never a wait.
    sqlite3_exec(db_, ("PRAGMA journal_size_limit=" + std::to_string(kLogSizeLimit)).c_str(), nullptr, nullptr,
                 nullptr);
    LetRestartLog(db_);
    return true;
}

bool Checkpointer::Final()
{
    if (pid_ != getpid())
        return false;
    {
        // Never beside a round on the same connection.
        std::lock_guard<std::mutex> lock(mu_);
        if (started_ && !stop_ && done_through_ < asked_)
            return false;
    }
    if (!OpenConnection())
        return false;
    std::vector<pid_t> others;
    ChangeTable *table = ChangeTableOf(db_);
    if (!table || !OtherProcesses((Registration *)table, &others) || !others.empty())
        return false;
    // The connection must have read the database to know it is in WAL mode.
    sqlite3_exec(db_, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
    // This connection may restart the log (OpenConnection), so the
    // checkpoint may truncate it.
    sqlite3_busy_timeout(db_, kFinalBusyMs);
    int log = -1, copied = -1;
    int rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_TRUNCATE, &log, &copied);
    sqlite3_busy_timeout(db_, 0);
    return rc == SQLITE_OK;
}

uint64_t Checkpointer::Rounds(pid_t *last_thread)
{
    if (last_thread)
        *last_thread = g_last_thread.load();
    return g_rounds.load();
}

void Checkpointer::Loop()
{
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || asked_ > done_through_; });
        if (stop_)
            break;
        uint64_t serving = asked_;
        lock.unlock();
        Round();
        lock.lock();
        done_through_ = serving;
        done_.notify_all();
    }
    done_.notify_all();
}

void Checkpointer::Round()
{
    if (!OpenConnection())
        return;  // the next round tries again
    // A connection knows the database is in WAL mode once it has read it (a
    // first read that met a busy lock is tried again here).
    sqlite3_exec(db_, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
    g_last_thread = (pid_t)syscall(SYS_gettid);
    g_rounds.fetch_add(1);
    int log = 0, copied = 0, rc = SQLITE_OK;
    // Frames committed while a checkpoint copies are copied by the next one;
    // a few passes catch up with any writer that the hold lets through.
    for (int pass = 0; pass < 4; ++pass) {
        rc = sqlite3_wal_checkpoint_v2(db_, "main", SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
        if (rc != SQLITE_OK || copied >= log)
            break;
    }
    if (rc != SQLITE_OK || log <= 0 || copied < log)
        return;  // another process checkpoints, or a reader still needs the log
    // All copied: a write restarts the log from its beginning (SQLite
    // restarts it when the log is copied and no reader uses it) and syncs
    // its new header here; the file is cut down to the size limit. It
    // changes nothing (the schema version, written as it is).
    if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;  // a writer is busy: it restarts the log itself
    sqlite3_stmt *st = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    bool ok = version >= 0 &&
              sqlite3_exec(db_, ("PRAGMA user_version=" + std::to_string(version)).c_str(), nullptr, nullptr,
                           nullptr) == SQLITE_OK;
    sqlite3_exec(db_, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
}

}  // namespace device
