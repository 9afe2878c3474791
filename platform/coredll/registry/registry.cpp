// The registry functions of COREDLL over the device image's store.
//
// A key handle holds the store row of its key and the path it was reached by
// (for the trace). Key and value names compare by their folded form and keep
// the spelling of the call that created them. Device settings can turn on a
// trace of every call into the event log and make calls fail (fault injection).

#include <windows.h>

#include <memory>
#include <mutex>
#include <vector>

#include "../device/eventlog.h"
#include "../device/store.h"
#include "../device/text.h"
#include "kernel/handles.h"

namespace {

using device::Status;
using device::Store;

struct KeyObject {
    Store *store;
    int64_t id;
    std::u16string path;  // root abbreviation and the spelled path
    // Where RegEnumKeyExW and RegEnumValueW stand on this handle, made at
    // the first call and used under the store's lock; freed with the handle.
    std::unique_ptr<device::EnumCursor> subkeys, values;
};

// The registry's limits, as on Windows: a key name (one component of a path)
// of 255 characters, a value name of 16,383, a tree 512 levels deep below
// its root. A call past them fails with ERROR_INVALID_PARAMETER.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxKeyDepth = 512;

// The number of names in a path below its root ("HKLM\a\\b" is 2 deep).
size_t DepthBelowRoot(const std::u16string &path)
{
    size_t names = 0;
    bool in_name = false;
    for (char16_t ch : path) {
        if (ch == u'\\')
            in_name = false;
        else if (!in_name) {
            in_name = true;
            ++names;
        }
    }
    return names ? names - 1 : 0;
}

bool PredefinedRoot(HKEY h, int64_t *id, const char16_t **name)
{
    uint64_t v = (uint64_t)(uintptr_t)h;
    // Both the zero- and the sign-extended forms of the 32-bit root values.
    if ((v >> 32) == 0xFFFFFFFFull)
        v &= 0xFFFFFFFFull;
    switch (v) {
    case 0x80000000: *id = device::kRootClassesRoot; *name = u"HKCR"; return true;
    case 0x80000001: *id = device::kRootCurrentUser; *name = u"HKCU"; return true;
    case 0x80000002: *id = device::kRootLocalMachine; *name = u"HKLM"; return true;
    case 0x80000003: *id = device::kRootUsers; *name = u"HKU"; return true;
    default: return false;
    }
}

// The trace and fault settings, read once per change of the store's
// settings. Copying one is cheap (the key list is shared and nearly always
// absent), so a call keeps its own copy.
struct Config {
    Store *store = nullptr;
    uint64_t gen = 0;  // the settings generation it was read at (0: none)
    bool trace = false;
    bool fail_all = false;
    std::shared_ptr<const std::vector<std::string>> fail_keys;  // folded full paths; null when none
};

// The last configuration read by any thread, and this thread's copy of it:
// while the settings stay as they were, a call reads neither the store nor
// the shared copy (and takes no lock).
std::mutex g_config_mu;
Config g_config;
thread_local Config t_config;

Config ReadConfig(Store *s, uint64_t gen)
{
    Config c;
    c.store = s;
    c.gen = gen;
    c.trace = s->SettingInt("trace.registry", 0) != 0;
    std::string fault = s->Setting("fault.registry", "");
    c.fail_all = fault == "all";
    std::string keys = s->Setting("fault.registry.key", "");
    std::vector<std::string> folded;
    size_t i = 0;
    while (i < keys.size()) {
        size_t j = keys.find(';', i);
        if (j == std::string::npos)
            j = keys.size();
        if (j > i)
            folded.push_back(device::FoldUtf8(keys.substr(i, j - i)));
        i = j + 1;
    }
    if (!folded.empty())
        c.fail_keys = std::make_shared<const std::vector<std::string>>(std::move(folded));
    return c;
}

// The settings are read without g_config_mu held: a caller may hold the
// store's lock (a registry call inside a store transaction), and taking the
// two locks in both orders could deadlock two threads. A generation of 0
// (a settings write in flight, no shared counter) is never trusted.
const Config &CurrentConfig(Store *s)
{
    uint64_t gen = s->SettingsGeneration();
    if (t_config.store == s && t_config.gen == gen && gen != 0)
        return t_config;
    {
        std::lock_guard<std::mutex> lock(g_config_mu);
        if (g_config.store == s && g_config.gen == gen && gen != 0) {
            t_config = g_config;
            return t_config;
        }
    }
    Config c = ReadConfig(s, gen);
    {
        std::lock_guard<std::mutex> lock(g_config_mu);
        g_config = c;
    }
    t_config = std::move(c);
    return t_config;
}

std::u16string Str(LPCWSTR s) { return s ? std::u16string(s, wcslen(s)) : std::u16string(); }

// One registry call: resolves the store, traces the result at the end.
class Call {
public:
    // The key calls (create, open, delete: no value) name a path, for the
    // handles they make and the fault check; the value calls need the
    // handle's path only for the trace and the fault check.
    Call(const char *op, HKEY key, LPCWSTR sub, LPCWSTR value)
        : op_(op), value_(value), has_value_(value != nullptr), sub_(sub)
    {
        store_ = Store::Get();
        if (store_)
            config_ = CurrentConfig(store_);
        Resolve(key, value == nullptr);
    }
    // keep_object: the call uses the handle's object (its cursors).
    Call(const char *op, HKEY key, bool keep_object = false) : op_(op)
    {
        store_ = Store::Get();
        if (store_)
            config_ = CurrentConfig(store_);
        Resolve(key, keep_object);
    }

