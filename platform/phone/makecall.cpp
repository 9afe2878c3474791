// PHONE's call-placing function: the call record is handed to the handset's
// phone service through the device image (the calls table), where the host
// phone application takes it up, and the submission is in the event log.

#include <phone.h>

#include <unistd.h>

#include <string>

#include "../device/clock.h"
#include "../device/eventlog.h"
#include "../device/sql.h"
#include "../device/store.h"
#include "../device/text.h"

namespace {

std::string Utf8OrEmpty(LPCWSTR s) { return s ? device::ToUtf8(s, wcslen(s)) : std::string(); }

}  // namespace

extern "C" {

LONG PhoneMakeCall(const PHONEMAKECALLINFO *info)
{
    if (!info)
        return ERROR_INVALID_PARAMETER;
    // The record is read by field: its size word is the device's 28.
    PHONEMAKECALLINFO rec = *info;
    device::Store *store = device::Store::Get();
    if (!store)
        return ERROR_NOT_READY;
    int64_t id = 0;
    // The calls table is no registry data: the insert leaves every
    // process's registry cache as it is.
    bool ok = store->WriteUncounted([&](device::Store &s) {
        device::Stmt ins = device::Prepare(s,
            "INSERT INTO calls(time, pid, process, size, flags, dest, word12, word16, prefix, word24, state) "
            "VALUES(?,?,?,?,?,?,?,?,?,?,'submitted')");
        ins.Bind(1, device::DeviceFileTimeNow()).Bind(2, (int64_t)getpid()).Bind(3, device::ProcessName());
        ins.Bind(4, (int64_t)rec.cbSize).Bind(5, (int64_t)rec.dwFlags);
        if (rec.pszDestAddress)
            ins.Bind(6, Utf8OrEmpty(rec.pszDestAddress));
        else
            ins.BindNull(6);
        ins.Bind(7, (int64_t)rec.dwPlatform1).Bind(8, (int64_t)rec.dwPlatform2);
        if (rec.pszPrefixCode)
            ins.Bind(9, Utf8OrEmpty(rec.pszPrefixCode));
        else
            ins.BindNull(9);
        ins.Bind(10, (int64_t)rec.dwPlatform3);
        if (!ins.Done())
            return false;
        id = device::LastInsertId(s);
        return true;
    });
    if (!ok)
        return ERROR_CANTWRITE;
    device::EventBuilder ev("call.submitted");
    ev.Num("id", id).Str("dest", rec.pszDestAddress);
    if (rec.pszPrefixCode)
        ev.Str("prefix", rec.pszPrefixCode);
    else
        ev.Raw("prefix", "none");
    ev.Num("flags", rec.dwFlags).Num("size", rec.cbSize);
    ev.Num("w12", rec.dwPlatform1).Num("w16", rec.dwPlatform2).Num("w24", rec.dwPlatform3);
    return ERROR_SUCCESS;
}

// The device imports the function by ordinal.
__attribute__((visibility("default"))) LONG Ordinal5(const PHONEMAKECALLINFO *info) { return PhoneMakeCall(info); }

}  // extern "C"
