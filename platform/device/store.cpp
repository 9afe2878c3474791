#include "store.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "schema.h"
#include "shmlock.h"
#include "text.h"

namespace device {
namespace {

std::mutex g_open_mu;
Store *g_store = nullptr;
std::string g_store_dir;
pid_t g_store_pid = 0;
std::string g_open_error;  // why the last open by Get() failed
// The last image that Get() could not open, in which process, and what its
// folder and database looked like then (ImageState).
std::string g_failed_dir;
pid_t g_failed_pid = 0;
std::string g_failed_state;

bool MakeDirs(const std::string &path)
{
    if (path.empty())
        return false;
    std::string cur;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos)
            j = path.size();
        cur = path.substr(0, j);
        if (!cur.empty()) {
            if (mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
                return false;
        }
        i = j + 1;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Why the image cannot be written, or "" when it can: its folder (where
// SQLite and the lock table create their files) and those of its files that
// are there. Such an image is not opened at all: SQLite would open the
// database read-only, and the write-ahead log cannot even be read without
// the image's lock table, which takes writing.
std::string UnwritableReason(const std::string &dir)
{
    if (faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return "the image folder " + dir + " cannot be written (" + strerror(errno) + ")";
    for (const char *name : {"device.db", "device.db-wal", "device.db-shm", "device.db-locks"}) {
        std::string path = dir + "/" + name;
        if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0 && errno != ENOENT)
            return "the image file " + path + " cannot be written (" + strerror(errno) + ")";
    }
    return std::string();
}

// What the image folder and its database look like (identity, mode, owner,
// change time), to tell whether an image that could not be opened has been
// changed since.
std::string ImageState(const std::string &dir)
{
    std::string out;
    for (const std::string &path : {dir, dir + "/device.db"}) {
        struct stat st;
        if (stat(path.c_str(), &st) != 0) {
            out += "e" + std::to_string(errno) + ";";
            continue;
        }
        for (long long v : {(long long)st.st_dev, (long long)st.st_ino, (long long)st.st_mode, (long long)st.st_uid,
                            (long long)st.st_gid, (long long)st.st_ctim.tv_sec, (long long)st.st_ctim.tv_nsec})
            out += std::to_string(v) + ",";
        out += ";";
    }
    return out;
}

// Another connection holds a lock: the only failure worth waiting out.
bool IsContention(int rc)
{
    rc &= 0xFF;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// Waits while another connection holds the lock a transaction needs, for up
// to 30 s. A registry write holds the write lock for some microseconds, so
// short sleeps find the gaps between a busy writer's transactions; SQLite's
// own timeout sleeps a millisecond and more, which lets one writer starve
// the others.
int BusyWait(void *, int count)
{
    static thread_local std::chrono::steady_clock::time_point since;
    auto now = std::chrono::steady_clock::now();
    if (count == 0)
        since = now;
    else if (now - since > std::chrono::seconds(30))
        return 0;
    int us = count < 50 ? 20 : count < 500 ? 100 : 1000;
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    return 1;
}

}  // namespace

std::string DefaultImageDir()
{
    const char *home = getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.handset/image";
}

std::string ImageDir()
{
    const char *env = getenv("HANDSET_IMAGE");
    if (env && *env)
        return env;
    return DefaultImageDir();
}

// --- Stmt ---------------------------------------------------------------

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

bool Stmt::Step()
{
    if (!st_)
        return false;
    rc_ = sqlite3_step(st_);
    return rc_ == SQLITE_ROW;
}

bool Stmt::Done()
{
    if (!st_)
        return false;
    do {
        rc_ = sqlite3_step(st_);
    } while (rc_ == SQLITE_ROW);
    return rc_ == SQLITE_DONE;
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

// --- Store: opening -----------------------------------------------------

namespace {

// The process id, without a system call on every Get: it only changes in a
// forked child, where the fork handler forgets it.
std::atomic<pid_t> g_pid{0};

void ForgetPid() { g_pid.store(0, std::memory_order_relaxed); }

pid_t CurrentPid()
{
    pid_t pid = g_pid.load(std::memory_order_relaxed);
    if (!pid) {
        static std::once_flag registered;
        std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, ForgetPid); });
        pid = getpid();
        g_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

}  // namespace

Store *Store::Get()
{
    const char *env = getenv("HANDSET_IMAGE");
    std::lock_guard<std::mutex> lock(g_open_mu);
    pid_t pid = CurrentPid();
    if (g_store && g_store_pid == pid && env && *env && g_store_dir == env)
        return g_store;
    std::string dir = env && *env ? std::string(env) : DefaultImageDir();
    if (g_store && g_store_dir == dir && g_store_pid == pid)
        return g_store;
    // An image that could not be opened is not opened again by this process
    // while it stays as it was (a folder that cannot be written, a file that
    // is not a store, ...): every later call fails at once. Changing it (its
    // mode, a new database) is worth another try; so is a failure that was
    // only other processes holding the image's locks.
    if (g_failed_pid == pid && g_failed_dir == dir && ImageState(dir) == g_failed_state)
        return nullptr;
    // A connection is never used across fork, and a new image gets a new
    // store. The previous store object is kept (on a list that is never
    // freed, so it is not a leak): a call on another thread may still be
    // inside it.
    static auto *retired = new std::vector<Store *>();
    if (g_store)
        retired->push_back(g_store);
    g_store = nullptr;
    std::string error;
    bool contended = false;
    Store *s = Open(dir, &error, &contended);
    g_store = s;
    g_store_dir = dir;
    g_store_pid = pid;
    g_open_error = error;
    g_failed_dir = s || contended ? std::string() : dir;
    g_failed_pid = pid;
    g_failed_state = g_failed_dir.empty() ? std::string() : ImageState(dir);
    return g_store;
}

std::string Store::OpenError()
{
    std::lock_guard<std::mutex> lock(g_open_mu);
    return g_store ? std::string() : g_open_error;
}

Store *Store::Open(const std::string &dir, std::string *error, bool *contended)
{
    Store *s = new Store();
    if (!s->OpenAt(dir, error, contended)) {
        delete s;
        return nullptr;
    }
    return s;
}

Store::~Store()
{
    for (auto &kv : stmts_)
        sqlite3_finalize(kv.second);
    for (sqlite3_stmt *st : {begin_, begin_immediate_, commit_, rollback_})
        sqlite3_finalize(st);
    if (db_)
        sqlite3_close_v2(db_);
}

bool Store::OpenAt(const std::string &dir, std::string *error, bool *contended)
{
    dir_ = dir;
    if (!MakeDirs(dir)) {
        if (error)
            *error = "cannot create the image folder " + dir;
        return false;
    }
    std::string unwritable = UnwritableReason(dir);
    if (!unwritable.empty()) {
        if (error)
            *error = unwritable;
        return false;
    }
    if (!MakeDirs(dir + "/root/Windows")) {
        if (error)
            *error = "cannot create the image folder " + dir + "/root/Windows";
        return false;
    }
    std::string path = dir + "/device.db";
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             StoreVfsName());
    if (rc != SQLITE_OK) {
        if (error)
            *error = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }
    sqlite3_busy_handler(db_, BusyWait, nullptr);
    sqlite3_extended_result_codes(db_, 1);
    // A new image gets 1 KiB pages: a registry write then appends a small
    // frame to the write-ahead log instead of a 4 KiB one, which makes a
    // commit markedly cheaper. (No effect on an existing image.)
    Exec("PRAGMA page_size=1024");
    // The switch to WAL needs a moment without other writers; retry it.
    // Only contention is worth waiting for (for the busy handler's 30 s at
    // most): anything else (a file that is not a database or is damaged, a
    // file that cannot be written or locked, an I/O error) fails at once.
    bool wal = false;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::string why;
    for (int attempt = 0; attempt < 200 && !wal; ++attempt) {
        sqlite3_stmt *st = nullptr;
        rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &st, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char *mode = sqlite3_column_text(st, 0);
            wal = mode && strcmp((const char *)mode, "wal") == 0;
        }
        why = sqlite3_errmsg(db_);
        sqlite3_finalize(st);
        if (wal || !IsContention(rc) || std::chrono::steady_clock::now() > give_up)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!wal) {
        if (contended)
            *contended = IsContention(rc);
        if (error) {
            if (rc == SQLITE_ROW || rc == SQLITE_DONE || (rc & 0xFF) == SQLITE_NOTADB)
                *error = path + " is not a device store (cannot use write-ahead logging)";
            else
                *error = "cannot open " + path + ": " + why;
        }
        return false;
    }
    Exec("PRAGMA synchronous=NORMAL");
    // Every process that opens the image first (no other connection open)
    // rebuilds the WAL index by reading every frame of the WAL, so a short
    // program such as camdial.exe pays for the whole WAL at start-up. A
    // checkpoint every 512 pages of 1 KiB (about 512 KiB of log) keeps that
    // read short.
    Exec("PRAGMA wal_autocheckpoint=512");
    Exec("PRAGMA foreign_keys=OFF");
    if (!Migrate(error, contended))
        return false;

    // The shared change counters. Without them every read goes to the
    // database.
    changes_ = ChangeTableOf(db_);
    if (changes_) {
        started_ = ChangesStarted(changes_);
        finished_ = ChangesFinished(changes_);
    }
    return true;
}

bool Store::Migrate(std::string *error, bool *contended)
{
    int rc = SQLITE_OK;
    std::string why;
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (attempt > 0) {
            // Another process migrating or writing just now: wait; anything
            // else will not pass by.
            if (!IsContention(rc))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!Begin(true)) {
            rc = sqlite3_extended_errcode(db_);
            why = sqlite3_errmsg(db_);
            continue;
        }
        int64_t version = 0;
        {
            Stmt st = Prepare("PRAGMA user_version");
            if (st.Step())
                version = st.Int(0);
        }
        // A newer schema is not this platform's to use or to change.
        if (version > kSchemaVersion) {
            Rollback();
            if (error)
                *error = "the image was made by a newer platform (schema " + std::to_string(version) + ")";
            return false;
        }
        bool ok = true;
        for (int v = (int)version; ok && v < kSchemaVersion; ++v)
            ok = Exec(kMigrations[v]);
        if (ok && version < kSchemaVersion)
            ok = Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
        if (!ok) {
            rc = sqlite3_extended_errcode(db_);
            why = sqlite3_errmsg(db_);
            Rollback();
        } else if (Commit()) {
            return true;
        } else {
            rc = SQLITE_BUSY;  // a failed commit has rolled back; try again
            why = "the commit failed";
        }
    }
    if (contended)
        *contended = IsContention(rc);
    if (error)
        *error = "cannot create the store schema: " + why;
    return false;
}

// --- Store: transactions --------------------------------------------------

bool Store::Exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

Stmt Store::Prepare(const char *sql)
{
    // Callers pass literals: look the statement up by the pointer first and
    // confirm the text, so the common case builds no string.
    auto p = stmts_by_text_.find(sql);
    if (p != stmts_by_text_.end() && strcmp(sqlite3_sql(p->second), sql) == 0)
        return Stmt(db_, p->second);
    auto it = stmts_.find(sql);
    if (it != stmts_.end()) {
        stmts_by_text_[sql] = it->second;
        return Stmt(db_, it->second);
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        return Stmt(db_, nullptr);
    stmts_[sql] = st;
    stmts_by_text_[sql] = st;
    return Stmt(db_, st);
}

int64_t Store::LastInsertId() { return sqlite3_last_insert_rowid(db_); }

// Runs a prepared statement without result rows once (BEGIN, COMMIT, ...).
bool Store::StepOnce(sqlite3_stmt *st)
{
    if (!st)
        return false;
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE;
}

bool Store::Begin(bool immediate)
{
    if (depth_++ > 0)
        return true;
    sqlite3_stmt *&st = immediate ? begin_immediate_ : begin_;
    if (!st)
        sqlite3_prepare_v3(db_, immediate ? "BEGIN IMMEDIATE" : "BEGIN", -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (st ? StepOnce(st) : Exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN"))
        return true;
    depth_ = 0;
    return false;
}

bool Store::Commit()
{
    if (--depth_ > 0)
        return true;
    if (!commit_)
        sqlite3_prepare_v3(db_, "COMMIT", -1, SQLITE_PREPARE_PERSISTENT, &commit_, nullptr);
    if (commit_ ? StepOnce(commit_) : Exec("COMMIT"))
        return true;
    Exec("ROLLBACK");
    return false;
}

void Store::Rollback()
{
    if (--depth_ > 0)
        return;
    if (!rollback_)
        sqlite3_prepare_v3(db_, "ROLLBACK", -1, SQLITE_PREPARE_PERSISTENT, &rollback_, nullptr);
    if (!rollback_ || !StepOnce(rollback_))
        Exec("ROLLBACK");
}

namespace {
constexpr int kCounterKeys = 0, kCounterValues = 1, kCounterSettings = 2;
}

uint64_t Store::Generation() const
{
    if (!started_)
        return 0;
    uint64_t sum = 1;
    for (int i : {kCounterKeys, kCounterValues, kCounterSettings}) {
        uint64_t s = __atomic_load_n(&started_[i], __ATOMIC_ACQUIRE);
        if (__atomic_load_n(&finished_[i], __ATOMIC_ACQUIRE) != s)
            return 0;
        sum += s;
    }
    return sum;
}

uint64_t Store::SettingsGeneration() const
{
    if (!started_)
        return 0;
    uint64_t s = __atomic_load_n(&started_[kCounterSettings], __ATOMIC_ACQUIRE);
    return __atomic_load_n(&finished_[kCounterSettings], __ATOMIC_ACQUIRE) == s ? s + 1 : 0;
}

void Store::ClearCaches(unsigned scope)
{
    if (scope & kKeys) {
        child_cache_.clear();
        key_cache_.clear();
    }
    if (scope & kValues)
        value_cache_.clear();
    if (scope & kSettings)
        setting_cache_.clear();
}

// A part's cache holds for the started count it was filled at, and is
// filled only while that equals the finished count: no write of the part in
// flight anywhere, so whatever the database gives afterwards is at least as
// new as every write begun so far. Any write begun later moves the started
// count, which drops the cache. While a write is in flight the part is read
// from the database (cache_gen ~0: what gets cached then is dropped at the
// next look).
void Store::Validate(unsigned scope)
{
    for (int i = 0; i < 3; ++i) {
        unsigned part = 1u << i;
        if (!(scope & part))
            continue;
        Counter &c = counters_[i];
        if (!started_) {
            ClearCaches(part);
            c.cache_gen = ~0ull;
            continue;
        }
        uint64_t s = __atomic_load_n(&started_[i], __ATOMIC_ACQUIRE);
        if (s == c.cache_gen)
            continue;
        ClearCaches(part);
        uint64_t f = __atomic_load_n(&finished_[i], __ATOMIC_ACQUIRE);
        if (f == s) {
            c.cache_gen = s;
            c.stuck_seen = 0;
        } else {
            c.cache_gen = ~0ull;
            InFlight(c, s, f);
        }
    }
}

// A write is in flight. A live writer ends it within moments; one that
// stays with the same counts for a second look (and the fourth, the
// eighth, ...) may have died, which the lock table can tell.
void Store::InFlight(Counter &c, uint64_t started, uint64_t finished)
{
    if (started != c.stuck_started || finished != c.stuck_finished) {
        c.stuck_started = started;
        c.stuck_finished = finished;
        c.stuck_seen = 1;
        return;
    }
    ++c.stuck_seen;
    if ((c.stuck_seen & (c.stuck_seen - 1)) == 0)
        SettleDeadWriters(changes_);
}

// A write moves the started counts of its parts when it begins (holding the
// write lock) and the finished counts when it has ended. When no other write
// was in flight at its start nor began before its end, this process's cache
// is still exact (the writer updates its entries itself) and stays valid.
void Store::BumpBefore(unsigned scope)
{
    Validate(scope);
    if (!changes_)
        return;
    uint64_t started[3] = {}, finished[3] = {};
    BeginChanges(changes_, scope, started, finished);
    for (int i = 0; i < 3; ++i) {
        if (!(scope & (1u << i)))
            continue;
        Counter &c = counters_[i];
        c.write_pre = started[i];
        c.clean = c.cache_gen == started[i] && finished[i] == started[i];
    }
}

void Store::BumpAfter(unsigned scope)
{
    uint64_t started[3] = {}, finished[3] = {};
    if (changes_)
        EndChanges(changes_, scope, started, finished);
    for (int i = 0; i < 3; ++i) {
        unsigned part = 1u << i;
        if (!(scope & part))
            continue;
        Counter &c = counters_[i];
        if (changes_ && c.clean && c.cache_gen == c.write_pre && started[i] == c.write_pre + 1 &&
            finished[i] == c.write_pre) {
            c.cache_gen = c.write_pre + 1;
        } else {
            ClearCaches(part);
            c.cache_gen = ~0ull;
        }
    }
}

// A test of the counters: the device setting fault.store.exit names a
// process that ends at once right after its next write commits, before the
// write counts as ended (as if killed there).
bool Store::ExitAfterCommitFault()
{
    // Never destroyed: writes go on while the process exits (a module's
    // detach writing the registry).
    static const std::string *name = new std::string("fault.store.exit");
    std::string v = Setting(*name);
    return !v.empty() && strtoll(v.c_str(), nullptr, 10) == (long long)CurrentPid();
}

bool Store::Write(const std::function<bool(Store &)> &f) { return WriteScoped(f, kAll, false); }

// The registry's own writes keep their entries exact; they change keys and
// values, never the settings.
bool Store::WriteKeepingCache(const std::function<bool(Store &)> &f, bool keep)
{
    return WriteScoped(f, keep ? kKeys | kValues : kAll, keep);
}

bool Store::WriteScoped(const std::function<bool(Store &)> &f, unsigned scope, bool keep)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    bool outer = depth_ == 0;
    bool exit_after_commit = false;
    if (outer) {
        write_scope_ = write_clear_ = 0;
        exit_after_commit = ExitAfterCommitFault();
    }
    // A write that cannot begin has changed nothing and counts nothing.
    if (!Begin(true))
        return false;
    // A nested write counts for the outer transaction: its parts are counted
    // as begun now and as ended when the outer one ends.
    unsigned extra = scope & ~write_scope_;
    if (extra)
        BumpBefore(extra);
    write_scope_ |= scope;
    if (!keep)
        write_clear_ |= scope;
    bool ok = f(*this);
    if (ok)
        ok = Commit();
    else
        Rollback();
    if (outer && ok && exit_after_commit && write_scope_)
        _exit(3);
    if (outer) {
        // A general transaction may have touched anything: start the caches
        // afresh. The registry's own writes update their entries instead.
        ClearCaches(write_clear_);
        BumpAfter(write_scope_);
        write_scope_ = write_clear_ = 0;
    }
    return ok;
}

// No counter moves and no cache is dropped (a registry write nested inside
// still counts, see WriteScoped).
bool Store::WriteUncounted(const std::function<bool(Store &)> &f) { return WriteScoped(f, 0, true); }

bool Store::Read(const std::function<bool(Store &)> &f)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (!Begin(false))
        return false;
    bool ok = f(*this);
    Commit();
    return ok;
}

// --- Registry ---------------------------------------------------------------

Status Store::FindChild(int64_t parent, const std::u16string &name, int64_t *id)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    Validate(kKeys);
    probe_.id = parent;
    FoldInto(name.data(), name.size(), &probe_.folded);
    auto it = child_cache_.find(probe_);
    if (it != child_cache_.end()) {
        *id = it->second;
        return it->second ? Status::Ok : Status::NotFound;
    }
    IdName ck = probe_;
    Stmt st = Prepare("SELECT id FROM keys WHERE parent=? AND folded=?");
    if (!st.ok())
        return Status::Io;
    st.Bind(1, parent).Bind(2, ck.folded);
    int64_t found = 0;
    if (st.Step())
        found = st.Int(0);
    else if (st.Failed())
        return Status::Io;  // not known: nothing cached
    *id = found;
    if (found)
        key_cache_[found] = true;
    child_cache_.emplace(std::move(ck), found);
    return found ? Status::Ok : Status::NotFound;
}

Status Store::CreatePath(int64_t parent, const std::vector<std::u16string> &comps, int64_t *id, bool *created)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    int64_t cur = parent;
    bool made = false;
    std::vector<std::pair<IdName, int64_t>> learned;
    bool ok = WriteScoped([&](Store &s) {
        // The parent may have been deleted by another process meanwhile.
        {
            Stmt chk = s.Prepare("SELECT 1 FROM keys WHERE id=?");
            chk.Bind(1, cur);
            if (!chk.Step())
                return false;
        }
        for (const auto &c : comps) {
            std::string folded = Fold(c);
            Stmt q = s.Prepare("SELECT id FROM keys WHERE parent=? AND folded=?");
            q.Bind(1, cur).Bind(2, folded);
            if (q.Step()) {
                int64_t next = q.Int(0);
                learned.emplace_back(IdName{cur, std::move(folded)}, next);
                cur = next;
                made = false;
                continue;
            }
            Stmt ins = s.Prepare("INSERT INTO keys(parent, name, folded) VALUES(?,?,?)");
            ins.Bind(1, cur).Bind(2, ToUtf8(c)).Bind(3, folded);
            if (!ins.Done())
                return false;
            int64_t next = s.LastInsertId();
            learned.emplace_back(IdName{cur, std::move(folded)}, next);
            cur = next;
            made = true;
        }
        return true;
    }, kKeys, true);
    if (!ok) {
        learned.clear();
        return KeyExists(parent) == Status::NotFound ? Status::KeyDeleted : Status::Io;
    }
    // The keys found and made are known now; cached entries that said
    // "missing" are replaced.
    for (auto &kv : learned) {
        key_cache_[kv.second] = true;
        child_cache_[kv.first] = kv.second;
    }
    *id = cur;
    if (created)
        *created = made;
    return Status::Ok;
}

