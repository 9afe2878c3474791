#include "store.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "schema.h"
#include "text.h"

namespace device {
namespace {

std::mutex g_open_mu;
Store *g_store = nullptr;
std::string g_store_dir;
pid_t g_store_pid = 0;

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

std::string CacheKey(int64_t id, const std::string &folded)
{
    std::string k = std::to_string(id);
    k += '|';
    k += folded;
    return k;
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
    std::string dir = ImageDir();
    std::lock_guard<std::mutex> lock(g_open_mu);
    pid_t pid = CurrentPid();
    if (g_store && g_store_dir == dir && g_store_pid == pid)
        return g_store;
    // A connection is never used across fork, and a new image gets a new
    // store. The previous store object is kept (on a list that is never
    // freed, so it is not a leak): a call on another thread may still be
    // inside it.
    static auto *retired = new std::vector<Store *>();
    if (g_store)
        retired->push_back(g_store);
    g_store = nullptr;
    std::string error;
    g_store = Open(dir, &error);
    g_store_dir = dir;
    g_store_pid = pid;
    return g_store;
}

Store *Store::Open(const std::string &dir, std::string *error)
{
    Store *s = new Store();
    if (!s->OpenAt(dir, error)) {
        delete s;
        return nullptr;
    }
    return s;
}

Store::~Store()
{
    for (auto &kv : stmts_)
        sqlite3_finalize(kv.second);
    if (db_)
        sqlite3_close_v2(db_);
    if (gen_)
        munmap((void *)gen_, 4096);
}

bool Store::OpenAt(const std::string &dir, std::string *error)
{
    dir_ = dir;
    if (!MakeDirs(dir) || !MakeDirs(dir + "/root/Windows")) {
        if (error)
            *error = "cannot create the image folder " + dir;
        return false;
    }
    std::string path = dir + "/device.db";
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        if (error)
            *error = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }
    sqlite3_busy_timeout(db_, 30000);
    sqlite3_extended_result_codes(db_, 1);
    // The switch to WAL needs a moment without other writers; retry it.
    bool wal = false;
    // Only contention is worth waiting for: a file that is not a database
    // (or is damaged) fails at once, so every call on a broken image does not
    // wait a second before it fails.
    for (int attempt = 0; attempt < 200 && !wal; ++attempt) {
        sqlite3_stmt *st = nullptr;
        rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &st, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char *mode = sqlite3_column_text(st, 0);
            wal = mode && strcmp((const char *)mode, "wal") == 0;
        }
        sqlite3_finalize(st);
        if ((rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT)
            break;
        if (!wal)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!wal) {
        if (error)
            *error = path + " is not a device store (cannot use write-ahead logging)";
        return false;
    }
    Exec("PRAGMA synchronous=NORMAL");
    // Every process that opens the image first (no other connection open)
    // rebuilds the WAL index by reading every frame of the WAL, so a short
    // program such as camdial.exe pays for the whole WAL at start-up. A
    // checkpoint every 128 pages (instead of 1000) keeps that read short.
    Exec("PRAGMA wal_autocheckpoint=128");
    Exec("PRAGMA foreign_keys=OFF");
    if (!Migrate(error))
        return false;

    // The shared change counter. Without it every read goes to the database.
    int fd = open((dir + "/device.gen").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
        struct stat st;
        if (fstat(fd, &st) == 0 && (st.st_size >= 4096 || ftruncate(fd, 4096) == 0)) {
            void *p = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
            if (p != MAP_FAILED)
                gen_ = (volatile uint64_t *)p;
        }
        close(fd);
    }
    return true;
}

bool Store::Migrate(std::string *error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!Begin(true))
            continue;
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
        if (!ok)
            Rollback();
        else if (Commit())  // a failed commit has rolled back
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (error)
        *error = std::string("cannot create the store schema: ") + sqlite3_errmsg(db_);
    return false;
}

// --- Store: transactions --------------------------------------------------

bool Store::Exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

Stmt Store::Prepare(const char *sql)
{
    auto it = stmts_.find(sql);
    if (it != stmts_.end())
        return Stmt(db_, it->second);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK)
        return Stmt(db_, nullptr);
    stmts_[sql] = st;
    return Stmt(db_, st);
}

int64_t Store::LastInsertId() { return sqlite3_last_insert_rowid(db_); }

bool Store::Begin(bool immediate)
{
    if (depth_++ > 0)
        return true;
    if (Exec(immediate ? "BEGIN IMMEDIATE" : "BEGIN"))
        return true;
    depth_ = 0;
    return false;
}

bool Store::Commit()
{
    if (--depth_ > 0)
        return true;
    if (Exec("COMMIT"))
        return true;
    Exec("ROLLBACK");
    return false;
}

void Store::Rollback()
{
    if (--depth_ > 0)
        return;
    Exec("ROLLBACK");
}

