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

// Adds a contact; returns its id, 0 when the store cannot be written.
PIM_API int64_t AddContact(const std::u16string &name, const std::vector<ContactNumber> &numbers);
// Adds many contacts in one transaction, all or none (an import, a test's
// large address book); their ids in order, empty when the store cannot be
// written.
PIM_API std::vector<int64_t> AddContacts(const std::vector<Contact> &contacts);
PIM_API bool DeleteContact(int64_t id);
PIM_API std::vector<Contact> ListContacts();
// The contact and field a number belongs to (id 0 when none).
PIM_API int64_t FindContactByNumber(const std::u16string &number, std::string *field, std::u16string *name);

}  // namespace pim
