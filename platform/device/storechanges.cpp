// The store's change counters and the registry cache that rests on them,
// both halves of the protocol in one place.
//
// Each part of the store (keys, values, settings) has two counters in the
// image's lock table, shared by every process: `started` moves when a write
// of the part begins, `finished` when it has ended (committed or rolled
// back).
//
//   reader side   Validate: a part's cache holds for the started count it was
//                 filled at, and is filled only while no write of the part is
//                 in flight anywhere (started == finished). Generation and
//                 SettingsGeneration give the same answer to callers that
//                 keep their own copies.
//   writer side   WriteScoped: BumpBefore moves `started` when the write
//                 begins (holding the write lock), BumpAfter moves
//                 `finished` when it has ended; when no other write came in
//                 between, this process's own cache stays exact and valid.
//   dead writers  a write that stays in flight is looked at (InFlight), and
//                 SettleDeadWriters counts a dead process's writes as
//                 finished: each has committed or never will. A slot cleared
//                 by the lock table does the same (FinishWritesOf).
//   test fault    fault.store.exit: a process that ends right after a commit,
//                 before its write counts as ended.

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "locktable.h"
#include "shmlock.h"
#include "store.h"

namespace device {
namespace {

Registration *RegOf(const ChangeTable *t) { return (Registration *)t; }

}  // namespace

const uint64_t *ChangesStarted(const ChangeTable *t) { return RegOf(t)->table->started; }

const uint64_t *ChangesFinished(const ChangeTable *t) { return RegOf(t)->table->finished; }

uint32_t *WakeWordOf(ChangeTable *t) { return &RegOf(t)->table->wake; }

// A write's begin (`started` moves, then the process's mark goes up) or end
// (the mark drops, then `finished` moves), under the table's mutex so that
// SettleDeadWriters sees every live process's writes in flight exactly. A
// process dying between the two steps leaves the counters apart (caches
// unused) rather than falsely together. Per part, *moved_before gets the
// moving counter's value before, *other_then the other one's.
static void StepChanges(ChangeTable *ct, unsigned parts, bool begin, uint64_t *moved_before, uint64_t *other_then)
{
    Registration *r = RegOf(ct);
    LockTable *t = r->table;
    bool locked = LockTableMutex(t);
    ProcSlot &me = t->procs[r->slot];
    uint64_t *moved = begin ? t->started : t->finished, *other = begin ? t->finished : t->started;
    for (int i = 0; i < kChangeParts; ++i) {
        if (!(parts & (1u << i)))
            continue;
        if (locked && !begin && me.writing[i])
            --me.writing[i];
        moved_before[i] = __atomic_fetch_add(&moved[i], 1, __ATOMIC_ACQ_REL);
        other_then[i] = __atomic_load_n(&other[i], __ATOMIC_ACQUIRE);
        if (locked && begin)
            ++me.writing[i];
    }
    if (locked)
        UnlockTableMutex(t);
}

void BeginChanges(ChangeTable *t, unsigned parts, uint64_t *started_before, uint64_t *finished_then)
{
    StepChanges(t, parts, true, started_before, finished_then);
}

void EndChanges(ChangeTable *t, unsigned parts, uint64_t *started_then, uint64_t *finished_before)
{
    StepChanges(t, parts, false, finished_before, started_then);
}

// The dead writers' slots are cleared, and `finished` is then set from what
// the live processes have in flight, which also mends the counters after a
// process died inside BeginChanges or EndChanges. A reader asks this, so it
// never waits for the table: when the mutex is busy, the next look asks again.
bool SettleDeadWriters(ChangeTable *ct)
{
    Registration *r = RegOf(ct);
    LockTable *t = r->table;
    int rc = pthread_mutex_trylock(&t->mu);
    if (rc == EOWNERDEAD)
        pthread_mutex_consistent(&t->mu);
    else if (rc != 0)
        return false;
    uint64_t live[kChangeParts] = {};
    bool changed = false;
    uint32_t used = t->procs_used;
    for (uint32_t i = 0; i < used && i < (uint32_t)kMaxProcs; ++i) {
        ProcSlot &p = t->procs[i];
        bool writing = false;
        for (int k = 0; k < kChangeParts; ++k)
            writing = writing || p.writing[k] != 0;
        if (!writing)
            continue;
        if (p.pid == 0 || ((int)i != r->slot && !SlotAlive(r, (int)i))) {
            ClearSlot(t, p);
            changed = true;
            continue;
        }
        for (int k = 0; k < kChangeParts; ++k)
            live[k] += p.writing[k];
    }
    for (int k = 0; k < kChangeParts; ++k) {
        uint64_t want = t->started[k] - live[k];
        if (t->finished[k] != want) {
            __atomic_store_n(&t->finished[k], want, __ATOMIC_RELEASE);
            changed = true;
        }
    }
    UnlockTableMutex(t);
    return changed;
}

// The mark goes first: a process that dies between the two stores leaves
// `finished` behind `started`, which SettleDeadWriters mends, whereas the
// other order would let a second clearing count the writes twice and put
// `finished` ahead of `started`, where nothing ever looks again.
void FinishWritesOf(LockTable *t, ProcSlot &p)
{
    for (int i = 0; i < kChangeParts; ++i) {
        const uint64_t in_flight = p.writing[i];
        __atomic_store_n(&p.writing[i], 0, __ATOMIC_RELEASE);
        if (in_flight)
            __atomic_store_n(&t->finished[i], t->finished[i] + in_flight, __ATOMIC_RELEASE);
    }
}

// --- This process's side: the caches and its writes -----------------------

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

uint64_t Store::PartGeneration(int part) const
{
    if (!started_)
        return 0;
    uint64_t s = __atomic_load_n(&started_[part], __ATOMIC_ACQUIRE);
    return __atomic_load_n(&finished_[part], __ATOMIC_ACQUIRE) == s ? s + 1 : 0;
}

// The caches and their counters are cache_mu_'s (held by the callers of
// ClearCaches, Validate, BumpBefore and BumpAfter).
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
    return !v.empty() && strtoll(v.c_str(), nullptr, 10) == (long long)ProcessId();
}

bool Store::Write(const std::function<bool(Store &)> &f) { return WriteScoped(f, kAll, false); }

// The registry's own writes keep their entries exact; they change keys and
// values, never the settings.
bool Store::WriteKeepingCache(const std::function<bool(Store &)> &f, bool keep)
{
    return WriteScoped(f, keep ? kKeys | kValues : kAll, keep);
}

bool Store::WriteScoped(const std::function<bool(Store &)> &f, unsigned scope, bool keep,
                        const std::function<void(bool)> &settle)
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
    if (extra) {
        std::lock_guard<std::mutex> cache(cache_mu_);
        BumpBefore(extra);
    }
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
    std::lock_guard<std::mutex> cache(cache_mu_);
    if (settle)
        settle(ok);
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

}  // namespace device
