// The blinking notification LED: TurnOnLED starts a thread that drives the
// LED1: device in a fixed cycle, TurnOffLED terminates it and switches the
// LED off.
//
// The cycle: the first blink state for 300 ms, an off command, the second
// blink state for 300 ms, an off command, and again. The thread has no exit
// of its own; it is stopped by termination.

#include <windows.h>
#include <winioctl.h>

#include "deviceservices.h"

#define LED_DEVICE_NAME TEXT("LED1:")
#define IOCTL_LED_COMMAND CTL_CODE(0x8002, 1, METHOD_BUFFERED, FILE_ANY_ACCESS)
#define LED_COMMAND_OFF 0x10000000
#define LED_COMMAND_BLINK_FIRST 0x10000002
#define LED_COMMAND_BLINK_SECOND 0x10000004
#define LED_BLINK_STEP_MS 300

// The input record of every LED command: the command word, then four words
// that carry nothing for these commands.
typedef struct tagLEDCommandInput {
    DWORD dwCommand;
    DWORD dwReserved[3];
    DWORD dwLast;
} LEDCommandInput;

static_assert(IOCTL_LED_COMMAND == 0x80020004, "LED command code");
static_assert(sizeof(LEDCommandInput) == 20, "LEDCommandInput size");
static_assert(offsetof(LEDCommandInput, dwReserved) == 4, "LEDCommandInput layout");
static_assert(offsetof(LEDCommandInput, dwLast) == 16, "LEDCommandInput layout");

// The running blink thread, and the LED device it opened. The host calls
// TurnOnLED and TurnOffLED from one thread at a time; the blink thread only
// writes the device handle when it starts, and TurnOffLED reads it after the
// thread has been terminated.
static HANDLE s_hBlinkThread = NULL;
static HANDLE s_hLedDevice = NULL;

// Sends one command to the LED device; the result is not examined (with no
// device open the command fails without effect).
static void SendLedCommand(DWORD dwCommand)
{
    LEDCommandInput in;
    memset(&in, 0, sizeof(in));
    in.dwCommand = dwCommand;
    DeviceIoControl(s_hLedDevice, IOCTL_LED_COMMAND, &in, sizeof(in), NULL, 0, NULL, NULL);
}

static DWORD WINAPI BlinkThreadProc(LPVOID lpParameter)
{
    UNREFERENCED_PARAMETER(lpParameter);
    s_hLedDevice = CreateFileW(LED_DEVICE_NAME, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               NULL, OPEN_EXISTING, 0, NULL);
    for (;;) {
        SendLedCommand(LED_COMMAND_BLINK_FIRST);
        Sleep(LED_BLINK_STEP_MS);
        SendLedCommand(LED_COMMAND_OFF);
        SendLedCommand(LED_COMMAND_BLINK_SECOND);
        Sleep(LED_BLINK_STEP_MS);
        SendLedCommand(LED_COMMAND_OFF);
    }
}

HANDLE WINAPI TurnOnLED(void)
{
    if (s_hBlinkThread != NULL)
        TurnOffLED();
    s_hBlinkThread = CreateThread(NULL, 0, BlinkThreadProc, NULL, 0, NULL);
    return s_hBlinkThread;
}

BOOL WINAPI TurnOffLED(void)
{
    DWORD dwExitCode;
    BOOL bResult = FALSE;

    // The thread ends before its device handle is read, so a handle it has
    // stored is always seen here and closed.
    if (GetExitCodeThread(s_hBlinkThread, &dwExitCode))
        TerminateThread(s_hBlinkThread, dwExitCode);
    if (s_hBlinkThread != NULL)
        CloseHandle(s_hBlinkThread);
    SendLedCommand(LED_COMMAND_OFF);
    if (s_hLedDevice != NULL)
        bResult = CloseHandle(s_hLedDevice);
    s_hBlinkThread = NULL;
    s_hLedDevice = NULL;
    return bResult;
}

void StopBlinkAtDetach(void)
{
    if (s_hBlinkThread != NULL)
        TurnOffLED();
}
