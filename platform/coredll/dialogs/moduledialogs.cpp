/*
 * Lists a module's dialog templates in two enumeration passes, first the names and then the
 * languages of each name, and parses the bytes found for each pair. The callbacks reach their
 * shared Collect through the LONG_PTR argument and return TRUE to keep the enumeration going.
 */
#include "dialogs/moduledialogs.h"

#include "../device/text.h"
#include "resources/resources.h"

namespace wince {
namespace {

struct Collect {
    std::vector<ResName> names;
    std::vector<uint16_t> langs;
};

BOOL CALLBACK OnName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR p)
{
    auto *c = reinterpret_cast<Collect *>(p);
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
    const ResName dialog_type = ResName::Ordinal((uint16_t)(uintptr_t)RT_DIALOG);
    Collect c;
    if (!EnumResourceNamesW(module, RT_DIALOG, OnName, (LONG_PTR)&c))
        return false;
    for (const ResName &n : c.names) {
        // The pointer into n.name stays good during the call, since OnLanguage adds to langs and
        // leaves names alone.
        LPCWSTR name = n.is_ordinal ? MAKEINTRESOURCEW(n.ordinal) : (LPCWSTR)n.name.c_str();
        // Collect is reused for each name; without this, languages of earlier names would be
        // listed again.
        c.langs.clear();
        EnumResourceLanguagesW(module, RT_DIALOG, name, OnLanguage, (LONG_PTR)&c);
        for (uint16_t lang : c.langs) {
            ModuleDialog d;
            d.name = n;
            d.language = lang;
            // The section's own bytes: a lookup would take a .mui's template of
            // the same name and language first.
            DWORD size = 0;
            const void *p = OwnSectionResource(module, dialog_type, n, lang, &size);
            if (!p)
                d.error = "cannot be loaded";
            else
                d.parsed = ParseDialogTemplate(static_cast<const uint8_t *>(p), size, &d.dialog, &d.error);
            out->push_back(std::move(d));
        }
    }
    // True even if some templates failed: each entry carries its own parsed flag and error.
    return true;
}

std::string ResNameText(const ResName &n)
{
    return n.is_ordinal ? std::to_string(n.ordinal) : device::ToUtf8(n.name);
}

}  // namespace wince
