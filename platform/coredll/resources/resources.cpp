// Resources: FindResourceW, FindResourceExW, LoadResource, LockResource,
// SizeofResource, EnumResourceNamesW, EnumResourceLanguagesW, LoadStringW.
//
// A module's own resources are the .res that the build embedded into its file
// as the section .wince_rsrc. Its localized resource module is the .res file
// <device path>.<langid>.mui (\Windows\talkres.dll.0409.mui: the image's
// root/Windows, then the ROM), for the UI language of the device (setting
// ui.language, four hex digits, 0409 by default) or, when that one is not
// there, for 0409. Lookups consult the .mui first and then the module itself,
// as the device's MUI does; enumeration lists the module's own section only.
//
// An HRSRC is the address of an entry of a file that the module's resource
// state owns; LoadResource and SizeofResource accept only an entry of that
// module, so a stale or foreign HRSRC is refused instead of followed. The
// data stays valid until the module is freed.

#include <windows.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "../device/eventlog.h"
#include "../device/store.h"
#include "../device/text.h"
#include "modules/elfsection.h"
#include "modules/module.h"
#include "platform.h"
#include "resources/resfile.h"
#include "resources/resources.h"

namespace {

using wince::ResEntry;
using wince::ResFile;
using wince::ResName;

constexpr uint16_t kDefaultLanguage = 0x0409;
constexpr const char *kSectionName = ".wince_rsrc";
// A .mui larger than this is not a resource file of ours.
constexpr off_t kMaxMuiSize = 16 << 20;

void ReportBad(const std::string &host_path, const std::string &error)
{
    device::EventBuilder("resource.bad").Utf8("file", host_path).Utf8("error", error);
}

struct ModuleResources {
    std::u16string device_path;
    std::unique_ptr<ResFile> own;  // null: the module has no resources
    std::mutex mu;
    // Localized resource modules looked up so far, by language; null when
    // there is none. Kept for the module's life: their entries were handed out.
    std::map<uint16_t, std::unique_ptr<ResFile>> mui;

    const ResFile *Mui(uint16_t lang)
    {
        std::lock_guard<std::mutex> lock(mu);
        auto it = mui.find(lang);
        if (it != mui.end())
            return it->second.get();
        char suffix[16];
        snprintf(suffix, sizeof suffix, ".%04X.mui", lang);
        std::string host = wince::HostPathOf(device_path + device::ToUtf16(suffix));
        std::unique_ptr<ResFile> file;
        if (!host.empty()) {
            struct stat st;
            std::vector<uint8_t> bytes;
            if (stat(host.c_str(), &st) == 0 && st.st_size <= kMaxMuiSize) {
                std::ifstream in(host, std::ios::binary);
                bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
                file.reset(new ResFile(std::move(bytes)));
                if (!file->ok()) {
                    ReportBad(host, file->error());
                    file.reset();
                }
            } else {
                ReportBad(host, "not a readable resource file");
            }
        }
        return (mui[lang] = std::move(file)).get();
    }

