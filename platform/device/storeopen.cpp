// Opening a device image's store, and its migrations.
//
//   ImageDir, SwitchImage  which image: HANDSET_IMAGE (else the default
//                       image) read once, until SwitchImage names another
//   Store::Get          the process's store for the current image, without a
//                       lock or an environment lookup (a new one after fork
//                       or a switch; a failed open is remembered while the
//                       image stays as it was)
//   Store::Open/OpenAt  the folder, the database through the store's VFS,
//                       write-ahead logging, the pragmas, the checkpointer,
//                       the change counters
//   Store::Migrate      the schema (schema.h), retried under contention
//   Tables, CheckIntegrity  the image as a whole (handset image info, tools)

#include "sql.h"
#include "store.h"

#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "checkpointer.h"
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

// Whether the database file's header says write-ahead logging (its read and
// write versions, bytes 18 and 19, are 2), read with plain reads: asking
// SQLite would parse the schema, which a damaged image may fail.
bool InWalMode(const std::string &path)
{
    unsigned char header[20];
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool wal = pread(fd, header, sizeof header, 0) == (ssize_t)sizeof header && header[18] == 2 && header[19] == 2;
    close(fd);
    return wal;
}

// What a plain read of the database file's header found, before SQLite
// opens the file (opening a database in write-ahead logging creates files
// beside it).
enum class Header {
    Missing,   // no file yet: a new image
    Empty,     // a file of no bytes
    Short,     // fewer bytes than a header
    Ours,      // marked as this store's (schema.h)
    Unmarked,  // an SQLite database without a mark (application_id 0)
    Foreign,   // not a device store: why is in the reason
};

struct HeaderLook {
    Header kind = Header::Missing;
    off_t size = 0;
    uint32_t version = 0;  // user_version, the schema's
    std::string reason;
};

std::string NotAStore(const std::string &path, const std::string &why)
{
    return path + " is not a device store (" + why + ")";
}

HeaderLook LookAtHeader(const std::string &path)
{
    HeaderLook look;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return look;  // a new image (an open that fails says why)
    look.size = st.st_size;
    if (!S_ISREG(st.st_mode)) {
        look.kind = Header::Foreign;
        look.reason = NotAStore(path, "not a file");
        return look;
    }
    unsigned char h[100];
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ssize_t n = fd < 0 ? -1 : pread(fd, h, sizeof h, 0);
    if (fd >= 0)
        close(fd);
    if (n < 0) {
        look.kind = Header::Unmarked;  // unreadable: the open says why
        return look;
    }
    if (n < (ssize_t)sizeof h) {
        look.kind = n == 0 ? Header::Empty : Header::Short;
        look.size = n;
        return look;
    }
    if (memcmp(h, "SQLite format 3", 16) != 0) {
        look.kind = Header::Foreign;
        look.reason = NotAStore(path, "not an SQLite database");
        return look;
    }
    auto be32 = [&](int at) {
        return (uint32_t)h[at] << 24 | (uint32_t)h[at + 1] << 16 | (uint32_t)h[at + 2] << 8 | (uint32_t)h[at + 3];
    };
    uint32_t app = be32(68);
    look.version = be32(60);
    if (app == kStoreApplicationId) {
        look.kind = Header::Ours;
    } else if (app != 0) {
        char id[16];
        snprintf(id, sizeof id, "0x%08X", app);
        look.kind = Header::Foreign;
        look.reason = NotAStore(path, std::string("the database of another application, application id ") + id);
    } else {
        look.kind = Header::Unmarked;
    }
    return look;
}

// The image folder's creation lock: held by the process that decides about a
// database that is not yet marked (a new image, an empty or unmarked file)
// from that decision until its schema is in place, so another process never
// judges a database that is being created (an empty file beside its journal,
// a header not yet written). A lock on the folder itself (flock), since the
// process's record locks on the store's files belong to SQLite and to the
// lock table and closing another descriptor of those files would drop them;
// the kernel lets it go when its holder ends.
class CreationLock {
public:
    ~CreationLock()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // Waits for the lock until `give_up`. False when it could not be had
    // (*held: because another process held it all along).
    bool Take(const std::string &dir, std::chrono::steady_clock::time_point give_up, bool *held)
    {
        *held = false;
        fd_ = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0)
            return false;
        while (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() > give_up) {
                *held = errno == EWOULDBLOCK;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return true;
    }

private:
    int fd_ = -1;
};

