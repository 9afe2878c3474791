// The idle-timer procedure the host passes to its timer: on every tick it
// keeps the device from idling and watches the battery.

#include <windows.h>

#include "deviceservices.h"

// Below this percentage the battery is low (255, no reading, is not).
#define LOW_BATTERY_PERCENT 15

void CALLBACK AvoidSystemIdle(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime)
{
    DWORD dwPercent;
    DWORD dwFlags;

    UNREFERENCED_PARAMETER(idEvent);
    UNREFERENCED_PARAMETER(dwTime);
    if (uMsg != WM_TIMER)
        return;
    SystemIdleTimerReset();
    GetBattery(&dwPercent, &dwFlags);
    // The notification goes to the timer's own window, the host window that
    // runs the timer and can act on it; a timer without a window has nobody
    // to tell. Sent again on every tick while the battery stays low.
    if (dwPercent < LOW_BATTERY_PERCENT && hWnd != NULL)
        SendMessageW(hWnd, WM_LOWBATTERY, (WPARAM)dwPercent, 0);
}
