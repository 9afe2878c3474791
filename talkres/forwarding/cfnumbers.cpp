// The forwarding number store: the last number sent for each forwarding
// condition, kept under HKLM\Software\Velmor\VideoService so that a query
// that brings no number can offer the stored one. Only numbers are kept
// here; states, changed flags and the delay never are.

#include "forwarding.h"
#include "settings/conventions.h"

static const WCHAR kVideoServiceSubkey[] = TEXT("VideoService");

// The value names, spelled as the stored data has them.
static const WCHAR kAllCallValue[] = TEXT("stAllCall");
static const WCHAR kNoAnsValue[] = TEXT("stNoAns");
static const WCHAR kUnavailableValue[] = TEXT("stUnavailiable");
static const WCHAR kBusyValue[] = TEXT("stbusy");

void ReadCFNumbers(VideoCFInfo *pInfo)
{
    HKEY hMaker = NULL;
    HKEY hService = NULL;
    if (SettingsCreateMakerSubkey(kVideoServiceSubkey, &hMaker, &hService) != ERROR_SUCCESS)
        return;
    // Each read is a string reading: a number of up to 128 characters is
    // taken, anything unreadable or longer gives "". The read buffer is
    // zeroed before every read, so a value stored without its terminator
    // never picks up the tail of the number read before it.
    SettingsReadString(hService, kBusyValue, TEXT(""), pInfo->szBusy);
    SettingsReadString(hService, kAllCallValue, TEXT(""), pInfo->szAllCall);
    SettingsReadString(hService, kNoAnsValue, TEXT(""), pInfo->szNoAns);
    SettingsReadString(hService, kUnavailableValue, TEXT(""), pInfo->szUnavailable);
    SettingsCloseMakerSubkey(hMaker, hService);
}

void WriteCFNumbers(const VideoCFInfo *pInfo)
{
    HKEY hMaker = NULL;
    HKEY hService = NULL;
    if (SettingsCreateMakerSubkey(kVideoServiceSubkey, &hMaker, &hService) != ERROR_SUCCESS)
        return;
    if (pInfo->bBusyChanged)
        SettingsWriteString(hService, kBusyValue, pInfo->szBusy);
    if (pInfo->bUnavailableChanged)
        SettingsWriteString(hService, kUnavailableValue, pInfo->szUnavailable);
    if (pInfo->bAllCallChanged)
        SettingsWriteString(hService, kAllCallValue, pInfo->szAllCall);
    if (pInfo->bNoAnsChanged)
        SettingsWriteString(hService, kNoAnsValue, pInfo->szNoAns);
    SettingsCloseMakerSubkey(hMaker, hService);
    RegFlushKey(HKEY_LOCAL_MACHINE);
}
