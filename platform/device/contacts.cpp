// The contacts table and its numbers (see contacts.h): adding, deleting,
// listing, and the lookup by matching key that the caller-ID road uses.

#include "contacts.h"

#include "sql.h"
#include "text.h"

namespace device {
namespace {

// Inserts one contact and its numbers inside the caller's transaction.
bool InsertContact(Store &s, const ContactRow &c, int64_t *id)
{
    // A false return from here makes the AddContacts body return false, so a contact left with
    // only some of its numbers is not committed.
    Stmt ins = Prepare(s, "INSERT INTO contacts(name) VALUES(?)");
    ins.Bind(1, ToUtf8(c.name));
    if (!ins.Done())
        return false;
    *id = LastInsertId(s);
    // The key is stored just as the caller computed it. FindContactByKey compares it for equality,
    // so a number added with an empty or differently built key is not found by the usual one.
    for (const auto &n : c.numbers) {
        Stmt num = Prepare(s, "INSERT INTO contact_numbers(contact, field, number, match_key) VALUES(?,?,?,?)");
        num.Bind(1, *id).Bind(2, n.field).Bind(3, ToUtf8(n.number)).Bind(4, n.match_key);
        if (!num.Done())
            return false;
    }
    return true;
}

}  // namespace

Status AddContacts(Store *store, const std::vector<ContactRow> &contacts, std::vector<int64_t> *ids)
{
    ids->clear();
    if (!store)
        return Status::Io;
    bool ok = store->Write([&](Store &s) {
        // Each run of this body starts from an empty list, so the ids always match the contacts of
        // that run, one for one and in order.
        ids->clear();
        for (const auto &c : contacts) {
            int64_t id = 0;
            if (!InsertContact(s, c, &id))
                return false;
            ids->push_back(id);
        }
        return true;
    });
    // Ids gathered before the failing insert belong to rows that were not kept, so they must not
    // reach the caller.
    if (!ok)
        ids->clear();
    return ok ? Status::Ok : Status::Io;
}

Status DeleteContact(Store *store, int64_t id)
{
    if (!store)
        return Status::Io;
    bool found = false;
    bool ok = store->Write([&](Store &s) {
        Stmt del = Prepare(s, "DELETE FROM contacts WHERE id=?");
        del.Bind(1, id);
        if (!del.Done())
            return false;
        // changes() counts the rows of the latest DELETE, so it has to be read before the numbers
        // are deleted below, which would replace the count.
        Stmt chk = Prepare(s, "SELECT changes()");
        if (chk.Step() != Step::Row)
            return false;  // not known whether it was there: nothing is deleted
        // Deleting an id that does not exist still succeeds, with a count of 0. The transaction
        // then commits and the answer is NotFound, not Io.
        found = chk.Int(0) > 0;
        Stmt nums = Prepare(s, "DELETE FROM contact_numbers WHERE contact=?");
        nums.Bind(1, id);
        return nums.Done();
    });
    if (!ok)
        return Status::Io;
    return found ? Status::Ok : Status::NotFound;
}

Status ListContacts(Store *store, std::vector<ContactRow> *out)
{
    out->clear();
    if (!store)
        return Status::Io;
    // Set only once every row has been read, so a read that never ran its body or stopped halfway
    // ends as Io.
    bool ok = false;
    store->Read([&](Store &s) {
        Stmt st = Prepare(s, "SELECT id, name FROM contacts ORDER BY id");
        Step r;
        while ((r = st.Step()) == Step::Row) {
            ContactRow c;
            c.id = st.Int(0);
            c.name = ToUtf16(st.Text(1));
            out->push_back(c);
        }
        if (r == Step::Error)
            return false;
        // The numbers are fetched with one query per contact, after the contact list is complete
        // but inside the same Read call.
        for (auto &c : *out) {
            Stmt n = Prepare(s, "SELECT field, number FROM contact_numbers WHERE contact=? ORDER BY rowid");
            n.Bind(1, c.id);
            while ((r = n.Step()) == Step::Row)
                c.numbers.push_back({n.Text(0), ToUtf16(n.Text(1)), std::string()});
            if (r == Step::Error)
                return false;
        }
        ok = true;
        return true;
    });
    if (!ok)
        out->clear();  // not part of the book as if it were all of it
    return ok ? Status::Ok : Status::Io;
}

Status FindContactByKey(Store *store, const std::string &match_key, ContactMatch *out)
{
    if (!store)
        return Status::Io;
    // Starts as Error so that a Read that fails before the query runs is reported as Io and not as
    // NotFound.
    Step r = Step::Error;
    store->Read([&](Store &s) {
        // If contacts 3 and 7 both have a number with this key, contact 3 is returned.
        Stmt st = Prepare(s,
            "SELECT n.contact, n.field, c.name FROM contact_numbers n JOIN contacts c ON c.id = n.contact "
            "WHERE n.match_key=? ORDER BY n.contact LIMIT 1");
        st.Bind(1, match_key);
        r = st.Step();
        // *out is written only for a match; on NotFound or Io it keeps what the caller had in it.
        if (r == Step::Row) {
            out->id = st.Int(0);
            out->field = st.Text(1);
            out->name = ToUtf16(st.Text(2));
        }
        return true;
    });
    switch (r) {
    case Step::Row:
        return Status::Ok;
    case Step::Done:
        return Status::NotFound;
    case Step::Error:
        break;
    }
    return Status::Io;
}

}  // namespace device
