// The launcher's one line of debug output.

#include "camdial.h"

void WriteLaunchLog(LPCWSTR text)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    WCHAR line[MAX_PATH];
    wsprintfW(line, TEXT("%02d:%02d:%02d VTAPP: %s"), (int)now.wHour, (int)now.wMinute, (int)now.wSecond, text);
    NKDbgPrintfW(TEXT("%s\n"), line);
}
