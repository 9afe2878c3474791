// The store's schema, as a list of migrations: kMigrations[v] takes a store of
// schema version v to version v + 1. Append, never edit a shipped step.
#pragma once

#include <cstdint>

namespace device {

inline const char *const kMigrations[] = {
    // 0 -> 1: registry, settings, event log, calls and key input.
    R"sql(
CREATE TABLE keys(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL
);
CREATE UNIQUE INDEX keys_by_name ON keys(parent, folded);
INSERT INTO keys(id, parent, name, folded) VALUES
    (1, 0, 'HKEY_CLASSES_ROOT', 'hkey_classes_root'),
    (2, 0, 'HKEY_CURRENT_USER', 'hkey_current_user'),
    (3, 0, 'HKEY_LOCAL_MACHINE', 'hkey_local_machine'),
    (4, 0, 'HKEY_USERS', 'hkey_users');
CREATE TABLE vals(
    key INTEGER NOT NULL,
    name TEXT NOT NULL,
    folded TEXT NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(key, folded)
) WITHOUT ROWID;
CREATE TABLE settings(
    name TEXT PRIMARY KEY,
    value TEXT NOT NULL
) WITHOUT ROWID;
CREATE TABLE events(
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    time INTEGER NOT NULL,
    pid INTEGER NOT NULL,
    process TEXT NOT NULL,
    kind TEXT NOT NULL,
    details TEXT NOT NULL
);
CREATE INDEX events_by_kind ON events(kind);
CREATE TABLE calls(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    time INTEGER NOT NULL,
    pid INTEGER NOT NULL,
    process TEXT NOT NULL,
    size INTEGER NOT NULL,
    flags INTEGER NOT NULL,
    dest TEXT,
    word12 INTEGER NOT NULL,
    word16 INTEGER NOT NULL,
    prefix TEXT,
    word24 INTEGER NOT NULL,
    state TEXT NOT NULL
);
CREATE TABLE input(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    time INTEGER NOT NULL,
    pid INTEGER NOT NULL,
    process TEXT NOT NULL,
    vk INTEGER NOT NULL,
    scan INTEGER NOT NULL,
    flags INTEGER NOT NULL,
    extra INTEGER NOT NULL,
    taken INTEGER NOT NULL DEFAULT 0
);
)sql",
    // 1 -> 2: contacts and their phone numbers, indexed by the number's
    // matching key so a lookup does not scan them.
    R"sql(
CREATE TABLE contacts(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL
);
CREATE TABLE contact_numbers(
    contact INTEGER NOT NULL,
    field TEXT NOT NULL,
    number TEXT NOT NULL,
    match_key TEXT NOT NULL
);
CREATE INDEX contact_numbers_by_key ON contact_numbers(match_key);
CREATE INDEX contact_numbers_by_contact ON contact_numbers(contact);
)sql",
    // 2 -> 3: the phone service looks for the calls waiting for it, and
    // should not scan every call ever made to find them.
    R"sql(
CREATE INDEX calls_by_state ON calls(state, id);
)sql",
    // 3 -> 4: the call record's platform words keep one name from the
    // record (dwPlatform1..3) through the table to the call.submitted event.
    R"sql(
ALTER TABLE calls RENAME COLUMN word12 TO platform1;
ALTER TABLE calls RENAME COLUMN word16 TO platform2;
ALTER TABLE calls RENAME COLUMN word24 TO platform3;
)sql",
    // 4 -> 5: retention and the kind filter. The log is read by kind as
    // ranges of (kind, seq), so `handset log --kind call --limit 10` reads
    // ten rows per kind instead of scanning the log; the consumed and the
    // waiting input are found without a scan when the queue is pruned.
    R"sql(
DROP INDEX events_by_kind;
CREATE INDEX events_by_kind_seq ON events(kind, seq);
CREATE INDEX input_by_taken ON input(taken, id);
)sql",
    // 5 -> 6: a claimed call records its claimer (process id and the
    // process's start time, so a reused id is not taken for it), so the next
    // phone service can tell a claim whose process died; a call that fails
    // keeps the reason.
    R"sql(
ALTER TABLE calls ADD COLUMN claimer_pid INTEGER;
ALTER TABLE calls ADD COLUMN claimer_start INTEGER;
ALTER TABLE calls ADD COLUMN reason TEXT;
)sql",
    // 6 -> 7: the UI-request queue: what other processes ask of the screen's
    // owner (uirequests.h), taken in order; the waiting and the taken ones
    // are found without a scan, as the input queue's.
    R"sql(
CREATE TABLE ui_requests(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    time INTEGER NOT NULL,
    pid INTEGER NOT NULL,
    process TEXT NOT NULL,
    kind TEXT NOT NULL,
    x INTEGER NOT NULL,
    y INTEGER NOT NULL,
    text TEXT NOT NULL,
    taken INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX ui_requests_by_taken ON ui_requests(taken, id);
)sql",
};

// The store marks its databases as its own with SQLite's application_id
// (PRAGMA application_id, header offset 68): 0x564C4D52, "VLMR" in ASCII.
// A database with another id is another application's and is never opened
// as a device; one with id 0 and this store's schema (an image made before
// the mark) is adopted and stamped at its first write.
constexpr uint32_t kStoreApplicationId = 0x564C4D52u;

constexpr int kSchemaVersion = (int)(sizeof(kMigrations) / sizeof(kMigrations[0]));

}  // namespace device
