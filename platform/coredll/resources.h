// COREDLL's own questions to the resource loader.
#pragma once

#include <windows.h>

#include <cstddef>

namespace wince {

// When p points into the data of one of the module's resources (its own
// section or its localized resource module), the bytes from p to the end of
// that resource; 0 otherwise. The dialog manager bounds a template with it.
size_t ResourceBytesFrom(HMODULE module, const void *p);

}  // namespace wince
