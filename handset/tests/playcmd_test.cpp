// handset play as a program, on a provisioned image: a failed step names
// its file and line, what was expected and what was seen, and ends the play
// with exit 1; waits end at their bound; a file with bad lines plays
// nothing (exit 2); the image played on is a copy, so the user's image,
// its registry, battery and log stay as they were; pictures land in the
// pictures folder, and a failure leaves one of the screen there.

#include <gtest/gtest.h>

#include <windows.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/devicestate.h"
#include "device/eventlog.h"
#include "device/store.h"
#include "testing/testsupport.h"

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::RunProgram;

namespace {

// Writes small scenarios to files, plays them with handset play and checks the exit code, the
// messages and what is left on disk. Play() points the program's TMPDIR at tmp_, so the image
// copies, the scenario files and the pictures all land in one folder that the test can search and
// remove. Copies() counts the image copies there, which tells whether a play cleaned up after
// itself. ReadDword() and ReadString() read the registry of the user's image from the test
// process, so they show whether a play changed anything outside its copy.
class PlayCmdTest : public testing_support::FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        // The copies play makes go to a temporary folder of the test's own.
        tmp_ = image_dir() + "-tmp";
        // The folder lies beside the image, not in it, and must exist before Play() writes the
        // first scenario there.
        fs::create_directories(tmp_);
        auto r = RunProgram("handset", {"image", "init"});
        ASSERT_EQ(0, r.exit_code) << r.output;
    }
    void TearDown() override
    {
        fs::remove_all(tmp_);
        FreshImageTest::TearDown();
    }
    // Writes the scenario as NAME.play in the test's folder and plays it.
    ProcessResult Play(const std::string &name, const std::string &text, std::vector<std::string> options = {})
    {
        // Kept in a member because the messages begin with the scenario's path, and the tests
        // build the text they expect from it. A second play under the same name overwrites the
        // file.
        file_ = tmp_ + "/" + name + ".play";
        // The stream is a temporary: it is closed at the end of this statement, so the whole text
        // is on disk before the program starts to read it.
        std::ofstream(file_) << text;
        options.insert(options.begin(), "play");
        // The command line becomes play, the options, then the file, so an option that takes a
        // value, such as --pictures, must bring it along in options.
        options.push_back(file_);
        return RunProgram("handset", options, {"TMPDIR=" + tmp_});
    }
    // The copies of the image left in the temporary folder.
    int Copies() const
    {
        int n = 0;
        // rfind with position 0 can match only at the start of the name, so this is a prefix test.
        // Scenario files and pictures in the same folder are not counted.
        for (const auto &e : fs::directory_iterator(tmp_))
            n += e.path().filename().string().rfind("handset-play-", 0) == 0;
        return n;
    }
    std::string tmp_, file_;
};

DWORD ReadDword(const char16_t *name)
{
    HKEY k;
    // 0xDEAD is what the caller gets when the key cannot be opened. It differs from the 1 the
    // tests expect, so a missing key fails the comparison.
    DWORD v = 0xDEAD, size = 4, type = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, 0, &k) != ERROR_SUCCESS)
        return v;
    RegQueryValueExW(k, name, nullptr, &type, (BYTE *)&v, &size);
    RegCloseKey(k);
    return v;
}

std::u16string ReadString(const char16_t *name)
{
    HKEY k;
    char16_t buf[MAX_PATH] = {};
    // One character is held back from the size. As the buffer starts out zeroed, the text stays
    // terminated even if the stored string comes without its own terminator.
    DWORD size = sizeof buf - sizeof buf[0], type = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", 0, 0, &k) != ERROR_SUCCESS)
        return u"(no key)";
    LONG r = RegQueryValueExW(k, name, nullptr, &type, (BYTE *)buf, &size);
    RegCloseKey(k);
    // A value that is missing or of another type gives a marker text, so it cannot pass for the
    // empty string that a test expects.
    return r == ERROR_SUCCESS && type == REG_SZ ? std::u16string(buf) : u"(no string)";
}

TEST_F(PlayCmdTest, AFailedExpectNamesItsLineWhatWasExpectedAndWhatWasSeenAndEndsThePlay)
{
    auto r = Play("sheet",
                  "# open the sheet, then look for what it does not show\n"
                  "open options\n"
                  "expect text \"Video call display\"\n"
                  "expect text \"Forwarding\" within 200ms\n"
                  "press soft2\n",
                  {"--verbose"});
    EXPECT_EQ(1, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos,
              r.output.find("handset: " + file_ + ":4: expect text \"Forwarding\" within 200ms: expected the text "
                            "\"Forwarding\" on the screen (looked for 200 ms); the screen shows \"Video call options\""))
        << r.output;
    EXPECT_NE(std::string::npos, r.output.find(file_ + ":3: expect text \"Video call display\" (ok")) << r.output;
    EXPECT_EQ(std::string::npos, r.output.find(":5: press soft2")) << "played past the failure:\n" << r.output;
    // The copy is removed after a failed play too; only --keep leaves it.
    EXPECT_EQ(0, Copies());
}

