// Retention: the image stays bounded however long the device runs. Three
// tables grow with use, and each keeps only its newest rows, up to a device
// setting:
//
//   retention.events  the event log keeps its newest N events (100,000)
//   retention.calls   the calls table keeps its newest N ended calls, dialled
//                     or taken (1,000); a call still waiting (submitted) or in
//                     a phone service's hand (preprocessing) is never dropped
//   retention.input   the input queue drops the keys a consumer took, and
//                     keeps the newest N keys that nobody took (1,000);
//                     the UI-request queue (uirequests.h) likewise, by the
//                     same bound
//
// A table is pruned in batches: once its rows pass N plus a tenth of N, the
// oldest are deleted down to N, in transactions of a few thousand rows so no
// other writer of the image waits long. The pruning runs on the event
// writer's thread after each batch of events (eventlog.cpp), so no program's
// own path waits for it, and every change of these tables comes with an
// event that brings the writer round. Events still queued in a process are
// not in the table and are never dropped: they land after any pruning.
//
// A setting that is missing or not a number from 1 to 1,000,000,000 counts
// as its default. The tables' owners (eventlog.cpp, calls.cpp, input.cpp)
// say which rows count; the pruning itself is here.
#pragma once

#include <cstdint>

#include "store.h"

namespace device {

constexpr int64_t kDefaultRetainedEvents = 100000;
constexpr int64_t kDefaultRetainedCalls = 1000;
constexpr int64_t kDefaultRetainedInput = 1000;
constexpr int64_t kMaxRetained = 1000000000;

struct RetentionLimits {
    int64_t events = kDefaultRetainedEvents;
    int64_t calls = kDefaultRetainedCalls;
    int64_t input = kDefaultRetainedInput;
};

// The image's limits, from its settings (defaults for what is missing or
// out of range).
RetentionLimits RetentionOf(Store *store);

// Prunes every table that is past its bound plus a tenth. Ok, or Io when the
// store failed (what was pruned so far stays pruned).
Status ApplyRetention(Store *store);

// How an owner's table is pruned: its statements, literals for the store's
// statement cache. The rows that count are the owner's (ended calls, say).
struct PruneStatements {
    // One row: the smallest and the largest id of the table (NULLs when it is
    // empty), an upper bound of the rows that count, found in two seeks;
    // null to go straight to `count`.
    const char *span;
    // One row: how many rows count.
    const char *count;
    // ?1 an offset: the id of the row that counts that many rows below the
    // newest one (no row when there are fewer).
    const char *cut;
    // ?1 an id, ?2 a number: deletes up to ?2 of the oldest rows that count
    // with ids below ?1, RETURNING a column per row deleted.
    const char *remove;
};

// Keeps the newest `keep` rows that count once more than keep + keep / 10
// count (keep 0: removes every row that counts, once there is one).
// *dropped (when given) gets the rows deleted. Ok or Io.
Status PruneOldest(Store *store, const PruneStatements &sql, int64_t keep, int64_t *dropped = nullptr);

}  // namespace device
