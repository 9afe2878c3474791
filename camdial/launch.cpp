// What the video-call key does once the request is recorded: a call to the
// given number, or a press of the Talk key.

#include <phone.h>

#include "camdial.h"

void PlaceCall(LPCWSTR number)
{
    PHONEMAKECALLINFO info;
    memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);  // 28 on the device
    info.dwFlags = PMCF_DEFAULT;
    info.pszDestAddress = number;
    info.dwPlatform1 = 0;
    info.dwPlatform2 = 0;
    info.pszPrefixCode = NULL;
    info.dwPlatform3 = 0;
    // The result is not examined: a failed placement is not detected here.
    PhoneMakeCall(&info);
}

void PressTalkKey(void)
{
    keybd_event(VK_THOME, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
    keybd_event(VK_APP1, 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_APP2, 0, KEYEVENTF_KEYUP, 0);
    keybd_event(VK_TTALK, 0, 0, 0);
    Sleep(100);
    keybd_event(VK_TTALK, 0, KEYEVENTF_KEYUP, 0);
}
