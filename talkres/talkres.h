// talkres: module-wide state and the records its exports take.
#pragma once

#include <windows.h>

// The module instance handle, kept at process attach.
extern HINSTANCE g_hInstance;

// The entry point, exported so the loader finds it and the handle is kept.
DLLEXPORT BOOL WINAPI DllMain(HINSTANCE hinstDLL, DWORD fdwReason, LPVOID lpvReserved);
