// The handset's LED verb: shows the notification LED as its driver last set it.
//
//   handset led        prints "led off", "led blink1" or "led blink2"
//
// Takes the arguments after the verb (none) and returns the exit code: 0
// done, 1 the image cannot be reached, 2 bad arguments.
#pragma once

#include <string>
#include <vector>

int RunLedCommand(const std::vector<std::string> &args);
