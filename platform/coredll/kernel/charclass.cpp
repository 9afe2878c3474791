// Character classes and case mapping of UTF-16 units, as iswctype, towlower,
// towupper and _wcslwr see them.

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace {

bool IsUnicodeSpace(WCHAR c)
{
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

struct CaseEntry {
    uint16_t unit, lower, upper, flags;
};

constexpr uint16_t kUpperCase = 1, kLowerCase = 2;

// The simple case mappings (not the case folding the registry compares by:
// folding turns MICRO SIGN into mu and final sigma into sigma, which
// lower-casing must not).
const CaseEntry kCaseTable[] = {
#include "kernel/casemap_table.inc"
};

const CaseEntry *FindCase(WCHAR c)
{
    auto it = std::lower_bound(std::begin(kCaseTable), std::end(kCaseTable), (uint16_t)c,
                               [](const CaseEntry &e, uint16_t v) { return e.unit < v; });
    return it != std::end(kCaseTable) && it->unit == c ? it : nullptr;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) unsigned short WinceCharClass(WCHAR c)
{
    unsigned short cls = 0;
    if (IsUnicodeSpace(c))
        cls |= _SPACE;
    if (c == u' ' || c == u'\t' || c == 0x00A0 || c == 0x3000)
        cls |= _BLANK;
    if (c >= u'0' && c <= u'9')
        cls |= _DIGIT | _HEX;
    if ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))
        cls |= _HEX;
    if (c < 0x20 || (c >= 0x7F && c < 0xA0))
        cls |= _CONTROL;
    if (const CaseEntry *e = FindCase(c)) {
        if (e->flags & kUpperCase)
            cls |= _UPPER | 0x0100;
        if (e->flags & kLowerCase)
            cls |= _LOWER | 0x0100;
    }
    if (c < 0x80 && c > 0x20 && !(cls & (_DIGIT | 0x0100)) && c != 0x7F)
        cls |= _PUNCT;
    return cls;
}

__attribute__((visibility("default"))) WCHAR WinceCharLower(WCHAR c)
{
    const CaseEntry *e = FindCase(c);
    return e ? (WCHAR)e->lower : c;
}

__attribute__((visibility("default"))) WCHAR WinceCharUpper(WCHAR c)
{
    const CaseEntry *e = FindCase(c);
    return e ? (WCHAR)e->upper : c;
}

}  // extern "C"
