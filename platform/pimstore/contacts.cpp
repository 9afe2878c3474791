// The pack's view of the image's contacts: pimstore's number-matching rules
// (numbermatch.h) over the contacts table that platform/device keeps
// (device/contacts.h). The keys are computed here, in the home network the
// device settings give.

#include "contacts.h"

#include "device/contacts.h"
#include "device/store.h"
#include "numbermatch.h"

namespace pim {

namespace {

// Pairs each number as entered with its match key, so a row can be shown unchanged yet found under
// another spelling of the same number. The keys hold for the network passed in;
// FindContactByNumber must build its key with the same MatchKey or nothing would match.
device::ContactRow RowOf(const std::u16string &name, const std::vector<ContactNumber> &numbers,
                         const HomeNetwork &net)
{
    device::ContactRow row;
    row.name = name;
    for (const auto &n : numbers)
        row.numbers.push_back({n.field, n.number, MatchKey(n.number, net)});
    return row;
}

ContactResult ResultOf(device::Status s)
{
    switch (s) {
    case device::Status::Ok:
        return ContactResult::Ok;
    case device::Status::NotFound:
        return ContactResult::NotFound;
    // Both end in Failed, so a store problem is never taken for a missing contact.
    case device::Status::KeyDeleted:
    case device::Status::Io:
        break;
    }
    return ContactResult::Failed;
}

}  // namespace

int64_t AddContact(const std::u16string &name, const std::vector<ContactNumber> &numbers)
{
    device::Store *store = device::Store::Get();
    if (!store)
        return 0;
    std::vector<int64_t> ids;
    // One row must give exactly one id; any other outcome is reported as 0, the same as having no
    // store.
    if (device::AddContacts(store, {RowOf(name, numbers, CurrentHomeNetwork())}, &ids) != device::Status::Ok ||
        ids.size() != 1)
        return 0;
    return ids[0];
}

std::vector<int64_t> AddContacts(const std::vector<Contact> &contacts)
{
    std::vector<int64_t> ids;
    device::Store *store = device::Store::Get();
    if (!store)
        return ids;
    // Read once before the loop, so that every row of the batch is keyed by the same network
    // settings.
    HomeNetwork net = CurrentHomeNetwork();
    std::vector<device::ContactRow> rows;
    rows.reserve(contacts.size());
    for (const auto &c : contacts)
        rows.push_back(RowOf(c.name, c.numbers, net));
    device::AddContacts(store, rows, &ids);  // empty on failure
    return ids;
}

ContactResult DeleteContact(int64_t id)
{
    return ResultOf(device::DeleteContact(device::Store::Get(), id));
}

ContactResult ListContacts(std::vector<Contact> *out)
{
    out->clear();
    std::vector<device::ContactRow> rows;
    device::Status s = device::ListContacts(device::Store::Get(), &rows);
    for (const auto &r : rows) {
        Contact c;
        c.id = r.id;
        c.name = r.name;
        // The match key is dropped here; callers see only the field and the number as stored.
        for (const auto &n : r.numbers)
            c.numbers.push_back({n.field, n.number});
        out->push_back(std::move(c));
    }
    return ResultOf(s);
}

ContactResult FindContactByNumber(const std::u16string &number, int64_t *id, std::string *field,
                                  std::u16string *name)
{
    // Cleared before anything can return, so *id is 0 on every result but Ok. *field and *name are
    // written only on a match and otherwise keep what the caller had in them.
    if (id)
        *id = 0;
    device::Store *store = device::Store::Get();
    // Checked before the number is looked at: without a store even a number with no digits gives
    // Failed, not NotFound.
    if (!store)
        return ContactResult::Failed;
    std::string key = MatchKey(number, CurrentHomeNetwork());
    // An empty key means the number had no digits, so the table is not searched.
    if (key.empty())
        return ContactResult::NotFound;
    device::ContactMatch m;
    device::Status s = device::FindContactByKey(store, key, &m);
    if (s == device::Status::Ok) {
        if (id)
            *id = m.id;
        if (field)
            *field = m.field;
        if (name)
            *name = m.name;
    }
    return ResultOf(s);
}

}  // namespace pim
