// handset-pictures on a fresh image: each picture is a PNG of
// the screen's size (the contact sheet of its own) that is not one flat
// colour, with the dialog where the screen shows it, and the simulated
// network answers as before once the pictures are made.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "device/store.h"
#include "network.h"
#include "pngread.h"
#include "testing/testsupport.h"

namespace {

using handset_test::Image;
using handset_test::ReadPng;

class PicturesCommandTest : public testing_support::FreshImageTest {};

TEST_F(PicturesCommandTest, WritesEachPictureAtTheScreensSize)
{
    for (const char *screen : {"240x320", "480x800"}) {
        ASSERT_TRUE(store()->SetSetting("screen.size", screen));
        ASSERT_TRUE(vtnet::SetDelay(store(), 120));
        const std::string dir = image_dir() + "/pictures-" + screen;
        testing_support::RunOptions o;
        o.wait_limit_s = 60;
        testing_support::ProcessResult r = testing_support::RunProgramWith("handset-pictures", {dir}, {}, o);
        ASSERT_EQ(0, r.exit_code) << r.output;
        for (const char *name : {"query.png", "set-warning.png", "messagebox.png"}) {
            Image img;
            ASSERT_TRUE(ReadPng(dir + "/" + name, &img)) << screen << " " << name;
            EXPECT_EQ(screen, img.Size()) << name;
            // The dialog is in the middle of the screen, the desktop at its corner.
            EXPECT_NE(img.At(0, 0), img.At(img.width / 2, img.height / 2)) << screen << " " << name;
        }
        Image sheet;
        ASSERT_TRUE(ReadPng(dir + "/contact-sheet.png", &sheet));
        EXPECT_EQ("1516x1272", sheet.Size());  // 48 cells, 8 a row
        EXPECT_FALSE(sheet.Flat());
        // The options sheet at its three sizes, with the soft keyboard and
        // with the chooser, its about page, its call-services page and the
        // forwarding settings sheet, and the control panel's Advanced page,
        // and the phone's dial pad, call and alert at two sizes, each a real
        // picture; the screen put back.
        for (const char *name : {"options-240x320.png", "options-320x240.png", "options-480x800.png",
                                 "options-sip-240x320.png", "options-chooser-240x320.png", "about-240x320.png",
                                 "about-320x240.png", "about-480x800.png", "about-large-480x800.png",
                                 "about-large-800x480.png", "controlpanel-advanced-240x320.png",
                                 "controlpanel-advanced-320x240.png", "controlpanel-advanced-480x800.png",
                                 "callservices-240x320.png", "callservices-480x800.png", "cfsettings-240x320.png",
                                 "cfsettings-480x800.png", "phone-dialpad-240x320.png", "phone-call-240x320.png",
                                 "phone-alert-240x320.png", "phone-dialpad-480x800.png", "phone-call-480x800.png",
                                 "phone-alert-480x800.png"}) {
            Image img;
            ASSERT_TRUE(ReadPng(dir + "/" + name, &img)) << name;
            const std::string want = std::string(name).substr(std::string(name).rfind('-') + 1, 7);
            EXPECT_EQ(want, img.Size()) << name;
            EXPECT_FALSE(img.Flat()) << name;
        }
        EXPECT_EQ(screen, store()->Setting("screen.size", ""));
        // The about page's logos and the large-button mode were lent, not left.
        EXPECT_FALSE(std::filesystem::exists(image_dir() + "/root/Windows/VELMORABOUTLOGO.BMP"));
        HKEY key = nullptr;
        bool modeLeft = false;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SoftWare\\Velmor\\DialStage\\LargeBtn", 0, 0, &key) == ERROR_SUCCESS) {
            modeLeft = RegQueryValueExW(key, u"DialerMode", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
        EXPECT_FALSE(modeLeft);
        // The control panel's plug-in value, named for its pictures, is gone again.
        HKEY panel = nullptr;
        EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"ControlPanel\\Phone", 0, 0, &panel));
        EXPECT_NE(ERROR_SUCCESS, RegQueryValueExW(panel, u"PagesDll", nullptr, nullptr, nullptr, nullptr));
        RegCloseKey(panel);
        EXPECT_EQ(27u, (size_t)std::distance(std::filesystem::directory_iterator(dir), {}));
        // The network's answers and conditions are as they were.
        EXPECT_FALSE(vtnet::LoadState(store()).conditions[vtnet::kBusy].active);
        vtnet::Behaviour b = vtnet::LoadBehaviour(store());
        EXPECT_FALSE(b.silent);
        EXPECT_EQ(120u, b.delay_ms);
        EXPECT_EQ(0u, b.fail_next_set);
    }
}

TEST_F(PicturesCommandTest, AFolderThatCannotBeMadeIsNamed)
{
    const std::string file = image_dir() + "/a-file";
    FILE *f = fopen(file.c_str(), "w");
    ASSERT_NE(nullptr, f);
    fclose(f);
    testing_support::ProcessResult r = testing_support::RunProgram("handset-pictures", {file + "/pics"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_NE(std::string::npos, r.output.find("cannot make the folder " + file + "/pics: Not a directory"))
        << r.output;
    EXPECT_EQ(2, testing_support::RunProgram("handset-pictures", {}).exit_code);
}

}  // namespace
