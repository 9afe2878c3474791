// The write-ahead log's file methods (see walframes.h): a frame's header is
// held back and written together with its page.
//
//   Write         holds a 24-byte header back, joins it with the page after
//   Flush         writes a held-back header; every other method calls it
//                 first, so the file is as SQLite wrote it when it is looked at
//   WrapWalFile   installs the methods on a log file the VFS has opened

#include "walframes.h"

#include <sqlite3.h>

#include <cstring>
#include <mutex>
#include <new>

namespace device {
namespace {

constexpr int kFrameHeader = 24;
constexpr int kMaxJoinedPage = 8192;  // larger pages are written as SQLite wrote them

struct WalState {
    void *self;  // the file this state belongs to
    bool pending;
    sqlite3_int64 offset;
    unsigned char header[kFrameHeader];
};

std::mutex g_mu;
const sqlite3_io_methods *g_base = nullptr;
sqlite3_io_methods g_methods;
size_t g_state_offset = 0;  // from the file object to its state

WalState *StateOf(sqlite3_file *f) { return (WalState *)((char *)f + g_state_offset); }

// Writes a header held back; every method but the next write calls this
// first, so the file is as SQLite wrote it whenever anything looks at it.
int Flush(sqlite3_file *f)
{
    WalState *s = StateOf(f);
    if (!s->pending)
        return SQLITE_OK;
    s->pending = false;
    if (StoreWriteFault())
        return StoreWriteFaultResult(SQLITE_FULL);
    return g_base->xWrite(f, s->header, kFrameHeader, s->offset);
}

int Write(sqlite3_file *f, const void *data, int amt, sqlite3_int64 offset)
{
    NoteStoreWrite();
    WalState *s = StateOf(f);
    if (StoreWriteFault()) {
        s->pending = false;  // the frame is refused with its header
        return StoreWriteFaultResult(SQLITE_FULL);
    }
    if (s->pending && offset == s->offset + kFrameHeader && amt <= kMaxJoinedPage) {
        // The page of the frame whose header is held back: both in one.
        unsigned char joined[kFrameHeader + kMaxJoinedPage];
        memcpy(joined, s->header, kFrameHeader);
        memcpy(joined + kFrameHeader, data, (size_t)amt);
        s->pending = false;
        return g_base->xWrite(f, joined, kFrameHeader + amt, s->offset);
    }
    if (int rc = Flush(f))
        return rc;
    if (amt == kFrameHeader) {
        memcpy(s->header, data, kFrameHeader);
        s->offset = offset;
        s->pending = true;
        return SQLITE_OK;
    }
    return g_base->xWrite(f, data, amt, offset);
}

int Close(sqlite3_file *f)
{
    int rc = Flush(f);
    int rc2 = g_base->xClose(f);
    return rc ? rc : rc2;
}

int Read(sqlite3_file *f, void *data, int amt, sqlite3_int64 offset)
{
    if (int rc = Flush(f))
        return rc;
    NoteLogRead((uint64_t)amt);
    return g_base->xRead(f, data, amt, offset);
}

int Truncate(sqlite3_file *f, sqlite3_int64 size)
{
    if (int rc = Flush(f))
        return rc;
    if (StoreWriteFault())
        return StoreWriteFaultResult(SQLITE_IOERR_TRUNCATE);
    return g_base->xTruncate(f, size);
}

int Sync(sqlite3_file *f, int flags)
{
    if (int rc = Flush(f))
        return rc;
    NoteLogSync();
    if (StoreWriteFault())
        return StoreWriteFaultResult(SQLITE_IOERR_FSYNC);
    return g_base->xSync(f, flags);
}

int FileSize(sqlite3_file *f, sqlite3_int64 *size)
{
    if (int rc = Flush(f))
        return rc;
    return g_base->xFileSize(f, size);
}

int FileControl(sqlite3_file *f, int op, void *arg)
{
    if (int rc = Flush(f))
        return rc;
    return g_base->xFileControl(f, op, arg);
}

int Fetch(sqlite3_file *f, sqlite3_int64 offset, int amt, void **p)
{
    if (int rc = Flush(f))
        return rc;
    return g_base->xFetch(f, offset, amt, p);
}

}  // namespace

size_t WalFileStateSize() { return sizeof(WalState); }

bool WrapWalFile(sqlite3_file *f, void *state)
{
    std::lock_guard<std::mutex> lock(g_mu);
    if (!g_base) {
        g_base = f->pMethods;
        g_methods = *f->pMethods;
        g_methods.xClose = Close;
        g_methods.xRead = Read;
        g_methods.xWrite = Write;
        g_methods.xTruncate = Truncate;
        g_methods.xSync = Sync;
        g_methods.xFileSize = FileSize;
        g_methods.xFileControl = FileControl;
        if (g_methods.iVersion >= 3)
            g_methods.xFetch = Fetch;
        g_state_offset = (size_t)((char *)state - (char *)f);
    }
    if (f->pMethods != g_base || (size_t)((char *)state - (char *)f) != g_state_offset)
        return false;
    WalState *s = new (state) WalState();
    s->self = f;
    s->pending = false;
    f->pMethods = &g_methods;
    return true;
}

}  // namespace device
