// The component model library: per-thread initialisation and in-process
// class creation through HKEY_CLASSES_ROOT\CLSID\{...}\InprocServer32, as on
// the device: the server is loaded with LoadLibraryW, asked for its class
// object with DllGetClassObject, and the factory creates the instance.

#include <objbase.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include "device/eventlog.h"
#include "device/text.h"

namespace {

// The model is read only while count is above zero; the first initialisation after a return to
// zero sets it anew.
struct ThreadCom {
    int count = 0;
    DWORD model = 0;  // COINIT_APARTMENTTHREADED or COINIT_MULTITHREADED
};
thread_local ThreadCom t_com;

// The flags CoInitializeEx knows: the model bit and the option bits.
constexpr DWORD kKnownCoInitFlags = COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

// Servers stay loaded once used, until CoFreeUnusedLibraries finds that they
// allow unloading.
struct Servers {
    // Held for a whole lookup, load or sweep, so no thread sees an entry whose module is just
    // being freed.
    std::mutex mu;
    std::map<std::u16string, HMODULE> loaded;  // folded server name -> module
};

Servers &TheServers()
{
    // Never deleted, so the mutex and the map stay usable for code that runs during the process's
    // static destruction.
    static auto *s = new Servers();
    return *s;
}

std::u16string GuidString(REFGUID g)
{
    // A GUID's text takes 38 characters and the terminator, 39 in all, so the conversion cannot
    // fail for lack of room.
    WCHAR buf[40];
    StringFromGUID2(g, buf, 40);
    return std::u16string(buf);
}

// The server module named for a class, or the HRESULT of the lookup.
HRESULT ServerOf(REFCLSID clsid, std::u16string *server)
{
    std::u16string key = u"CLSID\\" + GuidString(clsid) + u"\\InprocServer32";
    HKEY k;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, 0, &k) != ERROR_SUCCESS)
        return REGDB_E_CLASSNOTREG;
    WCHAR buf[MAX_PATH + 1] = {0};
    // The size offered is in bytes and leaves out the last WCHAR. The zeroed buffer therefore ends
    // in a null even when the stored string has none.
    DWORD size = sizeof(buf) - sizeof(WCHAR), type = 0;
    LONG r = RegQueryValueExW(k, nullptr, nullptr, &type, (LPBYTE)buf, &size);
    RegCloseKey(k);
    // A class key whose default value is missing, not a string, or empty counts as no registration
    // at all.
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || !buf[0])
        return REGDB_E_CLASSNOTREG;
    *server = buf;
    return S_OK;
}

HRESULT LoadServer(const std::u16string &server, HMODULE *module)
{
    Servers &s = TheServers();
    // The folded name is only the map's key, so spellings that fold alike share one entry;
    // LoadLibraryW gets the name as registered.
    std::u16string folded = device::ToUtf16(device::Fold(server));
    // The lock spans the load: two threads asking for one new server load it once. Each entry thus
    // stands for one library reference, which CoFreeUnusedLibraries gives back with one
    // FreeLibrary.
    std::lock_guard<std::mutex> lock(s.mu);
    auto it = s.loaded.find(folded);
    if (it != s.loaded.end()) {
        *module = it->second;
        return S_OK;
    }
    HMODULE m = LoadLibraryW(server.c_str());
    if (!m)
        return CO_E_DLLNOTFOUND;
    // Only a successful load is recorded, so a server that failed to load is tried again at the
    // next request.
    s.loaded[folded] = m;
    *module = m;
    return S_OK;
}

int HexValue(WCHAR c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

}  // namespace

extern "C" {

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit)
{
    // Refused before the thread's record is touched, so a bad call leaves count and model as they
    // were.
    if (pvReserved || (dwCoInit & ~kKnownCoInitFlags))
        return E_INVALIDARG;
    // Only the model counts: the option bits may differ between calls.
    DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
    ThreadCom &t = t_com;
    if (t.count > 0) {
        // A refused change of model is not counted, so the caller must not match it with
        // CoUninitialize.
        if (t.model != model)
            return RPC_E_CHANGED_MODE;
        ++t.count;
        return S_FALSE;
    }
    t.count = 1;
    t.model = model;
    return S_OK;
}

void CoUninitialize(void)
{
    // Calls beyond the last counted initialisation do nothing, so count never goes below zero.
    // Servers stay loaded here.
    ThreadCom &t = t_com;
    if (t.count > 0)
        --t.count;
}

