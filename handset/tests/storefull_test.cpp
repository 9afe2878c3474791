// The handset's writing verbs on a full disk: under fault.store.write (set
// for the verb's own process) or a file size limit they fail naming the
// system's cause, and the image keeps every write made before and none of
// the refused ones.

#include <sys/stat.h>
#include <windows.h>

#include <fstream>
#include <memory>
#include <string>

#include "device/store.h"
#include "testing/testsupport.h"

namespace {

using testing_support::FreshImageTest;
using testing_support::ProcessResult;
using testing_support::RunProgramWith;

bool Has(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

class StoreFullTest : public FreshImageTest {
protected:
    ProcessResult Handset(const std::vector<std::string> &args, testing_support::RunOptions o = {})
    {
        o.wait_limit_s = 60;  // a hang fails the test, not the whole run
        return RunProgramWith("handset", args, {}, o);
    }
    // Runs the verb with the store's writes of its own process failing.
    ProcessResult HandsetOnAFullDisk(const std::vector<std::string> &args)
    {
        testing_support::RunOptions o;
        o.before_start = [this](pid_t pid) {
            ASSERT_TRUE(store()->SetSetting("fault.store.write", std::to_string(pid)));
        };
        ProcessResult r = Handset(args, o);
        EXPECT_TRUE(store()->DeleteSetting("fault.store.write"));
        return r;
    }
    std::string Check() { return testing_support::CheckImage(image_dir()); }
    std::string Query(const std::string &key, const std::string &name)
    {
        ProcessResult r = Handset({"reg", "query", key, name});
        return r.exit_code == 0 ? r.output : "missing";
    }
};

TEST_F(StoreFullTest, WritingVerbsNameTheFullDiskAndChangeNothing)
{
    ASSERT_EQ(0, Handset({"reg", "set", "HKLM\\Software\\Full", "Before", "REG_DWORD", "1"}).exit_code);
    const std::string before = Query("HKLM\\Software\\Full", "Before");
    const std::string language = store()->Setting("ui.language");
    const std::string file = image_dir() + "/full.reg";
    std::ofstream(file, std::ios::binary) << "REGEDIT4\r\n\r\n[HKLM\\Software\\Full\\Imported]\r\n\"a\"=dword:1\r\n";

    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {"reg set, a value", {"reg", "set", "HKLM\\Software\\Full", "Before", "REG_DWORD", "2"},
         "cannot set \"Before\" in HKLM\\Software\\Full: the device image cannot grow"},
        {"reg set, a new key", {"reg", "set", "HKLM\\Software\\Full\\New", "x", "REG_DWORD", "3"},
         "cannot create HKLM\\Software\\Full\\New: the device image cannot grow"},
        {"reg import", {"reg", "import", file}, "nothing imported"},
        {"settings set", {"settings", "set", "ui.language", language == "de" ? "en" : "de"},
         "cannot store ui.language in the device image: the device image cannot grow"},
    };
    for (const auto &c : cases) {
        ProcessResult r = HandsetOnAFullDisk(c.args);
        EXPECT_EQ(1, r.exit_code) << c.what << ": " << r.output;
        EXPECT_TRUE(Has(r.output, c.message)) << c.what << ": " << r.output;
        EXPECT_TRUE(Has(r.output, "No space left on device")) << c.what << ": " << r.output;
    }
    EXPECT_EQ("ok", Check());
    EXPECT_EQ(before, Query("HKLM\\Software\\Full", "Before"));
    EXPECT_EQ("missing", Query("HKLM\\Software\\Full\\New", "x"));
    EXPECT_EQ("missing", Query("HKLM\\Software\\Full\\Imported", "a"));
    EXPECT_EQ(language, store()->Setting("ui.language"));
    // The fault lifted, the same verb writes.
    EXPECT_EQ(0, Handset({"reg", "import", file}).exit_code);
    EXPECT_NE("missing", Query("HKLM\\Software\\Full\\Imported", "a"));
}

// A real limit on the size of the files the verb may write (RLIMIT_FSIZE,
// which the handset meets as EFBIG): a value that would take the store's
// files past it is refused naming the cause, and the image stays whole.
TEST_F(StoreFullTest, AFileSizeLimitRefusesTheWriteAndKeepsTheImageWhole)
{
    ASSERT_EQ(0, Handset({"reg", "set", "HKLM\\Software\\Full", "Before", "REG_DWORD", "1"}).exit_code);
    const std::string before = Query("HKLM\\Software\\Full", "Before");
    long long largest = 0;
    for (const char *name : {"/device.db", "/device.db-wal", "/device.db-shm"}) {
        struct stat st;
        if (stat((image_dir() + name).c_str(), &st) == 0)
            largest = std::max(largest, (long long)st.st_size);
    }
    testing_support::RunOptions o;
    o.file_size_limit = largest + (64 << 10);
    // A value far past the limit in any file of the store, from a file (an
    // argument that large would not pass exec).
    const std::string file = image_dir() + "/big.reg";
    std::ofstream(file, std::ios::binary) << "REGEDIT4\r\n\r\n[HKLM\\Software\\Full]\r\n\"Big\"=\""
                                          << std::string((size_t)largest + (1 << 20), 'b') << "\"\r\n";
    ProcessResult r = Handset({"reg", "import", file}, o);
    EXPECT_EQ(1, r.exit_code) << r.output.substr(0, 2000);
    EXPECT_TRUE(Has(r.output, "File too large") || Has(r.output, "No space left on device"))
        << r.output.substr(0, 2000);
    EXPECT_EQ("ok", Check());
    EXPECT_EQ(before, Query("HKLM\\Software\\Full", "Before"));
    EXPECT_EQ("missing", Query("HKLM\\Software\\Full", "Big"));
}

}  // namespace
