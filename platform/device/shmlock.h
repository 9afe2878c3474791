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
// Every process that opens an image's store while others use it must go
// through this VFS (the platform's store does). A foreign SQLite client (the
// sqlite3 shell) does not see the table; while a process uses it, such a
// client is kept from writing, checkpointing and recovering by a guard lock
// (it gets "database is locked"), and what it reads may be inconsistent.
#pragma once

namespace device {

// Registers the VFS on first use; nullptr when it cannot be (the store then
// uses SQLite's default VFS).
const char *StoreVfsName();

}  // namespace device
