// Small kernel services: the last error, LocalAlloc, CloseHandle, the debug
// output and keybd_event.

#include <windows.h>

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "../device/clock.h"
#include "../device/eventlog.h"
#include "../device/sql.h"
#include "../device/store.h"
#include "handles.h"

namespace {

thread_local DWORD t_last_error = 0;

// LocalAlloc blocks, so LocalFree and LocalSize refuse a pointer they did
// not hand out instead of corrupting the heap.
struct LocalBlocks {
    std::mutex mu;
    std::unordered_map<void *, size_t> sizes;
};

LocalBlocks &Blocks()
{
    static auto *b = new LocalBlocks();
    return *b;
}

}  // namespace

extern "C" {

DWORD GetLastError(void) { return t_last_error; }

void SetLastError(DWORD dwErrCode) { t_last_error = dwErrCode; }

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes)
{
    void *p = (uFlags & LMEM_ZEROINIT) ? calloc(1, uBytes ? uBytes : 1) : malloc(uBytes ? uBytes : 1);
    if (!p) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    LocalBlocks &b = Blocks();
    std::lock_guard<std::mutex> lock(b.mu);
    b.sizes[p] = uBytes;
    return p;
}

HLOCAL LocalFree(HLOCAL hMem)
{
    if (!hMem)
        return nullptr;
    LocalBlocks &b = Blocks();
    {
        std::lock_guard<std::mutex> lock(b.mu);
        auto it = b.sizes.find(hMem);
        if (it == b.sizes.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return hMem;
        }
        b.sizes.erase(it);
    }
    free(hMem);
    return nullptr;
}

SIZE_T LocalSize(HLOCAL hMem)
{
    LocalBlocks &b = Blocks();
    std::lock_guard<std::mutex> lock(b.mu);
    auto it = b.sizes.find(hMem);
    if (it == b.sizes.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return it->second;
}

BOOL CloseHandle(HANDLE hObject)
{
    wince::HandleKind kind;
    if (!wince::HandleKindOf((uintptr_t)hObject, &kind) || kind == wince::HandleKind::Key ||
        kind == wince::HandleKind::Module || kind == wince::HandleKind::Window) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return wince::FreeHandle((uintptr_t)hObject, kind) ? TRUE : FALSE;
}

void OutputDebugStringW(LPCWSTR lpOutputString)
{
    device::EventBuilder("debug.output").Str("text", lpOutputString ? lpOutputString : u"");
}

void NKDbgPrintfW(LPCWSTR lpszFmt, ...)
{
    WCHAR buf[WSPRINTF_MAX_UNITS];
    va_list ap;
    va_start(ap, lpszFmt);
    wvsprintfW(buf, lpszFmt, ap);
    va_end(ap);
    device::EventBuilder("debug.print").Str("text", buf);
}

void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, ULONG_PTR dwExtraInfo)
{
    // The key is recorded in the image's input table, a record of what the
    // programs pressed for the tools and tests that look at the image
    // (nothing on the device takes keys from it yet), and in the event log;
    // both carry the same device time and the event names the table's row.
    // The table holds no registry data, so the insert leaves every process's
    // registry cache as it is.
    device::EventBuilder ev("key.event");
    int64_t id = 0;
    if (device::Store *s = device::Store::Get()) {
        s->WriteUncounted([&](device::Store &st) {
            device::Stmt ins = device::Prepare(st,
                "INSERT INTO input(time, pid, process, vk, scan, flags, extra) VALUES(?,?,?,?,?,?,?)");
            ins.Bind(1, ev.time()).Bind(2, (int64_t)getpid()).Bind(3, device::ProcessName());
            ins.Bind(4, bVk).Bind(5, bScan).Bind(6, (int64_t)dwFlags).Bind(7, (int64_t)(uint32_t)dwExtraInfo);
            if (!ins.Done())
                return false;
            id = device::LastInsertId(st);
            return true;
        });
    }
    if (id)
        ev.Num("id", id);
    ev.Hex("vk", bVk).Num("scan", bScan).Hex("flags", dwFlags).Num("extra", (int64_t)dwExtraInfo);
}

}  // extern "C"
