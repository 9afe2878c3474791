// The scenario reader of handset play: a table of lines it takes, with what
// it makes of them, and of lines it refuses, with the reason it gives; and
// a file with several bad lines, each named.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "device/uirequests.h"
#include "scenario.h"

using handset::ConditionKind;
using handset::ParseScenario;
using handset::ScenarioError;
using handset::Step;
using handset::StepKind;

namespace {

// Parses a single line and gives its first error, or an empty text when there is none. Without a
// step it returns a default Step, so a caller must look at the error before trusting the fields.
Step One(const std::string &line, std::string *error)
{
    std::vector<Step> steps;
    std::vector<ScenarioError> errors;
    // The result is not needed, because the two vectors already tell success from failure.
    ParseScenario(line + "\n", &steps, &errors);
    *error = errors.empty() ? "" : errors[0].why;
    return steps.empty() ? Step() : steps[0];
}

// Each row checks the kind of step and then just the fields that this kind fills. Fields are
// shared between kinds: x is a point's column for tap and a width for rotate.
TEST(ScenarioTest, LinesItTakes)
{
    struct Case {
        const char *line;
        StepKind kind;
        // May be null for rows where the kind alone is the point.
        std::function<void(const Step &)> check;
    } cases[] = {
        {"press 5", StepKind::Press, [](const Step &s) { EXPECT_EQ((uint32_t)'5', s.vk); }},
        {"press talk", StepKind::Press, [](const Step &s) { EXPECT_EQ((uint32_t)VK_TTALK, s.vk); }},
        {"press vt", StepKind::Press, [](const Step &s) { EXPECT_EQ((uint32_t)VK_APP1, s.vk); }},
        {"press # up", StepKind::Press,
         [](const Step &s) {
             // A plain press has no up or down word; with one, the step carries that half of the
             // key press as its action.
             EXPECT_EQ((uint32_t)VK_TPOUND, s.vk);
             EXPECT_EQ(device::kUiKeyUp, s.action);
         }},
        {"press 0x72 down", StepKind::Press,
         [](const Step &s) {
             // A key without a name can be given by its hex code, which is taken as it stands:
             // 0x72.
             EXPECT_EQ(0x72u, s.vk);
             EXPECT_EQ(device::kUiKeyDown, s.action);
         }},
        {"tap id 1020", StepKind::TapId, [](const Step &s) { EXPECT_EQ(1020, s.id); }},
        {"tap 120 200", StepKind::TapPoint,
         [](const Step &s) {
             EXPECT_EQ(120, s.x);
             EXPECT_EQ(200, s.y);
         }},
        // Quoted, "id" and digits are a control's text.
        {"tap \"id\"", StepKind::TapText, [](const Step &s) { EXPECT_EQ("id", s.text); }},
        {"tap OK", StepKind::TapText, [](const Step &s) { EXPECT_EQ("OK", s.text); }},
        {"type \"030 12\\t\\\"x\\\\\"", StepKind::Type, [](const Step &s) { EXPECT_EQ("030 12\t\"x\\", s.text); }},
        {"type \"\" into id 7200", StepKind::TypeInto,
         [](const Step &s) {
             // Empty text is fine here, with a control to put it into, while a plain type with
             // nothing to type is refused in the table below.
             EXPECT_EQ("", s.text);
             EXPECT_EQ(7200, s.id);
         }},
        {"choose \"Side by side\" in id 1041", StepKind::Choose,
         [](const Step &s) {
             EXPECT_EQ("Side by side", s.text);
             EXPECT_TRUE(s.in_control);
             EXPECT_EQ(1041, s.id);
             // -1 marks a choice made by text. A choice by index gives 0 or more, so index 0 is
             // still told apart.
             EXPECT_EQ(-1, s.index);
         }},
        {"choose index 0", StepKind::Choose,
         [](const Step &s) {
             // No "in id" part was given, so in_control is false and the id has no meaning for
             // this step.
             EXPECT_EQ(0, s.index);
             EXPECT_FALSE(s.in_control);
         }},
        {"tab \"Display\"", StepKind::Tab, [](const Step &s) { EXPECT_EQ("Display", s.text); }},
        {"rotate", StepKind::Rotate, [](const Step &s) { EXPECT_EQ(0, s.x); }},
        {"rotate 480x800", StepKind::Rotate,
         [](const Step &s) {
             EXPECT_EQ(480, s.x);
             EXPECT_EQ(800, s.y);
         }},
        {"sip up", StepKind::Sip, [](const Step &s) { EXPECT_TRUE(s.on); }},
        {"battery 14 low", StepKind::Battery,
         [](const Step &s) {
             // The percentage and the state word are independent parts: 14 is kept as given, and
             // "low" sets the flag.
             EXPECT_EQ(14, s.battery.percent);
             EXPECT_EQ(BATTERY_FLAG_LOW, s.battery.flags);
         }},
        {"battery none", StepKind::Battery, [](const Step &s) { EXPECT_EQ(BATTERY_FLAG_NO_BATTERY, s.battery.flags); }},
        {"network call-in \"+49 30 1234567\"", StepKind::CallIn,
         [](const Step &s) { EXPECT_EQ("+49 30 1234567", s.text); }},
        {"network set busy on 0123", StepKind::Network,
         [](const Step &s) { EXPECT_EQ((std::vector<std::string>{"set", "busy", "on", "0123"}), s.words); }},
        {"network fail-next query 2", StepKind::Network, nullptr},
        {"setting trace.registry 1", StepKind::Setting,
         [](const Step &s) {
             EXPECT_EQ("trace.registry", s.name);
             EXPECT_EQ("1", s.text);
         }},
        {"reg set HKCU\\ControlPanel\\Phone SendCallID REG_DWORD 1", StepKind::RegSet,
         [](const Step &s) {
             // A reg set step borrows the fields of a condition for its root, key and value name,
             // and holds the registry type in vk and the data in text, still as the characters
             // typed.
             EXPECT_EQ(regfile::Root::CurrentUser, s.condition.root);
             EXPECT_EQ(u"ControlPanel\\Phone", s.condition.key);
             EXPECT_EQ("SendCallID", s.condition.value);
             EXPECT_EQ((uint32_t)REG_DWORD, s.vk);
             EXPECT_EQ("1", s.text);
         }},
        {"open options", StepKind::OpenOptions, nullptr},
        {"wait 250ms", StepKind::Wait, [](const Step &s) { EXPECT_EQ(250, s.ms); }},
        {"wait until text \"Calling\" within 60s", StepKind::WaitUntil,
         [](const Step &s) {
             EXPECT_EQ(ConditionKind::Text, s.condition.kind);
             // Times are kept in milliseconds, so 60s is 60000. This is as long as the table shows
             // a wait to be; 61s is refused below.
             EXPECT_EQ(60000, s.ms);
         }},
        {"expect no text \"Display\"", StepKind::Expect,
         [](const Step &s) {
             EXPECT_EQ(ConditionKind::NoText, s.condition.kind);
             EXPECT_EQ("Display", s.condition.text);
             // Without "within", the condition gets the default time.
             EXPECT_EQ(handset::kDefaultWithinMs, s.ms);
         }},
        {"expect event call.dialled dest=\"030 1234\" prefix=none within 2s", StepKind::Expect,
         [](const Step &s) {
             EXPECT_EQ(ConditionKind::Event, s.condition.kind);
             EXPECT_EQ("call.dialled", s.condition.text);
             // Stops this check before the indexing below it. Inside a lambda it only leaves the
             // lambda, and the loop goes on with the next row.
             ASSERT_EQ(2u, s.condition.details.size());
             EXPECT_EQ("dest", s.condition.details[0].first);
             // The quotes let a detail hold a space and are not part of its value; prefix=none
             // needs none.
             EXPECT_EQ("030 1234", s.condition.details[0].second);
             EXPECT_EQ(2000, s.ms);
         }},
        {"expect led blink1", StepKind::Expect, [](const Step &s) { EXPECT_EQ("blink1", s.condition.text); }},
        {"expect reg HKLM\\Software\\Velmor\\Phone ViewMode 2", StepKind::Expect,
         [](const Step &s) {
             EXPECT_EQ(ConditionKind::Reg, s.condition.kind);
             // The key is split at its first backslash into root and path. The path is UTF-16, as
             // the registry calls take it, while the value name and the data stay UTF-8.
             EXPECT_EQ(u"Software\\Velmor\\Phone", s.condition.key);
             EXPECT_EQ("ViewMode", s.condition.value);
             EXPECT_EQ("2", s.condition.text);
         }},
        {"  expect checked id 1023  ", StepKind::Expect,
         [](const Step &s) {
             EXPECT_EQ(ConditionKind::Checked, s.condition.kind);
             // The source is the line without its outer blanks, so reports show the step as it
             // would normally be written.
             EXPECT_EQ("expect checked id 1023", s.source);
         }},
        {"shot dial-pad_240x320.png", StepKind::Shot, [](const Step &s) { EXPECT_EQ("dial-pad_240x320.png", s.text); }},
    };
    for (const Case &c : cases) {
        // Adds the row's line to each failure message, as the loop gives the rows no test names of
        // their own.
        SCOPED_TRACE(c.line);
        std::string error;
        Step s = One(c.line, &error);
        // A refused line ends the whole test here, since the default Step would only add
        // misleading failures.
        ASSERT_EQ("", error);
        EXPECT_EQ(c.kind, s.kind);
        // Lines count from 1, and One parses a single line.
        EXPECT_EQ(1, s.line);
        // Calling an empty std::function would throw, so rows without a check are skipped here.
        if (c.check)
            c.check(s);
    }
}

// The reasons are part of what a user reads, so the rows pin their wording and the word they
// quote. Quoting decides meaning here too: "120" in quotes is a control's text, so the "200" after
// it is one word too many, whereas tap 120 200 is a point.
TEST(ScenarioTest, LinesItRefusesWithTheReason)
{
    struct Case {
        const char *line;
        // Looked for inside the message, so a row can name only its telling part, such as "it
        // holds 'a'".
        const char *why;
    } cases[] = {
        {"jump 3", "unknown step 'jump'"},
        {"\"press\" 5", "a step starts with a plain word"},
        {"press 55", "unknown key '55'"},
        {"press 0x100", "unknown key '0x100'"},
        {"press 5 twice", "unexpected 'twice'"},
        {"tap", "tap takes id N, a control's text or a point X Y"},
        {"tap id", "missing a control's id"},
        {"tap \"120\" \"200\"", "unexpected '200'"},
        {"tap id x", "a control's id must be a whole number from 0 to 65535, not 'x'"},
        {"tap 10 -1", "Y must be a whole number from 0 to 32767, not '-1'"},
        {"type \"\"", "the text to type is empty"},
        {"type \"abc", "a quote is not closed"},
        {"type \"a\\qb\"", "unknown escape \\q (a backslash in quotes is written \\\\)"},
        {"choose index 1 in 1041", "expected id and a control's id"},
        {"rotate 100x100", "'100x100' is not a screen size of the device"},
        {"sip sideways", "sip takes up or down"},
        {"battery 101", "the percentage must be 0-100, or 255 for no reading: 101"},
        {"battery 50 sleepy", "unknown battery state: sleepy"},
        {"network call-in 12a", "it holds 'a'"},
        {"network set busy on 12a", "it holds 'a'"},
        {"network set weekend on", "network set takes allcall, busy, noans or unavailable"},
        {"network teleport", "unknown network change 'teleport'"},
        {"setting no.such.setting 1", "unknown setting 'no.such.setting'"},
        {"setting trace.registry maybe", "bad value 'maybe' for trace.registry"},
        {"open sesame", "open takes options"},
        {"reg HKCU\\X v REG_DWORD 1", "reg takes set"},
        {"reg set HKCU\\X v REG_DWORD -1", "a REG_DWORD is a whole number from 0 to 4294967295, not '-1'"},
        {"reg set HKCU\\X v REG_BINARY 00", "the type is REG_DWORD or REG_SZ, not 'REG_BINARY'"},
        {"wait", "missing the duration"},
        {"wait 5", "'5' is not a duration"},
        {"wait 61s", "'61s' is not a duration"},
        {"wait 1.5s", "'1.5s' is not a duration"},
        {"wait until text \"x\" within forever", "'forever' is not a duration"},
        {"expect", "missing the condition"},
        {"expect no \"x\"", "no is followed by text"},
        {"expect text \"\"", "the text to look for is empty"},
        {"expect colour red", "unknown condition 'colour'"},
        {"expect event Call.Dialled", "'Call.Dialled' is not an event kind"},
        {"expect event call.dialled dest", "'dest' is not a detail (KEY=VALUE)"},
        {"expect led green", "the LED is off, blink1 or blink2, not 'green'"},
        {"expect reg HKXY\\Software v 1", "unknown root key 'HKXY'"},
        {"expect reg HKLM\\Software v", "missing the data"},
        {"expect checked 1023", "expected id and a control's id"},
        {"shot ../../etc/x.png", "is not a picture's name"},
        {"shot /tmp/x.png", "is not a picture's name"},
        {"shot screen.bmp", "is not a picture's name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        // The step is ignored, for a refused line has none worth looking at.
        One(c.line, &error);
        // A line that is wrongly accepted fails here too: its error is empty and cannot contain
        // the reason. EXPECT lets the remaining rows run.
        EXPECT_NE(std::string::npos, error.find(c.why)) << error;
    }
}

// Every bad line of a file is named, with its own line number; comments,
// blank lines and CRLF endings are no steps; nothing is given back as
// steps while one line is bad.
TEST(ScenarioTest, EveryBadLineIsNamedAndTheFileGivesNoSteps)
{
    // Nine lines, with faults on 4, 6, 7 and 9: tap id lacks its number, "3 s" is two words where
    // a duration is one, \xff is not UTF-8, and the last holds a zero byte. The length 17 keeps
    // that zero in the string and stops just before the newline, so the last line also ends
    // without one.
    const std::string text = std::string("# the options\r\n"
                             "open options\r\n"
                             "\r\n"
                             "tap id\r\n"
                             "   # indented comment\n"
                             "wait 3 s\n"
                             "press \xff\n"
                             "press 1\n") +
                             std::string("expect text \"a\0b\"\n", 17);
    std::vector<Step> steps;
    std::vector<ScenarioError> errors;
    EXPECT_FALSE(ParseScenario(text, &steps, &errors));
    // The blank line and the two comments add no errors of their own, but they count towards the
    // line numbers checked next.
    ASSERT_EQ(4u, errors.size());
    EXPECT_EQ(4, errors[0].line);
    EXPECT_EQ(6, errors[1].line);
    EXPECT_EQ(7, errors[2].line);
    EXPECT_EQ("the line is not UTF-8 text", errors[2].why);
    EXPECT_EQ(9, errors[3].line);

    // Uses the same vectors again while errors still holds the four from before, so success must
    // not depend on empty ones. The last line has no line end and still counts as a step.
    ASSERT_TRUE(ParseScenario("# the options\r\nopen options\r\n\r\npress 1", &steps, &errors));
    ASSERT_EQ(2u, steps.size());
    EXPECT_EQ(2, steps[0].line);
    // An exact match, so the carriage return of the CRLF must not stay in the source.
    EXPECT_EQ("open options", steps[0].source);
    EXPECT_EQ(4, steps[1].line);
}

}  // namespace
