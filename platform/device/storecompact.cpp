// Compaction of a stopped image (handset image compact): VACUUM, then a
// checkpoint that copies the rebuilt database back and empties the
// write-ahead log. Refused while another process has the image open, as the
// lock table tells (locktable.cpp, OtherProcesses): the image belongs to its
// running programs then, and VACUUM would hold its write lock for as long as
// the rebuild takes.
//
// Snapshot: a copy of the database at one moment, for handset image backup.

#include <sqlite3.h>

#include "checkpointer.h"
#include "locktable.h"
#include "shmlock.h"
#include "store.h"

namespace device {

Status Store::Compact(std::vector<pid_t> *others, std::string *error)
{
    others->clear();
    error->clear();
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (depth_ > 0) {
        *error = "a transaction of this process is open";
        return Status::Io;
    }
    // Without the lock table nobody can tell who else uses the image.
    if (!changes_) {
        *error = "the image has no lock table to tell which processes use it";
        return Status::Io;
    }
    if (!OtherProcesses((Registration *)changes_, others)) {
        *error = "the image's lock table cannot be read";
        return Status::Io;
    }
    if (!others->empty())
        return Status::Io;
    // The process's own checkpointer is let finish its rounds first: the
    // one VACUUM's commit asks for too, so that the truncating checkpoint
    // below is the last word on the log and leaves it empty.
    if (checkpointer_)
        checkpointer_->Settle(10);
    char *msg = nullptr;
    int rc = sqlite3_exec(db_, "VACUUM", nullptr, nullptr, &msg);
    if (rc == SQLITE_OK && checkpointer_)
        checkpointer_->Settle(10);
    // Restarting the log is the checkpointer's alone while the image is in
    // use; with nobody else on the image, this connection may truncate it.
    if (rc == SQLITE_OK) {
        LetRestartLog(db_, true);
        rc = sqlite3_exec(db_, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, &msg);
        LetRestartLog(db_, false);
    }
    if (rc != SQLITE_OK) {
        *error = msg ? msg : sqlite3_errstr(rc);
        sqlite3_free(msg);
        return Status::Io;
    }
    // Every table that a cache of the store keys by row id has an integer
    // primary key, which VACUUM keeps.
    return Status::Ok;
}

Status Store::Snapshot(const std::string &path, std::string *error)
{
    error->clear();
    std::lock_guard<std::recursive_mutex> lock(mu_);
    if (depth_ > 0) {
        *error = "a transaction of this process is open";
        return Status::Io;
    }
    // The copy is a file of its own: SQLite's own VFS, no lock table.
    sqlite3 *to = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_backup *b = sqlite3_backup_init(to, "main", db_, "main");
        if (!b) {
            rc = sqlite3_errcode(to);
            *error = sqlite3_errmsg(to);
        } else {
            // All pages in one step: one read transaction of the source, so
            // the copy is the database as one moment left it.
            rc = sqlite3_backup_step(b, -1);
            int done = sqlite3_backup_finish(b);
            if (rc == SQLITE_DONE)
                rc = done;
            if (rc != SQLITE_OK)
                *error = std::string(sqlite3_errstr(rc));
        }
    } else {
        *error = to ? sqlite3_errmsg(to) : sqlite3_errstr(rc);
    }
    if (sqlite3_close(to) != SQLITE_OK && rc == SQLITE_OK) {
        rc = SQLITE_IOERR;
        *error = "cannot close the copy";
    }
    if (rc != SQLITE_OK) {
        if (error->empty())
            *error = sqlite3_errstr(rc);
        return Status::Io;
    }
    return Status::Ok;
}

}  // namespace device