    bool Owns(const void *entry, const ResFile **file)
    {
        if (own && own->Owns(entry)) {
            *file = own.get();
            return true;
        }
        std::lock_guard<std::mutex> lock(mu);
        for (auto &m : mui)
            if (m.second && m.second->Owns(entry)) {
                *file = m.second.get();
                return true;
            }
        return false;
    }
};

std::shared_ptr<void> MakeState(const std::string &host_path, const std::u16string &device_path)
{
    auto r = std::make_shared<ModuleResources>();
    r->device_path = device_path;
    std::vector<uint8_t> bytes;
    if (!host_path.empty() && wince::ReadElfSection(host_path, kSectionName, &bytes) == wince::ElfSectionResult::Found) {
        r->own.reset(new ResFile(std::move(bytes)));
        if (!r->own->ok()) {
            ReportBad(host_path, r->own->error());
            r->own.reset();
        }
    }
    return r;
}

std::shared_ptr<ModuleResources> StateOf(HMODULE h)
{
    DWORD error = 0;
    auto s = std::static_pointer_cast<ModuleResources>(wince::ModuleResourceState(h, MakeState, &error));
    if (!s)
        SetLastError(error);
    return s;
}

// The resources of a module whose own section the enumerations list; null
// (with the last error set) when the handle is bad or the module has none.
std::shared_ptr<ModuleResources> OwnSectionOf(HMODULE h)
{
    auto r = StateOf(h);
    if (r && !r->own) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return r;
}

uint16_t UiLanguage()
{
    device::Store *s = device::Store::Get();
    if (!s)
        return kDefaultLanguage;
    std::string v = s->Setting("ui.language", "0409");
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X'))
        v = v.substr(2);
    if (v.empty() || v.size() > 4)
        return kDefaultLanguage;
    unsigned lang = 0;
    for (char c : v) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0)
            return kDefaultLanguage;
        lang = lang * 16 + (unsigned)d;
    }
    return lang ? (uint16_t)lang : kDefaultLanguage;
}

// An ordinal, "#123" or a string; false for an empty string or a bad "#".
bool ToResName(LPCWSTR p, ResName *out)
{
    if (IS_INTRESOURCE(p)) {
        *out = ResName::Ordinal((uint16_t)(uintptr_t)p);
        return true;
    }
    std::u16string s(p, wcslen(p));
    if (s.empty())
        return false;
    if (s[0] == u'#') {
        if (s.size() < 2 || s.size() > 6)
            return false;
        unsigned v = 0;
        for (size_t i = 1; i < s.size(); ++i) {
            if (s[i] < u'0' || s[i] > u'9')
                return false;
            v = v * 10 + (unsigned)(s[i] - u'0');
        }
        if (v > 0xFFFF)
            return false;
        *out = ResName::Ordinal((uint16_t)v);
        return true;
    }
    *out = ResName::Name(s);
    return true;
}

// The entry of one resource in one file, by language preference: the UI
// language, neutral, 0409, then whichever comes first.
const ResEntry *Pick(const ResFile &f, const ResName &type, const ResName &name, uint16_t ui, DWORD *error)
{
    const ResEntry *first = nullptr, *neutral = nullptr, *english = nullptr;
    bool type_seen = false;
    for (const ResEntry &e : f.entries()) {
        if (!wince::SameResName(e.type, type))
            continue;
        type_seen = true;
        if (!wince::SameResName(e.name, name))
            continue;
        if (e.language == ui)
            return &e;
        if (!first)
            first = &e;
        if (!neutral && PRIMARYLANGID(e.language) == LANG_NEUTRAL)
            neutral = &e;
        if (!english && e.language == kDefaultLanguage)
            english = &e;
    }
    if (!first)
        *error = type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND;
    return neutral ? neutral : english ? english : first;
}

// The .mui of the UI language, or of 0409 when that one is missing.
const ResFile *ActiveMui(ModuleResources &r, uint16_t ui)
{
    if (const ResFile *m = r.Mui(ui))
        return m;
    return ui != kDefaultLanguage ? r.Mui(kDefaultLanguage) : nullptr;
}

// How far a failed lookup got, for its error: no resources at all, the type,
// the name, or only the language was missing.
DWORD ErrorFor(int reached)
{
    static const DWORD errors[] = {ERROR_RESOURCE_DATA_NOT_FOUND, ERROR_RESOURCE_TYPE_NOT_FOUND,
                                   ERROR_RESOURCE_NAME_NOT_FOUND, ERROR_RESOURCE_LANG_NOT_FOUND};
    return errors[reached];
}

