// The exports of matchpad.dll against the pointer types the component model
// calls them through. On a 32-bit x86 device the convention is part of the
// pointer type; compiled in the 32-bit build only, every line converts one
// export to its caller's pointer type, so an export declared with another
// convention or signature fails to compile.

#include <windows.h>

#include "testing/callertakes.h"

#include "matchpad.h"
#include "workerrelay.h"

// The component model's declarations, written out as a client writes them.
typedef HRESULT(STDAPICALLTYPE *HOST_DllGetClassObject)(REFCLSID, REFIID, LPVOID *);
typedef HRESULT(STDAPICALLTYPE *HOST_DllCanUnloadNow)(void);

CALLER_TAKES(HOST_DllGetClassObject, DllGetClassObject);
CALLER_TAKES(HOST_DllCanUnloadNow, DllCanUnloadNow);
CALLER_TAKES(LPFNGETCLASSOBJECT, DllGetClassObject);
CALLER_TAKES(LPFNCANUNLOADNOW, DllCanUnloadNow);

// The relay's methods as the smart-dial user interface calls them: through
// the interface's table, with the component model's method convention.
typedef HRESULT(STDMETHODCALLTYPE IWorkerRelay::*HOST_RelayBuffer)(DWORD, DWORD, DWORD);
typedef HRESULT(STDMETHODCALLTYPE IWorkerRelay::*HOST_RelayPair)(DWORD, DWORD);
typedef HRESULT(STDMETHODCALLTYPE IWorkerRelay::*HOST_RelaySignal)();
CALLER_TAKES(HOST_RelayBuffer, IWorkerRelay::RelayBuffer);
CALLER_TAKES(HOST_RelayPair, IWorkerRelay::RelayPair);
CALLER_TAKES(HOST_RelaySignal, IWorkerRelay::RelaySignal);