// Whether the write-ahead log beside the database holds frames: then the
// database file may lag behind it (a mark, a schema not yet copied back).
bool HasLog(const std::string &path)
{
    struct stat st;
    return stat((path + "-wal").c_str(), &st) == 0 && st.st_size > 0;
}

// The tables of a database, and how many of them are the three every image
// of the store has had from its first version on.
const char kSchemaTablesSql[] =
    "SELECT count(*), count(CASE WHEN name IN ('keys', 'vals', 'settings') THEN 1 END) FROM sqlite_master "
    "WHERE type='table'";
constexpr int64_t kStoreTables = 3;

// The tables of the database file itself, read without changing it or
// making a file beside it (SQLite's immutable mode: no locks, no log).
// False when SQLite cannot read it.
bool FileTables(const std::string &path, int64_t *tables, int64_t *ours)
{
    std::string uri = "file:";
    for (unsigned char c : path) {
        if (isalnum(c) || strchr("/-_.~", c)) {
            uri += (char)c;
        } else {
            char esc[4];
            snprintf(esc, sizeof esc, "%%%02X", c);
            uri += esc;
        }
    }
    uri += "?immutable=1";
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK;
    sqlite3_stmt *st = nullptr;
    ok = ok && sqlite3_prepare_v2(db, kSchemaTablesSql, -1, &st, nullptr) == SQLITE_OK &&
         sqlite3_step(st) == SQLITE_ROW;
    if (ok) {
        *tables = sqlite3_column_int64(st, 0);
        *ours = sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);
    sqlite3_close_v2(db);
    return ok;
}

// The files an image folder holds beside device.db, of the store's own.
bool StoreFileName(const std::string &name)
{
    for (const char *own : {"device.db", "device.db-wal", "device.db-shm", "device.db-locks", "device.db-journal", "root"})
        if (name == own)
            return true;
    return false;
}

// Whether the store may open the database the header look found, under the
// creation lock for anything but a marked or a foreign file: "" when it may
// (*verify: an unmarked one whose schema is read once it is open, see
// Store::ForeignSchemaReason), else why it is not a device store.
std::string JudgeHeader(const std::string &dir, const std::string &path, const HeaderLook &look, bool *verify)
{
    *verify = false;
    switch (look.kind) {
    case Header::Missing:
    case Header::Ours: return std::string();
    case Header::Foreign: return look.reason;
    case Header::Short:
        // Nobody is creating it (the creation lock is ours): a cut file.
        return NotAStore(path, "not an SQLite database, " + std::to_string((long long)look.size) + " bytes");
    case Header::Empty: {
        // Only an image folder of its own becomes an empty device.
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(dir, ec)) {
            std::string name = e.path().filename().string();
            if (!StoreFileName(name))
                return NotAStore(path, "an empty file in a folder that holds other files: " + name);
        }
        *verify = true;
        return std::string();
    }
    case Header::Unmarked: break;
    }
    // Without a mark: an image made before the mark holds the store's tables.
    // A file with tables but not ours was never the store's (it never drops
    // them); one without any is new, or an image whose log holds its schema.
    *verify = true;
    int64_t tables = 0, ours = 0;
    if (!FileTables(path, &tables, &ours) || HasLog(path))
        return std::string();  // the open decides
    if (tables > 0 ? ours != kStoreTables : look.version != 0)
        return NotAStore(path, "an SQLite database without this store's schema");
    return std::string();
}

// Another connection holds a lock: the only failure worth waiting out.
// SQLITE_PROTOCOL is SQLite's answer when the log's locks stayed busy through
// all of its retries (a process stopped in the lock table's set-up, say).
bool IsContention(int rc)
{
    rc &= 0xFF;
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED || rc == SQLITE_PROTOCOL;
}

// Who is told when a write has waited a second (Store::SetBusyNotice).
std::atomic<void (*)(int)> g_busy_notice{nullptr};

}  // namespace

void Store::SetBusyNotice(void (*notice)(int holder_pid)) { g_busy_notice.store(notice); }

