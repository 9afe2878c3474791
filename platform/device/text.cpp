/*
 * Converts names between UTF-16 and UTF-8 and folds them into keys for case-insensitive lookup.
 * UTF-16 input is split into code points by one walker and written by one UTF-8 encoder; folding
 * puts a table lookup between the two. The decoder for the other direction accepts encoded
 * surrogates, so even malformed UTF-16 survives the round trip. The only state is the constant
 * folding table and its inverse, which is built on the first non-ASCII unfold.
 */
#include "text.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

namespace device {
namespace {

struct FoldEntry {
    uint32_t from, to;
};

// Must be sorted by ascending from, since FoldCodePoint searches it by bisection.
const FoldEntry kFoldTable[] = {
#include "casefold_table.inc"
};

// Appends without validating c: a lone surrogate falls into the three-byte branch. U+20AC, for
// example, becomes E2 82 AC.
void PutUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += (char)c;
    } else if (c < 0x800) {
        out += (char)(0xC0 | (c >> 6));
        out += (char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += (char)(0xE0 | (c >> 12));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    } else {
        out += (char)(0xF0 | (c >> 18));
        out += (char)(0x80 | ((c >> 12) & 0x3F));
        out += (char)(0x80 | ((c >> 6) & 0x3F));
        out += (char)(0x80 | (c & 0x3F));
    }
}

// Walks UTF-16 code points; unpaired surrogates come out as themselves.
template <typename F>
void ForEachCodePoint(const char16_t *s, size_t n, F f)
{
    for (size_t i = 0; i < n; ++i) {
        char32_t c = s[i];
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The i + 1 < n test comes
        // before the look at the next unit, so a high surrogate at the end is passed on alone.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        f(c);
    }
}

}  // namespace

std::string ToUtf8(const char16_t *s, size_t n)
{
    std::string out;
    out.reserve(n);
    ForEachCodePoint(s, n, [&](char32_t c) { PutUtf8(out, c); });
    return out;
}

std::string ToUtf8(const std::u16string &s) { return ToUtf8(s.data(), s.size()); }

std::u16string ToUtf16(const std::string &s)
{
    std::u16string out;
    out.reserve(s.size());
    const auto *p = reinterpret_cast<const unsigned char *>(s.data());
    size_t n = s.size(), i = 0;
    while (i < n) {
        unsigned char b = p[i];
        char32_t c;
        size_t len;
        if (b < 0x80) {
            c = b;
            len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            len = 4;
        } else {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // A sequence cut off by the end of the string fails here, before any byte past the end is
        // read.
        bool ok = i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                c = (c << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms and values past U+10FFFF are invalid; surrogates are
        // accepted so that names written by ToUtf8 read back unchanged.
        if (ok && ((len == 2 && c < 0x80) || (len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF))))
            ok = false;
        // Only the lead byte is skipped, so decoding resumes at the very next byte and valid text
        // after a broken sequence is kept: E2 82 41 becomes U+FFFD, U+FFFD, 'A'.
        if (!ok) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += (char16_t)(0xD800 + (c >> 10));
            out += (char16_t)(0xDC00 + (c & 0x3FF));
        } else {
            out += (char16_t)c;
        }
        i += len;
    }
    return out;
}

char32_t FoldCodePoint(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    auto it = std::lower_bound(std::begin(kFoldTable), std::end(kFoldTable), (uint32_t)c,
                               [](const FoldEntry &e, uint32_t v) { return e.from < v; });
    if (it != std::end(kFoldTable) && it->from == c)
        return it->to;
    return c;
}

char32_t UnfoldCodePoint(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') ? c - 32 : c;
    // The folding table turned around once: {to, lowest from}, sorted by to.
    static const std::vector<FoldEntry> *inverse = [] {
        auto *v = new std::vector<FoldEntry>();
        for (const FoldEntry &e : kFoldTable)
            if (e.from >= 0x80)
                v->push_back(FoldEntry{e.to, e.from});
        // Sorting by original code point within one folded value lets unique keep the lowest:
        // U+03A3 and U+03C2 both fold to U+03C3, and U+03A3 stays.
        std::sort(v->begin(), v->end(), [](const FoldEntry &a, const FoldEntry &b) {
            return a.from != b.from ? a.from < b.from : a.to < b.to;
        });
        v->erase(std::unique(v->begin(), v->end(), [](const FoldEntry &a, const FoldEntry &b) {
            return a.from == b.from;
        }), v->end());
        return v;
    }();
    auto it = std::lower_bound(inverse->begin(), inverse->end(), (uint32_t)c,
                               [](const FoldEntry &e, uint32_t v) { return e.from < v; });
    return it != inverse->end() && it->from == c ? it->to : c;
}

void FoldInto(const char16_t *s, size_t n, std::string *out)
{
    // Names are nearly always ASCII: fold that part without the table,
    // straight into the buffer.
    out->resize(n);
    char *p = &(*out)[0];
    size_t i = 0;
    for (; i < n && s[i] < 0x80; ++i) {
        char16_t c = s[i];
        p[i] = (char)(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    // Cuts the buffer to the ASCII prefix; the rest is appended, as it may need more bytes than
    // units. "Ab" followed by U+00C4 keeps two bytes and gains C3 A4. The prefix cannot end inside
    // a surrogate pair.
    out->resize(i);
    if (i < n)
        ForEachCodePoint(s + i, n - i, [&](char32_t c) { PutUtf8(*out, FoldCodePoint(c)); });
}

std::string Fold(const char16_t *s, size_t n)
{
    std::string out;
    FoldInto(s, n, &out);
    return out;
}

std::string Fold(const std::u16string &s) { return Fold(s.data(), s.size()); }

// Invalid bytes turn into U+FFFD before folding, so different malformed inputs can share a key.
std::string FoldUtf8(const std::string &s) { return Fold(ToUtf16(s)); }

}  // namespace device
