// PHONE's call-placing function: the call record is handed to the handset's
// phone service through the device image (the calls table, device/calls.h),
// where the host phone application takes it up, and the submission is in the
// event log.

#include <phone.h>

#include "../device/calls.h"

extern "C" {

LONG PhoneMakeCall(const PHONEMAKECALLINFO *info)
{
    if (!info)
        return ERROR_INVALID_PARAMETER;
    // The record is read by field: its size word is the device's 28.
    const PHONEMAKECALLINFO rec = *info;
    device::Store *store = device::Store::Get();
    if (!store)
        return ERROR_NOT_READY;
    device::CallRow call;
    call.size = rec.cbSize;
    call.flags = rec.dwFlags;
    call.has_dest = rec.pszDestAddress != nullptr;
    if (call.has_dest)
        call.dest = rec.pszDestAddress;
    call.platform1 = rec.dwPlatform1;
    call.platform2 = rec.dwPlatform2;
    call.has_prefix = rec.pszPrefixCode != nullptr;
    if (call.has_prefix)
        call.prefix = rec.pszPrefixCode;
    call.platform3 = rec.dwPlatform3;
    int64_t id;
    return device::SubmitCall(store, call, &id) == device::Status::Ok ? ERROR_SUCCESS : ERROR_CANTWRITE;
}

// The device imports the function by ordinal.
__attribute__((visibility("default"))) LONG Ordinal5(const PHONEMAKECALLINFO *info) { return PhoneMakeCall(info); }

}  // extern "C"
