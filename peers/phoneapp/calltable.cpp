/*
 * Reads the rows of the calls table in the device store and moves them from state to state. A
 * claim takes the oldest submitted row and marks it preprocessing; SetCallState later records the
 * outcome, which ends its place in the unfinished count. Changes go through WriteUncounted and
 * listings through Read. A null store gives false, zero or an empty list.
 */
#include "calltable.h"

#include "device/sql.h"
#include "device/store.h"
#include "device/text.h"

namespace phoneapp {
namespace {

// ReadRow fetches these by position, 0 to 9, so a change of order here needs the same change
// there.
const char kColumns[] = "id, size, flags, dest, word12, word16, prefix, word24, process, state";

// The null checks keep a field that was never given apart from an empty string.
void ReadRow(device::Stmt &st, CallRow *r)
{
    r->id = st.Int(0);
    r->size = (uint32_t)st.Int(1);
    r->flags = (uint32_t)st.Int(2);
    r->has_dest = !st.IsNull(3);
    r->dest = device::ToUtf16(st.Text(3));
    r->word12 = (uint32_t)st.Int(4);
    r->word16 = (uint32_t)st.Int(5);
    r->has_prefix = !st.IsNull(6);
    r->prefix = device::ToUtf16(st.Text(6));
    r->word24 = (uint32_t)st.Int(7);
    r->process = st.Text(8);
    r->state = st.Text(9);
}

}  // namespace

// `*out` is filled before the update runs, so its contents count just when the result is true.
bool ClaimNextSubmitted(device::Store *store, CallRow *out)
{
    if (!store)
        return false;
    bool found = false;
    // One write transaction: the claim is atomic among the image's processes.
    // The calls table is no registry data, so no process's cache is dropped.
    bool ok = store->WriteUncounted([&](device::Store &s) {
        static const std::string select =
            std::string("SELECT ") + kColumns + " FROM calls WHERE state='submitted' ORDER BY id LIMIT 1";
        device::Stmt st = device::Prepare(s, select.c_str());
        // An empty queue is no failure: the transaction ends normally and `found` stays false.
        if (st.Step() != device::Step::Row)
            return true;
        ReadRow(st, out);
        device::Stmt up = device::Prepare(s, "UPDATE calls SET state='preprocessing' WHERE id=?");
        up.Bind(1, out->id);
        if (!up.Done())
            return false;
        // The row was read before the update, so the copy has to be brought into line by hand.
        out->state = "preprocessing";
        found = true;
        return true;
    });
    return ok && found;
}

bool SetCallState(device::Store *store, int64_t id, const std::string &state)
{
    if (!store)
        return false;
    return store->WriteUncounted([&](device::Store &s) {
        device::Stmt up = device::Prepare(s, "UPDATE calls SET state=? WHERE id=?");
        up.Bind(1, state).Bind(2, id);
        return up.Done();
    });
}

std::vector<CallRow> ListCalls(device::Store *store)
{
    std::vector<CallRow> out;
    if (!store)
        return out;
    store->Read([&](device::Store &s) {
        static const std::string select = std::string("SELECT ") + kColumns + " FROM calls ORDER BY id";
        device::Stmt st = device::Prepare(s, select.c_str());
        while (st.Step() == device::Step::Row) {
            CallRow r;
            ReadRow(st, &r);
            out.push_back(std::move(r));
        }
        return true;
    });
    return out;
}

// Stays 0 when the query yields no row.
int64_t CountUnfinishedCalls(device::Store *store)
{
    int64_t n = 0;
    if (!store)
        return 0;
    store->Read([&](device::Store &s) {
        device::Stmt st = device::Prepare(s, "SELECT count(*) FROM calls WHERE state IN ('submitted', 'preprocessing')");
        if (st.Step() == device::Step::Row)
            n = st.Int(0);
        return true;
    });
    return n;
}

}  // namespace phoneapp