    // The handle's object, or null for a root (and for the calls that did
    // not keep it).
    KeyObject *object() const { return obj_.get(); }

    // The status that the call must fail with before it starts, or 0.
    LONG Precheck()
    {
        if (!store_)
            return ERROR_REGISTRY_IO_FAILED;
        if (!valid_)
            return ERROR_INVALID_HANDLE;
        if (config_.fail_all)
            return ERROR_REGISTRY_IO_FAILED;
        return ERROR_SUCCESS;
    }

    bool FaultOnKey(const std::u16string &full_path) const
    {
        if (!config_.fail_keys)
            return false;
        std::string f = device::Fold(full_path);
        for (const auto &k : *config_.fail_keys)
            if (f == k || (f.size() > k.size() && f.compare(0, k.size(), k) == 0 && f[k.size()] == '\\'))
                return true;
        return false;
    }

    // Adds a detail (an already formatted value) to the trace event.
    void Detail(const char *key, const std::string &value)
    {
        if (tracing())
            details_.emplace_back(key, value);
    }
    bool tracing() const { return store_ && config_.trace; }

    // The key's path as the trace and the fault settings name it: the root,
    // the path of the handle and the subkey. Built only when needed.
    const std::u16string &path()
    {
        if (!path_built_) {
            path_built_ = true;
            if (obj_)
                path_ = obj_->path;
            else
                path_ = root_ ? root_ : u"?";
            if (sub_)
                path_ += u"\\" + Str(sub_);
        }
        return path_;
    }

    LONG Done(LONG result)
    {
        if (store_ && config_.trace) {
            device::EventBuilder ev((std::string("reg.") + op_).c_str());
            ev.Str("key", path());
            if (has_value_)
                ev.Str("value", value_);
            for (const auto &d : details_)
                ev.Raw(d.first, d.second);
            ev.Num("result", result);
        }
        return result;
    }

    Store *store_ = nullptr;
    Config config_;
    bool valid_ = false;
    int64_t id_ = 0;

private:
    // The key's row: a root's fixed id, or the handle's. The handle object
    // (with its path) is kept only when the call may need the path; the
    // other calls copy the two fields they use without taking a reference.
    void Resolve(HKEY key, bool keep_object)
    {
        if (PredefinedRoot(key, &id_, &root_)) {
            valid_ = true;
            return;
        }
        if (!keep_object && !config_.trace && !config_.fail_keys) {
            Store *owner = nullptr;
            int64_t id = 0;
            if (wince::Peek<KeyObject>((uintptr_t)key, wince::HandleKind::Key, [&](const KeyObject &o) {
                    owner = o.store;
                    id = o.id;
                }) &&
                owner == store_) {
                valid_ = true;
                id_ = id;
            }
            return;
        }
        auto obj = wince::Lookup<KeyObject>((uintptr_t)key, wince::HandleKind::Key);
        if (obj && obj->store == store_) {
            valid_ = true;
            id_ = obj->id;
            obj_ = std::move(obj);
        }
    }

