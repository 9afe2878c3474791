// The bDBMUI flag: while it is 0, the options pages set fonts of their own on
// some of their controls.

#include "talkres.h"
#include "conventions.h"

BOOL g_bDBMUI = 0;

LONG LoadDBMUIFlag(void)
{
    HKEY hPhone = NULL;
    LONG lResult = SettingsCreatePhoneKey(&hPhone);
    if (lResult != ERROR_SUCCESS)
        return lResult;
    g_bDBMUI = SettingsReadFlag(hPhone, TEXT("bDBMUI"), 0);
    return SettingsCloseKey(hPhone);
}
