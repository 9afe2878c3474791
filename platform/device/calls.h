// The image's calls table: the call records that the call-placing function
// submitted (in any process of the image), taken up one at a time by a phone
// service and moved on to their outcome. This file is the table's only owner:
// every reader and writer goes through it.
//
// States: submitted (SubmitCall wrote it) -> preprocessing (a phone service
// claimed it) -> dialled or taken (the preprocessor took it over).
// preprocessing -> failed: the process that claimed the call died before it
// moved the call on. A claim records its claimer (process id and the
// process's start time, so a reused id is not mistaken for it); the next
// claim of the image finds such calls and marks them failed, with the reason
// "claimer died" and a call.failed event. They are not taken up again: the
// preprocessor may have acted on the call before its process died, and a
// call placed by a service started much later would surprise its caller.
//
// Every function answers with a Status, and a store that fails is never
// mistaken for an empty table: Status::Io is "the store failed", Status::
// NotFound is "there is no such call" (ClaimNextCall: no call is waiting).
//
// The device setting fault.calls (tests) makes the named operations fail as a
// store that cannot be read or written would: a comma-separated list of
// submit, claim, state, count and list, or all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store.h"

namespace device {

enum class CallState {
    Submitted,
    Preprocessing,
    Dialled,
    Taken,
    Failed,
    Unknown,  // a state this build does not know (read only, never written)
};

// "submitted", "preprocessing", "dialled", "taken", "failed" ("unknown").
const char *CallStateName(CallState state);

struct CallRow {
    int64_t id = 0;
    int64_t time = 0;  // device UTC time of the submission (a FILETIME)
    int64_t pid = 0;
    std::string process;
    // The call record's fields, by the record's order.
    uint32_t size = 0, flags = 0;
    bool has_dest = false;  // false: the record's destination was a null pointer
    std::u16string dest;
    uint32_t platform1 = 0, platform2 = 0;  // the record's dwPlatform1, dwPlatform2
    bool has_prefix = false;  // false: the record's prefix code was a null pointer
    std::u16string prefix;
    uint32_t platform3 = 0;  // dwPlatform3
    CallState state = CallState::Submitted;
    // The claiming process (0 until claimed) and its start time (clock ticks
    // since boot, /proc's starttime).
    int64_t claimer_pid = 0, claimer_start = 0;
    std::string reason;  // why a failed call failed ("" otherwise)
};

// Adds a call in state submitted (the row's record fields; id, time, pid,
// process and state are set here), wakes the image's waiters (wake.h) and
// logs call.submitted. *id gets the new
// row's id. Ok, or Io when the store cannot be written (nothing is logged).
Status SubmitCall(Store *store, const CallRow &call, int64_t *id);

// Claims the oldest submitted call: its state becomes preprocessing in one
// write transaction, so no other phone service of the image takes it too,
// and this process is recorded as its claimer. The same transaction first
// marks failed the calls whose claimer has died (see above).
// Ok (*out holds it), NotFound (no call is waiting) or Io.
Status ClaimNextCall(Store *store, CallRow *out);

// Moves a call on to a state. Ok, NotFound (no call has that id) or Io.
Status SetCallState(Store *store, int64_t id, CallState state);

// Every call, oldest first. Ok or Io (*out is then empty).
Status ListCalls(Store *store, std::vector<CallRow> *out);

// A page of calls, by id: ids after `after` and below `before` (0: no
// bound), oldest first or newest first, at most `limit` (-1: no limit). A
// range of the primary key, so a page costs its own rows. Paging goes on
// after the last id shown (oldest first) or below it (newest first).
struct CallPage {
    int64_t after = 0;
    int64_t before = 0;
    int64_t limit = -1;
    bool newest_first = false;
};
Status ListCalls(Store *store, const CallPage &page, std::vector<CallRow> *out);

// The id after which come the calls a phone service has still to finish and
// every call submitted later: just below the oldest call that is submitted
// or preprocessing, else the newest call's id (0 for an empty table). Found
// through the state index, without reading the calls. Ok or Io (*after is
// then 0).
Status UnfinishedCallsAfter(Store *store, int64_t *after);

// Keeps the newest `keep` ended calls (dialled, taken or failed) once more than
// keep + keep / 10 have ended (retention.h); submitted and preprocessing
// calls are never dropped, however old. *dropped gets the calls deleted. Ok
// or Io.
Status PruneEndedCalls(Store *store, int64_t keep, int64_t *dropped = nullptr);

// How many calls are waiting for a phone service or being handled by one
// (a call whose claimer died counts until the next claim marks it failed).
// Ok or Io (*count is then 0, which does not mean idle).
Status CountUnfinishedCalls(Store *store, int64_t *count);

}  // namespace device
