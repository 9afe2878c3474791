// The store's VFS: SQLite's own unix VFS with the write-ahead log's index
// mapped by the store and its shared-memory locks taken in the image's lock
// table (locktable.cpp), and the log's frames written in one call each
// (walframes.cpp).
//
// Why the index is the store's own: SQLite's unix VFS empties device.db-shm
// whenever a process opens the image while no other has it open, so every
// such process (camdial.exe, a handset verb: nearly every process of the
// device) rebuilds the index by reading the whole log, and copies into the
// database again what an earlier checkpoint had already copied. Mapping the
// file here keeps the index from one process to the next; the lock table's
// set-up (Register) empties it only when it cannot be trusted. SQLite's
// locks belong with its own mapping, so the locks are the lock table's too,
// where they cost a few memory operations instead of a system call each.
//
//   StoreVfsName   registers the VFS once
//   Open / Close   the database file's methods: its connection's place in
//                  the lock table; the log file's methods: walframes
//   ShmMap/Unmap   the index's regions, mapped from device.db-shm
//   ShmLock        SQLite's lock calls, answered by the lock table; a log
//                  restart is the checkpointer's (LetRestartLog)
//   write fault    fault.store.write: writes, truncations and syncs of the
//                  database and its log fail with ENOSPC (tests)
//   Sync, counters the syncs of the calling thread and the bytes read from
//                  the log, for tests and tools (shmlock.h)
//   ChangeTableOf  a connection's lock table, where the change counters live

#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <new>
#include <string>
#include <vector>

#include "checkpointer.h"
#include "locktable.h"
#include "shmlock.h"
#include "walframes.h"

