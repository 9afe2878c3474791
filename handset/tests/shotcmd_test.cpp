// handset shot as a program: the screen this test publishes comes out as a
// PNG file; nothing painted, a damaged framebuffer and a file that cannot be
// written each fail with exit 1 and the reason, and leave no file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "device/screen.h"
#include "testing/testsupport.h"

using testing_support::FreshImageTest;
using testing_support::RunProgram;

namespace {

// Each test runs the handset program as its own process on a fresh image and judges it by exit
// code, a piece of its output and the file left behind. To paint, a test claims the image's screen
// in its own process and publishes pixels, which the shot process then has to find through the
// image. The ui test needs no painted screen and follows request numbers from one process to the
// next.
class ShotCmdTest : public FreshImageTest {
protected:
    // The base class makes the image, so it goes first. A failed assertion here keeps the test
    // body from running.
    void SetUp() override
    {
        FreshImageTest::SetUp();
        ASSERT_TRUE(store());
    }
    std::string Png() const { return image_dir() + "/out.png"; }
    bool Exists(const std::string &path) const
    {
        struct stat st;
        return stat(path.c_str(), &st) == 0;
    }
};

TEST_F(ShotCmdTest, ThePublishedScreenIsWrittenAsAPng)
{
    std::string why;
    auto owner = device::ScreenOwner::Claim(image_dir(), &why);
    ASSERT_TRUE(owner) << why;
    // One 32-bit value per pixel, rows without padding, so the stride passed to Publish is 240 * 4
    // = 960 bytes.
    std::vector<uint32_t> px(240 * 320, 0x336699);
    const device::ScreenRect all = {0, 0, 240, 320};
    ASSERT_TRUE(owner->Publish(px.data(), 240 * 4, 240, 320, &all, 1, &why)) << why;
    auto r = RunProgram("handset", {"shot", Png()});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("240x320")) << r.output;
    std::ifstream in(Png(), std::ios::binary);
    // Eight NULs to start with, so a missing or short file compares unequal to the PNG signature.
    std::string head(8, '\0');
    in.read(&head[0], 8);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1a\n", 8), head);
}

TEST_F(ShotCmdTest, FailuresNameTheirCauseAndWriteNothing)
{
    // "@png" in args stands for the output path, known only at run time. Exit 1 is a shot that
    // could not be made, 2 a command line that was refused.
    struct Case {
        const char *name;
        std::vector<std::string> args;
        void (*prepare)(const std::string &image);
        int exit_code;
        const char *message;
    } cases[] = {
        {"nothing painted", {"shot", "@png"}, nullptr, 1, "nothing has painted the screen of this image yet"},
        {"damaged", {"shot", "@png"},
         [](const std::string &image) {
             // 'x' is 0x78, so the first four bytes give the magic 0x78787878 in either byte
             // order. The temporary stream closes at the end of the statement, before the program
             // starts.
             std::ofstream(image + "/screen.fb") << std::string(5000, 'x');
         },
         1, "screen.fb is not a framebuffer (magic 0x78787878)"},
        {"no file named", {"shot"}, nullptr, 2, "shot takes the file to write"},
        {"unknown option", {"shot", "--window", "@png"}, nullptr, 2, "unknown option --window"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the framebuffer a previous case left, or the damaged one would reach the cases
        // after it. With no file there the call fails harmlessly.
        unlink((image_dir() + "/screen.fb").c_str());
        if (c.prepare)
            c.prepare(image_dir());
        std::vector<std::string> args;
        for (const auto &a : c.args)
            args.push_back(a == "@png" ? Png() : a);
        auto r = RunProgram("handset", args);
        EXPECT_EQ(c.exit_code, r.exit_code) << r.output;
        EXPECT_NE(std::string::npos, r.output.find(c.message)) << r.output;
        EXPECT_FALSE(Exists(Png()));
    }

    // A folder that cannot take the file: the writer's cause is named.
    std::string why;
    // The screen must be painted here, or shot would stop at "nothing has painted" before it tried
    // to write.
    auto owner = device::ScreenOwner::Claim(image_dir(), &why);
    ASSERT_TRUE(owner) << why;
    std::vector<uint32_t> px(4 * 4, 1);
    const device::ScreenRect all = {0, 0, 4, 4};
    ASSERT_TRUE(owner->Publish(px.data(), 16, 4, 4, &all, 1, &why)) << why;
    auto r = RunProgram("handset", {"shot", image_dir() + "/no/such/folder/out.png"});
    EXPECT_EQ(1, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("No such file or directory")) << r.output;
}

TEST_F(ShotCmdTest, UiRequestsAreQueuedOrRefused)
{
    // Order matters: the four accepted requests are numbered 1 to 4 across separate processes, so
    // an accepted case put in between shifts the later numbers. A well-formed size the device
    // lacks exits 1, unreadable arguments exit 2.
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char *output;
    } cases[] = {
        {{"ui", "key", "0x0d"}, 0, "queued key request 1"},
        {{"ui", "tap", "10", "20"}, 0, "queued tap request 2"},
        {{"ui", "rotate", "800x480"}, 0, "queued rotate request 3"},
        {{"ui", "text", "hello world"}, 0, "queued text request 4"},
        {{"ui", "key", "0x0d", "sideways"}, 2, "cannot read the arguments of ui key"},
        {{"ui", "tap", "10"}, 2, "wrong number of arguments for ui tap"},
        {{"ui", "rotate", "300x300"}, 1, "the device has no 300x300 screen"},
        {{"ui", "warp"}, 2, "unknown request 'warp'"},
    };
    for (const Case &c : cases) {
        auto r = RunProgram("handset", c.args);
        EXPECT_EQ(c.exit_code, r.exit_code) << r.output;
        EXPECT_NE(std::string::npos, r.output.find(c.output)) << r.output;
    }
}

}  // namespace
