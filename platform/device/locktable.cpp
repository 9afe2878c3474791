// The image's lock table: the write-ahead log's shared-memory locks of every
// process of the image, kept in device.db-locks instead of in file locks.
//
//   set-up       Register / Unregister: mapping the table, a process's slot,
//                the life byte that tells a live owner, the guard against
//                foreign SQLite clients, whether the log's index in -shm
//                may be kept (KeepsIndex)
//   the mutex    LockTableMutex: robust, recovered when its holder died
//   dead owners  SlotAlive / ClearSlot: a dead process's locks are dropped
//                by the next process that meets them (its writes in flight
//                are the change counters' business: FinishWritesOf)
//   locking      TakeShmLock / ReleaseAll: SQLite's xShmLock on the table
//   users        OtherProcesses, OtherUsersOf: who else has the image open
//                (compaction, provisioning over a live image)
//
// The VFS that calls this is storevfs.cpp; the layout is in locktable.h.

#include "locktable.h"

#include <errno.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <vector>

namespace device {
namespace {

constexpr uint32_t kMagic = 0x4B4C5348;  // "HSLK"
constexpr uint32_t kVersion = 4;  // 2: the store's change counters; 3: the wake word; 4: the boot
// Byte 0 of the lock file serialises the table's set-up; byte kLifeBase + i
// is locked by the process that holds slot i, for as long as it holds it.
constexpr off_t kLifeBase = 1;

// fault.store.stop: 0 off, 1 armed, 2 the process has stopped once.
std::atomic<int> g_stop_fault{0};

// The test fault's stop, in the middle of taking the write lock.
void StopForTest(int ofst, int flags)
{
    int armed = 1;
    if (ofst == 0 && (flags & SQLITE_SHM_EXCLUSIVE) && !(flags & SQLITE_SHM_UNLOCK) &&
        g_stop_fault.load(std::memory_order_relaxed) == 1 && g_stop_fault.compare_exchange_strong(armed, 2))
        raise(SIGSTOP);
}

// The registrations of this process (under g_reg_mu).
std::vector<Registration *> *g_regs = nullptr;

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

}  // namespace

std::mutex g_reg_mu;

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
// flight end with it (FinishWritesOf).
void ClearSlot(LockTable *t, ProcSlot &p)
{
    for (int s = 0; s < kSlots; ++s) {
        p.shared[s] = 0;
        p.excl[s] = 0;
    }
    FinishWritesOf(t, p);
    __atomic_store_n(&p.pid, 0, __ATOMIC_RELEASE);
}

// The table's mutex is held for a few memory operations. Taking a lock slot
// gives up after a few seconds (a holder stopped in a debugger, say), so the
// caller answers busy rather than hang; dropping one waits as long as it takes.
bool LockTableMutex(LockTable *t, bool wait)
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

namespace {

// A client of the database that does not use this table (the sqlite3 shell,
// say) still takes SQLite's file locks on the -shm file. While a process of
// the image uses the table it holds a shared lock on the write, checkpoint
// and recovery bytes there, so such a client cannot write, checkpoint or
// recover under the table's users: it gets "database is locked". It also
// holds a shared lock on the byte by which SQLite tells whether anyone has
// the index open (kShmOpenByte): a foreign client that finds it held keeps
// the index as it is instead of emptying the file under the mappings. The
// locks are open-file-description locks, so closing them never drops
// SQLite's own locks on that file, and SQLite closing its descriptor never
// drops them.
constexpr off_t kShmWriteByte = 120, kShmGuardBytes = 3, kShmOpenByte = 128;

bool SetOfdLock(int fd, off_t at, off_t len, short type)
{
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = len;
    return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

// The descriptor of the -shm file holding the guard; -1 when the guard
// cannot be had (a foreign client holds one of the bytes: busy for now), -2
// when the file cannot be opened.
int TakeGuard(const std::string &db_path)
{
    int fd = open((db_path + "-shm").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -2;
    if (!SetOfdLock(fd, kShmWriteByte, kShmGuardBytes, F_RDLCK)) {
        close(fd);
        return -1;
    }
    return fd;
}

// The kernel's boot id: the -shm file's content is only as good as the page
// cache it lived in.
std::string BootId()
{
    char buf[40] = {};
    int fd = open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::string();
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    std::string id(buf, n > 0 ? (size_t)n : 0);
    while (!id.empty() && (id.back() == '\n' || id.back() == ' '))
        id.pop_back();
    return id;
}

// Whether the log's index in the -shm file may be used as it is by the first
// process to open the image: it is empty or unfinished (SQLite itself then
// rebuilds it), or it describes the log file as it is: the same salts, and
// every frame it counts there. A log deleted or replaced behind the image's
// back, or cut short, does not match; its index is emptied.
bool KeepsIndex(const std::string &db_path, int shm_fd)
{
    // SQLite's wal-index header: two copies of 48 bytes; isInit at 12, the
    // page size at 14, the last valid frame at 16, the salts at 32.
    unsigned char hdr[96];
    if (pread(shm_fd, hdr, sizeof hdr, 0) != (ssize_t)sizeof hdr || memcmp(hdr, hdr + 48, 48) != 0 || !hdr[12])
        return true;
    uint32_t max_frame;
    uint16_t page;
    memcpy(&max_frame, hdr + 16, 4);
    memcpy(&page, hdr + 14, 2);
    if (max_frame == 0)
        return true;
    int fd = open((db_path + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    unsigned char wal[32];
    struct stat st;
    bool ok = pread(fd, wal, sizeof wal, 0) == (ssize_t)sizeof wal && fstat(fd, &st) == 0;
    close(fd);
    long long page_size = page == 1 ? 65536 : page;
    return ok && memcmp(wal + 16, hdr + 32, 8) == 0 &&
           (long long)st.st_size >= 32 + (long long)max_frame * (24 + page_size);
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

}  // namespace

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
    if (!g_regs)
        g_regs = new std::vector<Registration *>();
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
    // Alone: no process (of the image or a foreign client) has the index
    // open; everything in the table and in -shm was left by processes that
    // have gone. Under the set-up lock, so two first processes do not both
    // decide.
    bool alone = ok && guard >= 0 && SetOfdLock(guard, kShmOpenByte, 1, F_WRLCK);
    std::string boot = alone ? BootId() : std::string();
    bool new_table = ok && (__atomic_load_n(&t->magic, __ATOMIC_ACQUIRE) != kMagic || t->version != kVersion ||
                            (alone && strncmp(t->boot, boot.c_str(), sizeof t->boot) != 0));
    if (new_table) {
        // New, a set-up that died half-way, or one from before a restart of
        // the machine (its mutex may be held by a thread that no longer
        // exists): nobody uses it, since users wait for the magic, which
        // comes last.
        memset((void *)t, 0, sizeof(LockTable));
        pthread_mutexattr_t a;
        pthread_mutexattr_init(&a);
        pthread_mutexattr_setpshared(&a, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&a, PTHREAD_MUTEX_ROBUST);
        ok = pthread_mutex_init(&t->mu, &a) == 0;
        pthread_mutexattr_destroy(&a);
        t->version = kVersion;
        t->next_conn = 1;
        strncpy(t->boot, boot.c_str(), sizeof t->boot - 1);
        if (ok)
            __atomic_store_n(&t->magic, kMagic, __ATOMIC_RELEASE);
    }
    // The log's index is kept for the next process unless it cannot be
    // trusted; an emptied file is rebuilt from the log by SQLite.
    if (alone && (new_table || !KeepsIndex(db_path, guard)) && ftruncate(guard, 0) != 0)
        ok = false;
    // From here on the index is open: a shared hold on the byte. Only a
    // foreign client that is emptying the file just now holds it exclusively:
    // busy, come back.
    if (guard >= 0 && !SetOfdLock(guard, kShmOpenByte, 1, F_RDLCK)) {
        SetByteLock(fd, 0, F_UNLCK, false);
        if (t)
            munmap((void *)t, sizeof(LockTable));
        close(guard);
        close(fd);
        return nullptr;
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
    Registration *r = new Registration{pid, st.st_dev, st.st_ino, fd, t, slot, 1, guard >= 0 ? guard : -1};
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

namespace {

// Drops the locks of processes that died while holding some of `mask`.
// Returns true when a live process other than the caller's connection holds
// a lock of the mask that conflicts: an exclusive lock when `exclusive` is
// false, any lock when it is true.
bool Conflicts(ConnLocks *c, uint8_t mask, bool exclusive)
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

}  // namespace

void ReleaseAll(ConnLocks *c)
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

int TakeShmLock(ConnLocks *c, const std::string &db_path, int ofst, int n, int flags)
{
    if (ofst < 0 || n < 1 || ofst + n > kSlots)
        return SQLITE_IOERR_SHMLOCK;
    if (!c->reg) {
        std::lock_guard<std::mutex> lock(g_reg_mu);
        int rc = SQLITE_OK;
        c->reg = Register(db_path, &rc);
        if (!c->reg)
            return rc;  // busy: no slot free now, SQLite comes back
    }
    LockTable *t = c->reg->table;
    uint8_t mask = (uint8_t)(((1u << n) - 1) << ofst);
    bool unlocking = (flags & SQLITE_SHM_UNLOCK) != 0;
    if (!LockTableMutex(t, unlocking))
        return unlocking ? SQLITE_IOERR_SHMLOCK : SQLITE_BUSY;
    StopForTest(ofst, flags);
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

void SetWriteLockStopFault(bool on)
{
    int v = on ? 0 : 1;
    g_stop_fault.compare_exchange_strong(v, on ? 1 : 0);
}

bool OtherProcesses(Registration *self, std::vector<pid_t> *pids)
{
    pids->clear();
    LockTable *t = self->table;
    if (!LockTableMutex(t, false))
        return false;
    uint32_t used = t->procs_used;
    for (uint32_t i = 0; i < used && i < (uint32_t)kMaxProcs; ++i) {
        ProcSlot &p = t->procs[i];
        if (p.pid == 0 || (int)i == self->slot)
            continue;
        if (SlotAlive(self, (int)i))
            pids->push_back(p.pid);
        else
            ClearSlot(t, p);  // its owner is gone
    }
    UnlockTableMutex(t);
    return true;
}

// Read without the table's mutex, which a stopped process may hold as well:
// the answer names a process in a message and may be stale by then.
pid_t WriteLockHolder(Registration *r)
{
    LockTable *t = r->table;
    uint32_t used = __atomic_load_n(&t->procs_used, __ATOMIC_ACQUIRE);
    if (used > (uint32_t)kMaxProcs)
        used = kMaxProcs;
    for (uint32_t i = 0; i < used; ++i) {
        ProcSlot &p = t->procs[i];
        pid_t pid = __atomic_load_n(&p.pid, __ATOMIC_ACQUIRE);
        if (pid != 0 && __atomic_load_n(&p.excl[0], __ATOMIC_ACQUIRE) != 0)
            return pid;
    }
    return 0;
}

int WriteLockHolderOf(ChangeTable *ct) { return ct ? (int)WriteLockHolder((Registration *)ct) : 0; }

bool OtherUsersOf(ChangeTable *ct, std::vector<int> *pids)
{
    pids->clear();
    return ct && OtherProcesses((Registration *)ct, pids);
}

}  // namespace device
