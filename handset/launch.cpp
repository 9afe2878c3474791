#include "launch.h"

#include <windows.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "coredll/platform.h"
#include "device/eventlog.h"
#include "device/text.h"

extern char **environ;

namespace handset {

bool QuoteArgument(const std::string &text, std::string *line)
{
    if (text.find('"') != std::string::npos)
        return false;
    bool space = false;
    for (char16_t c : device::ToUtf16(text))
        space = space || iswspace(c);
    *line = space ? "\"" + text + "\"" : text;
    return true;
}

bool RunDeviceProgram(const std::u16string &device_path, const std::string *command_line, Launch *result,
                      std::string *why)
{
    std::string shown = device::ToUtf8(device_path);
    std::string host = wince::HostPathOf(device_path);
    if (host.empty()) {
        *why = shown + " is not in the image (neither its root/Windows nor the ROM has it)";
        return false;
    }
    if (access(host.c_str(), X_OK) != 0) {
        *why = shown + " (" + host + ") cannot be run: " + strerror(errno);
        return false;
    }
    // The program's main() passes its host arguments joined by spaces as the
    // raw command line, so one argument carries the line verbatim.
    std::vector<char *> argv = {const_cast<char *>(host.c_str())};
    if (command_line)
        argv.push_back(const_cast<char *>(command_line->c_str()));
    argv.push_back(nullptr);

    device::EventBuilder start("process.start");
    start.Str("name", device_path);
    if (command_line)
        start.Utf8("cmdline", *command_line);
    else
        start.Raw("cmdline", "none");
    start.Emit();
    device::FlushEvents();

    // HANDSET_IMAGE in this process's environment names the image already.
    pid_t pid;
    int rc = posix_spawn(&pid, host.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        *why = "cannot start " + shown + ": " + strerror(rc);
        return false;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    *result = Launch();
    device::EventBuilder end("process.exit");
    end.Str("name", device_path).Num("pid", pid);
    if (WIFEXITED(status)) {
        result->exit_code = WEXITSTATUS(status);
        end.Num("code", result->exit_code);
    } else if (WIFSIGNALED(status)) {
        result->signal = WTERMSIG(status);
        end.Num("signal", result->signal);
    }
    return true;
}

}  // namespace handset
