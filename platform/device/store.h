// The device image's store: one SQLite database per image (device.db) holding
// the registry, the device settings, the event log and the device's queues.
//
// The interface offers operations (here, and in the files beside it for the
// image's other tables: eventlog.h, contacts.h, devicestate.h); the SQL
// beneath them is platform/device's own (sql.h).
//
// Every operation is one transaction; writes are BEGIN IMMEDIATE so a busy
// writer waits in the store's busy handler instead of failing with a stale
// snapshot. Registry reads are served from a per-process cache that change
// counters shared by every process of the image (keys, values, settings, in
// the image's lock table, shmlock.h) invalidate, so a read of an unchanged
// registry costs a lookup, and a process's own writes keep its cache exact.
// A cache is filled only while no write of its part is in flight anywhere, so
// a writer that dies between its commit and the end of its write leaves no
// other process with a stale cache. The write-ahead log's locks live in the
// same lock table.
//
// Test faults (device settings, for tests only): fault.store=read makes
// every read step of a statement fail, so each operation that reads the
// database answers its failure (Status::Io, false, ...) and changes nothing;
// fault.store.exit=PID ends that process right after its next commit;
// fault.store.write=PID makes that process's writes of the image's files
// fail as on a full disk (its writes then fail with Cause::DiskFull).
//
// Where it is: storeopen.cpp (opening, migrations), sql.cpp (statements and
// transactions), storechanges.cpp (the change counters and the cache
// protocol), storeregistry.cpp, storesettings.cpp, storevfs.cpp and
// locktable.cpp (the file layer and the lock table), walframes.cpp,
// checkpointer.cpp (the log's checkpoints, on a thread of their own).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace device {

struct ChangeTable;
class Checkpointer;

enum class Status {
    Ok,
    NotFound,    // key or value missing, or index past the end
    KeyDeleted,  // the key a handle refers to is gone
    Io,          // the store cannot be reached or failed
};

struct Value {
    std::u16string name;
    uint32_t type = 0;
    std::string data;  // the exact bytes
};

// Fixed ids of the predefined roots.
constexpr int64_t kRootClassesRoot = 1;
constexpr int64_t kRootCurrentUser = 2;
constexpr int64_t kRootLocalMachine = 3;
constexpr int64_t kRootUsers = 4;

// The process's image folder: HANDSET_IMAGE as it was at the first use (the
// handset's default image when it is unset or empty), until SwitchImage
// names another.
std::string ImageDir();
std::string DefaultImageDir();
// Makes dir the process's image from the next call on: Store::Get opens its
// store then. The programs this process starts get it as HANDSET_IMAGE. An
// empty dir goes back to the default image (and unsets HANDSET_IMAGE).
// Store objects already handed out stay usable (calls in flight finish on
// them) but are no longer the current store.
void SwitchImage(const std::string &dir);

class Stmt;  // the statement wrapper, internal to platform/device (sql.h)

// Where an enumeration of one key's subkeys or values stands (a key handle
// keeps one of each): a batch of the key's entries in folded order, read in
// one statement, and the counter of the part it was read at. While that
// counter stays where it was, the next index is served from the batch or
// continues after its last name; once it moved, the enumeration starts over
// at the index asked for. No read transaction is kept between calls.
class EnumCursor {
public:
    EnumCursor();
    ~EnumCursor();
    EnumCursor(const EnumCursor &) = delete;
    EnumCursor &operator=(const EnumCursor &) = delete;
    // The cursors alive in this process (for tests: a closed handle's is
    // gone).
    static size_t Live();

private:
    friend class Store;
    int64_t key_ = 0;
    uint64_t gen_ = 0;       // the part's generation the batch holds for (0: none)
    uint32_t base_ = 0;      // the index of entries_[0]
    bool complete_ = false;  // nothing follows the batch
    std::vector<Value> entries_;  // subkeys: the name only
    std::string last_folded_;     // the folded name of the batch's last entry
};

class Store {
public:
    // The process's store for the current image (ImageDir); nullptr when it
    // cannot be opened (the folder cannot be created, the file is not a
    // store, ...). Cheap: an atomic load and a check of the process id, so
    // a forked child opens its own connection.
    static Store *Get();
    // Why Get() found no store for the current image ("" when it has one).
    static std::string OpenError();
    // Opens a store on a given folder (tools, tests); the caller owns it.
    // *contended (when given) tells whether the open failed only because
    // other processes held the image's locks.
    static Store *Open(const std::string &dir, std::string *error, bool *contended = nullptr);
    ~Store();