const ResEntry *FindIn(ModuleResources &r, const ResName &type, const ResName &name, const uint16_t *exact_lang,
                       DWORD *error)
{
    const uint16_t ui = UiLanguage();
    const ResFile *files[2] = {ActiveMui(r, ui), r.own.get()};
    int reached = 0;
    for (const ResFile *f : files) {
        if (!f)
            continue;
        DWORD probe = 0;
        const ResEntry *any = Pick(*f, type, name, ui, &probe);
        if (any && !exact_lang)
            return any;
        if (any) {
            if (const ResEntry *hit = f->Find(type, name, *exact_lang))
                return hit;
            reached = std::max(reached, 3);
        } else {
            reached = std::max(reached, probe == ERROR_RESOURCE_NAME_NOT_FOUND ? 2 : 1);
        }
    }
    *error = ErrorFor(reached);
    return nullptr;
}

HRSRC Find(HMODULE h, LPCWSTR type, LPCWSTR name, const uint16_t *exact_lang)
{
    ResName t, n;
    if (!type || !name || !ToResName(type, &t) || !ToResName(name, &n)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto r = StateOf(h);
    if (!r)
        return nullptr;
    DWORD error = 0;
    const ResEntry *e = FindIn(*r, t, n, exact_lang, &error);
    if (!e) {
        SetLastError(error);
        return nullptr;
    }
    return (HRSRC)e;
}

// The entry behind an HRSRC of module h, with its file; null when it is none.
const ResEntry *Resolve(HMODULE h, HRSRC res, const ResFile **file)
{
    auto r = StateOf(h);
    if (!r)
        return nullptr;
    if (!res || !r->Owns(res, file)) {
        SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<const ResEntry *>(res);
}

bool LessByName(const ResName *a, const ResName *b)
{
    if (a->is_ordinal != b->is_ordinal)
        return !a->is_ordinal;  // strings first
    if (a->is_ordinal)
        return a->ordinal < b->ordinal;
    std::u16string x = a->name, y = b->name;
    for (auto &c : x)
        c = c >= u'a' && c <= u'z' ? (char16_t)(c - 32) : c;
    for (auto &c : y)
        c = c >= u'a' && c <= u'z' ? (char16_t)(c - 32) : c;
    return x < y;
}

LPWSTR NameArg(const ResName &n)
{
    return n.is_ordinal ? MAKEINTRESOURCEW(n.ordinal) : const_cast<LPWSTR>(n.name.c_str());
}

}  // namespace

extern "C" {

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) { return Find(hModule, lpType, lpName, nullptr); }

// Language 0 (neutral, neutral) asks for the default search, as FindResourceW
// does; any other language is looked up exactly.
HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage)
{
    if (wLanguage == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL))
        return Find(hModule, lpType, lpName, nullptr);
    const uint16_t lang = wLanguage;
    return Find(hModule, lpType, lpName, &lang);
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo)
{
    const ResFile *file = nullptr;
    const ResEntry *e = Resolve(hModule, hResInfo, &file);
    return e ? (HGLOBAL)file->Data(*e) : nullptr;
}

LPVOID LockResource(HGLOBAL hResData) { return hResData; }

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo)
{
    const ResFile *file = nullptr;
    const ResEntry *e = Resolve(hModule, hResInfo, &file);
    return e ? e->size : 0;
}

