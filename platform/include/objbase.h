// The component model: GUIDs, IUnknown, IClassFactory and the COM library
// functions of OLE32.
#pragma once

#include "windows.h"

// The members add up to 4 + 2 + 2 + 8 = 16 bytes with no padding, which is what lets IsEqualGUID
// compare raw memory. Data1 to Data3 are integers in the machine's byte order, while Data4 is a
// plain byte sequence.
typedef struct _GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
typedef const GUID &REFGUID;
typedef const IID &REFIID;
typedef const CLSID &REFCLSID;
typedef IID *LPIID;
typedef CLSID *LPCLSID;

static_assert(sizeof(GUID) == 16, "GUIDs are 16 bytes");

// Identifiers compare as 16-byte blocks.
inline bool IsEqualGUID(REFGUID a, REFGUID b) { return memcmp(&a, &b, sizeof(GUID)) == 0; }
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
// IID and CLSID are typedefs of GUID, so this one pair of operators serves all three names.
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
// Ends a STDMETHOD declaration as a pure virtual. Implementations use STDMETHODIMP instead, which
// carries the same calling convention without virtual.
#define PURE = 0

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)

// Zero, so it cannot be tested with a mask: the multithreaded model is the absence of the 0x2 bit.
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8

// {00000000-0000-0000-C000-000000000046}
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00000001-0000-0000-C000-000000000046}
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00020400-0000-0000-C000-000000000046}
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The declaration order is the binary contract: these three methods take vtable slots 0 to 2 of
// each derived interface. A virtual destructor here would shift the slots after it; objects end
// through Release, not delete. A successful QueryInterface hands the caller a reference it must
// release.
struct IUnknown {
    STDMETHOD(QueryInterface)(REFIID riid, void **ppvObject) PURE;
    STDMETHOD_(ULONG, AddRef)() PURE;
    STDMETHOD_(ULONG, Release)() PURE;
};
typedef IUnknown *LPUNKNOWN;

struct IClassFactory : public IUnknown {
    STDMETHOD(CreateInstance)(IUnknown *pUnkOuter, REFIID riid, void **ppvObject) PURE;
    STDMETHOD(LockServer)(BOOL fLock) PURE;
};

typedef WCHAR OLECHAR;
// To the compiler this is the same type as OLECHAR *, so it will not object when an ordinary
// string is passed. Only strings from the Sys allocator may go to SysFreeString.
typedef OLECHAR *BSTR;
typedef LONG DISPID;
// Incomplete types are enough here, because Invoke only passes pointers to them.
typedef struct tagDISPPARAMS DISPPARAMS;
typedef struct tagVARIANT VARIANT;
typedef struct tagEXCEPINFO EXCEPINFO;
struct ITypeInfo;

// Its four methods take slots 3 to 6, so an interface derived from it starts its own methods at
// slot 7.
struct IDispatch : public IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT *pctinfo) PURE;
    STDMETHOD(GetTypeInfo)(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo) PURE;
    STDMETHOD(GetIDsOfNames)(REFIID riid, OLECHAR **rgszNames, UINT cNames, LCID lcid, DISPID *rgDispId) PURE;
    STDMETHOD(Invoke)(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pDispParams,
                      VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr) PURE;
};

typedef HRESULT(STDAPICALLTYPE *LPFNGETCLASSOBJECT)(REFCLSID, REFIID, LPVOID *);
typedef HRESULT(STDAPICALLTYPE *LPFNCANUNLOADNOW)(void);

WINCE_BEGIN_C
__attribute__((visibility("default"))) HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit);
// Balances one successful CoInitializeEx on the same thread; S_FALSE counts as success too.
__attribute__((visibility("default"))) void CoUninitialize(void);
__attribute__((visibility("default"))) HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter,
    DWORD dwClsContext, REFIID riid, LPVOID *ppv);
__attribute__((visibility("default"))) HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext,
    LPVOID pvReserved, REFIID riid, LPVOID *ppv);
__attribute__((visibility("default"))) void CoFreeUnusedLibraries(void);
__attribute__((visibility("default"))) LPVOID CoTaskMemAlloc(SIZE_T cb);
__attribute__((visibility("default"))) void CoTaskMemFree(LPVOID pv);
// cchMax counts characters, not bytes. The braced text form takes 38 characters plus the
// terminator, so a buffer needs 39.
__attribute__((visibility("default"))) int StringFromGUID2(REFGUID rguid, LPWSTR lpsz, int cchMax);
__attribute__((visibility("default"))) HRESULT CLSIDFromString(LPCWSTR lpsz, LPCLSID pclsid);
__attribute__((visibility("default"))) BSTR SysAllocString(const OLECHAR *psz);
__attribute__((visibility("default"))) void SysFreeString(BSTR bstr);
WINCE_END_C
