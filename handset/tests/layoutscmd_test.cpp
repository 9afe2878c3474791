// handset layouts on the built talkres.dll: the listing, the pictures and
// the contact sheet, and its answers to bad requests.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cli.h"
#include "testing/testsupport.h"

namespace {

class LayoutsCommandTest : public testing_support::FreshImageTest {
protected:
    int Run(const std::vector<std::string> &args, std::string *out, std::string *err = nullptr)
    {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int r = handset::RunLayouts(handset::Context(), args);
        *out = testing::internal::GetCapturedStdout();
        std::string e = testing::internal::GetCapturedStderr();
        if (err)
            *err = e;
        return r;
    }
    static std::string Read(const std::string &path)
    {
        std::ifstream in(path);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

}  // namespace

TEST_F(LayoutsCommandTest, ListsAndDrawsEveryTemplate)
{
    const std::string dir = image_dir() + "/pictures";
    std::string out;
    ASSERT_EQ(0, Run({"--out", dir}, &out));
    // A header, 48 rows, the line that tells where the pictures went.
    EXPECT_EQ(50, std::count(out.begin(), out.end(), '\n'));
    for (const char *row : {"22509                    dial pad     240x320  36",
                            "22500                    call         240x320  40",
                            "22506                    call alert   240x320  10",
                            "22519                    caller list  320x240  5",
                            "22525                    list view    240x320  5",
                            "8138                     frame        480x696  0",
                            "IDD_VELMOR_SIP_URI_PORT  named        1x1      1"})
        EXPECT_NE(std::string::npos, out.find(row)) << row;
    int svgs = 0;
    DIR *d = opendir(dir.c_str());
    ASSERT_NE(nullptr, d);
    while (struct dirent *e = readdir(d))
        svgs += std::string(e->d_name).find(".svg") != std::string::npos;
    closedir(d);
    EXPECT_EQ(49, svgs);
    // One box per control; 22509's hidden picture is dashed, 23027 and
    // 23030 are listed as parked beside the screen.
    std::string pad = Read(dir + "/22509.svg");
    EXPECT_NE(std::string::npos, pad.find("<title>23008 MS_PHONE_CONTACTPICTURE (197,25) 39x52 style 0x40000000"));
    EXPECT_NE(std::string::npos, pad.find("class=\"hidden\""));
    EXPECT_NE(std::string::npos, pad.find("23030 PHONE_BUTTON (241,321) 90x27"));
    EXPECT_NE(std::string::npos, pad.find("23027 PHONE_BUTTON (999,999) 0x0"));
    EXPECT_NE(std::string::npos, Read(dir + "/22519.svg").find("style 0x50010000 text \"Private\"</title>"));
    std::string sheet = Read(dir + "/contact-sheet.svg");
    EXPECT_NE(std::string::npos, sheet.find("8172 — call alert, 640x480, 10 controls"));
}

TEST_F(LayoutsCommandTest, AnswersBadRequests)
{
    std::string out;
    EXPECT_EQ(0, Run({"22509", "8139"}, &out));
    EXPECT_EQ(3, std::count(out.begin(), out.end(), '\n'));
    EXPECT_EQ(1, Run({"22509", "4242"}, &out));
    std::string err;
    EXPECT_EQ(1, Run({"--module", "nosuch.dll"}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("nosuch.dll is not in the image's \\Windows")) << err;
    // A file of \Windows that is no module is named as such.
    std::filesystem::create_directories(image_dir() + "/root/Windows");
    std::ofstream(image_dir() + "/root/Windows/notes.dll") << "not a module";
    EXPECT_EQ(1, Run({"--module", "notes.dll"}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("notes.dll is in the image's \\Windows but is not a module")) << err;
    EXPECT_EQ(1, Run({"--module", "coredll.dll"}, &out));  // no templates
    EXPECT_EQ(2, Run({"--bogus"}, &out));
}

TEST_F(LayoutsCommandTest, FailsWhenAPictureCannotBeWritten)
{
    // A regular file where the folder would go, and a folder where the
    // contact sheet would go.
    const std::string file = image_dir() + "/a-file", dir = image_dir() + "/pictures";
    std::ofstream(file) << "x";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0777));
    ASSERT_EQ(0, mkdir((dir + "/contact-sheet.svg").c_str(), 0777));
    const struct {
        std::string out, message;
    } cases[] = {
        {file + "/pictures", "handset layouts: cannot make the folder " + file + "/pictures: Not a directory\n"},
        {file, "handset layouts: " + file + " is not a folder\n"},
        {image_dir() + "/none/pictures",
         "handset layouts: cannot make the folder " + image_dir() + "/none/pictures: No such file or directory\n"},
        {dir, "handset layouts: cannot write " + dir + "/contact-sheet.svg: it is a folder\n"},
    };
    for (const auto &c : cases) {
        std::string out, err;
        EXPECT_EQ(1, Run({"--out", c.out}, &out, &err)) << c.out;
        EXPECT_EQ(std::string::npos, out.find("wrote")) << out;
        EXPECT_NE(std::string::npos, err.find(c.message)) << err;
    }
}
