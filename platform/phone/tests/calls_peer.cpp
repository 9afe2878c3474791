// calls_peer: another process of the image for the calls-table tests.
//
//   calls_peer claim     claims calls until none is waiting, printing each
//                        claimed call's id on a line; then "none", or
//                        "failed" when the store failed
//   calls_peer hold      claims one call, prints its id (or "none") and
//                        then holds it without moving it on until killed
//   calls_peer submit N  places N calls with PhoneMakeCall (destination
//                        "peer <i>"), printing "ok" or "err <code>"
//
// The image is HANDSET_IMAGE's. Exit code 0, or 1 on a failure.

#include <phone.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

#include "device/calls.h"
#include "device/eventlog.h"

int main(int argc, char **argv)
{
    device::SetProcessName("calls_peer");
    if (argc == 2 && strcmp(argv[1], "claim") == 0) {
        device::Store *store = device::Store::Get();
        for (;;) {
            device::CallRow row;
            device::Status s = device::ClaimNextCall(store, &row);
            if (s == device::Status::NotFound) {
                printf("none\n");
                return 0;
            }
            if (s != device::Status::Ok) {
                printf("failed\n");
                return 1;
            }
            printf("%lld\n", (long long)row.id);
        }
    }
    if (argc == 2 && strcmp(argv[1], "hold") == 0) {
        device::CallRow row;
        device::Status s = device::ClaimNextCall(device::Store::Get(), &row);
        if (s != device::Status::Ok) {
            printf("none\n");
            return 1;
        }
        printf("%lld\n", (long long)row.id);
        fflush(stdout);
        for (;;)
            pause();
    }
    if (argc == 3 && strcmp(argv[1], "submit") == 0) {
        int n = atoi(argv[2]);
        for (int i = 0; i < n; ++i) {
            std::string dest = "peer " + std::to_string(i);
            std::u16string dest16(dest.begin(), dest.end());
            PHONEMAKECALLINFO call;
            memset(&call, 0, sizeof call);
            call.cbSize = 28;
            call.dwFlags = PMCF_DEFAULT;
            call.pszDestAddress = dest16.c_str();
            LONG rc = PhoneMakeCall(&call);
            if (rc != ERROR_SUCCESS) {
                printf("err %ld\n", (long)rc);
                return 1;
            }
        }
        printf("ok\n");
        device::FlushEvents();
        return 0;
    }
    fprintf(stderr, "usage: calls_peer claim | calls_peer hold | calls_peer submit N\n");
    return 1;
}