    const std::string &dir() const { return dir_; }

    // --- Registry -----------------------------------------------------
    Status FindChild(int64_t parent, const std::u16string &name, int64_t *id);
    // Reaches parent\comps[0]\comps[1]..., creating what is missing, in one
    // transaction. *created tells whether the last key was new.
    Status CreatePath(int64_t parent, const std::vector<std::u16string> &comps, int64_t *id, bool *created);
    Status KeyExists(int64_t id);
    // The path of the key root\path (names between backslashes, empty names
    // skipped) with each name as the call that created it spelled it, read
    // key by key without listing any siblings, and the key's id (when
    // asked for). NotFound when a key of the path is not there.
    Status KeySpelling(int64_t root, const std::u16string &path, std::u16string *out, int64_t *id = nullptr);
    // The type, bytes and stored name of a value.
    Status GetValue(int64_t key, const std::u16string &name, Value *out);
    // The type and bytes of a value, and its stored name when asked for.
    Status GetValueData(int64_t key, const char16_t *name, size_t len, uint32_t *type, std::string *data,
                        std::u16string *stored_name = nullptr);
    // The type and bytes of a value straight into the caller's buffer:
    // *size is the room in buf on the way in (buf may be null) and the
    // value's size on the way out; the bytes are copied only when they fit.
    Status ReadValue(int64_t key, const char16_t *name, size_t len, uint32_t *type, void *buf, size_t *size);
    Status SetValue(int64_t key, const std::u16string &name, uint32_t type, const void *data, size_t n);
    Status DeleteValue(int64_t key, const std::u16string &name);
    // Deletes parent\name with its whole subtree.
    Status DeleteKey(int64_t parent, const std::u16string &name);
    // The index-th subkey or value of a key in folded order, as the key is
    // now (NotFound past the end). With a cursor (made at the first call,
    // kept by the caller), a pass over the key costs a statement per batch
    // instead of one per index counted from the first.
    Status EnumKey(int64_t key, uint32_t index, std::u16string *name, std::unique_ptr<EnumCursor> *cursor = nullptr);
    Status EnumValue(int64_t key, uint32_t index, Value *out, std::unique_ptr<EnumCursor> *cursor = nullptr);
    Status CountChildren(int64_t key, uint32_t *subkeys, uint32_t *values, uint32_t *max_subkey_len,
                         uint32_t *max_value_name_len, uint32_t *max_value_len);
    // Makes everything committed durable (WAL checkpoint and sync).
    Status Flush();

    // --- Device settings (text values by name) --------------------------
    // The value, or `def` when the setting is absent or cannot be read.
    std::string Setting(const std::string &name, const std::string &def = std::string());
    int64_t SettingInt(const std::string &name, int64_t def);
    bool SetSetting(const std::string &name, const std::string &value);
    bool DeleteSetting(const std::string &name);
    // Every stored setting by name; false (and nothing) when they cannot be
    // read.
    [[nodiscard]] bool AllSettings(std::vector<std::pair<std::string, std::string>> *out);

    // --- General access for the platform's other tables -----------------
    // Runs f inside BEGIN IMMEDIATE ... COMMIT (rolled back when f returns
    // false). Returns false when the transaction could not be completed.
    bool Write(const std::function<bool(Store &)> &f);
    // The same, leaving the caller to keep this process's caches exact.
    bool WriteKeepingCache(const std::function<bool(Store &)> &f, bool keep);
    // The same for a transaction that touches only tables outside the
    // registry and the settings (the event log): the shared change counter
    // and the caches of every process stay as they are.
    bool WriteUncounted(const std::function<bool(Store &)> &f);
    // Runs f with the connection locked, for reads.
    bool Read(const std::function<bool(Store &)> &f);

    // --- The image as a whole ---------------------------------------------
    struct TableRows {
        std::string table;
        int64_t rows = 0;
    };
    // The image's schema version and the number of rows of each of its
    // tables, by name: Ok or Io (then *tables is empty).
    Status Tables(int64_t *schema_version, std::vector<TableRows> *tables);
    // The database's integrity check: *report is "ok" for a sound image,
    // else SQLite's findings, one a line; *damaged (when given) then names
    // the tables whose own check finds a fault (in a table or its indexes).
    Status CheckIntegrity(std::string *report, std::vector<std::string> *damaged = nullptr);