TEST_F(PlayCmdTest, EveryKindOfFailureNamesItsLineAndWhatWasSeen)
{
    struct Case {
        const char *name;
        const char *scenario;
        const char *message;
    } cases[] = {
        {"missing control", "open options\n\ntap id 4242\n",
         ":3: tap id 4242: no control with id 4242 is on the screen (waited 5 s); the screen shows \"Video call "
         "options\""},
        {"control out of view", "open options\ntap \"Show the call time\"\n",
         ":2: tap \"Show the call time\": the control is out of view"},
        {"no such entry", "open options\nchoose \"Upside down\" in id 1041\n",
         ":2: choose \"Upside down\" in id 1041: the list with id 1041 has no entry \"Upside down\"; it holds "
         "\"Other party large\", \"My video large\", \"Side by side\", \"Other party only\""},
        {"bounded wait", "wait until text \"Incoming call\" within 300ms\n",
         ":1: wait until text \"Incoming call\" within 300ms: expected the text \"Incoming call\" on the screen "
         "(waited 300 ms)"},
        {"gone text stays", "open options\nexpect no text \"Video call display\" within 100ms\n",
         "expected no text \"Video call display\" on the screen (looked for 100 ms); the screen shows"},
        {"registry", "expect reg HKLM\\Software\\Velmor\\Phone ViewMode 3 within 100ms\n",
         "expected HKLM\\Software\\Velmor\\Phone \"ViewMode\" to be \"3\" (looked for 100 ms); it is 0"},
        {"missing value", "expect reg HKLM\\Software\\Velmor\\Phone NoSuchValue 1 within 100ms\n",
         "the value cannot be read: "},
        {"led", "expect led blink1 within 100ms\n", "expected the LED blink1 (looked for 100 ms); the LED is off"},
        {"check box", "open options\nexpect unchecked id 1023 within 100ms\n",
         "expected the control with id 1023 unchecked (looked for 100 ms); it is checked"},
        {"no event", "expect event call.dialled within 100ms\n",
         ":1: expect event call.dialled within 100ms: expected an event call.dialled (looked for 100 ms); no "
         "call.dialled event came"},
        // The player's own registry reads are traced: one query, matched
        // once, so a second expect of it finds none after it.
        {"an event counts once",
         "setting trace.registry 1\n"
         "expect reg HKLM\\Software\\Velmor\\Phone ViewMode 0\n"
         "expect event reg.query value=\"ViewMode\"\n"
         "expect event reg.query value=\"ViewMode\" within 100ms\n",
         ":4: expect event reg.query value=\"ViewMode\" within 100ms: expected an event reg.query "
         "value=\"ViewMode\" (looked for 100 ms); the reg.query events that came are (each counts once: earlier "
         "lines took those that match)\n    reg.query "},
        {"event details differ",
         "setting trace.registry 1\n"
         "expect reg HKLM\\Software\\Velmor\\Phone ViewMode 0\n"
         "expect event reg.query value=\"MuteVideo\" within 100ms\n",
         "expected an event reg.query value=\"MuteVideo\" (looked for 100 ms); the reg.query events that came "
         "are\n    reg.query "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases share one file name, so each overwrites the scenario of the one before;
        // SCOPED_TRACE tells them apart in a failure.
        auto r = Play("failure", c.scenario);
        EXPECT_EQ(1, r.exit_code) << r.output;
        EXPECT_NE(std::string::npos, r.output.find(c.message)) << r.output;
    }
    EXPECT_EQ(0, Copies());
}

TEST_F(PlayCmdTest, AFileWithBadLinesPlaysNothingAndNamesEachLine)
{
    // The first line is good and would open the sheet, but the file is read as a whole first:
    // three bad lines are reported together and the play ends with exit 2, not the 1 of a failed
    // step.
    auto r = Play("bad", "open options\npress 55\nexpect text\nshot ../x.png\n");
    EXPECT_EQ(2, r.exit_code) << r.output;
    for (const char *line : {":2: unknown key '55'", ":3: missing the text", ":4: '../x.png' is not a picture's name",
                             ": 3 lines cannot be read; nothing was played"})
        EXPECT_NE(std::string::npos, r.output.find(file_ + line)) << line << "\n" << r.output;
    EXPECT_EQ(0, Copies()) << "no copy is made for a file that cannot be read";

    auto missing = RunProgram("handset", {"play", tmp_ + "/none.play"});
    EXPECT_EQ(2, missing.exit_code) << missing.output;
    EXPECT_NE(std::string::npos, missing.output.find("cannot open " + tmp_ + "/none.play")) << missing.output;
}

TEST_F(PlayCmdTest, TheImageIsACopySoTheUsersImageStaysAsItWas)
{
    // Events still waiting to be written must be in the store before last_seq is taken. Otherwise
    // they would get in later and look as if the play had caused them.
    device::FlushEvents();
    ASSERT_EQ(1u, ReadDword(u"bMakeVideoCallMuteVideo"));
    const device::BatteryState battery = device::ReadBattery(store());
    auto last = device::ReadLastEvents(store(), 0, "", 1);
    // On an empty log 0 is the starting point, so any event found afterwards counts as new.
    const int64_t last_seq = last.empty() ? 0 : last.back().seq;

    // The image starts with bMakeVideoCallMuteVideo at 1. Tapping control 1023 clears its check
    // box and soft1 stores the sheet, hence the 0 expected on the copy. The eight lines are the 8
    // steps reported below, and between them they change a setting, the battery and the registry.
    const char *scenario = "setting trace.registry 1\n"
                           "battery 10 low\n"
                           "open options\n"
                           "tap id 1023\n"
                           "press soft1\n"
                           "expect reg HKLM\\Software\\Velmor\\Phone bMakeVideoCallMuteVideo 0\n"
                           "reg set HKLM\\Software\\Velmor\\Phone PicFileName REG_SZ \"\\\\x.bmp\"\n"
                           "expect reg HKLM\\Software\\Velmor\\Phone PicFileName \"\\\\x.bmp\"\n";
    auto r = Play("change", scenario, {"--keep"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(file_ + ": 8 steps passed")) << r.output;

    EXPECT_EQ(1u, ReadDword(u"bMakeVideoCallMuteVideo"));
    EXPECT_EQ(u"", ReadString(u"PicFileName"));
    EXPECT_EQ(battery.percent, device::ReadBattery(store()).percent);
    // The default is 0 as well, so this holds whether the setting is absent or stored as 0, and
    // fails only if the play's 1 got through.
    EXPECT_EQ("0", store()->Setting("trace.registry", "0"));
    device::FlushEvents();
    EXPECT_TRUE(device::ReadEvents(store(), last_seq, "").empty()) << "events reached the user's image";

    // --keep left the copy, and the play's changes are there.
    ASSERT_EQ(1, Copies());
    std::string copy;
    for (const auto &e : fs::directory_iterator(tmp_))
        if (e.path().filename().string().rfind("handset-play-", 0) == 0)
            copy = e.path().string();
    // --image runs the query on the copy that was kept. The 0 there, against the 1 in the user's
    // image, shows that the step did take effect and not merely that nothing changed.
    auto q = RunProgram("handset",
                        {"--image", copy, "reg", "query", "HKLM\\Software\\Velmor\\Phone", "bMakeVideoCallMuteVideo"});
    EXPECT_NE(std::string::npos, q.output.find("0x0 (0)")) << q.output;

    // The player refuses an image that is no copy of play's.
    auto own = RunProgram("handset", {"play", "--on-copy", file_});
    // Without --image the run is on the test's own image. file_ still names the scenario that just
    // passed, so the refusal is due to the image and not to a bad line, which would give exit 2.
    EXPECT_EQ(1, own.exit_code) << own.output;
    EXPECT_NE(std::string::npos, own.output.find("plays only on a copy of an image that handset play made"))
        << own.output;
    EXPECT_EQ(1u, ReadDword(u"bMakeVideoCallMuteVideo"));
}

bool IsPng(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // Eight bytes are the length of the PNG signature. A missing or shorter file leaves the stream
    // in a failed state, so the check on in below gives false before the bytes are compared.
    std::string head(8, '\0');
    in.read(&head[0], 8);
    return in && head == std::string("\x89PNG\r\n\x1a\n", 8);
}

TEST_F(PlayCmdTest, PicturesGoToThePicturesFolderAndAFailureLeavesOneOfTheScreen)
{
    const std::string pictures = tmp_ + "/pictures";
    fs::create_directories(pictures);
    auto r = Play("shots", "open options\nshot sheet.png\nexpect text \"Incoming call\" within 100ms\n",
                  {"--pictures", pictures});
    EXPECT_EQ(1, r.exit_code) << r.output;
    EXPECT_TRUE(IsPng(pictures + "/sheet.png"));
    EXPECT_TRUE(IsPng(pictures + "/shots-line3.png"));
    EXPECT_NE(std::string::npos, r.output.find("the screen then: " + pictures + "/shots-line3.png")) << r.output;

    // The folder given to --pictures is not created on demand. A missing one ends the run with
    // exit 2, as a file that cannot be read does.
    auto nowhere = Play("shots", "shot sheet.png\n", {"--pictures", tmp_ + "/none"});
    EXPECT_EQ(2, nowhere.exit_code) << nowhere.output;
    EXPECT_NE(std::string::npos, nowhere.output.find("no such folder")) << nowhere.output;
}

}  // namespace
