// Character classes and case mapping of UTF-16 units, as iswctype, towlower,
// towupper and _wcslwr see them.

#include <windows.h>

#include "../device/text.h"

namespace {

bool IsUnicodeSpace(WCHAR c)
{
    return (c >= 0x0009 && c <= 0x000D) || c == 0x0020 || c == 0x0085 || c == 0x00A0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

}  // namespace

extern "C" {

// The tests are independent and their bits add up: a tab comes out as _SPACE, _BLANK and _CONTROL
// together.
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
    // Case is found by mapping: a unit that folding changes is upper case, otherwise one that
    // unfolding changes is lower case. Both get 0x0100, which the punctuation test below uses to
    // rule out letters.
    if (device::FoldCodePoint(c) != c)
        cls |= _UPPER | 0x0100;
    else if (device::UnfoldCodePoint(c) != c)
        cls |= _LOWER | 0x0100;
    // Punctuation is what remains of printable ASCII, so '_' counts, while units from 0x80 up
    // never do.
    if (c < 0x80 && c > 0x20 && !(cls & (_DIGIT | 0x0100)) && c != 0x7F)
        cls |= _PUNCT;
    return cls;
}

__attribute__((visibility("default"))) WCHAR WinceCharLower(WCHAR c)
{
    char32_t f = device::FoldCodePoint(c);
    // A mapping that does not fit one UTF-16 unit is dropped and c comes back unchanged.
    return f < 0x10000 ? (WCHAR)f : c;
}

__attribute__((visibility("default"))) WCHAR WinceCharUpper(WCHAR c)
{
    char32_t u = device::UnfoldCodePoint(c);
    return u < 0x10000 ? (WCHAR)u : c;
}

}  // extern "C"
