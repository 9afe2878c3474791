// The store's VFS: SQLite's own unix VFS with the write-ahead log's
// shared-memory locks taken in the image's lock table (locktable.cpp) and the
// log's frames written in one call each (walframes.cpp).
//
//   StoreVfsName   registers the VFS once
//   Open / Close   the database file's methods: its connection's place in
//                  the lock table; the log file's methods: walframes
//   ShmLock        SQLite's lock calls, answered by the lock table
//   ChangeTableOf  a connection's lock table, where the change counters live

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <string>

#include "locktable.h"
#include "shmlock.h"
#include "walframes.h"

namespace device {
namespace {

// A connection's state, kept behind SQLite's own file object.
struct ConnState {
    ConnLocks locks;
    std::string *db_path;
};

sqlite3_vfs *g_base = nullptr;
sqlite3_vfs g_vfs;
int g_state_offset = 0;
const sqlite3_io_methods *g_base_methods = nullptr;
sqlite3_io_methods g_methods;

ConnState *StateOf(sqlite3_file *f) { return (ConnState *)((char *)f + g_state_offset); }

int ShmLock(sqlite3_file *f, int ofst, int n, int flags)
{
    ConnState *c = StateOf(f);
    return TakeShmLock(&c->locks, *c->db_path, ofst, n, flags);
}

int ShmUnmap(sqlite3_file *f, int delete_flag)
{
    ReleaseAll(&StateOf(f)->locks);
    return g_base_methods->xShmUnmap(f, delete_flag);
}

int Close(sqlite3_file *f)
{
    ConnState *c = StateOf(f);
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

}  // namespace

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
