// handset contacts: the device's address book, kept in the image (pimstore).
//
// Numbers are stored with their matching key, so the phone finds the contact
// of a number in any of its forms (+49 30 1234567, 030 1234567, ...) without
// scanning the address book; `contacts find` shows what a number matches.

#include <cstdio>

#include "cli.h"
#include "device/store.h"
#include "device/text.h"
#include "fileio.h"
#include "pimstore/contacts.h"
#include "vcard.h"

namespace handset {
namespace {

// The only field words accepted before a number, matched exactly, so "Mobile" is refused. The
// complaint in ParseNumberArgument spells out the same words and has to change with this list.
const char *const kFields[] = {"mobile", "home", "work"};

bool IsField(const std::string &f)
{
    for (const char *k : kFields)
        if (f == k)
            return true;
    return false;
}

bool HasDigit(const std::string &s) { return s.find_first_of("0123456789") != std::string::npos; }

// "[FIELD:]NUMBER"; the field is mobile when none is given.
bool ParseNumberArgument(const std::string &arg, pim::ContactNumber *out, std::string *why)
{
    std::string field = "mobile", number = arg;
    // The first colon splits the argument: "work:030 1234567" gives field "work" and number "030
    // 1234567". With nothing before the colon the field is empty, and that is refused as unknown
    // instead of falling back to mobile.
    size_t colon = arg.find(':');
    if (colon != std::string::npos) {
        field = arg.substr(0, colon);
        number = arg.substr(colon + 1);
        if (!IsField(field)) {
            *why = "unknown field '" + field + "' (mobile, home or work)";
            return false;
        }
    }
    // CheckDialString also admits '*', '#' and pauses, so a digit is demanded first: "*#" stops
    // here.
    if (!HasDigit(number)) {
        *why = "'" + Listed(number) + "' is not a phone number";
        return false;
    }
    if (!CheckDialString(number, why))
        return false;
    // *out is filled only once every check has passed. The number keeps its spaces and punctuation
    // as typed.
    out->field = field;
    out->number = device::ToUtf16(number);
    return true;
}

// Prints id, name and numbers separated by tabs, the numbers joined by ", ", as in 7, Taxi,
// "mobile:123, work:456". A contact without numbers ends after its name, with no second tab.
// Listed escapes tabs and line breaks inside the texts, which keeps the columns intact.
void PrintContact(const pim::Contact &c)
{
    printf("%lld\t%s", (long long)c.id, Listed(device::ToUtf8(c.name)).c_str());
    for (size_t i = 0; i < c.numbers.size(); ++i)
        printf("%s%s:%s", i ? ", " : "\t", Listed(c.numbers[i].field).c_str(),
               Listed(device::ToUtf8(c.numbers[i].number)).c_str());
    printf("\n");
}

int Add(const Context &ctx, const Args &args)
{
    if (args.size() < 2)
        return UsageError(ctx, "contacts add takes a name and at least one number");
    if (args[0].empty())
        return UsageError(ctx, "a contact needs a name");
    pim::Contact c;
    c.name = device::ToUtf16(args[0]);
    // Every number is parsed before AddContact is called, so one bad argument leaves the address
    // book as it was.
    for (size_t i = 1; i < args.size(); ++i) {
        pim::ContactNumber n;
        std::string why;
        if (!ParseNumberArgument(args[i], &n, &why))
            return UsageError(ctx, why);
        c.numbers.push_back(n);
    }
    // Id 0 means the contact was not stored.
    int64_t id = pim::AddContact(c.name, c.numbers);
    if (!id)
        return FailStore("cannot store the contact in the device image");
    printf("added contact %lld\n", (long long)id);
    return 0;
}

int List(const Context &ctx, const Args &args)
{
    if (!args.empty())
        return UsageError(ctx, "contacts list takes no arguments");
    std::vector<pim::Contact> all;
    if (pim::ListContacts(&all) != pim::ContactResult::Ok)
        return FailStore("cannot read the contacts of the device image");
    for (const auto &c : all)
        PrintContact(c);
    return 0;
}

int Delete(const Context &ctx, const Args &args)
{
    int64_t id;
    // The order of the tests matters: args[0] is read only when there is exactly one argument, and
    // id has a value only after ParseInt64 succeeds.
    if (args.size() != 1 || !ParseInt64(args[0], &id) || id <= 0)
        return UsageError(ctx, "contacts delete takes the id of a contact (contacts list shows them)");
    switch (pim::DeleteContact(id)) {
    case pim::ContactResult::Ok:
        break;
    case pim::ContactResult::NotFound:
        return Fail("there is no contact " + args[0]);
    case pim::ContactResult::Failed:
        return FailStore("cannot delete contact " + args[0] + " from the device image");
    }
    printf("deleted contact %lld\n", (long long)id);
    return 0;
}

int Find(const Context &ctx, const Args &args)
{
    if (args.size() != 1)
        return UsageError(ctx, "contacts find takes one number");
    std::string field;
    std::u16string name;
    int64_t id = 0;
    // Unlike contacts add, the text goes to the lookup without a format check. A number without a
    // contact is reported on stdout, and only the exit code 1 sets it apart from a match.
    switch (pim::FindContactByNumber(device::ToUtf16(args[0]), &id, &field, &name)) {
    case pim::ContactResult::Ok:
        break;
    case pim::ContactResult::NotFound:
        printf("no contact has %s\n", Listed(args[0]).c_str());
        return kExitFailed;
    case pim::ContactResult::Failed:
        return FailStore("cannot read the contacts of the device image");
    }
    printf("%lld\t%s\t%s\n", (long long)id, Listed(device::ToUtf8(name)).c_str(), Listed(field).c_str());
    return 0;
}

int Import(const Context &ctx, const Args &args)
{
    if (args.size() != 1)
        return UsageError(ctx, "contacts import takes one vCard file (- for standard input)");
    std::string text, why;
    if (!ReadInputFile(args[0], kVCardInput, &text, &why))
        return Fail(why);
    std::vector<pim::Contact> contacts;
    VCardError error;
    // The whole file is parsed before the store is touched; a bad card is reported as file:line:
    // reason. A file that parses to no contacts skips the store and counts as a successful import
    // of 0.
    if (!ParseVCards(text, &contacts, &error))
        return Fail(args[0] + ":" + std::to_string(error.line) + ": " + error.why + "; nothing was imported");
    // All or nothing: one transaction for the whole file.
    if (!contacts.empty() && pim::AddContacts(contacts).size() != contacts.size())
        return FailStore("cannot store the contacts in the device image; nothing was imported");
    printf("imported %zu contacts from %s\n", contacts.size(), args[0].c_str());
    return 0;
}

}  // namespace

int RunContacts(const Context &ctx, Args args)
{
    if (args.empty())
        return UsageError(ctx, "contacts needs a command");
    std::string cmd = args[0];
    // Dropping the command word leaves each command its own arguments from index 0: "delete 5"
    // reaches Delete as just "5".
    args.erase(args.begin());
    int code;
    // The store pointer is only tested, since the pim calls take no store argument. Opening comes
    // before the command word is looked at, so without an image even an unknown command ends with
    // the image's failure code.
    if (!OpenImage(ctx, &code))
        return code;
    if (cmd == "add")
        return Add(ctx, args);
    if (cmd == "list")
        return List(ctx, args);
    if (cmd == "delete")
        return Delete(ctx, args);
    if (cmd == "find")
        return Find(ctx, args);
    if (cmd == "import")
        return Import(ctx, args);
    return UsageError(ctx, "unknown contacts command '" + cmd + "'");
}

}  // namespace handset
