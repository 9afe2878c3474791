// The check a format read from a resource or a window passes before it is
// given to wsprintfW: it must take exactly the arguments the caller passes.

#include "ui.h"

// What one conversion takes: 's' a WCHAR string, 'd' an int, 'c' a WCHAR,
// 0 for "%%", which takes nothing; -1 for anything the check does not know.
static int ConversionKind(LPCWSTR *ppsz)
{
    LPCWSTR p = *ppsz;
    while (*p == '-' || *p == '0' || *p == '#')
        ++p;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
    }
    BOOL bShort = FALSE, bLong = FALSE;
    if (*p == 'h') {
        bShort = TRUE;
        ++p;
    } else if (*p == 'l' || *p == 'w') {
        bLong = TRUE;
        ++p;
    }
    int nKind = -1;
    switch (*p) {
    case '%':
        // "%%" alone: a literal percent sign.
        if (p == *ppsz)
            nKind = 0;
        break;
    case 's':
    case 'c':
        // Without a size prefix, or with l or w, these are WCHAR; h makes them char.
        if (!bShort)
            nKind = *p;
        break;
    case 'S':
    case 'C':
        // The char forms, WCHAR only with l or w.
        if (bLong)
            nKind = *p == 'S' ? 's' : 'c';
        break;
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
        nKind = 'd';
        break;
    default:
        break;
    }
    if (nKind >= 0)
        *ppsz = p + 1;
    return nKind;
}

BOOL FormatTakesExactly(LPCWSTR pszFormat, LPCSTR pszKinds)
{
    if (!pszFormat || !pszKinds)
        return FALSE;
    LPCSTR pszNext = pszKinds;
    for (LPCWSTR p = pszFormat; *p;) {
        if (*p++ != '%')
            continue;
        int nKind = ConversionKind(&p);
        if (nKind < 0)
            return FALSE;
        if (nKind == 0)
            continue;
        if (*pszNext != (char)nKind)
            return FALSE;
        ++pszNext;
    }
    return *pszNext == 0;
}
