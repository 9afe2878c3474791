/*
 * Splits the bytes of a resource file into a list of entries and answers lookups on it.
 * ParseResFile walks the entries front to back with a bounds-checked reader: two sizes first, then
 * the remaining header fields through a second reader that ends where the header does. ResFile
 * keeps the bytes and runs the parse once, in its constructor. Find and Owns then work on the
 * resulting list, and the pointers Find hands out point into it.
 */
#include "resources/resfile.h"

#include <cstring>

namespace wince {
namespace {

// Minimal header: two DWORD sizes, two ordinals, the five fixed fields.
constexpr uint32_t kMinHeader = 32;

// Keeps pos_ <= end_: the constructor's caller must start it that way, and each step checks before
// it advances. The unsigned subtraction end_ - pos_ would wrap to a huge count otherwise.
class Cursor {
public:
    Cursor(const uint8_t *data, size_t end, size_t pos) : data_(data), end_(end), pos_(pos) {}
    size_t pos() const { return pos_; }
    bool Word(uint16_t *v)
    {
        if (end_ - pos_ < 2)
            return false;
        *v = (uint16_t)(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool Dword(uint32_t *v)
    {
        if (end_ - pos_ < 4)
            return false;
        *v = data_[pos_] | data_[pos_ + 1] << 8 | data_[pos_ + 2] << 16 | (uint32_t)data_[pos_ + 3] << 24;
        pos_ += 4;
        return true;
    }
    // An ordinal (0xFFFF, id) or a zero-terminated string.
    bool Name(ResName *out)
    {
        uint16_t first;
        if (!Word(&first))
            return false;
        if (first == 0xFFFF) {
            out->is_ordinal = true;
            out->name.clear();
            return Word(&out->ordinal);
        }
        out->is_ordinal = false;
        out->name.clear();
        // The word already read is the first character, so a leading zero yields an empty name and
        // still succeeds; ParseResFile refuses that case.
        for (uint16_t c = first; c != 0;) {
            out->name.push_back((char16_t)c);
            if (!Word(&c))
                return false;
        }
        return true;
    }
    bool AlignDword()
    {
        // Rounds up from the start of the data, not of the header: 38 becomes 40, and 40 stays.
        size_t aligned = (pos_ + 3) & ~(size_t)3;
        if (aligned > end_)
            return false;
        pos_ = aligned;
        return true;
    }

private:
    const uint8_t *data_;
    size_t end_;
    size_t pos_;
};

std::string At(const char *what, size_t offset) { return std::string(what) + " at offset " + std::to_string(offset); }

char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? (char16_t)(c - 32) : c; }

}  // namespace

// An ordinal never equals a string, so ordinal 5 and "5" differ. Strings ignore case for a to z
// only; other characters must match exactly.
bool SameResName(const ResName &a, const ResName &b)
{
    if (a.is_ordinal || b.is_ordinal)
        return a.is_ordinal && b.is_ordinal && a.ordinal == b.ordinal;
    if (a.name.size() != b.name.size())
        return false;
    for (size_t i = 0; i < a.name.size(); ++i)
        if (FoldAscii(a.name[i]) != FoldAscii(b.name[i]))
            return false;
    return true;
}

bool ParseResFile(const uint8_t *data, size_t size, std::vector<ResEntry> *entries, std::string *error)
{
    entries->clear();
    // Collected apart, so a failure midway leaves *entries empty instead of half filled.
    std::vector<ResEntry> out;
    size_t pos = 0;
    while (pos < size) {
        const size_t start = pos;
        Cursor c(data, size, pos);
        uint32_t data_size = 0, header_size = 0;
        if (!c.Dword(&data_size) || !c.Dword(&header_size)) {
            *error = At("truncated entry header", start);
            return false;
        }
        // The minimum also guarantees that pos advances on every round, and the upper bound keeps
        // size - header_end below from wrapping.
        if (header_size < kMinHeader || header_size % 4 != 0 || header_size > size - start) {
            *error = At("bad header size", start);
            return false;
        }
        // The header's own fields must lie inside HeaderSize.
        const size_t header_end = start + header_size;
        Cursor h(data, header_end, c.pos());
        ResEntry e;
        uint16_t lang = 0;
        if (!h.Name(&e.type) || !h.Name(&e.name) || !h.AlignDword() || !h.Dword(&e.data_version) ||
            !h.Word(&e.memory_flags) || !h.Word(&lang) || !h.Dword(&e.version) || !h.Dword(&e.characteristics)) {
            *error = At("header fields run past the header size", start);
            return false;
        }
        if ((!e.type.is_ordinal && e.type.name.empty()) || (!e.name.is_ordinal && e.name.name.empty())) {
            *error = At("empty type or name string", start);
            return false;
        }
        e.language = lang;
        e.offset = header_end;
        e.size = data_size;
        if (data_size > size - header_end) {
            *error = At("data runs past the end of the file", start);
            return false;
        }
        size_t next = header_end + data_size;
        // With header_end 32 and 5 data bytes, 37 is rounded up to 40; if the file stops at 37,
        // next becomes 37 and the loop ends.
        next = (next + 3) & ~(size_t)3;
        if (next > size) {
            // Padding of the last entry may be missing only if nothing follows.
            next = size;
        }
        // An empty entry with type 0 and name 0 is checked like the others but not listed,
        // wherever it stands.
        const bool marker = e.type.is_ordinal && e.type.ordinal == 0 && e.name.is_ordinal && e.name.ordinal == 0 &&
                            data_size == 0;
        if (!marker)
            out.push_back(std::move(e));
        pos = next;
    }
    *entries = std::move(out);
    return true;
}

ResFile::ResFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes))
{
    ok_ = ParseResFile(bytes_.data(), bytes_.size(), &entries_, &error_);
}

// The language must match exactly, with no fallback to another one; among duplicates the first in
// file order wins.
const ResEntry *ResFile::Find(const ResName &type, const ResName &name, uint16_t language) const
{
    for (const ResEntry &e : entries_)
        if (e.language == language && SameResName(e.type, type) && SameResName(e.name, name))
            return &e;
    return nullptr;
}

bool ResFile::Owns(const void *e) const
{
    if (entries_.empty())
        return false;
    const ResEntry *p = static_cast<const ResEntry *>(e);
    const ResEntry *first = entries_.data();
    // Compare as integers: a foreign pointer must not be compared relationally.
    uintptr_t v = (uintptr_t)p, lo = (uintptr_t)first, hi = (uintptr_t)(first + entries_.size());
    // The remainder test refuses an address inside the array that is not the start of an entry.
    return v >= lo && v < hi && (v - lo) % sizeof(ResEntry) == 0;
}

}  // namespace wince
