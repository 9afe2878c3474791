#include "contacts.h"

#include "device/eventlog.h"
#include "device/store.h"
#include "device/text.h"
#include "numbermatch.h"

namespace pim {

namespace {

// Inserts one contact and its numbers inside the caller's transaction.
bool InsertContact(device::Store &s, const std::u16string &name, const std::vector<ContactNumber> &numbers,
                   const HomeNetwork &net, int64_t *id)
{
    device::Stmt ins = s.Prepare("INSERT INTO contacts(name) VALUES(?)");
    ins.Bind(1, device::ToUtf8(name));
    if (!ins.Done())
        return false;
    *id = s.LastInsertId();
    for (const auto &n : numbers) {
        device::Stmt num =
            s.Prepare("INSERT INTO contact_numbers(contact, field, number, match_key) VALUES(?,?,?,?)");
        num.Bind(1, *id).Bind(2, n.field).Bind(3, device::ToUtf8(n.number)).Bind(4, MatchKey(n.number, net));
        if (!num.Done())
            return false;
    }
    return true;
}

}  // namespace

int64_t AddContact(const std::u16string &name, const std::vector<ContactNumber> &numbers)
{
    device::Store *store = device::Store::Get();
    if (!store)
        return 0;
    HomeNetwork net = CurrentHomeNetwork();
    int64_t id = 0;
    bool ok = store->Write([&](device::Store &s) { return InsertContact(s, name, numbers, net, &id); });
    return ok ? id : 0;
}

std::vector<int64_t> AddContacts(const std::vector<Contact> &contacts)
{
    std::vector<int64_t> ids;
    device::Store *store = device::Store::Get();
    if (!store)
        return ids;
    HomeNetwork net = CurrentHomeNetwork();
    bool ok = store->Write([&](device::Store &s) {
        ids.clear();
        for (const auto &c : contacts) {
            int64_t id = 0;
            if (!InsertContact(s, c.name, c.numbers, net, &id))
                return false;
            ids.push_back(id);
        }
        return true;
    });
    if (!ok)
        ids.clear();
    return ids;
}

bool DeleteContact(int64_t id)
{
    device::Store *store = device::Store::Get();
    if (!store)
        return false;
    bool found = false;
    bool ok = store->Write([&](device::Store &s) {
        device::Stmt del = s.Prepare("DELETE FROM contacts WHERE id=?");
        del.Bind(1, id);
        if (!del.Done())
            return false;
        device::Stmt chk = s.Prepare("SELECT changes()");
        found = chk.Step() && chk.Int(0) > 0;
        device::Stmt nums = s.Prepare("DELETE FROM contact_numbers WHERE contact=?");
        nums.Bind(1, id);
        return nums.Done();
    });
    return ok && found;
}

std::vector<Contact> ListContacts()
{
    std::vector<Contact> out;
    device::Store *store = device::Store::Get();
    if (!store)
        return out;
    store->Read([&](device::Store &s) {
        device::Stmt st = s.Prepare("SELECT id, name FROM contacts ORDER BY id");
        while (st.Step()) {
            Contact c;
            c.id = st.Int(0);
            c.name = device::ToUtf16(st.Text(1));
            out.push_back(c);
        }
        for (auto &c : out) {
            device::Stmt n = s.Prepare("SELECT field, number FROM contact_numbers WHERE contact=? ORDER BY rowid");
            n.Bind(1, c.id);
            while (n.Step())
                c.numbers.push_back({n.Text(0), device::ToUtf16(n.Text(1))});
        }
        return true;
    });
    return out;
}

int64_t FindContactByNumber(const std::u16string &number, std::string *field, std::u16string *name)
{
    device::Store *store = device::Store::Get();
    if (!store)
        return 0;
    std::string key = MatchKey(number, CurrentHomeNetwork());
    if (key.empty())
        return 0;
    int64_t id = 0;
    store->Read([&](device::Store &s) {
        device::Stmt st = s.Prepare(
            "SELECT n.contact, n.field, c.name FROM contact_numbers n JOIN contacts c ON c.id = n.contact "
            "WHERE n.match_key=? ORDER BY n.contact LIMIT 1");
        st.Bind(1, key);
        if (st.Step()) {
            id = st.Int(0);
            if (field)
                *field = st.Text(1);
            if (name)
                *name = device::ToUtf16(st.Text(2));
        }
        return true;
    });
    return id;
}

}  // namespace pim
