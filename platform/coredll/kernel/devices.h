// Stream devices: the drivers behind CreateFileW("XXXn:") and DeviceIoControl.
//
// The device manager (devices.cpp) owns the names, the open handles, the
// sharing rules and the faults a device setting injects; a driver only
// answers the I/O control requests of its device.
#pragma once

#include <windows.h>

#include <string>

namespace wince {

class StreamDriver {
public:
    virtual ~StreamDriver() = default;
    // The device's name ("LED1:"), compared without regard to case.
    virtual const char16_t *Name() const = 0;
    // The word of its events and settings ("led": led.open, fault.led).
    virtual const char *Tag() const = 0;
    // One request on an open handle: 0, or the Win32 error it fails with
    // (then it must have done nothing).
    virtual DWORD IoControl(DWORD code, const void *in, DWORD in_size, void *out, DWORD out_size,
                            DWORD *returned) = 0;
};

// The built-in drivers.
StreamDriver &LedDriver();

}  // namespace wince
