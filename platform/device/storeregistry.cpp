// The registry's tables: keys (a tree by parent id, names unique by their
// folded form) and values (BLOBs with their exact bytes).
//
//   reads    FindChild, KeyExists, ReadValue, GetValueData / GetValue: served from this
//            process's cache (validated by the change counters, see
//            storechanges.cpp); CountChildren: from the database
//   enumeration  EnumKey, EnumValue: a batch at a time from the database,
//            continued through the caller's cursor while the part's change
//            counter stays put
//   writes   CreatePath, SetValue, DeleteValue, DeleteKey (with its whole
//            subtree): each one transaction that keeps the cache exact
//   Flush    checkpoint and sync (RegFlushKey)

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "checkpointer.h"
#include "sql.h"
#include "store.h"
#include "text.h"

namespace device {

Status Store::FindChild(int64_t parent, const std::u16string &name, int64_t *id)
{
    CacheRead read(*this);
    auto it = child_cache_.end();
    do {
        Validate(kKeys);
        probe_.id = parent;
        FoldInto(name.data(), name.size(), &probe_.folded);
        it = child_cache_.find(probe_);
    } while (it == child_cache_.end() && read.Miss());
    if (it != child_cache_.end()) {
        *id = it->second;
        return it->second ? Status::Ok : Status::NotFound;
    }
    IdName ck = probe_;
    Stmt st = Prepare("SELECT id FROM keys WHERE parent=? AND folded=?");
    st.Bind(1, parent).Bind(2, ck.folded);
    int64_t found = 0;
    switch (st.Step()) {
    case Step::Row:
        found = st.Int(0);
        break;
    case Step::Done:
        break;
    case Step::Error:
        return Status::Io;  // not known: nothing cached
    }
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
            if (chk.Step() != Step::Row)
                return false;  // gone, or not known: KeyExists below tells which
        }
        for (const auto &c : comps) {
            std::string folded = Fold(c);
            Stmt q = s.Prepare("SELECT id FROM keys WHERE parent=? AND folded=?");
            q.Bind(1, cur).Bind(2, folded);
            Step found = q.Step();
            if (found == Step::Error)
                return false;  // not a missing key: nothing is made
            if (found == Step::Row) {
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
    }, kKeys, true, [&](bool committed) {
        // The keys found and made are known now; cached entries that said
        // "missing" are replaced.
        if (!committed)
            return;
        for (auto &kv : learned) {
            key_cache_[kv.second] = true;
            child_cache_[kv.first] = kv.second;
        }
    });
    if (!ok)
        return KeyExists(parent) == Status::NotFound ? Status::KeyDeleted : Status::Io;
    *id = cur;
    if (created)
        *created = made;
    return Status::Ok;
}

Status Store::KeyExists(int64_t id)
{
    if (id >= kRootClassesRoot && id <= kRootUsers)
        return Status::Ok;
    CacheRead read(*this);
    auto it = key_cache_.end();
    do {
        Validate(kKeys);
        it = key_cache_.find(id);
    } while (it == key_cache_.end() && read.Miss());
    if (it != key_cache_.end())
        return it->second ? Status::Ok : Status::NotFound;
    Stmt st = Prepare("SELECT 1 FROM keys WHERE id=?");
    st.Bind(1, id);
    Step r = st.Step();
    if (r == Step::Error)
        return Status::Io;
    bool found = r == Step::Row;
    key_cache_[id] = found;
    return found ? Status::Ok : Status::NotFound;
}

