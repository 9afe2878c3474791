// The handset's access to the device registry: through COREDLL's registry
// API, so the handset sees (and traces, and fails) what the device does.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "regfile.h"

namespace handset {

HKEY RootKey(regfile::Root root);
// "HKLM\Software\Velmor" for messages.
std::string KeyDisplayName(regfile::Root root, const std::u16string &path);
// A registry result as words: "the key or value does not exist (2)".
std::string RegistryErrorText(LONG result);

// The values of an open key, in the registry's order.
LONG ReadValues(HKEY key, std::vector<regfile::Key::Value> *values);
// The names of an open key's subkeys, in the registry's order.
LONG ReadSubkeyNames(HKEY key, std::vector<std::u16string> *names);
// A key's path as the registry spells it (keys keep the spelling of the call
// that created them), read name by name without listing siblings; the path
// as given when it cannot be reached. *id (when given): the key's row.
std::u16string StoredSpelling(regfile::Root root, const std::u16string &path, int64_t *id = nullptr);
// A key and its whole subtree, under its stored spelling, the key first, then each subkey depth first.
LONG ReadTree(regfile::Root root, const std::u16string &path, std::vector<regfile::Key> *keys);

struct ImportCounts {
    int keys = 0;            // keys created or reached
    int keys_deleted = 0;    // [-KEY] sections whose key existed
    int values = 0;          // values set
    int values_deleted = 0;  // "name"=- entries whose value existed
};

// Applies a parsed file whole or not at all: every operation runs in one
// transaction of the image's store, rolled back when one of them fails.
// A [-KEY] or "name"=- of something missing is not a failure.
bool ApplyFile(const regfile::File &file, ImportCounts *counts, std::string *why);

}  // namespace handset
