// The statement wrapper and the transactions the store's operations run in.
//
//   Stmt                 a prepared statement: bind, step, read columns;
//                        reset when it goes out of scope
//   Prepare              statements prepared once per connection, looked up
//                        by the caller's literal (sql.h)
//   Begin/Commit/Rollback  nested transactions, one SQLite transaction at
//                        the outermost level (writes: BEGIN IMMEDIATE)
//   Store::Read          a read transaction (writes: storechanges.cpp)

#include <sqlite3.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>

#include "locktable.h"
#include "schema.h"
#include "sql.h"
#include "walframes.h"

namespace device {
namespace {

// Why the current operation of this thread failed, in SQLite's words; cleared
// when an outermost transaction begins, so it belongs to the latest one. A
// plain buffer, not a std::string: a thread_local with a destructor registers
// it at the thread's first use, which takes the dynamic loader's lock, and a
// thread doing that while it holds the store's mutex deadlocks with a thread
// that is loading a module whose initializers read a setting.
thread_local char t_failure[1024];

void SetFailure(const std::string &text)
{
    size_t n = std::min(text.size(), sizeof t_failure - 1);
    memcpy(t_failure, text.data(), n);
    t_failure[n] = '\0';
}
thread_local int t_failure_code = 0;
thread_local int t_failure_errno = 0;

// The system's answers for a file that cannot grow: no space left, a file
// size limit (RLIMIT_FSIZE), a quota.
bool NoRoom(int error) { return error == ENOSPC || error == EFBIG || error == EDQUOT; }

void NoteFailure(sqlite3 *db, int rc)
{
    SetFailure(FailureText(db, rc));
    t_failure_code = rc & 0xFF;
    t_failure_errno = db ? sqlite3_system_errno(db) : 0;
}

}  // namespace

std::string FailureText(sqlite3 *db, int rc)
{
    // The lock table refused the image (a program of another build uses it):
    // its own words, not SQLite's "disk I/O error".
    if (rc == SQLITE_IOERR_SHMOPEN) {
        std::string refusal = TableRefusal();
        if (!refusal.empty())
            return refusal;
    }
    const char *msg = db ? sqlite3_errmsg(db) : nullptr;
    std::string text = msg && *msg && strcmp(msg, "not an error") != 0 ? msg : sqlite3_errstr(rc);
    // A failed read or write of the files says what the system said (a full
    // disk, a file size limit).
    int primary = rc & 0xFF, error = db ? sqlite3_system_errno(db) : 0;
    // SQLite answers ENOSPC with SQLITE_FULL without keeping the system's
    // code, so a full store says so in the system's words itself.
    if (primary == SQLITE_FULL && !NoRoom(error))
        error = ENOSPC;
    if (error && (primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN))
        text += std::string(" (") + strerror(error) + ")";
    return text;
}

std::string Store::LastFailure() { return std::string(t_failure); }

Store::Cause Store::LastFailureCause()
{
    if (!t_failure[0])
        return Cause::Other;
    switch (t_failure_code) {
    case SQLITE_BUSY: return Cause::Busy;
    case SQLITE_FULL: return Cause::DiskFull;
    case SQLITE_IOERR: return NoRoom(t_failure_errno) ? Cause::DiskFull : Cause::Other;
    default: return Cause::Other;
    }
}

Stmt::~Stmt()
{
    if (st_) {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
}

Stmt &Stmt::Bind(int i, int64_t v)
{
    if (st_)
        sqlite3_bind_int64(st_, i, v);
    return *this;
}

Stmt &Stmt::Bind(int i, const std::string &text)
{
    if (st_)
        sqlite3_bind_text(st_, i, text.data(), (int)text.size(), SQLITE_TRANSIENT);
    return *this;
}

Stmt &Stmt::BindBlob(int i, const void *data, size_t n)
{
    if (st_)
        sqlite3_bind_blob(st_, i, n ? data : "", (int)n, SQLITE_TRANSIENT);
    return *this;
}

Stmt &Stmt::BindNull(int i)
{
    if (st_)
        sqlite3_bind_null(st_, i);
    return *this;
}

device::Step Stmt::Step()
{
    if (read_fault_) {
        SetFailure("the store's read fault (fault.store=read) is set");
        t_failure_code = SQLITE_IOERR;
    }
    if (!st_ || read_fault_)
        return Step::Error;  // a statement that could not be prepared noted why then
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW)
        return Step::Row;
    if (rc == SQLITE_DONE)
        return Step::Done;
    NoteFailure(db_, rc);
    return Step::Error;
}

bool Stmt::Done()
{
    if (!st_)
        return false;
    int rc;
    do {
        rc = sqlite3_step(st_);
    } while (rc == SQLITE_ROW);
    if (rc != SQLITE_DONE)
        NoteFailure(db_, rc);
    return rc == SQLITE_DONE;
}

int64_t Stmt::Int(int col) { return sqlite3_column_int64(st_, col); }

std::string Stmt::Text(int col)
{
    const unsigned char *p = sqlite3_column_text(st_, col);
    return p ? std::string((const char *)p, (size_t)sqlite3_column_bytes(st_, col)) : std::string();
}

std::string Stmt::Blob(int col)
{
    const void *p = sqlite3_column_blob(st_, col);
    int n = sqlite3_column_bytes(st_, col);
    return p ? std::string((const char *)p, (size_t)n) : std::string();
}

bool Stmt::IsNull(int col) { return sqlite3_column_type(st_, col) == SQLITE_NULL; }

bool Store::Exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

Stmt Store::Prepare(const char *sql)
{
    // Callers pass literals: look the statement up by the pointer first and
    // confirm the text, so the common case builds no string.
    auto p = stmts_by_text_.find(sql);
    if (p != stmts_by_text_.end() && strcmp(sqlite3_sql(p->second), sql) == 0)
        return Stmt(db_, p->second, ReadFault());
    auto it = stmts_.find(sql);
    if (it != stmts_.end()) {
        stmts_by_text_[sql] = it->second;
        return Stmt(db_, it->second, ReadFault());
    }
    sqlite3_stmt *st = nullptr;
    if (int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr)) {
        NoteFailure(db_, rc);
        return Stmt(db_, nullptr);
    }
    stmts_[sql] = st;
    stmts_by_text_[sql] = st;
    return Stmt(db_, st, ReadFault());
}

