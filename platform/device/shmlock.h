// The SQLite VFS the store opens its database with: SQLite's own unix VFS,
// except that the write-ahead log's shared-memory locks live in a lock table
// shared by the image's processes (device.db-locks) instead of being file
// locks. Taking and dropping one costs a few memory operations instead of a
// system call, which is most of what a small write transaction costs in
// locking. A process that dies holding locks is recognised by a file lock it
// holds for as long as it uses the table, and its locks are dropped by the
// next process that meets them. (The VFS also writes each frame of the log
// in one call, see walframes.h.)
//
// The log's index (SQLite's wal-index, device.db-shm) is mapped by the VFS
// too, and it outlives the processes: one that opens the image while no
// other has it open uses the index the last one left instead of rebuilding
// it by reading the whole log (which SQLite's own VFS does every time). The
// index is emptied, and rebuilt by SQLite, only when it cannot be trusted
// (see Register in locktable.h).
//
// Every process that opens an image's store while others use it must go
// through this VFS (the platform's store does). A foreign SQLite client (the
// sqlite3 shell) does not see the table; while a process uses it, such a
// client is kept from writing, checkpointing and recovering by a guard lock
// (it gets "database is locked"), and what it reads may be inconsistent.
//
// A table of another layout (a program of another build) is set up anew only
// by a process that finds nobody else using it. While others use it the
// store cannot be opened: handset verbs say "the device image is in use by a
// program of another build (lock table version N); close it first", and
// registry calls fail with ERROR_REGISTRY_IO_FAILED.
//
// The table also holds the store's change counters (see ChangeTableOf), so
// that a process's death is accounted for in them as it is in the locks.
//
// The VFS is in storevfs.cpp, the lock table in locktable.cpp, the change
// counters in storechanges.cpp.
#pragma once

#include <cstdint>
#include <vector>

struct sqlite3;

namespace device {

// Registers the VFS on first use; nullptr when it cannot be (the store then
// uses SQLite's default VFS).
const char *StoreVfsName();

// The store's change counters, shared by the image's processes. Each part
// (the store's keys, values and settings) has two: `started` moves when a
// write of the part begins and `finished` when it has ended, committed or
// rolled back. While they differ a write is in flight, and what a reader
// caches from the database may miss it. A process that dies in between
// leaves them apart until another process finds it dead (one taking or
// meeting its lock slot, or SettleDeadWriters); its writes then count as
// finished, since each has committed or never will.
constexpr int kChangeParts = 3;
struct ChangeTable;  // a process's place in an image's lock table
// The table of a connection opened with this VFS; nullptr when it has none.
// It lives as long as the connection.
ChangeTable *ChangeTableOf(sqlite3 *db);
// The counters, kChangeParts of each, for atomic loads.
const uint64_t *ChangesStarted(const ChangeTable *t);
const uint64_t *ChangesFinished(const ChangeTable *t);
// A write of the parts (bits 1 << part) begins: each part's `started`
// moves. Per part of `parts`, *started_before gets its value before and
// *finished_then the value of `finished` at that moment.
void BeginChanges(ChangeTable *t, unsigned parts, uint64_t *started_before, uint64_t *finished_then);
// The write ends: each part's `finished` moves. Per part, *started_then gets
// the value of `started` and *finished_before that of `finished` before.
void EndChanges(ChangeTable *t, unsigned parts, uint64_t *started_then, uint64_t *finished_before);
// The process ids of the live processes other than this one that use the
// image (have its table open), for a command that must not pull the image
// from under them: a snapshot read without a lock (slots of dead processes
// are freed on the way). False only when t is null.
bool OtherUsersOf(ChangeTable *t, std::vector<int> *pids);
// The process id of the process that holds the image's write lock (a
// writer in its transaction), 0 when none does: for the message of a writer
// that waits.
int WriteLockHolderOf(ChangeTable *t);
// The table's wake word, shared by the image's processes (see wake.h).
uint32_t *WakeWordOf(ChangeTable *t);
// Restarting the write-ahead log from its beginning syncs its new header, so
// only the connection this is said of (the checkpointer's, checkpointer.h)
// restarts it while it is smaller than kLogHoldFrames; other writers append.
// Compaction lets its own connection truncate the log for one checkpoint
// (allow false takes it back). False when the connection does not use this
// VFS.
bool LetRestartLog(sqlite3 *db, bool allow = true);

// What the store's files cost, for tests and tools: the bytes this process
// has read from the write-ahead log, the syncs (fsync, fdatasync) of the
// database and the log made on the calling thread, and the writes of either
// file made on the calling thread.
uint64_t LogBytesRead();
uint64_t SyncsOnThisThread();
uint64_t StoreWritesOnThisThread();

// Looks for processes that died with writes in flight and counts those
// writes as finished. True when it changed a counter.
bool SettleDeadWriters(ChangeTable *t);

}  // namespace device
