// The device image's store: one SQLite database per image (device.db) holding
// the registry, the device settings, the event log and the device's queues.
//
// Every operation is one transaction; writes are BEGIN IMMEDIATE so a busy
// writer waits in SQLite's busy handler instead of failing with a stale
// snapshot. Registry reads are served from a per-process cache that a change
// counter shared by every process of the image (a memory-mapped file)
// invalidates, so a read of an unchanged registry costs a lookup.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace device {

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

// The image folder: HANDSET_IMAGE, or the handset's default image.
std::string ImageDir();
std::string DefaultImageDir();

// A prepared statement with bound parameters, reset when it goes out of scope.
class Stmt {
public:
    Stmt(sqlite3 *db, sqlite3_stmt *st) : db_(db), st_(st) {}
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    Stmt &Bind(int i, int64_t v);
    Stmt &Bind(int i, const std::string &text);
    Stmt &BindBlob(int i, const void *data, size_t n);
    Stmt &BindNull(int i);
    bool Step();  // true while a row is there
    bool Done();  // runs to the end; true on success
    int64_t Int(int col);
    std::string Text(int col);
    std::string Blob(int col);
    bool IsNull(int col);
    bool ok() const { return st_ != nullptr; }

private:
    sqlite3 *db_;
    sqlite3_stmt *st_;
    int rc_ = 0;
};

class Store {
public:
    // The process's store for the current image; nullptr when it cannot be
    // opened (the folder cannot be created, the file is not a store, ...).
    static Store *Get();
    // Opens a store on a given folder (tools, tests); the caller owns it.
    static Store *Open(const std::string &dir, std::string *error);
    ~Store();

    const std::string &dir() const { return dir_; }

    // --- Registry -----------------------------------------------------
    Status FindChild(int64_t parent, const std::u16string &name, int64_t *id);
    // Reaches parent\comps[0]\comps[1]..., creating what is missing, in one
    // transaction. *created tells whether the last key was new.
    Status CreatePath(int64_t parent, const std::vector<std::u16string> &comps, int64_t *id, bool *created);
    Status KeyExists(int64_t id);
    Status KeyName(int64_t id, std::u16string *name);
    Status GetValue(int64_t key, const std::u16string &name, Value *out);
    Status SetValue(int64_t key, const std::u16string &name, uint32_t type, const void *data, size_t n);
    Status DeleteValue(int64_t key, const std::u16string &name);
    // Deletes parent\name with its whole subtree.
    Status DeleteKey(int64_t parent, const std::u16string &name);
    Status EnumKey(int64_t key, uint32_t index, std::u16string *name);
    Status EnumValue(int64_t key, uint32_t index, Value *out);
    Status CountChildren(int64_t key, uint32_t *subkeys, uint32_t *values, uint32_t *max_subkey_len,
                         uint32_t *max_value_name_len, uint32_t *max_value_len);
    // Makes everything committed durable (WAL checkpoint and sync).
    Status Flush();

    // --- Device settings (text values by name) --------------------------
    std::string Setting(const std::string &name, const std::string &def = std::string());
    int64_t SettingInt(const std::string &name, int64_t def);
    bool SetSetting(const std::string &name, const std::string &value);
    bool DeleteSetting(const std::string &name);
    std::vector<std::pair<std::string, std::string>> AllSettings();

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
    Stmt Prepare(const char *sql);
    int64_t LastInsertId();

    // The shared change counter (registry and settings).
    uint64_t Generation() const;

private:
    Store() = default;
    bool OpenAt(const std::string &dir, std::string *error);
    bool Exec(const char *sql);
    bool Begin(bool immediate);
    bool Commit();
    void Rollback();
    // Drops the caches when another process (or thread) changed the store.
    void Validate();
    void BumpBefore();
    void BumpAfter();
    bool Migrate(std::string *error);

    std::string dir_;
    sqlite3 *db_ = nullptr;
    std::recursive_mutex mu_;
    std::unordered_map<std::string, sqlite3_stmt *> stmts_;
    volatile uint64_t *gen_ = nullptr;  // shared counter, memory-mapped
    uint64_t cache_gen_ = ~0ull;
    uint64_t write_pre_ = 0;
    int depth_ = 0;
    // Caches, valid while cache_gen_ equals the shared counter.
    std::unordered_map<std::string, int64_t> child_cache_;  // parent|folded -> id (0: none)
    std::unordered_map<std::string, std::pair<bool, Value>> value_cache_;  // key|folded -> value
    std::unordered_map<std::string, std::pair<bool, std::string>> setting_cache_;
};

}  // namespace device
