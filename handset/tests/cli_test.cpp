// The handset program run as a process against a fresh image, as a developer
// runs it: its verbs, their output and their error exits.

#include <windows.h>

#include <aygshell.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "device/text.h"
#include "testing/testsupport.h"

// Runs the handset program once per command and compares its exit code and output with what is
// expected. The fixture shares one image between those processes and the test itself, so a test
// can write with a verb and read through the registry calls or store(), or the other way round.
// Events logged by the test process are flushed before a `log` process is to see them. Exit code 2
// stands for a wrong command line and 1 for a command that was understood but failed. Most tests
// begin with Provision or EmptyDevice, because reading verbs do not create a device.
extern char **environ;

namespace {

using testing_support::FreshImageTest;
using testing_support::ProcessResult;
using testing_support::RunProgram;

namespace fs = std::filesystem;

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// A file that cannot be opened gives an empty string, so the comparison in the test fails rather
// than the read. Binary mode and the explicit length of std::string keep zero bytes, which the
// bitmap and UTF-16 checks need.
std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string &path, const std::string &data)
{
    fs::create_directories(fs::path(path).parent_path());
    // The stream is a temporary that closes at the end of this statement, so the data has left the
    // test's buffers before a handset process is started to read it.
    std::ofstream(path, std::ios::binary) << data;
}

// A scratch folder removed at the end of the test.
class TempDir {
public:
    TempDir()
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/handset-cli-XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { fs::remove_all(path_); }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

class HandsetTest : public FreshImageTest {
protected:
    ProcessResult Handset(const std::vector<std::string> &args) { return RunProgram("handset", args); }

    // The image's store exists (an empty device), for verbs that need one.
    void EmptyDevice() { ASSERT_NE(nullptr, store()); }

    // A failing ASSERT in here leaves this helper but not the calling test, which goes on and
    // reports its own failures after it.
    void Provision()
    {
        ProcessResult r = Handset({"image", "init"});
        ASSERT_EQ(0, r.exit_code) << r.output;
    }

    // Reads through the device's registry call in the test process, not through the reg verb. A
    // failed read becomes "(missing)", which keeps an absent value apart from one that is an empty
    // string.
    static std::u16string QueryString(HKEY root, LPCWSTR path, LPCWSTR name)
    {
        WCHAR buf[260] = {};
        if (FAILED(RegistryGetString(root, path, name, buf, 260)))
            return u"(missing)";
        return buf;
    }

    static DWORD QueryDword(HKEY root, LPCWSTR path, LPCWSTR name)
    {
        // The result of the read is not looked at. v starts with a number no test expects, so a
        // read that leaves it alone cannot pass for the 0 that many of the checks want.
        DWORD v = 0xDEADBEEF;
        RegistryGetDWORD(root, path, name, &v);
        return v;
    }
};

TEST_F(HandsetTest, HelpListsTheVerbsAndAWrongCommandLineExitsWithTwo)
{
    ProcessResult r = Handset({"help"});
    EXPECT_EQ(0, r.exit_code);
    // The spaces around the name match it as an entry of the verb list; the same letters inside a
    // longer word or sentence do not count.
    for (const char *verb : {"image", "settings", "reg", "log", "key", "tour"})
        EXPECT_TRUE(Has(r.output, std::string("  ") + verb + " ")) << verb << "\n" << r.output;
    r = Handset({"help", "reg"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_TRUE(Has(r.output, "handset reg import FILE")) << r.output;

    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"frobnicate"}, "unknown verb 'frobnicate'"},
        {{"--image"}, "--image needs a folder"},
        {{"--colour", "help"}, "unknown option --colour"},
        {{"help", "nothing"}, "unknown verb 'nothing'"},
        {{"image"}, "image needs a command"},
        {{"image", "format"}, "unknown image command"},
        {{"key", "home"}, "unknown key 'home'"},
        {{"log", "--limit"}, "--limit needs a number"},
    };
    for (const auto &c : cases) {
        r = Handset(c.args);
        EXPECT_EQ(2, r.exit_code) << c.args[0];
        EXPECT_TRUE(Has(r.output, c.message)) << r.output;
    }
}

TEST_F(HandsetTest, ReadingVerbsDoNotMakeADeviceWhereThereIsNone)
{
    // This test must not call EmptyDevice or Provision first: the point is that these verbs find
    // no device, say so, and leave no device.db behind.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"image", "info"}, {"reg", "query", "HKLM"}, {"log"}, {"settings", "list"}, {"tour"}}) {
        ProcessResult r = Handset(args);
        EXPECT_EQ(1, r.exit_code) << args[0];
        EXPECT_TRUE(Has(r.output, "no device image at " + image_dir())) << r.output;
    }
    EXPECT_FALSE(fs::exists(image_dir() + "/device.db"));
}