// Waits while another connection holds the lock a transaction needs, for up
// to the store's busy timeout (store.busy_timeout_ms). A registry write holds
// the write lock for some microseconds, so short sleeps find the gaps between
// a busy writer's transactions; SQLite's own timeout sleeps a millisecond and
// more, which lets one writer starve the others. A wait that lasts a second
// is announced once (the holder may be stopped, not just slow).
int Store::BusyWait(void *arg, int count)
{
    Store *s = (Store *)arg;
    static thread_local std::chrono::steady_clock::time_point since;
    static thread_local bool announced;
    auto now = std::chrono::steady_clock::now();
    if (count == 0) {
        since = now;
        announced = false;
    }
    auto waited = now - since;
    if (waited >= std::chrono::milliseconds(s->busy_timeout_ms_.load(std::memory_order_relaxed)))
        return 0;
    if (!announced && waited >= std::chrono::seconds(1)) {
        announced = true;
        if (void (*notice)(int) = g_busy_notice.load()) {
            ChangeTable *t = s->changes_ ? s->changes_ : ChangeTableOf(s->db_);
            notice(WriteLockHolderOf(t));
        }
    }
    int us = count < 50 ? 20 : count < 500 ? 100 : 1000;
    std::this_thread::sleep_for(std::chrono::microseconds(us));
    return 1;
}

std::string DefaultImageDir()
{
    const char *home = getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.handset/image";
}

namespace {

// The process id, without a system call on every Get: it only changes in a
// forked child, where the fork handler forgets it.
std::atomic<pid_t> g_pid{0};

void ForgetPid() { g_pid.store(0, std::memory_order_relaxed); }

// The process's image folder: HANDSET_IMAGE (else the default image) as it
// was at the first use, until SwitchImage names another. Guarded by
// g_open_mu.
bool g_image_known = false;
std::string g_image_dir;

const std::string &ImageDirLocked()
{
    if (!g_image_known) {
        const char *env = getenv("HANDSET_IMAGE");
        g_image_dir = env && *env ? std::string(env) : DefaultImageDir();
        g_image_known = true;
    }
    return g_image_dir;
}

// The store Get() hands out without a lock, and the process it was opened
// in: a forked child finds another process id and opens its own. Null while
// there is none (before the first open, after a failed open, after a switch).
std::atomic<Store *> g_current{nullptr};
std::atomic<pid_t> g_current_pid{0};

}  // namespace

std::string ImageDir()
{
    std::lock_guard<std::mutex> lock(g_open_mu);
    return ImageDirLocked();
}

void SwitchImage(const std::string &dir)
{
    std::lock_guard<std::mutex> lock(g_open_mu);
    g_image_dir = dir.empty() ? DefaultImageDir() : dir;
    g_image_known = true;
    // The programs this process starts use the same image.
    if (dir.empty())
        unsetenv("HANDSET_IMAGE");
    else
        setenv("HANDSET_IMAGE", dir.c_str(), 1);
    g_current.store(nullptr, std::memory_order_release);
}

pid_t Store::ProcessId()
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

// The current store without a lock: the image was named once and the store
// stays until SwitchImage or a fork.
Store *Store::Get()
{
    Store *s = g_current.load(std::memory_order_acquire);
    if (s && g_current_pid.load(std::memory_order_relaxed) == ProcessId())
        return s;
    return GetSlow();
}