Status Store::KeyExists(int64_t id)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (id >= kRootClassesRoot && id <= kRootUsers)
        return Status::Ok;
    Validate(kKeys);
    auto it = key_cache_.find(id);
    if (it != key_cache_.end())
        return it->second ? Status::Ok : Status::NotFound;
    Stmt st = Prepare("SELECT 1 FROM keys WHERE id=?");
    if (!st.ok())
        return Status::Io;
    st.Bind(1, id);
    bool found = st.Step();
    if (!found && st.Failed())
        return Status::Io;
    key_cache_[id] = found;
    return found ? Status::Ok : Status::NotFound;
}

Status Store::KeyName(int64_t id, std::u16string *name)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    Stmt st = Prepare("SELECT name FROM keys WHERE id=?");
    st.Bind(1, id);
    if (!st.Step())
        return Status::NotFound;
    *name = ToUtf16(st.Text(0));
    return Status::Ok;
}

// The cache entry of the value named by probe_, read from the database when
// the cache lacks it; null when the database fails (nothing is cached then).
const std::pair<bool, Value> *Store::CachedValue()
{
    Validate(kValues);
    auto it = value_cache_.find(probe_);
    if (it != value_cache_.end())
        return &it->second;
    Stmt st = Prepare("SELECT name, type, data FROM vals WHERE key=? AND folded=?");
    if (!st.ok())
        return nullptr;
    st.Bind(1, probe_.id).Bind(2, probe_.folded);
    std::pair<bool, Value> e{false, Value()};
    if (st.Step()) {
        e.first = true;
        e.second.name = ToUtf16(st.Text(0));
        e.second.type = (uint32_t)st.Int(1);
        e.second.data = st.Blob(2);
    } else if (st.Failed()) {
        return nullptr;
    }
    return &value_cache_.emplace(probe_, std::move(e)).first->second;
}

