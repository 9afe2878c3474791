// The dial string of a forwarding number as the user typed it: what the
// network is sent once the forwarding settings page is accepted.

#include "forwarding.h"

static WCHAR s_szDialString[CF_DIALSTRING_UNITS];

static BOOL IsDialCharacter(WCHAR ch)
{
    return (ch >= TEXT('0') && ch <= TEXT('9')) || ch == TEXT('+') || ch == TEXT('*') || ch == TEXT('#') ||
           ch == TEXT('p');
}

const WCHAR *FilterDialString(const WCHAR *pszNumber)
{
    memset(s_szDialString, 0, sizeof(s_szDialString));
    if (!pszNumber)
        return TEXT("");
    int n = 0;
    for (const WCHAR *p = pszNumber; *p && n < CF_DIALSTRING_UNITS - 1; ++p) {
        // An upper-case P is the same pause as p: dropping it would join the
        // digits around it into another number.
        WCHAR ch = *p == TEXT('P') ? TEXT('p') : *p;
        if (IsDialCharacter(ch))
            s_szDialString[n++] = ch;
    }
    if (n == 0)
        return TEXT("");
    return s_szDialString;
}