uint64_t Store::Generation() const { return gen_ ? __atomic_load_n(gen_, __ATOMIC_ACQUIRE) : 0; }

void Store::Validate()
{
    uint64_t g = gen_ ? __atomic_load_n(gen_, __ATOMIC_ACQUIRE) : ~0ull;
    if (gen_ && g == cache_gen_)
        return;
    child_cache_.clear();
    value_cache_.clear();
    setting_cache_.clear();
    cache_gen_ = gen_ ? g : ~0ull;
}

// A write bumps the counter before it begins and after it commits: a reader
// that filled its cache in between sees the second bump and drops it. When no
// other writer came between the two bumps, this process's cache is still
// exact (the writer updates its entries itself) and stays valid.
void Store::BumpBefore()
{
    Validate();
    write_pre_ = gen_ ? __atomic_fetch_add(gen_, 1, __ATOMIC_ACQ_REL) : 0;
}

void Store::BumpAfter()
{
    if (!gen_) {
        Validate();
        return;
    }
    uint64_t g1 = __atomic_fetch_add(gen_, 1, __ATOMIC_ACQ_REL);
    if (cache_gen_ == write_pre_ && g1 == write_pre_ + 1) {
        cache_gen_ = g1 + 1;
    } else {
        child_cache_.clear();
        value_cache_.clear();
        setting_cache_.clear();
        cache_gen_ = ~0ull;
    }
}

bool Store::Write(const std::function<bool(Store &)> &f) { return WriteKeepingCache(f, false); }

bool Store::WriteKeepingCache(const std::function<bool(Store &)> &f, bool keep)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    bool outer = depth_ == 0;
    if (outer)
        BumpBefore();
    if (!Begin(true)) {
        if (outer)
            BumpAfter();
        return false;
    }
    bool ok = f(*this);
    if (ok)
        ok = Commit();
    else
        Rollback();
    if (outer) {
        // A general transaction may have touched anything: start the caches
        // afresh. The registry's own writes update their entries instead.
        if (!keep) {
            child_cache_.clear();
            value_cache_.clear();
            setting_cache_.clear();
        }
        BumpAfter();
    }
    return ok;
}

bool Store::WriteUncounted(const std::function<bool(Store &)> &f)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (!Begin(true))
        return false;
    if (f(*this))
        return Commit();
    Rollback();
    return false;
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

// --- Registry ---------------------------------------------------------------

Status Store::FindChild(int64_t parent, const std::u16string &name, int64_t *id)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    Validate();
    std::string folded = Fold(name);
    std::string ck = CacheKey(parent, folded);
    auto it = child_cache_.find(ck);
    if (it != child_cache_.end()) {
        *id = it->second;
        return it->second ? Status::Ok : Status::NotFound;
    }
    Stmt st = Prepare("SELECT id FROM keys WHERE parent=? AND folded=?");
    if (!st.ok())
        return Status::Io;
    st.Bind(1, parent).Bind(2, folded);
    int64_t found = 0;
    if (st.Step())
        found = st.Int(0);
    child_cache_[ck] = found;
    *id = found;
    return found ? Status::Ok : Status::NotFound;
}

Status Store::CreatePath(int64_t parent, const std::vector<std::u16string> &comps, int64_t *id, bool *created)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    int64_t cur = parent;
    bool made = false;
    std::vector<std::pair<std::string, int64_t>> learned;
    bool ok = WriteKeepingCache([&](Store &s) {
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
                learned.emplace_back(CacheKey(cur, folded), next);
                cur = next;
                made = false;
                continue;
            }
            Stmt ins = s.Prepare("INSERT INTO keys(parent, name, folded) VALUES(?,?,?)");
            ins.Bind(1, cur).Bind(2, ToUtf8(c)).Bind(3, folded);
            if (!ins.Done())
                return false;
            int64_t next = s.LastInsertId();
            learned.emplace_back(CacheKey(cur, folded), next);
            cur = next;
            made = true;
        }
        return true;
    }, true);
    if (!ok)
        return KeyExists(parent) == Status::NotFound ? Status::KeyDeleted : Status::Io;
    for (auto &kv : learned)
        child_cache_[kv.first] = kv.second;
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
    Stmt st = Prepare("SELECT 1 FROM keys WHERE id=?");
    if (!st.ok())
        return Status::Io;
    st.Bind(1, id);
    return st.Step() ? Status::Ok : Status::NotFound;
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

