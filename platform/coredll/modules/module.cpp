// Modules: LoadLibraryW, FreeLibrary, GetProcAddressW, GetModuleFileNameW,
// GetModuleHandleW, and the program's own module.
//
// A device name resolves in the image's \Windows, which is the image's own
// root/Windows plus the ROM (the modules built into build/bin, less those the
// device setting rom.exclude leaves out). A module is identified by its folded
// base name, so one name is one module. Libraries are opened RTLD_LOCAL; the
// entry point runs after dlopen returns, under a recursive loader lock, and
// DETACH runs from FreeLibrary and at process exit.

#include <windows.h>

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "../device/eventlog.h"
#include "../device/store.h"
#include "../device/text.h"
#include "kernel/handles.h"
#include "modules/module.h"
#include "platform.h"

namespace {

typedef BOOL (*DllMainFn)(HINSTANCE, DWORD, LPVOID);

struct ModuleObject {
    void *dl = nullptr;  // null for the program
    std::string host_path;
    std::u16string device_path;
    std::string folded_name;  // folded base name
    int refs = 0;
    uintptr_t handle = 0;
    DllMainFn entry = nullptr;
    void *base = nullptr;
    std::shared_ptr<void> resources;  // the resource loader's state, made on first use
};

std::recursive_mutex &LoaderLock()
{
    static auto *mu = new std::recursive_mutex();
    return *mu;
}

// Loaded modules in load order. Never destroyed: DETACH runs from atexit.
std::vector<std::shared_ptr<ModuleObject>> &Loaded()
{
    static auto *v = new std::vector<std::shared_ptr<ModuleObject>>();
    return *v;
}

std::shared_ptr<ModuleObject> g_program;
std::u16string *g_command_line = nullptr;

std::string BaseName(const std::string &p)
{
    size_t i = p.find_last_of('/');
    return i == std::string::npos ? p : p.substr(i + 1);
}

std::u16string DeviceBaseName(const std::u16string &p)
{
    size_t i = p.find_last_of(u"\\/");
    return i == std::u16string::npos ? p : p.substr(i + 1);
}

// Win32's default extension: a module name without one is a .dll, and a
// trailing dot says the name has none.
std::u16string WithDefaultExtension(const std::u16string &name)
{
    std::u16string base = DeviceBaseName(name);
    if (!base.empty() && base.back() == u'.')
        return name.substr(0, name.size() - 1);
    if (base.find(u'.') == std::u16string::npos)
        return name + u".dll";
    return name;
}

bool IsFile(const std::string &p)
{
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Finds `name` in a host folder without regard to case.
std::string FindInFolder(const std::string &dir, const std::string &name)
{
    std::string exact = dir + "/" + name;
    if (IsFile(exact))
        return exact;
    std::string folded = device::FoldUtf8(name);
    DIR *d = opendir(dir.c_str());
    if (!d)
        return "";
    std::string found;
    while (struct dirent *e = readdir(d)) {
        if (device::FoldUtf8(e->d_name) == folded) {
            found = dir + "/" + e->d_name;
            break;
        }
    }
    closedir(d);
    return IsFile(found) ? found : "";
}

bool ExcludedFromRom(const std::string &name)
{
    device::Store *s = device::Store::Get();
    if (!s)
        return false;
    std::string list = device::FoldUtf8(s->Setting("rom.exclude", ""));
    std::string folded = device::FoldUtf8(name);
    size_t i = 0;
    while (i <= list.size()) {
        size_t j = list.find_first_of(",; ", i);
        if (j == std::string::npos)
            j = list.size();
        if (list.compare(i, j - i, folded) == 0 && j > i)
            return true;
        i = j + 1;
    }
    return false;
}

void SetError(DWORD e) { SetLastError(e); }

void CallEntry(const std::shared_ptr<ModuleObject> &m, DWORD reason, BOOL *result)
{
    if (m->entry) {
        BOOL r = m->entry((HINSTANCE)m->handle, reason, nullptr);
        if (result)
            *result = r;
    } else if (result) {
        *result = TRUE;
    }
}

// DETACH for every module still loaded, newest first, at process exit. The
// libraries stay mapped: other atexit handlers may still call into them.
void DetachAllAtExit()
{
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    auto &loaded = Loaded();
    while (!loaded.empty()) {
        auto m = loaded.back();
        loaded.pop_back();
        CallEntry(m, DLL_PROCESS_DETACH, nullptr);
    }
    device::FlushEvents();
}

void RegisterExitHandler()
{
    static bool done = false;
    if (!done) {
        done = true;
        atexit(DetachAllAtExit);
    }
}

std::shared_ptr<ModuleObject> FindLoaded(const std::string &folded)
{
    for (auto &m : Loaded())
        if (m->folded_name == folded)
            return m;
    return nullptr;
}

std::shared_ptr<ModuleObject> FromHandle(HMODULE h)
{
    return wince::Lookup<ModuleObject>((uintptr_t)h, wince::HandleKind::Module);
}

// Whether GetProcAddressW writes module.proc events (the device setting
// trace.modules). Read again only when the settings change, so a lookup
// does not cost a store read.
bool TraceModules()
{
    static std::mutex mu;
    static device::Store *store = nullptr;
    static uint64_t gen = 0;
    static bool on = false;
    device::Store *s = device::Store::Get();
    if (!s)
        return false;
    uint64_t now = s->SettingsGeneration();
    std::lock_guard<std::mutex> lock(mu);
    if (s != store || now != gen || now == 0) {
        store = s;
        gen = now;
        on = s->SettingInt("trace.modules", 0) != 0;
    }
    return on;
}

}  // namespace

namespace wince {

std::string RomDir()
{
    static std::string *dir = [] {
        Dl_info info;
        std::string d = ".";
        if (dladdr((void *)&RomDir, &info) && info.dli_fname) {
            std::string p = info.dli_fname;
            size_t i = p.find_last_of('/');
            d = i == std::string::npos ? "." : p.substr(0, i);
        }
        char *real = realpath(d.c_str(), nullptr);
        if (real) {
            d = real;
            free(real);
        }
        return new std::string(d);
    }();
    return *dir;
}

std::string HostPathOf(const std::u16string &device_path)
{
    std::string p = device::ToUtf8(device_path);
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.empty())
        return "";
    if (p[0] != '/')
        p = "/Windows/" + p;  // a bare name lives in \Windows
    device::Store *s = device::Store::Get();
    std::string root = (s ? s->dir() : device::ImageDir()) + "/root";
    // Walk the path in the image's root without regard to case.
    std::string cur = root;
    size_t i = 1;
    std::vector<std::string> parts;
    while (i <= p.size()) {
        size_t j = p.find('/', i);
        if (j == std::string::npos)
            j = p.size();
        if (j > i)
            parts.push_back(p.substr(i, j - i));
        i = j + 1;
    }
    if (parts.empty())
        return "";
    bool ok = true;
    for (size_t k = 0; ok && k + 1 < parts.size(); ++k) {
        std::string folded = device::FoldUtf8(parts[k]);
        DIR *d = opendir(cur.c_str());
        ok = false;
        if (d) {
            while (struct dirent *e = readdir(d)) {
                if (device::FoldUtf8(e->d_name) == folded) {
                    cur += "/" + std::string(e->d_name);
                    ok = true;
                    break;
                }
            }
            closedir(d);
        }
    }
    if (ok) {
        std::string f = FindInFolder(cur, parts.back());
        if (!f.empty())
            return f;
    }
    if (parts.size() == 2 && device::FoldUtf8(parts[0]) == "windows" && !ExcludedFromRom(parts[1]))
        return FindInFolder(RomDir(), parts[1]);
    return "";
}

HMODULE RegisterProgram(const char *host_path, const std::u16string &command_line)
{
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    auto m = std::make_shared<ModuleObject>();
    m->host_path = host_path ? host_path : "";
    std::string base = BaseName(m->host_path);
    m->device_path = u"\\Windows\\" + device::ToUtf16(base);
    m->folded_name = device::FoldUtf8(base);
    m->refs = 1;
    m->handle = AllocHandle(HandleKind::Module, m);
    g_program = m;
    g_command_line = new std::u16string(command_line);
    device::SetProcessName(base);
    return (HMODULE)m->handle;
}

std::shared_ptr<void> ModuleResourceState(HMODULE hModule,
                                          std::shared_ptr<void> (*make)(const std::string &host_path,
                                                                        const std::u16string &device_path),
                                          DWORD *error)
{
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    auto m = hModule ? FromHandle(hModule) : g_program;
    if (!m || (m != g_program && !m->dl)) {
        *error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    if (!m->resources)
        m->resources = make(m->host_path, m->device_path);
    return m->resources;
}

std::map<std::string, int> OpenHandles() { return OpenHandleCounts(); }

void FlushEventLog() { device::FlushEvents(); }

}  // namespace wince

extern "C" {

HMODULE LoadLibraryW(LPCWSTR lpLibFileName)
{
    if (!lpLibFileName || !*lpLibFileName) {
        SetError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::u16string name = WithDefaultExtension(std::u16string(lpLibFileName, wcslen(lpLibFileName)));
    std::u16string base = DeviceBaseName(name);
    std::string folded = device::Fold(base);
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    if (auto m = FindLoaded(folded)) {
        ++m->refs;
        return (HMODULE)m->handle;
    }
    // A bare name is looked up in \Windows (the caller's folder is \Windows
    // for every module of the device); a path names its file.
    std::u16string device_path = name.find_first_of(u"\\/") == std::u16string::npos ? u"\\Windows\\" + name : name;
    std::string host = wince::HostPathOf(device_path);
    if (host.empty()) {
        device::EventBuilder("module.missing").Str("name", name);
        SetError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    void *dl = dlopen(host.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        device::EventBuilder("module.bad").Str("name", name).Utf8("error", dlerror());
        SetError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    auto m = std::make_shared<ModuleObject>();
    m->dl = dl;
    m->host_path = host;
    m->device_path = device_path.find_first_of(u"\\/") == 0 ? device_path : u"\\Windows\\" + base;
    m->folded_name = folded;
    m->refs = 1;
    m->entry = (DllMainFn)dlsym(dl, "DllMain");
    struct link_map *lm = nullptr;
    if (dlinfo(dl, RTLD_DI_LINKMAP, &lm) == 0 && lm)
        m->base = (void *)lm->l_addr;
    if (m->entry) {
        Dl_info info;
        if (!dladdr((void *)m->entry, &info) || info.dli_fbase != m->base)
            m->entry = nullptr;  // a DllMain of a dependency is not this module's
    }
    m->handle = wince::AllocHandle(wince::HandleKind::Module, m);
    Loaded().push_back(m);
    RegisterExitHandler();
    device::EventBuilder("module.load").Str("name", m->device_path).Num("refs", 1);
    BOOL ok = TRUE;
    CallEntry(m, DLL_PROCESS_ATTACH, &ok);
    if (!ok) {
        CallEntry(m, DLL_PROCESS_DETACH, nullptr);
        auto &loaded = Loaded();
        loaded.erase(std::remove(loaded.begin(), loaded.end(), m), loaded.end());
        wince::FreeHandle(m->handle, wince::HandleKind::Module);
        dlclose(dl);
        device::EventBuilder("module.unload").Str("name", m->device_path).Utf8("reason", "init failed");
        SetError(ERROR_DLL_INIT_FAILED);
        return nullptr;
    }
    return (HMODULE)m->handle;
}

BOOL FreeLibrary(HMODULE hLibModule)
{
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    auto m = FromHandle(hLibModule);
    if (!m || !m->dl) {
        SetError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--m->refs > 0)
        return TRUE;
    auto &loaded = Loaded();
    loaded.erase(std::remove(loaded.begin(), loaded.end(), m), loaded.end());
    CallEntry(m, DLL_PROCESS_DETACH, nullptr);
    wince::FreeHandle(m->handle, wince::HandleKind::Module);
    dlclose(m->dl);
    m->dl = nullptr;
    device::EventBuilder("module.unload").Str("name", m->device_path);
    return TRUE;
}

FARPROC GetProcAddressW(HMODULE hModule, LPCWSTR lpProcName)
{
    auto m = FromHandle(hModule);
    if (!m || !m->dl || !lpProcName) {
        SetError(m ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::string symbol;
    if (IS_INTRESOURCE(lpProcName))
        symbol = "Ordinal" + std::to_string((unsigned)(uintptr_t)lpProcName);  // exported aliases of ordinals
    else
        symbol = device::ToUtf8(lpProcName, wcslen(lpProcName));
    void *p = dlsym(m->dl, symbol.c_str());
    Dl_info info;
    // Only a symbol of the module itself, never one of its dependencies.
    bool found = p && dladdr(p, &info) && info.dli_fbase == m->base;
    if (TraceModules())
        device::EventBuilder("module.proc").Str("name", m->device_path).Utf8("proc", symbol).Num("found", found);
    if (!found) {
        SetError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return (FARPROC)p;
}

DWORD GetModuleFileNameW(HMODULE hModule, LPWSTR lpFilename, DWORD nSize)
{
    std::shared_ptr<ModuleObject> m;
    {
        std::lock_guard<std::recursive_mutex> lock(LoaderLock());
        m = hModule ? FromHandle(hModule) : g_program;
    }
    if (!m || (m != g_program && !m->dl)) {
        SetError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!lpFilename || nSize == 0) {
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // The device setting fault.modulepath=fail makes the program's own path
    // unobtainable, so a program's answer to that can be tested.
    if (m == g_program) {
        device::Store *s = device::Store::Get();
        if (s && s->Setting("fault.modulepath", "") == "fail") {
            SetError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
    }
    const std::u16string &p = m->device_path;
    if (p.size() + 1 > nSize) {
        memcpy(lpFilename, p.data(), (nSize - 1) * 2);
        lpFilename[nSize - 1] = 0;
        SetError(ERROR_INSUFFICIENT_BUFFER);
        return nSize;
    }
    memcpy(lpFilename, p.data(), p.size() * 2);
    lpFilename[p.size()] = 0;
    return (DWORD)p.size();
}

HMODULE GetModuleHandleW(LPCWSTR lpModuleName)
{
    std::lock_guard<std::recursive_mutex> lock(LoaderLock());
    if (!lpModuleName)
        return g_program ? (HMODULE)g_program->handle : nullptr;
    std::string folded =
        device::Fold(DeviceBaseName(WithDefaultExtension(std::u16string(lpModuleName, wcslen(lpModuleName)))));
    if (auto m = FindLoaded(folded))
        return (HMODULE)m->handle;
    if (g_program && g_program->folded_name == folded)
        return (HMODULE)g_program->handle;
    SetError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

BOOL DisableThreadLibraryCalls(HMODULE hLibModule) { return FromHandle(hLibModule) ? TRUE : FALSE; }

LPWSTR GetCommandLineW(void)
{
    static WCHAR empty[1] = {0};
    return g_command_line ? (LPWSTR)g_command_line->c_str() : empty;
}

}  // extern "C"
