// The handset program run as a process by an unlucky or hostile user: inputs
// that are not files of their kind, files too large, full disks, arguments
// that are not text or not numbers. Every verb answers with the cause and
// leaves what was there as it was.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "testing/testsupport.h"

namespace {

using testing_support::FreshImageTest;
using testing_support::ProcessResult;
using testing_support::RunProgram;
using testing_support::RunProgramWith;

namespace fs = std::filesystem;

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string &path, const std::string &data) { std::ofstream(path, std::ios::binary) << data; }

// The names in a folder.
std::vector<std::string> Names(const std::string &dir)
{
    std::vector<std::string> names;
    for (const auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class HostileTest : public FreshImageTest {
protected:
    void SetUp() override
    {
        FreshImageTest::SetUp();
        ASSERT_NE(nullptr, store());
        out_dir_ = image_dir() + "/out";
        fs::create_directories(out_dir_);
    }
    ProcessResult Handset(const std::vector<std::string> &args, const testing_support::RunOptions &options = {})
    {
        testing_support::RunOptions o = options;
        if (!o.wait_limit_s)
            o.wait_limit_s = 60;  // a hang fails the test, not the whole run
        return RunProgramWith("handset", args, {}, o);
    }
    std::string out_dir_;
};

// Inputs that are no file of the kind are refused at their first bytes, so
// an endless one (/dev/zero) ends at once; an input of the kind that goes on
// past the limit is refused at the limit, not read into memory whole.
TEST_F(HostileTest, ReadersRefuseWhatCannotStartTheirKindAndStopAtTheLimit)
{
    // A file that starts well and goes on with NULs to just past the limit
    // (sparse: the test writes only its header).
    auto padded = [&](const std::string &name, const std::string &head, off_t size) {
        std::string path = out_dir_ + "/" + name;
        WriteFile(path, head);
        EXPECT_EQ(0, truncate(path.c_str(), size));
        return path;
    };
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{"reg", "import", "/dev/zero"}, "/dev/zero:1: not a registry file"},
        {{"contacts", "import", "/dev/zero"}, "/dev/zero:1: not a vCard file: it must start with BEGIN:VCARD"},
        {{"reg", "import", padded("big.reg", "REGEDIT4\r\n", (64 << 20) + 1)},
         "big.reg: larger than 64 MiB, the most a .reg file may hold"},
        {{"contacts", "import", padded("big.vcf", "\r\nBEGIN:VCARD\r\n", (16 << 20) + 1)},
         "big.vcf: larger than 16 MiB, the most a vCard file may hold"},
        {{"reg", "import", out_dir_ + "/none.reg"}, "cannot open " + out_dir_ + "/none.reg: No such file or directory"},
        {{"reg", "import", out_dir_}, "cannot read " + out_dir_ + ": Is a directory"},
    };
    for (const auto &c : cases) {
        ProcessResult r = Handset(c.args);
        EXPECT_FALSE(r.killed) << c.args[2];
        EXPECT_EQ(1, r.exit_code) << r.output;
        EXPECT_TRUE(Has(r.output, c.message)) << r.output;
    }
    // Files of the right kind just under the limits still go through the reader.
    WriteFile(out_dir_ + "/ok.reg", "REGEDIT4\r\n\r\n[HKLM\\Software\\Hostile]\r\n\"a\"=dword:1\r\n");
    ProcessResult r = Handset({"reg", "import", out_dir_ + "/ok.reg"});
    EXPECT_EQ(0, r.exit_code) << r.output;
}

