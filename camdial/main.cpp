// camdial.exe, started by the video-call key with or without a number: it
// records a video-call request, then calls the number or presses the Talk
// key, and writes its log line.

#include "args.h"
#include "camdial.h"

namespace {

// The longest own path the launcher takes, in characters.
const DWORD kMaxProgramPath = 256;

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPWSTR lpCmdLine, int nShowCmd)
{
    WCHAR programPath[kMaxProgramPath + 1];
    if (GetModuleFileNameW(NULL, programPath, kMaxProgramPath + 1) == 0)
        return 1;
    int argc = 0;
    LPWSTR *argv = BuildArgumentList(programPath, lpCmdLine, &argc);
    if (!argv)
        return 1;

    // The request is recorded before the call or the keys, so the phone
    // application finds it while it sets the call up.
    RecordVideoCallRequest();
    if (argc > 1 && argv[1][0] != 0)
        PlaceCall(argv[1]);
    else
        PressTalkKey();
    WriteLaunchLog(TEXT("camdial: launch"));

    LocalFree(argv);
    return 0;
}