    const char *op_;
    LPCWSTR value_ = nullptr;
    bool has_value_ = false;
    LPCWSTR sub_ = nullptr;
    const char16_t *root_ = nullptr;
    std::shared_ptr<KeyObject> obj_;
    std::u16string path_;
    bool path_built_ = false;
    std::vector<std::pair<const char *, std::string>> details_;
};

// A failed store answers by its cause: ERROR_BUSY when a write gave up
// waiting for another process's write (store.busy_timeout_ms),
// ERROR_DISK_FULL when a file of the store could not grow, else
// ERROR_REGISTRY_IO_FAILED.
LONG FromStatus(Status s)
{
    switch (s) {
    case Status::Ok: return ERROR_SUCCESS;
    case Status::NotFound: return ERROR_FILE_NOT_FOUND;
    case Status::KeyDeleted: return ERROR_KEY_DELETED;
    default: break;
    }
    switch (Store::LastFailureCause()) {
    case Store::Cause::Busy: return ERROR_BUSY;
    case Store::Cause::DiskFull: return ERROR_DISK_FULL;
    default: return ERROR_REGISTRY_IO_FAILED;
    }
}

// Whether a handle's key is still there: ERROR_SUCCESS, ERROR_KEY_DELETED
// when it is gone, ERROR_REGISTRY_IO_FAILED when that cannot be looked up
// (a failed lookup is not a deleted key).
LONG KeyThere(Store *store, int64_t id)
{
    Status s = store->KeyExists(id);
    return s == Status::NotFound ? ERROR_KEY_DELETED : FromStatus(s);
}

// Splits a subkey path into its names; empty names (doubled or trailing
// backslashes) are skipped. False when a name is too long.
bool SplitPath(LPCWSTR sub, std::vector<std::u16string> *out)
{
    if (!sub)
        return true;
    const WCHAR *p = sub;
    while (*p) {
        const WCHAR *start = p;
        while (*p && *p != u'\\')
            ++p;
        if (p > start) {
            if ((size_t)(p - start) > kMaxKeyNameLength)
                return false;
            out->emplace_back(start, (size_t)(p - start));
        }
        if (*p)
            ++p;
    }
    return true;
}

HKEY NewKeyHandle(Store *s, int64_t id, const std::u16string &path)
{
    auto obj = std::make_shared<KeyObject>(KeyObject{s, id, path});
    return (HKEY)wince::AllocHandle(wince::HandleKind::Key, obj);
}

// The key's existence, when an operation found nothing in it.
LONG MissingOrDeleted(Call &c, LONG missing)
{
    if (c.id_ > device::kRootUsers && c.store_->KeyExists(c.id_) == Status::NotFound)
        return ERROR_KEY_DELETED;
    return missing;
}

// The type, size and (for numbers and strings) the data of a value written.
void DataDetails(Call &c, DWORD type, const BYTE *data, DWORD size)
{
    c.Detail("type", std::to_string(type));
    c.Detail("size", std::to_string(size));
    if (data && type == REG_DWORD && size == 4) {
        DWORD v;
        memcpy(&v, data, 4);
        c.Detail("data", std::to_string(v));
    } else if (data && (type == REG_SZ || type == REG_EXPAND_SZ) && size >= 2) {
        size_t n = size / 2;
        std::u16string str((const char16_t *)data, n);
        while (!str.empty() && str.back() == 0)
            str.pop_back();
        c.Detail("data", device::QuoteDetail(device::ToUtf8(str)));
    }
}

}  // namespace

