// handset layouts on the built talkres.dll: the listing, the pictures and
// the contact sheet, and its answers to bad requests.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "cli.h"
#include "device/store.h"
#include "pngread.h"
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
    // The files of a folder, sorted.
    static std::vector<std::string> Names(const std::string &dir)
    {
        std::vector<std::string> out;
        if (DIR *d = opendir(dir.c_str())) {
            while (struct dirent *e = readdir(d))
                if (e->d_name[0] != '.')
                    out.push_back(e->d_name);
            closedir(d);
        }
        std::sort(out.begin(), out.end());
        return out;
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

using handset_test::Image;
using handset_test::ReadPng;

// Each template is drawn at the size of the screen it is shown on: its own
// when it is a device screen's, else the screen whose work area holds it.
TEST_F(LayoutsCommandTest, PngPicturesOfEveryTemplateAtTheirScreenSize)
{
    const std::string dir = image_dir() + "/png";
    std::string out;
    ASSERT_EQ(0, Run({"--png", dir}, &out));
    EXPECT_NE(std::string::npos, out.find("wrote 48 pictures and contact-sheet.png to " + dir)) << out;
    std::vector<std::string> names = Names(dir);
    ASSERT_EQ(49u, names.size());
    const std::map<std::string, std::string> shown_in = {
        {"480x696", "480x800"}, {"800x376", "800x480"}, {"1x1", "240x320"}};
    // The listing's rows: name, family, size, items.
    std::istringstream rows(out);
    std::string line;
    std::getline(rows, line);  // the header
    int checked = 0;
    while (std::getline(rows, line) && line.compare(0, 5, "wrote") != 0) {
        // The size is the last but one word (a family may have two).
        std::istringstream row(line);
        std::vector<std::string> words{std::istream_iterator<std::string>(row), {}};
        ASSERT_GE(words.size(), 4u) << line;
        const std::string name = words[0];
        std::string size = words[words.size() - 2];
        if (shown_in.count(size))
            size = shown_in.at(size);
        Image img;
        ASSERT_TRUE(ReadPng(dir + "/" + name + ".png", &img)) << name;
        EXPECT_EQ(size, std::to_string(img.width) + "x" + std::to_string(img.height)) << name;
        EXPECT_FALSE(img.Flat()) << name;
        ++checked;
    }
    EXPECT_EQ(48, checked);
    Image sheet;
    ASSERT_TRUE(ReadPng(dir + "/contact-sheet.png", &sheet));
    EXPECT_FALSE(sheet.Flat());
}

// Where a control is, the picture differs from the dialog's background; the
// frames sit in their screen's work area, under the navigation bar.
TEST_F(LayoutsCommandTest, PngPicturesShowTheControlsWhereTheyAre)
{
    const std::string dir = image_dir() + "/png";
    std::string out;
    ASSERT_EQ(0, Run({"--png", dir, "22509", "8132", "22506", "22519", "8138", "8139"}, &out));
    struct Case {
        const char *name;
        int x, y, w, h;            // a control's rectangle
        int empty_x, empty_y;      // a point of the dialog where no control is
    } cases[] = {
        {"22509", 6, 119, 43, 28, 120, 300},   // the key 1 (the host's class, drawn as the phone draws it)
        {"8132", 12, 716, 86, 56, 430, 640},  // a button of the 480x800 pad
        {"22506", 152, 28, 72, 96, 100, 300},  // the alert's contact picture
        {"22519", 4, 53, 312, 100, 100, 200},  // the caller list
        {"22519", 236, 158, 80, 20, 100, 200}, // the Private push button, a standard control
    };
    for (const Case &c : cases) {
        Image img;
        ASSERT_TRUE(ReadPng(dir + "/" + std::string(c.name) + ".png", &img)) << c.name;
        const uint32_t background = img.At(c.empty_x, c.empty_y);
        EXPECT_TRUE(img.Differs(c.x, c.y, c.w, c.h, background)) << c.name;
        // Outside the control, a band of the background is left.
        EXPECT_FALSE(img.Differs(c.empty_x - 2, c.empty_y - 2, 4, 4, background)) << c.name;
    }
    for (const char *frame : {"8138", "8139"}) {
        Image img;
        ASSERT_TRUE(ReadPng(dir + "/" + std::string(frame) + ".png", &img)) << frame;
        const uint32_t bar = img.At(10, 10), dialog = img.At(10, 60);
        EXPECT_NE(bar, dialog) << frame;
        EXPECT_FALSE(img.Differs(0, 0, img.width, 52, bar)) << frame;
        EXPECT_FALSE(img.Differs(0, img.height - 52, img.width, 52, bar)) << frame;
        EXPECT_FALSE(img.Differs(0, 52, img.width, img.height - 104, dialog)) << frame;  // an empty frame
    }
}

TEST_F(LayoutsCommandTest, PngDrawsOnlyTheNamedTemplates)
{
    const std::string dir = image_dir() + "/png";
    std::string out, err;
    ASSERT_EQ(0, Run({"22509", "--png", dir, "IDD_VELMOR_SIP_URI_PORT"}, &out));
    EXPECT_EQ((std::vector<std::string>{"22509.png", "IDD_VELMOR_SIP_URI_PORT.png", "contact-sheet.png"}),
              Names(dir));
    // A name that is not there fails and names it; the others are drawn.
    const std::string other = image_dir() + "/other";
    EXPECT_EQ(1, Run({"--png", other, "8138", "4242"}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("no template 4242 in talkres.dll")) << err;
    EXPECT_EQ((std::vector<std::string>{"8138.png", "contact-sheet.png"}), Names(other));
    EXPECT_EQ(2, Run({"--png"}, &out));
}

// A folder that cannot be written fails naming the cause, and no partial
// picture is left: the one there stays as it was, no temporary file behind.
TEST_F(LayoutsCommandTest, PngFailsNamingTheCauseAndLeavesNoPartialFile)
{
    const std::string file = image_dir() + "/a-file", dir = image_dir() + "/png";
    std::ofstream(file) << "x";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0777));
    std::ofstream(dir + "/22509.png") << "old";
    const struct {
        std::string png, fault, message;
    } cases[] = {
        {file, "", "handset layouts: " + file + " is not a folder\n"},
        {file + "/png", "", "handset layouts: cannot make the folder " + file + "/png: Not a directory\n"},
        {dir, "nospace", "handset layouts: cannot write " + dir + "/22509.png: No space left on device"},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(store()->SetSetting("fault.handset.write", c.fault));
        std::string out, err;
        EXPECT_EQ(1, Run({"--png", c.png, "22509"}, &out, &err)) << c.png;
        EXPECT_EQ(std::string::npos, out.find("wrote")) << out;
        EXPECT_NE(std::string::npos, err.find(c.message)) << err;
        EXPECT_EQ(std::vector<std::string>{"22509.png"}, Names(dir));
        EXPECT_EQ("old", Read(dir + "/22509.png"));
    }
    // A folder where the contact sheet would go: the template's picture is
    // written, the sheet is refused by name.
    ASSERT_TRUE(store()->SetSetting("fault.handset.write", ""));
    ASSERT_EQ(0, mkdir((dir + "/contact-sheet.png").c_str(), 0777));
    std::string out, err;
    EXPECT_EQ(1, Run({"--png", dir, "22509"}, &out, &err));
    EXPECT_NE(std::string::npos, err.find("cannot write " + dir + "/contact-sheet.png: it is a folder")) << err;
    EXPECT_NE("old", Read(dir + "/22509.png"));
}