// Every file the program writes goes to a temporary file beside its target
// and is renamed into place when complete: a write that fails (the fault, or
// a real file size limit) leaves the old file as it was, no temporary file
// behind, and names the cause.
TEST_F(HostileTest, AFailedWriteLeavesTheOldFileAndNamesTheCause)
{
    // A value large enough that the export is far larger than the store's
    // files, so the size limit stops the export and not the store.
    std::string big(120000, 'a');
    ASSERT_EQ(0, Handset({"reg", "set", "HKLM\\Software\\Big", "v", "REG_SZ", big}).exit_code);
    const std::string target = out_dir_ + "/hklm.reg", old = "the old export\n";

    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string fault;
        long long limit;
        std::string cause;
    } cases[] = {
        {"the fault", {"reg", "export", "HKLM", target}, "nospace", 0, "No space left on device"},
        {"a size limit", {"reg", "export", "HKLM", target}, "", 200000, "File too large"},
        {"pictures, the fault", {"layouts", "--out", out_dir_, "22509"}, "nospace", 0, "No space left on device"},
    };
    for (const auto &c : cases) {
        WriteFile(target, old);
        WriteFile(out_dir_ + "/22509.svg", old);
        ASSERT_TRUE(store()->SetSetting("fault.handset.write", c.fault));
        testing_support::RunOptions options;
        options.file_size_limit = c.limit;
        ProcessResult r = Handset(c.args, options);
        EXPECT_EQ(1, r.exit_code) << c.what << ": " << r.output;
        EXPECT_TRUE(Has(r.output, c.cause)) << c.what << ": " << r.output;
        EXPECT_EQ(old, ReadFile(target)) << c.what;
        EXPECT_EQ(old, ReadFile(out_dir_ + "/22509.svg")) << c.what;
        EXPECT_EQ((std::vector<std::string>{"22509.svg", "hklm.reg"}), Names(out_dir_)) << c.what;
    }
    // Without the fault the export replaces the file whole, keeping its mode.
    ASSERT_TRUE(store()->SetSetting("fault.handset.write", ""));
    chmod(target.c_str(), 0640);
    ProcessResult r = Handset({"reg", "export", "--utf8", "HKLM\\Software\\Big", target});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_TRUE(Has(ReadFile(target), "\"v\"=\"" + big + "\"\r\n"));
    struct stat st;
    ASSERT_EQ(0, stat(target.c_str(), &st));
    EXPECT_EQ(0640u, st.st_mode & 07777);
}

// One rule for the numbers the handset dials, in every verb that takes one;
// nothing is submitted or stored for a number it refuses.
TEST_F(HostileTest, EveryVerbThatTakesANumberFollowsTheDialRule)
{
    struct Bad {
        std::string number, message;
    } bad[] = {
        {"", "the number is empty"},
        {" -() ", "the number is empty"},
        {"abc", "'abc' is not a number to dial: it holds 'a'"},
        {"12+3", "'+' comes only first"},
        {"12\n3", "'12\\n3' is not a number to dial: it holds '\\n'"},
        {std::string(81, '1'), "the number is longer than 80 characters"},
        {std::string(131000, 'x'), "is not a number to dial"},
    };
    const std::vector<std::vector<std::string>> verbs = {
        {"phone", "dial"}, {"key", "vt"}, {"network", "set", "busy", "on"}, {"contacts", "add", "Anna"}};
    for (const auto &verb : verbs) {
        for (const auto &b : bad) {
            if (b.number.empty() && verb[0] == "key")
                continue;  // key vt without a number presses Talk
            std::vector<std::string> args = verb;
            args.push_back(verb[0] == "contacts" ? "mobile:" + b.number : b.number);
            ProcessResult r = Handset(args);
            std::string shown = verb[0] + " " + b.number.substr(0, 20);
            EXPECT_NE(0, r.exit_code) << shown;
            // contacts add says first that a number without digits is none.
            bool said = Has(r.output, b.message) || (verb[0] == "contacts" && Has(r.output, "not a phone number"));
            EXPECT_TRUE(said) << shown << ": " << r.output.substr(0, 300);
        }
    }
    EXPECT_TRUE(testing_support::Events("call.submitted").empty());
    EXPECT_TRUE(testing_support::Events("process.start").empty());
    // What the rule allows goes through: pauses, * #, formatting, 80 digits.
    for (const std::string &good : std::vector<std::string>{"+49 (30) 123-45.6", "*#06#", "0301234p567w8P9W",
                                                            std::string(80, '5')}) {
        ProcessResult r = Handset({"phone", "dial", good, "--no-worker"});
        EXPECT_EQ(0, r.exit_code) << good << ": " << r.output;
        EXPECT_TRUE(Has(r.output, "\tdialled\t" + good + "\t")) << good << ": " << r.output;
    }
}

