// matchpad's exports: the component server's two entry points, which the
// component model looks up by name and calls with the standard convention.
#pragma once

#include <objbase.h>

WINCE_BEGIN_C
DLLEXPORT HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv);
DLLEXPORT HRESULT STDAPICALLTYPE DllCanUnloadNow(void);
WINCE_END_C
