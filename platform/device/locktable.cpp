// The image's lock table: the write-ahead log's shared-memory locks of every
// process of the image, kept in device.db-locks instead of in file locks.
//
//   set-up       Register / Unregister: mapping the table, a process's slot,
//                the life byte that tells a live owner, the guard against
//                foreign SQLite clients, whether the log's index in -shm
//                may be kept (KeepsIndex)
//   dead owners  SlotAlive / ReclaimSlot / ClearSlot: a dead process's locks
//                are dropped by the next process that meets them (its writes
//                in flight are the change counters' business: MendFinished)
//   locking      TakeShmLock / ReleaseAll: SQLite's xShmLock on the table
//   users        OtherProcesses, OtherUsersOf: who else has the image open
//                (compaction, provisioning over a live image)
//
// The VFS that calls this is storevfs.cpp; the layout is in locktable.h.
//
// No lock spans processes. A process can be stopped at any instruction
// (SIGSTOP, Ctrl-Z, a debugger) for as long as it likes; a mutex shared by
// the processes would then stop every other process's reads and writes. So
// each process writes only its own slot, with atomic operations, and its
// connections take turns on it under the registration's process-local mutex
// (a stopped process stops its own threads only). A lock is taken as a claim:
//
//   1. check the process's own slot (exact, under the local mutex): another
//      connection of this process holding a conflicting lock is busy;
//   2. publish the claim in the own slot: shared[s] + 1 for a shared lock,
//      excl[s] = the connection's id for an exclusive one (sequentially
//      consistent);
//   3. scan the other slots (sequentially consistent loads): an exclusive
//      claim anywhere conflicts with any request, a shared one with an
//      exclusive request. On a conflict the claim is withdrawn at once, and
//      only then are the conflicting slots' owners looked at (a system call
//      each): any live one, and SQLite is told SQLITE_BUSY (it retries);
//      all dead, and their slots are cleared and the claim is made again
//      (a few rounds at most). Withdrawing before the slower look keeps the
//      window in which two contenders knock each other out short.
//
// Why two conflicting locks are never both held: each contender publishes
// before it scans, and all of these operations are sequentially consistent,
// so in their single total order one of the two publications comes first,
// and the other contender's scan, coming after its own publication, sees it.
// At least one of the two withdraws (both may; SQLite comes back, and a
// claim lasts a few instructions, so neither waits long). This holds for
// exclusive against exclusive and for shared against exclusive alike; shared
// claims never conflict with each other. A slot registered during a scan
// (procs_used read before it grew) belongs to a process whose claims all come
// after that growth, hence after this scan's start and after this claim, so
// its own scan sees this claim. A withdrawn or stopped claim looks like a held
// lock: it costs the other side a retry or a busy answer, never a wrong grant.
// A process stopped in the middle of a claim holds, in effect, the lock it
// was claiming, nothing more: readers need no lock a writer holds, and a
// writer waiting for the write lock is told busy within its busy timeout.
//
// Dead owners: a process holds its life byte (a file lock) from its
// registration to its end, so a slot whose byte another process can lock
// has no live owner. Its slot is cleared only while that byte is held, so no
// new process can register into it during the clearing and have its fresh
// claims wiped. A process's own threads are kept apart in this by g_reg_mu
// too (two clearings on the one descriptor would not exclude each other),
// which the clearing tries rather than waits for. A claim of a dead process found in a scan is
// cleared that way (after this claim is withdrawn) and the claim is made
// again; one that cannot be cleared just now counts as held (busy, SQLite
// retries).
//
// The other users of the slots: OtherProcesses reads them with atomic loads
// and the life bytes (the answer is a snapshot, as it always was);
// WriteLockHolder only names a process in a message; the change counters
// (storechanges.cpp) keep their writes-in-flight marks in the slot and are
// moved with atomic operations, mended without a lock (MendFinished).

#include "locktable.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

