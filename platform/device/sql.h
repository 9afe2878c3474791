// The store's statements, for platform/device's own files: the operations of
// store.h and of the files beside it (contacts, event log, device state) are
// written with these. Every other module calls those operations and writes
// no SQL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace device {

// What one step of a statement found. An error is never "no row": a caller
// that reads must tell the three apart.
enum class Step {
    Row,    // a row is there to read
    Done,   // no more rows
    Error,  // the database failed (or the test fault fault.store=read, store.h)
};

// A prepared statement with bound parameters, reset when it goes out of scope.
class Stmt {
public:
    Stmt(sqlite3 *db, sqlite3_stmt *st, bool read_fault = false) : db_(db), st_(st), read_fault_(read_fault) {}
    ~Stmt();
    Stmt(const Stmt &) = delete;
    Stmt &operator=(const Stmt &) = delete;
    Stmt &Bind(int i, int64_t v);
    Stmt &Bind(int i, const std::string &text);
    Stmt &BindBlob(int i, const void *data, size_t n);
    Stmt &BindNull(int i);
    // The next row, the end, or an error (also for a statement that could
    // not be prepared).
    [[nodiscard]] device::Step Step();
    // Runs to the end; true on success.
    [[nodiscard]] bool Done();
    int64_t Int(int col);
    std::string Text(int col);
    std::string Blob(int col);
    bool IsNull(int col);

private:
    sqlite3 *db_;
    sqlite3_stmt *st_;
    bool read_fault_;
};

// A statement of the store's connection, prepared once and kept (pass a
// literal); a statement that cannot be prepared answers Step::Error.
Stmt Prepare(Store &s, const char *sql);
// The row id of the connection's last insert.
int64_t LastInsertId(Store &s);
// SQLite's words for a failure of the connection, with the system's cause
// when it was one of the files: "disk I/O error (File too large)".
std::string FailureText(sqlite3 *db, int rc);

}  // namespace device
