// CreateFileW on stream devices and DeviceIoControl.
//
// A device is named by three letters, an index and a colon ("LED1:"), in any
// case. Opening one follows the Win32 sharing rules among this process's open
// handles of the device. A device setting fault.<tag> changes what an open
// finds: "missing" (the device is not there: ERROR_FILE_NOT_FOUND) or
// "closed" (the open waits until the setting is lifted; a stop request ends
// the waiting thread, with nothing opened). Opens and closes are in the event
// log (<tag>.open, <tag>.open_wait, <tag>.close); every open, failed or not,
// records the arguments it was made with, so a caller's access, sharing,
// creation disposition, flags, security attributes and template can be
// checked from outside.
//
// A name that is not a device name is a path of the device's file system
// (files.cpp).

#include "kernel/devices.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "../device/eventlog.h"
#include "../device/store.h"
#include "../device/text.h"
#include "kernel/files.h"
#include "kernel/handles.h"
#include "kernel/threadstop.h"

namespace {

using wince::StreamDriver;

// How often a held-closed open looks at the setting again. The setting may
// be lifted by another process (the handset), so it is polled.
constexpr uint32_t kHeldClosedPollMs = 10;

struct OpenDevice;

// Open handles of each device in this process.
struct OpenTable {
    std::mutex mu;
    std::vector<OpenDevice *> opens;
};

OpenTable &Opens()
{
    static auto *t = new OpenTable();  // never destroyed: threads may outlive statics
    return *t;
}

struct OpenDevice {
    StreamDriver *driver = nullptr;
    DWORD access = 0;
    DWORD share = 0;
    uintptr_t handle = 0;

    ~OpenDevice()
    {
        {
            OpenTable &t = Opens();
            std::lock_guard<std::mutex> lock(t.mu);
            t.opens.erase(std::remove(t.opens.begin(), t.opens.end(), this), t.opens.end());
        }
        if (handle)
            device::EventBuilder((std::string(driver->Tag()) + ".close").c_str()).Hex("handle", (uint32_t)handle);
    }
};

StreamDriver *const kDrivers[] = {&wince::LedDriver()};

bool IsDeviceName(const std::u16string &n)
{
    if (n.size() != 5 || n[4] != u':' || n[3] < u'0' || n[3] > u'9')
        return false;
    for (int i = 0; i < 3; ++i) {
        char16_t c = n[i];
        if (!((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')))
            return false;
    }
    return true;
}

StreamDriver *FindDriver(const std::u16string &name)
{
    std::string folded = device::Fold(name);
    for (StreamDriver *d : kDrivers)
        if (device::Fold(d->Name()) == folded)
            return d;
    return nullptr;
}

// The Win32 sharing rule: each open's access must be allowed by the other's
// sharing, both ways.
bool Compatible(DWORD access, DWORD share, const OpenDevice &other)
{
    auto allows = [](DWORD acc, DWORD sh) {
        return (!(acc & GENERIC_READ) || (sh & FILE_SHARE_READ)) && (!(acc & GENERIC_WRITE) || (sh & FILE_SHARE_WRITE));
    };
    return allows(access, other.share) && allows(other.access, share);
}

// The arguments of one CreateFileW on a device, as its <tag>.open event
// records them.
struct OpenArgs {
    DWORD access;
    DWORD share;
    DWORD creation;
    DWORD flags;
    bool security;  // security attributes were given
    bool templ;     // a template file was given
};

// <tag>.open: the handle made, or the error the open failed with, then the
// arguments.
void LogOpen(const std::string &kind, const OpenArgs &a, uintptr_t handle, DWORD error)
{
    device::EventBuilder e(kind.c_str());
    if (handle)
        e.Hex("handle", (uint32_t)handle);
    else
        e.Num("error", error);
    e.Hex("access", a.access).Hex("share", a.share).Num("creation", a.creation).Hex("flags", a.flags);
    e.Num("security", a.security).Num("template", a.templ);
}

HANDLE Fail(DWORD error)
{
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

extern "C" {

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile)
{
    wince::StopPoint();
    if (!lpFileName)
        return Fail(ERROR_INVALID_PARAMETER);
    std::u16string name(lpFileName, wcslen(lpFileName));
    if (!IsDeviceName(name))
        return wince::CreateRegularFile(name, dwDesiredAccess, dwShareMode, dwCreationDisposition,
                                        dwFlagsAndAttributes);
    StreamDriver *driver = FindDriver(name);
    if (!driver)
        return Fail(ERROR_FILE_NOT_FOUND);
    const std::string tag = driver->Tag();
    const std::string fault_setting = "fault." + tag;
    const std::string open_kind = tag + ".open";
    const OpenArgs args = {dwDesiredAccess,      dwShareMode,
                           dwCreationDisposition, dwFlagsAndAttributes,
                           lpSecurityAttributes != nullptr, hTemplateFile != nullptr};
    // A device exists already; it cannot be created or truncated.
    if (dwCreationDisposition != OPEN_EXISTING && dwCreationDisposition != OPEN_ALWAYS) {
        LogOpen(open_kind, args, 0, ERROR_INVALID_PARAMETER);
        return Fail(ERROR_INVALID_PARAMETER);
    }

    bool announced = false;
    for (;;) {
        device::Store *store = device::Store::Get();
        std::string fault = store ? store->Setting(fault_setting, "") : "missing";
        if (fault == "missing") {
            LogOpen(open_kind, args, 0, ERROR_FILE_NOT_FOUND);
            return Fail(ERROR_FILE_NOT_FOUND);
        }
        if (fault != "closed")
            break;
        if (!announced) {
            announced = true;
            device::EventBuilder((tag + ".open_wait").c_str()).Num("thread", GetCurrentThreadId());
        }
        // A stop request ends the thread here, before anything is opened.
        wince::InterruptibleSleep(kHeldClosedPollMs);
    }

    std::shared_ptr<OpenDevice> open;
    OpenTable &t = Opens();
    {
        std::lock_guard<std::mutex> lock(t.mu);
        for (const OpenDevice *o : t.opens)
            if (o->driver == driver && !Compatible(dwDesiredAccess, dwShareMode, *o)) {
                LogOpen(open_kind, args, 0, ERROR_SHARING_VIOLATION);
                return Fail(ERROR_SHARING_VIOLATION);
            }
        open = std::make_shared<OpenDevice>();
        open->driver = driver;
        open->access = dwDesiredAccess;
        open->share = dwShareMode;
        t.opens.push_back(open.get());
    }
    uintptr_t h = wince::AllocHandle(wince::HandleKind::Device, open);
    if (!h) {
        LogOpen(open_kind, args, 0, ERROR_TOO_MANY_OPEN_FILES);
        return Fail(ERROR_TOO_MANY_OPEN_FILES);
    }
    open->handle = h;
    LogOpen(open_kind, args, h, 0);
    return (HANDLE)h;
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped)
{
    wince::StopPoint();
    auto open = wince::Lookup<OpenDevice>((uintptr_t)hDevice, wince::HandleKind::Device);
    if (!open) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Requests complete before the call returns; there is no overlapped I/O.
    if (lpOverlapped) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    DWORD returned = 0;
    DWORD error = open->driver->IoControl(dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize,
                                          &returned);
    if (lpBytesReturned)
        *lpBytesReturned = error ? 0 : returned;
    if (error) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