extern "C" {

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition)
{
    (void)Reserved;
    (void)lpClass;
    (void)dwOptions;
    (void)samDesired;
    (void)lpSecurityAttributes;
    Call c("create", hKey, lpSubKey, nullptr);
    if (!phkResult)
        return c.Done(ERROR_INVALID_PARAMETER);
    if (LONG r = c.Precheck())
        return c.Done(r);
    if (c.FaultOnKey(c.path()))
        return c.Done(ERROR_ACCESS_DENIED);
    std::vector<std::u16string> comps;
    if (!SplitPath(lpSubKey, &comps))
        return c.Done(ERROR_INVALID_PARAMETER);
    // A handle's path names every level from the root, so its depth plus the
    // new names is the depth of the key asked for.
    if (DepthBelowRoot(c.path()) > kMaxKeyDepth)
        return c.Done(ERROR_INVALID_PARAMETER);
    // Walk what exists through the cache; create the rest in one transaction.
    int64_t cur = c.id_;
    size_t i = 0;
    for (; i < comps.size(); ++i) {
        int64_t next;
        Status s = c.store_->FindChild(cur, comps[i], &next);
        if (s == Status::NotFound)
            break;
        if (s != Status::Ok)
            return c.Done(FromStatus(s));
        cur = next;
    }
    DWORD disposition = REG_OPENED_EXISTING_KEY;
    if (i < comps.size()) {
        std::vector<std::u16string> rest(comps.begin() + (long)i, comps.end());
        bool created = false;
        Status s = c.store_->CreatePath(cur, rest, &cur, &created);
        if (s != Status::Ok)
            return c.Done(FromStatus(s));
        if (created)
            disposition = REG_CREATED_NEW_KEY;
    } else if (c.id_ > device::kRootUsers && comps.empty()) {
        if (LONG r = KeyThere(c.store_, c.id_))
            return c.Done(r);
    }
    HKEY h = NewKeyHandle(c.store_, cur, c.path());
    if (!h)
        return c.Done(ERROR_NOT_ENOUGH_MEMORY);
    *phkResult = h;
    if (lpdwDisposition)
        *lpdwDisposition = disposition;
    c.Detail("disposition", std::to_string(disposition));
    return c.Done(ERROR_SUCCESS);
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult)
{
    (void)ulOptions;
    (void)samDesired;
    Call c("open", hKey, lpSubKey, nullptr);
    if (!phkResult)
        return c.Done(ERROR_INVALID_PARAMETER);
    if (LONG r = c.Precheck())
        return c.Done(r);
    if (c.FaultOnKey(c.path()))
        return c.Done(ERROR_ACCESS_DENIED);
    std::vector<std::u16string> comps;
    if (!SplitPath(lpSubKey, &comps))
        return c.Done(ERROR_INVALID_PARAMETER);
    int64_t cur = c.id_;
    for (const auto &name : comps) {
        int64_t next;
        Status s = c.store_->FindChild(cur, name, &next);
        if (s == Status::NotFound)
            return c.Done(MissingOrDeleted(c, ERROR_FILE_NOT_FOUND));
        if (s != Status::Ok)
            return c.Done(FromStatus(s));
        cur = next;
    }
    if (comps.empty() && c.id_ > device::kRootUsers) {
        if (LONG r = KeyThere(c.store_, c.id_))
            return c.Done(r);
    }
    HKEY h = NewKeyHandle(c.store_, cur, c.path());
    if (!h)
        return c.Done(ERROR_NOT_ENOUGH_MEMORY);
    *phkResult = h;
    return c.Done(ERROR_SUCCESS);
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData)
{
    (void)lpReserved;
    Call c("query", hKey, nullptr, lpValueName ? lpValueName : u"");
    // The buffer size the caller passed, so a test sees what a caller asked for.
    if (c.tracing())
        c.Detail("cb", lpcbData ? std::to_string(*lpcbData) : std::string("null"));
    if (LONG r = c.Precheck())
        return c.Done(r);
    if (lpData && !lpcbData)
        return c.Done(ERROR_INVALID_PARAMETER);
    uint32_t type = 0;
    size_t room = lpData ? *lpcbData : 0;
    Status s = c.store_->ReadValue(c.id_, lpValueName ? lpValueName : u"", lpValueName ? wcslen(lpValueName) : 0,
                                   &type, lpData, &room);
    if (s == Status::NotFound)
        return c.Done(MissingOrDeleted(c, ERROR_FILE_NOT_FOUND));
    if (s != Status::Ok)
        return c.Done(FromStatus(s));
    DWORD size = (DWORD)room;
    if (lpType)
        *lpType = type;
    LONG result = ERROR_SUCCESS;
    if (lpData && *lpcbData < size)
        result = ERROR_MORE_DATA;
    if (lpcbData)
        *lpcbData = size;
    if (c.tracing()) {
        c.Detail("type", std::to_string(type));
        c.Detail("size", std::to_string(size));
    }
    return c.Done(result);
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE *lpData,
                    DWORD cbData)
{
    (void)Reserved;
    Call c("set", hKey, nullptr, lpValueName ? lpValueName : u"");
    if (LONG r = c.Precheck())
        return c.Done(r);
    if (!lpData && cbData)
        return c.Done(ERROR_INVALID_PARAMETER);
    if (lpValueName && wcslen(lpValueName) > kMaxValueNameLength)
        return c.Done(ERROR_INVALID_PARAMETER);
    Status s = c.store_->SetValue(c.id_, Str(lpValueName), dwType, lpData, cbData);
    if (c.tracing())
        DataDetails(c, dwType, lpData, cbData);
    return c.Done(FromStatus(s));
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName)
{
    Call c("delete_value", hKey, nullptr, lpValueName ? lpValueName : u"");
    if (LONG r = c.Precheck())
        return c.Done(r);
    Status s = c.store_->DeleteValue(c.id_, Str(lpValueName));
    if (s == Status::NotFound)
        return c.Done(MissingOrDeleted(c, ERROR_FILE_NOT_FOUND));
    return c.Done(FromStatus(s));
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey)
{
    Call c("delete_key", hKey, lpSubKey, nullptr);
    if (LONG r = c.Precheck())
        return c.Done(r);
    std::vector<std::u16string> comps;
    if (!SplitPath(lpSubKey, &comps) || comps.empty())
        return c.Done(ERROR_INVALID_PARAMETER);
    if (c.FaultOnKey(c.path()))
        return c.Done(ERROR_ACCESS_DENIED);
    int64_t parent = c.id_;
    for (size_t i = 0; i + 1 < comps.size(); ++i) {
        int64_t next;
        Status s = c.store_->FindChild(parent, comps[i], &next);
        if (s == Status::NotFound)
            return c.Done(MissingOrDeleted(c, ERROR_FILE_NOT_FOUND));
        if (s != Status::Ok)
            return c.Done(FromStatus(s));
        parent = next;
    }
    Status s = c.store_->DeleteKey(parent, comps.back());
    if (s == Status::NotFound)
        return c.Done(MissingOrDeleted(c, ERROR_FILE_NOT_FOUND));
    return c.Done(FromStatus(s));
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPWSTR lpClass, LPDWORD lpcchClass, PFILETIME lpftLastWriteTime)
{
    (void)lpReserved;
    Call c("enum_key", hKey, true);
    if (LONG r = c.Precheck())
        return c.Done(r);
    if (!lpName || !lpcchName)
        return c.Done(ERROR_INVALID_PARAMETER);
    std::u16string name;
    Status s = c.store_->EnumKey(c.id_, dwIndex, &name, c.object() ? &c.object()->subkeys : nullptr);
    if (s == Status::NotFound)
        return c.Done(MissingOrDeleted(c, ERROR_NO_MORE_ITEMS));
    if (s != Status::Ok)
        return c.Done(FromStatus(s));
    if (*lpcchName < name.size() + 1)
        return c.Done(ERROR_MORE_DATA);
    memcpy(lpName, name.data(), name.size() * 2);
    lpName[name.size()] = 0;
    *lpcchName = (DWORD)name.size();
    if (lpClass && lpcchClass && *lpcchClass > 0)
        lpClass[0] = 0;
    if (lpcchClass)
        *lpcchClass = 0;
    if (lpftLastWriteTime)
        *lpftLastWriteTime = FILETIME{0, 0};
    return c.Done(ERROR_SUCCESS);
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData)
{
    (void)lpReserved;
    Call c("enum_value", hKey, true);
    if (LONG r = c.Precheck())
        return c.Done(r);
    if (!lpValueName || !lpcchValueName || (lpData && !lpcbData))
        return c.Done(ERROR_INVALID_PARAMETER);
    device::Value v;
    Status s = c.store_->EnumValue(c.id_, dwIndex, &v, c.object() ? &c.object()->values : nullptr);
    if (s == Status::NotFound)
        return c.Done(MissingOrDeleted(c, ERROR_NO_MORE_ITEMS));
    if (s != Status::Ok)
        return c.Done(FromStatus(s));
    if (*lpcchValueName < v.name.size() + 1)
        return c.Done(ERROR_MORE_DATA);
    DWORD size = (DWORD)v.data.size();
    if (lpData && *lpcbData < size) {
        *lpcbData = size;
        return c.Done(ERROR_MORE_DATA);
    }
    memcpy(lpValueName, v.name.data(), v.name.size() * 2);
    lpValueName[v.name.size()] = 0;
    *lpcchValueName = (DWORD)v.name.size();
    if (lpType)
        *lpType = v.type;
    if (lpData)
        memcpy(lpData, v.data.data(), size);
    if (lpcbData)
        *lpcbData = size;
    return c.Done(ERROR_SUCCESS);
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                      LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      PFILETIME lpftLastWriteTime)
{
    (void)lpReserved;
    Call c("query_info", hKey);
    if (LONG r = c.Precheck())
        return c.Done(r);
    if (c.id_ > device::kRootUsers) {
        if (LONG r = KeyThere(c.store_, c.id_))
            return c.Done(r);
    }
    uint32_t nk, nv, mk, mvn, mv;
    Status s = c.store_->CountChildren(c.id_, &nk, &nv, &mk, &mvn, &mv);
    if (s != Status::Ok)
        return c.Done(FromStatus(s));
    if (lpClass && lpcchClass && *lpcchClass)
        lpClass[0] = 0;
    if (lpcchClass)
        *lpcchClass = 0;
    if (lpcSubKeys)
        *lpcSubKeys = nk;
    if (lpcbMaxSubKeyLen)
        *lpcbMaxSubKeyLen = mk;
    if (lpcbMaxClassLen)
        *lpcbMaxClassLen = 0;
    if (lpcValues)
        *lpcValues = nv;
    if (lpcbMaxValueNameLen)
        *lpcbMaxValueNameLen = mvn;
    if (lpcbMaxValueLen)
        *lpcbMaxValueLen = mv;
    if (lpcbSecurityDescriptor)
        *lpcbSecurityDescriptor = 0;
    if (lpftLastWriteTime)
        *lpftLastWriteTime = FILETIME{0, 0};
    return c.Done(ERROR_SUCCESS);
}

LONG RegFlushKey(HKEY hKey)
{
    Call c("flush", hKey);
    if (LONG r = c.Precheck())
        return c.Done(r);
    return c.Done(FromStatus(c.store_->Flush()));
}

LONG RegCloseKey(HKEY hKey)
{
    int64_t id;
    const char16_t *root;
    if (PredefinedRoot(hKey, &id, &root))
        return ERROR_SUCCESS;
    Call c("close", hKey);
    if (!c.valid_ && !wince::Lookup<KeyObject>((uintptr_t)hKey, wince::HandleKind::Key))
        return c.Done(ERROR_INVALID_HANDLE);
    wince::FreeHandle((uintptr_t)hKey, wince::HandleKind::Key);
    return c.Done(ERROR_SUCCESS);
}

}  // extern "C"
