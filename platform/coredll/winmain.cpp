// The program entry of the platform: main() of every device program. It
// registers the program with the platform and calls its WinMain with the
// instance handle and the raw command line: the host arguments joined with
// single spaces (so one argument passes a raw line verbatim), UTF-8 decoded
// with invalid sequences as U+FFFD.

#include <windows.h>

#include <cstdlib>
#include <string>

#include "../device/text.h"
#include "platform.h"

int main(int argc, char **argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    char *self = realpath("/proc/self/exe", nullptr);
    HMODULE instance = wince::RegisterProgram(self ? self : argv[0], device::ToUtf16(line));
    free(self);
    int code = WinMain((HINSTANCE)instance, nullptr, GetCommandLineW(), SW_SHOW);
    exit(code);
}
