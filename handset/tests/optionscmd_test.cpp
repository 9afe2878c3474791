// handset options as a process of its own: it owns the screen of a fresh
// image, opens the video-call options sheet and says so; other processes
// drive the sheet with handset ui requests, as a user at the running phone
// would; the verb ends when the sheet closes. OK stores the edited record,
// every other way out stores nothing.

#include <windows.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "screenframes.h"
#include "testing/testsupport.h"

using testing_support::FreshImageTest;
using testing_support::ProcessResult;
using testing_support::RunProgram;

namespace {

const char16_t kPhoneKey[] = u"Software\\Velmor\\Phone";

void SetDword(const char16_t *name, DWORD value)
{
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, kPhoneKey, 0, nullptr, 0, 0, nullptr, &k, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(k, name, 0, REG_DWORD, (const BYTE *)&value, sizeof value));
    RegCloseKey(k);
}

// The stored REG_DWORD, -1 when it is missing.
long long Dword(const char16_t *name)
{
    HKEY k = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kPhoneKey, 0, 0, &k) != ERROR_SUCCESS)
        return -1;
    DWORD value = 0, size = sizeof value, type = 0;
    const LONG r = RegQueryValueExW(k, name, nullptr, &type, (BYTE *)&value, &size);
    RegCloseKey(k);
    return r == ERROR_SUCCESS && type == REG_DWORD ? (long long)value : -1;
}

class OptionsCommandTest : public FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        ASSERT_NE(nullptr, store());  // the verb opens an image that has a store
        SetDword(u"MuteVideo", 0);
    }
    // handset options, running, once it has said that the sheet is open.
    // The screen that the previous run gave up may still be held for a
    // moment after that process has been reaped (the kernel lets go of its
    // lock late); a run refused then is started again.
    std::unique_ptr<screen_frames::Child> Open()
    {
        const std::string open = "options sheet open; it closes with its soft keys (handset ui ...)";
        std::unique_ptr<screen_frames::Child> c;
        std::string line;
        for (int tries = 0; tries < 50; ++tries) {
            c.reset(new screen_frames::Child(testing_support::BinDir() + "/handset", {"options"}));
            EXPECT_GT(c->pid(), 0);
            line = c->Line();
            if (line == open)
                break;
            c->Wait();
            Sleep(40);
        }
        EXPECT_EQ(open, line);
        return c;
    }
    static void Ui(const std::vector<std::string> &args)
    {
        std::vector<std::string> all = {"ui"};
        all.insert(all.end(), args.begin(), args.end());
        ProcessResult r = RunProgram("handset", all);
        ASSERT_EQ(0, r.exit_code) << r.output;
    }
};

TEST_F(OptionsCommandTest, TheSheetIsDrivenFromOtherProcessesAndOnlyOkStoresTheRecord)
{
    // The menu bar's left soft key on the 240x320 screen: the bottom band,
    // 26 pixels high, its left half.
    const std::string okX = "60", okY = std::to_string(320 - 13);
    struct Case {
        const char *how;
        std::vector<std::string> close;
        long long stored;  // MuteVideo afterwards
    } cases[] = {
        {"a tap on the OK soft key", {"tap", okX, okY}, 1},
        {"the Cancel soft key", {"key", std::to_string(VK_TSOFT2)}, 0},
        {"Esc", {"key", std::to_string(VK_ESCAPE)}, 0},
        {"another application taking the screen", {"foreground", "camera"}, 0},  // last: it keeps the screen
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        SetDword(u"MuteVideo", 0);
        auto sheet = Open();
        // The focus starts on the mute-video list: Down picks its next choice.
        Ui({"key", std::to_string(VK_DOWN)});
        Ui(c.close);
        EXPECT_EQ("options sheet closed", sheet->Line());
        const int status = sheet->Wait();
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status));
        EXPECT_EQ(c.stored, Dword(u"MuteVideo"));
    }
}

TEST_F(OptionsCommandTest, ASecondSheetIsRefusedWhileTheFirstOwnsTheScreen)
{
    auto sheet = Open();
    ProcessResult second = RunProgram("handset", {"options"});
    EXPECT_EQ(1, second.exit_code) << second.output;
    EXPECT_NE(std::string::npos, second.output.find("cannot show the options sheet")) << second.output;
    Ui({"key", std::to_string(VK_TSOFT2)});
    EXPECT_EQ("options sheet closed", sheet->Line());
    const int status = sheet->Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
