// Workstation-only services of the platform, for the handset program, the
// program entry and tests. Device code never includes this header.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#ifndef WINCE_PLATFORM_API
#define WINCE_PLATFORM_API __attribute__((visibility("default")))
#endif

namespace wince {

// The program entry registers the running program: its host path and the raw
// command line as the device passes it.
WINCE_PLATFORM_API HMODULE RegisterProgram(const char *host_path, const std::u16string &command_line);

// The folder of the built modules, the image's ROM.
WINCE_PLATFORM_API std::string RomDir();
// The host file a device path names in the current image ("" when none):
// \Windows\x resolves to the image's root/Windows/x or, failing that, the ROM.
WINCE_PLATFORM_API std::string HostPathOf(const std::u16string &device_path);

// Open handles by kind ("key", "module", ...).
WINCE_PLATFORM_API std::map<std::string, int> OpenHandles();

// The threads of this process as the system counts them (/proc/self/task),
// for tests and the reliability runs.
WINCE_PLATFORM_API int ProcessThreadCount();

// Writes every queued event of this process to the image.
WINCE_PLATFORM_API void FlushEventLog();

}  // namespace wince