// An image that is there but cannot be written (run as the unprivileged user
// when the test runs as root): every verb fails at once with the reason and
// exit code 1, and the image stays as it was.
TEST_F(HandsetTest, VerbsOnAnUnwritableImageFailWithTheReason)
{
    testing_support::UnwritableImage image;
    ASSERT_TRUE(image.ok());
    std::string blocker = testing_support::UnprivilegedRunBlocker("handset", image.dir());
    if (!blocker.empty())
        GTEST_SKIP() << blocker;
    // The sealed image is a different one from the fixture's, so its folder has to be handed to
    // every run through the environment.
    std::vector<std::string> env = {"HANDSET_IMAGE=" + image.dir()};
    // The settings are listed before the image is sealed, as the state to compare with at the end.
    // The same verb could not read them while it is sealed.
    ProcessResult before = RunProgram("handset", {"settings", "list"}, env);
    ASSERT_EQ(0, before.exit_code) << before.output;
    image.Seal();
    testing_support::RunOptions options;
    // Root is not held back by file permissions, so without this a test run as root would find the
    // sealed image writable.
    options.unprivileged = true;
    options.wait_limit_s = 60;  // a hang fails here, not the whole run
    // Reading and writing verbs are mixed here: on an image that cannot be written, even `log` and
    // `reg query` have to fail with the same message.
    for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
             {"image", "info"}, {"reg", "query", "HKLM"}, {"settings", "set", "timezone.bias", "61"}, {"log"},
             {"key", "vt", "+4930123"}, {"battery"}, {"reg", "set", "HKLM\\Software\\T", "v", "REG_SZ", "x"},
             {"reg", "import", std::string(HANDSET_PROVISION_DIR) + "/10-platform.reg"}}) {
        ProcessResult r = testing_support::RunProgramWith("handset", args, env, options);
        EXPECT_FALSE(r.killed) << args[0];
        EXPECT_EQ(1, r.exit_code) << args[0] << ": " << r.output;
        EXPECT_TRUE(Has(r.output, "cannot open the device image at " + image.dir() + ": the image folder " +
                                      image.dir() + " cannot be written"))
            << r.output;
    }
    image.Unseal();
    EXPECT_EQ(before.output, RunProgram("handset", {"settings", "list"}, env).output);
}

