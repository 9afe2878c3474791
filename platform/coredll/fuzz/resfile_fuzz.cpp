// Fuzz target of the .res reader: any bytes either parse into entries that
// lie inside them or are refused; nothing is read outside them.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "resources/resfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<wince::ResEntry> entries;
    std::string error;
    if (!wince::ParseResFile(data, size, &entries, &error)) {
        if (!entries.empty() || error.empty())
            abort();
        return 0;
    }
    for (const wince::ResEntry &e : entries) {
        if (e.offset > size || e.size > size - e.offset)
            abort();
        if ((!e.type.is_ordinal && e.type.name.empty()) || (!e.name.is_ordinal && e.name.name.empty()))
            abort();
    }
    return 0;
}
