// Writes of the store's write-ahead log. SQLite writes each frame as two
// writes, its 24-byte header and then its page, right after one another; the
// store's VFS holds the header back and writes it with the page in one
// system call, which is about a microsecond of every registry write.
#pragma once

#include <cstddef>
#include <cstdint>

struct sqlite3_file;

namespace device {

// The room a log file needs behind SQLite's own file object.
size_t WalFileStateSize();
// Takes over the methods of a log file SQLite's VFS has just opened; state
// is WalFileStateSize() bytes behind it. False when the file is not of the
// kind this knows (it is then left as it is).
bool WrapWalFile(sqlite3_file *file, void *state);

// What the log's methods count (storevfs.cpp keeps the counters, shmlock.h
// hands them out): a sync of the log on the calling thread, a write of the
// log on the calling thread, bytes read.
void NoteLogSync();
void NoteStoreWrite();
void NoteLogRead(uint64_t bytes);

// The test fault fault.store.write (store.h): while it is set for this
// process, writes, truncations and syncs of the database and its log fail
// with ENOSPC as on a full disk. Set by the store as it reads its settings.
void SetStoreWriteFault(bool on);
bool StoreWriteFault();
// The answer a faulted method gives: SQLITE_FULL for a write (as SQLite's
// own VFS answers ENOSPC), `io_error` for the rest; errno is ENOSPC.
int StoreWriteFaultResult(int io_error);

}  // namespace device
