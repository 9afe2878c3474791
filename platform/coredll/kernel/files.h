// The device file system (files.cpp): how a device path names a file of the
// image, for CreateFileW's regular paths and the workstation tools.
#pragma once

#include <windows.h>

#include <string>

namespace wince {

// CreateFileW for a name that is not a stream device.
HANDLE CreateRegularFile(const std::u16string &path, DWORD access, DWORD share, DWORD creation, DWORD flags);

// The FILETIME (UTC) of the device setting rom.time ("2026-01-31T12:00:00Z"):
// false when it is unset or not such a time.
bool ParseRomTime(const std::string &text, FILETIME *out);

}  // namespace wince
