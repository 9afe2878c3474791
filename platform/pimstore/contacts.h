// The contacts kept in the device image.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#ifndef PIM_API
#define PIM_API __attribute__((visibility("default")))
#endif

namespace pim {

struct ContactNumber {
    std::string field;  // "mobile", "home", "work"
    std::u16string number;
};

struct Contact {
    int64_t id = 0;
    std::u16string name;
    std::vector<ContactNumber> numbers;
};

// What a lookup, a listing or a deletion found. Failed is the store failing
// (it cannot be opened or read): never "no contact".
enum class ContactResult {
    Ok,
    NotFound,
    Failed,
};

// Adds a contact; returns its id, 0 when the store cannot be written.
PIM_API int64_t AddContact(const std::u16string &name, const std::vector<ContactNumber> &numbers);
// Adds many contacts in one transaction, all or none (an import, a test's
// large address book); their ids in order, empty when the store cannot be
// written.
PIM_API std::vector<int64_t> AddContacts(const std::vector<Contact> &contacts);
// Ok, NotFound (no such contact) or Failed.
PIM_API ContactResult DeleteContact(int64_t id);
// Every contact, by id: Ok, or Failed (then *out is empty).
PIM_API ContactResult ListContacts(std::vector<Contact> *out);
// The contact and field a number belongs to: Ok, NotFound (no contact has
// it, or it has no digits to match) or Failed. The outputs may be null.
PIM_API ContactResult FindContactByNumber(const std::u16string &number, int64_t *id, std::string *field,
                                          std::u16string *name);

}  // namespace pim
