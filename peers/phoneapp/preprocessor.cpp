/*
 * Reads a library name from the registry, loads that library and looks up its dial-request
 * function. Load sets the function pointer last, and Preprocess calls straight through it, so Load
 * must have returned true first.
 */
#include "preprocessor.h"

#include "device/eventlog.h"

namespace phoneapp {
namespace {

// The registered library's name, "" when there is none.
std::u16string RegisteredName()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, DIALPREPROC_KEY, 0, 0, &key) != ERROR_SUCCESS)
        return u"";
    WCHAR buf[MAX_PATH + 1] = {0};
    // Leaves out the last WCHAR, which stays zero, so a value stored without a terminator still
    // ends; data over MAX_PATH characters fails the query and yields "".
    DWORD size = sizeof(buf) - sizeof(WCHAR), type = 0;
    LONG r = RegQueryValueExW(key, DIALPREPROC_VALUE, nullptr, &type, (LPBYTE)buf, &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return u"";
    return buf;
}

}  // namespace

bool Preprocessor::Load()
{
    if (fn_)
        return true;
    name_ = RegisteredName();
    if (name_.empty()) {
        device::EventBuilder("phone.preprocessor").Raw("name", "none");
        return false;
    }
    module_ = LoadLibraryW(name_.c_str());
    if (!module_) {
        device::EventBuilder("phone.preprocessor").Str("name", name_).Utf8("error", "cannot be loaded");
        return false;
    }
    fn_ = (PFN_PREPROCESSDIALREQUESTEX)GetProcAddressW(module_, u"PreprocessDialRequestEx");
    if (!fn_) {
        device::EventBuilder("phone.preprocessor").Str("name", name_).Utf8("error", "no PreprocessDialRequestEx");
        // Keeps module_ and fn_ both set or both null, so a later Load starts again from the
        // registry.
        FreeLibrary(module_);
        module_ = nullptr;
        return false;
    }
    device::EventBuilder("phone.preprocessor").Str("name", name_).Utf8("state", "loaded");
    return true;
}

void Preprocessor::Unload()
{
    fn_ = nullptr;
    if (module_) {
        FreeLibrary(module_);
        module_ = nullptr;
    }
}

}  // namespace phoneapp
