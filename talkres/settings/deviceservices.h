// Device services of talkres: the blinking notification LED, the battery,
// the idle timer and the video driver's low-power camera state.
#pragma once

#include <windows.h>

// Sent to the timer's window by AvoidSystemIdle while the battery is below
// 15 %: wParam is the percentage, lParam 0. 1274.
#define WM_LOWBATTERY (WM_USER + 250)

// Starts the LED blinking on a thread of its own (stopping a blink already
// running first); the thread's handle, or NULL when it cannot be created.
DLLEXPORT HANDLE WINAPI TurnOnLED(void);
// Stops the blink thread and switches the LED off; the result of closing the
// LED device, or FALSE when none was open.
DLLEXPORT BOOL WINAPI TurnOffLED(void);
// The battery percentage (0-100, 255 without a reading) and flags; the result
// of GetSystemPowerStatusEx. When that fails the words read 255 and 0xFF.
DLLEXPORT BOOL WINAPI GetBattery(DWORD *pdwPercent, DWORD *pdwFlags);
// A timer procedure (a TIMERPROC, so CALLBACK): on WM_TIMER keeps the device
// from idling and, while the battery is below 15 %, sends WM_LOWBATTERY to the
// timer's window.
DLLEXPORT void CALLBACK AvoidSystemIdle(HWND hWnd, UINT uMsg, UINT_PTR idEvent, DWORD dwTime);
// TRUE when the video driver disabled the camera for low power
// (HKLM\software\drivers\vpd DisableCamera is exactly 1).
DLLEXPORT BOOL WINAPI IsPowerLow(void);

// At unload: stops a blink still running, whose thread runs this module's code.
void StopBlinkAtDetach(void);
