// handset files: ls, put, get and rm run as the program, against a fresh
// image, with the device's causes named.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "testing/testsupport.h"

using testing_support::FreshImageTest;
using testing_support::ProcessResult;
using testing_support::RunProgram;

namespace {

// Drives the files verb as a separate process and judges it by exit code, printed text and what is
// left on the host side. SetUp adds an empty host folder inside the fixture's image folder; Files
// builds the command line, Write and Read carry raw bytes to and from host files, and HostNames
// reveals leftovers beside a target. Device paths start with a backslash, while host paths are
// built from host_. The provisioning test calls RunProgram directly because it names an image of
// its own with --image.
class FilesCommandTest : public FreshImageTest {
protected:
    void SetUp() override
    {
        // The base fixture must run first: store() and image_dir() below depend on it.
        FreshImageTest::SetUp();
        ASSERT_NE(nullptr, store());  // the image exists
        host_ = image_dir() + "/host";
        mkdir(host_.c_str(), 0777);
    }
    ProcessResult Files(const std::vector<std::string> &args)
    {
        // The verb goes in front of the caller's arguments, so Files({}) still runs files, just
        // without a subcommand; the last failure case relies on that.
        std::vector<std::string> all = {"files"};
        all.insert(all.end(), args.begin(), args.end());
        return RunProgram("handset", all);
    }
    void Write(const std::string &path, const std::string &data) { std::ofstream(path, std::ios::binary) << data; }
    std::string Read(const std::string &path)
    {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::vector<std::string> HostNames()
    {
        std::vector<std::string> names;
        DIR *d = opendir(host_.c_str());
        while (struct dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                names.push_back(e->d_name);
        closedir(d);
        // readdir promises no order, so the names are sorted to compare with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string host_;
};

TEST_F(FilesCommandTest, PutListGetRemoveRoundTrip)
{
    // The length 4 is passed because a plain C string would end at the NUL after 'a'. The NUL and
    // the 0xff byte show that contents travel as binary, and the same 4 is the size ls must print
    // below.
    Write(host_ + "/in.bin", std::string("a\0b\xff", 4));
    ASSERT_EQ(0, Files({"put", host_ + "/in.bin", "\\note.bin"}).exit_code);
    ProcessResult r = Files({"ls"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("file          4 ")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(" note.bin\n"));
    EXPECT_NE(std::string::npos, r.output.find("dir           0 ")) << r.output;  // \Windows

    // get replaces a host file by writing beside it and renaming.
    Write(host_ + "/out.bin", "old contents");
    // The file was put as note.bin and is fetched as NOTE.BIN, so the lookup has to ignore case.
    r = Files({"get", "\\NOTE.BIN", host_ + "/out.bin"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ(std::string("a\0b\xff", 4), Read(host_ + "/out.bin"));
    EXPECT_EQ((std::vector<std::string>{"in.bin", "out.bin"}), HostNames());

    ASSERT_EQ(0, Files({"rm", "\\note.bin"}).exit_code);
    EXPECT_EQ(std::string::npos, Files({"ls"}).output.find("note.bin"));
}

TEST_F(FilesCommandTest, FailuresNameTheDeviceCause)
{
    Write(host_ + "/out.bin", "kept");
    // Exit code 1 stands for a well-formed request that failed, 2 for a command line that makes no
    // sense: get with one path, an unknown subcommand, or none. The text in says may appear
    // anywhere in the output.
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char *says;
    } cases[] = {
        {{"get", "\\nope.txt", host_ + "/out.bin"}, 1, "\\nope.txt: no such file"},
        {{"get", "\\nope\\a.txt", host_ + "/out.bin"}, 1, "\\nope\\a.txt: no such folder"},
        {{"put", host_ + "/out.bin", "\\Windows\\coredll.dll"}, 1, "access denied"},
        {{"put", host_ + "/out.bin", "\\..\\escape.txt"}, 1, "access denied"},
        {{"put", host_ + "/missing", "\\a.txt"}, 1, "missing"},
        {{"rm", "\\Windows\\coredll.dll"}, 1, "access denied"},
        {{"ls", "\\a<b"}, 1, "not a valid device file name"},
        {{"get", "\\a.txt"}, 2, "wrong arguments"},
        {{"move"}, 2, "wrong arguments"},
        {{}, 2, "ls, put, get or rm"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.says);
        ProcessResult r = Files(c.args);
        EXPECT_EQ(c.exit_code, r.exit_code);
        EXPECT_NE(std::string::npos, r.output.find(c.says)) << r.output;
    }
    // A failed get leaves the host file as it was, and nothing beside it.
    EXPECT_EQ("kept", Read(host_ + "/out.bin"));
    EXPECT_EQ((std::vector<std::string>{"out.bin"}), HostNames());
    // The image's root/ folder is the device's root, so a put to \..\escape.txt that climbed one
    // step would land here.
    EXPECT_NE(0, access((image_dir() + "/escape.txt").c_str(), F_OK));
}

TEST_F(FilesCommandTest, ImageInitProvisionsMyDocumentsAndSamplePictures)
{
    // A new image of its own: init replaces the folder it provisions.
    const std::string image = image_dir() + "/provisioned";
    ProcessResult r = RunProgram("handset", {"--image", image, "image", "init"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    r = RunProgram("handset", {"--image", image, "files", "ls", "\\My Documents"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(" My Pictures\n")) << r.output;
    r = RunProgram("handset", {"--image", image, "files", "ls", "\\My Documents\\My Pictures"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    for (const char *name : {"Sunset.bmp", "Tiles.bmp", "Meadow.png", "Sunset.png"})
        EXPECT_NE(std::string::npos, r.output.find(name)) << r.output;
    r = RunProgram("handset", {"--image", image, "files", "ls", "\\Windows"});
    // Besides file and dir, a listing has the kind rom.
    EXPECT_NE(std::string::npos, r.output.find("rom ")) << r.output;
    EXPECT_NE(std::string::npos, r.output.find(" coredll.dll\n"));
}

}  // namespace
