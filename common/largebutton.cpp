// The large-button dialer mode: the dialer's own settings, which nothing in
// this pack writes. The key is spelled as the dialer spells it.

#include <aygshell.h>

#include "commonui.h"

#define LARGEBTN_KEY TEXT("SoftWare\\Velmor\\DialStage\\LargeBtn")
#define LARGEBTN_DIALERMODE 5
#define LARGEBTN_LARGEMODE 12

BOOL IsLargeButtonMode(void)
{
    DWORD dwDialerMode = 0;
    DWORD dwLargeMode = 0;
    if (FAILED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, LARGEBTN_KEY, TEXT("DialerMode"), &dwDialerMode)))
        return FALSE;
    if (FAILED(RegistryGetDWORD(HKEY_LOCAL_MACHINE, LARGEBTN_KEY, TEXT("LargeMode"), &dwLargeMode)))
        return FALSE;
    return dwDialerMode == LARGEBTN_DIALERMODE && dwLargeMode == LARGEBTN_LARGEMODE;
}