Status Store::GetValue(int64_t key, const std::u16string &name, Value *out)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    probe_.id = key;
    FoldInto(name.data(), name.size(), &probe_.folded);
    const std::pair<bool, Value> *e = CachedValue();
    if (!e)
        return Status::Io;
    if (!e->first)
        return Status::NotFound;
    *out = e->second;
    return Status::Ok;
}

Status Store::GetValueData(int64_t key, const char16_t *name, size_t len, uint32_t *type, std::string *data)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    probe_.id = key;
    FoldInto(name, len, &probe_.folded);
    const std::pair<bool, Value> *e = CachedValue();
    if (!e)
        return Status::Io;
    if (!e->first)
        return Status::NotFound;
    *type = e->second.type;
    *data = e->second.data;
    return Status::Ok;
}

Status Store::SetValue(int64_t key, const std::u16string &name, uint32_t type, const void *data, size_t n)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    IdName ck{key, Fold(name)};
    bool deleted = false;
    std::string stored_name;
    bool ok = WriteScoped([&](Store &s) {
        // A value that is there is overwritten in place: its key exists, since
        // a key's values go with it in the same transaction.
        Stmt up = s.Prepare("UPDATE vals SET type=?1, data=?2 WHERE key=?3 AND folded=?4");
        up.Bind(1, (int64_t)type).BindBlob(2, data, n).Bind(3, key).Bind(4, ck.folded);
        if (!up.Done())
            return false;
        if (sqlite3_changes(s.db_) == 0) {
            // A new value, written only while the key exists: no row
            // inserted means the key is gone.
            Stmt st = s.Prepare(
                "INSERT INTO vals(key, name, folded, type, data) SELECT ?1,?2,?3,?4,?5 "
                "WHERE EXISTS(SELECT 1 FROM keys WHERE id=?1)");
            st.Bind(1, key).Bind(2, ToUtf8(name)).Bind(3, ck.folded).Bind(4, (int64_t)type).BindBlob(5, data, n);
            if (!st.Done())
                return false;
            if (sqlite3_changes(s.db_) == 0) {
                deleted = true;
                return false;
            }
        }
        // The stored name keeps the spelling of the value's first writer.
        // The cache knows it when it has the value (or knows it was absent);
        // otherwise ask, inside this transaction.
        auto it = value_cache_.find(ck);
        if (it == value_cache_.end() || s.counters_[1].cache_gen == ~0ull) {
            Stmt q = s.Prepare("SELECT name FROM vals WHERE key=? AND folded=?");
            q.Bind(1, key).Bind(2, ck.folded);
            if (q.Step())
                stored_name = q.Text(0);
        }
        return true;
    }, kValues, true);
    if (!ok) {
        value_cache_.erase(ck);
        if (deleted)
            key_cache_[key] = false;
        return deleted ? Status::KeyDeleted : Status::Io;
    }
    // This process's cache stays exact: the entry now holds what was stored
    // (BumpAfter has dropped the caches if another process wrote meanwhile).
    auto it = value_cache_.find(ck);
    if (it != value_cache_.end()) {
        if (!it->second.first)
            it->second.second.name = name;
        it->second.first = true;
        it->second.second.type = type;
        it->second.second.data.assign((const char *)data, n);
    } else if (!stored_name.empty() || name.empty()) {
        Value v;
        v.name = ToUtf16(stored_name);
        v.type = type;
        v.data.assign((const char *)data, n);
        value_cache_.emplace(std::move(ck), std::make_pair(true, std::move(v)));
    }
    return Status::Ok;
}

