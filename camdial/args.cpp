// Cutting the launcher's command line into its argument list.

#include "args.h"

namespace {

BOOL IsSpaceClass(WCHAR c) { return iswctype(c, _SPACE) ? TRUE : FALSE; }

LPCWSTR SkipSpaces(LPCWSTR p)
{
    while (*p && IsSpaceClass(*p))
        ++p;
    return p;
}

// Scans the argument that starts at p (not a space-class character). When
// out is not NULL its characters, without the quotes, are copied there
// (unterminated). *pUnits receives their count. Returns where the scan
// stopped: the separating space-class character or the end of the line.
LPCWSTR ScanArgument(LPCWSTR p, LPWSTR out, SIZE_T *pUnits)
{
    BOOL quoted = FALSE;
    SIZE_T n = 0;
    for (; *p; ++p) {
        if (*p == TEXT('"')) {
            quoted = !quoted;
            continue;
        }
        if (!quoted && IsSpaceClass(*p))
            break;
        if (out)
            out[n] = *p;
        ++n;
    }
    *pUnits = n;
    return p;
}

BOOL AddSize(SIZE_T *pTotal, SIZE_T add)
{
    if (add > (SIZE_T)-1 - *pTotal)
        return FALSE;
    *pTotal += add;
    return TRUE;
}

}  // namespace

LPWSTR *BuildArgumentList(LPCWSTR programPath, LPCWSTR commandLine, int *pArgc)
{
    static const WCHAR kEmpty[1] = {0};
    if (pArgc)
        *pArgc = 0;
    if (!programPath)
        programPath = kEmpty;
    if (!commandLine)
        commandLine = kEmpty;

    // First pass: the number of arguments and the units their copies need.
    SIZE_T pathUnits = wcslen(programPath) + 1;
    SIZE_T count = 1;
    SIZE_T units = pathUnits;
    LPCWSTR p = SkipSpaces(commandLine);
    while (*p) {
        SIZE_T n;
        p = SkipSpaces(ScanArgument(p, NULL, &n));
        // Each argument takes at least one character of the line, so these
        // sums stay below twice its length; checked all the same.
        if (!AddSize(&count, 1) || !AddSize(&units, n) || !AddSize(&units, 1))
            return NULL;
    }
    if (count > 0x7FFFFFFF)
        return NULL;

    // One block: count + 1 pointers, then the strings.
    SIZE_T pointerBytes = count + 1;
    if (pointerBytes > (SIZE_T)-1 / sizeof(LPWSTR) || units > (SIZE_T)-1 / sizeof(WCHAR))
        return NULL;
    pointerBytes *= sizeof(LPWSTR);
    SIZE_T bytes = pointerBytes;
    if (!AddSize(&bytes, units * sizeof(WCHAR)))
        return NULL;
    LPWSTR *argv = (LPWSTR *)LocalAlloc(LMEM_FIXED, bytes);
    if (!argv)
        return NULL;
    LPWSTR next = (LPWSTR)((BYTE *)argv + pointerBytes);

    // Second pass: the same scan, copying.
    argv[0] = next;
    memcpy(next, programPath, pathUnits * sizeof(WCHAR));
    next += pathUnits;
    SIZE_T i = 1;
    p = SkipSpaces(commandLine);
    while (*p) {
        SIZE_T n;
        argv[i++] = next;
        p = SkipSpaces(ScanArgument(p, next, &n));
        next[n] = 0;
        next += n + 1;
    }
    argv[i] = NULL;
    if (pArgc)
        *pArgc = (int)count;
    return argv;
}
