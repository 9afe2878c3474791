// The parts of the video-call key launcher, in the order WinMain runs them.
#pragma once

#include <windows.h>

// Records a video-call request: the current UTC time as VTTimeStampH and
// VTTimeStampL and CallNow 0 under HKLM Software\Velmor\Phone. A registry
// that cannot be reached means no request is recorded; nothing is reported.
void RecordVideoCallRequest(void);

// Hands a call to number to the platform's call-placing function.
void PlaceCall(LPCWSTR number);

// Presses the Talk key: releases Home, APP1 and APP2, then Talk down, a
// pause of 100 ms, Talk up.
void PressTalkKey(void);

// Writes "hh:mm:ss VTAPP: <text>" (local time) to the debug output.
void WriteLaunchLog(LPCWSTR text);
