/*
 * Keeps phone calls as rows of the store's calls table and moves them through their states.
 * SubmitCall adds a row as submitted and wakes the waiting services; ClaimNextCall hands the
 * oldest such row to one process as preprocessing, and SetCallState records what became of it. A
 * claim also fails the calls whose claimer process is gone, so they don't stay in preprocessing.
 * Writes run inside a callback that returns false on a store error, and results reach the caller
 * only after the write has succeeded. The fault.calls setting can make the submit, claim, state,
 * list and count operations report Status::Io.
 */
#include "calls.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>

#include "clock.h"
#include "processinfo.h"
#include "sql.h"
#include "eventlog.h"
#include "retention.h"
#include "text.h"
#include "wake.h"

namespace device {
namespace {

// The columns a CallRow is read from, in ReadRow's order. The statements are
// literals so the store's statement cache finds them by their pointer.
#define CALL_COLUMNS \
    "id, time, pid, process, size, flags, dest, platform1, platform2, prefix, platform3, state, claimer_pid, " \
    "claimer_start, reason"

// The ten parameters are bound by position in SubmitCall. The claimer columns and the reason are
// not set here, as nobody has claimed the call yet.
const char kInsert[] =
    "INSERT INTO calls(time, pid, process, size, flags, dest, platform1, platform2, prefix, platform3, state) "
    "VALUES(?,?,?,?,?,?,?,?,?,?,'submitted')";
const char kSelectNext[] = "SELECT " CALL_COLUMNS " FROM calls WHERE state='submitted' ORDER BY id LIMIT 1";
const char kClaim[] =
    "UPDATE calls SET state='preprocessing', claimer_pid=?, claimer_start=? WHERE id=? AND state='submitted'";
// Has its own column order: the claimer's pid is column 1 and its start column 2, unlike in
// CALL_COLUMNS.
const char kSelectClaimed[] = "SELECT id, claimer_pid, claimer_start FROM calls WHERE state='preprocessing'";
const char kAbandon[] = "UPDATE calls SET state='failed', reason=? WHERE id=? AND state='preprocessing'";
// Puts no condition on the present state, so the order of states is up to the callers. RETURNING
// gives a row only when the id exists, which is how SetCallState tells a missing call from a
// changed one.
const char kSetState[] = "UPDATE calls SET state=? WHERE id=? RETURNING id";
const char kSelectAll[] = "SELECT " CALL_COLUMNS " FROM calls ORDER BY id";
// Both bounds are exclusive. With ids 1 to 30, after 10, before 20 and limit 5, this gives 11 to
// 15, and the newest-first form below gives 19 down to 15.
const char kSelectPage[] = "SELECT " CALL_COLUMNS " FROM calls WHERE id>? AND id<? ORDER BY id LIMIT ?";
const char kSelectPageNewest[] =
    "SELECT " CALL_COLUMNS " FROM calls WHERE id>? AND id<? ORDER BY id DESC LIMIT ?";
// The oldest unfinished call (a seek in calls_by_state for each state; NULL
// when there is none) and the newest call.
const char kFirstUnfinished[] =
    "SELECT (SELECT min(x) FROM (SELECT min(id) AS x FROM calls WHERE state='submitted' "
    "UNION ALL SELECT min(id) FROM calls WHERE state='preprocessing')), (SELECT max(id) FROM calls)";
const char kCountUnfinished[] = "SELECT count(*) FROM calls WHERE state IN ('submitted', 'preprocessing')";

// Retention (retention.h): the calls that count are the ended ones.
const PruneStatements kPrune = {
    "SELECT (SELECT min(id) FROM calls), (SELECT max(id) FROM calls)",
    "SELECT count(*) FROM calls WHERE state IN ('dialled', 'taken', 'failed')",
    "SELECT id FROM calls WHERE state IN ('dialled', 'taken', 'failed') ORDER BY id DESC LIMIT 1 OFFSET ?",
    "DELETE FROM calls WHERE id IN (SELECT id FROM calls WHERE state IN ('dialled', 'taken', 'failed') AND id<? "
    "ORDER BY id LIMIT ?) RETURNING id",
};


// Indexed by CallState, so the order must follow the enumerators, with Unknown last. The same
// words are stored in the state column and spelled out in the SQL above; a name changed here has
// to change there too.
const char *const kStateNames[] = {"submitted", "preprocessing", "dialled", "taken", "failed", "unknown"};
// The same text twice: UTF-8 for the reason column, UTF-16 for the event.
const char kClaimerDied[] = "claimer died";
const char16_t kClaimerDied16[] = u"claimer died";

// Text that matches no known state becomes Unknown instead of an error, so one odd row does not
// stop a listing.
CallState StateFromName(const std::string &name)
{
    for (int i = 0; i < (int)CallState::Unknown; ++i)
        if (name == kStateNames[i])
            return (CallState)i;
    return CallState::Unknown;
}

void ReadRow(Stmt &st, CallRow *r)
{
    r->id = st.Int(0);
    r->time = st.Int(1);
    r->pid = st.Int(2);
    r->process = st.Text(3);
    r->size = (uint32_t)st.Int(4);
    r->flags = (uint32_t)st.Int(5);
    // NULL and an empty text both give an empty string, so the flag alone keeps "no destination"
    // apart from "empty destination". The prefix works the same way, and BindText does the reverse
    // when writing.
    r->has_dest = !st.IsNull(6);
    r->dest = ToUtf16(st.Text(6));
    r->platform1 = (uint32_t)st.Int(7);
    r->platform2 = (uint32_t)st.Int(8);
    r->has_prefix = !st.IsNull(9);
    r->prefix = ToUtf16(st.Text(9));
    r->platform3 = (uint32_t)st.Int(10);
    r->state = StateFromName(st.Text(11));
    r->claimer_pid = st.Int(12);
    r->claimer_start = st.Int(13);
    r->reason = st.Text(14);
}

// Whether fault.calls names the operation (or says all).
bool Faulted(Store *store, const char *op)
{
    const std::string v = store->Setting("fault.calls");
    if (v.empty())
        return false;
    const std::string name = op;
    size_t i = 0;
    // Takes the list item by item: "submit,claim" gives "submit" from 0 to 6, then "claim" from 7
    // to 12, and i = 13 ends the loop. Items are compared exactly, so a space after a comma
    // becomes part of the name and prevents a match.
    while (i <= v.size()) {
        size_t end = v.find(',', i);
        if (end == std::string::npos)
            end = v.size();
        const std::string item = v.substr(i, end - i);
        if (item == name || item == "all")
            return true;
        i = end + 1;
    }
    return false;
}

void BindText(Stmt &st, int i, bool has, const std::u16string &text)
{
    if (has)
        st.Bind(i, ToUtf8(text));
    else
        st.BindNull(i);
}

}  // namespace

const char *CallStateName(CallState state)
{
    int i = (int)state;
    // The range check keeps a value cast from a stray integer from reading outside the table.
    return i >= 0 && i <= (int)CallState::Unknown ? kStateNames[i] : "unknown";
}

// The id stays 0 unless the row was stored. Waking and the event come after the write, so a woken
// service can find the call and no event tells of a call that was not stored.
Status SubmitCall(Store *store, const CallRow &call, int64_t *id)
{
    *id = 0;
    if (!store || Faulted(store, "submit"))
        return Status::Io;
    int64_t new_id = 0;
    // The calls table is no registry data: the insert leaves every
    // process's registry cache as it is.
    bool ok = store->WriteUncounted([&](Store &s) {
        Stmt ins = Prepare(s, kInsert);
        // Time, pid and process name are those of the submitting process; the matching fields of
        // the CallRow passed in are ignored.
        ins.Bind(1, DeviceFileTimeNow()).Bind(2, (int64_t)getpid()).Bind(3, ProcessName());
        ins.Bind(4, (int64_t)call.size).Bind(5, (int64_t)call.flags);
        BindText(ins, 6, call.has_dest, call.dest);
        ins.Bind(7, (int64_t)call.platform1).Bind(8, (int64_t)call.platform2);
        BindText(ins, 9, call.has_prefix, call.prefix);
        ins.Bind(10, (int64_t)call.platform3);
        if (!ins.Done())
            return false;
        // Read inside the same write, before another insert on this connection can replace the
        // value.
        new_id = LastInsertId(s);
        return true;
    });
    if (!ok)
        return Status::Io;
    *id = new_id;
    // The phone services of the image sleep until a call comes.
    WakeAll(store);
    EventBuilder ev("call.submitted");
    ev.Num("id", new_id);
    if (call.has_dest)
        ev.Str("dest", call.dest);
    else
        ev.Raw("dest", "null");
    if (call.has_prefix)
        ev.Str("prefix", call.prefix);
    else
        ev.Raw("prefix", "none");
    ev.Num("flags", call.flags).Num("size", call.size);
    ev.Num("platform1", call.platform1).Num("platform2", call.platform2).Num("platform3", call.platform3);
    return Status::Ok;
}

// Gives Ok with the claimed row, NotFound when no call is waiting, or Io. In the last two cases
// the row handed out is a blank one.
Status ClaimNextCall(Store *store, CallRow *out)
{
    *out = CallRow();
    if (!store || Faulted(store, "claim"))
        return Status::Io;
    Status result = Status::Io;
    CallRow row;
    std::vector<std::pair<int64_t, int64_t>> abandoned;  // call id, claimer pid
    int64_t self_pid, self_start;
    SelfIdentity(&self_pid, &self_start);
    // One write transaction: the claim is atomic among the image's processes.
    bool ok = store->WriteUncounted([&](Store &s) {
        // Should the callback run again, leftovers from the earlier run would otherwise be
        // reported twice.
        abandoned.clear();
        {
            // Calls whose claimer died while it handled them.
            Stmt st = Prepare(s, kSelectClaimed);
            // The ids are gathered first and the select ends with its block, so the updates below
            // do not change rows that a running select is still reading.
            Step step;
            while ((step = st.Step()) == Step::Row)
                if (ProcessGone(st.Int(1), st.Int(2)))
                    abandoned.emplace_back(st.Int(0), st.Int(1));
            // The loop also ends on an error, and a half-read list must not be taken for the
            // whole.
            if (step == Step::Error)
                return false;
        }
        for (const auto &a : abandoned) {
            Stmt up = Prepare(s, kAbandon);
            up.Bind(1, std::string(kClaimerDied)).Bind(2, a.first);
            if (!up.Done())
                return false;
        }
        {
            Stmt st = Prepare(s, kSelectNext);
            switch (st.Step()) {
            case Step::Error:
                return false;
            case Step::Done:
                result = Status::NotFound;
                // Returns true although nothing was claimed, so that the calls just marked failed
                // stay so.
                return true;
            case Step::Row:
                ReadRow(st, &row);
                break;
            }
        }
        Stmt up = Prepare(s, kClaim);
        up.Bind(1, self_pid).Bind(2, self_start).Bind(3, row.id);
        if (!up.Done())
            return false;
        // The row was read before the update, so its state and claimer are set by hand to match
        // what is now stored.
        row.state = CallState::Preprocessing;
        row.claimer_pid = self_pid;
        row.claimer_start = self_start;
        result = Status::Ok;
        return true;
    });
    if (!ok)
        return Status::Io;
    // Reported only after the write succeeded, and also when there was no call left to claim.
    for (const auto &a : abandoned)
        EventBuilder("call.failed").Num("id", a.first).Str("reason", kClaimerDied16).Num("claimer", a.second);
    if (result == Status::Ok)
        *out = std::move(row);
    return result;
}

// Unknown is refused, so it can't be written as a state. An id that isn't in the table gives
// NotFound.
Status SetCallState(Store *store, int64_t id, CallState state)
{
    if (!store || state == CallState::Unknown || Faulted(store, "state"))
        return Status::Io;
    Status result = Status::Io;
    bool ok = store->WriteUncounted([&](Store &s) {
        Stmt up = Prepare(s, kSetState);
        up.Bind(1, std::string(CallStateName(state))).Bind(2, id);
        switch (up.Step()) {
        case Step::Error:
            return false;
        case Step::Done:
            result = Status::NotFound;
            return true;
        case Step::Row:
            // The returned row shows the id exists; the statement must still run to its end before
            // the change counts as made.
            if (!up.Done())
                return false;
            result = Status::Ok;
            return true;
        }
        return false;
    });
    return ok ? result : Status::Io;
}

namespace {

// Reads the calls of a select (its parameters bound by `bind`).
Status ReadCalls(Store *store, const char *sql, const std::function<void(Stmt &)> &bind, std::vector<CallRow> *out)
{
    out->clear();
    if (!store || Faulted(store, "list"))
        return Status::Io;
    bool ok = store->Read([&](Store &s) {
        Stmt st = Prepare(s, sql);
        bind(st);
        device::Step step;
        while ((step = st.Step()) == Step::Row) {
            CallRow r;
            ReadRow(st, &r);
            out->push_back(std::move(r));
        }
        return step == Step::Done;
    });
    // All or nothing: rows read before an error are dropped, so a caller can't mistake part of the
    // list for the full one.
    if (!ok) {
        out->clear();
        return Status::Io;
    }
    return Status::Ok;
}

}  // namespace

Status ListCalls(Store *store, std::vector<CallRow> *out)
{
    return ReadCalls(store, kSelectAll, [](Stmt &) {}, out);
}

Status ListCalls(Store *store, const CallPage &page, std::vector<CallRow> *out)
{
    return ReadCalls(store, page.newest_first ? kSelectPageNewest : kSelectPage,
                     [&](Stmt &st) {
                         // A bound of 0 or less means no upper limit, so newest_first with after 0
                         // and before 0 starts at the newest call. Both statements take their
                         // parameters in this order.
                         st.Bind(1, page.after).Bind(2, page.before > 0 ? page.before : INT64_MAX);
                         st.Bind(3, page.limit);
                     },
                     out);
}

// Reads the one row a query always gives (a count, a min/max) into `take`;
// false when the store fails, never a made-up value.
static bool ReadSingleRow(Store *store, const char *sql, const std::function<void(Stmt &)> &take)
{
    return store->Read([&](Store &s) {
        Stmt st = Prepare(s, sql);
        if (st.Step() != Step::Row)
            return false;
        take(st);
        return true;
    });
}

Status UnfinishedCallsAfter(Store *store, int64_t *after)
{
    *after = 0;
    if (!store || Faulted(store, "list"))
        return Status::Io;
    int64_t mark = 0;
    // The mark is meant for a listing of ids above it. If the oldest unfinished call is 6, the
    // mark is 5 and the listing starts at 6, including any ended calls that follow. If all of
    // calls 1 to 9 have ended, the mark is 9 and only later calls are listed.
    if (!ReadSingleRow(store, kFirstUnfinished, [&](Stmt &st) { mark = st.IsNull(0) ? st.Int(1) : st.Int(0) - 1; }))
        return Status::Io;
    *after = mark;
    return Status::Ok;
}

// Submitted and preprocessing calls are outside the states kPrune names, so they are neither
// counted against keep nor deleted, however old they are.
Status PruneEndedCalls(Store *store, int64_t keep, int64_t *dropped)
{
    return PruneOldest(store, kPrune, keep, dropped);
}

// The count is 0 on failure too, so only the status tells an idle queue from a store that could
// not be read.
Status CountUnfinishedCalls(Store *store, int64_t *count)
{
    *count = 0;
    if (!store || Faulted(store, "count"))
        return Status::Io;
    int64_t n = 0;
    if (!ReadSingleRow(store, kCountUnfinished, [&](Stmt &st) { n = st.Int(0); }))
        return Status::Io;
    *count = n;
    return Status::Ok;
}

}  // namespace device