Status Store::DeleteValue(int64_t key, const std::u16string &name)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    IdName ck{key, Fold(name)};
    int changes = 0;
    bool ok = WriteScoped([&](Store &s) {
        Stmt st = s.Prepare("DELETE FROM vals WHERE key=? AND folded=?");
        st.Bind(1, key).Bind(2, ck.folded);
        if (!st.Done())
            return false;
        changes = sqlite3_changes(s.db_);
        return true;
    }, kValues, true);
    if (!ok) {
        value_cache_.erase(ck);
        return Status::Io;
    }
    value_cache_[std::move(ck)] = {false, Value()};
    return changes ? Status::Ok : Status::NotFound;
}

Status Store::DeleteKey(int64_t parent, const std::u16string &name)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    std::string folded = Fold(name);
    bool found = false;
    bool ok = WriteScoped([&](Store &s) {
        Stmt q = s.Prepare("SELECT id FROM keys WHERE parent=? AND folded=?");
        q.Bind(1, parent).Bind(2, folded);
        if (!q.Step())
            return !q.Failed();  // missing, unless the lookup failed
        int64_t id = q.Int(0);
        found = true;
        Stmt del = s.Prepare(
            "WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id) "
            "SELECT id FROM sub");
        del.Bind(1, id);
        std::vector<int64_t> ids;
        while (del.Step())
            ids.push_back(del.Int(0));
        if (del.Failed())
            return false;  // not half a subtree, leaving keys without a parent
        for (int64_t k : ids) {
            Stmt dv = s.Prepare("DELETE FROM vals WHERE key=?");
            dv.Bind(1, k);
            if (!dv.Done())
                return false;
            Stmt dk = s.Prepare("DELETE FROM keys WHERE id=?");
            dk.Bind(1, k);
            if (!dk.Done())
                return false;
        }
        return true;
    }, kKeys | kValues, false);
    if (!ok)
        return Status::Io;
    return found ? Status::Ok : Status::NotFound;
}