Status Store::KeySpelling(int64_t root, const std::u16string &path, std::u16string *out, int64_t *id)
{
    out->clear();
    Status status = Status::Ok;
    bool read = Read([&](Store &s) {
        int64_t parent = root;
        for (size_t pos = 0; pos <= path.size() && status == Status::Ok;) {
            size_t end = path.find(u'\\', pos);
            if (end == std::u16string::npos)
                end = path.size();
            if (end > pos) {
                Stmt st = s.Prepare("SELECT id, name FROM keys WHERE parent=? AND folded=?");
                st.Bind(1, parent).Bind(2, Fold(path.substr(pos, end - pos)));
                switch (st.Step()) {
                case Step::Row:
                    parent = st.Int(0);
                    *out += (out->empty() ? u"" : u"\\") + ToUtf16(st.Text(1));
                    break;
                case Step::Done: status = Status::NotFound; break;
                case Step::Error: status = Status::Io; break;
                }
            }
            pos = end + 1;
        }
        if (id)
            *id = parent;
        return status != Status::Io;
    });
    if (!read && status == Status::Ok)
        status = Status::Io;
    if (status != Status::Ok)
        out->clear();
    return status;
}

// The cache entry of the value key\name, read from the database when the
// cache lacks it; null when the database fails (nothing is cached then).
const std::pair<bool, Value> *Store::CachedValue(CacheRead &read, int64_t key, const char16_t *name, size_t len)
{
    for (;;) {
        Validate(kValues);
        probe_.id = key;
        FoldInto(name, len, &probe_.folded);
        auto it = value_cache_.find(probe_);
        if (it != value_cache_.end())
            return &it->second;
        if (!read.Miss())
            break;
    }
    Stmt st = Prepare("SELECT name, type, data FROM vals WHERE key=? AND folded=?");
    st.Bind(1, probe_.id).Bind(2, probe_.folded);
    std::pair<bool, Value> e{false, Value()};
    switch (st.Step()) {
    case Step::Row:
        e.first = true;
        e.second.name = ToUtf16(st.Text(0));
        e.second.type = (uint32_t)st.Int(1);
        e.second.data = st.Blob(2);
        break;
    case Step::Done:
        break;
    case Step::Error:
        return nullptr;
    }
    return &value_cache_.emplace(probe_, std::move(e)).first->second;
}

Status Store::GetValue(int64_t key, const std::u16string &name, Value *out)
{
    return GetValueData(key, name.data(), name.size(), &out->type, &out->data, &out->name);
}

Status Store::GetValueData(int64_t key, const char16_t *name, size_t len, uint32_t *type, std::string *data,
                           std::u16string *stored_name)
{
    CacheRead read(*this);
    const Value *v = nullptr;
    Status s = LookUpValue(read, key, name, len, &v);
    if (s != Status::Ok)
        return s;
    *type = v->type;
    *data = v->data;
    if (stored_name)
        *stored_name = v->name;
    return Status::Ok;
}

Status Store::ReadValue(int64_t key, const char16_t *name, size_t len, uint32_t *type, void *buf, size_t *size)
{
    CacheRead read(*this);
    const Value *v = nullptr;
    Status s = LookUpValue(read, key, name, len, &v);
    if (s != Status::Ok)
        return s;
    *type = v->type;
    if (buf && v->data.size() <= *size)
        memcpy(buf, v->data.data(), v->data.size());
    *size = v->data.size();
    return Status::Ok;
}

// The cached value key\name (the cache's lock held as long as *out is
// used): Ok with *out, NotFound or Io.
Status Store::LookUpValue(CacheRead &read, int64_t key, const char16_t *name, size_t len, const Value **out)
{
    const std::pair<bool, Value> *e = CachedValue(read, key, name, len);
    if (!e)
        return Status::Io;
    if (!e->first)
        return Status::NotFound;
    *out = &e->second;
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
        bool known;
        {
            std::lock_guard<std::mutex> cache(cache_mu_);
            known = value_cache_.count(ck) != 0 && s.counters_[1].cache_gen != ~0ull;
        }
        if (!known) {
            Stmt q = s.Prepare("SELECT name FROM vals WHERE key=? AND folded=?");
            q.Bind(1, key).Bind(2, ck.folded);
            if (q.Step() == Step::Row)
                stored_name = q.Text(0);  // otherwise not known, and not cached below
        }
        return true;
    }, kValues, true, [&](bool committed) {
        if (!committed) {
            value_cache_.erase(ck);
            if (deleted)
                key_cache_[key] = false;
            return;
        }
        // This process's cache stays exact: the entry now holds what was
        // stored (BumpAfter drops the caches if another process wrote
        // meanwhile).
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
            value_cache_.emplace(ck, std::make_pair(true, std::move(v)));
        }
    });
    if (!ok)
        return deleted ? Status::KeyDeleted : Status::Io;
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
    }, kValues, true, [&](bool committed) {
        if (committed)
            value_cache_[ck] = {false, Value()};
        else
            value_cache_.erase(ck);
    });
    if (!ok)
        return Status::Io;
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
        Step r = q.Step();
        if (r != Step::Row)
            return r == Step::Done;  // missing, unless the lookup failed
        int64_t id = q.Int(0);
        found = true;
        Stmt del = s.Prepare(
            "WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent=sub.id) "
            "SELECT id FROM sub");
        del.Bind(1, id);
        std::vector<int64_t> ids;
        while ((r = del.Step()) == Step::Row)
            ids.push_back(del.Int(0));
        if (r == Step::Error)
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

