// Recording the video-call request in the settings store, in the layout the
// request tests of talkres read: VTTimeStampH, VTTimeStampL and CallNow.

#include "camdial.h"

namespace {

// The maker word that forms the maker key "Software\<maker>".
const WCHAR kMakerWord[] = TEXT("Velmor");

void WriteDword(HKEY hKey, LPCWSTR name, DWORD value)
{
    RegSetValueExW(hKey, name, 0, REG_DWORD, (const BYTE *)&value, sizeof(value));
}

// Reaches a key with create-access: a missing key (and any missing parent)
// is created.
LONG CreateKey(HKEY hParent, LPCWSTR subKey, HKEY *phKey)
{
    WCHAR noClass[1] = {0};
    DWORD disposition = 0;
    return RegCreateKeyExW(hParent, subKey, 0, noClass, 0, 0, NULL, phKey, &disposition);
}

}  // namespace

void RecordVideoCallRequest(void)
{
    SYSTEMTIME now;
    FILETIME stamp = {0, 0};
    GetSystemTime(&now);
    SystemTimeToFileTime(&now, &stamp);

    WCHAR makerPath[MAX_PATH];
    wsprintfW(makerPath, TEXT("Software\\%s"), kMakerWord);
    HKEY hMaker = NULL;
    if (CreateKey(HKEY_LOCAL_MACHINE, makerPath, &hMaker) != ERROR_SUCCESS)
        return;
    // When "Phone" cannot be reached the request cannot be written; the
    // values are then not written at all rather than through a handle that
    // was never filled in.
    HKEY hPhone = NULL;
    if (CreateKey(hMaker, TEXT("Phone"), &hPhone) == ERROR_SUCCESS) {
        WriteDword(hPhone, TEXT("VTTimeStampH"), stamp.dwHighDateTime);
        WriteDword(hPhone, TEXT("VTTimeStampL"), stamp.dwLowDateTime);
        WriteDword(hPhone, TEXT("CallNow"), 0);
        RegCloseKey(hPhone);
    }
    RegCloseKey(hMaker);
}