HRESULT CoGetClassObject(REFCLSID rclsid, DWORD dwClsContext, LPVOID pvReserved, REFIID riid, LPVOID *ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // The count is the calling thread's own; an initialisation on another thread does not help.
    if (t_com.count == 0)
        return CO_E_NOTINITIALIZED;
    if (!(dwClsContext & CLSCTX_INPROC_SERVER))
        return REGDB_E_CLASSNOTREG;
    std::u16string server;
    HRESULT hr = ServerOf(rclsid, &server);
    if (FAILED(hr))
        return hr;
    HMODULE m;
    hr = LoadServer(server, &m);
    if (FAILED(hr))
        return hr;
    auto get = (LPFNGETCLASSOBJECT)GetProcAddressW(m, u"DllGetClassObject");
    if (!get)
        return CO_E_ERRORINDLL;
    // The server's own HRESULT goes back unchanged, for instance when it does not serve the class.
    return get(rclsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID rclsid, LPUNKNOWN pUnkOuter, DWORD dwClsContext, REFIID riid, LPVOID *ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    IClassFactory *factory = nullptr;
    HRESULT hr = CoGetClassObject(rclsid, dwClsContext, nullptr, IID_IClassFactory, (LPVOID *)&factory);
    if (FAILED(hr) || !factory) {
        device::EventBuilder("com.create").Str("clsid", GuidString(rclsid)).Hex("hr", (uint32_t)hr);
        return FAILED(hr) ? hr : E_UNEXPECTED;
    }
    hr = factory->CreateInstance(pUnkOuter, riid, ppv);
    // The factory is needed for one instance only, so its reference is given up whether or not the
    // creation succeeded.
    factory->Release();
    device::EventBuilder("com.create").Str("clsid", GuidString(rclsid)).Hex("hr", (uint32_t)hr);
    return hr;
}

void CoFreeUnusedLibraries(void)
{
    Servers &s = TheServers();
    std::lock_guard<std::mutex> lock(s.mu);
    for (auto it = s.loaded.begin(); it != s.loaded.end();) {
        auto can = (LPFNCANUNLOADNOW)GetProcAddressW(it->second, u"DllCanUnloadNow");
        // A server that does not export DllCanUnloadNow is never asked and stays loaded.
        if (can && can() == S_OK) {
            FreeLibrary(it->second);
            // erase returns the entry after the removed one, so the iterator is advanced by hand
            // only in the other branch.
            it = s.loaded.erase(it);
        } else {
            ++it;
        }
    }
}

// malloc(0) may return null, which a caller would take for exhausted memory, so at least one byte
// is asked for.
LPVOID CoTaskMemAlloc(SIZE_T cb) { return malloc(cb ? cb : 1); }

void CoTaskMemFree(LPVOID pv) { free(pv); }

int StringFromGUID2(REFGUID g, LPWSTR lpsz, int cchMax)
{
    // 39 is 38 characters plus the terminator. A smaller buffer is left unwritten.
    if (!lpsz || cchMax < 39)
        return 0;
    WCHAR *p = lpsz;
    auto hex = [&p](uint32_t v, int digits) {
        // Digits come out highest first: for 0x1F0B and 4 digits the shifts 12, 8, 4 and 0 give 1,
        // F, 0, B.
        static const char kDigits[] = "0123456789ABCDEF";
        for (int i = digits - 1; i >= 0; --i)
            *p++ = (WCHAR)kDigits[(v >> (i * 4)) & 0xF];
    };
    *p++ = u'{';
    hex(g.Data1, 8);
    *p++ = u'-';
    hex(g.Data2, 4);
    *p++ = u'-';
    hex(g.Data3, 4);
    *p++ = u'-';
    // Data4 is written byte by byte in memory order, its first two bytes forming the fourth group
    // and the other six the last.
    hex(g.Data4[0], 2);
    hex(g.Data4[1], 2);
    *p++ = u'-';
    for (int i = 2; i < 8; ++i)
        hex(g.Data4[i], 2);
    *p++ = u'}';
    *p = 0;
    return 39;
}

HRESULT CLSIDFromString(LPCWSTR s, LPCLSID out)
{
    if (!s || !out)
        return E_INVALIDARG;
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    static const int kGroups[] = {8, 4, 4, 4, 12};
    // With the length fixed at 38, every index below stays inside the string.
    if (wcslen(s) != 38 || s[0] != u'{' || s[37] != u'}')
        return E_INVALIDARG;
    BYTE bytes[16];
    int nb = 0, pos = 1;
    uint32_t d1 = 0, d2 = 0, d3 = 0;
    for (int g = 0; g < 5; ++g) {
        for (int i = 0; i < kGroups[g]; i += 2) {
            int hi = HexValue(s[pos]), lo = HexValue(s[pos + 1]);
            if (hi < 0 || lo < 0)
                return E_INVALIDARG;
            int v = hi * 16 + lo;
            // The first three groups build numbers, a byte at a time from the top: 1F0B gives
            // 0x1F, then 0x1F0B. The last two groups are 2 and 6 bytes and fill bytes exactly.
            if (g == 0)
                d1 = (d1 << 8) | (uint32_t)v;
            else if (g == 1)
                d2 = (d2 << 8) | (uint32_t)v;
            else if (g == 2)
                d3 = (d3 << 8) | (uint32_t)v;
            else
                bytes[nb++] = (BYTE)v;
            pos += 2;
        }
        // The dashes fall at positions 9, 14, 19 and 24; after the fifth group comes the brace,
        // which is already checked.
        if (g < 4 && s[pos++] != u'-')
            return E_INVALIDARG;
    }
    // Written only once the whole string has parsed, so a failure leaves the caller's CLSID
    // untouched.
    out->Data1 = d1;
    out->Data2 = (WORD)d2;
    out->Data3 = (WORD)d3;
    memcpy(out->Data4, bytes, 8);
    return S_OK;
}

BSTR SysAllocString(const OLECHAR *psz)
{
    if (!psz)
        return nullptr;
    size_t n = wcslen(psz);
    // A length word before the characters, as the device lays a BSTR out.
    DWORD *block = (DWORD *)malloc(sizeof(DWORD) + (n + 1) * sizeof(OLECHAR));
    if (!block)
        return nullptr;
    // The length is in bytes without the terminator: "abc" stores 6.
    block[0] = (DWORD)(n * sizeof(OLECHAR));
    BSTR s = (BSTR)(block + 1);
    memcpy(s, psz, (n + 1) * sizeof(OLECHAR));
    return s;
}

// The pointer must come from SysAllocString: the block to free starts at the length word, one
// DWORD before the characters.
void SysFreeString(BSTR bstr)
{
    if (bstr)
        free(((DWORD *)bstr) - 1);
}

}  // extern "C"
