// The C runtime's wide-string functions for WCHAR (UTF-16 units).
//
// They are inline overloads, never exported: an exported wcslen would replace
// glibc's wchar_t one for the whole process. The overloads take char16_t, so
// they never collide with the wchar_t functions of <wchar.h>.
#pragma once

#include "windef.h"

#ifdef __cplusplus

inline size_t wcslen(const WCHAR *s)
{
    const WCHAR *p = s;
    while (*p)
        ++p;
    return (size_t)(p - s);
}

// The bound is tested before the unit is read, so nothing at or beyond s[max] is touched. Without
// a terminator in range the result is max.
inline size_t wcsnlen(const WCHAR *s, size_t max)
{
    size_t n = 0;
    while (n < max && s[n])
        ++n;
    return n;
}

// The terminator is copied by the loop condition itself, so dst needs wcslen(src) + 1 units.
inline WCHAR *wcscpy(WCHAR *dst, const WCHAR *src)
{
    WCHAR *d = dst;
    while ((*d++ = *src++) != 0) {
    }
    return dst;
}

// Writes exactly n units. With n = 4, "ab" becomes a, b, 0, 0, but "abcd" fills all four and
// leaves dst without a terminator, so callers must add one themselves when src may be that long.
inline WCHAR *wcsncpy(WCHAR *dst, const WCHAR *src, size_t n)
{
    size_t i = 0;
    for (; i < n && src[i]; ++i)
        dst[i] = src[i];
    for (; i < n; ++i)
        dst[i] = 0;
    return dst;
}

inline WCHAR *wcscat(WCHAR *dst, const WCHAR *src)
{
    wcscpy(dst + wcslen(dst), src);
    return dst;
}

// Orders by UTF-16 unit value, not by language rules. The loop needs to test only a for the end,
// since equal units mean b ends there too.
inline int wcscmp(const WCHAR *a, const WCHAR *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return (int)(uint16_t)*a - (int)(uint16_t)*b;
}

inline int wcsncmp(const WCHAR *a, const WCHAR *b, size_t n)
{
    for (; n; --n, ++a, ++b) {
        if (*a != *b)
            return (int)(uint16_t)*a - (int)(uint16_t)*b;
        // Both strings end here, so stopping keeps the loop from reading past their terminators
        // when n is larger. An n of 0 compares equal.
        if (!*a)
            return 0;
    }
    return 0;
}

inline const WCHAR *wcschr(const WCHAR *s, WCHAR c)
{
    for (;; ++s) {
        // The match is tested before the end, so searching for 0 returns the terminator's address
        // rather than null.
        if (*s == c)
            return s;
        if (!*s)
            return nullptr;
    }
}
inline WCHAR *wcschr(WCHAR *s, WCHAR c) { return const_cast<WCHAR *>(wcschr((const WCHAR *)s, c)); }

inline const WCHAR *wcsrchr(const WCHAR *s, WCHAR c)
{
    const WCHAR *last = nullptr;
    for (;; ++s) {
        if (*s == c)
            last = s;
        if (!*s)
            return last;
    }
}
inline WCHAR *wcsrchr(WCHAR *s, WCHAR c) { return const_cast<WCHAR *>(wcsrchr((const WCHAR *)s, c)); }

inline const WCHAR *wcsstr(const WCHAR *hay, const WCHAR *needle)
{
    // An empty needle matches at the start, even when hay is empty too and the loop below would
    // not run.
    if (!*needle)
        return hay;
    for (; *hay; ++hay) {
        const WCHAR *h = hay, *n = needle;
        // Each start position compares afresh: for "aab" and "ab", position 0 fails at its second
        // unit and position 1 matches. Running out of needle is the match; running out of hay is
        // not.
        while (*h && *n && *h == *n) {
            ++h;
            ++n;
        }
        if (!*n)
            return hay;
    }
    return nullptr;
}
inline WCHAR *wcsstr(WCHAR *hay, const WCHAR *needle)
{
    return const_cast<WCHAR *>(wcsstr((const WCHAR *)hay, needle));
}

// Character classes as the device's C runtime reports them.
typedef unsigned short wctype_t16;
#define _UPPER 0x0001
#define _LOWER 0x0002
#define _DIGIT 0x0004
#define _SPACE 0x0008
#define _PUNCT 0x0010
#define _CONTROL 0x0020
#define _BLANK 0x0040
#define _HEX 0x0080
// Combines 0x0100 with _UPPER and _LOWER. As iswctype accepts a character having at least one bit
// of the mask, either case bit alone is enough.
#define _ALPHA 0x0103

WINCE_EXTERN_C __attribute__((visibility("default"))) unsigned short WinceCharClass(WCHAR c);
WINCE_EXTERN_C __attribute__((visibility("default"))) WCHAR WinceCharLower(WCHAR c);
WINCE_EXTERN_C __attribute__((visibility("default"))) WCHAR WinceCharUpper(WCHAR c);

inline int iswctype(WCHAR c, unsigned short mask) { return (WinceCharClass(c) & mask) != 0; }
inline int iswspace(WCHAR c) { return iswctype(c, _SPACE); }
// Accepts ASCII 0 to 9 alone and does not consult the class table, so subtracting u'0' from an
// accepted character gives its value.
inline int iswdigit(WCHAR c) { return c >= u'0' && c <= u'9'; }
inline WCHAR towlower(WCHAR c) { return WinceCharLower(c); }
inline WCHAR towupper(WCHAR c) { return WinceCharUpper(c); }

// Rewrites the caller's buffer, so it must be writable and terminated; a string literal will not
// do.
inline WCHAR *_wcslwr(WCHAR *s)
{
    for (WCHAR *p = s; *p; ++p)
        *p = WinceCharLower(*p);
    return s;
}

inline WCHAR *_wcsupr(WCHAR *s)
{
    for (WCHAR *p = s; *p; ++p)
        *p = WinceCharUpper(*p);
    return s;
}

inline int _wcsicmp(const WCHAR *a, const WCHAR *b)
{
    for (;; ++a, ++b) {
        WCHAR x = WinceCharLower(*a), y = WinceCharLower(*b);
        // When x equals y, a zero x means both strings have ended, and the difference returned is
        // 0.
        if (x != y || !x)
            return (int)x - (int)y;
    }
}

#endif
