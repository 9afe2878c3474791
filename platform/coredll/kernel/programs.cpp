// Starting the image's device programs as processes of their own (platform.h's
// StartDeviceProgram): the program's host file, found as a device path
// resolves, run with the raw command line as its one host argument, against
// this process's image.

#include <windows.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "../device/eventlog.h"
#include "../device/text.h"
#include "platform.h"

extern char **environ;

namespace wince {

bool StartDeviceProgram(const std::u16string &device_path, const std::string *command_line, int *pid,
                        std::string *why)
{
    *pid = 0;
    const std::string shown = device::ToUtf8(device_path);
    const std::string host = HostPathOf(device_path);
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
    pid_t child;
    int rc = posix_spawn(&child, host.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        *why = "cannot start " + shown + ": " + strerror(rc);
        return false;
    }
    *pid = child;
    return true;
}

bool WaitForDeviceProgram(const std::u16string &device_path, int pid, ProgramEnd *end)
{
    *end = ProgramEnd();
    int status = 0;
    pid_t got;
    while ((got = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (got != pid)
        return false;
    device::EventBuilder ev("process.exit");
    ev.Str("name", device_path).Num("pid", pid);
    if (WIFEXITED(status)) {
        end->exit_code = WEXITSTATUS(status);
        ev.Num("code", end->exit_code);
    } else if (WIFSIGNALED(status)) {
        end->signal = WTERMSIG(status);
        ev.Num("signal", end->signal);
    }
    return true;
}

}  // namespace wince
