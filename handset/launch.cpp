/*
 * Starts a device program, waits for its end and hands the result back, and quotes an argument for
 * its command line.
 */
#include "launch.h"

#include <windows.h>

#include "coredll/platform.h"
#include "device/text.h"

namespace handset {

bool QuoteArgument(const std::string &text, std::string *line)
{
    if (text.find('"') != std::string::npos)
        return false;
    bool space = false;
    // Tested on UTF-16 because iswspace takes wide characters, not UTF-8 bytes: 12 34 gets quotes,
    // 1234 stays bare.
    for (char16_t c : device::ToUtf16(text))
        space = space || iswspace(c);
    *line = space ? "\"" + text + "\"" : text;
    return true;
}

bool RunDeviceProgram(const std::u16string &device_path, const std::string *command_line, Launch *result,
                      std::string *why)
{
    int pid = 0;
    if (!wince::StartDeviceProgram(device_path, command_line, &pid, why))
        return false;
    wince::ProgramEnd end;
    wince::WaitForDeviceProgram(device_path, pid, &end);
    *result = Launch();
    result->exit_code = end.exit_code;
    result->signal = end.signal;
    return true;
}

}  // namespace handset