// The settings the connection works by, looked up again only when the
// settings change: the test-only fault.store=read makes every step of a
// statement fail as if the database could not be read (Step answers Error;
// statements run to their end by Done still go through, so a test can delete
// the setting again), and store.busy_timeout_ms bounds a write's wait for
// the write lock. The test-only fault.store.write naming this process makes
// the VFS refuse the writes of the database and its log as on a full disk
// (storevfs.cpp); another process lifts it. The test-only fault.store.stop
// naming this process makes it stop itself (SIGSTOP) once, in the middle of
// taking the write lock of its next write (locktable.cpp). Answers the read
// fault.
bool Store::ReadFault()
{
    uint64_t gen = SettingsGeneration();
    if (gen && gen == fault_gen_)
        return read_fault_;
    if (!fault_stmt_)
        sqlite3_prepare_v3(db_,
                           "SELECT name, value FROM settings WHERE name IN ('fault.store', 'fault.store.write', "
                           "'fault.store.stop', 'store.busy_timeout_ms')",
                           -1, SQLITE_PREPARE_PERSISTENT, &fault_stmt_, nullptr);
    bool fault = false, write_fault = false, stop_fault = false;
    int timeout = kDefaultBusyTimeoutMs;
    if (fault_stmt_) {
        while (sqlite3_step(fault_stmt_) == SQLITE_ROW) {
            const char *name = (const char *)sqlite3_column_text(fault_stmt_, 0);
            const char *v = (const char *)sqlite3_column_text(fault_stmt_, 1);
            if (!name || !v)
                continue;
            if (strcmp(name, "fault.store") == 0) {
                fault = strcmp(v, "read") == 0;
            } else if (strcmp(name, "fault.store.write") == 0) {
                write_fault = strtoll(v, nullptr, 10) == (long long)ProcessId();
            } else if (strcmp(name, "fault.store.stop") == 0) {
                stop_fault = strtoll(v, nullptr, 10) == (long long)ProcessId();
            } else {
                char *end = nullptr;
                long long ms = strtoll(v, &end, 10);
                if (end != v && *end == 0 && ms >= 0 && ms <= kMaxBusyTimeoutMs)
                    timeout = (int)ms;
            }
        }
        sqlite3_reset(fault_stmt_);
    }
    read_fault_ = fault;
    SetStoreWriteFault(write_fault);
    SetWriteLockStopFault(stop_fault);
    busy_timeout_ms_.store(timeout, std::memory_order_relaxed);
    fault_gen_ = gen;
    return fault;
}

int64_t Store::LastInsertId() { return sqlite3_last_insert_rowid(db_); }

Stmt Prepare(Store &s, const char *sql) { return s.Prepare(sql); }

int64_t LastInsertId(Store &s) { return s.LastInsertId(); }

// Runs a prepared statement without result rows once (BEGIN, COMMIT, ...).
bool Store::StepOnce(sqlite3_stmt *st)
{
    if (!st)
        return false;
    int rc = sqlite3_step(st);
    if (rc != SQLITE_DONE)
        NoteFailure(db_, rc);
    sqlite3_reset(st);
    return rc == SQLITE_DONE;
}

bool Store::Begin(bool immediate)
{
    if (depth_ > 0) {
        ++depth_;
        return true;
    }
    if (immediate)
        ReadFault();  // the busy timeout this write waits by
    depth_ = 1;
    t_failure[0] = '\0';
    sqlite3_stmt *&st = immediate ? begin_immediate_ : begin_;
    if (!st)
        sqlite3_prepare_v3(db_, immediate ? "BEGIN IMMEDIATE" : "BEGIN", -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (st ? StepOnce(st) : Exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN")) {
        // The first write of an image marks it as this store's (schema.h).
        if (immediate && !stamped_)
            stamping_ = Exec(("PRAGMA application_id=" + std::to_string(kStoreApplicationId)).c_str());
        return true;
    }
    depth_ = 0;
    return false;
}

bool Store::Commit()
{
    if (--depth_ > 0)
        return true;
    if (!commit_)
        sqlite3_prepare_v3(db_, "COMMIT", -1, SQLITE_PREPARE_PERSISTENT, &commit_, nullptr);
    if (commit_ ? StepOnce(commit_) : Exec("COMMIT")) {
        stamped_ = stamped_ || stamping_;
        stamping_ = false;
        return true;
    }
    stamping_ = false;
    Exec("ROLLBACK");
    return false;
}

void Store::Rollback()
{
    if (--depth_ > 0)
        return;
    stamping_ = false;
    if (!rollback_)
        sqlite3_prepare_v3(db_, "ROLLBACK", -1, SQLITE_PREPARE_PERSISTENT, &rollback_, nullptr);
    if (!rollback_ || !StepOnce(rollback_))
        Exec("ROLLBACK");
}

bool Store::Read(const std::function<bool(Store &)> &f)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (!Begin(false))
        return false;
    bool ok = f(*this);
    Commit();
    return ok;
}

}  // namespace device
