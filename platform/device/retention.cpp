// Retention of the event log, the ended calls and the input queue (see
// retention.h): the limits from the settings, and the pruning the tables'
// owners describe with their statements.
//
//   RetentionOf     the three limits, defaults for what is missing or bad
//   ApplyRetention  each owner's prune (the UI requests by the input bound) (the event writer calls it)
//   PruneOldest     the check (two seeks while nothing is due) and the
//                   deletion in chunks of kChunk rows per transaction

#include "retention.h"

#include <cstdint>

#include "calls.h"
#include "eventlog.h"
#include "input.h"
#include "sql.h"
#include "uirequests.h"

namespace device {
namespace {

// Rows deleted per transaction: short enough that a registry write of
// another process waiting for the write lock hardly notices.
constexpr int64_t kChunk = 2000;

int64_t Limit(int64_t value, int64_t def)
{
    return value >= 1 && value <= kMaxRetained ? value : def;
}

}  // namespace

RetentionLimits RetentionOf(Store *store)
{
    RetentionLimits r;
    if (!store)
        return r;
    r.events = Limit(store->SettingInt("retention.events", kDefaultRetainedEvents), kDefaultRetainedEvents);
    r.calls = Limit(store->SettingInt("retention.calls", kDefaultRetainedCalls), kDefaultRetainedCalls);
    r.input = Limit(store->SettingInt("retention.input", kDefaultRetainedInput), kDefaultRetainedInput);
    return r;
}

Status ApplyRetention(Store *store)
{
    if (!store)
        return Status::Io;
    RetentionLimits limits = RetentionOf(store);
    Status s = Status::Ok;
    for (Status part : {PruneEvents(store, limits.events), PruneEndedCalls(store, limits.calls),
                        PruneInput(store, limits.input), PruneUiRequests(store, limits.input)})
        if (part != Status::Ok)
            s = part;
    return s;
}

Status PruneOldest(Store *store, const PruneStatements &sql, int64_t keep, int64_t *dropped)
{
    if (dropped)
        *dropped = 0;
    if (!store || keep < 0)
        return Status::Io;
    const int64_t threshold = keep + keep / 10;
    bool due = false;
    int64_t cut = INT64_MAX;
    // A read first: while nothing is due (nearly always) no write lock is
    // taken.
    bool ok = store->Read([&](Store &s) {
        if (sql.span) {
            Stmt span = Prepare(s, sql.span);
            if (span.Step() != Step::Row)
                return false;
            if (span.IsNull(0) || span.Int(1) - span.Int(0) + 1 <= threshold)
                return true;
        }
        {
            Stmt count = Prepare(s, sql.count);
            if (count.Step() != Step::Row)
                return false;
            if (count.Int(0) <= threshold)
                return true;
        }
        if (keep > 0) {
            Stmt at = Prepare(s, sql.cut);
            at.Bind(1, keep - 1);
            switch (at.Step()) {
            case Step::Error:
                return false;
            case Step::Done:
                return true;  // fewer than keep after all
            case Step::Row:
                cut = at.Int(0);
                break;
            }
        }
        due = true;
        return true;
    });
    if (!ok)
        return Status::Io;
    if (!due)
        return Status::Ok;
    // Rows that come meanwhile are newer than the cut; the rows below it that
    // count are removed a chunk at a time.
    for (;;) {
        int64_t n = 0;
        bool written = store->WriteUncounted([&](Store &s) {
            Stmt del = Prepare(s, sql.remove);
            del.Bind(1, cut).Bind(2, kChunk);
            Step r;
            while ((r = del.Step()) == Step::Row)
                ++n;
            return r == Step::Done;
        });
        if (!written)
            return Status::Io;
        if (dropped)
            *dropped += n;
        if (n < kChunk)
            return Status::Ok;
    }
}

}  // namespace device
