// The scenario files of handset play: a small text format, one step a line,
// that a person writes to play the phone as a user would and to check what
// it shows and logs. The format (README.md has it with examples):
//
//   # a comment (a line whose first character other than blanks is #)
//   press KEY [down|up]        a hardware key, pressed and released unless
//                              down or up is given; KEY is 0-9, star (also *),
//                              pound (also #), talk, end, vt (the video-call
//                              key), soft1, soft2, up, down, left, right,
//                              action, back, esc, home, or a virtual key
//                              number (0x72)
//   tap id N                   a control by its id
//   tap "TEXT"                 a control by its text
//   tap X Y                    a point of the screen
//   type "TEXT"                characters to the window that has the focus
//   type "TEXT" into id N      into an edit control, replacing its text
//   choose "ITEM" [in id N]    an entry of a combo box, list box or list
//   choose index I [in id N]   view (I from 0); without "in id", of the
//                              topmost list that has such an entry
//   tab "TEXT" | tab index I   a tab of the property sheet in front
//   rotate [WIDTHxHEIGHT]      the other orientation, or a size of the device
//   sip up|down                the soft keyboard
//   battery PERCENT [STATE] | battery none   as handset battery
//   network call-in NUMBER     an incoming call from the simulated network
//   network set|fail-next|delay|silent|fault ...   as handset network
//   setting NAME VALUE         a device setting, as handset settings set
//   reg set KEY NAME REG_DWORD NUMBER | reg set KEY NAME REG_SZ "TEXT"
//                              a registry value, as handset reg set
//   open options               the host opens the video-call options sheet
//   wait DURATION              lets the phone run that long
//   wait until CONDITION [within DURATION]
//   expect CONDITION [within DURATION]
//   shot NAME.png              a picture of the screen
//
// Conditions:
//   text "TEXT"                a text on the screen holds TEXT
//   no text "TEXT"             no text on the screen holds TEXT
//   event KIND [KEY=VALUE...]  an event of that kind with those details, since
//                              the play started (each event counts once)
//   led off|blink1|blink2      the notification LED
//   reg KEY NAME DATA          a registry value (a number for REG_DWORD)
//   checked id N | unchecked id N   a check box or radio button
//
// A DURATION is a whole number with ms or s (500ms, 2s), at most 60 s. A
// wait until or an expect waits up to its DURATION (5 s unless told) for its
// condition. Words are separated by blanks; a double-quoted part may hold
// blanks and the escapes \" \\ \n \t; a word may join plain and quoted parts
// (dest="030 1234"). Keywords are plain words: "id" in quotes is a text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "device/devicestate.h"
#include "regfile.h"

namespace handset {

enum class StepKind {
    Press,      // vk, action
    TapId,      // id
    TapText,    // text
    TapPoint,   // x, y
    Type,       // text
    TypeInto,   // text, id
    Choose,     // text or index; id when in_control
    Tab,        // text or index
    Rotate,     // x, y (0 0: the other orientation)
    Sip,        // on
    Battery,    // battery
    CallIn,     // text: the number
    Network,    // words: the arguments of handset network
    Setting,    // name, text: the stored form of the value
    RegSet,     // condition's root, key and value (the name); vk: REG_DWORD or REG_SZ; text: the data
    OpenOptions,
    Wait,       // ms
    WaitUntil,  // condition, ms
    Expect,     // condition, ms
    Shot,       // text: the file name
};

enum class ConditionKind { Text, NoText, Event, Led, Reg, Checked, Unchecked };

struct Condition {
    ConditionKind kind = ConditionKind::Text;
    std::string text;  // Text, NoText: the text; Event: the kind; Led: the state; Reg: the data
    std::vector<std::pair<std::string, std::string>> details;  // Event: what its details must hold
    int id = 0;                                                // Checked, Unchecked
    regfile::Root root = regfile::Root::LocalMachine;          // Reg
    std::u16string key;                                        // Reg: the path below the root
    std::string value;                                         // Reg: the value's name
};

struct Step {
    int line = 0;
    std::string source;  // the line as written, without its blanks around
    StepKind kind = StepKind::Wait;
    uint32_t vk = 0;
    int action = 0;  // device::UiKeyAction
    int id = 0;
    bool in_control = false;  // Choose: only the control `id`
    int index = -1;           // Choose, Tab: by position (-1: by text)
    int x = 0, y = 0;
    bool on = false;
    std::string text;
    std::string name;
    std::vector<std::string> words;
    device::BatteryState battery;
    int ms = 0;  // Wait: how long; WaitUntil, Expect: the bound
    Condition condition;
};

// How long a wait until or an expect waits unless told, and the most any
// step waits.
constexpr int kDefaultWithinMs = 5000;
constexpr int kMostWaitMs = 60000;

struct ScenarioError {
    int line = 0;
    std::string why;
};

// The steps of a scenario's text. Every line that cannot be read gives an
// error naming it; the steps are complete only when there is none. A file
// that is not UTF-8 text, or holds a NUL, is refused line by line as well.
bool ParseScenario(const std::string &text, std::vector<Step> *steps, std::vector<ScenarioError> *errors);

// The words of one line as described above; false with *why for an
// unfinished quote or an escape that is none.
struct Word {
    std::string text;
    bool plain = true;  // no part of it was quoted
};
bool SplitWords(const std::string &line, std::vector<Word> *words, std::string *why);

// "500ms", "2s": false for anything else and for more than kMostWaitMs.
bool ParseDuration(const std::string &word, int *ms);

}  // namespace handset
