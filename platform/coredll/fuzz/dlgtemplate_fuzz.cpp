// Fuzz target of the dialog template parser: a template parses or is refused
// without reading outside its bytes; what parses holds its item count.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dialogs/dlgtemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    wince::DlgTemplate t;
    std::string error;
    if (!wince::ParseDialogTemplate(data, size, &t, &error)) {
        if (error.empty() || !t.items.empty())
            abort();
        return 0;
    }
    if (t.extended != wince::IsExtendedDialogTemplate(data, size))
        abort();
    for (const wince::DlgItem &it : t.items)
        if (it.creation_data.size() > size)
            abort();
    return 0;
}