namespace device {
namespace {

// A connection's state, kept behind SQLite's own file object.
struct ConnState {
    ConnLocks locks;
    std::string *db_path;
    std::vector<void *> *regions;  // the index's regions this connection mapped
    int region_size;
    bool restarts;  // may restart the log at any size (the checkpointer's)
};

sqlite3_vfs *g_base = nullptr;
sqlite3_vfs g_vfs;
int g_state_offset = 0;
const sqlite3_io_methods *g_base_methods = nullptr;
sqlite3_io_methods g_methods;

std::atomic<uint64_t> g_log_read{0};
std::atomic<bool> g_write_fault{false};
thread_local uint64_t t_syncs = 0;
thread_local uint64_t t_writes = 0;

ConnState *StateOf(sqlite3_file *f) { return (ConnState *)((char *)f + g_state_offset); }

// SQLite's lock slots: write, checkpoint, recover, then the readers. A log
// restart (a writer finding the log copied, or a RESTART checkpoint) takes
// every reader slot but the first exclusively, and only then.
constexpr int kRestartSlot = 4, kRestartSlots = 4;

// The frames of the log as the index counts them (0: no index mapped yet).
uint32_t LogFrames(ConnState *c)
{
    if (!c->regions || c->regions->empty() || !(*c->regions)[0])
        return 0;
    return __atomic_load_n((uint32_t *)((char *)(*c->regions)[0] + 16), __ATOMIC_RELAXED);
}

// A restart syncs the log's new header, so it is the checkpointer's to do: a
// writer asking is told the readers are busy, and SQLite then appends to the
// log instead. Past kLogHoldFrames (the checkpointer cannot get to it, under
// a steady stream of writes from elsewhere) any writer restarts the log, so
// it stays bounded whatever the load.
int ShmLock(sqlite3_file *f, int ofst, int n, int flags)
{
    ConnState *c = StateOf(f);
    if (ofst == kRestartSlot && n == kRestartSlots && flags == (SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE) &&
        !c->restarts && LogFrames(c) < (uint32_t)kLogHoldFrames)
        return SQLITE_BUSY;
    return TakeShmLock(&c->locks, *c->db_path, ofst, n, flags);
}

// Region `region` of the index (SQLite asks for regions of 32 KiB), mapped
// from device.db-shm. A region past the file's end is made when SQLite asks
// to extend, else the answer is no region (SQLite then knows the index is
// empty). The file's blocks are written, not left sparse, so a full disk is
// an error here rather than a fault on a later access of the mapping.
int ShmMap(sqlite3_file *f, int region, int size, int extend, void volatile **out)
{
    ConnState *c = StateOf(f);
    *out = nullptr;
    if (region < 0 || size <= 0)
        return SQLITE_IOERR_SHMMAP;
    if (!c->locks.reg) {
        std::lock_guard<std::mutex> lock(g_reg_mu);
        int rc = SQLITE_OK;
        c->locks.reg = Register(*c->db_path, &rc);
        if (!c->locks.reg)
            return rc;
    }
    int fd = c->locks.reg->guard_fd;
    if (fd < 0)
        return SQLITE_IOERR_SHMOPEN;
    if (!c->regions)
        c->regions = new std::vector<void *>();
    if (c->region_size && c->region_size != size)
        return SQLITE_IOERR_SHMMAP;
    c->region_size = size;
    if ((size_t)region < c->regions->size() && (*c->regions)[region]) {
        *out = (*c->regions)[region];
        return SQLITE_OK;
    }
    off_t end = (off_t)(region + 1) * size;
    struct stat st;
    if (fstat(fd, &st) != 0)
        return SQLITE_IOERR_SHMSIZE;
    if (st.st_size < end) {
        if (!extend)
            return SQLITE_OK;
        const off_t page = 4096;
        for (off_t at = st.st_size / page * page; at < end; at += page) {
            if (pwrite(fd, "", 1, at + page - 1) != 1)
                return SQLITE_IOERR_SHMSIZE;
        }
    }
    void *p = mmap(nullptr, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, (off_t)region * size);
    if (p == MAP_FAILED)
        return SQLITE_IOERR_SHMMAP;
    if ((size_t)region >= c->regions->size())
        c->regions->resize((size_t)region + 1, nullptr);
    (*c->regions)[region] = p;
    *out = p;
    return SQLITE_OK;
}

void UnmapRegions(ConnState *c)
{
    if (!c->regions)
        return;
    for (void *p : *c->regions)
        if (p)
            munmap(p, (size_t)c->region_size);
    delete c->regions;
    c->regions = nullptr;
    c->region_size = 0;
}

// SQLite unmaps when the connection leaves the log. delete_flag: it has just
// deleted the log file (the last connection of the image, holding the
// database exclusively), so the index must go too: the file is emptied.
int ShmUnmap(sqlite3_file *f, int delete_flag)
{
    ConnState *c = StateOf(f);
    UnmapRegions(c);
    ReleaseAll(&c->locks);
    if (delete_flag && c->locks.reg && c->locks.reg->guard_fd >= 0 && ftruncate(c->locks.reg->guard_fd, 0) != 0)
        return SQLITE_IOERR_SHMOPEN;
    return SQLITE_OK;
}

void ShmBarrier(sqlite3_file *) { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

int WriteDb(sqlite3_file *f, const void *data, int amt, sqlite3_int64 offset)
{
    ++t_writes;
    if (StoreWriteFault())
        return StoreWriteFaultResult(SQLITE_FULL);
    return g_base_methods->xWrite(f, data, amt, offset);
}

int TruncateDb(sqlite3_file *f, sqlite3_int64 size)
{
    if (StoreWriteFault())
        return StoreWriteFaultResult(SQLITE_IOERR_TRUNCATE);
    return g_base_methods->xTruncate(f, size);
}

int Sync(sqlite3_file *f, int flags)
{
    ++t_syncs;
    if (StoreWriteFault())
        return StoreWriteFaultResult(SQLITE_IOERR_FSYNC);
    return g_base_methods->xSync(f, flags);
}

int Close(sqlite3_file *f)
{
    ConnState *c = StateOf(f);
    UnmapRegions(c);
    ReleaseAll(&c->locks);
    {
        std::lock_guard<std::mutex> lock(g_reg_mu);
        // A registration made before a fork belongs to the parent.
        if (c->locks.reg && c->locks.reg->pid == getpid())
            Unregister(c->locks.reg);
        c->locks.reg = nullptr;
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
        g_methods.xShmMap = ShmMap;
        g_methods.xShmLock = ShmLock;
        g_methods.xShmBarrier = ShmBarrier;
        g_methods.xShmUnmap = ShmUnmap;
        g_methods.xSync = Sync;
        g_methods.xWrite = WriteDb;
        g_methods.xTruncate = TruncateDb;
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

}  // namespace

void SetStoreWriteFault(bool on) { g_write_fault.store(on, std::memory_order_relaxed); }
bool StoreWriteFault() { return g_write_fault.load(std::memory_order_relaxed); }

int StoreWriteFaultResult(int io_error)
{
    errno = ENOSPC;
    return io_error;
}

void NoteLogSync() { ++t_syncs; }
void NoteLogRead(uint64_t bytes) { g_log_read.fetch_add(bytes, std::memory_order_relaxed); }
uint64_t LogBytesRead() { return g_log_read.load(std::memory_order_relaxed); }
uint64_t SyncsOnThisThread() { return t_syncs; }
void NoteStoreWrite() { ++t_writes; }
uint64_t StoreWritesOnThisThread() { return t_writes; }

const char *StoreVfsName()
{
    static const char *name = [] () -> const char * {
        sqlite3_initialize();
        g_base = sqlite3_vfs_find(nullptr);
        if (!g_base)
            return nullptr;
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

bool LetRestartLog(sqlite3 *db, bool allow)
{
    sqlite3_file *f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
        f->pMethods != &g_methods)
        return false;
    StateOf(f)->restarts = allow;
    return true;
}

ChangeTable *ChangeTableOf(sqlite3 *db)
{
    sqlite3_file *f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f ||
        f->pMethods != &g_methods)
        return nullptr;
    ConnState *c = StateOf(f);
    std::lock_guard<std::mutex> lock(g_reg_mu);
    int rc = SQLITE_OK;
    if (!c->locks.reg)
        c->locks.reg = Register(*c->db_path, &rc);
    return (ChangeTable *)c->locks.reg;
}

}  // namespace device
