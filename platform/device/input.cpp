#include "input.h"

#include <unistd.h>

#include "eventlog.h"
#include "retention.h"
#include "sql.h"

namespace device {
namespace {

#define KEY_COLUMNS "id, time, pid, process, vk, scan, flags, extra, taken"

const char kInsert[] = "INSERT INTO input(time, pid, process, vk, scan, flags, extra) VALUES(?,?,?,?,?,?,?)";
const char kSelectAll[] = "SELECT " KEY_COLUMNS " FROM input ORDER BY id";
const char kSelectWaiting[] = "SELECT " KEY_COLUMNS " FROM input WHERE taken=0 ORDER BY id";
const char kTakeUpTo[] = "UPDATE input SET taken=1 WHERE taken=0 AND id<=?";

// Retention (retention.h), through input_by_taken: the keys a consumer took
// are all removed, of the waiting ones the newest are kept.
const PruneStatements kPruneTaken = {
    nullptr,
    "SELECT count(*) FROM input WHERE taken=1",
    nullptr,
    "DELETE FROM input WHERE id IN (SELECT id FROM input WHERE taken=1 AND id<? ORDER BY id LIMIT ?) RETURNING id",
};
const PruneStatements kPruneWaiting = {
    "SELECT (SELECT min(id) FROM input), (SELECT max(id) FROM input)",
    "SELECT count(*) FROM input WHERE taken=0",
    "SELECT id FROM input WHERE taken=0 ORDER BY id DESC LIMIT 1 OFFSET ?",
    "DELETE FROM input WHERE id IN (SELECT id FROM input WHERE taken=0 AND id<? ORDER BY id LIMIT ?) RETURNING id",
};

void ReadRow(Stmt &st, KeyRow *r)
{
    r->id = st.Int(0);
    r->time = st.Int(1);
    r->pid = st.Int(2);
    r->process = st.Text(3);
    r->vk = (uint32_t)st.Int(4);
    r->scan = (uint32_t)st.Int(5);
    r->flags = (uint32_t)st.Int(6);
    r->extra = (uint32_t)st.Int(7);
    r->taken = st.Int(8) != 0;
}

// Reads every row of a select; false when the statement could not be
// prepared or a step failed (a store error, not the end of the rows).
bool ReadAll(Store &s, const char *sql, std::vector<KeyRow> *out)
{
    Stmt st = Prepare(s, sql);
    device::Step step;
    while ((step = st.Step()) == Step::Row) {
        KeyRow r;
        ReadRow(st, &r);
        out->push_back(std::move(r));
    }
    return step == Step::Done;
}

}  // namespace

Status RecordKey(Store *store, const KeyRow &key, int64_t *id)
{
    *id = 0;
    // The row and the event carry the same device time.
    EventBuilder ev("key.event");
    int64_t new_id = 0;
    // The table holds no registry data, so the insert leaves every
    // process's registry cache as it is.
    bool ok = store && store->WriteUncounted([&](Store &s) {
        Stmt ins = Prepare(s, kInsert);
        ins.Bind(1, ev.time()).Bind(2, (int64_t)getpid()).Bind(3, ProcessName());
        ins.Bind(4, (int64_t)key.vk).Bind(5, (int64_t)key.scan).Bind(6, (int64_t)key.flags);
        ins.Bind(7, (int64_t)key.extra);
        if (!ins.Done())
            return false;
        new_id = LastInsertId(s);
        return true;
    });
    if (ok)
        ev.Num("id", new_id);
    ev.Hex("vk", key.vk).Num("scan", key.scan).Hex("flags", key.flags).Num("extra", key.extra);
    if (!ok)
        return Status::Io;
    *id = new_id;
    return Status::Ok;
}

Status ListKeys(Store *store, std::vector<KeyRow> *out)
{
    out->clear();
    if (!store || !store->Read([&](Store &s) { return ReadAll(s, kSelectAll, out); })) {
        out->clear();
        return Status::Io;
    }
    return Status::Ok;
}

Status TakeKeys(Store *store, std::vector<KeyRow> *out)
{
    out->clear();
    bool ok = store && store->WriteUncounted([&](Store &s) {
        if (!ReadAll(s, kSelectWaiting, out))
            return false;
        if (out->empty())
            return true;
        Stmt up = Prepare(s, kTakeUpTo);
        up.Bind(1, out->back().id);
        return up.Done();
    });
    if (!ok) {
        out->clear();
        return Status::Io;
    }
    for (KeyRow &k : *out)
        k.taken = true;
    return Status::Ok;
}

Status PruneInput(Store *store, int64_t keep_waiting, int64_t *dropped)
{
    int64_t taken = 0, waiting = 0;
    Status s = PruneOldest(store, kPruneTaken, 0, &taken);
    if (s == Status::Ok)
        s = PruneOldest(store, kPruneWaiting, keep_waiting, &waiting);
    if (dropped)
        *dropped = taken + waiting;
    return s;
}

}  // namespace device
