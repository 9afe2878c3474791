// The player of handset play: boots the phone in this process on the
// current image (a copy the verb made), owning its screen, and plays a
// scenario's steps through in-process automation, as a user's input
// (scenario.h has the format). Each action returns once every UI thread is
// idle again, so a step's effects are complete when the next one starts;
// conditions are looked at until they hold or their bound passes.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cli.h"
#include "scenario.h"

namespace handset {

struct PlayOptions {
    std::string file;      // the scenario's name in messages
    std::string pictures;  // where shot writes ("" : the current folder)
    bool verbose = false;  // one line per step on stdout
    // Called before each step with its line (the verb's watcher names the
    // step that was running when the player stopped or hung).
    std::function<void(int line)> on_step;
};

// Plays the steps in order and stops at the first that fails. Returns 0
// when every step passed; 1 on a failure, which is written on stderr as
// "handset: FILE:LINE: STEP: what was expected and what was seen", or when
// the phone cannot be booted (the cause named). With a pictures folder, a
// failure also leaves a picture of the screen there (FILE-lineN.png).
int PlayScenario(const Context &ctx, const std::vector<Step> &steps, const PlayOptions &options);

// The texts a user sees on the screen: every visible window's text, a
// combo box's selected entry, list boxes' and list views' entries, the
// tabs of property sheets and the soft keys of the window in front.
std::vector<std::u16string> ScreenTexts();

}  // namespace handset