Status Store::EnumKey(int64_t key, uint32_t index, std::u16string *name)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    Stmt st = Prepare("SELECT name FROM keys WHERE parent=? ORDER BY folded LIMIT 1 OFFSET ?");
    if (!st.ok())
        return Status::Io;
    st.Bind(1, key).Bind(2, (int64_t)index);
    if (!st.Step())
        return st.Failed() ? Status::Io : Status::NotFound;
    *name = ToUtf16(st.Text(0));
    return Status::Ok;
}

Status Store::EnumValue(int64_t key, uint32_t index, Value *out)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    Stmt st = Prepare("SELECT name, type, data FROM vals WHERE key=? ORDER BY folded LIMIT 1 OFFSET ?");
    if (!st.ok())
        return Status::Io;
    st.Bind(1, key).Bind(2, (int64_t)index);
    if (!st.Step())
        return st.Failed() ? Status::Io : Status::NotFound;
    out->name = ToUtf16(st.Text(0));
    out->type = (uint32_t)st.Int(1);
    out->data = st.Blob(2);
    return Status::Ok;
}

Status Store::CountChildren(int64_t key, uint32_t *subkeys, uint32_t *values, uint32_t *max_subkey_len,
                            uint32_t *max_value_name_len, uint32_t *max_value_len)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    uint32_t nk = 0, nv = 0, mk = 0, mvn = 0, mv = 0;
    {
        Stmt st = Prepare("SELECT name FROM keys WHERE parent=?");
        if (!st.ok())
            return Status::Io;
        st.Bind(1, key);
        while (st.Step()) {
            ++nk;
            mk = std::max<uint32_t>(mk, (uint32_t)ToUtf16(st.Text(0)).size());
        }
        if (st.Failed())
            return Status::Io;
    }
    {
        Stmt st = Prepare("SELECT name, length(data) FROM vals WHERE key=?");
        if (!st.ok())
            return Status::Io;
        st.Bind(1, key);
        while (st.Step()) {
            ++nv;
            mvn = std::max<uint32_t>(mvn, (uint32_t)ToUtf16(st.Text(0)).size());
            mv = std::max<uint32_t>(mv, (uint32_t)st.Int(1));
        }
        if (st.Failed())
            return Status::Io;
    }
    if (subkeys)
        *subkeys = nk;
    if (values)
        *values = nv;
    if (max_subkey_len)
        *max_subkey_len = mk;
    if (max_value_name_len)
        *max_value_name_len = mvn;
    if (max_value_len)
        *max_value_len = mv;
    return Status::Ok;
}

