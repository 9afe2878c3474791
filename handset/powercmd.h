// The handset's power verbs: the device battery and the video driver's camera
// switch.
//
//   handset battery                       shows the battery
//   handset battery PERCENT [STATE]       sets it; PERCENT is 0-100 (255: no
//                                         reading), STATE one of charging,
//                                         critical, low, high, none (no
//                                         battery: flags 0x80, 255 %); without
//                                         STATE the level follows the percentage
//   handset battery none                  no battery
//   handset camera                        shows the camera switch
//   handset camera disable|enable         sets HKLM\software\drivers\vpd
//                                         DisableCamera to 1 or 0, as the video
//                                         driver does
//
// Each takes the arguments after its verb and returns the program's exit
// code: 0 done, 1 the image cannot be reached, 2 bad arguments (with a usage
// line on stderr).
#pragma once

#include <string>
#include <vector>

int RunBatteryCommand(const std::vector<std::string> &args);
int RunCameraCommand(const std::vector<std::string> &args);