// --- Enumeration ---------------------------------------------------------------

namespace {

// A batch: this many entries at most, and no more once their data passes
// kEnumBatchBytes (a key of large values does not fill memory with them).
constexpr int64_t kEnumBatch = 64;
constexpr size_t kEnumBatchBytes = 256 * 1024;
constexpr int kPartKeys = 0, kPartValues = 1;

std::atomic<size_t> g_live_cursors{0};

}  // namespace

EnumCursor::EnumCursor() { g_live_cursors.fetch_add(1, std::memory_order_relaxed); }

EnumCursor::~EnumCursor() { g_live_cursors.fetch_sub(1, std::memory_order_relaxed); }

size_t EnumCursor::Live() { return g_live_cursors.load(std::memory_order_relaxed); }

// Reads the batch of key's entries that starts at index `offset`, or (with
// `after`) the one that follows that folded name, into `into` (entries,
// last name, complete); base and generation are the caller's. One statement:
// its read transaction ends with it. False when the database fails.
bool Store::FetchEntries(bool values, int64_t key, const std::string *after, uint32_t offset, EnumCursor *into)
{
    static const char *const kSql[2][2] = {
        {"SELECT name, folded FROM keys WHERE parent=?1 ORDER BY folded LIMIT ?2 OFFSET ?3",
         "SELECT name, folded FROM keys WHERE parent=?1 AND folded>?3 ORDER BY folded LIMIT ?2"},
        {"SELECT name, folded, type, data FROM vals WHERE key=?1 ORDER BY folded LIMIT ?2 OFFSET ?3",
         "SELECT name, folded, type, data FROM vals WHERE key=?1 AND folded>?3 ORDER BY folded LIMIT ?2"},
    };
    into->entries_.clear();
    into->complete_ = false;
    Stmt st = Prepare(kSql[values][after != nullptr]);
    st.Bind(1, key).Bind(2, kEnumBatch);
    if (after)
        st.Bind(3, *after);
    else
        st.Bind(3, (int64_t)offset);
    size_t bytes = 0;
    std::string last;
    for (;;) {
        if (into->entries_.size() == (size_t)kEnumBatch || bytes > kEnumBatchBytes)
            break;  // whatever follows is for the next batch
        Step r = st.Step();
        if (r == Step::Error) {
            into->entries_.clear();
            return false;
        }
        if (r == Step::Done) {
            into->complete_ = true;
            break;
        }
        Value v;
        v.name = ToUtf16(st.Text(0));
        last = st.Text(1);
        if (values) {
            v.type = (uint32_t)st.Int(2);
            v.data = st.Blob(3);
            bytes += v.data.size();
        }
        into->entries_.push_back(std::move(v));
    }
    into->last_folded_ = std::move(last);
    return true;
}

