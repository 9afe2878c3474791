// The catalogue of device settings: every setting of the image that a part of
// the tree reads or writes, with the shape of its value, what its reader uses
// when it is not set, and what it means. This is the one place a new setting
// is added; `handset settings` lists, checks and explains the settings from
// it, and handset_tests fail when a setting name used in the sources is
// missing here or an entry here is no longer used.
//
// A name with a variable part is a pattern: "worker.answer.<message>" stands
// for worker.answer.1355, worker.answer.1389, ... The part in angle brackets
// is a decimal number, or one of the words the entry lists.
#pragma once

#include <cstdint>
#include <string>

namespace device {

class Store;

struct SettingInfo {
    const char *name;      // the name, or a pattern with one <part>
    const char *shape;     // what a value looks like, for a person
    const char *fallback;  // what the reader uses when it is not set
    const char *meaning;   // one line
    const char *part;      // a pattern's words "a|b|c", or null for a number
    // Who writes a setting that `handset settings set` does not take, as a
    // phrase ("the handset itself", "handset network"); null when it does.
    const char *kept_by;
    bool provisioned;  // handset image init stores the fallback
    bool test_only;    // only the tests set it, to reach a path they check
    // Checks a value given by a person and puts it in its stored form;
    // false with a reason. Null exactly when kept_by is set.
    bool (*check)(const std::string &value, std::string *stored, std::string *why);
};

// The catalogue, ending with a row whose name is null.
const SettingInfo *SettingCatalogue();

// The entry of a setting name: the entry of that name, or the pattern it is
// an instance of; null for a name the catalogue does not have.
const SettingInfo *FindSetting(const std::string &name);
// True when the entry is a pattern, and when name is one of its instances.
bool IsSettingPattern(const SettingInfo &entry);
bool MatchesSetting(const SettingInfo &entry, const std::string &name);

// Stores the fallback of every provisioned setting; false when the store
// refused one.
bool ProvisionSettings(Store *store);

// A whole string as a number, decimal (with a sign) or 0x hex; false for
// anything else, white space and overflow included.
bool ParseSettingNumber(const std::string &text, int64_t *out);

}  // namespace device
