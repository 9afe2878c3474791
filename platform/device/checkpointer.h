// The store's checkpoints, off the caller's thread. A store's connection
// reports every commit (SQLite's wal hook, in place of its automatic
// checkpoint on the committing thread); once the write-ahead log has passed
// kCheckpointFrames, a thread of the process copies the log back into the
// database and restarts the log from its beginning, so a registry write or a
// dial request never waits for a checkpoint's syncs, and the log stays small.
//
// A round: PASSIVE checkpoints (they copy what no reader still needs and
// block nobody) until the log is copied; then the log is restarted with a
// write of its own, which puts the sync SQLite makes of a restarted log's
// header on this thread as well, and cuts the file down to the store's size
// limit. (Other writers do not restart the log while it is small: the VFS
// keeps it for this thread, see LetRestartLog.) Readers holding an older
// snapshot leave the restart for a later round.
//
// A writer outrunning the rounds is held back: a commit that finds the log
// past kLogHoldFrames waits (at most a few seconds) for the round it asked
// for. A process leaving waits for a round it asked for, so a run of short
// processes cannot grow the log either; one killed mid-round loses nothing
// (a checkpoint is safe at any moment) and leaves the round to the next.
//
// The last process to leave the image copies the whole log back and
// truncates it (Final), so that device.db alone holds the device: a copy of
// that one file, the usual way to back a file up, then has everything
// committed. SQLite does the same when its last connection closes, but the
// store's connections stay open to the end of the process.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace device {

// The log's size, in frames of the store's 1 KiB pages, at which a round
// starts (some 0.5 MiB), and at which a writer waits for it (some 2.6 MiB).
constexpr int kCheckpointFrames = 512;
constexpr int kLogHoldFrames = 2500;

class Checkpointer {
public:
    // For the database at db_path; the thread starts with the first round.
    explicit Checkpointer(const std::string &db_path);
    // Stops the thread, after the round it is in.
    ~Checkpointer();
    Checkpointer(const Checkpointer &) = delete;
    Checkpointer &operator=(const Checkpointer &) = delete;

    // Makes db report its commits here.
    void Watch(sqlite3 *db);
    // Waits until the rounds asked for so far are done (at most `seconds`).
    void Settle(int seconds);
    // When no other process has the image open (the lock table tells):
    // copies the whole log into the database and empties the log file
    // (a TRUNCATE checkpoint). Run as the store closes and at exit, after
    // the rounds asked for. False when another process has the image open
    // or the checkpoint could not finish (a reader of this process still
    // holding the log): the log then stays, as safe as before.
    bool Final();

    // The rounds this process's checkpointers have run, and the thread the
    // last one ran on (gettid), for tests.
    static uint64_t Rounds(pid_t *last_thread);

private:
    static int OnCommit(void *self, sqlite3 *db, const char *name, int frames);
    void Ask(int frames);
    void Loop();
    void Round();
    // The thread's own connection, opened at its first use.
    bool OpenConnection();

    std::string path_;
    pid_t pid_;  // a forked child's copy does nothing
    sqlite3 *db_ = nullptr;  // the thread's own connection
    std::mutex mu_;
    std::condition_variable wake_, done_;
    std::thread thread_;
    bool started_ = false, stop_ = false;
    uint64_t asked_ = 0, done_through_ = 0;
};

}  // namespace device