Store *Store::GetSlow()
{
    std::lock_guard<std::mutex> lock(g_open_mu);
    pid_t pid = ProcessId();
    const std::string dir = ImageDirLocked();
    if (g_store && g_store_dir == dir && g_store_pid == pid) {
        g_current_pid.store(pid, std::memory_order_relaxed);
        g_current.store(g_store, std::memory_order_release);
        return g_store;
    }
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
    if (s) {
        g_current_pid.store(pid, std::memory_order_relaxed);
        g_current.store(s, std::memory_order_release);
    }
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
    delete checkpointer_;  // before the connection it watches
    for (auto &kv : stmts_)
        sqlite3_finalize(kv.second);
    for (sqlite3_stmt *st : {begin_, begin_immediate_, commit_, rollback_, fault_stmt_})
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
    std::string path = dir + "/device.db";
    // A database marked as the store's, or one that is plainly not, is
    // judged at once. Anything else (no file, an empty or cut file, no mark)
    // may be another process's new image half made: it is judged under the
    // creation lock, which that process holds until its schema is in place.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms_.load());
    HeaderLook look = LookAtHeader(path);
    CreationLock creating;
    if (look.kind != Header::Ours && look.kind != Header::Foreign) {
        bool held = false;
        if (!creating.Take(dir, give_up, &held)) {
            if (contended)
                *contended = held;
            if (error)
                *error = held ? "cannot open " + path + ": another process is creating the image"
                              : "cannot lock the image folder " + dir + " (" + strerror(errno) + ")";
            return false;
        }
        look = LookAtHeader(path);
    }
    bool verify = false;
    std::string foreign = JudgeHeader(dir, path, look, &verify);
    if (!foreign.empty()) {
        if (error)
            *error = foreign;
        return false;
    }
    stamped_ = look.kind == Header::Ours;
    int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             StoreVfsName());
    if (rc != SQLITE_OK) {
        if (error)
            *error = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
        return false;
    }
    sqlite3_busy_handler(db_, BusyWait, this);
    sqlite3_extended_result_codes(db_, 1);
    // An unmarked database shows its schema before anything is written.
    if (verify && !(foreign = ForeignSchemaReason(path, give_up, contended)).empty()) {
        if (error)
            *error = foreign;
        return false;
    }
    // The device's file system, once the database is known to be a store's
    // (a refused folder is left as it was).
    if (!MakeDirs(dir + "/root/Windows")) {
        if (error)
            *error = "cannot create the image folder " + dir + "/root/Windows";
        return false;
    }
    // A new image gets 1 KiB pages: a registry write then appends a small
    // frame to the write-ahead log instead of a 4 KiB one, which makes a
    // commit markedly cheaper. (No effect on an existing image.)
    Exec("PRAGMA page_size=1024");
    // An image already in write-ahead logging stays so: asking is a read,
    // which never waits for a writer. The switch of a new image needs a
    // moment without other writers; retry it. Only contention is worth
    // waiting for (for the busy timeout at most): anything else (a file that
    // is not a database or is damaged, a file that cannot be written or
    // locked, an I/O error) fails at once.
    bool wal = InWalMode(path);
    std::string why;
    for (int attempt = 0; attempt < 200 && !wal; ++attempt) {
        sqlite3_stmt *st = nullptr;
        rc = sqlite3_prepare_v2(db_, "PRAGMA journal_mode=WAL", -1, &st, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
            const unsigned char *mode = sqlite3_column_text(st, 0);
            wal = mode && strcmp((const char *)mode, "wal") == 0;
        }
        why = FailureText(db_, rc);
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
    // Checkpoints run on the checkpointer's thread (checkpointer.h), not in
    // the commit that passes the threshold; a log this connection restarts
    // is cut down to 256 KiB.
    Exec("PRAGMA journal_size_limit=262144");
    checkpointer_ = new Checkpointer(path);
    checkpointer_->Watch(db_);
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

// For a database without the store's mark, once it is open (and before
// anything is written): why it is not an image of this store ("" when it is
// one, or a new one that holds nothing yet). Read in one read transaction,
// retried while another connection holds a lock that a read must wait for
// (a log being recovered), until `give_up`.
std::string Store::ForeignSchemaReason(const std::string &path, std::chrono::steady_clock::time_point give_up,
                                       bool *contended)
{
    int64_t app = 0, version = 0, tables = 0, ours = 0;
    int rc = SQLITE_OK;
    for (;;) {
        // Plain statements: the mark is read past the store's test faults.
        auto one = [&](const char *sql, int64_t *a, int64_t *b) {
            sqlite3_stmt *st = nullptr;
            if (rc == SQLITE_OK && (rc = sqlite3_prepare_v2(db_, sql, -1, &st, nullptr)) == SQLITE_OK &&
                (rc = sqlite3_step(st)) == SQLITE_ROW) {
                rc = SQLITE_OK;
                *a = sqlite3_column_int64(st, 0);
                if (b)
                    *b = sqlite3_column_int64(st, 1);
            } else if (rc == SQLITE_DONE) {
                rc = SQLITE_ERROR;
            }
            sqlite3_finalize(st);
        };
        rc = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
        one("PRAGMA application_id", &app, nullptr);
        one("PRAGMA user_version", &version, nullptr);
        one(kSchemaTablesSql, &tables, &ours);
        int failed = rc != SQLITE_OK ? sqlite3_extended_errcode(db_) : SQLITE_OK;
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        if (failed == SQLITE_OK)
            break;
        if (!IsContention(failed) || std::chrono::steady_clock::now() > give_up) {
            if (contended)
                *contended = IsContention(failed);
            if ((failed & 0xFF) == SQLITE_NOTADB)
                return NotAStore(path, "not an SQLite database");
            return "cannot open " + path + ": " + FailureText(db_, failed);
        }
        rc = SQLITE_OK;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (app == (int64_t)kStoreApplicationId) {
        stamped_ = true;
        return std::string();
    }
    if (app != 0) {
        char id[16];
        snprintf(id, sizeof id, "0x%08X", (unsigned)app);
        return NotAStore(path, std::string("the database of another application, application id ") + id);
    }
    if (version == 0 && tables == 0)
        return std::string();  // nothing in it yet: a new image
    if (version < 1 || ours != kStoreTables)
        return NotAStore(path, "an SQLite database without this store's schema");
    return std::string();  // a newer schema is Migrate's to refuse
}

bool Store::Migrate(std::string *error, bool *contended)
{
    // A schema that needs no change takes no write lock: the version is read
    // first, in a read transaction, which never waits for a writer.
    if (Begin(false)) {
        int64_t version = -1;
        {
            Stmt st = Prepare("PRAGMA user_version");
            if (st.Step() == Step::Row)
                version = st.Int(0);
        }
        Commit();
        if (version == kSchemaVersion) {
            ReadFault();  // the settings the connection works by (its busy timeout)
            return true;
        }
    }
    int rc = SQLITE_OK;
    std::string why;
    auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms_.load());
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (attempt > 0) {
            // Another process migrating or writing just now: wait (within
            // the busy timeout); anything else will not pass by.
            if (!IsContention(rc) || std::chrono::steady_clock::now() > give_up)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!Begin(true)) {
            rc = sqlite3_extended_errcode(db_);
            why = FailureText(db_, rc);
            continue;
        }
        int64_t version = 0;
        {
            Stmt st = Prepare("PRAGMA user_version");
            if (st.Step() != Step::Row) {
                Rollback();
                if (error)
                    *error = "cannot read the store's schema version: " + std::string(sqlite3_errmsg(db_));
                return false;
            }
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
            why = FailureText(db_, rc);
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

// --- The image as a whole ----------------------------------------------------

Status Store::Tables(int64_t *schema_version, std::vector<TableRows> *tables)
{
    tables->clear();
    bool ok = false;
    Read([&](Store &s) {
        Stmt v = s.Prepare("PRAGMA user_version");
        if (v.Step() != Step::Row)
            return false;
        *schema_version = v.Int(0);
        Stmt t = s.Prepare(
            "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%' ORDER BY name");
        Step r;
        while ((r = t.Step()) == Step::Row)
            tables->push_back({t.Text(0), 0});
        if (r == Step::Error)
            return false;
        for (auto &table : *tables) {
            // The names come from the schema itself; quoted all the same.
            std::string quoted = "\"";
            for (char c : table.table)
                quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
            std::string sql = "SELECT count(*) FROM " + quoted + "\"";
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(s.db_, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
                return false;
            bool counted;
            {
                Stmt count(s.db_, st, s.ReadFault());
                counted = count.Step() == Step::Row;
                if (counted)
                    table.rows = count.Int(0);
            }
            sqlite3_finalize(st);
            if (!counted)
                return false;
        }
        ok = true;
        return true;
    });
    if (!ok)
        tables->clear();
    return ok ? Status::Ok : Status::Io;
}

Status Store::CheckIntegrity(std::string *report, std::vector<std::string> *damaged)
{
    report->clear();
    if (damaged)
        damaged->clear();
    Step r = Step::Error;
    bool listed = true;
    Read([&](Store &s) {
        Stmt st = s.Prepare("PRAGMA integrity_check");
        while ((r = st.Step()) == Step::Row) {
            if (!report->empty())
                *report += "\n";
            *report += st.Text(0);
        }
        // The check itself stops at some damage (a table page that its
        // index pass cannot read): that is a finding, not a failed check.
        int code = sqlite3_errcode(s.db_) & 0xFF;
        if (r == Step::Error && (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)) {
            *report += std::string(report->empty() ? "" : "\n") + "the check stopped: " + LastFailure();
            r = Step::Done;
        }
        if (r != Step::Done || *report == "ok" || !damaged)
            return true;
        // The tables whose own check (the table and its indexes) finds a fault.
        std::vector<std::string> names;
        Stmt t = s.Prepare("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name");
        Step tr;
        while ((tr = t.Step()) == Step::Row)
            names.push_back(t.Text(0));
        listed = tr == Step::Done;
        for (const auto &name : names) {
            std::string quoted = "'";
            for (char c : name)
                quoted += c == '\'' ? std::string("''") : std::string(1, c);
            std::string sql = "PRAGMA integrity_check(" + quoted + "')";
            sqlite3_stmt *raw = nullptr;
            if (sqlite3_prepare_v2(s.db_, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
                damaged->push_back(name);
                continue;
            }
            {
                Stmt one(s.db_, raw, s.ReadFault());
                if (one.Step() != Step::Row || one.Text(0) != "ok")
                    damaged->push_back(name);
            }
            sqlite3_finalize(raw);
        }
        return true;
    });
    return r == Step::Done && listed ? Status::Ok : Status::Io;
}

}  // namespace device
