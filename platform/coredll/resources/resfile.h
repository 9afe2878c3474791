// The reader of compiled resource files (.res, the 32-bit format that llvm-rc
// writes): a module's resource section and a localized resource module (.mui)
// are both such a file.
//
// A file is a sequence of entries, each DWORD aligned:
//   DWORD DataSize, DWORD HeaderSize,
//   TYPE and NAME, each an ordinal (0xFFFF, id) or a zero-terminated UTF-16
//   string, then padding to a DWORD boundary,
//   DWORD DataVersion, WORD MemoryFlags, WORD LanguageId, DWORD Version,
//   DWORD Characteristics, then the DataSize bytes of data.
// The first entry of a file is usually the empty marker entry (type and name
// ordinal 0, no data), which the reader skips.
//
// The reader takes bytes and never reads outside them: a truncated or corrupt
// file is refused as a whole with a reason, never half read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#ifndef WINCE_PLATFORM_API
#define WINCE_PLATFORM_API __attribute__((visibility("default")))
#endif

namespace wince {

// A resource type or name: an ordinal, or a string.
struct ResName {
    bool is_ordinal = true;
    uint16_t ordinal = 0;
    std::u16string name;

    static ResName Ordinal(uint16_t id)
    {
        ResName n;
        n.ordinal = id;
        return n;
    }
    static ResName Name(const std::u16string &s)
    {
        ResName n;
        n.is_ordinal = false;
        n.name = s;
        return n;
    }
    bool operator==(const ResName &o) const
    {
        return is_ordinal == o.is_ordinal && (is_ordinal ? ordinal == o.ordinal : name == o.name);
    }
    bool operator!=(const ResName &o) const { return !(*this == o); }
};

// Resource names compare without regard to case (ASCII letters, as resource
// compilers fold them), ordinals by value.
WINCE_PLATFORM_API bool SameResName(const ResName &a, const ResName &b);

struct ResEntry {
    ResName type;
    ResName name;
    uint16_t language = 0;
    uint16_t memory_flags = 0;
    uint32_t data_version = 0;
    uint32_t version = 0;
    uint32_t characteristics = 0;
    size_t offset = 0;  // of the data, from the start of the file
    uint32_t size = 0;  // DataSize
};

// Parses a whole file. On success *entries holds every entry but the empty
// marker, in file order, and true is returned; otherwise false with *error
// telling the first fault and its offset (*entries is then empty).
WINCE_PLATFORM_API bool ParseResFile(const uint8_t *data, size_t size, std::vector<ResEntry> *entries,
                                     std::string *error);

// A parsed file that owns its bytes. Entry data stays where it is for the
// life of the object, so pointers into it may be handed out.
class WINCE_PLATFORM_API ResFile {
public:
    // Takes the file's bytes; ok() tells whether they parsed.
    explicit ResFile(std::vector<uint8_t> bytes);
    bool ok() const { return ok_; }
    const std::string &error() const { return error_; }
    const std::vector<ResEntry> &entries() const { return entries_; }
    const uint8_t *Data(const ResEntry &e) const { return bytes_.data() + e.offset; }
    // The first entry of that type and name in the given language, or null.
    const ResEntry *Find(const ResName &type, const ResName &name, uint16_t language) const;
    // True when e is one of this file's entries (by address).
    bool Owns(const void *e) const;

private:
    std::vector<uint8_t> bytes_;
    std::vector<ResEntry> entries_;
    bool ok_ = false;
    std::string error_;
};

}  // namespace wince
