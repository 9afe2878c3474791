#include "shmlock.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "walframes.h"

namespace device {
namespace {

// SQLite's write-ahead log uses eight shared-memory lock slots: write,
// checkpoint, recover and five readers.
constexpr int kSlots = 8;
constexpr int kMaxProcs = 128;
constexpr uint32_t kMagic = 0x4B4C5348;  // "HSLK"
constexpr uint32_t kVersion = 3;  // 2: the store's change counters; 3: the wake word
// Byte 0 of the lock file serialises the table's set-up; byte kLifeBase + i
// is locked by the process that holds slot i, for as long as it holds it.
constexpr off_t kLifeBase = 1;

// One process's locks. Only its owner writes them (and whoever finds the
// owner dead clears them), always under the table's mutex.
struct ProcSlot {
    int32_t pid;              // 0: free
    uint32_t unused;
    uint16_t shared[kSlots];  // shared locks held by the process's connections
    uint32_t excl[kSlots];    // the connection holding the slot exclusively, 0: none
    uint32_t writing[4];      // the process's store writes in flight, by counter part
};

struct LockTable {
    uint32_t magic;  // written last by the set-up
    uint32_t version;
    pthread_mutex_t mu;  // robust and process-shared
    uint32_t procs_used;  // slots at and above this index have never been used
    uint32_t next_conn;
    ProcSlot procs[kMaxProcs];
    // The store's change counters (see ChangeTableOf). Written under the
    // mutex, read without it.
    alignas(8) uint64_t started[kChangeParts];
    alignas(8) uint64_t finished[kChangeParts];
    // Moved by whoever hands work to another process; waiters sleep on it
    // with a futex (wake.h). Only atomic operations touch it.
    alignas(4) uint32_t wake;
};

// This process's place in one table.
struct Registration {
    pid_t pid;
    dev_t dev;
    ino_t ino;
    int fd;
    LockTable *table;
    int slot;
    int refs;
    int guard_fd;  // the -shm file, holding the guard against foreign writers
};

// A connection's state, kept behind SQLite's own file object.
struct ConnState {
    Registration *reg;
    uint32_t id;
    uint8_t shared;  // slot bits
    uint8_t excl;
    std::string *db_path;
};

sqlite3_vfs *g_base = nullptr;
sqlite3_vfs g_vfs;
int g_state_offset = 0;
const sqlite3_io_methods *g_base_methods = nullptr;
sqlite3_io_methods g_methods;

std::mutex g_reg_mu;  // the registrations of this process
std::vector<Registration *> *g_regs = nullptr;

ConnState *StateOf(sqlite3_file *f) { return (ConnState *)((char *)f + g_state_offset); }

bool SetByteLock(int fd, off_t at, short type, bool wait)
{
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    int rc;
    do {
        rc = fcntl(fd, wait ? F_SETLKW : F_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

// Whether the process holding slot i is alive: it holds its life byte. (Asked
// only about other processes; a process sees no conflict with itself.)
bool SlotAlive(const Registration *r, int i)
{
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kLifeBase + i;
    fl.l_len = 1;
    if (fcntl(r->fd, F_GETLK, &fl) != 0)
        return true;  // cannot tell: treat as alive, the caller reports busy
    return fl.l_type != F_UNLCK;
}

// Frees a slot whose owner has gone (or is leaving). Its store writes in
// flight end with it: each has committed or never will, so they count as
// finished, and the other processes' caches can be filled again.
void ClearSlot(LockTable *t, ProcSlot &p)
{
    for (int s = 0; s < kSlots; ++s) {
        p.shared[s] = 0;
        p.excl[s] = 0;
    }
    // The mark goes first: a process that dies between the two stores leaves
    // `finished` behind `started`, which SettleDeadWriters mends, whereas the
    // other order would let a second clearing count the writes twice and put
    // `finished` ahead of `started`, where nothing ever looks again.
    for (int i = 0; i < kChangeParts; ++i) {
        const uint64_t in_flight = p.writing[i];
        __atomic_store_n(&p.writing[i], 0, __ATOMIC_RELEASE);
        if (in_flight)
            __atomic_store_n(&t->finished[i], t->finished[i] + in_flight, __ATOMIC_RELEASE);
    }
    __atomic_store_n(&p.pid, 0, __ATOMIC_RELEASE);
}

// The table's mutex is held for a few memory operations. Taking a lock slot
// gives up after a few seconds (a holder stopped in a debugger, say), so the
// caller answers busy rather than hang; dropping one waits as long as it takes.
bool LockTableMutex(LockTable *t, bool wait = true)
{
    int rc;
    if (wait) {
        rc = pthread_mutex_lock(&t->mu);
    } else {
        struct timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        until.tv_sec += 5;
        rc = pthread_mutex_timedlock(&t->mu, &until);
    }
    if (rc == EOWNERDEAD) {
        // The holder died inside. Its lock-slot changes are single stores
        // into its own slot, so they are consistent, and the slot is
        // reclaimed when it is next met; a death between the stores of the
        // shared write counters leaves them apart, never ahead, and
        // SettleDeadWriters sets them right.
        pthread_mutex_consistent(&t->mu);
        return true;
    }
    return rc == 0;
}

void UnlockTableMutex(LockTable *t) { pthread_mutex_unlock(&t->mu); }

// A client of the database that does not use this table (the sqlite3 shell,
// say) still takes SQLite's file locks on the -shm file. While a process of
// the image uses the table it holds a shared lock on the write, checkpoint
// and recovery bytes there, so such a client cannot write, checkpoint or
// recover under the table's users: it gets "database is locked". The lock is
// an open-file-description lock, so closing it never drops SQLite's own
// locks on that file, and SQLite closing its descriptor never drops it.
constexpr off_t kShmWriteByte = 120, kShmGuardBytes = 3;

// The descriptor holding the guard; -1 when the guard cannot be had (a
// foreign client holds one of the bytes: busy for now), -2 when the -shm file
// cannot be opened (then the table works without the guard).
int TakeGuard(const std::string &db_path)
{
    int fd = open((db_path + "-shm").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -2;
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = F_RDLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = kShmWriteByte;
    fl.l_len = kShmGuardBytes;
    if (fcntl(fd, F_OFD_SETLK, &fl) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What SQLite is told when the lock table cannot be opened. Only a moment's
// shortage is worth its retries (it retries a busy lock for some ten seconds
// before it gives up); a table that cannot be written (a folder without write
// permission, a read-only mount) or is not there to create never will be.
int OpenFailure(int err)
{
    switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
        return SQLITE_READONLY_CANTLOCK;
    default:
        return SQLITE_IOERR_SHMOPEN;
    }
}

// Maps the table (setting it up when it is new) and takes a slot. On failure
// *rc tells SQLite whether to come back (SQLITE_BUSY) or to give up.
Registration *Register(const std::string &db_path, int *rc)
{
    *rc = SQLITE_BUSY;
    std::string path = db_path + "-locks";
    int fd;
    do {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *rc = OpenFailure(errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        *rc = SQLITE_IOERR_SHMOPEN;
        return nullptr;
    }
    pid_t pid = getpid();
    for (Registration *r : *g_regs) {
        if (r->pid == pid && r->dev == st.st_dev && r->ino == st.st_ino) {
            // The same table under another name. Closing this descriptor
            // would drop the process's file locks on it, so it stays open.
            ++r->refs;
            return r;
        }
    }
    // A foreign client writing just now: busy, the caller's busy handler
    // comes back.
    int guard = TakeGuard(db_path);
    if (guard == -1) {
        close(fd);
        return nullptr;
    }
    if (!SetByteLock(fd, 0, F_WRLCK, true)) {
        if (guard >= 0)
            close(guard);
        close(fd);
        return nullptr;
    }
    LockTable *t = nullptr;
    bool ok = (st.st_size >= (off_t)sizeof(LockTable) || ftruncate(fd, sizeof(LockTable)) == 0);
    if (ok) {
        void *p = mmap(nullptr, sizeof(LockTable), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ok = p != MAP_FAILED;
        if (ok)
            t = (LockTable *)p;
    }
    if (ok && (__atomic_load_n(&t->magic, __ATOMIC_ACQUIRE) != kMagic || t->version != kVersion)) {
        // New (or a set-up that died half-way): nobody uses it yet, since
        // users wait for the magic, which comes last.
        memset((void *)t, 0, sizeof(LockTable));
        pthread_mutexattr_t a;
        pthread_mutexattr_init(&a);
        pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
        ok = pthread_mutex_init(&t->mu, &a) == 0;
        pthread_mutexattr_destroy(&a);
        t->version = kVersion;
        t->next_conn = 1;
        if (ok)
            __atomic_store_n(&t->magic, kMagic, __ATOMIC_RELEASE);
    }
    SetByteLock(fd, 0, F_UNLCK, false);
    int slot = -1;
    if (ok && LockTableMutex(t)) {
        // A slot whose life byte can be locked has no live owner.
        for (int i = 0; i < kMaxProcs && slot < 0; ++i) {
            if (SetByteLock(fd, kLifeBase + i, F_WRLCK, false)) {
                ClearSlot(t, t->procs[i]);
                t->procs[i].pid = pid;
                if ((uint32_t)i >= t->procs_used)
                    t->procs_used = (uint32_t)i + 1;
                slot = i;
            }
        }
        UnlockTableMutex(t);
    }
    if (slot < 0) {
        if (!ok)
            *rc = SQLITE_IOERR_SHMSIZE;  // the table cannot be sized, mapped or set up
        if (t)
            munmap((void *)t, sizeof(LockTable));
        if (guard >= 0)
            close(guard);
        close(fd);
        return nullptr;
    }
    Registration *r = new Registration{pid, st.st_dev, st.st_ino, fd, t, slot, 1, guard};
    g_regs->push_back(r);
    return r;
}

void Unregister(Registration *r)
{
    if (--r->refs > 0)
        return;
    if (LockTableMutex(r->table)) {
        ClearSlot(r->table, r->table->procs[r->slot]);
        UnlockTableMutex(r->table);
    }
    for (auto it = g_regs->begin(); it != g_regs->end(); ++it) {
        if (*it == r) {
            g_regs->erase(it);
            break;
        }
    }
    munmap((void *)r->table, sizeof(LockTable));
    close(r->fd);  // drops the life byte
    if (r->guard_fd >= 0)
        close(r->guard_fd);
    delete r;
}

// Drops the locks of processes that died while holding some of `mask`.
// Returns true when a live process other than the caller's connection holds
// a lock of the mask that conflicts: an exclusive lock when `exclusive` is
// false, any lock when it is true.
bool Conflicts(ConnState *c, uint8_t mask, bool exclusive)
{
    LockTable *t = c->reg->table;
    uint32_t used = t->procs_used;
    for (uint32_t i = 0; i < used; ++i) {
        ProcSlot &p = t->procs[i];
        if (p.pid == 0)
            continue;
        bool mine = (int)i == c->reg->slot;
        bool hit = false;
        for (int s = 0; s < kSlots && !hit; ++s) {
            if (!(mask & (1u << s)))
                continue;
            if (p.excl[s] != 0 && p.excl[s] != c->id)
                hit = true;
            if (exclusive) {
                unsigned shared = p.shared[s];
                if (mine && (c->shared & (1u << s)))
                    --shared;  // this connection's own shared lock
                if (shared)
                    hit = true;
            }
        }
        if (!hit)
            continue;
        if (mine || SlotAlive(c->reg, (int)i))
            return true;
        ClearSlot(t, p);  // its owner is gone
    }
    return false;
}

void ReleaseAll(ConnState *c)
{
    if (!c->reg || (!c->shared && !c->excl))
        return;
    LockTable *t = c->reg->table;
    if (!LockTableMutex(t))
        return;
    ProcSlot &me = t->procs[c->reg->slot];
    for (int s = 0; s < kSlots; ++s) {
        if ((c->shared & (1u << s)) && me.shared[s])
            --me.shared[s];
        if ((c->excl & (1u << s)) && me.excl[s] == c->id)
            me.excl[s] = 0;
    }
    c->shared = c->excl = 0;
    UnlockTableMutex(t);
}

int ShmLock(sqlite3_file *f, int ofst, int n, int flags)
{
    ConnState *c = StateOf(f);
    if (ofst < 0 || n < 1 || ofst + n > kSlots)
        return SQLITE_IOERR_SHMLOCK;
    if (!c->reg) {
        std::lock_guard<std::mutex> lock(g_reg_mu);
        int rc = SQLITE_OK;
        c->reg = Register(*c->db_path, &rc);
        if (!c->reg)
            return rc;  // busy: no slot free now, SQLite comes back
    }
    LockTable *t = c->reg->table;
    uint8_t mask = (uint8_t)(((1u << n) - 1) << ofst);
    bool unlocking = (flags & SQLITE_SHM_UNLOCK) != 0;
    if (!LockTableMutex(t, unlocking))
        return unlocking ? SQLITE_IOERR_SHMLOCK : SQLITE_BUSY;
    ProcSlot &me = t->procs[c->reg->slot];
    if (c->id == 0) {
        c->id = t->next_conn++;
        if (t->next_conn == 0)
            t->next_conn = 1;
    }
    int rc = SQLITE_OK;
    if (unlocking) {
        for (int s = ofst; s < ofst + n; ++s) {
            uint8_t bit = (uint8_t)(1u << s);
            if ((flags & SQLITE_SHM_SHARED) && (c->shared & bit)) {
                if (me.shared[s])
                    --me.shared[s];
                c->shared &= (uint8_t)~bit;
            }
            if ((flags & SQLITE_SHM_EXCLUSIVE) && (c->excl & bit)) {
                me.excl[s] = 0;
                c->excl &= (uint8_t)~bit;
            }
        }
    } else if (flags & SQLITE_SHM_SHARED) {
        if (!(c->shared & mask)) {
            if (Conflicts(c, mask, false)) {
                rc = SQLITE_BUSY;
            } else {
                ++me.shared[ofst];
                c->shared |= mask;
            }
        }
    } else {
        if (Conflicts(c, mask, true)) {
            rc = SQLITE_BUSY;
        } else {
            for (int s = ofst; s < ofst + n; ++s)
                me.excl[s] = c->id;
            c->excl |= mask;
        }
    }
    UnlockTableMutex(t);
    return rc;
}

int ShmUnmap(sqlite3_file *f, int delete_flag)
{
    ReleaseAll(StateOf(f));
    return g_base_methods->xShmUnmap(f, delete_flag);
}

int Close(sqlite3_file *f)
{
    ConnState *c = StateOf(f);
    ReleaseAll(c);
    {
        std::lock_guard<std::mutex> lock(g_reg_mu);
        // A registration made before a fork belongs to the parent.
        if (c->reg && c->reg->pid == getpid())
            Unregister(c->reg);
        c->reg = nullptr;
    }
    delete c->db_path;
    c->db_path = nullptr;
    return g_base_methods->xClose(f);
}

int Open(sqlite3_vfs *vfs, const char *name, sqlite3_file *f, int flags, int *out_flags)
{
    (void)vfs;
    int rc = g_base->xOpen(g_base, name, f, flags, out_flags);
    if (rc == SQLITE_OK && (flags & SQLITE_OPEN_WAL) && f->pMethods) {
        WrapWalFile(f, StateOf(f));  // frames in one write each
        return rc;
    }
    if (rc != SQLITE_OK || !(flags & SQLITE_OPEN_MAIN_DB) || !name || !f->pMethods)
        return rc;
    std::lock_guard<std::mutex> lock(g_reg_mu);
    if (!g_base_methods) {
        g_base_methods = f->pMethods;
        g_methods = *f->pMethods;
        g_methods.xClose = Close;
        g_methods.xShmLock = ShmLock;
        g_methods.xShmUnmap = ShmUnmap;
    }
    if (f->pMethods != g_base_methods || g_methods.iVersion < 2) {
        // Not the file kind this shim knows: refuse rather than mix schemes.
        f->pMethods->xClose(f);
        f->pMethods = nullptr;
        return SQLITE_CANTOPEN;
    }
    ConnState *c = new (StateOf(f)) ConnState();
    c->db_path = new std::string(name);
    f->pMethods = &g_methods;
    return SQLITE_OK;
}

Registration *RegOf(const ChangeTable *t) { return (Registration *)t; }

}  // namespace

const char *StoreVfsName()
{
    static const char *name = [] () -> const char * {
        sqlite3_initialize();
        g_base = sqlite3_vfs_find(nullptr);
        if (!g_base)
            return nullptr;
        g_regs = new std::vector<Registration *>();
        g_vfs = *g_base;
        g_vfs.zName = "handset-store";
        g_vfs.pNext = nullptr;
        g_state_offset = (g_base->szOsFile + 15) & ~15;
        g_vfs.szOsFile = g_state_offset + (int)std::max(sizeof(ConnState), WalFileStateSize());
        g_vfs.xOpen = Open;
        if (sqlite3_vfs_register(&g_vfs, 0) != SQLITE_OK)
            return nullptr;
        return g_vfs.zName;
    }();
    return name;
}

// --- The store's change counters -------------------------------------------

ChangeTable *ChangeTableOf(sqlite3 *db)
{
    sqlite3_file *f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
        f->pMethods != &g_methods)
        return nullptr;
    ConnState *c = StateOf(f);
    std::lock_guard<std::mutex> lock(g_reg_mu);
    int rc = SQLITE_OK;
    if (!c->reg)
        c->reg = Register(*c->db_path, &rc);
    return (ChangeTable *)c->reg;
}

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

}  // namespace device
