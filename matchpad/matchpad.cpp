// matchpad: the in-process component server of the smart-dial extension. Its
// one object relays the smart-dial user interface's calls to the host phone
// application's worker window and hands the window's answers back.

#include <windows.h>

#include <stdlib.h>

#include "matchpad.h"
#include "workerrelay.h"

#define DIALSTAGE_WORKER_CLASS TEXT("DialStageWorkerCls")

// Counted by LockServer only; the server never allows unloading.
static LONG g_cServerLocks = 0;

// Objects come from the run time's heap; a failed allocation gives NULL (the
// constructor is then not run), so the callers can answer E_OUTOFMEMORY.
class HeapObject {
public:
    static void *operator new(size_t cb) noexcept { return malloc(cb); }
    static void operator delete(void *p) noexcept { free(p); }
};

static HWND FindWorkerWindow(void)
{
    // The search goes by class name alone, with any title. A miss logs two strings, the text and
    // then a newline.
    HWND hwnd = FindWindowW(DIALSTAGE_WORKER_CLASS, NULL);
    if (!hwnd) {
        NKDbgPrintfW(TEXT("fail to find DialStageWorkerCls window!"));
        NKDbgPrintfW(TEXT("\n"));
    }
    return hwnd;
}

class WorkerRelay : public IWorkerRelay, public HeapObject {
public:
    // The count starts at one for the creator. A missing window does not stop construction: null
    // is stored, and Worker() searches again at the first relay.
    WorkerRelay() : m_cRef(1), m_hwndWorker(NULL) { KeepWorker(FindWorkerWindow()); }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IWorkerRelay)) {
            *ppv = static_cast<IWorkerRelay *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = NULL;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_cRef); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG cRef = InterlockedDecrement(&m_cRef);
        if (cRef == 0) {
            // The object is gone after this, so the result comes from the local cRef or a
            // constant, not from m_cRef.
            delete this;
            return 0;
        }
        return (ULONG)cRef;
    }

    // dwUnused is not read, and the other two swap places: RelayBuffer(9, 0xDEAD, 7) sends wParam
    // 7 and lParam 9.
    STDMETHODIMP RelayBuffer(DWORD dwData, DWORD dwUnused, DWORD dwValue) override
    {
        if (!dwData) {
            NKDbgPrintfW(TEXT("Invalid parameter!"));
            NKDbgPrintfW(TEXT("\n"));
            return E_INVALIDARG;
        }
        // Having no window is not reported as an error: the caller gets S_OK and nothing is sent.
        HWND hwnd = Worker();
        if (!hwnd)
            return S_OK;
        // SendMessageW waits for the window's answer, which becomes the result as it is: 3 comes
        // back as 3, 0x80004005 as a failure. A failed send gives 0, which reads as S_OK.
        return (HRESULT)SendMessageW(hwnd, WM_WORKERRELAY_BUFFER, (WPARAM)dwValue, (LPARAM)dwData);
    }
    STDMETHODIMP RelayPair(DWORD dwFirst, DWORD dwSecond) override
    {
        if (!dwFirst || !dwSecond) {
            NKDbgPrintfW(TEXT("Invalid parameter!"));
            NKDbgPrintfW(TEXT("\n"));
            return E_INVALIDARG;
        }
        HWND hwnd = Worker();
        if (!hwnd)
            return S_OK;
        // Here the order is kept: RelayPair(5, 6) sends wParam 5 and lParam 6.
        return (HRESULT)SendMessageW(hwnd, WM_WORKERRELAY_PAIR, (WPARAM)dwFirst, (LPARAM)dwSecond);
    }
    STDMETHODIMP RelaySignal() override
    {
        HWND hwnd = Worker();
        if (!hwnd)
            return S_OK;
        return (HRESULT)SendMessageW(hwnd, WM_WORKERRELAY_SIGNAL, 0, 0);
    }

    virtual ~WorkerRelay() {}

private:
    // The handle goes from empty to found once; concurrent first calls may
    // each store the same handle, so it is read and written atomically.
    void KeepWorker(HWND hwnd) { InterlockedExchangePointer((PVOID volatile *)&m_hwndWorker, (PVOID)hwnd); }
    // Comparing with null and storing null changes nothing, so this is an atomic read that returns
    // the current handle.
    HWND Kept() { return (HWND)InterlockedCompareExchangePointer((PVOID volatile *)&m_hwndWorker, NULL, NULL); }
    HWND Worker()
    {
        HWND hwnd = Kept();
        if (!hwnd) {
            // This repeats on each relay until a window is found. Creation and three relays
            // without one make four misses, so eight debug strings.
            hwnd = FindWorkerWindow();
            if (hwnd)
                KeepWorker(hwnd);
        }
        return hwnd;
    }

    LONG m_cRef;
    HWND m_hwndWorker;
};

class WorkerRelayFactory : public IClassFactory, public HeapObject {
public:
    // Every factory points at the same global lock count, while m_cRef is its own.
    WorkerRelayFactory() : m_cRef(1), m_pcServerLocks(&g_cServerLocks) {}

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = NULL;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory *>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&m_cRef); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG cRef = InterlockedDecrement(&m_cRef);
        if (cRef == 0) {
            delete this;
            return 0;
        }
        return (ULONG)cRef;
    }
    STDMETHODIMP CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = NULL;
        // The relay object has no support for an outer IUnknown, so aggregation is refused before
        // anything is allocated.
        if (pUnkOuter)
            return CLASS_E_NOAGGREGATION;
        WorkerRelay *pRelay = new WorkerRelay();
        if (!pRelay)
            return E_OUTOFMEMORY;
        // On success the count goes from 1 to 2 and Release leaves 1, the caller's. For an
        // interface not offered it stays 1, so Release deletes the object and *ppv stays null.
        HRESULT hr = pRelay->QueryInterface(riid, ppv);
        pRelay->Release();
        return hr;
    }
    // The count changes, but DllCanUnloadNow does not consult it.
    STDMETHODIMP LockServer(BOOL fLock) override
    {
        if (fLock)
            InterlockedIncrement(m_pcServerLocks);
        else
            InterlockedDecrement(m_pcServerLocks);
        return S_OK;
    }

    virtual ~WorkerRelayFactory() {}

private:
    LONG m_cRef;
    LONG *m_pcServerLocks;
};

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = NULL;
    if (!IsEqualCLSID(rclsid, CLSID_WorkerRelay))
        return CLASS_E_CLASSNOTAVAILABLE;
    // Each call makes a new factory, which lives only as long as its callers hold it. The final
    // Release below drops the creator's reference, as in CreateInstance.
    WorkerRelayFactory *pFactory = new WorkerRelayFactory();
    if (!pFactory)
        return E_OUTOFMEMORY;
    HRESULT hr = pFactory->QueryInterface(riid, ppv);
    pFactory->Release();
    return hr;
}

// S_FALSE keeps the module loaded, so objects still in use never lose their code and no count of
// live objects is needed.
HRESULT STDAPICALLTYPE DllCanUnloadNow(void) { return S_FALSE; }