BOOL EnumResourceNamesW(HMODULE hModule, LPCWSTR lpType, ENUMRESNAMEPROCW lpEnumFunc, LONG_PTR lParam)
{
    ResName t;
    if (!lpType || !lpEnumFunc || !ToResName(lpType, &t)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto r = OwnSectionOf(hModule);
    if (!r)
        return FALSE;
    std::vector<const ResName *> names;
    for (const ResEntry &e : r->own->entries()) {
        if (!wince::SameResName(e.type, t))
            continue;
        bool seen = false;
        for (const ResName *n : names)
            seen = seen || wince::SameResName(*n, e.name);
        if (!seen)
            names.push_back(&e.name);
    }
    if (names.empty()) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    std::stable_sort(names.begin(), names.end(), LessByName);
    for (const ResName *n : names) {
        if (!lpEnumFunc(hModule, lpType, NameArg(*n), lParam)) {
            SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
            return FALSE;
        }
    }
    return TRUE;
}

BOOL EnumResourceLanguagesW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, ENUMRESLANGPROCW lpEnumFunc,
                            LONG_PTR lParam)
{
    ResName t, n;
    if (!lpType || !lpName || !lpEnumFunc || !ToResName(lpType, &t) || !ToResName(lpName, &n)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    auto r = OwnSectionOf(hModule);
    if (!r)
        return FALSE;
    std::vector<uint16_t> langs;
    bool type_seen = false;
    for (const ResEntry &e : r->own->entries()) {
        if (!wince::SameResName(e.type, t))
            continue;
        type_seen = true;
        if (wince::SameResName(e.name, n) && std::find(langs.begin(), langs.end(), e.language) == langs.end())
            langs.push_back(e.language);
    }
    if (langs.empty()) {
        SetLastError(type_seen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
    }
    for (uint16_t lang : langs) {
        if (!lpEnumFunc(hModule, lpType, lpName, lang, lParam)) {
            SetLastError(ERROR_RESOURCE_ENUM_USER_STOP);
            return FALSE;
        }
    }
    return TRUE;
}

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax)
{
    if (!lpBuffer || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (cchBufferMax > 0)
        lpBuffer[0] = 0;
    if (uID > 0xFFFF) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    HRSRC res = FindResourceW(hInstance, MAKEINTRESOURCEW((uID >> 4) + 1), RT_STRING);
    if (!res)
        return 0;
    const ResFile *file = nullptr;
    const ResEntry *e = Resolve(hInstance, res, &file);
    if (!e)
        return 0;
    // A block holds 16 strings, each a length in units and that many units.
    const uint8_t *p = file->Data(*e);
    const size_t units = e->size / 2;
    size_t at = 0;
    const WCHAR *text = nullptr;
    uint16_t len = 0;
    for (UINT i = 0; i <= (uID & 15); ++i) {
        if (at >= units) {
            SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
            return 0;
        }
        memcpy(&len, p + at * 2, 2);
        ++at;
        if (len > units - at) {
            SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);  // a block that runs past its resource
            return 0;
        }
        text = reinterpret_cast<const WCHAR *>(p + at * 2);
        at += len;
    }
    if (len == 0) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    if (cchBufferMax == 0) {
        const WCHAR *ro = text;
        memcpy(lpBuffer, &ro, sizeof ro);  // the caller passed the address of an LPCWSTR
        return len;
    }
    int n = std::min<int>(len, cchBufferMax - 1);
    memcpy(lpBuffer, text, (size_t)n * 2);
    lpBuffer[n] = 0;
    return n;
}

}  // extern "C"

size_t wince::ResourceBytesFrom(HMODULE module, const void *p)
{
    auto r = StateOf(module);
    if (!r || !p)
        return 0;
    const uint8_t *at = static_cast<const uint8_t *>(p);
    auto within = [&](const ResFile *f) -> size_t {
        if (!f)
            return 0;
        for (const ResEntry &e : f->entries()) {
            const uint8_t *data = f->Data(e);
            if (at >= data && at < data + e.size)
                return (size_t)(data + e.size - at);
        }
        return 0;
    };
    if (size_t n = within(r->own.get()))
        return n;
    std::lock_guard<std::mutex> lock(r->mu);
    for (auto &m : r->mui)
        if (size_t n = within(m.second.get()))
            return n;
    return 0;
}

const void *wince::OwnSectionResource(HMODULE module, const ResName &type, const ResName &name, uint16_t language,
                                      DWORD *size)
{
    *size = 0;
    auto r = OwnSectionOf(module);
    if (!r)
        return nullptr;
    const ResEntry *e = r->own->Find(type, name, language);
    if (!e) {
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    *size = e->size;
    return r->own->Data(*e);
}
