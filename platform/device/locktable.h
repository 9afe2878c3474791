// The image's lock table (device.db-locks), shared by the files of the store
// that use it and by nothing outside platform/device: the write-ahead log's
// shared-memory locks (locktable.cpp, taken by the VFS in storevfs.cpp) and
// the store's change counters (storechanges.cpp). The layout is the image's
// own format: change it only together with kVersion.
//
// The log's index itself (SQLite's wal-index) lives in device.db-shm, which
// the VFS maps; the table's set-up decides whether what that file holds may
// be used (see Register).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "shmlock.h"

namespace device {

// SQLite's write-ahead log uses eight shared-memory lock slots: write,
// checkpoint, recover and five readers.
constexpr int kSlots = 8;
constexpr int kMaxProcs = 128;

// One process's locks and store writes in flight. Only its owner writes
// them, with atomic operations (its connections take turns under the
// registration's mutex), except that whoever finds the owner dead clears
// them while holding the owner's life byte (see locktable.cpp). Nothing is
// written under a lock that spans processes: a process stopped anywhere
// (SIGSTOP, a debugger) stops nobody else.
struct ProcSlot {
    int32_t pid;              // 0: free
    uint32_t unused;
    uint32_t shared[kSlots];  // shared locks held (or being claimed) by the process's connections
    uint32_t excl[kSlots];    // the connection holding (or claiming) the slot exclusively, 0: none
    uint32_t writing[4];      // the process's store writes in flight, by counter part
};

struct LockTable {
    uint32_t magic;  // written last by the set-up
    uint32_t version;
    uint32_t procs_used;  // slots at and above this index have never been used
    uint32_t next_conn;
    ProcSlot procs[kMaxProcs];
    // The store's change counters (see ChangeTableOf). Moved with atomic
    // operations only.
    alignas(8) uint64_t started[kChangeParts];
    alignas(8) uint64_t finished[kChangeParts];
    // Moved by whoever hands work to another process; waiters sleep on it
    // with a futex (wake.h). Only atomic operations touch it.
    alignas(4) uint32_t wake;
    // The boot the table was set up in (the kernel's boot id): what the
    // page cache held of device.db-shm does not survive a restart.
    char boot[40];
};

// This process's place in one table. A ChangeTable (shmlock.h) is one of
// these.
struct Registration {
    pid_t pid;
    dev_t dev;
    ino_t ino;
    int fd;
    LockTable *table;
    int slot;
    int refs;
    // The -shm file (-1: none): the log's index, mapped by the VFS, and the
    // locks that keep foreign clients from writing and from resetting it.
    int guard_fd;
    // The process's connections take and drop their locks in turn under it.
    std::mutex mu;
};

// The locks one connection holds in the table.
struct ConnLocks {
    Registration *reg;
    uint32_t id;
    uint8_t shared;  // slot bits
    uint8_t excl;
};

// Guards this process's registrations (Register, Unregister).
extern std::mutex g_reg_mu;

// Maps the table of the database at db_path (setting it up when it is new)
// and takes a slot, under g_reg_mu. The first process to use the image (no
// other holds it open) checks the log's index in device.db-shm and empties
// that file when its content cannot be trusted: a table that is new, a
// restart of the machine since it was set up, an index that does not match
// the log file. Otherwise the index stays, so this process does not rebuild
// it from the whole log. On failure *rc tells SQLite whether to come back
// (SQLITE_BUSY) or to give up. A table of another layout (kVersion) is set
// up anew only by a process alone on it; while other processes use it the
// open is refused with SQLITE_IOERR_SHMOPEN and TableRefusal says why.
Registration *Register(const std::string &db_path, int *rc);
// Why the calling thread's last Register refused the table: the text for the
// user ("" when it did not refuse).
std::string TableRefusal();
// Drops one reference, under g_reg_mu; the last frees the slot.
void Unregister(Registration *r);

// The other live processes that have the table open (every process with a
// connection to the image has a slot from its first use to its end), by
// process id. Slots of dead processes are freed on the way. Never waits for
// another process; always true (the table has no lock it could fail to get).
bool OtherProcesses(Registration *self, std::vector<pid_t> *pids);

// The process holding the write-ahead log's write lock (slot 0), 0 when no
// process holds it.
pid_t WriteLockHolder(Registration *r);

// Takes or drops slot locks for a connection, as SQLite's xShmLock asks
// (registering the connection's process first when it has not been).
int TakeShmLock(ConnLocks *c, const std::string &db_path, int ofst, int n, int flags);
// Drops every lock the connection holds.
void ReleaseAll(ConnLocks *c);
// The test fault fault.store.stop (read with the store's other settings, see
// Store::ReadFault): while on, the process's next claim of the write lock
// stops the process (SIGSTOP) in the middle of taking it. Once per process:
// after the SIGCONT it goes on, and the setting has no further effect.
void SetWriteLockStopFault(bool on);

// Whether the process holding slot i is alive (asked about other processes).
bool SlotAlive(const Registration *r, int i);
// Frees slot i of a process that has gone, if it has: its life byte is taken
// for the clearing, so no process registers there meanwhile. False when the
// slot has a live owner or cannot be cleared just now (this process is
// registering, on another thread): the caller counts it as alive.
bool ReclaimSlot(Registration *r, int i);
// Empties a slot that this process may write (its own, or one whose life
// byte it holds): locks, writes in flight (counted as finished: MendFinished)
// and last the process id.
void ClearSlot(Registration *r, int i);
// The change counters (storechanges.cpp): raises each part's `finished` to
// `started` less the writes the live processes have in flight when that is
// higher; never lowers it. True when it changed a counter.
bool MendFinished(Registration *r);

}  // namespace device
