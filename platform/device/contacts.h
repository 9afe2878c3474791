// The contacts table of the device image and its phone numbers, each number
// stored with its matching key. The store keeps the rows; the rules that
// turn a number into its key are pimstore's (numbermatch.h), which computes
// the keys and hands them in.
//
// Every operation answers Status::Io when the store fails, so a failed read
// is never taken for "no contact" or an empty address book.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store.h"

namespace device {

struct ContactNumberRow {
    std::string field;  // "mobile", "home", "work"
    std::u16string number;
    std::string match_key;  // the key the number is found by (for adding)
};

struct ContactRow {
    int64_t id = 0;
    std::u16string name;
    std::vector<ContactNumberRow> numbers;  // listed without their keys
};

// The contact a key leads to.
struct ContactMatch {
    int64_t id = 0;
    std::string field;
    std::u16string name;
};

// Adds contacts in one transaction, all or none; *ids gets their ids in
// order (empty on failure). Ok or Io.
Status AddContacts(Store *store, const std::vector<ContactRow> &contacts, std::vector<int64_t> *ids);
// Deletes a contact with its numbers: Ok, NotFound (no such contact) or Io.
Status DeleteContact(Store *store, int64_t id);
// Every contact with its numbers, by id: Ok or Io (then *out is empty).
Status ListContacts(Store *store, std::vector<ContactRow> *out);
// The contact with the lowest id that has a number of this key: Ok,
// NotFound or Io.
Status FindContactByKey(Store *store, const std::string &match_key, ContactMatch *out);

}  // namespace device