// The cursor holds for the part's generation it was read at, taken before
// the read (no write of the part in flight then, so the read sees every
// write begun before it) and found unchanged after it (no write began
// meanwhile, so the batch is the key as it is at that generation); a batch
// read at any other moment answers its own call only.
Status Store::EnumEntry(bool values, int64_t key, uint32_t index, Value *out, std::unique_ptr<EnumCursor> *cursor)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    const int part = values ? kPartValues : kPartKeys;
    std::unique_ptr<EnumCursor> own;  // for a caller without a cursor: this call's only
    if (!cursor)
        cursor = &own;
    if (!*cursor)
        cursor->reset(new EnumCursor());
    EnumCursor *c = cursor->get();
    uint64_t gen = PartGeneration(part);
    // Index 0 begins a pass: it is always read afresh, so a pass never
    // rests on what an earlier one read.
    bool held = index != 0 && c->gen_ != 0 && c->gen_ == gen && c->key_ == key;
    if (held && index == c->base_ + c->entries_.size() && !c->complete_ && !c->entries_.empty()) {
        // The next batch, after the last name of this one.
        uint32_t next_base = c->base_ + (uint32_t)c->entries_.size();
        std::string after = c->last_folded_;
        if (!FetchEntries(values, key, &after, 0, c)) {
            c->gen_ = 0;
            return Status::Io;
        }
        c->base_ = next_base;
        if (PartGeneration(part) != gen)
            held = false;  // changed while reading: read again from the index
    }
    if (!held || index < c->base_ || index > c->base_ + c->entries_.size() ||
        (index == c->base_ + c->entries_.size() && !c->complete_)) {
        gen = PartGeneration(part);
        c->gen_ = 0;
        c->key_ = key;
        c->base_ = index;
        if (!FetchEntries(values, key, nullptr, index, c))
            return Status::Io;
        if (gen != 0 && PartGeneration(part) == gen)
            c->gen_ = gen;
    }
    if (index >= c->base_ + c->entries_.size())
        return Status::NotFound;  // the batch reaches the end of the key
    const Value &v = c->entries_[index - c->base_];
    if (values)
        *out = v;
    else
        out->name = v.name;
    return Status::Ok;
}

Status Store::EnumKey(int64_t key, uint32_t index, std::u16string *name, std::unique_ptr<EnumCursor> *cursor)
{
    Value v;
    Status s = EnumEntry(false, key, index, &v, cursor);
    if (s == Status::Ok)
        *name = std::move(v.name);
    return s;
}

Status Store::EnumValue(int64_t key, uint32_t index, Value *out, std::unique_ptr<EnumCursor> *cursor)
{
    return EnumEntry(true, key, index, out, cursor);
}

Status Store::CountChildren(int64_t key, uint32_t *subkeys, uint32_t *values, uint32_t *max_subkey_len,
                            uint32_t *max_value_name_len, uint32_t *max_value_len)
{
    std::lock_guard<std::recursive_mutex> lock(mu_);
    uint32_t nk = 0, nv = 0, mk = 0, mvn = 0, mv = 0;
    {
        Stmt st = Prepare("SELECT name FROM keys WHERE parent=?");
        st.Bind(1, key);
        Step r;
        while ((r = st.Step()) == Step::Row) {
            ++nk;
            mk = std::max<uint32_t>(mk, (uint32_t)ToUtf16(st.Text(0)).size());
        }
        if (r == Step::Error)
            return Status::Io;
    }
    {
        Stmt st = Prepare("SELECT name, length(data) FROM vals WHERE key=?");
        st.Bind(1, key);
        Step r;
        while ((r = st.Step()) == Step::Row) {
            ++nv;
            mvn = std::max<uint32_t>(mvn, (uint32_t)ToUtf16(st.Text(0)).size());
            mv = std::max<uint32_t>(mv, (uint32_t)st.Int(1));
        }
        if (r == Step::Error)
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
    if (rc == SQLITE_BUSY && checkpointer_) {
        // This process's checkpointer is in a round (it holds the
        // checkpoint lock): once it is done, the full checkpoint can run.
        checkpointer_->Settle(10);
        rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    }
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

}  // namespace device