// Control characters in what a listing shows are escaped, so one contact or
// call stays one line and its columns stay in place; a character outside the
// Basic Multilingual Plane is shown as UTF-8 like everywhere else.
TEST_F(HostileTest, ListingsEscapeControlCharactersAndShowUtf8)
{
    ASSERT_EQ(0, Handset({"contacts", "add", "Anna\nEvil\t9\x1b[2J", "112"}).exit_code);
    ProcessResult r = Handset({"contacts", "list"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_TRUE(Has(r.output, "\tAnna\\nEvil\\t9\\x1b[2J\tmobile:112\n")) << r.output;
    EXPECT_EQ(1, std::count(r.output.begin(), r.output.end(), '\n')) << r.output;
    r = Handset({"contacts", "find", "112"});
    EXPECT_TRUE(Has(r.output, "\tAnna\\nEvil\\t9\\x1b[2J\tmobile\n")) << r.output;

    const std::string emoji = "\xF0\x9F\x93\x9E";  // U+1F4DE, a surrogate pair in UTF-16
    ASSERT_EQ(0, Handset({"reg", "set", "HKLM\\Software\\T", "v" + emoji, "REG_SZ", "a" + emoji + "\nb"}).exit_code);
    ASSERT_EQ(0, Handset({"reg", "set", "HKLM\\Software\\T", "m", "REG_MULTI_SZ", emoji, "x"}).exit_code);
    r = Handset({"reg", "query", "HKLM\\Software\\T"});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_TRUE(Has(r.output, "v" + emoji + "  REG_SZ        a" + emoji + "\\nb\n")) << r.output;
    EXPECT_TRUE(Has(r.output, "REG_MULTI_SZ  " + emoji + "\\0x\n")) << r.output;
}

// An argument that is not UTF-8 is refused before any verb runs, naming it,
// instead of reaching the device as U+FFFD.
TEST_F(HostileTest, ArgumentsThatAreNotUtf8AreRefused)
{
    const std::vector<std::vector<std::string>> cases = {
        {"reg", "set", "HKLM\\Software\\T", "n\xFF", "REG_SZ", "x"},
        {"reg", "set", "HKLM\\Software\\T", "n", "REG_SZ", "\xC3\x28"},
        {"contacts", "add", "Ann\xE9", "112"},
        {"phone", "dial", "112\x80"},
    };
    for (const auto &args : cases) {
        ProcessResult r = Handset(args);
        EXPECT_EQ(2, r.exit_code) << r.output;
        EXPECT_TRUE(Has(r.output, "is not valid UTF-8 text")) << r.output;
    }
    ProcessResult r = Handset({"reg", "query", "HKLM\\Software\\T"});
    EXPECT_TRUE(Has(r.output, "it does not exist")) << r.output;
    EXPECT_EQ(0, Handset({"contacts", "list"}).output.size());
}

// image init names the system's reason when it cannot make the image, and
// takes away the folders it made for it.
TEST_F(HostileTest, ImageInitNamesWhyItCannotMakeTheImageAndLeavesNothing)
{
    const std::string base = out_dir_ + "/deep", too_long = base + "/a/" + std::string(300, 'x');
    struct Case {
        std::string image;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {too_long, {"image", "init"}, "cannot create the folder " + too_long + ": File name too long"},
        {base, {"image", "init", "--from", out_dir_ + "/none"},
         "cannot read the folder " + out_dir_ + "/none: No such file or directory"},
    };
    for (const auto &c : cases) {
        std::vector<std::string> args = {"--image", c.image};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProcessResult r = Handset(args);
        EXPECT_EQ(1, r.exit_code) << r.output;
        EXPECT_TRUE(Has(r.output, c.message)) << r.output;
        EXPECT_FALSE(fs::exists(base)) << c.image;
    }
}

// The files of an image that hold what it is: the database and root/, path
// by path (the lock table and the shared-memory index are the processes'
// state, not the image's).
std::map<std::string, std::string> ImageFiles(const std::string &dir)
{
    std::map<std::string, std::string> files;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        std::string name = fs::relative(e.path(), dir).string();
        if (e.is_regular_file() && name != "device.db-shm" && name != "device.db-locks")
            files[name] = ReadFile(e.path().string());
    }
    return files;
}

// Provisioning builds the new image beside the old one and swaps it in
// whole: one that fails midway (a file size limit stops the store or the
// copy of root/) leaves the old image byte for byte, no build folder behind,
// and names the system's cause.
TEST_F(HostileTest, AProvisioningThatFailsMidwayLeavesTheOldImage)
{
    const std::string image = out_dir_ + "/img", from = out_dir_ + "/provision";
    ASSERT_EQ(0, Handset({"--image", image, "image", "init"}).exit_code);
    WriteFile(image + "/notes.txt", "a person's own file\n");
    fs::create_directories(from + "/root/Windows");
    for (const auto &e : fs::directory_iterator(HANDSET_PROVISION_DIR))
        if (e.path().extension() == ".reg")
            fs::copy_file(e.path(), from + "/" + e.path().filename().string());
    // A large file in root/: the copy is what passes the limit.
    WriteFile(from + "/root/Windows/big.bin", std::string(3 << 20, 'b'));
    const std::map<std::string, std::string> before = ImageFiles(image);
    ASSERT_TRUE(before.count("device.db"));

    struct Case {
        const char *what;
        long long limit;
        std::string cause;
    } cases[] = {
        {"root/ cannot be copied", 1 << 20, "File too large"},
        {"the store cannot be written", 8 << 10, "File too large"},
    };
    for (const auto &c : cases) {
        testing_support::RunOptions options;
        options.file_size_limit = c.limit;
        ProcessResult r = Handset({"--image", image, "image", "init", "--force", "--from", from}, options);
        EXPECT_EQ(1, r.exit_code) << c.what << ": " << r.output;
        EXPECT_TRUE(Has(r.output, c.cause)) << c.what << ": " << r.output;
        EXPECT_TRUE(Has(r.output, "the image at " + image + " is as it was")) << c.what << ": " << r.output;
        EXPECT_TRUE(before == ImageFiles(image)) << c.what;
        EXPECT_EQ((std::vector<std::string>{"img", "provision"}), Names(out_dir_)) << c.what;
    }
    // Without the limit the new image takes the old one's place, and the
    // person's own file stays.
    ProcessResult r = Handset({"--image", image, "image", "init", "--force", "--from", from});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_TRUE(fs::exists(image + "/root/Windows/big.bin"));
    EXPECT_EQ("a person's own file\n", ReadFile(image + "/notes.txt"));
    EXPECT_EQ((std::vector<std::string>{"img", "provision"}), Names(out_dir_));
    EXPECT_EQ(0, Handset({"--image", image, "image", "check"}).exit_code);
    // A file in the image's place is not swapped away.
    WriteFile(out_dir_ + "/file", "not an image\n");
    r = Handset({"--image", out_dir_ + "/file", "image", "init"});
    EXPECT_EQ(1, r.exit_code) << r.output;
    EXPECT_TRUE(Has(r.output, out_dir_ + "/file is not a folder")) << r.output;
    EXPECT_EQ("not an image\n", ReadFile(out_dir_ + "/file"));
    EXPECT_EQ((std::vector<std::string>{"file", "img", "provision"}), Names(out_dir_));
}

// An image in use by another process (this test's, which holds it open) is
// not replaced: --force is refused naming the process, and the image stays.
// Without --force an image that holds a store says whether it was ever
// provisioned.
TEST_F(HostileTest, ImageInitForceRefusesAnImageInUse)
{
    HKEY kept = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kept", 0, nullptr, 0, 0, nullptr, &kept,
                                             nullptr));
    RegCloseKey(kept);
    ProcessResult r = Handset({"image", "init", "--force"});
    EXPECT_EQ(1, r.exit_code) << r.output;
    EXPECT_TRUE(Has(r.output, "the image at " + image_dir() + " is in use by handset_tests (pid " +
                                  std::to_string(getpid()) + ")"))
        << r.output;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Kept", 0, 0, &kept));
    RegCloseKey(kept);
    r = Handset({"image", "init"});
    EXPECT_EQ(1, r.exit_code) << r.output;
    EXPECT_TRUE(Has(r.output, "holds a device that was never provisioned (--force starts it afresh)")) << r.output;
}

}  // namespace
