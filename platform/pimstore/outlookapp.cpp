// The contacts application object, its class factory and FindMatchingContact.

#include <pimstore.h>

#include <atomic>
#include <mutex>
#include <set>

#include "contacts.h"
#include "device/eventlog.h"

namespace {

LONG g_objects = 0;
LONG g_locks = 0;

// Reference counting and QueryInterface of the server's objects, which are
// counted so DllCanUnloadNow knows when none is left.
template <typename Iface>
class ComObject : public Iface {
public:
    ComObject() { InterlockedIncrement(&g_objects); }
    virtual ~ComObject() { InterlockedDecrement(&g_objects); }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        if (riid == IID_IUnknown || Offers(riid)) {
            *ppv = static_cast<Iface *>(this);
            this->AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return (ULONG)InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override
    {
        LONG n = InterlockedDecrement(&refs_);
        if (n == 0)
            delete this;
        return (ULONG)n;
    }

protected:
    // The interfaces besides IUnknown that the object offers as itself.
    virtual bool Offers(REFIID riid) const = 0;

private:
    LONG refs_ = 1;
};

// The IDispatch part of the objects: the pack calls no automation methods.
template <typename Base>
struct Dispatch : public ComObject<Base> {
    STDMETHODIMP GetTypeInfoCount(UINT *pctinfo) override
    {
        if (pctinfo)
            *pctinfo = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, OLECHAR **, UINT, LCID, DISPID *) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *) override
    {
        return E_NOTIMPL;
    }
};

class ContactItem : public Dispatch<IItem> {
public:
    ContactItem(CEOID oid, std::u16string name) : oid_(oid), name_(std::move(name)) {}

    bool Offers(REFIID riid) const override { return riid == IID_IDispatch || riid == IID_IItem; }
    STDMETHODIMP get_Oid(CEOID *poid) override
    {
        if (!poid)
            return E_POINTER;
        *poid = oid_;
        return S_OK;
    }
    STDMETHODIMP get_DisplayName(BSTR *pbstr) override
    {
        if (!pbstr)
            return E_POINTER;
        *pbstr = SysAllocString(name_.c_str());
        return *pbstr ? S_OK : E_OUTOFMEMORY;
    }

private:
    CEOID oid_;
    std::u16string name_;
};

// The live application objects of this server. FindMatchingContact tells its
// own objects from another server's by this, not by RTTI: a server built as
// device code has no type information for dynamic_cast to read.
struct LiveApplications {
    std::mutex mu;
    std::set<const IPOutlookApp *> objects;
};

LiveApplications &TheLiveApplications()
{
    static auto *live = new LiveApplications();
    return *live;
}

class Application : public Dispatch<IPOutlookApp> {
public:
    Application()
    {
        LiveApplications &live = TheLiveApplications();
        std::lock_guard<std::mutex> lock(live.mu);
        live.objects.insert(this);
    }
    ~Application() override
    {
        LiveApplications &live = TheLiveApplications();
        std::lock_guard<std::mutex> lock(live.mu);
        live.objects.erase(this);
    }

    // Whether a pointer is one of this server's application objects; it is
    // only compared, never followed, until it is known to be ours.
    static Application *Ours(IPOutlookApp *app)
    {
        LiveApplications &live = TheLiveApplications();
        std::lock_guard<std::mutex> lock(live.mu);
        return live.objects.count(app) ? static_cast<Application *>(app) : nullptr;
    }

    bool Offers(REFIID riid) const override { return riid == IID_IDispatch || riid == IID_IPOutlookApp; }
    STDMETHODIMP Logon(LONG) override
    {
        logged_on_ = true;
        return S_OK;
    }
    STDMETHODIMP Logoff() override
    {
        return logged_on_.exchange(false) ? S_OK : E_FAIL;
    }
    STDMETHODIMP get_Version(BSTR *pVersion) override
    {
        if (!pVersion)
            return E_POINTER;
        *pVersion = SysAllocString(u"1.0");
        return *pVersion ? S_OK : E_OUTOFMEMORY;
    }
    bool logged_on() const { return logged_on_; }

private:
    // A lookup on one thread may read it while another thread logs on or off.
    std::atomic<bool> logged_on_{false};
};

class Factory : public ComObject<IClassFactory> {
public:
    bool Offers(REFIID riid) const override { return riid == IID_IClassFactory; }
    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override
    {
        if (!ppv)
            return E_POINTER;
        *ppv = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        Application *app = new Application();
        HRESULT hr = app->QueryInterface(riid, ppv);
        app->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override
    {
        if (lock)
            InterlockedIncrement(&g_locks);
        else
            InterlockedDecrement(&g_locks);
        return S_OK;
    }
};

CEPROPID PropOfField(const std::string &field)
{
    if (field == "home")
        return PIMPR_HOME_TELEPHONE_NUMBER;
    if (field == "work")
        return PIMPR_BUSINESS_TELEPHONE_NUMBER;
    return PIMPR_MOBILE_TELEPHONE_NUMBER;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID *ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    if (rclsid != CLSID_Application)
        return CLASS_E_CLASSNOTAVAILABLE;
    Factory *f = new Factory();
    HRESULT hr = f->QueryInterface(riid, ppv);
    f->Release();
    return hr;
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow(void)
{
    return (g_objects == 0 && g_locks == 0) ? S_OK : S_FALSE;
}

HRESULT FindMatchingContact(IPOutlookApp *pPOOM, LPCWSTR pszNumber, DWORD dwFlags, IItem **ppItem,
                            CEPROPID *ppropid)
{
    (void)dwFlags;
    if (ppItem)
        *ppItem = nullptr;
    if (!pPOOM || !pszNumber)
        return E_INVALIDARG;
    // Only our own application object, logged on, can search; another
    // server's object gets E_FAIL.
    IPOutlookApp *app = nullptr;
    if (FAILED(pPOOM->QueryInterface(IID_IPOutlookApp, (void **)&app)) || !app)
        return E_INVALIDARG;
    Application *ours = Application::Ours(app);
    bool logged_on = ours && ours->logged_on();
    app->Release();
    if (!logged_on)
        return E_FAIL;
    std::string field;
    std::u16string name;
    int64_t id = 0;
    pim::ContactResult found =
        pim::FindContactByNumber(std::u16string(pszNumber, wcslen(pszNumber)), &id, &field, &name);
    // A store that cannot be read is a failure of its own, never "no
    // contact": the caller can tell them apart, and the log says which.
    device::EventBuilder ev("contacts.match");
    ev.Str("number", pszNumber).Num("contact", id);
    if (found == pim::ContactResult::Failed) {
        ev.Raw("result", "failed");
        return HRESULT_FROM_WIN32(ERROR_READ_FAULT);
    }
    ev.Raw("result", found == pim::ContactResult::Ok ? "found" : "none");
    if (found != pim::ContactResult::Ok)
        return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    if (ppItem)
        *ppItem = new ContactItem((CEOID)id, name);
    if (ppropid)
        *ppropid = PropOfField(field);
    return S_OK;
}

__attribute__((visibility("default"))) HRESULT Ordinal10(IPOutlookApp *pPOOM, LPCWSTR pszNumber, DWORD dwFlags,
                                                         IItem **ppItem, CEPROPID *ppropid)
{
    return FindMatchingContact(pPOOM, pszNumber, dwFlags, ppItem, ppropid);
}

}  // extern "C"