namespace device {
namespace {

constexpr uint32_t kMagic = 0x4B4C5348;  // "HSLK"
// 2: the store's change counters; 3: the wake word; 4: the boot; 5: no table
// mutex, locks claimed with atomic operations (a version-4 process would take
// a mutex that is no longer there)
constexpr uint32_t kVersion = 5;
// Byte 0 of the lock file serialises the table's set-up; byte kLifeBase + i
// is locked by the process that holds slot i, for as long as it holds it.
// They are open-file-description locks, held by the registration's own
// descriptor: a record lock would be dropped by any close() of another
// descriptor of the file in the process (a tool or test reading the table),
// and the process would look dead with its locks held. They conflict with
// record locks, so processes of a build that takes those still see them. A
// forked child inherits the descriptor and so the hold; it closes its copies
// (ForgetParentRegistrations), or its parent would look alive after it died.
constexpr off_t kLifeBase = 1;
// How often Register tries the set-up byte before it answers busy, 0.2 ms
// apart: a set-up takes some system calls, and SQLite retries a busy answer
// about a hundred times, each costing this bound again.
constexpr int kSetUpTries = 10;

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

// Why this thread's last Register refused the table ("" when it did not).
thread_local std::string t_refusal;

// Tries a lock on one byte of the lock file (never waits), an
// open-file-description lock of fd.
bool SetByteLock(int fd, off_t at, short type)
{
    struct flock fl;
    memset(&fl, 0, sizeof fl);
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = at;
    fl.l_len = 1;
    int rc;
    do {
        rc = fcntl(fd, F_OFD_SETLK, &fl);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace

std::mutex g_reg_mu;

std::string TableRefusal() { return t_refusal; }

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
    if (fcntl(r->fd, F_OFD_GETLK, &fl) != 0)
        return true;  // cannot tell: treat as alive, the caller reports busy
    return fl.l_type != F_UNLCK;
}

// Empties slot i. The caller may write it: its own slot, or one whose life
// byte it holds. The writes in flight end with the slot (MendFinished); the
// process id goes last, so a slot with a pid of 0 holds nothing of a live
// process.
void ClearSlot(Registration *r, int i)
{
    ProcSlot &p = r->table->procs[i];
    for (int s = 0; s < kSlots; ++s) {
        __atomic_store_n(&p.shared[s], 0, __ATOMIC_RELEASE);
        __atomic_store_n(&p.excl[s], 0, __ATOMIC_RELEASE);
    }
    bool writes = false;
    for (uint32_t &w : p.writing)
        writes = __atomic_exchange_n(&w, 0, __ATOMIC_SEQ_CST) != 0 || writes;
    __atomic_store_n(&p.pid, 0, __ATOMIC_RELEASE);
    if (writes)
        MendFinished(r);
}

// Holding the dead owner's life byte keeps other processes from registering
// into the slot while it is cleared; g_reg_mu keeps this process's other
// threads out (the byte is the descriptor's, whichever thread took it). It
// is only tried: its holder may be retrying the table's set-up byte.
bool ReclaimSlot(Registration *r, int i)
{
    std::unique_lock<std::mutex> reg(g_reg_mu, std::try_to_lock);
    if (!reg.owns_lock() || i == r->slot)
        return false;
    if (!SetByteLock(r->fd, kLifeBase + i, F_WRLCK))
        return false;  // it has a live owner (one that has just registered, maybe)
    ClearSlot(r, i);
    SetByteLock(r->fd, kLifeBase + i, F_UNLCK);
    return true;
}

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

// In a forked child (one thread, so no lock is taken): the parent's
// registrations stay on the list (the child's connections from before the
// fork still point at them, and the child registers anew under its own
// process id), but their descriptors, which share the parent's lock holds,
// are closed; closing them drops nothing of the parent's.
void ForgetParentRegistrations()
{
    for (Registration *r : *g_regs) {
        if (r->fd >= 0)
            close(r->fd);
        if (r->guard_fd >= 0)
            close(r->guard_fd);
        r->fd = r->guard_fd = -1;
    }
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
    t_refusal.clear();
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
    if (!g_regs) {
        g_regs = new std::vector<Registration *>();
        pthread_atfork(nullptr, nullptr, ForgetParentRegistrations);
    }
    pid_t pid = getpid();
    for (Registration *r : *g_regs) {
        if (r->pid == pid && r->dev == st.st_dev && r->ino == st.st_ino) {
            // The same table under another name. Its locks are the
            // registration's descriptor's, so this one may go.
            close(fd);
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
    // The set-up byte is tried, never waited for: its holder may be stopped
    // (SIGSTOP, a debugger) inside its set-up, and a wait here, under
    // g_reg_mu, would stop every opener of this process with it. A set-up
    // takes a few system calls, so a short bounded retry covers a running
    // one; past it the answer is busy and SQLite's retries (its busy handler,
    // the store's busy timeout) bound the rest.
    bool setting_up = SetByteLock(fd, 0, F_WRLCK);
    for (int attempt = 0; !setting_up && attempt < kSetUpTries; ++attempt) {
        struct timespec pause = {0, 200 * 1000L};
        nanosleep(&pause, nullptr);
        setting_up = SetByteLock(fd, 0, F_WRLCK);
    }
    if (!setting_up) {
        if (guard >= 0)
            close(guard);
        close(fd);
        return nullptr;  // busy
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
    bool set_up = ok && __atomic_load_n(&t->magic, __ATOMIC_ACQUIRE) == kMagic;
    uint32_t version = set_up ? __atomic_load_n(&t->version, __ATOMIC_ACQUIRE) : kVersion;
    if (set_up && version != kVersion && !alone) {
        // A table of another layout that other processes use: wiping it would
        // drop their locks under them (two writers could commit at once), and
        // using it would misread them. The open fails until they have gone.
        // (A running process of an older build that opens an image this build
        // uses can still wipe this build's table: it knows nothing of this.)
        t_refusal = "the device image is in use by a program of another build (lock table version " +
                    std::to_string(version) + "); close it first";
        SetByteLock(fd, 0, F_UNLCK);
        munmap((void *)t, sizeof(LockTable));
        if (guard >= 0)
            close(guard);
        close(fd);
        *rc = SQLITE_IOERR_SHMOPEN;
        return nullptr;
    }
    bool new_table = ok && (!set_up || version != kVersion ||
                            (alone && strncmp(t->boot, boot.c_str(), sizeof t->boot) != 0));
    if (new_table) {
        // New, a set-up that died half-way, one from before a restart of the
        // machine, or one of another layout that nobody uses any more (alone):
        // nobody uses it, since users wait for the magic, which comes last.
        memset((void *)t, 0, sizeof(LockTable));
        t->version = kVersion;
        t->next_conn = 1;
        strncpy(t->boot, boot.c_str(), sizeof t->boot - 1);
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
        SetByteLock(fd, 0, F_UNLCK);
        if (t)
            munmap((void *)t, sizeof(LockTable));
        close(guard);
        close(fd);
        return nullptr;
    }
    SetByteLock(fd, 0, F_UNLCK);
    Registration *r = nullptr;
    if (ok) {
        r = new Registration();
        r->pid = pid;
        r->dev = st.st_dev;
        r->ino = st.st_ino;
        r->fd = fd;
        r->table = t;
        r->slot = -1;
        r->refs = 1;
        r->guard_fd = guard >= 0 ? guard : -1;
        // A slot whose life byte can be locked has no live owner, and the
        // byte, held from here on, makes it this process's: nobody else
        // writes it now. The id goes in after the clearing, and the slot is
        // counted in procs_used before any claim of this process is made.
        for (int i = 0; i < kMaxProcs && r->slot < 0; ++i) {
            if (SetByteLock(fd, kLifeBase + i, F_WRLCK)) {
                r->slot = i;
                ClearSlot(r, i);
                __atomic_store_n(&t->procs[i].pid, pid, __ATOMIC_SEQ_CST);
                uint32_t used = __atomic_load_n(&t->procs_used, __ATOMIC_SEQ_CST);
                while (used < (uint32_t)i + 1 &&
                       !__atomic_compare_exchange_n(&t->procs_used, &used, (uint32_t)i + 1, false, __ATOMIC_SEQ_CST,
                                                    __ATOMIC_SEQ_CST)) {
                }
            }
        }
        if (r->slot < 0) {
            delete r;
            r = nullptr;
        }
    }
    if (!r) {
        if (!ok)
            *rc = SQLITE_IOERR_SHMSIZE;  // the table cannot be sized or mapped
        if (t)
            munmap((void *)t, sizeof(LockTable));
        if (guard >= 0)
            close(guard);
        close(fd);
        return nullptr;  // no slot free now: busy
    }
    g_regs->push_back(r);
    return r;
}

void Unregister(Registration *r)
{
    if (--r->refs > 0)
        return;
    ClearSlot(r, r->slot);  // no connection of the process uses it any more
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

uint8_t Bit(int s) { return (uint8_t)(1u << s); }

// How often a claim is made again after the slots it met turned out to be
// dead processes' (and were cleared) before the answer is busy.
constexpr int kClaimRounds = 4;

// A conflict within this process (under the registration's mutex, so exact):
// another of its connections holds an exclusive lock of the mask, or, for an
// exclusive request, any lock of it.
bool OwnConflict(ConnLocks *c, uint8_t mask, bool exclusive)
{
    ProcSlot &me = c->reg->table->procs[c->reg->slot];
    for (int s = 0; s < kSlots; ++s) {
        if (!(mask & Bit(s)))
            continue;
        uint32_t x = __atomic_load_n(&me.excl[s], __ATOMIC_RELAXED);
        if (x != 0 && x != c->id)
            return true;
        if (exclusive) {
            uint32_t shared = __atomic_load_n(&me.shared[s], __ATOMIC_RELAXED);
            if (c->shared & Bit(s))
                --shared;  // this connection's own shared lock
            if (shared)
                return true;
        }
    }
    return false;
}

// The other slots whose claims conflict with this connection's, scanned
// after its claim is published: an exclusive claim of the mask, or for an
// exclusive request any claim of it. Atomic loads only, no system call, so
// the claim stays published for as short a time as can be; who owns a
// conflicting slot is looked at after the claim is withdrawn (Contested).
// Returns how many were found; their indexes are in found[].
int OthersConflicting(ConnLocks *c, uint8_t mask, bool exclusive, int found[kMaxProcs])
{
    Registration *r = c->reg;
    LockTable *t = r->table;
    uint32_t used = __atomic_load_n(&t->procs_used, __ATOMIC_SEQ_CST);
    if (used > (uint32_t)kMaxProcs)
        used = kMaxProcs;
    int n = 0;
    for (uint32_t i = 0; i < used; ++i) {
        if ((int)i == r->slot)
            continue;
        ProcSlot &p = t->procs[i];
        bool hit = false;
        for (int s = 0; s < kSlots && !hit; ++s) {
            if (!(mask & Bit(s)))
                continue;
            hit = __atomic_load_n(&p.excl[s], __ATOMIC_SEQ_CST) != 0 ||
                  (exclusive && __atomic_load_n(&p.shared[s], __ATOMIC_SEQ_CST) != 0);
        }
        if (hit)
            found[n++] = (int)i;
    }
    return n;
}

// Whether any of the conflicting slots has a live owner (or one that cannot
// be cleared just now); the slots of dead processes are cleared on the way.
bool Contested(Registration *r, const int *found, int n)
{
    bool live = false;
    for (int k = 0; k < n; ++k)
        live = SlotAlive(r, found[k]) || !ReclaimSlot(r, found[k]) || live;
    return live;
}

// A connection id, unique in the table (0 is none).
uint32_t NewConnId(LockTable *t)
{
    uint32_t id;
    do {
        id = __atomic_fetch_add(&t->next_conn, 1, __ATOMIC_RELAXED);
    } while (id == 0);
    return id;
}

// Drops the connection's locks of the mask (the kinds of `flags`), under the
// registration's mutex.
void Drop(ConnLocks *c, uint8_t mask, bool shared, bool exclusive)
{
    ProcSlot &me = c->reg->table->procs[c->reg->slot];
    for (int s = 0; s < kSlots; ++s) {
        uint8_t bit = Bit(s);
        if (!(mask & bit))
            continue;
        if (shared && (c->shared & bit)) {
            __atomic_sub_fetch(&me.shared[s], 1, __ATOMIC_RELEASE);
            c->shared &= (uint8_t)~bit;
        }
        if (exclusive && (c->excl & bit)) {
            __atomic_store_n(&me.excl[s], 0, __ATOMIC_RELEASE);
            c->excl &= (uint8_t)~bit;
        }
    }
}

}  // namespace

void ReleaseAll(ConnLocks *c)
{
    if (!c->reg || (!c->shared && !c->excl))
        return;
    std::lock_guard<std::mutex> lock(c->reg->mu);
    Drop(c, 0xFF, true, true);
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
    Registration *r = c->reg;
    uint8_t mask = (uint8_t)(((1u << n) - 1) << ofst);
    std::lock_guard<std::mutex> lock(r->mu);
    if (c->id == 0)
        c->id = NewConnId(r->table);
    if (flags & SQLITE_SHM_UNLOCK) {
        Drop(c, mask, (flags & SQLITE_SHM_SHARED) != 0, (flags & SQLITE_SHM_EXCLUSIVE) != 0);
        return SQLITE_OK;
    }
    ProcSlot &me = r->table->procs[r->slot];
    bool exclusive = (flags & SQLITE_SHM_EXCLUSIVE) != 0;
    if (!exclusive && (c->shared & mask) == mask)
        return SQLITE_OK;
    if (OwnConflict(c, mask, exclusive))
        return SQLITE_BUSY;
    // Publish the claim, then look for the others'. A conflict withdraws the
    // claim before anything slower than a load (the owners' life bytes are
    // system calls), so that two contenders retrying back to back overlap as
    // little as can be. When every conflicting slot was a dead process's (now
    // cleared), the claim is made again, a few times at most.
    uint8_t claimed = exclusive ? (uint8_t)(mask & ~c->excl) : (uint8_t)(mask & ~c->shared);
    if (!claimed)
        return SQLITE_OK;  // all held by this connection already
    int found[kMaxProcs];
    for (int round = 0; round < kClaimRounds; ++round) {
        for (int s = 0; s < kSlots; ++s) {
            if (!(claimed & Bit(s)))
                continue;
            if (exclusive)
                __atomic_store_n(&me.excl[s], c->id, __ATOMIC_SEQ_CST);
            else
                __atomic_add_fetch(&me.shared[s], 1, __ATOMIC_SEQ_CST);
        }
        if (exclusive)
            c->excl |= claimed;
        else
            c->shared |= claimed;
        if (round == 0)
            StopForTest(ofst, flags);
        int n = OthersConflicting(c, mask, exclusive, found);
        if (n == 0)
            return SQLITE_OK;
        Drop(c, claimed, !exclusive, exclusive);  // withdrawn
        if (Contested(r, found, n))
            break;  // busy: SQLite comes back
    }
    return SQLITE_BUSY;
}

void SetWriteLockStopFault(bool on)
{
    int v = on ? 0 : 1;
    g_stop_fault.compare_exchange_strong(v, on ? 1 : 0);
}

// A slot whose owner is alive is reported with the id it holds after the
// look at its life byte (a new owner may just have taken a dead one's slot).
bool OtherProcesses(Registration *self, std::vector<pid_t> *pids)
{
    pids->clear();
    LockTable *t = self->table;
    uint32_t used = __atomic_load_n(&t->procs_used, __ATOMIC_ACQUIRE);
    for (uint32_t i = 0; i < used && i < (uint32_t)kMaxProcs; ++i) {
        ProcSlot &p = t->procs[i];
        if ((int)i == self->slot || __atomic_load_n(&p.pid, __ATOMIC_ACQUIRE) == 0)
            continue;
        if (SlotAlive(self, (int)i)) {
            pid_t pid = __atomic_load_n(&p.pid, __ATOMIC_ACQUIRE);
            if (pid != 0)
                pids->push_back(pid);
        } else {
            ReclaimSlot(self, (int)i);  // its owner is gone
        }
    }
    return true;
}

// The answer names a process in a message and may be stale by then (or name
// one whose claim is about to be withdrawn).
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