TEST_F(HandsetTest, ImageInitProvisionsTheDefaultDevice)
{
    Provision();
    // The platform's keys, the pack's defaults and the preprocessor.
    EXPECT_EQ(0u, QueryDword(HKEY_LOCAL_MACHINE, u"System\\GDI\\Rotation", u"Angle"));
    EXPECT_EQ(0u, QueryDword(HKEY_LOCAL_MACHINE, u"System\\State\\Phone", u"status"));
    EXPECT_EQ(0u, QueryDword(HKEY_LOCAL_MACHINE, u"Drivers\\BuiltIn\\RIL", u"CFU_state"));
    EXPECT_EQ(0u, QueryDword(HKEY_CURRENT_USER, u"ControlPanel\\Phone", u"SendCallID"));
    // The key is spelled SoftWare here and Software in the next check. Both must reach the same
    // key, since registry key names ignore case.
    EXPECT_EQ(1u, QueryDword(HKEY_LOCAL_MACHINE, u"SoftWare\\Velmor\\Phone", u"SupportCF"));
    EXPECT_EQ(2u, QueryDword(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", u"BrightnessPos"));
    EXPECT_EQ(std::u16string(u"\\windows\\predefined_image_male.png"),
              QueryString(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\Phone", u"PartnerMaleIconPath"));
    EXPECT_EQ(std::u16string(u"dialhook.dll"),
              QueryString(HKEY_LOCAL_MACHINE, u"Software\\Velmor\\DialStage\\Preprocessor", u"Dll"));
    // The about page shows its logo: the key that hides it is not there, and
    // the two logos are in \\Windows, 24-bit bitmaps of their sizes.
    HKEY k;
    // Any result but success will do; k is not used and needs no closing, because the open is
    // expected to fail.
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"ControlPanel\\LV", 0, 0, &k));
    for (auto logo : {std::make_tuple("VELMORABOUTLOGO.BMP", 96, 36), std::make_tuple("VELMORABOUTLOGO2.BMP", 109, 41)}) {
        SCOPED_TRACE(std::get<0>(logo));
        const std::string bmp = ReadFile(image_dir() + "/root/Windows/" + std::get<0>(logo));
        // A bitmap begins with a 14-byte file header and a 40-byte info header, 54 bytes together.
        // Checking the size first keeps the reads at offsets 18, 22 and 28 inside the string.
        ASSERT_GE(bmp.size(), 54u);
        EXPECT_EQ("BM", bmp.substr(0, 2));
        int32_t width = 0, height = 0;
        uint16_t bits = 0;
        // Offsets count from the start of the file: the width is 4 bytes into the info header (14
        // + 4 = 18), the height 8 (22) and the bits per pixel 14 (28). memcpy is used because
        // these offsets are not aligned for an int32_t.
        memcpy(&width, bmp.data() + 18, 4);
        memcpy(&height, bmp.data() + 22, 4);
        memcpy(&bits, bmp.data() + 28, 2);
        EXPECT_EQ(std::get<1>(logo), width);
        EXPECT_EQ(std::get<2>(logo), height);
        EXPECT_EQ(24, bits);
    }
    // The device settings.
    EXPECT_EQ("0409", store()->Setting("ui.language"));
    EXPECT_EQ("0", store()->Setting("timezone.bias"));
    EXPECT_EQ("49", store()->Setting("network.country_code"));
    EXPECT_EQ("0", store()->Setting("network.trunk_prefix"));
    EXPECT_EQ("00", store()->Setting("network.international_prefix"));

    ProcessResult r = Handset({"image", "info"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_TRUE(Has(r.output, image_dir())) << r.output;
    EXPECT_TRUE(Has(r.output, "schema")) << r.output;
    EXPECT_TRUE(Has(r.output, "provisioned  20")) << r.output;
    EXPECT_TRUE(Has(r.output, "vals")) << r.output;
}

TEST_F(HandsetTest, ImageInitRefusesAProvisionedImageUnlessForced)
{
    Provision();
    // A key the defaults do not have serves as the marker: it must survive the refused init and be
    // gone after the forced one.
    ASSERT_EQ(0, Handset({"reg", "set", "HKLM\\Software\\Mine", "v", "REG_DWORD", "5"}).exit_code);
    ProcessResult r = Handset({"image", "init"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_TRUE(Has(r.output, "already provisioned")) << r.output;
    EXPECT_EQ(0, Handset({"reg", "query", "HKLM\\Software\\Mine", "v"}).exit_code);
    r = Handset({"image", "init", "--force"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    // Afresh: what was added is gone, the defaults are there.
    EXPECT_EQ(1, Handset({"reg", "query", "HKLM\\Software\\Mine"}).exit_code);
    r = Handset({"reg", "query", "HKLM\\Software\\Velmor\\Phone", "SupportCF"});
    EXPECT_TRUE(Has(r.output, "REG_DWORD  0x1 (1)")) << r.output;
}

TEST_F(HandsetTest, ImageInitAppliesFilesInNameOrderAndCopiesTheRootFolder)
{
    TempDir from;
    // The file that must be applied second is written first. Both set "order", so the 2 read back
    // shows that the names decide and the later file wins. The two files also carry the two
    // different header lines a .reg file may have.
    WriteFile(from.path() + "/20-second.reg", "REGEDIT4\n[HKLM\\Software\\T]\n\"order\"=dword:2\n");
    WriteFile(from.path() + "/10-first.reg",
              "Windows Registry Editor Version 5.00\n[HKLM\\Software\\T]\n\"order\"=dword:1\n\"first\"=\"yes\"\n");
    WriteFile(from.path() + "/notes.txt", "not a registry file");
    // The image's root/Windows exists already; the folder's spelling differs.
    WriteFile(from.path() + "/root/WINDOWS/VELMORABOUTLOGO.BMP", "BM-logo");
    WriteFile(from.path() + "/root/WINDOWS/.keep", "");
    ProcessResult r = Handset({"image", "init", "--from", from.path()});
    ASSERT_EQ(0, r.exit_code) << r.output;
    // Four files are left out of neither folder by accident: notes.txt is not a .reg file, so 2
    // are counted, and .keep is skipped, so 1 is counted in root/.
    EXPECT_TRUE(Has(r.output, "from 2 files, 1 files in root/")) << r.output;
    EXPECT_EQ(2u, QueryDword(HKEY_LOCAL_MACHINE, u"Software\\T", u"order"));
    EXPECT_EQ(std::u16string(u"yes"), QueryString(HKEY_LOCAL_MACHINE, u"Software\\T", u"first"));
    EXPECT_EQ("BM-logo", ReadFile(image_dir() + "/root/Windows/VELMORABOUTLOGO.BMP"));
    // On a file system that tells case apart, a plain copy would have made a second folder WINDOWS
    // beside Windows, and the device's case-blind paths could mean either.
    EXPECT_FALSE(fs::exists(image_dir() + "/root/WINDOWS"));
    EXPECT_FALSE(fs::exists(image_dir() + "/root/Windows/.keep"));
}

TEST_F(HandsetTest, ImageInitWithAMalformedFileLeavesTheImageUntouched)
{
    TempDir from;
    // The good file comes first in name order. That there is still no device.db afterwards shows
    // that the error in the second file is found before anything of the first is stored.
    WriteFile(from.path() + "/10-good.reg", "REGEDIT4\n[HKLM\\Software\\T]\n\"v\"=dword:1\n");
    WriteFile(from.path() + "/20-bad.reg", "REGEDIT4\n[HKLM\\Software\\T]\n\"v\"=dword:xyz\n");
    ProcessResult r = Handset({"image", "init", "--from", from.path()});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_TRUE(Has(r.output, "20-bad.reg:3: dword: needs 1 to 8 hex digits; the image is unchanged")) << r.output;
    EXPECT_FALSE(fs::exists(image_dir() + "/device.db"));
}

TEST_F(HandsetTest, RegSetQueryAndDeleteEveryType)
{
    EmptyDevice();
    // The value is set under the long root name and queried below as HKLM, in lower case and with
    // the name "V", so each case also checks that both root spellings and any letter case lead to
    // the same value.
    const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Velmor\\Phone";
    struct Case {
        std::vector<std::string> set;  // type and data
        const char *shown;
    } cases[] = {
        {{"REG_DWORD", "0x10"}, "REG_DWORD  0x10 (16)"},
        {{"reg_dword", "4294967295"}, "REG_DWORD  0xffffffff (4294967295)"},
        {{"REG_SZ", "\\windows\\a b.png"}, "REG_SZ  \\windows\\a b.png"},
        {{"REG_SZ", ""}, "REG_SZ  \n"},
        {{"REG_EXPAND_SZ", "%WINDIR%\\x"}, "REG_EXPAND_SZ  %WINDIR%\\x"},
        {{"REG_MULTI_SZ", "one", "two words"}, "REG_MULTI_SZ  one\\0two words"},
        {{"REG_BINARY", "01,2,ff"}, "REG_BINARY  0102FF"},
        {{"REG_BINARY", "deadBEEF"}, "REG_BINARY  DEADBEEF"},
    };
    // Each case writes over the same value "v", so a set must replace the type as well as the data
    // of the one before.
    for (const auto &c : cases) {
        std::vector<std::string> args = {"reg", "set", key, "v"};
        args.insert(args.end(), c.set.begin(), c.set.end());
        ProcessResult r = Handset(args);
        ASSERT_EQ(0, r.exit_code) << r.output;
        r = Handset({"reg", "query", "HKLM\\software\\velmor\\phone", "V"});
        EXPECT_EQ(0, r.exit_code);
        // For the first case the line looked for is "    v  REG_DWORD  0x10 (16)". The name
        // appears as it was stored, not as it was asked for. The empty REG_SZ case includes the
        // line end, since otherwise any string would match it.
        EXPECT_TRUE(Has(r.output, std::string("    v  ") + c.shown)) << r.output;
    }
    // What the device reads is what the handset wrote.
    ASSERT_EQ(0, Handset({"reg", "set", "HKLM\\Software\\Velmor\\Phone", "SupportCF", "REG_DWORD", "0"}).exit_code);
    EXPECT_EQ(0u, QueryDword(HKEY_LOCAL_MACHINE, u"SoftWare\\Velmor\\Phone", u"SupportCF"));
    // The default value, and a key with its values and subkeys.
    ASSERT_EQ(0, Handset({"reg", "set", "HKCR\\CLSID\\{X}\\InprocServer32", "", "REG_SZ", "m.dll"}).exit_code);
    ProcessResult r = Handset({"reg", "query", "HKCR\\CLSID\\{X}"});
    // The {X} key was made only as the parent of InprocServer32 and has no values, so its own line
    // is followed directly by the blank line and the subkey.
    EXPECT_TRUE(Has(r.output, "HKCR\\CLSID\\{X}\n\nHKCR\\CLSID\\{X}\\InprocServer32\n")) << r.output;
    r = Handset({"reg", "query", "HKCR\\CLSID\\{X}\\InprocServer32"});
    EXPECT_TRUE(Has(r.output, "(Default)  REG_SZ  m.dll")) << r.output;

    EXPECT_EQ(0, Handset({"reg", "delete", key, "v"}).exit_code);
    EXPECT_EQ(1, Handset({"reg", "query", key, "v"}).exit_code);
    // Deleting a key takes everything under it along: the query after this asks for a key two
    // levels further down.
    EXPECT_EQ(0, Handset({"reg", "delete", "HKCR\\CLSID"}).exit_code);
    EXPECT_EQ(1, Handset({"reg", "query", "HKCR\\CLSID\\{X}\\InprocServer32"}).exit_code);
}

TEST_F(HandsetTest, RegErrorsAreClearAndExitNonZero)
{
    EmptyDevice();
    // This value must exist before the cases run. Several of them try to set it to something else,
    // and the last check finds it still 1.
    ASSERT_EQ(0, Handset({"reg", "set", "HKLM\\a", "v", "REG_DWORD", "1"}).exit_code);
    // The codes separate two kinds of failure: 2 when the arguments themselves are wrong (a bad
    // type, number or key path), 1 when they are fine but the key, value or file cannot be used.
    struct Case {
        std::vector<std::string> args;
        int code;
        const char *message;
    } cases[] = {
        {{"reg"}, 2, "reg needs a command"},
        {{"reg", "frob"}, 2, "unknown reg command 'frob'"},
        {{"reg", "query", "HKXX\\a"}, 2, "unknown root key 'HKXX'"},
        {{"reg", "query", "HKLM\\a\\\\b"}, 2, "empty key name"},
        {{"reg", "query", "HKLM\\Missing"}, 1, "cannot open HKLM\\Missing: it does not exist (error 2)"},
        {{"reg", "query", "HKLM\\a", "nope"}, 1, "cannot read the value \"nope\" of HKLM\\a: it does not exist"},
        {{"reg", "query"}, 2, "reg query takes a key"},
        {{"reg", "set", "HKLM\\a", "v", "REG_QWORD", "1"}, 2, "unknown type 'REG_QWORD'"},
        {{"reg", "set", "HKLM\\a", "v", "REG_DWORD", "0x100000000"}, 2, "bad REG_DWORD data"},
        {{"reg", "set", "HKLM\\a", "v", "REG_DWORD", "-1"}, 2, "bad REG_DWORD data"},
        {{"reg", "set", "HKLM\\a", "v", "REG_DWORD", "12abc"}, 2, "bad REG_DWORD data"},
        {{"reg", "set", "HKLM\\a", "v", "REG_BINARY", "0g"}, 2, "bad REG_BINARY data"},
        {{"reg", "set", "HKLM\\a", "v", "REG_BINARY", "012"}, 2, "bad REG_BINARY data"},
        {{"reg", "set", "HKLM\\a", "v", "REG_SZ"}, 2, "REG_SZ takes exactly one data argument"},
        {{"reg", "set", "HKLM\\a", "v", "REG_SZ", "a", "b"}, 2, "REG_SZ takes exactly one data argument"},
        {{"reg", "set", "HKLM\\a", "v", "REG_MULTI_SZ", "a", ""}, 2, "a REG_MULTI_SZ string cannot be empty"},
        {{"reg", "set", "HKLM\\a", "v"}, 2, "reg set takes a key"},
        {{"reg", "delete", "HKLM"}, 2, "a root key cannot be deleted"},
        {{"reg", "delete", "HKLM\\Missing"}, 1, "cannot delete HKLM\\Missing: it does not exist"},
        {{"reg", "delete", "HKLM\\a", "nope"}, 1, "cannot delete the value \"nope\""},
        {{"reg", "import", "/nonexistent/x.reg"}, 1, "cannot open /nonexistent/x.reg"},
        {{"reg", "export", "HKLM\\Missing"}, 1, "cannot export HKLM\\Missing: it does not exist"},
        {{"reg", "export", "HKLM\\a", "/nonexistent/out.reg"}, 1, "cannot write /nonexistent/out.reg"},
    };
    for (const auto &c : cases) {
        ProcessResult r = Handset(c.args);
        EXPECT_EQ(c.code, r.exit_code) << r.output;
        EXPECT_TRUE(Has(r.output, std::string("handset: ") + c.message)) << r.output;
    }
    // Nothing the refused commands named was written.
    EXPECT_EQ(1u, QueryDword(HKEY_LOCAL_MACHINE, u"a", u"v"));
}

TEST_F(HandsetTest, RegImportRefusesAMalformedFileWhole)
{
    EmptyDevice();
    std::string file = image_dir() + "/bad.reg";
    WriteFile(file, "REGEDIT4\n\n[HKLM\\Software\\First]\n\"v\"=dword:1\n\"w\"=hex:01,zz\n");
    ProcessResult r = Handset({"reg", "import", file});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_TRUE(Has(r.output, file + ":5: expected a hex byte (two hex digits); nothing imported")) << r.output;
    EXPECT_EQ(1, Handset({"reg", "query", "HKLM\\Software\\First"}).exit_code);
}

TEST_F(HandsetTest, RegExportImportsBackIntoAnotherImageIdentically)
{
    Provision();
    // The data holds backslashes, double quotes and two letters outside ASCII (é in UTF-8), all of
    // which have to survive the escaping and the change of encoding on the way out and back.
    ASSERT_EQ(0, Handset({"reg", "set", "HKLM\\Software\\Velmor\\Phone", "PicFileName", "REG_SZ",
                          "\\My Documents\\\xC3\xA9t\xC3\xA9 \"1\".jpg"})
                     .exit_code);
    // 400 hex digits make 200 bytes of 0xAA, a value far longer than the others here.
    ASSERT_EQ(0, Handset({"reg", "set", "HKLM\\Software\\Velmor\\Phone", "blob", "REG_BINARY",
                          std::string(400, 'a')})
                     .exit_code);
    std::string file = image_dir() + "/velmor.reg";
    ProcessResult r = Handset({"reg", "export", "HKLM\\Software\\Velmor", file});
    ASSERT_EQ(0, r.exit_code) << r.output;
    std::string exported = ReadFile(file);
    // As the registry editors write it: UTF-16LE behind its byte order mark.
    const char header[] = "\xFF\xFEW\0i\0n\0d\0o\0w\0s\0 \0R\0e\0g\0i\0s\0t\0r\0y\0";
    // The text contains zero bytes, so its length is passed explicitly; a plain char pointer would
    // end after the W. The 1 taken off is the zero the compiler adds to the literal. A find result
    // of 0 means the export starts with these bytes.
    EXPECT_EQ(0u, exported.find(std::string(header, sizeof header - 1))) << exported;
    // Without a file the export goes to stdout.
    EXPECT_EQ(exported, Handset({"reg", "export", "HKLM\\Software\\Velmor"}).output);

    TempDir other;
    // The other folder is empty at this point; import makes the device it needs, unlike the
    // reading verbs.
    r = Handset({"--image", other.path(), "reg", "import", file});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_TRUE(Has(r.output, "key sections")) << r.output;
    r = Handset({"--image", other.path(), "reg", "export", "HKLM\\Software\\Velmor"});
    EXPECT_EQ(0, r.exit_code);
    // The exports are compared byte for byte, so the order of keys and values must not depend on
    // the image they come from.
    EXPECT_EQ(exported, r.output);
}

TEST_F(HandsetTest, LogShowsEventsFilteredAndTheNewestLast)
{
    EmptyDevice();
    OutputDebugStringW(u"first");
    OutputDebugStringW(u"second \"quoted\"");
    NKDbgPrintfW(u"%d apples", 3);
    // The events come from the test process and the log is read by another one, so they have to be
    // written to the image first.
    device::FlushEvents();
    ProcessResult r = Handset({"log", "--kind", "debug.output"});
    EXPECT_EQ(0, r.exit_code);
    size_t first = r.output.find("debug.output text=\"first\"");
    size_t second = r.output.find("debug.output text=\"second \\\"quoted\\\"\"");
    EXPECT_NE(std::string::npos, first) << r.output;
    EXPECT_NE(std::string::npos, second) << r.output;
    EXPECT_LT(first, second);
    // The printed text is logged as debug.print, which the filter debug.output leaves out. The
    // filter "debug" further down takes in both kinds.
    EXPECT_FALSE(Has(r.output, "apples"));
    // The tail, and the events after a sequence number.
    r = Handset({"log", "--kind", "debug", "--limit", "1"});
    EXPECT_TRUE(Has(r.output, "debug.print text=\"3 apples\"")) << r.output;
    EXPECT_FALSE(Has(r.output, "second"));
    // With --seq each line starts with the event's number, which is what atoll picks up. The
    // newest debug.output event is "second", so seq is its number.
    r = Handset({"log", "--seq", "--kind", "debug.output", "--limit=1"});
    int64_t seq = atoll(r.output.c_str());
    ASSERT_GT(seq, 0) << r.output;
    // --since shows the events after the given number. One less than seq therefore includes
    // "second" itself but not "first", which came before it.
    r = Handset({"log", "--since", std::to_string(seq - 1)});
    EXPECT_TRUE(Has(r.output, "second")) << r.output;
    EXPECT_FALSE(Has(r.output, "first")) << r.output;
    // A filter that matches nothing is not an error: the output is empty and the exit code 0.
    r = Handset({"log", "--kind", "call"});
    EXPECT_EQ(0, r.exit_code);
    EXPECT_EQ("", r.output);
    for (std::vector<std::string> bad : std::vector<std::vector<std::string>>{
             {"log", "--limit", "x"}, {"log", "--since", "-1"}, {"log", "extra"}}) {
        r = Handset(bad);
        EXPECT_EQ(2, r.exit_code) << r.output;
    }
}

// Starts a program of the build folder with its stdout on a pipe.
struct Child {
    pid_t pid = -1;
    int out = -1;
    // Everything read from the pipe so far. It is kept across WaitFor calls, so a text that
    // arrived along with an earlier one is still found.
    std::string seen;

    bool Start(const std::vector<std::string> &args)
    {
        std::string path = testing_support::BinDir() + "/handset";
        std::vector<char *> argv = {const_cast<char *>(path.c_str())};
        for (auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        int fds[2];
        if (pipe(fds) != 0)
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        posix_spawn_file_actions_addclose(&fa, fds[0]);
        int rc = posix_spawn(&pid, path.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // The parent gives up its copy of the writing end; while it held one open, read could not
        // report the end of the output after the child has exited.
        close(fds[1]);
        out = fds[0];
        return rc == 0;
    }

    // Reads until the text appears or the time is up.
    bool WaitFor(const std::string &text, int ms = 10000)
    {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!Has(seen, text)) {
            // The time left is worked out anew on each round, so output that trickles in without
            // the wanted text cannot stretch the wait beyond ms.
            int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                           .count();
            if (left <= 0)
                return false;
            struct pollfd p = {out, POLLIN, 0};
            // A timeout or an interrupted poll goes back to the top, where the remaining time
            // decides whether to go on.
            if (poll(&p, 1, left) <= 0)
                continue;
            char buf[4096];
            ssize_t n = read(out, buf, sizeof buf);
            // 0 means the child has closed its output, so the text can no longer come and there is
            // no reason to wait for the deadline.
            if (n <= 0)
                return false;
            seen.append(buf, (size_t)n);
        }
        return true;
    }

    // Sends the signal and returns how the child ended: its exit code, the negated signal number
    // if a signal killed it (SIGINT, 2, gives -2), or -1000 if it was still running after 1000
    // waits of 10 ms and had to be killed.
    int Stop(int sig)
    {
        kill(pid, sig);
        int status = 0;
        for (int i = 0; i < 1000; ++i) {
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            usleep(10000);
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1000;
    }

    ~Child()
    {
        if (out >= 0)
            close(out);
    }
};

TEST_F(HandsetTest, LogFollowShowsNewEventsUntilInterrupted)
{
    EmptyDevice();
    OutputDebugStringW(u"before");
    device::FlushEvents();
    Child follow;
    ASSERT_TRUE(follow.Start({"log", "--follow", "--kind", "debug"}));
    // Seeing the old event proves that the follower is up and has read the log, so "after" is
    // logged while it is following and does not come from its first reading.
    ASSERT_TRUE(follow.WaitFor("text=\"before\"")) << follow.seen;
    OutputDebugStringW(u"after");
    device::EventBuilder("key.event").Num("vk", 1);  // another kind: not shown
    device::FlushEvents();
    EXPECT_TRUE(follow.WaitFor("text=\"after\"")) << follow.seen;
    // 0 and not -2: the follower has to catch Ctrl-C and exit by itself.
    EXPECT_EQ(0, follow.Stop(SIGINT));
    EXPECT_FALSE(Has(follow.seen, "key.event"));
}

TEST_F(HandsetTest, KeyVtStartsCamdialWithTheNumberAsItsCommandLine)
{
    EmptyDevice();
    // A stand-in camdial.exe in the image's \Windows (found before the ROM's)
    // records what it was given.
    std::string record = image_dir() + "/camdial.args";
    // The script writes the number of arguments, the first argument and the image folder,
    // separated by bars. Its exit code 3 is one that key vt has to pass on in its message.
    WriteFile(image_dir() + "/root/Windows/camdial.exe",
              "#!/bin/sh\nprintf '%s|%s|%s' \"$#\" \"$1\" \"$HANDSET_IMAGE\" > '" + record + "'\nexit 3\n");
    // The script is started as a program, so it needs the execute permission that WriteFile does
    // not set.
    chmod((image_dir() + "/root/Windows/camdial.exe").c_str(), 0755);
    // A number with spaces must arrive as one argument with the double quotes still around it; one
    // without spaces arrives bare. An empty number is treated like none at all, so no argument is
    // given.
    struct Case {
        std::vector<std::string> args;
        std::string given;
    } cases[] = {
        {{"key", "vt", "+49 30 12"}, "1|\"+49 30 12\"|"},
        {{"key", "vt", "0049 30(12)"}, "1|\"0049 30(12)\"|"},
        {{"key", "vt", "+493012"}, "1|+493012|"},
        {{"key", "vt"}, "0||"},
        {{"key", "vt", ""}, "0||"},
    };
    for (const auto &c : cases) {
        // Without this, a run that never started the script would pass on the record of the case
        // before.
        fs::remove(record);
        ProcessResult r = Handset(c.args);
        EXPECT_EQ(1, r.exit_code) << r.output;  // camdial's exit code was not 0
        EXPECT_TRUE(Has(r.output, "camdial.exe exited with code 3")) << r.output;
        // given ends with the second bar, and the image folder follows it: for "+493012" the
        // record reads 1|+493012| and then the folder. This also shows that the program started by
        // key vt works on the same image.
        EXPECT_EQ(c.given + image_dir(), ReadFile(record));
    }
    auto starts = testing_support::Events("process.start");
    // One start event per case, in the order of the cases: index 0 is the quoted number, index 3
    // the first case without a number.
    ASSERT_EQ(5u, starts.size());
    EXPECT_TRUE(Has(starts[0].details, "cmdline=\"\\\"+49 30 12\\\"\"")) << starts[0].details;
    EXPECT_TRUE(Has(starts[3].details, "cmdline=none")) << starts[3].details;
    auto exits = testing_support::Events("process.exit");
    ASSERT_EQ(5u, exits.size());
    EXPECT_TRUE(Has(exits[0].details, "code=3")) << exits[0].details;

    // The quotes mark where the number begins and ends on the command line, so a number that
    // contains one is refused as a wrong argument.
    ProcessResult r = Handset({"key", "vt", "12\"34"});
    EXPECT_EQ(2, r.exit_code);
    EXPECT_TRUE(Has(r.output, "cannot hold a double quote")) << r.output;
    EXPECT_EQ(2, Handset({"key", "vt", "1", "2"}).exit_code);
    // A tab is not one of the formatting characters of a number.
    r = Handset({"key", "vt", "004930\t12"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_TRUE(Has(r.output, "is not a number to dial: it holds '\\t'")) << r.output;
}

TEST_F(HandsetTest, KeyVtReportsAMissingCamdial)
{
    EmptyDevice();
    // The setting hides the file from the image, so the test gives the same result whether or not
    // camdial.exe has been built.
    store()->SetSetting("rom.exclude", "camdial.exe");
    ProcessResult r = Handset({"key", "vt", "123"});
    EXPECT_EQ(1, r.exit_code);
    EXPECT_TRUE(Has(r.output, "handset: \\Windows\\camdial.exe is not in the image")) << r.output;
}

TEST_F(HandsetTest, KeyVtWithTheBuiltCamdialPlacesTheCall)
{
    if (!fs::exists(testing_support::BinDir() + "/camdial.exe"))
        GTEST_SKIP() << "camdial.exe is not built";
    EmptyDevice();
    ProcessResult r = Handset({"key", "vt", "+49 30 12"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_TRUE(Has(r.output, "camdial.exe exited with code 0")) << r.output;
    auto calls = testing_support::Events("call.submitted");
    ASSERT_EQ(1u, calls.size());
    // The destination has no quotes: camdial takes off the ones that key vt put around the number.
    EXPECT_TRUE(Has(calls[0].details, "dest=\"+49 30 12\"")) << calls[0].details;
    EXPECT_EQ("camdial.exe", calls[0].process);
}

// camdial's exit code 0 is not enough: key vt fails, with the reason, when
// the call or the Talk key did not reach the image.
TEST_F(HandsetTest, KeyVtFailsWhenTheCallDidNotArrive)
{
    if (!fs::exists(testing_support::BinDir() + "/camdial.exe"))
        GTEST_SKIP() << "camdial.exe is not built";
    EmptyDevice();
    // Without a number there is no call to look for, so this run succeeds; the failure after it is
    // due to the setting made in between.
    ProcessResult r = Handset({"key", "vt"});
    EXPECT_EQ(0, r.exit_code) << r.output;  // the Talk key arrived
    ASSERT_TRUE(store()->SetSetting("fault.calls", "submit"));
    r = Handset({"key", "vt", "+4930123"});
    EXPECT_EQ(1, r.exit_code) << r.output;
    // Both messages are needed: camdial itself reported success, and the failure comes from key vt
    // looking into the image afterwards.
    EXPECT_TRUE(Has(r.output, "camdial.exe exited with code 0")) << r.output;
    EXPECT_TRUE(Has(r.output, "handset: no call reached the image's calls table")) << r.output;
}

TEST_F(HandsetTest, SettingsAreCheckedAndStoredInTheirForm)
{
    EmptyDevice();
    // The verb stores one form for each setting, whatever was typed: "40c" becomes the four digits
    // 040C, "0x0407" loses its prefix, and the root keys in a list are shortened to HKLM and HKCU.
    struct Good {
        const char *name, *given, *stored;
    } good[] = {
        {"ui.language", "40c", "040C"},
        {"ui.language", "0x0407", "0407"},
        {"timezone.bias", "-60", "-60"},
        {"network.country_code", "33", "33"},
        {"network.trunk_prefix", "", ""},
        {"network.international_prefix", "011", "011"},
        {"trace.registry", "1", "1"},
        {"fault.registry.key", "HKEY_LOCAL_MACHINE\\Software\\X;hkcu\\Y", "HKLM\\Software\\X;HKCU\\Y"},
        {"rom.exclude", "dpext.dll,camdial.exe", "dpext.dll,camdial.exe"},
        {"screen.size", "480x800", "480x800"},
    };
    for (const auto &g : good) {
        ProcessResult r = Handset({"settings", "set", g.name, g.given});
        EXPECT_EQ(0, r.exit_code) << g.name << ": " << r.output;
        r = Handset({"settings", "get", g.name});
        // The whole output is compared, so an empty setting such as the trunk prefix must print a
        // bare line end and nothing else.
        EXPECT_EQ(std::string(g.stored) + "\n", r.output) << g.name;
    }
    EXPECT_EQ("0\n", Handset({"settings", "get", "clock.offset"}).output);  // not set: the platform's value

    // A value or name that is not accepted gives 1; a command with missing or unknown words gives
    // 2.
    struct Bad {
        std::vector<std::string> args;
        int code;
        const char *message;
    } bad[] = {
        {{"settings", "set", "ui.language", "english"}, 1, "bad value 'english' for ui.language"},
        {{"settings", "set", "timezone.bias", "2000"}, 1, "bad value '2000' for timezone.bias"},
        {{"settings", "set", "network.country_code", "+49"}, 1, "a country code is 1 to 3 digits"},
        {{"settings", "set", "trace.registry", "yes"}, 1, "0 (off) or 1 (on)"},
        {{"settings", "set", "fault.registry.key", "HKXX\\a"}, 1, "unknown root key"},
        {{"settings", "set", "rom.exclude", "\\Windows\\dpext.dll"}, 1, "without folders"},
        {{"settings", "set", "screen.colour", "red"}, 1, "unknown device setting 'screen.colour'"},
        {{"settings", "set", "screen.size", "300x300"}, 1, "a screen the device has"},
        // Offsets the clock would not use: past 30827, before 1601.
        {{"settings", "set", "clock.offset", "9223372036854775807"}, 1, "keeps the device's time from 1601 to 30827"},
        {{"settings", "set", "clock.offset", "-9223372036854775807"}, 1, "keeps the device's time from 1601 to 30827"},
        {{"settings", "set", "image.provisioned", "now"}, 1, "kept by the handset itself"},
        {{"settings", "get", "screen.colour"}, 1, "unknown device setting"},
        {{"settings", "set", "ui.language"}, 2, "settings set takes"},
        {{"settings", "erase"}, 2, "unknown settings command"},
    };
    for (const auto &b : bad) {
        ProcessResult r = Handset(b.args);
        EXPECT_EQ(b.code, r.exit_code) << r.output;
        EXPECT_TRUE(Has(r.output, b.message)) << r.output;
    }
    // The bias of -60 was stored by the first table, and the refused 2000 must not have replaced
    // it.
    EXPECT_EQ("-60", store()->Setting("timezone.bias"));
    // A setting stored by a newer platform is listed and readable.
    store()->SetSetting("future.thing", "7");
    ProcessResult r = Handset({"settings", "list"});
    EXPECT_TRUE(Has(r.output, "network.country_code")) << r.output;
    EXPECT_TRUE(Has(r.output, "future.thing")) << r.output;
    EXPECT_EQ("7\n", Handset({"settings", "get", "future.thing"}).output);
}

TEST_F(HandsetTest, TourShowsTheHostsSettingsARequestAndTheLog)
{
    Provision();
    ProcessResult r = Handset({"tour"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_TRUE(Has(r.output, "1. What the host phone application reads")) << r.output;
    EXPECT_TRUE(Has(r.output, "2. A video-call request")) << r.output;
    EXPECT_TRUE(Has(r.output, "3. The event log")) << r.output;
    EXPECT_TRUE(Has(r.output, "module.load name=\"\\\\Windows\\\\talkres.dll\"")) << r.output;
    // Whatever talkres exports today is called; the rest is "not available".
    HMODULE talkres = LoadLibraryW(u"talkres.dll");
    ASSERT_NE(nullptr, talkres);
    // The request part needs IsVTRegistered to look for a request and one of two ways to make it:
    // the VTRegister function or the camdial.exe program.
    bool requests = GetProcAddressW(talkres, u"IsVTRegistered") &&
                    (GetProcAddressW(talkres, u"VTRegister") || fs::exists(testing_support::BinDir() + "/camdial.exe"));
    bool settings = GetProcAddressW(talkres, u"GetVideoCFSettings") != nullptr;
    FreeLibrary(talkres);
    if (requests) {
        size_t found = r.output.find("found, CallNow 0: the request is consumed");
        EXPECT_NE(std::string::npos, found) << r.output;
        // The search starts at the first message, so the request has to be reported as gone after
        // it was found, not merely somewhere in the output.
        EXPECT_NE(std::string::npos, r.output.find("gone: a request never counts twice", found)) << r.output;
    } else {
        EXPECT_TRUE(Has(r.output, "IsVTRegistered               not available")) << r.output;
    }
    if (settings)
        EXPECT_TRUE(Has(r.output, "SupportCF 1, QueryVideoCFAsInit 1 (status 0)")) << r.output;
    else
        EXPECT_TRUE(Has(r.output, "GetVideoCFSettings           not available")) << r.output;
}

TEST_F(HandsetTest, TourWithoutTalkresSaysSoAndEndsWell)
{
    Provision();
    // Both files are hidden, so neither the library's functions nor the program can provide a
    // request. The tour must still go through all its steps and exit with 0.
    ASSERT_EQ(0, Handset({"settings", "set", "rom.exclude", "talkres.dll,camdial.exe"}).exit_code);
    ProcessResult r = Handset({"tour"});
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_TRUE(Has(r.output, "talkres.dll: not available")) << r.output;
    EXPECT_TRUE(Has(r.output, "GetVTOptSetting              not available")) << r.output;
    EXPECT_TRUE(Has(r.output, "module.missing name=\"talkres.dll\"")) << r.output;
}

}  // namespace