    // Rebuilds the database without its free pages (VACUUM) and copies it
    // back from the write-ahead log, which is emptied: for a stopped image.
    // While another process has the image open nothing is done: the answer
    // is Io with *others holding their process ids (a process that opens the
    // image during the compaction waits for it). Io with *others empty when
    // it failed, *error saying why. Flush this process's events first.
    Status Compact(std::vector<pid_t> *others, std::string *error);

    // Writes a copy of the database as it is at one moment (one read
    // transaction of SQLite's backup API: writers of other processes go on
    // meanwhile) to a new file at path, a plain database without a log.
    // Io with *error saying why.
    Status Snapshot(const std::string &path, std::string *error);

    // Why this thread's latest failed operation failed, in SQLite's words
    // ("database disk image is malformed"); "" when that is not known.
    static std::string LastFailure();
    // What kind of failure that was: Busy when a write gave up waiting for
    // another process's write lock (store.busy_timeout_ms), DiskFull when a
    // file of the store could not grow (no space left, a file size limit),
    // Other for anything else or nothing known.
    enum class Cause { Other, Busy, DiskFull };
    static Cause LastFailureCause();

    // A write waits for another process's write lock for at most the device
    // setting store.busy_timeout_ms (10,000 ms by default), then fails with
    // SQLITE_BUSY; reads never wait for a writer. Once a wait has lasted a
    // second, `notice` (when set) is called once for it with the process id
    // of the writer holding the lock (0 when that cannot be told), so a
    // program can say why it waits. Process-wide; nullptr turns it off.
    static void SetBusyNotice(void (*notice)(int holder_pid));

    // The shared change counters: Generation() moves with every change of the
    // registry or the settings, SettingsGeneration() with the settings only.
    // Both are 0 when the image has no shared counter, while a write is in
    // flight, and after a writer died in a write until that is found out:
    // then every change must be assumed (and nothing kept by the value).
    uint64_t Generation() const;
    uint64_t SettingsGeneration() const;
    // The image's lock table (shmlock.h), nullptr when it has none.
    ChangeTable *lock_table() const { return changes_; }

private:
    // The statements of platform/device's own files go through sql.h.
    friend Stmt Prepare(Store &s, const char *sql);
    friend int64_t LastInsertId(Store &s);
    Stmt Prepare(const char *sql);
    int64_t LastInsertId();

    Store() = default;
    // Get() when the current store must be looked up or opened.
    static Store *GetSlow();
    // The process id, cached (a forked child asks again).
    static pid_t ProcessId();
    // *contended tells a failure that was only other processes holding the
    // image's locks.
    bool OpenAt(const std::string &dir, std::string *error, bool *contended = nullptr);
    bool Exec(const char *sql);
    bool Begin(bool immediate);
    bool Commit();
    void Rollback();
    bool StepOnce(sqlite3_stmt *st);
    // Whether the test fault fault.store=read holds, reading the settings the
    // connection works by when they changed (see sql.cpp).
    bool ReadFault();

    // What a write may change; each part has its own shared counter, so a
    // value written by one process leaves the other processes' key caches
    // (and everyone's settings) valid.
    enum Scope : unsigned { kKeys = 1, kValues = 2, kSettings = 4, kAll = 7 };
    // settle (when given) runs once the transaction has ended (its argument
    // tells whether it committed), under the cache's lock together with the
    // end of the write's count, so no reader of this process meets the cache
    // between the commit and the writer's update of its entries.
    bool WriteScoped(const std::function<bool(Store &)> &f, unsigned scope, bool keep,
                     const std::function<void(bool)> &settle = nullptr);
    // Drops the caches of the parts that another process (or thread) changed.
    void Validate(unsigned scope);
    void ClearCaches(unsigned scope);
    void BumpBefore(unsigned scope);
    void BumpAfter(unsigned scope);
    bool ExitAfterCommitFault();
    // A part's started count while no write of it is in flight, else 0.
    uint64_t PartGeneration(int part) const;
    // Enumeration: the entry at index (values or subkeys), and the batch
    // read behind it.
    Status EnumEntry(bool values, int64_t key, uint32_t index, Value *out, std::unique_ptr<EnumCursor> *cursor);
    bool FetchEntries(bool values, int64_t key, const std::string *after, uint32_t offset, EnumCursor *into);
    bool Migrate(std::string *error, bool *contended);
    std::string ForeignSchemaReason(const std::string &path, std::chrono::steady_clock::time_point give_up,
                                    bool *contended);
    // The store's busy handler (storeopen.cpp).
    static int BusyWait(void *store, int count);

