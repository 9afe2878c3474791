// Services of the module loader for the rest of COREDLL (not exported).
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace wince {

// The state that the resource loader keeps for one module: created on first
// use by `make` (given the module's host file and device path) and released
// with the module, so what it hands out lives as long as the module does.
// hModule null names the running program. Null for a handle that is not a
// loaded module (*error then tells why).
std::shared_ptr<void> ModuleResourceState(HMODULE hModule,
                                          std::shared_ptr<void> (*make)(const std::string &host_path,
                                                                        const std::u16string &device_path),
                                          DWORD *error);

}  // namespace wince