Status Store::Flush()
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    if (rc != SQLITE_OK && rc != SQLITE_BUSY)
        return Status::Io;
    std::string path = dir_ + "/device.db";
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    int wfd = open((path + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
    if (wfd >= 0) {
        fsync(wfd);
        close(wfd);
    }
    return Status::Ok;
}

// --- Settings ---------------------------------------------------------------

std::string Store::Setting(const std::string &name, const std::string &def)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    Validate(kSettings);
    auto it = setting_cache_.find(name);
    if (it == setting_cache_.end()) {
        // A failed read answers the default and is not cached.
        Stmt st = Prepare("SELECT value FROM settings WHERE name=?");
        if (!st.ok())
            return def;
        st.Bind(1, name);
        if (st.Step())
            it = setting_cache_.emplace(name, std::make_pair(true, st.Text(0))).first;
        else if (st.Failed())
            return def;
        else
            it = setting_cache_.emplace(name, std::make_pair(false, std::string())).first;
    }
    return it->second.first ? it->second.second : def;
}

int64_t Store::SettingInt(const std::string &name, int64_t def)
{
    std::string v = Setting(name, "");
    if (v.empty())
        return def;
    char *end = nullptr;
    long long n = strtoll(v.c_str(), &end, 0);
    return (end && *end == 0) ? (int64_t)n : def;
}

bool Store::SetSetting(const std::string &name, const std::string &value)
{
    return WriteScoped([&](Store &s) {
        Stmt st = s.Prepare("INSERT INTO settings(name, value) VALUES(?,?) "
                            "ON CONFLICT(name) DO UPDATE SET value=excluded.value");
        st.Bind(1, name).Bind(2, value);
        return st.Done();
    }, kSettings, false);
}

bool Store::DeleteSetting(const std::string &name)
{
    return WriteScoped([&](Store &s) {
        Stmt st = s.Prepare("DELETE FROM settings WHERE name=?");
        st.Bind(1, name);
        return st.Done();
    }, kSettings, false);
}

std::vector<std::pair<std::string, std::string>> Store::AllSettings()
{
    std::vector<std::pair<std::string, std::string>> out;
    Read([&](Store &s) {
        Stmt st = s.Prepare("SELECT name, value FROM settings ORDER BY name");
        while (st.Step())
            out.emplace_back(st.Text(0), st.Text(1));
        return true;
    });
    return out;
}

}  // namespace device
