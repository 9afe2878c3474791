// fakepim.dll: a contacts application server for the lookup's failure paths,
// registered in place of pimstore.dll by the tests. The device setting
// fakepim.fault chooses what goes wrong:
//   qi       the object does not offer IPOutlookApp
//   logon    Logon fails with E_FAIL
//   release  every Release answers -1 (the objects still go at their last one)
// Its application is not pimstore's, so FindMatchingContact refuses it. It is
// built as device code, without RTTI, so its objects carry no type
// information for the platform to look at.

#include <pimstore.h>

#include <string>

#include "device/store.h"

namespace {

std::string Fault()
{
    device::Store *s = device::Store::Get();
    return s ? s->Setting("fakepim.fault", "") : "";
}

class FakeApp : public IPOutlookApp {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        *ppv = nullptr;
        if (riid == IID_IUnknown || (riid == IID_IPOutlookApp && Fault() != "qi")) {
            *ppv = static_cast<IPOutlookApp *>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0)
            delete this;
        return Fault() == "release" ? (ULONG)-1 : (ULONG)n;
    }
    STDMETHODIMP GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, OLECHAR **, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP Logon(LONG) override { return Fault() == "logon" ? E_FAIL : S_OK; }
    STDMETHODIMP Logoff() override { return S_OK; }
    STDMETHODIMP get_Version(BSTR *) override { return E_NOTIMPL; }
    virtual ~FakeApp() {}

private:
    LONG refs_ = 1;
};

class FakeFactory : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory)
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory *>(this);
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0)
            delete this;
        return (ULONG)n;
    }
    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override
    {
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        FakeApp *app = new FakeApp();
        HRESULT hr = app->QueryInterface(riid, ppv);
        app->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
    virtual ~FakeFactory() {}

private:
    LONG refs_ = 1;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    *ppv = nullptr;
    if (rclsid != CLSID_Application)
        return CLASS_E_CLASSNOTAVAILABLE;
    FakeFactory *f = new FakeFactory();
    HRESULT hr = f->QueryInterface(riid, ppv);
    f->Release();
    return hr;
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow(void) { return S_FALSE; }

}  // extern "C"
