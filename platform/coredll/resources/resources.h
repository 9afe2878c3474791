// COREDLL's own questions to the resource loader.
#pragma once

#include <windows.h>

#include <cstddef>

#include "resources/resfile.h"

namespace wince {

// When p points into the data of one of the module's resources (its own
// section or its localized resource module), the bytes from p to the end of
// that resource; 0 otherwise. The dialog manager bounds a template with it.
size_t ResourceBytesFrom(HMODULE module, const void *p);

// The data of the resource of that type, name and language in the module's
// own section, never its localized resource module, with its size in *size;
// null (and the last error set) when the section holds no such resource. The
// data stays valid while the module is loaded.
const void *OwnSectionResource(HMODULE module, const ResName &type, const ResName &name, uint16_t language,
                               DWORD *size);

}  // namespace wince
