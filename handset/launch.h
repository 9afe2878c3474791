// Starting a device program of the image as the platform does: found in the
// image's \Windows (its root/Windows, then the ROM), run as a process of its
// own against the same image, with its raw command line.
#pragma once

#include <string>

namespace handset {

struct Launch {
    int exit_code = -1;  // when it ended normally
    int signal = 0;      // when a signal ended it
};

// Runs `device_path` (\Windows\camdial.exe) and waits for it. Without a
// command line the program gets none; with one it gets exactly that line.
// False with *why when the program is not in the image or cannot be started.
bool RunDeviceProgram(const std::u16string &device_path, const std::string *command_line, Launch *result,
                      std::string *why);

// The command line that passes one argument to a device program: the text
// itself, in double quotes when it holds white space. False when the text
// holds a double quote, which such a command line cannot carry.
bool QuoteArgument(const std::string &text, std::string *line);

}  // namespace handset
