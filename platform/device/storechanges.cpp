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
//                 by the lock table does the same (MendFinished).
//   test fault    fault.store.exit: a process that ends right after a commit,
//                 before its write counts as ended.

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

// A write's begin and end, with atomic operations only: a process stopped
// here stops no other. Per part, *moved_before gets the moving counter's
// value before, *other_then the other one's.
//
// The process's mark of its writes in flight (its slot's `writing`) goes up
// before `started` moves, and comes down after `finished` has moved. So a
// write that `started` counts is marked until `finished` counts it too,
// which is what MendFinished rests on. A process that dies between the two
// steps leaves its mark, and the slot's clearing mends the counters.
static void StepChanges(ChangeTable *ct, unsigned parts, bool begin, uint64_t *moved_before, uint64_t *other_then)
{
    Registration *r = RegOf(ct);
    LockTable *t = r->table;
    ProcSlot &me = t->procs[r->slot];
    for (int i = 0; i < kChangeParts; ++i) {
        if (!(parts & (1u << i)))
            continue;
        if (begin) {
            __atomic_add_fetch(&me.writing[i], 1, __ATOMIC_SEQ_CST);
            moved_before[i] = __atomic_fetch_add(&t->started[i], 1, __ATOMIC_SEQ_CST);
            other_then[i] = __atomic_load_n(&t->finished[i], __ATOMIC_SEQ_CST);
        } else {
            moved_before[i] = __atomic_fetch_add(&t->finished[i], 1, __ATOMIC_SEQ_CST);
            other_then[i] = __atomic_load_n(&t->started[i], __ATOMIC_SEQ_CST);
            __atomic_sub_fetch(&me.writing[i], 1, __ATOMIC_SEQ_CST);
        }
    }
}

void BeginChanges(ChangeTable *t, unsigned parts, uint64_t *started_before, uint64_t *finished_then)
{
    StepChanges(t, parts, true, started_before, finished_then);
}

void EndChanges(ChangeTable *t, unsigned parts, uint64_t *started_then, uint64_t *finished_before)
{
    StepChanges(t, parts, false, finished_before, started_then);
}

// The dead writers' slots are cleared (each clearing mends the counters), and
// the counters are mended once more for whatever else left them apart. A
// reader asks this, so it never waits: a slot that cannot be cleared now is
// left for the next look.
bool SettleDeadWriters(ChangeTable *ct)
{
    Registration *r = RegOf(ct);
    LockTable *t = r->table;
    bool changed = false;
    uint32_t used = __atomic_load_n(&t->procs_used, __ATOMIC_ACQUIRE);
    for (uint32_t i = 0; i < used && i < (uint32_t)kMaxProcs; ++i) {
        if ((int)i == r->slot)
            continue;
        bool writing = false;
        for (int k = 0; k < kChangeParts; ++k)
            writing = writing || __atomic_load_n(&t->procs[i].writing[k], __ATOMIC_ACQUIRE) != 0;
        if (writing && !SlotAlive(r, (int)i) && ReclaimSlot(r, (int)i))
            changed = true;
    }
    return MendFinished(r) || changed;
}

// `finished` = `started` less the live processes' writes in flight, set
// without a lock. The reads go in this order: `started`, then the marks, then
// `finished`, and the result is set only if `finished` has not moved since
// (compare-and-swap). It is never too high, which is what matters (a cache
// is used only while the two are equal, so a `finished` too high would pass a
// write in flight as ended; one too low only keeps the caches off until the
// next mend):
//   - a write counted in the `started` read has its mark up since before it
//     moved, so the marks read after see it unless it has ended; and a mark
//     seen down means its `finished` step came before, so the `finished`
//     read includes it;
//   - a write ending after the `finished` read either moves it before the
//     swap (the swap fails, and the reads are made again) or after it, when
//     its mark was still up at the marks read, so the result had not counted
//     it as ended;
//   - a write beginning meanwhile is in neither read, or only in the marks
//     (the result is lower).
// So the result may be lower than the truth, and `finished` is only ever
// raised by it, never lowered: under a steady stream of writes a lower result
// would undo ends already counted and keep the two counters apart, so the
// caches would never fill. (A write between its mark and its `started` step
// is such a case: the marks count it and `started` does not yet.) When the
// marks exceed `started` (a table set up just now, or that write again) the
// subtraction would wrap round to a huge value; that part is left alone.
// A dead process's writes are not in the marks of live processes: each has
// committed or never will, so they count as finished.
bool MendFinished(Registration *r)
{
    LockTable *t = r->table;
    bool changed = false;
    for (int attempt = 0; attempt < 4; ++attempt) {
        uint64_t started[kChangeParts], live[kChangeParts] = {};
        for (int k = 0; k < kChangeParts; ++k)
            started[k] = __atomic_load_n(&t->started[k], __ATOMIC_SEQ_CST);
        uint32_t used = __atomic_load_n(&t->procs_used, __ATOMIC_SEQ_CST);
        for (uint32_t i = 0; i < used && i < (uint32_t)kMaxProcs; ++i) {
            uint32_t w[kChangeParts];
            bool any = false;
            for (int k = 0; k < kChangeParts; ++k) {
                w[k] = __atomic_load_n(&t->procs[i].writing[k], __ATOMIC_SEQ_CST);
                any = any || w[k] != 0;
            }
            // A slot that cannot be told dead counts as alive (lower).
            if (any && ((int)i == r->slot || SlotAlive(r, (int)i)))
                for (int k = 0; k < kChangeParts; ++k)
                    live[k] += w[k];
        }
        bool raced = false;
        for (int k = 0; k < kChangeParts; ++k) {
            if (live[k] > started[k])
                continue;
            uint64_t finished = __atomic_load_n(&t->finished[k], __ATOMIC_SEQ_CST);
            uint64_t want = started[k] - live[k];
            if (want <= finished)
                continue;
            if (__atomic_compare_exchange_n(&t->finished[k], &finished, want, false, __ATOMIC_SEQ_CST,
                                            __ATOMIC_SEQ_CST))
                changed = true;
            else
                raced = true;
        }
        if (!raced)
            break;
    }
    return changed;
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