    std::string dir_;
    sqlite3 *db_ = nullptr;
    Checkpointer *checkpointer_ = nullptr;  // the log's checkpoints, off the caller's thread
    // Two locks: mu_ is the connection's (every statement and transaction;
    // a writer holds it through its commit), cache_mu_ the caches' and
    // their counters' (held for moments, never while a statement runs on
    // behalf of a hit). A read the cache answers takes cache_mu_ only, so it
    // never waits behind another thread's commit (the event writer's, or a
    // commit held back by the checkpointer). Order: mu_ before cache_mu_;
    // nothing that takes mu_ is called with cache_mu_ held.
    std::recursive_mutex mu_;
    std::mutex cache_mu_;
    // A cached read: the cache's lock first; Miss takes the connection's as
    // well (dropping the cache's lock and taking both in order), after which
    // the lookup is repeated and the database asked.
    class CacheRead {
    public:
        explicit CacheRead(Store &s) : conn_(s.mu_, std::defer_lock), cache_(s.cache_mu_) {}
        // False when the connection is held already: the lookup missed with it.
        bool Miss()
        {
            if (conn_.owns_lock())
                return false;
            cache_.unlock();
            conn_.lock();
            cache_.lock();
            return true;
        }

    private:
        std::unique_lock<std::recursive_mutex> conn_;
        std::unique_lock<std::mutex> cache_;
    };
    std::unordered_map<std::string, sqlite3_stmt *> stmts_;
    std::unordered_map<const char *, sqlite3_stmt *> stmts_by_text_;  // same, by the caller's pointer
    sqlite3_stmt *begin_ = nullptr, *begin_immediate_ = nullptr, *commit_ = nullptr, *rollback_ = nullptr;
    sqlite3_stmt *fault_stmt_ = nullptr;
    uint64_t fault_gen_ = 0;  // the settings generation read_fault_ was read at
    bool read_fault_ = false;
    // The database carries the store's mark (schema.h); an unmarked image is
    // stamped in its first write transaction, counted once that commits.
    bool stamped_ = false, stamping_ = false;
    // How long a write waits for the write lock (store.busy_timeout_ms), ms.
    std::atomic<int> busy_timeout_ms_{kDefaultBusyTimeoutMs};
    static constexpr int kDefaultBusyTimeoutMs = 10000;
    static constexpr int kMaxBusyTimeoutMs = 3600000;
    // The shared counters (keys, values, settings), null when there are none.
    ChangeTable *changes_ = nullptr;
    const uint64_t *started_ = nullptr, *finished_ = nullptr;
    struct Counter {
        uint64_t cache_gen = ~0ull;  // the started count the caches hold for (~0: none)
        uint64_t write_pre = 0;      // started before this process's write
        bool clean = false;          // at that write's start the cache was current, no write in flight
        // The last counts seen with a write in flight, and how often in a
        // row: a write that stays in flight is looked at (its writer may
        // have died).
        uint64_t stuck_started = 0, stuck_finished = 0;
        unsigned stuck_seen = 0;
    };
    Counter counters_[3];
    void InFlight(Counter &c, uint64_t started, uint64_t finished);
    int depth_ = 0;
    unsigned write_scope_ = 0, write_clear_ = 0;  // of the write transaction in progress

    // Cache keys: a row id and a folded name.
    struct IdName {
        int64_t id;
        std::string folded;
        bool operator==(const IdName &o) const { return id == o.id && folded == o.folded; }
    };
    struct IdNameHash {
        size_t operator()(const IdName &k) const
        {
            return std::hash<std::string>()(k.folded) ^ (size_t)(k.id * 0x9E3779B97F4A7C15ull);
        }
    };
    // Caches, each valid while its counter has not moved.
    std::unordered_map<IdName, int64_t, IdNameHash> child_cache_;        // parent, name -> id (0: none)
    std::unordered_map<int64_t, bool> key_cache_;                        // id -> exists
    std::unordered_map<IdName, std::pair<bool, Value>, IdNameHash> value_cache_;  // key, name -> value
    std::unordered_map<std::string, std::pair<bool, std::string>> setting_cache_;
    IdName probe_;  // the lookup key being read, reused (under cache_mu_)
    // The entry for key\name, filled from the database on a miss.
    const std::pair<bool, Value> *CachedValue(CacheRead &read, int64_t key, const char16_t *name, size_t len);
    Status LookUpValue(CacheRead &read, int64_t key, const char16_t *name, size_t len, const Value **out);
};

}  // namespace device