Status Store::GetValue(int64_t key, const std::u16string &name, Value *out)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    Validate();
    std::string folded = Fold(name);
    std::string ck = CacheKey(key, folded);
    auto it = value_cache_.find(ck);
    if (it != value_cache_.end()) {
        if (!it->second.first)
            return Status::NotFound;
        *out = it->second.second;
        return Status::Ok;
    }
    Stmt st = Prepare("SELECT name, type, data FROM vals WHERE key=? AND folded=?");
    if (!st.ok())
        return Status::Io;
    st.Bind(1, key).Bind(2, folded);
    if (!st.Step()) {
        value_cache_[ck] = {false, Value()};
        return Status::NotFound;
    }
    Value v;
    v.name = ToUtf16(st.Text(0));
    v.type = (uint32_t)st.Int(1);
    v.data = st.Blob(2);
    value_cache_[ck] = {true, v};
    *out = std::move(v);
    return Status::Ok;
}

Status Store::SetValue(int64_t key, const std::u16string &name, uint32_t type, const void *data, size_t n)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    std::string folded = Fold(name);
    bool deleted = false;
    bool ok = WriteKeepingCache([&](Store &s) {
        if (key > kRootUsers) {
            Stmt chk = s.Prepare("SELECT 1 FROM keys WHERE id=?");
            chk.Bind(1, key);
            if (!chk.Step()) {
                deleted = true;
                return false;
            }
        }
        Stmt st = s.Prepare(
            "INSERT INTO vals(key, name, folded, type, data) VALUES(?,?,?,?,?) "
            "ON CONFLICT(key, folded) DO UPDATE SET type=excluded.type, data=excluded.data");
        st.Bind(1, key).Bind(2, ToUtf8(name)).Bind(3, folded).Bind(4, (int64_t)type).BindBlob(5, data, n);
        return st.Done();
    }, true);
    if (!ok) {
        value_cache_.erase(CacheKey(key, folded));
        return deleted ? Status::KeyDeleted : Status::Io;
    }
    // The stored name keeps the spelling of its first writer; drop the entry
    // rather than guess it, unless this write spelled it the same way.
    auto it = value_cache_.find(CacheKey(key, folded));
    if (it != value_cache_.end() && it->second.first && it->second.second.name == name) {
        it->second.second.type = type;
        it->second.second.data.assign((const char *)data, n);
    } else {
        value_cache_.erase(CacheKey(key, folded));
    }
    return Status::Ok;
}

Status Store::DeleteValue(int64_t key, const std::u16string &name)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    std::string folded = Fold(name);
    int changes = 0;
    bool ok = WriteKeepingCache([&](Store &s) {
        Stmt st = s.Prepare("DELETE FROM vals WHERE key=? AND folded=?");
        st.Bind(1, key).Bind(2, folded);
        if (!st.Done())
            return false;
        changes = sqlite3_changes(s.db_);
        return true;
    }, true);
    if (!ok) {
        value_cache_.erase(CacheKey(key, folded));
        return Status::Io;
    }
    value_cache_[CacheKey(key, folded)] = {false, Value()};
    return changes ? Status::Ok : Status::NotFound;
}

Status Store::DeleteKey(int64_t parent, const std::u16string &name)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    std::string folded = Fold(name);
    bool found = false;
    bool ok = Write([&](Store &s) {
        Stmt q = s.Prepare("SELECT id FROM keys WHERE parent=? AND folded=?");
        q.Bind(1, parent).Bind(2, folded);
        if (!q.Step())
            return true;
        int64_t id = q.Int(0);
        found = true;
        Stmt del = s.Prepare(
            "WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id) "
            "SELECT id FROM sub");
        del.Bind(1, id);
        std::vector<int64_t> ids;
        while (del.Step())
            ids.push_back(del.Int(0));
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
    });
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
        return Status::NotFound;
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
        return Status::NotFound;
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
        st.Bind(1, key);
        while (st.Step()) {
            ++nk;
            mk = std::max<uint32_t>(mk, (uint32_t)ToUtf16(st.Text(0)).size());
        }
    }
    {
        Stmt st = Prepare("SELECT name, length(data) FROM vals WHERE key=?");
        st.Bind(1, key);
        while (st.Step()) {
            ++nv;
            mvn = std::max<uint32_t>(mvn, (uint32_t)ToUtf16(st.Text(0)).size());
            mv = std::max<uint32_t>(mv, (uint32_t)st.Int(1));
        }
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
    Validate();
    auto it = setting_cache_.find(name);
    if (it == setting_cache_.end()) {
        Stmt st = Prepare("SELECT value FROM settings WHERE name=?");
        st.Bind(1, name);
        if (st.Step())
            it = setting_cache_.emplace(name, std::make_pair(true, st.Text(0))).first;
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
    return Write([&](Store &s) {
        Stmt st = s.Prepare("INSERT INTO settings(name, value) VALUES(?,?) "
                            "ON CONFLICT(name) DO UPDATE SET value=excluded.value");
        st.Bind(1, name).Bind(2, value);
        return st.Done();
    });
}

bool Store::DeleteSetting(const std::string &name)
{
    return Write([&](Store &s) {
        Stmt st = s.Prepare("DELETE FROM settings WHERE name=?");
        st.Bind(1, name);
        return st.Done();
    });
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
