/*
 * Lists a module's dialog resources, one entry per name and language, and parses each template.
 * ReadModuleDialogs enumerates through callbacks that append to one Collect: first the names, then
 * the languages of one name at a time.
 */
#include "moduledialogs.h"

#include "../device/text.h"

namespace wince {
namespace {

struct Collect {
    std::vector<ResName> names;
    std::vector<uint16_t> langs;
};

BOOL CALLBACK OnName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR p)
{
    auto *c = reinterpret_cast<Collect *>(p);
    // An integer resource arrives as a number in the pointer itself, so it must not be read as a
    // string; other names are copied.
    c->names.push_back(IS_INTRESOURCE(name) ? ResName::Ordinal((uint16_t)(uintptr_t)name)
                                            : ResName::Name(std::u16string(name, wcslen(name))));
    return TRUE;
}

BOOL CALLBACK OnLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD lang, LONG_PTR p)
{
    reinterpret_cast<Collect *>(p)->langs.push_back(lang);
    return TRUE;
}

}  // namespace

bool ReadModuleDialogs(HMODULE module, std::vector<ModuleDialog> *out)
{
    out->clear();
    Collect c;
    if (!EnumResourceNamesW(module, RT_DIALOG, OnName, (LONG_PTR)&c))
        return false;
    for (const ResName &n : c.names) {
        LPCWSTR name = n.is_ordinal ? MAKEINTRESOURCEW(n.ordinal) : (LPCWSTR)n.name.c_str();
        // OnLanguage appends, so the previous name's languages must go first.
        c.langs.clear();
        EnumResourceLanguagesW(module, RT_DIALOG, name, OnLanguage, (LONG_PTR)&c);
        for (uint16_t lang : c.langs) {
            ModuleDialog d;
            d.name = n;
            d.language = lang;
            HRSRC r = FindResourceExW(module, RT_DIALOG, name, lang);
            const uint8_t *p = r ? (const uint8_t *)LockResource(LoadResource(module, r)) : nullptr;
            // A template that fails to load or parse still gets its entry, so one bad dialog does
            // not hide the rest.
            if (!p)
                d.error = "cannot be loaded";
            else
                d.parsed = ParseDialogTemplate(p, SizeofResource(module, r), &d.dialog, &d.error);
            out->push_back(std::move(d));
        }
    }
    return true;
}

std::string ResNameText(const ResName &n)
{
    return n.is_ordinal ? std::to_string(n.ordinal) : device::ToUtf8(n.name);
}

}  // namespace wince
